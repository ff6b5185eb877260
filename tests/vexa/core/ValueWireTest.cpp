// The value wire table: widths, big-endian bytes, reading back, and the echo comparison built on it.
#include "vexa/core/ValueWire.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace
{

std::string hexOf(const ByteStream& bytes)
{
    std::string text;
    // Two digits and the terminating zero need three characters; the width of two in the format
    // keeps leading zeros, so 0x01 gives 01.
    char digits[4];
    for (uint8_t b : bytes.data())
    {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

} // namespace

// Each value is written, compared as hex, and read back from the same bytes, so a mistake made
// alike in writing and reading is still caught by the hex text.
TEST(ValueWire, EveryTypeWritesItsBytesAndReadsThemBack)
{
    struct Case
    {
        Value value;
        uint32_t size;
        const char* bytes;
    };
    // The most significant byte comes first: int16 -2 is FFFE. Text has size 0 because its width
    // is not fixed.
    const Case cases[] = {
        {Value(-1.0f), 4, "BF800000"},
        {Value(2.5), 8, "4004000000000000"},
        {Value(uint8_t(0xAB)), 1, "AB"},
        {Value(uint16_t(0x1234)), 2, "1234"},
        {Value(uint32_t(0xA0B0C0D0)), 4, "A0B0C0D0"},
        {Value(int16_t(-2)), 2, "FFFE"},
        {Value(int32_t(-3)), 4, "FFFFFFFD"},
        {Value(true), 1, "01"},
        {Value(int8_t(-1)), 1, "FF"},
        {Value(uint64_t(0x0102030405060708ull)), 8, "0102030405060708"},
        {Value("ab"), 0, "6162"},
    };
    for (const Case& c : cases)
    {
        const ValueWire* wire = valueWire(c.value.storedAs());
        // Stops the test here, as the lines below would otherwise use a null pointer.
        ASSERT_NE(wire, nullptr) << c.value.storedAs();
        EXPECT_EQ(wire->size, c.size) << c.bytes;
        ByteStream out;
        wire->write(out, c.value);
        EXPECT_EQ(hexOf(out), c.bytes);
        DataBuffer in(out);
        // The length matters for text, which has no terminator in the bytes; reading must then
        // leave nothing over.
        const Value back = wire->read(in, out.size());
        EXPECT_EQ(back.storedAs(), c.value.storedAs()) << c.bytes;
        EXPECT_TRUE(wire->same(back, c.value)) << c.bytes;
        EXPECT_FALSE(in.moreToRead()) << c.bytes;
    }
    for (ValueType type : {valueType_Vector, valueType_Matrix, valueType_Timestamp, valueType_Bytes,
                           valueType_StructuralHealth, valueType_RfSweep, valueType_ChannelMask})
        EXPECT_EQ(valueWire(type), nullptr) << type;
}

TEST(ValueWire, BoolReadsAnyNonZeroByteAsTrueAndShortDataFails)
{
    DataBuffer in(ByteStream(Bytes{0x02, 0x00}));
    // The length of 0 does not stop a fixed-width type from reading its own width.
    EXPECT_TRUE(valueWire(valueType_bool)->read(in, 0).as_bool());
    EXPECT_FALSE(valueWire(valueType_bool)->read(in, 0).as_bool());
    DataBuffer shortData(ByteStream(Bytes{0x01, 0x02, 0x03}));
    try
    {
        // A float needs four bytes and only three are there.
        valueWire(valueType_float)->read(shortData, 0);
        FAIL() << "no error";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "No data to read in buffer (read_float)");
    }
}

TEST(ValueWire, BytesHoldValueComparesAtAPosition)
{
    const ByteStream data(Bytes{0x80, 0x00, 0x0A, 0x3F, 0x80, 0x00, 0x00, 0x05});
    // Positions are byte offsets: 00 0A at 1 is 10, and 3F 80 00 00 at 3 is 1.0f.
    EXPECT_TRUE(bytesHoldValue(data, 0, Value(uint8_t(0x80))));
    EXPECT_FALSE(bytesHoldValue(data, 0, Value(uint8_t(0x81))));
    EXPECT_TRUE(bytesHoldValue(data, 1, Value(uint16_t(10))));
    EXPECT_TRUE(bytesHoldValue(data, 3, Value(1.0f)));
    EXPECT_TRUE(bytesHoldValue(data, 7, Value(true)));         // 5 is true
    EXPECT_FALSE(bytesHoldValue(data, 7, Value(uint16_t(5)))); // past the end
    // Position 8 equals the length, so even a zero value does not match.
    EXPECT_FALSE(bytesHoldValue(data, 8, Value(uint8_t(0))));
    EXPECT_TRUE(bytesHoldValue(data, 0, Value("anything"))); // text is not compared
}
