/*
 * Writes wireless frames out as bytes and picks commands out of a byte stream. Both encoders build
 * one buffer in two steps, header() and then trailer(), and the order matters because trailer()
 * computes its checksum over what header() has already written. In the other direction
 * CommandReader gathers bytes with feed() and hands out a command per next() call, until that
 * returns nothing. Its buffer and read position carry over between calls, so a command may arrive
 * in pieces.
 */
#include "tools/devsim/WirelessFraming.h"

#include <array>

namespace devsim
{

namespace
{

constexpr std::uint8_t start1 = 0xAA;
constexpr std::uint8_t start2 = 0xAB;
constexpr std::uint8_t start3 = 0xAC;
constexpr std::uint8_t commandRssi = 0x7F;

// Legacy commands are bare bytes; their first byte says how many there are: ping, EEPROM read
// (73 LOC SUM), EEPROM write (78 LOC VALUE SUM), beacon (BE AC SECONDS), and for nodes the page download
// (05 ADDR PAGE), sleep (32 ADDR), auto-balance (62 ADDR CH TARGET) and single-sensor read (03 ADDR 01 CH).
struct LegacyCommand
{
    std::uint8_t first;
    std::size_t length;
};
constexpr std::array<LegacyCommand, 10> legacyCommands{
    {{0x01, 1}, {0x73, 5}, {0x78, 7}, {0xBE, 6}, {0x05, 5}, {0x32, 3}, {0x62, 6}, {0x03, 5}, {0x06, 7}, {0x38, 3}}};

// First framing sends the signed dBm value as its two's complement byte, so -60 becomes 0xC4. The
// other two add 205 to make it positive, so -60 becomes 145.
std::uint8_t rssiByte(Framing framing, std::int16_t dBm)
{
    return static_cast<std::uint8_t>(framing == Framing::first ? dBm : dBm + 205);
}

void header(Bytes& out, const WirelessFrame& frame)
{
    if (frame.framing == Framing::first)
    {
        out.push_back(start1);
        // Only the low nibble is complemented: flags 0x08 go out as 0x07. The reader undoes this,
        // but keeps just the low nibble.
        out.push_back(static_cast<std::uint8_t>((~frame.flags & 0x0F) | (frame.flags & 0xF0)));
        out.push_back(frame.type);
        putU16(out, static_cast<std::uint16_t>(frame.address));
        // The count is a single byte here, so a first-framing payload must not exceed 255 bytes;
        // the address likewise keeps only its low 16 bits.
        out.push_back(static_cast<std::uint8_t>(frame.payload.size()));
    }
    else
    {
        out.push_back(frame.framing == Framing::second ? start2 : start3);
        out.push_back(frame.flags);
        out.push_back(frame.type);
        putU32(out, frame.address);
        putU16(out, static_cast<std::uint16_t>(frame.payload.size()));
    }
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
}

void trailer(Bytes& out, Framing framing, std::uint8_t nodeRssi, std::uint8_t baseRssi, bool withRssi)
{
    if (framing == Framing::first)
    {
        // The sum skips the start byte at index 0 and is taken before the signal bytes are
        // appended, because they are not part of it.
        std::uint16_t sum = 0;
        for (std::size_t i = 1; i < out.size(); ++i)
            sum = static_cast<std::uint16_t>(sum + out[i]);
        if (withRssi)
        {
            out.push_back(nodeRssi);
            out.push_back(baseRssi);
        }
        putU16(out, sum);
        return;
    }
    // Here the signal bytes go in first, since both checksums cover everything from the start byte
    // through them.
    out.push_back(nodeRssi);
    out.push_back(baseRssi);
    if (framing == Framing::second)
        putU16(out, gyxChecksum(out.data(), out.size()));
    else
        putU32(out, crc32(out.data(), out.size()));
}

std::uint16_t word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t longWord(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(word(p)) << 16) | word(p + 2);
}

} // namespace

// Works on reflected bits, lowest first. The term 0u - (crc & 1u) is all ones when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch. The text "123456789"
// gives 0xCBF43926.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

Bytes encodeToComputer(const WirelessFrame& frame)
{
    Bytes out;
    header(out, frame);
    trailer(out, frame.framing, rssiByte(frame.framing, frame.nodeRssi), rssiByte(frame.framing, frame.baseRssi), true);
    return out;
}

Bytes encodeCommand(const WirelessFrame& frame)
{
    Bytes out;
    header(out, frame);
    trailer(out, frame.framing, commandRssi, commandRssi, false);
    return out;
}

void CommandReader::feed(const std::uint8_t* bytes, std::size_t count)
{
    // Read bytes are dropped only once the whole buffer has been read, so an unfinished command
    // stays where m_start points.
    if (m_start > 0 && m_start == m_buffer.size())
    {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

Bytes CommandReader::takeRest()
{
    Bytes rest(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start), m_buffer.end());
    m_buffer.clear();
    m_start = 0;
    return rest;
}

std::optional<ComputerMessage> CommandReader::next()
{
    while (m_start < m_buffer.size())
    {
        const std::uint8_t* p = m_buffer.data() + m_start;
        const std::size_t available = m_buffer.size() - m_start;

        if (p[0] == start1 || p[0] == start3)
        {
            const bool first = p[0] == start1;
            const std::size_t headerSize = first ? 6 : 9;
            // Returning without moving m_start makes the next call retry from this same start byte
            // once more has been fed.
            if (available < headerSize)
                return std::nullopt;
            const std::size_t length = first ? p[5] : word(p + 7);
            // After the payload come 2 sum bytes in first framing, or 2 signal bytes and 4 CRC
            // bytes in third. A 2-byte payload makes 10 or 17 bytes in all.
            const std::size_t total = headerSize + length + (first ? 2 : 6);
            if (available < total)
                return std::nullopt;
            bool good = false;
            if (first)
            {
                std::uint16_t sum = 0;
                for (std::size_t i = 1; i < headerSize + length; ++i)
                    sum = static_cast<std::uint16_t>(sum + p[i]);
                good = sum == word(p + headerSize + length);
            }
            else
                good = crc32(p, total - 4) == longWord(p + total - 4);
            if (good)
            {
                WirelessFrame frame;
                frame.framing = first ? Framing::first : Framing::third;
                frame.flags = first ? static_cast<std::uint8_t>(~p[1] & 0x0F) : static_cast<std::uint8_t>(p[1] & 0x0F);
                frame.type = p[2];
                frame.address = first ? word(p + 3) : longWord(p + 3);
                frame.payload.assign(p + headerSize, p + headerSize + length);
                // Only the position moves and the buffer is left alone, so p is still valid for
                // the copy in the return.
                m_start += total;
                return ComputerMessage{frame, {}, Bytes(p, p + total)};
            }
        }
        else
        {
            for (const LegacyCommand& command : legacyCommands)
            {
                if (command.first != p[0])
                    continue;
                if (available < command.length)
                    return std::nullopt;
                ComputerMessage message{std::nullopt, Bytes(p, p + command.length), Bytes(p, p + command.length)};
                m_start += command.length;
                return message;
            }
        }
        // Reached for an unknown byte or a failed checksum. Only one byte is given up, so a real
        // command that begins inside a bad frame can still be found.
        ++m_start;
        ++m_skipped;
    }
    return std::nullopt;
}

} // namespace devsim
