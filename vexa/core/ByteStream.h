// The byte container every outgoing packet is built in and every received payload is read from.
// Appends write the most significant byte first; reads take an absolute position and are
// bounds-checked before any byte is touched. Also the checksums of the device protocols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa
{

using Bytes = std::vector<uint8_t>;

class ByteStream
{
public:
    ByteStream() = default;
    explicit ByteStream(const Bytes& bytes);
    explicit ByteStream(Bytes&& bytes);
    virtual ~ByteStream() = default;

    ByteStream(const ByteStream&) = default;
    ByteStream(ByteStream&&) = default;
    ByteStream& operator=(const ByteStream&) = default;
    ByteStream& operator=(ByteStream&&) = default;

    bool operator==(const ByteStream& other) const { return m_bytes == other.m_bytes; }

    const Bytes& data() const { return m_bytes; }
    Bytes& data() { return m_bytes; }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    bool empty() const { return m_bytes.empty(); }
    void clear() { m_bytes.clear(); }
    // Unchecked, for loops that already know their bounds.
    uint8_t operator[](uint32_t position) const { return m_bytes[position]; }
    uint8_t& operator[](uint32_t position) { return m_bytes[position]; }

    void append_uint8(uint8_t value);
    void append_uint16(uint16_t value);
    void append_uint32(uint32_t value);
    void append_uint64(uint64_t value);
    void append_float(float value);
    void append_double(double value);
    void appendBytes(const Bytes& bytes);
    void appendBytes(const ByteStream& bytes);

    uint8_t read_uint8(uint32_t position) const;
    int16_t read_int16(uint32_t position) const;
    uint16_t read_uint16(uint32_t position, bool littleEndian = false) const;
    uint32_t read_uint24(uint32_t position) const;
    int32_t read_int24(uint32_t position) const;
    uint32_t read_uint32(uint32_t position, bool littleEndian = false) const;
    uint64_t read_uint64(uint32_t position) const;
    float read_float(uint32_t position) const;
    double read_double(uint32_t position) const;
    // Exactly 16 characters, zero bytes and padding kept.
    std::string read_string(uint32_t position) const;

    // Throws std::out_of_range "The requested position is out of range" unless the bytes
    // position .. position + length - 1 all exist. A length of 0 always fails.
    void checkRange(uint32_t position, uint32_t length) const;

    // Additive 16-bit sum of the bytes from .. to inclusive; 0 when the range is empty (to < from).
    uint16_t checksum16(uint32_t from, uint32_t to) const;
    // The GYX protocol's two running 8-bit sums over bytes 0 .. lastIndex, the first sum in the high byte.
    uint16_t fletcherChecksum(uint32_t lastIndex) const;
    // Standard CRC-32 (reflected, 0xEDB88320) over bytes 0 .. lastIndex.
    uint32_t crc32(uint32_t lastIndex) const;

    // The same three sums over bytes that live elsewhere (a receive buffer), unchecked.
    static uint16_t sum16Of(const uint8_t* bytes, std::size_t count);
    static uint16_t fletcherOf(const uint8_t* bytes, std::size_t count);
    static uint32_t crc32Of(const uint8_t* bytes, std::size_t count);

private:
    void checkSpan(uint64_t position, uint64_t length) const;

    Bytes m_bytes;
};

} // namespace vexa
