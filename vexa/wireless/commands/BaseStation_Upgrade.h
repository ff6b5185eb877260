// The base station's armed upgrade: arm, the image page by page, finalize. Each is a base-station command
// (first framing, address 0x1234) answered by 0x31; arm and write page are refused by 0x32. A page reply
// counts only when it repeats the page index and the padded length of that very page.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <cstdint>
#include <memory>

namespace vexa
{

class BaseStation_ArmUpgrade
{
public:
    static constexpr uint16_t commandId = 0xB2B3;

    static ByteStream buildCommand();

    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;
    };
};

class BaseStation_FinalizeUpgrade
{
public:
    static constexpr uint16_t commandId = 0xB2B4;

    static ByteStream buildCommand();

    // No refusal form: a base station that will not finalize simply does not answer.
    class Response : public WirelessResponsePattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override;

        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
    };
};

class BaseStation_WritePage
{
public:
    static constexpr uint16_t commandId = 0xB2B2;
    // Shorter pages are padded with 0xFF to this length.
    static constexpr uint16_t minimumLength = 9;
    // The payload length is one byte: 8 bytes of header, the rest data.
    static constexpr uint16_t maximumLength = 255 - 8;

    // The length on the wire of a page of `size` bytes.
    static uint16_t paddedLength(std::size_t size);
    // Throws Error_InvalidArgument for a page longer than maximumLength.
    static ByteStream buildCommand(uint16_t pageIndex, const Bytes& page);

    class Response : public WirelessResponsePattern
    {
    public:
        // `dataLength` is the padded length the command carried.
        Response(std::weak_ptr<ResponseCollector> collector, uint16_t pageIndex, uint16_t dataLength);
        ~Response() override;

        using WirelessResponsePattern::match_fail;
        using WirelessResponsePattern::match_success;
        bool match_success(const WirelessPacket& packet) override;
        bool match_fail(const WirelessPacket& packet) override;

    private:
        bool echoes(const WirelessPacket& packet) const;

        uint16_t m_pageIndex;
        uint16_t m_zero = 0;
        uint16_t m_dataLength;
    };
};

// The raw frames of a base station's microcontroller bootloader, written to its serial port with no
// wireless framing: the 24-bit flash address (most significant byte first), the command, the count of the
// bytes after it, the data and a byte that makes the frame sum to 0. Each is answered by one byte, "K"
// when taken.
class BaseStation_BootloaderFrame
{
public:
    static constexpr uint8_t acknowledge = 'K';
    static constexpr std::size_t rowBytes = 64;

    // Erases the erase block starting at `address`.
    static Bytes erase(uint32_t address);
    // Writes the 64 bytes from `row` at `address`.
    static Bytes row(uint32_t address, const uint8_t* row);
};

} // namespace vexa
