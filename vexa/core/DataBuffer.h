// Received bytes with two positions: where the next received byte goes (append) and where the next
// read starts. Parsers try a read and put the read position back when the bytes do not fit.
//
// Invariant: readPosition <= appendPosition <= capacity. The unread bytes are readPosition .. appendPosition-1.
#pragma once

#include "vexa/core/ByteStream.h"

#include <atomic>
#include <cstdint>

namespace vexa
{

// The free tail of a buffer, handed to a connection to append into.
class BufferWriter
{
public:
    BufferWriter(uint8_t* buffer, uint32_t size, std::atomic<uint32_t>& appendPosition);

    // Null when the buffer is full.
    uint8_t* buffer() const { return m_buffer; }
    uint32_t size() const { return m_size; }
    // Counts bytes written into buffer() as appended.
    void commit(uint32_t count);

private:
    uint8_t* m_buffer;
    uint32_t m_size;
    std::atomic<uint32_t>& m_appendPosition;
};

class DataBuffer
{
public:
    explicit DataBuffer(const Bytes& bytes);
    explicit DataBuffer(const ByteStream& bytes);
    // An empty receive buffer of a fixed capacity (zero bytes, nothing appended).
    explicit DataBuffer(uint32_t capacity);
    virtual ~DataBuffer() = default;

    DataBuffer(const DataBuffer& other);
    DataBuffer& operator=(const DataBuffer& other);

    uint32_t capacity() const { return m_bytes.size(); }
    uint32_t readPosition() const { return m_readPosition; }
    uint32_t appendPosition() const { return m_appendPosition; }
    // Clamped to the append position so the invariant holds.
    void setReadPosition(uint32_t position);
    uint32_t bytesRemaining() const { return m_appendPosition - m_readPosition; }
    bool moreToRead() const { return m_readPosition < m_appendPosition; }
    const ByteStream& data() const { return m_bytes; }

    // Each read advances the read position by its width; with too few unread bytes it throws
    // std::out_of_range and the position stays. Multi-byte values are most significant byte first.
    uint8_t peekByte() const;
    int8_t read_int8();
    uint8_t read_uint8();
    int16_t read_int16();
    uint16_t read_uint16();
    uint32_t read_uint32();
    uint64_t read_uint64();
    float read_float();
    double read_double();
    // Moves the read position on without reading; throws like a read when too few bytes remain.
    void skipBytes(uint32_t count);

    // Copies of the unread bytes; the read position does not move.
    Bytes bytesToRead() const;
    Bytes remainingBytes() const { return bytesToRead(); }
    // A copy of count bytes at an absolute index, whatever the positions say.
    Bytes bytesAt(uint32_t position, uint32_t count) const;

    BufferWriter getBufferWriter();

    // Moves the unread bytes to the front; returns how far both positions dropped.
    uint32_t compact();
    // Both positions back to 0.
    void reset();

private:
    void requireUnread(uint32_t width, const char* failure) const;
    // Reads width bytes at the read position and moves past them.
    template <typename Read> auto take(uint32_t width, const char* failure, Read read)
    {
        requireUnread(width, failure);
        const auto value = read(m_readPosition);
        m_readPosition += width;
        return value;
    }

    ByteStream m_bytes;
    // Atomic so that another thread may read it while the owner appends (a reply registering
    // where it may start); everything else about a buffer belongs to one thread at a time.
    std::atomic<uint32_t> m_appendPosition;
    uint32_t m_readPosition;
};

// Puts a buffer's read position back where it was when the guard was made, unless the holder moved
// the saved position on (a matched reply).
class ReadPositionRestorer
{
public:
    explicit ReadPositionRestorer(DataBuffer& buffer);
    ~ReadPositionRestorer();

    ReadPositionRestorer(const ReadPositionRestorer&) = delete;
    ReadPositionRestorer& operator=(const ReadPositionRestorer&) = delete;

    uint32_t savedPosition() const { return m_savedPosition; }
    void setSavedPosition(uint32_t position) { m_savedPosition = position; }

private:
    DataBuffer& m_buffer;
    uint32_t m_savedPosition;
};

} // namespace vexa
