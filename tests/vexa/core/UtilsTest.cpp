/*
 * Checks small helpers that join and split numbers, round, cut up text, edit strings in place and
 * take the host out of an address. Most tests are tables of input and expected output, where the
 * odd rows pin down the edge cases.
 */
#include "vexa/core/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using vexa::Utils::tokenize;
using Pieces = std::vector<std::string>;

TEST(UtilsTest, AssemblesAndSplitsNumbers)
{
    // Arguments are taken most significant byte first, and a final true reverses that: 0x12, 0x34
    // gives 0x1234 or 0x3412.
    EXPECT_EQ(vexa::Utils::make_uint16(0x12, 0x34), 0x1234);
    EXPECT_EQ(vexa::Utils::make_uint16(0x12, 0x34, true), 0x3412);
    EXPECT_EQ(vexa::Utils::make_uint32(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(vexa::Utils::make_uint32(0x12, 0x34, 0x56, 0x78, true), 0x78563412u);
    EXPECT_EQ(vexa::Utils::make_uint64(1, 2, 3, 4, 5, 6, 7, 8), 0x0102030405060708ull);
    EXPECT_EQ(vexa::Utils::make_uint64(1, 2, 3, 4, 5, 6, 7, 8, true), 0x0807060504030201ull);
    // The floating-point helpers reinterpret the bits and do not convert the value: 0x3F800000 is
    // the IEEE 754 pattern of 1.0f, and 0xC0000000 below is that of -2.0f.
    EXPECT_EQ(vexa::Utils::make_float(0x3F, 0x80, 0, 0), 1.0f);
    EXPECT_EQ(vexa::Utils::make_float(0, 0, 0x80, 0x3F, true), 1.0f);
    EXPECT_EQ(vexa::Utils::make_double(0x3F, 0xF0, 0, 0, 0, 0, 0, 0), 1.0);

    EXPECT_EQ(vexa::Utils::split_uint32(0xA1B2C3D4), (std::array<uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(vexa::Utils::split_float(-2.0f), (std::array<uint8_t, 4>{0xC0, 0, 0, 0}));
    EXPECT_EQ(vexa::Utils::split_float(-2.0f, true), (std::array<uint8_t, 4>{0, 0, 0, 0xC0}));
}

TEST(UtilsTest, Arithmetic)
{
    EXPECT_EQ(vexa::Utils::roundUpToPowerOfTwo(3), 4u);
    EXPECT_EQ(vexa::Utils::roundUpToPowerOfTwo(4), 4u);
    EXPECT_EQ(vexa::Utils::roundUpToPowerOfTwo(1), 1u);
    EXPECT_EQ(vexa::Utils::roundUpToPowerOfTwo(1000), 1024u);
    // Zero is returned unchanged and not raised to 1, and exact powers such as 4 stay as they are.
    EXPECT_EQ(vexa::Utils::roundUpToPowerOfTwo(0), 0u);
    EXPECT_FLOAT_EQ(vexa::Utils::floatModulus(370.0f, 360.0f), 10.0f);
    // The result takes the sign of the dividend, so an angle reduced this way may still be
    // negative.
    EXPECT_FLOAT_EQ(vexa::Utils::floatModulus(-370.0f, 360.0f), -10.0f);
}

TEST(UtilsTest, Tokenize)
{
    struct Case
    {
        std::string text, delimiter;
        bool keepEmpty;
        Pieces pieces;
    };
    // The delimiter is matched as a whole text, not as a set of characters: with ",," the input
    // has one separator and no empty piece, so the flag makes no difference. With "," the flag
    // keeps the empty pieces, including those at both ends of ",a,".
    const Case cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {"a,,b", ",", true, {"a", "", "b"}},
        {"a,,b", ",,", false, {"a", "b"}},
        {"a,,b", ",,", true, {"a", "b"}},
        {"abc", ",", false, {"abc"}},
        {",a,", ",", true, {"", "a", ""}},
        {"COM3 - USB", " - ", false, {"COM3", "USB"}},
        {"", ",", false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenize(c.text, c.delimiter, c.keepEmpty), c.pieces) << c.text << " / " << c.delimiter;
}

TEST(UtilsTest, TextEditsInPlace)
{
    struct Case
    {
        void (*edit)(std::string&);
        std::string text, expected;
    };
    // Name cleaning works byte by byte, so the two-byte UTF-8 character becomes two dashes.
    // Removal also catches matches that it creates itself: taking the inner "ab" out of "aabb"
    // leaves "ab", which goes too.
    const Case cases[] = {
        {vexa::Utils::sanitizeName, "node #5/x", "node--5-x"},
        {vexa::Utils::sanitizeName, "base-12.a_B", "base-12.a_B"},
        {vexa::Utils::sanitizeName, "\xC3\xA9", "--"},
        {vexa::Utils::strTrim, "   ", ""},
        {vexa::Utils::strTrim, "\t a b \r\n", "a b"},
        {vexa::Utils::strTrim, "\f\vx", "x"},
        {vexa::Utils::removeUnderscores, "_a_b__", "ab"},
        {[](std::string& t) { vexa::Utils::removeAllOccurrences(t, "ab"); }, "aabb", ""},
        {[](std::string& t) { vexa::Utils::removeAllOccurrences(t, "ab"); }, "xabyab", "xy"},
        {[](std::string& t) { vexa::Utils::removeAllOccurrences(t, "ab"); }, "ba", "ba"},
    };
    for (const auto& c : cases)
    {
        // The edit changes its argument, so it works on a copy of the constant row.
        std::string text = c.text;
        c.edit(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
    EXPECT_TRUE(vexa::Utils::containsText("Serial, COM3", "COM3"));
    // The search is case-sensitive.
    EXPECT_FALSE(vexa::Utils::containsText("Serial, COM3", "com3"));
}

} // namespace

TEST(UtilsTest, HostFromUrl)
{
    const std::pair<std::string, std::string> cases[] = {
        {"http://10.0.0.5/index.html", "10.0.0.5"},
        {"http://10.0.0.5", ""},
        {"10.0.0.5/index.html", ""},
        {"http://10.0.0.5:8080?x=1", "10.0.0.5:8080"},
        {"https://[fd7a::1]/", "[fd7a::1]"},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(vexa::Utils::hostFromUrl(url), host) << url;
}
