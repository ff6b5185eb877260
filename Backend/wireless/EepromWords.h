// Raw EEPROM values of base stations and nodes as the page reads and writes them: a value format, and the
// one or two 16-bit words at an even location that hold it.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/FloatFields.h"
#include "Backend/Xdr.h"

#include <bit>
#include <cstdint>
#include <string>

namespace Quennix
{

enum EepromFormat : std::uint32_t
{
    uint16Format = 1,
    uint32Format = 2,
    int16Format = 3,
    binary32Format = 4,
};

inline bool knownEepromFormat(std::uint32_t format)
{
    return format >= uint16Format && format <= binary32Format;
}

inline bool twoWords(std::uint32_t format)
{
    return format == uint32Format || format == binary32Format;
}

// 400-001 for a location no word of the format can have.
inline std::uint16_t checkedEepromLocation(unsigned long location, std::uint32_t format)
{
    if (location > 0xFFFF || location % 2 != 0 || (twoWords(format) && location > 0xFFFC))
        throw ApiCallHandler::Error_MissingInputParameter("<memory offset> " + std::to_string(location) +
                                                          " out of range for format " + std::to_string(format));
    return static_cast<std::uint16_t>(location);
}

// A float kept in two words: the first holds the two lower bytes, each word its lower byte second.
inline float floatOfWords(std::uint16_t first, std::uint16_t second)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(first >> 8) | (first & 0xFFu) << 8 |
                               static_cast<std::uint32_t>(second >> 8) << 16 | (second & 0xFFu) << 24;
    return std::bit_cast<float>(bits);
}

struct WordPair
{
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

inline WordPair wordsOfFloat(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return WordPair{static_cast<std::uint16_t>((bits & 0xFFu) << 8 | (bits >> 8 & 0xFFu)),
                    static_cast<std::uint16_t>((bits >> 16 & 0xFFu) << 8 | (bits >> 24 & 0xFFu))};
}

// The reply of a read: the format, then the value of the word or words `read(location)` gives.
template <class Read> void writeEepromValue(Xdr& reply, std::uint32_t format, std::uint16_t location, const Read& read)
{
    const std::uint16_t first = read(location);
    reply.writeUint(format);
    switch (format)
    {
    case uint16Format:
        reply.writeUint(std::uint32_t{first});
        break;
    case int16Format:
        reply.writeRaw32(static_cast<std::int32_t>(static_cast<std::int16_t>(first)));
        break;
    case uint32Format:
        reply.writeUint(std::uint32_t{first} << 16 | read(static_cast<std::uint16_t>(location + 2)));
        break;
    case binary32Format:
        reply.writeRaw32(floatOfWords(first, read(static_cast<std::uint16_t>(location + 2))));
        break;
    default:
        break;
    }
}

// The words of a value to write, read from the request body in the known `format`; 400-001 for a value
// that one word cannot hold, or a float that is no finite number.
inline WordPair readEepromValue(Xdr& in, std::uint32_t format)
{
    if (format == binary32Format)
        return wordsOfFloat(readFloatField<ApiCallHandler::Error_MissingInputParameter>(in, "<value>"));
    const std::uint32_t value = in.readUint();
    if (format == uint32Format)
        return WordPair{static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value & 0xFFFF)};
    // A signed word may come sign-extended.
    const bool fits = value <= 0xFFFF || (format == int16Format && value >= 0xFFFF8000u);
    if (!fits)
        throw ApiCallHandler::Error_MissingInputParameter("<value> " + std::to_string(value) +
                                                          " does not fit one word");
    return WordPair{static_cast<std::uint16_t>(value), 0};
}

} // namespace Quennix
