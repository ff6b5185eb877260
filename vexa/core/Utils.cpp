/*
 * Conversions between numbers and bytes, thin wrappers over the clock and sleep, and text helpers.
 * The byte functions build on one another: a float or double is assembled as an integer first and
 * then has its bits copied, and splitting a float runs the same path backwards. Nothing here keeps
 * state of its own, and the text helpers work on single bytes, not on multi-byte characters.
 */
#include "vexa/core/Utils.h"

#include "vexa/core/TimeBase.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace vexa::Utils
{

uint16_t make_uint16(uint8_t b0, uint8_t b1, bool littleEndian)
{
    // Swapping first leaves one assembly for both orders: 0x12, 0x34 gives 0x1234, or 0x3412 when
    // little-endian.
    if (littleEndian)
        std::swap(b0, b1);
    return static_cast<uint16_t>((b0 << 8) | b1);
}

uint32_t make_uint32(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, bool littleEndian)
{
    if (littleEndian)
    {
        std::swap(b0, b3);
        std::swap(b1, b2);
    }
    return (static_cast<uint32_t>(b0) << 24) | (static_cast<uint32_t>(b1) << 16) | (static_cast<uint32_t>(b2) << 8) |
           static_cast<uint32_t>(b3);
}

uint64_t make_uint64(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7,
                     bool littleEndian)
{
    const uint8_t bytes[8] = {b0, b1, b2, b3, b4, b5, b6, b7};
    uint64_t result = 0;
    // Each turn shifts the earlier bytes up by eight bits, so the byte taken first ends as the
    // most significant.
    for (int i = 0; i < 8; ++i)
        result = (result << 8) | bytes[littleEndian ? 7 - i : i];
    return result;
}

float make_float(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, bool littleEndian)
{
    const uint32_t bits = make_uint32(b0, b1, b2, b3, littleEndian);
    float result;
    // Copying the bits is the defined way to reinterpret them; reading through a cast pointer
    // would break the aliasing rules.
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

double make_double(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7)
{
    const uint64_t bits = make_uint64(b0, b1, b2, b3, b4, b5, b6, b7);
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

std::array<uint8_t, 4> split_uint32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

void split_uint32(uint32_t value, uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3)
{
    const auto bytes = split_uint32(value);
    b0 = bytes[0];
    b1 = bytes[1];
    b2 = bytes[2];
    b3 = bytes[3];
}

std::array<uint8_t, 4> split_float(float value, bool littleEndian)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    auto bytes = split_uint32(bits);
    if (littleEndian)
        return {bytes[3], bytes[2], bytes[1], bytes[0]};
    return bytes;
}

void threadSleep(uint64_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t getCurrentSystemTime()
{
    return TimeBase::process().now();
}

uint32_t roundUpToPowerOfTwo(double x)
{
    if (x <= 0)
        return 0;
    // For 5, log2 is about 2.32, rounded up to 3, giving 8; an exact power such as 8 stays as it
    // is.
    return static_cast<uint32_t>(std::pow(2.0, std::ceil(std::log2(x))));
}

float floatModulus(float x, float y)
{
    return static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(y)));
}

std::string removeNonPrintable(const std::string& text)
{
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text)
        if (c >= ' ' && c <= '~')
            printable += c;
    return printable;
}

void strTrim(std::string& text)
{
    static const char* const blanks = " \t\f\v\n\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
    {
        // Empty or all blanks: without this exit, npos would reach substr as the start position
        // and make it throw.
        text.clear();
        return;
    }
    const auto last = text.find_last_not_of(blanks);
    text = text.substr(first, last - first + 1);
}

std::vector<std::string> tokenize(const std::string& text, const std::string& delimiter, bool keepEmpty)
{
    std::vector<std::string> pieces;
    if (delimiter.empty())
    {
        // An empty delimiter would be found at every position without moving forward, so the text
        // stays one piece.
        if (keepEmpty || !text.empty())
            pieces.push_back(text);
        return pieces;
    }
    std::string::size_type start = 0;
    while (true)
    {
        const auto found = text.find(delimiter, start);
        const auto piece = text.substr(start, found == std::string::npos ? std::string::npos : found - start);
        if (keepEmpty || !piece.empty())
            pieces.push_back(piece);
        if (found == std::string::npos)
            break;
        // A delimiter at the very end leaves start equal to the text's size, which substr accepts
        // and answers with an empty piece. Split at ",", "a,,b" gives "a" and "b", or "a", "" and
        // "b" with keepEmpty.
        start = found + delimiter.size();
    }
    return pieces;
}

void sanitizeName(std::string& text)
{
    for (char& c : text)
    {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.' && c != '_')
            c = '-';
    }
}

bool containsText(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void removeAllOccurrences(std::string& text, const std::string& part)
{
    // An empty part is found at position 0 for ever, so the loop below would not end.
    if (part.empty())
        return;
    // The search restarts at the beginning: removing "ab" from "aabb" leaves "ab", which then goes
    // as well.
    for (auto found = text.find(part); found != std::string::npos; found = text.find(part))
        text.erase(found, part.size());
}

void removeUnderscores(std::string& text)
{
    std::erase(text, '_');
}

std::string hostFromUrl(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string();
    const auto start = scheme + 3;
    const auto end = url.find_first_of("/?", start);
    if (end == std::string::npos)
        return std::string();
    return url.substr(start, end - start);
}

} // namespace vexa::Utils
