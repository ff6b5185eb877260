// The constants document's JSON writer: values built from the input (any bytes in keys and strings, any
// double, nesting) are written, and
//  - a non-finite number, and only that, is refused with std::domain_error;
//  - no control byte, DEL or C1 byte is written raw outside a multi-byte character;
//  - when every text is well-formed UTF-8 the document reads back as the same value, numbers exactly,
//    members in ascending byte order of their keys.
#include "FuzzInput.h"

#include "Backend/constants/JsonText.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace json = boost::json;

namespace
{

// What the built value holds (a later member of the same key replaces an earlier one, so this is read from
// the value, not from how it was built).
struct Built
{
    bool finite = true;
    bool utf8 = true;
};

// Well-formed UTF-8 by the standard's table: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const unsigned char lead = b(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const unsigned char limitLow = k == 1 ? low : 0x80;
            const unsigned char limitHigh = k == 1 ? high : 0xBF;
            if (b(k) < limitLow || b(k) > limitHigh)
                return false;
        }
        i += length;
    }
    return true;
}

void survey(const json::value& value, Built& built)
{
    if (value.is_double())
        built.finite = built.finite && std::isfinite(value.get_double());
    else if (value.is_string())
        built.utf8 = built.utf8 && isUtf8(value.get_string());
    else if (value.is_array())
        for (const auto& element : value.get_array())
            survey(element, built);
    else if (value.is_object())
        for (const auto& member : value.get_object())
        {
            built.utf8 = built.utf8 && isUtf8(member.key());
            survey(member.value(), built);
        }
}

std::string text(fuzz::FuzzInput& in)
{
    return in.text(in.byte() % 32);
}

json::value build(fuzz::FuzzInput& in, int depth)
{
    switch (in.byte() % (depth < 6 ? 9 : 7))
    {
    case 0:
        return nullptr;
    case 1:
        return in.flag();
    case 2:
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(in.longWord()) << 32 | in.longWord());
    case 3:
        return static_cast<std::uint64_t>(in.longWord()) << 32 | in.longWord();
    case 4:
    {
        const double number = std::bit_cast<double>(static_cast<std::uint64_t>(in.longWord()) << 32 | in.longWord());
        // The number's own text reads back exactly, by the C library's reading.
        if (std::isfinite(number))
            FUZZ_CHECK(std::strtod(Quennix::writeJsonText(number).c_str(), nullptr) == number);
        return number;
    }
    case 5:
        return static_cast<double>(static_cast<std::int32_t>(in.longWord())) / (1 + in.byte());
    case 6:
        return json::value(text(in));
    case 7:
    {
        json::array array;
        for (int count = in.byte() % 6; count > 0; --count)
            array.push_back(build(in, depth + 1));
        return array;
    }
    default:
    {
        json::object object;
        for (int count = in.byte() % 6; count > 0; --count)
        {
            const std::string key = text(in);
            object[key] = build(in, depth + 1);
        }
        return object;
    }
    }
}

// Both numbers, compared by value: integral doubles are written as integers. Boost.JSON reads some
// decimal texts a few units in the last place off (each number's own text is checked exactly in build).
bool sameNumber(const json::value& a, const json::value& b)
{
    if (a.is_double() || b.is_double())
    {
        const double x = a.to_number<double>();
        const double y = b.to_number<double>();
        return x == y || std::fabs(x - y) <= 1e-12 * std::fabs(x) || std::fabs(x - y) < 1e-300;
    }
    if (a.is_int64() && b.is_int64())
        return a.get_int64() == b.get_int64();
    if (a.is_uint64() && b.is_uint64())
        return a.get_uint64() == b.get_uint64();
    const json::value& signedOne = a.is_int64() ? a : b;
    const json::value& unsignedOne = a.is_int64() ? b : a;
    return signedOne.get_int64() >= 0 && static_cast<std::uint64_t>(signedOne.get_int64()) == unsignedOne.get_uint64();
}

bool same(const json::value& a, const json::value& b)
{
    if (a.is_number() && b.is_number())
        return sameNumber(a, b);
    if (a.kind() != b.kind())
        return false;
    if (a.is_array())
    {
        const json::array& x = a.get_array();
        const json::array& y = b.get_array();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i]))
                return false;
        return true;
    }
    if (a.is_object())
    {
        const json::object& x = a.get_object();
        const json::object& y = b.get_object();
        if (x.size() != y.size())
            return false;
        for (const auto& member : x)
        {
            const json::value* other = y.if_contains(member.key());
            if (!other || !same(member.value(), *other))
                return false;
        }
        return true;
    }
    return a == b;
}

// Keys of every object appear in ascending byte order (of the value read back, which keeps the text's order).
bool keysInOrder(const json::value& value)
{
    if (value.is_array())
    {
        for (const auto& element : value.get_array())
            if (!keysInOrder(element))
                return false;
        return true;
    }
    if (!value.is_object())
        return true;
    std::string_view previous;
    bool first = true;
    for (const auto& member : value.get_object())
    {
        if (!first && !(previous < std::string_view(member.key())))
            return false;
        previous = member.key();
        first = false;
        if (!keysInOrder(member.value()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const json::value value = build(in, 0);
    Built built;
    survey(value, built);
    std::string document;
    try
    {
        document = Quennix::writeJsonText(value);
    }
    catch (const std::domain_error&)
    {
        FUZZ_CHECK(!built.finite);
        return 0;
    }
    FUZZ_CHECK(built.finite);

    // Raw control, DEL and C1 bytes only inside a multi-byte character (C1 bytes are continuation bytes).
    for (std::size_t i = 0; i < document.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(document[i]);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
        if (byte >= 0x80 && byte <= 0x9F)
            FUZZ_CHECK(i > 0 && static_cast<unsigned char>(document[i - 1]) >= 0x80);
    }

    if (!built.utf8)
        return 0;
    boost::system::error_code error;
    const json::value back = json::parse(document, error);
    FUZZ_CHECK(!error);
    FUZZ_CHECK(same(value, back));
    FUZZ_CHECK(keysInOrder(back));
    return 0;
}
