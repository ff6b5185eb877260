/*
 * Builds and recognizes GYX packets: two sync bytes, descriptor set, payload length, fields and a
 * two-byte checksum. The deframer collects bytes through feed, and next is then called until it
 * returns nothing. It tests for a packet at the read position and moves on one byte whenever none
 * can start there, so it finds its way back after damage.
 */
#include "tools/devsim/GyxFraming.h"

#include <bit>
#include <cstring>

namespace devsim
{

// Two running 8-bit sums, the second adding up the first, so swapped bytes are noticed too. The
// bytes 1 and 2 give sums 3 and 4, hence 0x0304.
std::uint16_t gyxChecksum(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum1 = 0;
    std::uint8_t sum2 = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        sum1 = static_cast<std::uint8_t>(sum1 + bytes[i]);
        sum2 = static_cast<std::uint8_t>(sum2 + sum1);
    }
    return static_cast<std::uint16_t>((sum1 << 8) | sum2);
}

// Id 0x0C08 without a key and with the value byte 1 gives "0c08 - 01"; the dash keeps the value in
// third place.
std::string settingLine(std::uint16_t id, const std::optional<Bytes>& key, const Bytes& value)
{
    auto hex = [](const Bytes& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (std::uint8_t byte : bytes)
        {
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
        return text;
    };
    std::string line = hex(Bytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
    line += " " + (key ? hex(*key) : std::string("-"));
    if (!value.empty())
        line += " " + hex(value);
    return line;
}

// A field's length counts its own two header bytes. Lengths are single bytes, so the caller has to
// keep all fields together within 255 bytes.
Bytes encodeGyx(const GyxPacket& packet)
{
    Bytes out{0x75, 0x65, packet.descriptorSet, 0};
    for (const GyxField& field : packet.fields)
    {
        out.push_back(static_cast<std::uint8_t>(field.data.size() + 2));
        out.push_back(field.descriptor);
        out.insert(out.end(), field.data.begin(), field.data.end());
    }
    // Filled in before the checksum, which covers it. One field with two data bytes makes 8 bytes
    // here, a payload length of 4.
    out[3] = static_cast<std::uint8_t>(out.size() - 4);
    putU16(out, gyxChecksum(out.data(), out.size()));
    return out;
}

void GyxDeframer::feed(const std::uint8_t* bytes, std::size_t count)
{
    // Drop what has been consumed before growing, so the buffer stays as small as the unread bytes.
    if (m_start > 0)
    {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

std::optional<GyxPacket> GyxDeframer::next()
{
    while (pendingBytes() > 0)
    {
        bool needMore = false;
        std::optional<GyxPacket> packet = frameAtStart(needMore);
        if (packet)
        {
            // Four header bytes and two checksum bytes surround the payload.
            m_start += 6 + m_buffer[m_start + 3];
            return packet;
        }
        // An incomplete candidate is kept for the next feed, unless a whole packet behind it shows
        // that its length byte cannot be believed.
        if (needMore && !completePacketAhead())
            return std::nullopt;
        ++m_start;
        ++m_skipped;
    }
    return std::nullopt;
}

bool GyxDeframer::completePacketAhead() const
{
    // A candidate that lacks bytes may be a broken one; a whole packet behind it proves that.
    GyxDeframer ahead;
    // Searches a copy that starts one byte further on, so the read position and the skipped count
    // here stay as they are.
    ahead.m_buffer.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start) + 1, m_buffer.end());
    for (; ahead.pendingBytes() > 0; ++ahead.m_start)
    {
        bool needMore = false;
        if (ahead.frameAtStart(needMore))
            return true;
    }
    return false;
}

// Needs at least one pending byte. needMore is set only when the bytes so far could still begin a
// packet; nothing without it means that none starts here.
std::optional<GyxPacket> GyxDeframer::frameAtStart(bool& needMore) const
{
    const std::uint8_t* p = m_buffer.data() + m_start;
    const std::size_t available = pendingBytes();
    if (p[0] != 0x75)
        return std::nullopt;
    if (available < 2)
    {
        needMore = true;
        return std::nullopt;
    }
    if (p[1] != 0x65)
        return std::nullopt;
    if (available < 4)
    {
        needMore = true;
        return std::nullopt;
    }
    const std::size_t payloadLength = p[3];
    if (available < payloadLength + 6)
    {
        needMore = true;
        return std::nullopt;
    }
    const std::uint16_t sent = static_cast<std::uint16_t>((p[4 + payloadLength] << 8) | p[5 + payloadLength]);
    if (sent != gyxChecksum(p, 4 + payloadLength))
        return std::nullopt;

    GyxPacket packet;
    packet.descriptorSet = p[2];
    std::size_t at = 0;
    while (at < payloadLength)
    {
        const std::size_t length = p[4 + at];
        // A length below 2 cannot hold the field's header, and 0 would keep the loop from
        // advancing. The fields have to fill the payload exactly, even when the checksum matches.
        if (length < 2 || at + length > payloadLength)
            return std::nullopt;
        GyxField field;
        field.descriptor = p[4 + at + 1];
        field.data.assign(p + 4 + at + 2, p + 4 + at + length);
        packet.fields.push_back(std::move(field));
        at += length;
    }
    return packet;
}

// The high byte goes first; the wider put functions build on this one and so keep the same order.
void putU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putU32(Bytes& out, std::uint32_t value)
{
    putU16(out, static_cast<std::uint16_t>(value >> 16));
    putU16(out, static_cast<std::uint16_t>(value));
}

void putU64(Bytes& out, std::uint64_t value)
{
    putU32(out, static_cast<std::uint32_t>(value >> 32));
    putU32(out, static_cast<std::uint32_t>(value));
}

void putFloat(Bytes& out, float value)
{
    putU32(out, std::bit_cast<std::uint32_t>(value));
}

void putDouble(Bytes& out, double value)
{
    putU64(out, std::bit_cast<std::uint64_t>(value));
}

} // namespace devsim
