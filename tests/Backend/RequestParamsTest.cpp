/*
 * Checks the path from a request's URL to typed values: decoding, splitting the query into
 * QueryParams, counting occurrences, and converting one value to a number or string. The expected
 * error texts are written out in full almost everywhere, so rewording a message breaks these
 * tests. Getters and requireQueryParam report bad input as a 400-001 error, which
 * missingParameterMessage turns into a string to compare. The cases share no state; several build
 * QueryParams directly to hand a getter text that has not passed through the splitter.
 */
#include "Backend/RequestParams.h"
#include "Backend/ApiCallHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

using namespace Quennix;

namespace
{

// Copies the parameters in iteration order, so a comparison covers order and repeated names as
// well as content. The expected lists show names in sorted order, with equal names staying in
// query order.
std::vector<std::pair<std::string, std::string>> entries(const QueryParams& params)
{
    return {params.begin(), params.end()};
}

// The 400-001 message of a getter, or "" when it did not throw one.
std::string missingParameterMessage(const std::function<void()>& call)
{
    // Another exception type is not caught here and fails the calling test. A call that succeeds
    // gives "", which never equals an expected message, so a missing error shows up as a mismatch.
    try
    {
        call();
    }
    catch (const ApiCallHandler::Error_MissingInputParameter& error)
    {
        EXPECT_EQ(error.errorCode(), "400-001");
        return error.what();
    }
    return "";
}

} // namespace

TEST(RequestParams, HttpMethodIsLookedUpExactly)
{
    // The lookup is case-sensitive: "GET" is found, while "get" is Unknown, as are PATCH and the
    // empty text.
    const std::pair<const char*, HttpMethod> cases[] = {
        {"GET", HttpMethod::Get},     {"HEAD", HttpMethod::Head},     {"POST", HttpMethod::Post},
        {"PUT", HttpMethod::Put},     {"DELETE", HttpMethod::Delete}, {"TRACE", HttpMethod::Trace},
        {"get", HttpMethod::Unknown}, {"PATCH", HttpMethod::Unknown}, {"", HttpMethod::Unknown},
    };
    for (const auto& [text, method] : cases)
        EXPECT_EQ(getHttpMethod(text), method) << text;
    // Fixes the numeric value too, so reordering the enumerators fails here even though the names
    // still match.
    EXPECT_EQ(static_cast<int>(HttpMethod::Delete), 5);
}

