/*
 * Pins the exact text writeJsonText produces for strings, numbers, objects and nested values. Each
 * test builds its input in memory and compares the full output, so a changed escape, digit, space
 * or member order fails. The tests share no state and need no order.
 */
#include "Backend/constants/JsonText.h"

#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Quennix
{
namespace
{

TEST(JsonText, StringsEscapeOnlyWhatThePageExpects)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // The length 5 keeps the embedded zero, where a bare literal would end at "nul". The sign and
    // "14.545" are separate literals because a hex escape would otherwise swallow the digits 14.
    const Case cases[] = {
        {"plain / slash", R"("plain / slash")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1F\x7F", R"("\u0001\u001F\u007F")"},
        {"\x80\x9F", R"("\u0080\u009F")"},
        {"\xA0\xFF", "\"\xA0\xFF\""},
        {"\xC2\xB1"
         "14.545 mV",
         "\"\xC2\xB1"
         "14.545 mV\""},
        {" ~", R"(" ~")"},
        // Characters whose continuation bytes lie in 0x80-0x9F stay whole; only lone bytes are escaped.
        {"\xE2\x82\xAC 5 \xE2\x80\x94 m/s\xC2\xB2", "\"\xE2\x82\xAC 5 \xE2\x80\x94 m/s\xC2\xB2\""},
        {"\xE2\x82 cut", "\"\xE2\\u0082 cut\""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(writeJsonText(boost::json::string(c.in)), c.out) << c.out;
    }
}

TEST(JsonText, NumbersHaveNoPointOrExponentWhenIntegral)
{
    struct Case
    {
        double in;
        const char* out;
    };
    // 1e20 lies beyond the 64-bit integers and is the one whole number here written with an
    // exponent.
    const Case cases[] = {
        {0.0, "0"},         {-0.0, "0"},  {255.0, "255"}, {4294967295.0, "4294967295"},      {-1.0, "-1"},
        {65536.0, "65536"}, {0.5, "0.5"}, {0.1, "0.1"},   {1.0 / 3.0, "0.3333333333333333"}, {-2.25, "-2.25"},
        {1e20, "1e+20"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(writeJsonText(c.in), c.out) << c.out;
    }
    // JSON has no spelling for infinity or NaN, so the writer throws instead of returning text a
    // parser would reject.
    EXPECT_THROW(writeJsonText(std::numeric_limits<double>::infinity()), std::domain_error);
    EXPECT_THROW(writeJsonText(std::nan("")), std::domain_error);
}

TEST(JsonText, MembersFollowTheByteOrderOfTheirKeys)
{
    boost::json::object object;
    // Boost.JSON objects keep insertion order, so the sorted result comes from the writer. "10"
    // precedes "2" because bytes are compared, not numbers.
    for (const char* key : {"b", "3", "a", "255", "B", "", "ab", "\xC2\xB1", "10", "2"})
    {
        object[key] = 1.0;
    }
    EXPECT_EQ(writeJsonText(object),
              "{\"\":1,\"10\":1,\"2\":1,\"255\":1,\"3\":1,\"B\":1,\"a\":1,\"ab\":1,\"b\":1,\"\xC2\xB1\":1}");
}

TEST(JsonText, NestedValuesAreCompact)
{
    boost::json::object inner{{"z", "last"}, {"k", boost::json::array{1.0, true, nullptr}}};
    // The last value is 2^64 - 1, which a detour through double would round.
    boost::json::object outer{{"x", inner}, {"e", boost::json::object()}, {"i", -7}, {"u", 18446744073709551615ull}};
    EXPECT_EQ(writeJsonText(outer), R"({"e":{},"i":-7,"u":18446744073709551615,"x":{"k":[1,true,null],"z":"last"}})");
}

} // namespace
} // namespace Quennix
