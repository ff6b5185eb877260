// The points that stream storage passes between stream, partition, level and level file. Plain values.
#pragma once

#include "Backend/storage/SampleRate.h"
#include "vexa/core/ByteStream.h"
#include "vexa/core/Histogram.h"
#include "vexa/core/Matrix.h"
#include "vexa/core/Timestamp.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace Quennix
{

// A stored point. A default point stands for "no point yet": time 0 on the 1970 epoch, no flags.
class DataPoint
{
public:
    DataPoint() = default;
    DataPoint(const vexa::Timestamp& timestamp, std::optional<bool> validity)
        : timestamp(timestamp), isSet(true), validPresent(validity.has_value()), valid(validity.value_or(false))
    {
    }
    virtual ~DataPoint() = default;

    // Points read back from level files carry the 1970 epoch (code 5).
    vexa::Timestamp timestamp{0, vexa::Timestamp::EPOCH_UNIX};
    bool isSet = false;
    bool validPresent = false; // the point carries a validity flag
    bool valid = false;        // meaningful only with validPresent

    std::uint64_t nanoseconds() const { return timestamp.nanoseconds(timestamp.epoch()); }
};

// A scalar sample; the default point's NaN value means "no minimum or maximum yet" to the levels.
class TimeseriesDataPoint : public DataPoint
{
public:
    TimeseriesDataPoint() = default;
    TimeseriesDataPoint(const vexa::Timestamp& timestamp, double value, std::optional<bool> validity = std::nullopt)
        : DataPoint(timestamp, validity), value(value)
    {
    }

    double value = std::numeric_limits<double>::quiet_NaN();
};

// The validity a live push and the page show: 0 invalid, 1 valid, 2 the point carries no flag.
enum class LiveValidity : std::uint8_t
{
    invalid = 0,
    valid = 1,
    none = 2,
};

inline LiveValidity liveValidity(const DataPoint& point)
{
    if (!point.validPresent)
        return LiveValidity::none;
    return point.valid ? LiveValidity::valid : LiveValidity::invalid;
}

// A point queued for the page's live display.
struct LivePoint
{
    std::uint64_t nanoseconds;
    LiveValidity validity;
    double value;
};

// One histogram: its bin counts, first bin first.
class HistogramDataPoint : public DataPoint, public std::vector<std::uint32_t>
{
public:
    HistogramParameters parameters;
};

// One matrix, its elements row-major: element (r, c) at byte (r x columns + c) x elementSize.
class MatrixDataPoint : public DataPoint
{
public:
    // Element type codes as the device library numbers them.
    static constexpr std::uint32_t floatElements = 0;
    static constexpr std::uint32_t doubleElements = 1;

    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint32_t valueType = floatElements;
    std::uint32_t elementSize = 4;
    vexa::ByteStream elements;

    std::size_t count() const { return std::size_t(rows) * columns; }
    // The element at row-major `index` widened to double, read as a float (element size 4) or a double
    // (element size 8); NaN for any other size.
    double element(std::size_t index) const;
};

// The stored form of a device's histogram: the counts as unsigned 32-bit values (a count that is no number,
// negative or too large as storage stores it), the start and width as doubles. More than 65535 bins throws
// vexa::Error_BadDataType: a partition cannot describe them.
HistogramDataPoint makeHistogramPoint(const vexa::Timestamp& timestamp, const vexa::Histogram& histogram);
// The stored form of a device's matrix: float and double elements as they are, elements of the integer
// types as doubles.
MatrixDataPoint makeMatrixPoint(const vexa::Timestamp& timestamp, const vexa::Matrix& matrix,
                                std::optional<bool> validity);

} // namespace Quennix
