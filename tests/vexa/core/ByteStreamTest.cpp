/*
 * Checks how a byte stream packs numbers, reads them back, guards its ranges and computes its
 * checksums. Packing is compared with literal bytes, while CRC-32 over noise is compared with a
 * slow bitwise version kept here. Positions are zero-based, and the CRC and Fletcher calls take
 * the position of the last byte to include, not a length. Range failures go through one helper
 * that also pins the exception text.
 */
#include "vexa/core/ByteStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace
{

using vexa::Bytes;
using vexa::ByteStream;

// Bit by bit, straight from the polynomial: a reference the table-driven code must agree with.
uint32_t referenceCrc32(const Bytes& bytes)
{
    // Starting from all ones makes leading zero bytes count; from 0 they would leave the register
    // at 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Type and text both matter: a different exception type escapes and fails the test, and the label
// tells which call went wrong.
void expectOutOfRange(const std::function<void()>& call, const std::string& label)
{
    try
    {
        call();
        ADD_FAILURE() << label << ": no error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "The requested position is out of range") << label;
    }
}

TEST(ByteStreamTest, AppendsMostSignificantFirst)
{
    ByteStream stream;
    stream.append_uint8(0x01);
    stream.append_uint16(0x0203);
    stream.append_uint32(0x04050607);
    stream.append_uint64(0x08090A0B0C0D0E0Full);
    stream.append_float(1.0f);
    stream.append_double(-2.0);
    stream.appendBytes(Bytes{0xAA, 0xBB});
    const Bytes expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                            0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0,    0,    0,    0,    0,    0,    0xAA, 0xBB};
    EXPECT_EQ(stream.data(), expected);

    EXPECT_EQ(stream.read_uint8(0), 0x01);
    EXPECT_EQ(stream.read_uint16(1), 0x0203);
    EXPECT_EQ(stream.read_uint32(3), 0x04050607u);
    EXPECT_EQ(stream.read_uint64(7), 0x08090A0B0C0D0E0Full);
    EXPECT_EQ(stream.read_float(15), 1.0f);
    EXPECT_EQ(stream.read_double(19), -2.0);
}

TEST(ByteStreamTest, ReadsWithWidthSignAndByteOrder)
{
    const ByteStream stream(Bytes{0xFF, 0x80, 0x00, 0x01, 0x02, 0x7F, 0xFF, 0xFF});
    // The top bit of the 24 is set in FF 80 00, so the signed read extends it to 0xFFFF8000, which
    // is -32768; the unsigned read keeps 0xFF8000.
    EXPECT_EQ(stream.read_int24(0), -32768);
    EXPECT_EQ(stream.read_uint24(0), 0xFF8000u);
    EXPECT_EQ(stream.read_int24(5), 0x7FFFFF);
    EXPECT_EQ(stream.read_uint16(3), 0x0102);
    EXPECT_EQ(stream.read_uint16(3, true), 0x0201);
    EXPECT_EQ(stream.read_uint32(0, true), 0x010080FFu);
    EXPECT_EQ(stream.read_int16(0), -128);

    Bytes text(18, 0);
    text[1] = 'A';
    text[16] = 'Z';
    // The read takes 16 bytes and does not stop at a zero: from position 1 it covers 1 to 16, so
    // the Z at 16 lands at index 15.
    const std::string read = ByteStream(text).read_string(1);
    EXPECT_EQ(read.size(), 16u);
    EXPECT_EQ(read[0], 'A');
    EXPECT_EQ(read[15], 'Z');
    EXPECT_EQ(read[1], '\0');
}

TEST(ByteStreamTest, RangeChecks)
{
    const ByteStream stream(Bytes{1, 2, 3, 4});
    expectOutOfRange([&] { stream.read_uint16(3); }, "uint16 at the last byte");
    EXPECT_EQ(stream.read_uint16(2), 0x0304);
    expectOutOfRange([&] { stream.checkRange(0, 0); }, "length 0");
    // In 32 bits 0xFFFFFFFF + 2 is 1, which a plain comparison of end against size would accept.
    expectOutOfRange([&] { stream.checkRange(0xFFFFFFFFu, 2); }, "position wrapping past the end");
    expectOutOfRange([&] { stream.read_uint32(0xFFFFFFFEu); }, "read wrapping past the end");
    expectOutOfRange([&] { stream.read_uint8(4); }, "uint8 past the end");
    expectOutOfRange([&] { stream.read_uint64(0); }, "uint64 longer than the stream");
    expectOutOfRange([&] { stream.read_string(0); }, "string longer than the stream");
    expectOutOfRange([&] { stream.fletcherChecksum(4); }, "fletcher past the end");
    // Position 0xFFFFFFFF plus one wraps to a length of 0, so an empty stream must be refused on
    // its own account.
    expectOutOfRange([&] { ByteStream().crc32(0xFFFFFFFFu); }, "crc of an empty stream");
    expectOutOfRange([&] { stream.checksum16(2, 4); }, "sum past the end");
    EXPECT_NO_THROW(stream.checkRange(0, 4));
    EXPECT_NO_THROW(stream.checkRange(3, 1));
}

TEST(ByteStreamTest, Checksums)
{
    const ByteStream digits(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    // Last position 8 means nine bytes; 0xCBF43926 is the well-known CRC-32 check value for these
    // digits.
    EXPECT_EQ(digits.crc32(8), 0xCBF43926u);

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes noise(4097);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    EXPECT_EQ(ByteStream(noise).crc32(4096), referenceCrc32(noise));
    EXPECT_EQ(ByteStream(noise).crc32(99), referenceCrc32(Bytes(noise.begin(), noise.begin() + 100)));

    // The high byte holds the plain sum, the low byte the sum of the running sums: for 01 02 these
    // are 3 and 1 + 3 = 4.
    EXPECT_EQ(ByteStream(Bytes{0x01}).fletcherChecksum(0), 0x0101);
    EXPECT_EQ(ByteStream(Bytes{0x01, 0x02}).fletcherChecksum(1), 0x0304);
    // Sums worked by hand over a six-byte packet.
    EXPECT_EQ(ByteStream(Bytes{0x75, 0x65, 0x01, 0x02, 0x02, 0x01}).fletcherChecksum(5), 0xE0C6);
    // Both sums wrap at 256.
    EXPECT_EQ(ByteStream(Bytes{0xFF, 0xFF}).fletcherChecksum(1), 0xFEFD);

    const ByteStream four(Bytes{0x10, 0xFF, 0xFF, 0x01});
    // Both ends are included: 0x10 + 0xFF + 0xFF + 0x01 is 0x20F. A start after the end gives 0,
    // not an error.
    EXPECT_EQ(four.checksum16(0, 3), 0x020F);
    EXPECT_EQ(four.checksum16(1, 2), 0x01FE);
    EXPECT_EQ(four.checksum16(3, 2), 0);
    // The true sum, 76500, does not fit 16 bits, so the result must wrap to 10964.
    Bytes many(300, 0xFF);
    EXPECT_EQ(ByteStream(many).checksum16(0, 299), static_cast<uint16_t>(300 * 0xFF));
}

} // namespace
