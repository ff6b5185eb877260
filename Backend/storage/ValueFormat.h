// Value formats of time-series partitions: how a point's value is stored in a level-file record (float,
// double or unsigned 32-bit, with or without a validity word), and so the record's size. The format is the
// `format` column of the partitions table and names the partition's data folder.
#pragma once

#include <cstdint>
#include <string>

namespace Quennix
{

namespace ValueFormat
{

enum : std::uint16_t
{
    float32 = 1,
    float64 = 2,
    float32Valid = 3,
    float64Valid = 4,
    uint32 = 5,
    uint32Valid = 6,
};

// Marks a format that is no known one; no record of a real file has this size.
inline constexpr std::uint8_t unknownRecordSize = 255;

inline constexpr bool isKnown(std::uint16_t format)
{
    return format >= float32 && format <= uint32Valid;
}

// Record bytes: 8 of timestamp, 4 or 8 of value, 4 of validity word when the format keeps one.
inline constexpr std::uint8_t recordSize(std::uint16_t format)
{
    constexpr std::uint8_t sizes[] = {12, 16, 16, 20, 12, 16};
    return isKnown(format) ? sizes[format - 1] : unknownRecordSize;
}

inline constexpr bool isDouble(std::uint16_t format)
{
    return format == float64 || format == float64Valid;
}

inline constexpr bool isUint32(std::uint16_t format)
{
    return format == uint32 || format == uint32Valid;
}

inline constexpr bool hasValidity(std::uint16_t format)
{
    return format == float32Valid || format == float64Valid || format == uint32Valid;
}

// The data folder of a partition of this version: "data" for 1, else "dataV" and the number.
inline std::string dataFolderName(std::uint16_t version)
{
    return version == 1 ? std::string("data") : "dataV" + std::to_string(version);
}

// A value as an unsigned 32-bit record stores it: truncated toward zero, NaN and negative values as 0,
// values beyond the range as its largest value.
inline std::uint32_t toUint32(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

// The value exactly as a record of the format keeps it, so that the bin pyramid built from live points
// equals the one rebuilt from the files.
inline double storedValue(std::uint16_t format, double value)
{
    if (isDouble(format))
        return value;
    if (isUint32(format))
        return toUint32(value);
    if (isKnown(format))
        return static_cast<float>(value);
    return value;
}

} // namespace ValueFormat

} // namespace Quennix
