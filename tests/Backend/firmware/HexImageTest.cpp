// The base station's HEX image against srec_cat's reading of the same text, for both flash sizes, and
// the images the layout refuses; then the packing of a node's HEX image into record slots.
#include "Backend/firmware/HexImage.h"
#include "Backend/firmware/NodeUpgrader.h"

#include "support/SrecCat.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

using namespace Quennix;
using namespace testsupport;
using vexa::Bytes;

namespace
{

// Builds Intel HEX text line by line and compares what HexImage and NodeUpgrader::packHexImage
// make of it with bytes worked out separately. record() encodes one line and upper() sets the high
// address half for the lines after it. The two constants combine these into a reset vector for the
// front of a text and a closing part for its end, so that a case can put one line under test
// between them. refusalOf() turns acceptance and refusal alike into a string, which lets a table
// of cases hold the exact messages. Those messages count lines from 1, so the order of the pieces
// matters.
std::string record(uint8_t type, uint16_t address, const Bytes& data)
{
    // The count field is a single byte, so data must stay within 255 bytes. The address goes in
    // high byte first.
    Bytes bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = static_cast<uint8_t>(sum + byte);
    // The two's complement makes the whole record add up to 0 modulo 256. For record(1, 0, {}) the
    // bytes 00 00 00 01 sum to 1, so FF is appended and the line reads ":00000001FF".
    bytes.push_back(static_cast<uint8_t>(-sum));
    std::string line = ":";
    // Two hex digits and the terminating null of snprintf.
    char digits[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + "\r\n";
}

// A type 4 record holds address bits 16 to 31 for the data records that follow: after
// upper(0x00F0), a record at 0 lands at 0xF00000.
std::string upper(uint16_t value)
{
    return record(4, 0, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// Ends with the end record, so it has to come last in a text. It sets its own upper addresses, so
// an upper() used before it does no harm.
const std::string eepromAndConfig =
    upper(0x00F0) + record(0, 0, {1, 2, 3, 4}) + upper(0x0030) + record(0, 0, Bytes(14, 0x5A)) + record(1, 0, {});
const std::string vector = upper(0) + record(0, 0, {0x12, 0x34, 0x56, 0x78});

// Catches vexa::Error alone; an exception of another type passes through to the calling test.
std::string refusalOf(const std::string& text, uint16_t code = 32)
{
    try
    {
        HexImage image(text, MicrocontrollerLayout::forCode(code));
    }
    catch (const vexa::Error& error)
    {
        return error.what();
    }
    return "accepted";
}

TEST(HexImageTest, FlashIsSrecCatsReadingWithTheVectorMoved)
{
    struct Case
    {
        uint16_t code;
        Bytes jump;
        std::vector<uint32_t> blocks;
    };
    const Case cases[] = {
        // 64-byte blocks: 0, 1 (bytes 64..99), 0x3FB (the moved vector at 0xFEFC).
        {32, {0x80, 0xEF, 0x7F, 0xF0}, {0, 1, 0x3FB}},
        {33, {0x80, 0xEF, 0x7F, 0xF0}, {0, 1, 0x3FB}},
        // 128-byte blocks: 0 and 0x3FD (0x1FEFC).
        {34, {0x80, 0xEF, 0xFF, 0xF0}, {0, 0x3FD}},
    };
    const SrecBytes code = scrambled(100, 7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        const MicrocontrollerLayout layout = MicrocontrollerLayout::forCode(c.code);
        // EEPROM and configuration get different lengths, 8 and 14, so swapped counts would show
        // up below.
        const std::string text = srecHex({{0, code}, {0xF00000, scrambled(8, 8)}, {0x300000, scrambled(14, 9)}});
        const HexImage image(text, layout);

        Bytes expected = srecBinary(text, 0, layout.flashSize);
        // The moved vector takes the last four bytes below the bootloader: 0xFF00 - 4 = 0xFEFC for
        // code 33.
        const uint32_t moved = layout.bootByte() - 4;
        // Reads the vector from `code` rather than from `expected`, so overwriting the first four
        // bytes with the jump cannot disturb it.
        std::copy(code.begin(), code.begin() + 4, expected.begin() + moved);
        std::copy(c.jump.begin(), c.jump.end(), expected.begin());
        EXPECT_EQ(image.flash(), expected);
        EXPECT_EQ(image.usedBlocks(), c.blocks);
        EXPECT_EQ(image.eepromBytes(), 8u);
        EXPECT_EQ(image.configBytes(), 14u);
    }
}

// The three bytes fill addresses 4 to 6. Address 7 has no data and must read as erased flash,
// 0xFF, without costing the byte at 6.
TEST(HexImageTest, OddRecordsKeepEveryByte)
{
    const HexImage image(vector + record(0, 4, {0xA1, 0xA2, 0xA3}) + eepromAndConfig, MicrocontrollerLayout::forCode(32));
    EXPECT_EQ(Bytes(image.flash().begin() + 4, image.flash().begin() + 8), (Bytes{0xA1, 0xA2, 0xA3, 0xFF}));
}

TEST(HexImageTest, RefusesWhatThePartCannotHold)
{
    struct Case
    {
        const char* name;
        std::string text;
        uint16_t code;
        const char* refusal;
    };
    // Some records break two rules, and the expected text fixes which one is reported. On code 32,
    // three bytes at 0xFEFE touch both the moved vector's place and the bootloader at 0xFF00, and
    // the bootloader is named. Two bytes at 0xFFFF start in the bootloader's rows, yet the end of
    // flash is named.
    const Case cases[] = {
        {"a record in the bootloader's rows", vector + record(0, 0xFF00, {1}) + eepromAndConfig, 32,
         "Line 3 of the HEX image: the record writes into the bootloader's rows."},
        {"a record across the bootloader's first byte", vector + record(0, 0xFEFE, {1, 2, 3}) + eepromAndConfig, 32,
         "Line 3 of the HEX image: the record writes into the bootloader's rows."},
        {"a record where the vector moves", vector + record(0, 0xFEFC, {1}) + eepromAndConfig, 32,
         "Line 3 of the HEX image: the record writes where the reset vector is moved to."},
        {"the same place of the larger part", vector + upper(1) + record(0, 0xFEFF, {1}) + eepromAndConfig, 34,
         "Line 4 of the HEX image: the record writes where the reset vector is moved to."},
        {"a record across the end of flash", vector + record(0, 0xFFFF, {1, 2}) + eepromAndConfig, 32,
         "Line 3 of the HEX image: the record runs past the end of flash."},
        {"flash of the larger part on the smaller", vector + upper(1) + record(0, 0, {1}) + eepromAndConfig, 32,
         "Line 4 of the HEX image: the record's data lie outside flash, EEPROM and configuration."},
        {"a record across the end of the EEPROM", vector + upper(0xF0) + record(0, 0x3FF, {1, 2}) + eepromAndConfig,
         32, "Line 4 of the HEX image: the record runs past the end of the EEPROM."},
        {"a record across the end of the configuration", vector + upper(0x30) + record(0, 0x0C, {1, 2, 3}) +
         upper(0xF0) + record(0, 0, {1}) + record(1, 0, {}), 32,
         "Line 4 of the HEX image: the record runs past the end of the configuration."},
        {"data between the regions", vector + upper(0x20) + record(0, 0, {1}) + eepromAndConfig, 32,
         "Line 4 of the HEX image: the record's data lie outside flash, EEPROM and configuration."},
        {"no vector", upper(0) + record(0, 0x40, {1, 2}) + eepromAndConfig, 32, "The HEX image has no reset vector."},
        {"an erased vector", upper(0) + record(0, 0, Bytes(8, 0xFF)) + eepromAndConfig, 32,
         "The HEX image has no reset vector."},
        {"no flash at all", eepromAndConfig, 32, "The HEX image has no reset vector."},
        {"no EEPROM", vector + upper(0x30) + record(0, 0, {1}) + record(1, 0, {}), 32,
         "The HEX image has no EEPROM data."},
        {"no configuration", vector + upper(0xF0) + record(0, 0, {1}) + record(1, 0, {}), 32,
         "The HEX image has no configuration data."},
        {"a structural fault", vector + ":0100000000FE\r\n" + eepromAndConfig, 32,
         "Line 3 of the HEX image: the checksum is wrong."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(c.text, c.code), c.refusal) << c.name;
    // 0xFEFB is the last address below the moved vector at 0xFEFC, so this pins the boundary from
    // the accepted side.
    EXPECT_EQ(refusalOf(vector + record(0, 0xFEFB, {1}) + eepromAndConfig), "accepted");
}

TEST(HexImageTest, OnlyKnownMicrocontrollers)
{
    // 31 and 35 are the direct neighbours of the accepted codes 32 to 34.
    for (uint16_t code : {0, 31, 35, 0xFFFF})
        EXPECT_THROW(MicrocontrollerLayout::forCode(code), std::out_of_range) << code;
    EXPECT_EQ(MicrocontrollerLayout::forCode(34).blockBytes(), 128u);
    EXPECT_EQ(MicrocontrollerLayout::forCode(33).bootByte(), 0xFF00u);
}

// ---- node images -----------------------------------------------------------------------------------------

TEST(NodeHexImageTest, RecordsFillSlotsAndPages)
{
    const Bytes sixteen = scrambled(16, 3);
    // With the colon, four header bytes, 16 data bytes and the checksum, such a record is 22
    // bytes, exactly one slot.
    const std::string three = record(0, 0, sixteen) + record(0, 16, sixteen) + record(0, 32, sixteen);
    struct Case
    {
        const char* name;
        std::string text;
        // Slots times 22. A 32-byte record needs 1 + 4 + 32 + 1 = 38 bytes, hence two slots; with
        // the end record's slot that makes 66.
        std::size_t recordBytes; // before the page's padding
    };
    const Case cases[] = {
        // Three full slots and the end record's slot.
        {"three 16-byte records, CR LF", three + record(1, 0, {}), 88},
        {"the same with CR", withLineEnds(three + record(1, 0, {}), ""), 88},
        {"a 32-byte record takes two slots", record(0, 0, scrambled(32, 4)) + record(1, 0, {}), 66},
        {"twelve records fill a page", [&] {
             std::string text;
             // Eleven data records and the end record make 12 slots of 22 bytes, 264 in all, so no
             // second page may be started.
             for (uint16_t i = 0; i < 11; ++i)
                 text += record(0, static_cast<uint16_t>(16 * i), sixteen);
             return text + record(1, 0, {});
         }(), 264},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes packed = NodeUpgrader::packHexImage(c.text);
        ASSERT_EQ(packed.size() % 264, 0u);
        // Rounds up to whole pages: 88 gives 351 / 264 = 1 page, and 264 gives 527 / 264 = 1 as
        // well.
        EXPECT_EQ(packed.size(), (c.recordBytes + 263) / 264 * 264);
        EXPECT_EQ(packed[0], 0x3A);
        // The count equals the length of the tail only if all of it is 0xB5; for the full page
        // both are 0.
        EXPECT_EQ(std::count(packed.begin() + static_cast<std::ptrdiff_t>(c.recordBytes), packed.end(), 0xB5),
                  static_cast<std::ptrdiff_t>(packed.size() - c.recordBytes));
    }

    const Bytes packed = NodeUpgrader::packHexImage(three + record(1, 0, {}));
    Bytes firstSlot{0x3A, 0x10, 0x00, 0x00, 0x00};
    firstSlot.insert(firstSlot.end(), sixteen.begin(), sixteen.end());
    // Starts at the data count 0x10 because the address and type bytes are 0; the colon is not
    // part of the checksum.
    uint8_t sum = 0x10;
    for (uint8_t byte : sixteen)
        sum = static_cast<uint8_t>(sum + byte);
    firstSlot.push_back(static_cast<uint8_t>(-sum));
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 22), firstSlot);
    // The end record opens the fourth slot, at 3 * 22 = 66, and uses 6 bytes of it; the other 16
    // are filler.
    EXPECT_EQ(Bytes(packed.begin() + 66, packed.begin() + 72), (Bytes{0x3A, 0x00, 0x00, 0x00, 0x01, 0xFF}));
    EXPECT_EQ(Bytes(packed.begin() + 72, packed.begin() + 88), Bytes(16, 0xB5));
}

TEST(NodeHexImageTest, EmptyTextIsEmptyAndBadTextRefused)
{
    EXPECT_TRUE(NodeUpgrader::packHexImage("").empty());
    // The record's bytes sum to 1, so its checksum would have to be FF, not FE.
    EXPECT_THROW(NodeUpgrader::packHexImage(":0100000000FE\r\n:00000001FF\r\n"), vexa::Error);
    // The first record covers addresses 0 and 1, so the second, at 1, overlaps it.
    EXPECT_THROW(NodeUpgrader::packHexImage(record(0, 0, {1, 2}) + record(0, 1, {3})), vexa::Error);
}

} // namespace
