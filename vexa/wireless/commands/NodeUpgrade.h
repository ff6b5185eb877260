// A node's firmware upgrade commands, sent through the base station in the first framing: arm, the image
// in pieces of pages (two forms of write page), finalize; read page (PageDownload.h) reads a page back.
// The node has no refusal replies: a node that refuses is a missing reply.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <cstdint>
#include <memory>

namespace vexa
{

class ArmUpgrade
{
public:
    static constexpr uint16_t commandId = 0xB2B3;

    static ByteStream buildCommand(uint32_t nodeAddress);
};

// The reply of nodes that take HEX images: type 0x00, three bytes.
class ArmUpgrade_v1
{
public:
    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

// The reply of nodes that take binary images: type 0x22, the id alone.
class ArmUpgrade_v2
{
public:
    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

class FinalizeUpgrade
{
public:
    static constexpr uint16_t commandId = 0xB2B4;

    static ByteStream buildCommand(uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

// Bytes at an offset of a node page, without their count; the reply (type 0x02, a zero word) names no
// page, so it answers whichever version-1 write is waiting.
class WritePage_v1
{
public:
    static constexpr uint16_t commandId = 0xB2B2;
    // The payload length is one byte: 6 bytes of header, the rest data.
    static constexpr uint16_t maximumLength = 255 - 6;

    static ByteStream buildCommand(uint32_t nodeAddress, uint16_t page, const Bytes& bytes, uint16_t offset);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

// Bytes at an offset of a node page with their count; the reply repeats page, offset and count.
class WritePage_v2
{
public:
    static constexpr uint16_t commandId = 0xB2B2;
    static constexpr uint16_t maximumLength = 255 - 8;

    static ByteStream buildCommand(uint32_t nodeAddress, uint16_t page, const Bytes& bytes, uint16_t offset);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress, uint16_t page, uint16_t offset,
                 uint16_t dataLength);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;

    private:
        uint16_t m_page;
        uint16_t m_offset;
        uint16_t m_dataLength;
    };
};

} // namespace vexa
