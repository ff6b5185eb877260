/*
 * Turns incoming points into the records of one pyramid level and passes a thinned stream to the
 * level above. A point past the open bin closes it first, which sends the bin's extremes up
 * through the same addPoint, so one sample can ripple through several levels before its own record
 * is appended. Bin bounds are integers when the width is whole nanoseconds and quads otherwise,
 * with widthNs_ telling which. The spans must be set before a bin is opened, since its bounds come
 * from the width. History requests are rounded to a block of time and answered from the level's
 * file.
 */
#include "Backend/storage/TimeseriesLevel.h"

#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/StorageDatabase.h"
#include "Backend/storage/TimeseriesPartition.h"
#include "Backend/storage/ValueFormat.h"

#include <boost/url/parse.hpp>

#include <limits>
#include <regex>

namespace Quennix
{

namespace
{

using Quad = TimeseriesLevel::Quad;

// Exact, because a quad's 113-bit significand holds any 64-bit integer.
const Quad maxUint64 = Quad(std::numeric_limits<std::uint64_t>::max());

// A quad value as nanoseconds, truncated and kept within 0 .. 2^64 - 1.
std::uint64_t toNanoseconds(const Quad& value)
{
    if (boost::multiprecision::isnan(value) || value <= 0)
        return 0;
    if (value >= maxUint64)
        return std::numeric_limits<std::uint64_t>::max();
    return value.convert_to<std::uint64_t>();
}

} // namespace

// The typed null pointer selects the other constructor and leaves this level without one above it.
TimeseriesLevel::TimeseriesLevel(std::int64_t id, std::uint8_t binLevel,
                                 const std::shared_ptr<TimeseriesPartition>& partition,
                                 const vexa::Timestamp& startTime)
    : TimeseriesLevel(id, binLevel, partition, std::shared_ptr<Level>())
{
    initBins(startTime);
}

TimeseriesLevel::TimeseriesLevel(std::int64_t id, std::uint8_t binLevel,
                                 const std::shared_ptr<TimeseriesPartition>& partition, std::shared_ptr<Level> next)
    : Level(id, binLevel, partition->dataFolder(), ValueFormat::recordSize(partition->version()), std::move(next)),
      partition_(partition), format_(partition->version()), rate_(partition->getSampleRate()),
      recordSize_(ValueFormat::recordSize(partition->version()))
{
    // No bin is opened here: binEndNs_ is still 0, so the first point goes through closeBin, which
    // finds no extremes to pass up and opens the bin around that point.
    setSpans();
}

Quad TimeseriesLevel::binStartOf(std::uint64_t time) const
{
    if (widthNs_ != 0)
        return Quad(time - time % widthNs_);
    const Quad t(time);
    return t - boost::multiprecision::fmod(t, binWidth_);
}

void TimeseriesLevel::setSpans()
{
    const double period = binPeriodNs(binLevel_, rate_, Partition::binFactor);
    binWidth_ = Quad(Partition::binFactor) * Quad(period);
    // About pointsPerBlock records on every level: above level 1 a bin gives two.
    const float blockPoints = static_cast<float>(Partition::pointsPerBlock) / (binLevel_ == 1 ? 1.0f : 2.0f);
    blockSpan_ = Quad(blockPoints) * Quad(period);
    // A width of whole nanoseconds (what every rate gives but the fastest) takes integer arithmetic, which
    // finds the same bins at a fraction of the cost.
    const bool whole = binWidth_ > 0 && binWidth_ <= maxUint64 && boost::multiprecision::trunc(binWidth_) == binWidth_;
    // Zero sends binStartOf, setBin and the bound getters down the quad path.
    widthNs_ = whole ? binWidth_.convert_to<std::uint64_t>() : 0;
}

void TimeseriesLevel::initBins(const vexa::Timestamp& time)
{
    setSpans();
    setBin(time.nanoseconds(time.epoch()));
}

void TimeseriesLevel::setBin(std::uint64_t time)
{
    if (widthNs_ != 0)
    {
        binStartNs_ = time - time % widthNs_;
        // Tests for overflow without adding. With a width of 10 the last bin starts at
        // 18446744073709551610, above the limit of 18446744073709551605, so it has no end that
        // fits and is never closed.
        binEnds_ = binStartNs_ <= std::numeric_limits<std::uint64_t>::max() - widthNs_;
        binEndNs_ = binEnds_ ? binStartNs_ + widthNs_ : 0;
        return;
    }
    binStart_ = binStartOf(time);
    binEnd_ = binStart_ + binWidth_;
    binEnds_ = !boost::multiprecision::isnan(binEnd_) && binEnd_ <= maxUint64;
    // Bin bounds are whole nanoseconds; rounding up keeps "t >= end" exact for whole t either way.
    binEndNs_ = binEnds_ ? boost::multiprecision::ceil(binEnd_).convert_to<std::uint64_t>() : 0;
}

void TimeseriesLevel::addPoint(const TimeseriesDataPoint& point)
{
    const std::uint64_t time = point.nanoseconds();
    // Leaves before the bin is touched, so a repeated or older point neither closes a bin nor
    // changes its extremes.
    if (hasLast_ && time <= lastNs_)
        return;
    hasLast_ = true;
    lastNs_ = time;
    // The end is exclusive: with a bin of 200 to 300, a point at 300 closes it and belongs to the
    // next. This comes before the lock below because closeBin locks the mutex itself.
    if (binEnds_ && time >= binEndNs_)
        closeBin(time);
    std::unique_lock lock(levelMutex());
    // NaN stands for "no extreme yet", so the first point fills both. A later NaN compares false
    // and cannot displace a number.
    if (std::isnan(maxPoint_.value) || maxPoint_.value < point.value)
        maxPoint_ = point;
    if (std::isnan(minPoint_.value) || minPoint_.value > point.value)
        minPoint_ = point;
    append(point, lock);
    ensureWriter();
}

Quad TimeseriesLevel::binStart() const
{
    return widthNs_ != 0 ? Quad(binStartNs_) : binStart_;
}

Quad TimeseriesLevel::binEnd() const
{
    if (widthNs_ == 0)
        return binEnd_;
    // A bin without an end has 0 in binEndNs_, so its bound is summed in quad, where it can exceed
    // 64 bits.
    return binEnds_ ? Quad(binEndNs_) : Quad(binStartNs_) + Quad(widthNs_);
}

void TimeseriesLevel::append(const TimeseriesDataPoint& point, const std::unique_lock<DataFile::Lock>& held)
{
    switch (format_)
    {
    case ValueFormat::float64:
    case ValueFormat::float64Valid:
        file_.appendDoubleRecord(point, held);
        break;
    case ValueFormat::uint32:
    case ValueFormat::uint32Valid:
        file_.appendUint32Record(point, held);
        break;
    case ValueFormat::float32:
    case ValueFormat::float32Valid:
        file_.appendFloatRecord(point, held);
        break;
    default:
        break;
    }
}

void TimeseriesLevel::closeBin(std::uint64_t time)
{
    // Only this thread changes the open bin, so it reads it without the lock.
    const TimeseriesDataPoint maxPoint = maxPoint_;
    const TimeseriesDataPoint minPoint = minPoint_;
    // The level above is made when it first gets points, so a run of empty bins makes no empty level.
    if (maxPoint.isSet && minPoint.isSet)
    {
        const std::shared_ptr<TimeseriesLevel> above = nextOrNew();
        const std::uint64_t maxTime = maxPoint.nanoseconds();
        const std::uint64_t minTime = minPoint.nanoseconds();
        // The upper level drops a point that is not newer than its last, so the earlier extreme
        // must go first. With the maximum at 40 and the minimum at 70, sending the minimum first
        // would lose the maximum.
        if (maxTime == minTime)
            above->addPoint(maxPoint);
        else if (minTime < maxTime)
        {
            above->addPoint(minPoint);
            above->addPoint(maxPoint);
        }
        else
        {
            above->addPoint(maxPoint);
            above->addPoint(minPoint);
        }
    }
    // Extremes and bounds change under one lock. The new bin is the one around `time`, so gaps are
    // skipped: with a width of 100, a point at 750 after the bin 200 to 300 opens 700 to 800.
    std::lock_guard lock(levelMutex());
    maxPoint_ = TimeseriesDataPoint();
    minPoint_ = TimeseriesDataPoint();
    setBin(time);
}

std::shared_ptr<TimeseriesLevel> TimeseriesLevel::nextOrNew()
{
    if (next_)
        return std::static_pointer_cast<TimeseriesLevel>(next_);
    const std::shared_ptr<TimeseriesPartition> partition = partition_.lock();
    if (!partition)
        throw std::runtime_error("the partition of level " + std::to_string(binLevel_) + " is gone");
    std::shared_ptr<TimeseriesLevel> above = partition->database().newTimeseriesLevel(
        static_cast<std::uint8_t>(binLevel_ + 1), partition->startTime(), partition);
    setNext(above);
    return above;
}

void TimeseriesLevel::setCurrentBin(const TimeseriesDataPoint& maxPoint, const TimeseriesDataPoint& minPoint)
{
    {
        std::lock_guard lock(levelMutex());
        maxPoint_ = maxPoint;
        minPoint_ = minPoint;
    }
    // Either extreme would do, as both must come from the same bin.
    initBins(maxPoint.timestamp);
}

void TimeseriesLevel::resumeAfter(std::uint64_t time)
{
    hasLast_ = true;
    lastNs_ = time;
}

std::pair<TimeseriesDataPoint, TimeseriesDataPoint> TimeseriesLevel::openBin() const
{
    std::lock_guard lock(levelMutex());
    // Copied under one lock, so both belong to the same bin; the minimum comes first, unlike in
    // setCurrentBin.
    return {minPoint_, maxPoint_};
}

void TimeseriesLevel::stop()
{
    stopWriter();
    if (const std::shared_ptr<Level> above = nextLevel())
        above->stop();
}

TimeSpan TimeseriesLevel::storedSpan() const
{
    const std::shared_ptr<TimeseriesPartition> partition = partition_.lock();
    return partition ? partition->storedSpan() : TimeSpan{};
}

void TimeseriesLevel::apiData(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireHttpMethod(request, HttpMethod::Get);
    const std::string url = urlDecode(request.GetURL());
    const auto uri = boost::urls::parse_uri_reference(url);
    if (!uri)
        throw std::runtime_error("invalid URL: " + url);
    const std::string path(uri->path());
    static const std::regex blockTime("/(\\d+)/$");
    std::smatch match;
    if (!std::regex_search(path, match, blockTime))
        throw std::runtime_error("no block time in " + path);
    std::uint64_t microseconds = 0;
    try
    {
        // A time whose nanoseconds would wrap names no block.
        microseconds = parseDigits(match[1].str(), std::numeric_limits<std::uint64_t>::max() / 1000,
                                   "stoull argument out of range");
    }
    catch (const std::out_of_range&)
    {
        throw ApiCallHandler::Error_MissingTimeSeriesStream();
    }

    flush();
    const Quad t(microseconds * 1000);
    // With a span of 2000000 ns, a path time of 5000 gives t = 5000000 and the block 4000000 to
    // 6000000.
    const Quad blockStart = t - boost::multiprecision::fmod(t, blockSpan_);
    file_.readRange(toNanoseconds(blockStart), toNanoseconds(blockStart + blockSpan_), reply, storedSpan());
}

} // namespace Quennix
