/*
 * Turns a Boost.JSON value into text by recursive descent that appends to one growing string.
 * writeJsonText starts with an empty string, appendJsonText picks the form by kind, and
 * appendObject and the array branch call it again for nested values. Strings and object keys share
 * appendString, so both are escaped alike. A number that cannot be written throws, and whatever
 * was appended before it stays in the caller's string.
 */
#include "Backend/constants/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Quennix
{
namespace
{

// Length of the well-formed UTF-8 sequence of two or more bytes that starts at text[i], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte below 0xC2 gives 0: that covers ASCII, stray continuation bytes, and 0xC0 and
    // 0xC1, which could only begin overlong forms. For "€" (E2 82 AC) the lead 0xE2 gives 3.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // The size test keeps the loop below from reading past the end when the text stops inside a
    // character.
    if (length == 0 || i + length > text.size())
    {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k)
    {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        {
            return 0;
        }
    }
    return length;
}

void appendString(std::string& out, std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A multi-byte character passes whole: escaping its continuation bytes would corrupt it ("€" holds 0x82).
        if (const std::size_t length = utf8SequenceLength(text, i); length != 0)
        {
            out.append(text.substr(i, length));
            // The loop's own ++i adds the last step: a 3-byte character at index 4 moves i to 6,
            // and the next pass starts at 7.
            i += length - 1;
            continue;
        }
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F))
            {
                out += "\\u00";
                out.push_back(hexDigits[byte >> 4]);
                out.push_back(hexDigits[byte & 0x0F]);
            }
            else
            {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void appendNumber(std::string& out, double number)
{
    if (!std::isfinite(number))
    {
        throw std::domain_error("A JSON number must be finite");
    }
    // Integral values below 10^17 have at most 17 digits: plain integer form.
    if (number == std::trunc(number) && std::fabs(number) < 1e17)
    {
        out += std::to_string(static_cast<long long>(number));
        return;
    }
    char text[32];
    // Seventeen significant digits always read back to the same double, so the loop finds a match
    // by then. For 0.25, one digit gives "0.2", which differs, and two give "0.25".
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf(text, sizeof text, "%.*g", precision, number);
        if (std::strtod(text, nullptr) == number)
        {
            break;
        }
    }
    out += text;
}

void appendObject(std::string& out, const boost::json::object& object)
{
    // Pointers are sorted rather than members, so no nested value is copied and the const object
    // keeps its own order.
    std::vector<const boost::json::key_value_pair*> members;
    members.reserve(object.size());
    for (const auto& member : object)
    {
        members.push_back(&member);
    }
    // string_view compares bytes as unsigned, which is the order the page expects.
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return std::string_view(a->key()) < std::string_view(b->key()); });

    out.push_back('{');
    bool first = true;
    for (const auto* member : members)
    {
        if (!first)
        {
            out.push_back(',');
        }
        first = false;
        appendString(out, member->key());
        out.push_back(':');
        appendJsonText(out, member->value());
    }
    out.push_back('}');
}

} // namespace

void appendJsonText(std::string& out, const boost::json::value& value)
{
    switch (value.kind())
    {
    case boost::json::kind::object:
        appendObject(out, value.get_object());
        break;
    case boost::json::kind::array:
    {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.get_array())
        {
            if (!first)
            {
                out.push_back(',');
            }
            first = false;
            appendJsonText(out, element);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::string:
        appendString(out, value.get_string());
        break;
    case boost::json::kind::double_:
        appendNumber(out, value.get_double());
        break;
    case boost::json::kind::int64:
        // Integers skip appendNumber, since a trip through double would lose digits above 2^53.
        out += std::to_string(value.get_int64());
        break;
    case boost::json::kind::uint64:
        out += std::to_string(value.get_uint64());
        break;
    case boost::json::kind::bool_:
        out += value.get_bool() ? "true" : "false";
        break;
    case boost::json::kind::null:
        out += "null";
        break;
    }
}

std::string writeJsonText(const boost::json::value& value)
{
    std::string out;
    appendJsonText(out, value);
    return out;
}

} // namespace Quennix
