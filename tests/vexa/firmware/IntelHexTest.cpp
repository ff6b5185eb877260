// The HEX reader against images srec_cat wrote (every address form, record size and line end), and a
// table of malformed texts, each refused with the line it names.
#include "vexa/firmware/IntelHex.h"

#include "support/SrecCat.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexa;
using namespace testsupport;

namespace
{

// Turns a parse into one comparable string: the error's text, or "accepted" when nothing is
// thrown. The parsed image is dropped. An exception that is no Error passes through and fails the
// calling test.
std::string refusalOf(const std::string& text)
{
    try
    {
        IntelHex::parse(text);
    }
    catch (const Error& error)
    {
        return error.what();
    }
    return "accepted";
}

// Each case feeds one srec_cat image through the reader and compares it three ways: with
// srec_cat's own binary, with the source block, and after a round trip through toText.
TEST(IntelHexTest, ReadsWhatSrecCatWroteToTheSameBytes)
{
    struct Case
    {
        const char* name;
        // 4 makes srec_cat write linear address records, 3 segment address records.
        int addressLength;
        int recordBytes;
        const char* lineEnd;
    };
    const Case cases[] = {
        {"linear, 16-byte records, LF", 4, 16, "\n"},
        {"linear, 32-byte records, CR LF", 4, 32, "\r\n"},
        {"linear, 255-byte records, CR", 4, 255, "\r"},
        {"segment, 16-byte records, CR LF", 3, 16, "\r\n"},
        {"segment, 255-byte records, LF", 3, 255, "\n"},
    };
    // Across a 64 KB boundary, with a hole, an odd length and a block above 128 KB.
    const std::vector<SrecBlock> blocks = {
        {0x0000, scrambled(4, 1)},
        {0xFF80, scrambled(301, 2)},
        {0x20001, scrambled(77, 3)},
    };
    // The last block ends at 0x20001 + 77 = 0x2004E, so the span takes in all three blocks, the
    // holes between them and a tail. The fill of the holes must therefore agree with srec_cat's
    // too.
    constexpr uint32_t span = 0x20100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string written = srecHex(blocks, c.addressLength, c.recordBytes);
        const IntelHex hex = IntelHex::parse(withLineEnds(written, c.lineEnd));
        EXPECT_EQ(hex.bytesIn(0, span), srecBinary(written, 0, span));
        // Compared with the source block itself, so this does not rest on srec_cat's reading. The
        // block has 128 bytes below 0x10000 and 173 above it, and must come back in one piece.
        EXPECT_EQ(hex.bytesIn(0xFF80, 301), blocks[1].bytes);
        // What it writes out reads back to the same bytes, in srec_cat's reading too.
        EXPECT_EQ(IntelHex::parse(hex.toText()).bytesIn(0, span), hex.bytesIn(0, span));
        EXPECT_EQ(srecBinary(hex.toText(), 0, span), hex.bytesIn(0, span));
    }
}

// A new address record replaces the base instead of adding to it. The linear record sets 0x10000,
// so offset 0x0010 lands at 0x10010; the segment record sets 0x10000 again, so offset 2 lands at
// 0x10002 and not at 0x20002.
TEST(IntelHexTest, AddressRecordsMoveTheRecordsAfterThem)
{
    const IntelHex hex = IntelHex::parse(":020000040001F9\n"
                                         ":02001000AABB89\n"
                                         ":020000021000EC\n"
                                         ":01000200CC31\n"
                                         ":00000001FF\n");
    ASSERT_EQ(hex.segments().size(), 2u);
    EXPECT_EQ(hex.segments()[0].address, 0x10002u); // segment 0x1000 x 16 + 2
    EXPECT_EQ(hex.segments()[0].line, 4u);
    EXPECT_EQ(hex.segments()[1].address, 0x10010u);
    EXPECT_EQ(hex.segments()[1].bytes, (Bytes{0xAA, 0xBB}));
    // Address and end records count here as well as the two data records.
    EXPECT_EQ(hex.records().size(), 5u);
}

TEST(IntelHexTest, RefusesMalformedTextsNamingTheLine)
{
    // Closes most of the texts, so that a missing end record cannot be the reason for the refusal.
    const std::string end = ":00000001FF\n";
    struct Case
    {
        const char* name;
        std::string text;
        const char* refusal;
    };
    // The order of the checks shows in the larger count: its bytes add up to 0xAB instead of 0,
    // yet the length is what gets reported. In the last case linear 0x0001 and segment 0x1000 both
    // give base 0x10000, so two records at offset 0 collide.
    const Case cases[] = {
        {"bad checksum", ":0100000000FE\n" + end, "Line 1 of the HEX image: the checksum is wrong."},
        {"non-hex digit", ":01000000G0FF\n" + end,
         "Line 1 of the HEX image: the record holds a character that is no hex digit."},
        {"odd digit count", ":0100000000FF0\n" + end, "Line 1 of the HEX image: the record has an odd number of hex digits."},
        {"count larger than the data", ":02000000AAFF\n" + end,
         "Line 1 of the HEX image: the byte count and the record's length disagree."},
        {"count smaller than the data", ":00000000AA56\n" + end,
         "Line 1 of the HEX image: the byte count and the record's length disagree."},
        {"too short", ":0000\n" + end, "Line 1 of the HEX image: the record is too short."},
        {"no colon", "0100000000FF\n" + end, "Line 1 of the HEX image: the line does not start with ':'."},
        {"space before the colon", " :0100000000FF\n" + end, "Line 1 of the HEX image: the line does not start with ':'."},
        {"unknown type", ":00000006FA\n" + end, "Line 1 of the HEX image: the record type 6 is unknown."},
        {"linear address of 1 byte", ":0100000401FA\n" + end,
         "Line 1 of the HEX image: an address record must hold 2 bytes."},
        {"segment address of 3 bytes", ":03000002000000FB\n" + end,
         "Line 1 of the HEX image: an address record must hold 2 bytes."},
        {"start address of 2 bytes", ":020000050000F9\n" + end,
         "Line 1 of the HEX image: a start address record must hold 4 bytes."},
        {"end record with data", ":0100000100FE\n", "Line 1 of the HEX image: the end record carries data."},
        {"no end record", ":0100000000FF\n", "The HEX image has no end record."},
        {"empty text", "", "The HEX image has no end record."},
        {"early end record", ":0100000000FF\r\n" + end + ":0100010000FE\r\n",
         "Line 3 of the HEX image: a record follows the end record of line 2."},
        {"two records on one byte", ":020000000102FB\n:0100010003FB\n" + end,
         "Line 2 of the HEX image: its bytes overlap those of line 1."},
        {"overlap through an address record", ":020000040001F9\n:0100000001FE\n:020000021000EC\n:0100000002FD\n" + end,
         "Line 4 of the HEX image: its bytes overlap those of line 2."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(c.text), c.refusal) << c.name;
}

TEST(IntelHexTest, LineEndsOfEveryKindAndBlankLinesCountAsLines)
{
    EXPECT_EQ(refusalOf(":0100000000FF\r\r\n:0100000000FE\n:00000001FF"),
              "Line 3 of the HEX image: the checksum is wrong.");
    // An empty line after the end record is no record, so it is not refused as one that follows
    // the end.
    EXPECT_EQ(refusalOf(":0100000000FF\n\n:00000001FF\n\n"), "accepted");
}

} // namespace
