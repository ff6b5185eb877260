#include "Backend/storage/LiveSamples.h"

#include "Backend/storage/Crawler.h"
#include "Backend/storage/ValueFormat.h"

#include <algorithm>
#include <limits>

namespace Quennix
{

namespace
{

constexpr auto unixEpoch = vexa::Timestamp::EPOCH_UNIX;

// Reads only the times of a partition's level-1 records.
class TimeCursor : public CrawlCursor
{
public:
    using CrawlCursor::CrawlCursor;

private:
    void decode(const unsigned char*) override {}
};

bool sameRate(const SampleRate& a, const SampleRate& b)
{
    return a.rateType() == b.rateType() && a.value() == b.value();
}

} // namespace

bool LiveSamples::holds(const std::vector<std::shared_ptr<TimeseriesPartition>>& partitions, const SampleRate& rate,
                        std::uint64_t time)
{
    std::uint64_t period = 0;
    try
    {
        period = rate.samplePeriod();
    }
    catch (const std::exception&)
    {
        return false;
    }
    const std::uint64_t half = period / 2;
    const std::uint64_t low = time > half ? time - half : 0;
    const std::uint64_t high = time + half;

    std::vector<std::shared_ptr<TimeseriesPartition>> transmitted;
    for (const auto& partition : partitions)
        if (partition->getSampleRate().partitionType == SampleRate::standard &&
            sameRate(partition->getSampleRate(), rate) && partition->hasData() &&
            partition->startTime().nanoseconds(unixEpoch) <= high && partition->endTime().nanoseconds(unixEpoch) >= low)
            transmitted.push_back(partition);
    // Most logged samples of a session that was not transmitted end here, without reading a file.
    if (transmitted.empty())
        return false;

    std::lock_guard lock(mutex_);
    if (!loaded_ || rateType_ != rate.rateType() || rate_ != rate.value() || low < from_ || high > to_)
    {
        rateType_ = rate.rateType();
        rate_ = rate.value();
        load(transmitted, low);
    }
    // Strictly within half a period: a point halfway between two samples is neither.
    const auto found = std::upper_bound(times_.begin(), times_.end(), low);
    return found != times_.end() && *found < high;
}

void LiveSamples::load(const std::vector<std::shared_ptr<TimeseriesPartition>>& partitions, std::uint64_t from)
{
    loaded_ = true;
    times_.clear();
    from_ = from;
    to_ = std::numeric_limits<std::uint64_t>::max();
    for (const auto& partition : partitions)
    {
        // What the writer still buffers goes to the file first.
        if (const std::shared_ptr<Level> level1 = partition->level1())
            level1->flush();
        TimeCursor cursor(from, std::numeric_limits<std::uint64_t>::max(), partition,
                          ValueFormat::recordSize(partition->version()));
        cursor.position();
        std::size_t read = 0;
        for (; !cursor.done && read < windowPoints; ++read)
        {
            times_.push_back(cursor.time);
            cursor.readNext();
        }
        // The window covers each partition up to its last point read: points transmitted after the load (the
        // node sampling again) are read by the next load.
        to_ = std::min(to_, read > 0 ? times_.back() : from);
    }
    std::sort(times_.begin(), times_.end());
}

} // namespace Quennix