TEST(RequestParams, QueryStringsSplitOnAmpersandAndSemicolon)
{
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // A name without "=" gives no pair, so "c" vanishes from the first query, while "b=" stays
    // with an empty value. Repeated names are all kept, and "+" is not turned into a space.
    const std::pair<const char*, Entries> cases[] = {
        {"a=1&b=&c", {{"a", "1"}, {"b", ""}}},
        {"x=1;y=2", {{"x", "1"}, {"y", "2"}}},
        {"x=1&x=2&x=3", {{"x", "1"}, {"x", "2"}, {"x", "3"}}},
        {"a+b=1+2", {{"a+b", "1+2"}}},
        {"", {}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(entries(splitQueryString(query)), expected) << query;
}

// Queries of megabytes (a browser allows URLs of 2 MB) once exhausted the stack in std::regex's recursion.
TEST(RequestParams, LongQueriesSplitLikeShortOnes)
{
    // 2 MiB of one character, used in turn as a value, as a name, and as a name that no "=" ends.
    const std::string longText(2 * 1024 * 1024, 'v');
    const auto split = [](const std::string& query) { return entries(splitQueryString(query)); };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(split("a=" + longText + "&b=2"), (Entries{{"a", longText}, {"b", "2"}}));
    EXPECT_EQ(split(longText + "=1"), (Entries{{longText, "1"}}));
    // The long run yields no pair of its own, yet must not swallow the pair after the "&".
    EXPECT_EQ(split(longText + "&c=3"), (Entries{{"c", "3"}}));
    EXPECT_EQ(entries(parseQueryParams("https://host/Quennix/activity?x=" + longText)), (Entries{{"x", longText}}));
    // Name runs that "=" does not end start no pair, even when a later part of them would.
    EXPECT_EQ(split("a.b=1&=2&c%2=3;-d=4&e f=5"), (Entries{{"b", "1"}, {"c%2", "3"}, {"d", "4"}, {"f", "5"}}));
}

TEST(RequestParams, UrlsAreDecodedBeforeTheQueryIsSplit)
{
    // "%26" becomes "&" before the split, so "name=a%26b=c" is read as "name=a&b=c" and gives two
    // pairs, not one value "a&b".
    EXPECT_EQ(entries(parseQueryParams("https://host/Quennix/activity?version=1&name=a%26b=c")),
              (std::vector<std::pair<std::string, std::string>>{{"b", "c"}, {"name", "a"}, {"version", "1"}}));
    EXPECT_TRUE(parseQueryParams("https://host/Quennix/activity").empty());
    // A raw space in the URL is an error, not something to be skipped or kept.
    EXPECT_THROW(parseQueryParams("https://host/Quennix/x?a=b c"), std::runtime_error);
}

TEST(RequestParams, RequireCountsOccurrences)
{
    // The last two arguments are the least and greatest number of occurrences, and the result is
    // the number found. With the maximum left out, both values of "x" are accepted and 2 comes
    // back.
    const QueryParams params = splitQueryString("x=1&x=2&y=3");
    EXPECT_EQ(requireQueryParam(params, "y", "<y>", 1, 1), 1);
    EXPECT_EQ(requireQueryParam(params, "x", "<x>", 1), 2);
    // Two occurrences exceed the maximum of 1. The message names the parameter and repeats the
    // description passed in.
    EXPECT_EQ(missingParameterMessage([&] { requireQueryParam(params, "x", "<node id>", 1, 1); }),
              "too many: x=<node id> parameter not specified.");
    EXPECT_EQ(missingParameterMessage([&] { requireQueryParam(params, "z", "<data format>", 1, 1); }),
              "missing: z=<data format> parameter not specified.");
}

TEST(RequestParams, TypedGettersConvertOrReportInOneShape)
{
    // The numbers sit at the edges of their types: 4294967295 is the largest 32-bit unsigned value
    // and 4294967296 is one more, while -9000000000 needs more than 32 bits.
    const QueryParams params = splitQueryString("n=-12&bad=abc&big=99999999999&neg=-1&f=2.5&s=text"
                                                "&u32=4294967295&u33=4294967296&ll=-9000000000&dup=1&dup=2");
    EXPECT_EQ(getQueryParam<int>(params, "n", "<n>"), -12);
    // The unsigned getter accepts values up to 32 bits even where unsigned long has 64, which is
    // why "u33" is expected to fail below.
    EXPECT_EQ(getQueryParam<unsigned long>(params, "u32", "<u>"), 4294967295ul);
    EXPECT_EQ(getQueryParam<long long>(params, "ll", "<ll>"), -9000000000ll);
    EXPECT_EQ(getQueryParam<float>(params, "f", "<f>"), 2.5f);
    EXPECT_EQ(getQueryParam<std::string>(params, "s", "<s>"), "text");
    // With a repeated name the getter takes the first value in the query, here 1 and not 2, and
    // does not complain about the second.
    EXPECT_EQ(getQueryParam<int>(params, "dup", "<d>"), 1);

    // Text that is no number and a number that does not fit have different messages. "-1" for an
    // unsigned value counts as out of range and must not wrap to a huge number. A missing name is
    // reported as by requireQueryParam.
    const std::pair<std::function<void()>, const char*> failures[] = {
        {[&] { getQueryParam<int>(params, "bad", "<count>"); }, "<count> cound not be parsed parameter not specified."},
        {[&] { getQueryParam<int>(params, "big", "<count>"); }, "<count> out of range parameter not specified."},
        {[&] { getQueryParam<unsigned long>(params, "neg", "<mask>"); },
         "<mask> out of range parameter not specified."},
        {[&] { getQueryParam<unsigned long>(params, "u33", "<mask>"); },
         "<mask> out of range parameter not specified."},
        {[&] { getQueryParam<float>(params, "bad", "<rate>"); }, "<rate> cound not be parsed parameter not specified."},
        {[&] { getQueryParam<std::string>(params, "none", "<name>"); },
         "missing: none=<name> parameter not specified."},
    };
    for (const auto& [call, message] : failures)
        EXPECT_EQ(missingParameterMessage(call), message);
}

TEST(RequestParams, AFloatParameterIsAFiniteNumberWithinAFloat)
{
    // "top" and "least" are the largest and smallest normal floats and are accepted. 3.5e38 lies
    // above the first; 1e-40 lies below the second, and 1e-50 would become zero, so all three are
    // refused.
    const QueryParams params = splitQueryString("nan=nan&inf=inf&minus=-infinity&wide=3.5e38&top=3.4028234e38"
                                                "&denormal=1e-40&zero=1e-50&least=1.1754944e-38");
    EXPECT_EQ(getQueryParam<float>(params, "top", "<target>"), 3.4028234e38f);
    EXPECT_EQ(getQueryParam<float>(params, "least", "<target>"), 1.1754944e-38f);
    // The prefix is enough here because the reason after it may differ by case. A getter that did
    // not throw gives "", which fails the check.
    for (const char* name : {"nan", "inf", "minus", "wide", "denormal", "zero"})
        EXPECT_TRUE(
            missingParameterMessage([&] { getQueryParam<float>(params, name, "<target>"); }).starts_with("<target> "))
            << name;
    EXPECT_EQ(missingParameterMessage([&] { getQueryParam<float>(params, "nan", "<target>"); }),
              "<target> nan is not a finite number parameter not specified.");
}

TEST(RequestParams, ANumberIsTheWholeTextInDecimal)
{
    // Each would otherwise be read as the number its first digits make: 7120, 12, 0, 1.
    const char* const notWhole[] = {"7120.9", "7120abc", "12abc", "0x1bd0", "0X10", "1e3", "1,5", "12 ", "+", "",
                                    "- 5", "0b11", "1.5.2"};
    for (const char* text : notWhole)
    {
        // Built directly, so the getter sees the text exactly as listed, including the empty one.
        const QueryParams params{{"v", text}};
        SCOPED_TRACE(text);
        EXPECT_EQ(missingParameterMessage([&] { getQueryParam<unsigned long>(params, "v", "<port>"); }),
                  "<port> cound not be parsed parameter not specified.");
        EXPECT_EQ(missingParameterMessage([&] { getQueryParam<int>(params, "v", "<index>"); }),
                  "<index> cound not be parsed parameter not specified.");
        EXPECT_EQ(missingParameterMessage([&] { getQueryParam<long long>(params, "v", "<count>"); }),
                  "<count> cound not be parsed parameter not specified.");
    }
    const struct
    {
        // Leading blanks, a plus sign and leading zeros are allowed. "007120" stays decimal 7120;
        // read as octal it would be 3664.
        const char* text;
        std::int64_t value;
    } whole[] = {{"7120", 7120}, {"  +7120", 7120}, {"007120", 7120}, {"0", 0}, {"4294967295", 4294967295}};
    for (const auto& [text, value] : whole)
    {
        const QueryParams params{{"v", text}};
        // The int getter is left out of this loop because 4294967295 does not fit an int.
        EXPECT_EQ(getQueryParam<unsigned long>(params, "v", "<port>"), static_cast<unsigned long>(value)) << text;
        EXPECT_EQ(getQueryParam<long long>(params, "v", "<count>"), value) << text;
    }
    // The two ends of a 64-bit signed integer, one value past the upper end, and one value below
    // the smallest int, -2147483648.
    const QueryParams ends{{"least", "-9223372036854775808"}, {"most", "9223372036854775807"},
                           {"beyond", "9223372036854775808"}, {"int", "-2147483649"}};
    EXPECT_EQ(getQueryParam<long long>(ends, "least", "<n>"), std::numeric_limits<long long>::min());
    EXPECT_EQ(getQueryParam<long long>(ends, "most", "<n>"), std::numeric_limits<long long>::max());
    EXPECT_EQ(missingParameterMessage([&] { getQueryParam<long long>(ends, "beyond", "<n>"); }),
              "<n> out of range parameter not specified.");
    EXPECT_EQ(missingParameterMessage([&] { getQueryParam<int>(ends, "int", "<n>"); }),
              "<n> out of range parameter not specified.");

    // A float: decimal digits with a point and an exponent, and nothing after them; hexadecimal is refused.
    for (const char* text : {"2.5x", "0x10", "0x1p3", "1,5", "1.5.2", "2.5 "})
    {
        const QueryParams params{{"v", text}};
        EXPECT_EQ(missingParameterMessage([&] { getQueryParam<float>(params, "v", "<target>"); }),
                  "<target> cound not be parsed parameter not specified.")
            << text;
    }
    // Leading blanks, an exponent, and a point without digits on one side are valid: " -2.5e1" is
    // -25.
    const QueryParams floats{{"a", " -2.5e1"}, {"b", ".5"}, {"c", "3."}};
    EXPECT_EQ(getQueryParam<float>(floats, "a", "<target>"), -25.0f);
    EXPECT_EQ(getQueryParam<float>(floats, "b", "<target>"), 0.5f);
    EXPECT_EQ(getQueryParam<float>(floats, "c", "<target>"), 3.0f);
}

TEST(RequestParams, UnsignedRefusesAMinusSignAfterBlanks)
{
    // The sign follows blanks, so a check of the first character alone would miss it, and strtoul
    // would turn -5 into a large positive number.
    QueryParams params{{"v", "  -5"}};
    EXPECT_EQ(missingParameterMessage([&] { getQueryParam<unsigned long>(params, "v", "<v>"); }),
              "<v> out of range parameter not specified.");
    params = {{"v", "  +5"}};
    EXPECT_EQ(getQueryParam<unsigned long>(params, "v", "<v>"), 5ul);
}

TEST(RequestParams, UrlEncodeAndDecode)
{
    // Space, "%", "&", "=" and non-ASCII bytes are escaped in lowercase hexadecimal, a byte at a
    // time, so the two UTF-8 bytes of one letter give two escapes. "/", ":", "?" and "~" stay as
    // they are.
    const std::pair<std::string, std::string> encodings[] = {
        {"a/b c~d", "a/b%20c~d"},   {"\xc3\xa9", "%c3%a9"}, {"100%", "100%25"},
        {"A-z_0.9:?", "A-z_0.9:?"}, {"a&b=c", "a%26b%3dc"},
    };
    for (const auto& [plain, encoded] : encodings)
    {
        EXPECT_EQ(urlEncode(plain), encoded);
        EXPECT_EQ(urlDecode(encoded), plain);
    }
    EXPECT_EQ(urlDecode("%41%42"), "AB");
    EXPECT_EQ(urlDecode("%4a%4A"), "JJ");
    // A "%" with no digits after it decodes to a zero byte. The length 4 is needed because a plain
    // literal would end at that byte.
    EXPECT_EQ(urlDecode("abc%"), std::string("abc\0", 4));
    EXPECT_EQ(urlDecode("%4"), "\x04");
    // The two characters after "%" are consumed together: "4z" counts as 4, and the "q" after them
    // is kept.
    EXPECT_EQ(urlDecode("%4zq"), "\x04q");
    try
    {
        // No hexadecimal digit follows the "%", so decoding throws; FAIL is reached when it does
        // not.
        urlDecode("%zz");
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "stream decode failure");
    }
}
