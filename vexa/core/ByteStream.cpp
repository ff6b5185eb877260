/*
 * Turns numbers into bytes at the end of one growing vector and turns bytes at a given position
 * back into numbers. The typed reads reach checkSpan through checkRange before they index the
 * vector, so a bad position ends in an exception and not in a stray read. The member checksums
 * convert an inclusive last index into a byte count, check that span, and pass a raw pointer to
 * the static versions, which check nothing themselves. The CRC lookup table is computed during
 * compilation, so crc32Of needs no set-up call.
 */
#include "vexa/core/ByteStream.h"

#include "vexa/core/Utils.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace vexa
{

namespace
{

// Mirrors the lowest bits of value, so bit 0 lands at bits - 1: reflect(0x01, 8) is 0x80. Higher
// bits of value are dropped, and bits must not exceed 32 or the shifts become undefined.
constexpr uint32_t reflect(uint32_t value, int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
    {
        if (value & (1u << i))
            result |= 1u << (bits - 1 - i);
    }
    return result;
}

// Built at compile time: the unreflected register per byte value, then both index and remainder reflected.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t a = 0; a < 256; ++a)
    {
        uint32_t crc = 0;
        for (int bit = 7; bit >= 0; --bit)
        {
            const bool incoming = ((a >> bit) & 1) != 0;
            // The top bit has to be read before the shift below discards it. It is compared with
            // the incoming bit to decide whether the polynomial is applied.
            const bool top = (crc & 0x80000000u) != 0;
            crc <<= 1;
            if (incoming != top)
                crc ^= 0x04C11DB7u;
        }
        // For a = 1 only the last round applies the polynomial, leaving 0x04C11DB7, so entry 0x80
        // becomes 0xEDB88320. Mirroring eight bits is one-to-one, so the 256 rounds fill each
        // entry exactly once.
        table[reflect(a, 8)] = reflect(crc, 32);
    }
    return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = makeCrcTable();

} // namespace

ByteStream::ByteStream(const Bytes& bytes) : m_bytes(bytes) {}

ByteStream::ByteStream(Bytes&& bytes) : m_bytes(std::move(bytes)) {}

void ByteStream::append_uint8(uint8_t value)
{
    m_bytes.push_back(value);
}

void ByteStream::append_uint16(uint16_t value)
{
    // 0x1234 is stored as 0x12, then 0x34.
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    m_bytes.push_back(static_cast<uint8_t>(value));
}

void ByteStream::append_uint32(uint32_t value)
{
    // shift must stay signed: the loop ends when it reaches -8, which an unsigned counter could
    // never do.
    for (int shift = 24; shift >= 0; shift -= 8)
        m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void ByteStream::append_uint64(uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void ByteStream::append_float(float value)
{
    uint32_t bits;
    // Copies the bit pattern without breaking the aliasing rules, so 1.0f goes out as 3F 80 00 00
    // on an IEEE 754 platform.
    std::memcpy(&bits, &value, sizeof bits);
    append_uint32(bits);
}

void ByteStream::append_double(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    append_uint64(bits);
}

void ByteStream::appendBytes(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void ByteStream::appendBytes(const ByteStream& bytes)
{
    appendBytes(bytes.m_bytes);
}

uint8_t ByteStream::read_uint8(uint32_t position) const
{
    checkRange(position, 1u);
    return m_bytes[position];
}

int16_t ByteStream::read_int16(uint32_t position) const
{
    // Takes the same two bytes as read_uint16 as two's complement: 0xFFFE gives -2.
    return static_cast<int16_t>(read_uint16(position));
}

uint16_t ByteStream::read_uint16(uint32_t position, bool littleEndian) const
{
    checkRange(position, 2u);
    return Utils::make_uint16(m_bytes[position], m_bytes[position + 1], littleEndian);
}

uint32_t ByteStream::read_uint24(uint32_t position) const
{
    checkRange(position, 3u);
    return Utils::make_uint32(0, m_bytes[position], m_bytes[position + 1], m_bytes[position + 2]);
}

int32_t ByteStream::read_int24(uint32_t position) const
{
    const uint32_t value = read_uint24(position);
    // Bit 23 is the sign. When it is set the upper byte is filled with ones, so 0xFFFFFE becomes
    // 0xFFFFFFFE, which is -2, while 0x7FFFFF stays 8388607.
    return static_cast<int32_t>((value & 0x800000u) ? (value | 0xFF000000u) : value);
}

uint32_t ByteStream::read_uint32(uint32_t position, bool littleEndian) const
{
    checkRange(position, 4u);
    // Taken only after the check, because indexing past the end of the vector is undefined even
    // when just the address is wanted.
    const uint8_t* b = &m_bytes[position];
    return Utils::make_uint32(b[0], b[1], b[2], b[3], littleEndian);
}

uint64_t ByteStream::read_uint64(uint32_t position) const
{
    checkRange(position, 8u);
    const uint8_t* b = &m_bytes[position];
    return Utils::make_uint64(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

float ByteStream::read_float(uint32_t position) const
{
    checkRange(position, 4u);
    const uint8_t* b = &m_bytes[position];
    return Utils::make_float(b[0], b[1], b[2], b[3]);
}

double ByteStream::read_double(uint32_t position) const
{
    checkRange(position, 8u);
    const uint8_t* b = &m_bytes[position];
    return Utils::make_double(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

std::string ByteStream::read_string(uint32_t position) const
{
    checkRange(position, 16u);
    return std::string(m_bytes.begin() + position, m_bytes.begin() + position + 16);
}

void ByteStream::checkRange(uint32_t position, uint32_t length) const
{
    // Both values widen to 64 bits here: position 0xFFFFFFFF with length 4 adds up to 0x100000003
    // and fails, where a 32-bit sum would wrap to 3 and could pass.
    checkSpan(position, length);
}

// 64-bit arithmetic: a device-supplied position near 2^32 must not wrap past the end.
void ByteStream::checkSpan(uint64_t position, uint64_t length) const
{
    // A span that ends exactly at the end passes: with 8 bytes, position 4 and length 4 is
    // accepted, position 5 is not.
    if (length == 0 || position + length > m_bytes.size())
        throw std::out_of_range("The requested position is out of range");
}

uint16_t ByteStream::checksum16(uint32_t from, uint32_t to) const
{
    // The widening keeps to = 0xFFFFFFFF from wrapping to 0 and looking like an empty range. It
    // then fails the span check below unless that many bytes exist.
    if (static_cast<uint64_t>(to) + 1 <= from)
        return 0;
    // Both ends are included, so from 2 to 5 is a length of 4.
    checkSpan(from, static_cast<uint64_t>(to) - from + 1);
    return sum16Of(m_bytes.data() + from, static_cast<std::size_t>(to - from) + 1);
}

uint16_t ByteStream::fletcherChecksum(uint32_t lastIndex) const
{
    // An index of 0 covers one byte, so an empty stream throws for any lastIndex.
    checkSpan(0, static_cast<uint64_t>(lastIndex) + 1);
    return fletcherOf(m_bytes.data(), static_cast<std::size_t>(lastIndex) + 1);
}

uint32_t ByteStream::crc32(uint32_t lastIndex) const
{
    checkSpan(0, static_cast<uint64_t>(lastIndex) + 1);
    return crc32Of(m_bytes.data(), static_cast<std::size_t>(lastIndex) + 1);
}

uint16_t ByteStream::sum16Of(const uint8_t* bytes, std::size_t count)
{
    // Only the low 16 bits are returned, so bytes FF and 02 give 0x0101 and a wrap of the 32-bit
    // sum would not change the result.
    uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

uint16_t ByteStream::fletcherOf(const uint8_t* bytes, std::size_t count)
{
    uint8_t sum1 = 0;
    uint8_t sum2 = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        sum1 = static_cast<uint8_t>(sum1 + bytes[i]);
        // Adds the already updated first sum, which makes the result depend on byte order. Bytes
        // 1, 2, 3 take sum1 through 1, 3, 6 and sum2 through 1, 4, 10, giving 0x060A. Both sums
        // wrap at 256.
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    return static_cast<uint16_t>((sum1 << 8) | sum2);
}

uint32_t ByteStream::crc32Of(const uint8_t* bytes, std::size_t count)
{
    // Starting from all ones makes leading zero bytes count. With the final inversion, a count of
    // 0 returns 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        crc = (crc >> 8) ^ CRC_TABLE[(bytes[i] ^ crc) & 0xFF];
    return ~crc;
}

} // namespace vexa
