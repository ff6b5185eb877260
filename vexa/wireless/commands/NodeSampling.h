// Starting a node's sampling and the commands around its datalogging: synchronised start (0x003B),
// non-synchronised start (legacy 0x0038 without a reply, framed 0x0039 with the host's time), the raw
// stream of one channel (0x38 and the address; the node answers with checked records until AA AA AA),
// erase (legacy raw 06 node 08 10 0C FF answered by one byte; framed 0x0042), arm (0x000D with a
// message of at most 50 bytes) and trigger (0x000E with the host's time, no reply).
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexa
{

class StartSyncSampling
{
public:
    static constexpr uint16_t commandId = 0x003B;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

class StartNonSyncSampling
{
public:
    static constexpr uint16_t commandId = 0x0038;

    static ByteStream buildCommand(uint32_t nodeAddress);
};

class StartNonSyncSampling_v2
{
public:
    static constexpr uint16_t commandId = 0x0039;

    // Carries the host's time, nanoseconds since 1970.
    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint64_t nanoseconds);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

class Node_StartStreaming
{
public:
    static constexpr uint16_t commandId = 0x0038;
    using DataCallback = std::function<void(const std::vector<uint16_t>& values)>;

    static ByteStream buildCommand(uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        // Firmware below 7.15.0 sends every value shifted left by one bit.
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, const Version& firmware,
                 DataCallback callback);
        ~Response() override;

        using WirelessResponsePattern::match;
        // A good record goes to the callback and leaves the pattern open; AA AA AA ends the stream.
        bool match(DataBuffer& data) override;
        // Ends the current wait on the stream (or the next one) without a result; the pattern stays open.
        void wake();

    private:
        bool matchRecord(DataBuffer& data);

        uint8_t m_channels = 1;
        bool m_shift;
        DataCallback m_callback;
    };
};

class Erase
{
public:
    static constexpr uint16_t commandId = 0x0006;

    static ByteStream buildCommand(uint32_t nodeAddress);

    // One raw byte: 0x06 erased, 0x21 refused.
    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(DataBuffer& data) override;
        bool match_fail(DataBuffer& data) override;
    };
};

class Erase_v2
{
public:
    static constexpr uint16_t commandId = 0x0042;

    static ByteStream buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;
    };
};

class ArmForDatalogging
{
public:
    static constexpr uint16_t commandId = 0x000D;
    static constexpr std::size_t maxMessageBytes = 50;

    // The message is cut to 50 bytes, at a character boundary when the text is UTF-8.
    static ByteStream buildCommand(uint32_t nodeAddress, const std::string& message);

    class Response : public WirelessResponsePattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

class TriggerDatalogging
{
public:
    static constexpr uint16_t commandId = 0x000E;

    static ByteStream buildCommand(uint32_t nodeAddress);
    static ByteStream buildCommand(uint32_t nodeAddress, uint64_t nanoseconds);
};

} // namespace vexa
