/*
 * Checks a buffer with two positions: bytes are appended at one and read from the other. A writer
 * exposes the free tail, and committing makes its bytes readable. Reads advance the read position,
 * and compacting drops what was read to win space back. A read that lacks data throws and changes
 * nothing, which lets a parser try again when more has arrived.
 */
#include "vexa/core/DataBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace
{

using vexa::Bytes;
using vexa::DataBuffer;

// Expects the read to throw with exactly this text and to leave the read position where it was,
// even for a read that could have taken part of its bytes.
void expectNoData(DataBuffer& buffer, const std::function<void(DataBuffer&)>& read, const std::string& text)
{
    const uint32_t before = buffer.readPosition();
    try
    {
        read(buffer);
        ADD_FAILURE() << text << ": no error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ(e.what(), text);
    }
    EXPECT_EQ(buffer.readPosition(), before) << text;
}

TEST(DataBufferTest, SequentialReadsMostSignificantFirst)
{
    // The 13 bytes split into reads of 1, 2, 2, 4 and 4, so the buffer ends up empty. FF FE read
    // as signed is -2.
    DataBuffer buffer(Bytes{0xFF, 0x01, 0x02, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x05, 0x3F, 0x80, 0x00, 0x00});
    EXPECT_EQ(buffer.read_int8(), -1);
    EXPECT_EQ(buffer.read_uint16(), 0x0102);
    EXPECT_EQ(buffer.read_int16(), -2);
    EXPECT_EQ(buffer.read_uint32(), 5u);
    EXPECT_EQ(buffer.read_float(), 1.0f);
    EXPECT_FALSE(buffer.moreToRead());

    DataBuffer wide(Bytes{0, 0, 0, 0, 0, 0, 0, 9, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(wide.read_uint64(), 9u);
    EXPECT_EQ(wide.read_double(), -1.0);
}

TEST(DataBufferTest, ShortReadsFailAndLeaveThePosition)
{
    DataBuffer buffer(Bytes{1, 2, 3});
    // Leaves one byte, too few for each of the wider reads below. That the last byte can still be
    // read afterwards shows that none of them consumed it.
    EXPECT_EQ(buffer.read_uint16(), 0x0102);
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_uint16(); }, "No data to read in buffer (read_uint16)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_int16(); }, "No data to read in buffer (read_int16)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_uint32(); }, "No data to read in buffer (read_uint32)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_float(); }, "No data to read in buffer (read_float)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_uint64(); }, "No data to read in buffer (read_uint64)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_double(); }, "No data to read in buffer (read_double)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.skipBytes(2); }, "No data to read in buffer (skipBytes)");
    EXPECT_EQ(buffer.read_uint8(), 3);
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_uint8(); }, "No data to read in buffer (read_uint8)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.read_int8(); }, "No data to read in buffer (read_int8)");
    expectNoData(
        buffer, [](DataBuffer& b) { b.peekByte(); }, "No Data to read in buffer (peekByte)");

    // The capacity of a receive buffer is not data: only appended bytes are readable.
    DataBuffer receive(16);
    expectNoData(
        receive, [](DataBuffer& b) { b.read_uint8(); }, "No data to read in buffer (read_uint8)");
}

TEST(DataBufferTest, PeekSkipAndCopies)
{
    DataBuffer buffer(Bytes{7, 8, 9, 10});
    EXPECT_EQ(buffer.peekByte(), 7);
    EXPECT_EQ(buffer.peekByte(), 7);
    buffer.skipBytes(1);
    EXPECT_EQ(buffer.bytesToRead(), (Bytes{8, 9, 10}));
    EXPECT_EQ(buffer.remainingBytes(), (Bytes{8, 9, 10}));
    EXPECT_EQ(buffer.readPosition(), 1u);
    // Takes a position and a count, independent of the read position: byte 7 has already been
    // skipped and is still returned.
    EXPECT_EQ(buffer.bytesAt(0, 2), (Bytes{7, 8}));
    EXPECT_EQ(buffer.bytesAt(3, 0), Bytes{});
    buffer.skipBytes(3);
    EXPECT_EQ(buffer.bytesToRead(), Bytes{});
}

TEST(DataBufferTest, RestorerPutsTheReadPositionBack)
{
    DataBuffer buffer(Bytes{1, 2, 3, 4});
    buffer.read_uint8();
    {
        // Without a new saved position, leaving the scope undoes both reads.
        vexa::ReadPositionRestorer restore(buffer);
        buffer.read_uint8();
        buffer.read_uint8();
    }
    EXPECT_EQ(buffer.readPosition(), 1u);
    {
        vexa::ReadPositionRestorer restore(buffer);
        buffer.read_uint16();
        // Saving the current position keeps the read: two bytes from position 1 leave it at 3.
        restore.setSavedPosition(buffer.readPosition());
    }
    EXPECT_EQ(buffer.readPosition(), 3u);
}

TEST(DataBufferTest, WriterAppendsIntoTheFreeTail)
{
    DataBuffer buffer(4);
    auto writer = buffer.getBufferWriter();
    ASSERT_NE(writer.buffer(), nullptr);
    EXPECT_EQ(writer.size(), 4u);
    const uint8_t incoming[] = {0xA, 0xB, 0xC};
    std::memcpy(writer.buffer(), incoming, 3);
    // Copying alone is not enough; the commit moves the append position and makes the three bytes
    // readable.
    writer.commit(3);
    EXPECT_EQ(buffer.appendPosition(), 3u);
    EXPECT_EQ(buffer.read_uint8(), 0xA);

    auto tail = buffer.getBufferWriter();
    // One byte has been read, yet only 4 - 3 = 1 is free: space behind the read position comes
    // back with compact(), not with reading.
    EXPECT_EQ(tail.size(), 1u);
    tail.buffer()[0] = 0xD;
    tail.commit(1);

    // A full buffer yields a null pointer and size 0, so callers must check before they write.
    auto full = buffer.getBufferWriter();
    EXPECT_EQ(full.buffer(), nullptr);
    EXPECT_EQ(full.size(), 0u);

    // Returns the one byte dropped. The read position moves from 1 to 0 and the append position
    // from 4 to 3, leaving the unread bytes at the front.
    EXPECT_EQ(buffer.compact(), 1u);
    EXPECT_EQ(buffer.readPosition(), 0u);
    EXPECT_EQ(buffer.appendPosition(), 3u);
    EXPECT_EQ(buffer.bytesToRead(), (Bytes{0xB, 0xC, 0xD}));
    EXPECT_EQ(buffer.getBufferWriter().size(), 1u);

    // Unlike compact(), a reset discards unread bytes too, so the whole capacity is free again.
    buffer.reset();
    EXPECT_EQ(buffer.appendPosition(), 0u);
    EXPECT_EQ(buffer.getBufferWriter().size(), 4u);
}

} // namespace
