/*
 * Keeps a byte store with an append and a read position. A receive cycle takes a writer from
 * getBufferWriter, fills it, commits the count, reads values, and calls compact to win back the
 * space already read. The typed reads go through take, which checks the unread count before
 * touching the bytes. Appending does not enlarge the store, so a full buffer yields an empty
 * writer.
 */
#include "vexa/core/DataBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace vexa
{

BufferWriter::BufferWriter(uint8_t* buffer, uint32_t size, std::atomic<uint32_t>& appendPosition)
    : m_buffer(buffer), m_size(size), m_appendPosition(appendPosition)
{
}

void BufferWriter::commit(uint32_t count)
{
    // The limit keeps the append position within the capacity: commit(120) on a 100-byte writer
    // adds 100. The writer's pointer and size do not move, so take a new writer for the next fill.
    m_appendPosition += std::min(count, m_size);
}

// m_bytes is declared before the positions, so its size is ready here. The whole content counts as
// appended, which leaves no free tail to write into.
DataBuffer::DataBuffer(const Bytes& bytes) : m_bytes(bytes), m_appendPosition(m_bytes.size()), m_readPosition(0) {}

DataBuffer::DataBuffer(const ByteStream& bytes) : m_bytes(bytes), m_appendPosition(m_bytes.size()), m_readPosition(0) {}

DataBuffer::DataBuffer(uint32_t capacity) : m_bytes(Bytes(capacity, 0)), m_appendPosition(0), m_readPosition(0) {}

// Written out because std::atomic cannot be copied.
DataBuffer::DataBuffer(const DataBuffer& other)
    : m_bytes(other.m_bytes), m_appendPosition(other.m_appendPosition.load()), m_readPosition(other.m_readPosition)
{
}

DataBuffer& DataBuffer::operator=(const DataBuffer& other)
{
    m_bytes = other.m_bytes;
    m_appendPosition = other.m_appendPosition.load();
    m_readPosition = other.m_readPosition;
    return *this;
}

void DataBuffer::setReadPosition(uint32_t position)
{
    m_readPosition = std::min(position, m_appendPosition.load());
}

void DataBuffer::requireUnread(uint32_t width, const char* failure) const
{
    // The invariant keeps this unsigned difference from wrapping, and a huge width cannot overflow
    // it as it could a sum. With append 10 and read 8, a width of 4 throws because 2 < 4.
    if (m_appendPosition - m_readPosition < width)
        throw std::out_of_range(failure);
}

uint8_t DataBuffer::peekByte() const
{
    requireUnread(1, "No Data to read in buffer (peekByte)");
    return m_bytes.read_uint8(m_readPosition);
}

int8_t DataBuffer::read_int8()
{
    return take(1, "No data to read in buffer (read_int8)",
                [this](uint32_t p) { return static_cast<int8_t>(m_bytes.read_uint8(p)); });
}

uint8_t DataBuffer::read_uint8()
{
    return take(1, "No data to read in buffer (read_uint8)", [this](uint32_t p) { return m_bytes.read_uint8(p); });
}

int16_t DataBuffer::read_int16()
{
    return take(2, "No data to read in buffer (read_int16)", [this](uint32_t p) { return m_bytes.read_int16(p); });
}

uint16_t DataBuffer::read_uint16()
{
    return take(2, "No data to read in buffer (read_uint16)", [this](uint32_t p) { return m_bytes.read_uint16(p); });
}

uint32_t DataBuffer::read_uint32()
{
    return take(4, "No data to read in buffer (read_uint32)", [this](uint32_t p) { return m_bytes.read_uint32(p); });
}

uint64_t DataBuffer::read_uint64()
{
    return take(8, "No data to read in buffer (read_uint64)", [this](uint32_t p) { return m_bytes.read_uint64(p); });
}

float DataBuffer::read_float()
{
    return take(4, "No data to read in buffer (read_float)", [this](uint32_t p) { return m_bytes.read_float(p); });
}

double DataBuffer::read_double()
{
    return take(8, "No data to read in buffer (read_double)", [this](uint32_t p) { return m_bytes.read_double(p); });
}

void DataBuffer::skipBytes(uint32_t count)
{
    requireUnread(count, "No data to read in buffer (skipBytes)");
    m_readPosition += count;
}

Bytes DataBuffer::bytesToRead() const
{
    const auto& bytes = m_bytes.data();
    return Bytes(bytes.begin() + m_readPosition, bytes.begin() + m_appendPosition);
}

Bytes DataBuffer::bytesAt(uint32_t position, uint32_t count) const
{
    if (count == 0)
        return {};
    m_bytes.checkRange(position, count);
    const auto& bytes = m_bytes.data();
    return Bytes(bytes.begin() + position, bytes.begin() + position + count);
}

BufferWriter DataBuffer::getBufferWriter()
{
    // Indexing at the end of the store would be out of range, so this case is split off.
    if (m_appendPosition >= m_bytes.size())
        return BufferWriter(nullptr, 0, m_appendPosition);
    const uint32_t append = m_appendPosition;
    return BufferWriter(&m_bytes.data()[append], m_bytes.size() - append, m_appendPosition);
}

uint32_t DataBuffer::compact()
{
    const uint32_t dropped = m_readPosition;
    // The unread bytes are at the front already, and std::copy must not get a destination inside
    // its source range.
    if (dropped == 0)
        return 0;
    auto& bytes = m_bytes.data();
    // With read 30 and append 50, 20 bytes move to index 0, append becomes 20 and 30 is returned.
    // An absolute position kept elsewhere, as in a ReadPositionRestorer, must be lowered by that
    // amount.
    std::copy(bytes.begin() + m_readPosition, bytes.begin() + m_appendPosition, bytes.begin());
    m_appendPosition -= dropped;
    m_readPosition = 0;
    return dropped;
}

void DataBuffer::reset()
{
    m_appendPosition = 0;
    m_readPosition = 0;
}

ReadPositionRestorer::ReadPositionRestorer(DataBuffer& buffer)
    : m_buffer(buffer), m_savedPosition(buffer.readPosition())
{
}

ReadPositionRestorer::~ReadPositionRestorer()
{
    // Also runs when a read throws, so a parser that ran out of bytes half way leaves the position
    // as saved.
    m_buffer.setReadPosition(m_savedPosition);
}

} // namespace vexa
