// One level of a time-series partition's pyramid. Level n's bins are binFactor^n sample periods wide;
// when a point arrives at or after the end of the open bin, the bin's minimum and maximum points (one
// point when they are the same sample) go up to level n+1, created when first needed. Level 1 stores
// every point, so every level holds real samples, never averages.
//
// Bin arithmetic is exact in quad precision (nanosecond times up to 2^64 and their remainders); per point
// only an integer comparison with the end of the open bin runs.
//
// Threads: one thread feeds the partition (points, bin closes); request threads read the open bin and
// the link above under the level's lock (Level.h), and serve history blocks through the file's locks.
#pragma once

#include "Backend/storage/Level.h"
#include "Backend/storage/SampleRate.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <memory>

namespace Quennix
{

class TimeseriesPartition;

class TimeseriesLevel : public Level
{
public:
    using Quad = boost::multiprecision::cpp_bin_float_quad;

    // A new level: its first bin holds `startTime`.
    TimeseriesLevel(std::int64_t id, std::uint8_t binLevel, const std::shared_ptr<TimeseriesPartition>& partition,
                    const vexa::Timestamp& startTime);
    // A loaded level: no open bin until the partition restores one or the first point starts one.
    TimeseriesLevel(std::int64_t id, std::uint8_t binLevel, const std::shared_ptr<TimeseriesPartition>& partition,
                    std::shared_ptr<Level> next);

    // The bin that holds `time`, and the span of a history block.
    void initBins(const vexa::Timestamp& time);
    // Closes the open bin when the point lies at or after its end, keeps the bin's extremes (a tie keeps
    // the earlier point) and appends the record. The value is already what the format stores.
    void addPoint(const TimeseriesDataPoint& point);
    // The restored open bin of a loaded level.
    void setCurrentBin(const TimeseriesDataPoint& maxPoint, const TimeseriesDataPoint& minPoint);
    // After a restore: the level's file ends with a record at `time`; older points are not appended.
    void resumeAfter(std::uint64_t time);
    // Stops this level's writer, then the levels above.
    void stop() override;
    // GET: the records of the block that holds the time in the path (microseconds), after a flush.
    void apiData(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;
    TimeSpan storedSpan() const override;

    // The open bin's minimum and maximum points (default points while it has none).
    std::pair<TimeseriesDataPoint, TimeseriesDataPoint> openBin() const;
    std::uint16_t format() const { return format_; }
    std::uint8_t recordSize() const { return recordSize_; }
    Quad binStart() const;
    Quad binEnd() const;
    Quad binWidth() const { return binWidth_; }
    Quad blockSpan() const { return blockSpan_; }
    // Start of the bin of this level that holds `time`.
    Quad binStartOf(std::uint64_t time) const;
    // The level above, made (its first bin the partition's first) and linked when there is none.
    std::shared_ptr<TimeseriesLevel> nextOrNew();

private:
    // Bin width and block span: they depend on the level and the rate only.
    void setSpans();
    void setBin(std::uint64_t time);
    void closeBin(std::uint64_t time);
    void append(const TimeseriesDataPoint& point, const std::unique_lock<DataFile::Lock>& held);

    std::weak_ptr<TimeseriesPartition> partition_;
    const std::uint16_t format_;
    vexa::SampleRate rate_;
    TimeseriesDataPoint maxPoint_;
    TimeseriesDataPoint minPoint_;
    const std::uint8_t recordSize_;
    Quad binStart_ = 0;
    Quad binEnd_ = 0;
    Quad blockSpan_ = 0;
    Quad binWidth_ = 0;
    // The bin width in whole nanoseconds, or 0 when it is none (then the quad fields hold the bin).
    std::uint64_t widthNs_ = 0;
    std::uint64_t binStartNs_ = 0;
    // The bin's end (rounded up), for the per-point test; none when the bin never ends (a NaN or huge end).
    bool binEnds_ = true;
    std::uint64_t binEndNs_ = 0;
    // The time of the last record, so that a level never gets a point that is not newer (a level above a
    // level 1 that lost its tail could otherwise get older extremes than it holds).
    bool hasLast_ = false;
    std::uint64_t lastNs_ = 0;
};

} // namespace Quennix
