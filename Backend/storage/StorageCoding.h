// Small codings the level files and the storage routes share: big-endian fields of records, and the
// decimal numbers of route paths, refused beyond their width with the texts the routes report.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace Quennix
{

inline void putBigEndian(unsigned char* out, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
    {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

inline std::uint64_t readBigEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The value of a run of decimal digits; above `maximum` throws std::out_of_range(tooLarge).
inline std::uint64_t parseDigits(const std::string& digits, std::uint64_t maximum, const char* tooLarge)
{
    std::uint64_t value = 0;
    for (const char c : digits)
    {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (maximum - digit) / 10)
            throw std::out_of_range(tooLarge);
        value = value * 10 + digit;
    }
    return value;
}

// As the standard conversions name their range errors.
inline std::uint64_t parseUint64(const std::string& digits)
{
    return parseDigits(digits, std::numeric_limits<std::uint64_t>::max(), "stoull argument out of range");
}

inline std::uint32_t parseUint32(const std::string& digits)
{
    return static_cast<std::uint32_t>(
        parseDigits(digits, std::numeric_limits<std::uint32_t>::max(), "stoul argument out of range"));
}

} // namespace Quennix
