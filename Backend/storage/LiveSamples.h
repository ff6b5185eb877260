// Which samples of a time series were stored as they were received live: a node's downloaded log holds the
// sweeps it also transmitted, and each sample is stored once. A logged sample is the same as a transmitted
// one when a transmitted partition of the same rate holds a point within half a sample period of its time:
// both come from the node's own sampling grid (the session's start plus the node's sweep index over the
// rate), so only a sample the link lost is stored from the log.
//
// The transmitted times are read from the partitions' level-1 files a window at a time, as a download goes
// forward in time. Used by the one thread that stores the downloaded points.
#pragma once

#include "Backend/storage/SampleRate.h"
#include "Backend/storage/TimeseriesPartition.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Quennix
{

class LiveSamples
{
public:
    // Transmitted points read ahead at a time from each partition.
    static constexpr std::size_t windowPoints = 4096;

    // Whether one of the `partitions` that holds transmitted data at the logged `rate` has a point at the
    // sample of `time`. A rate without a period (events) has no grid: false.
    bool holds(const std::vector<std::shared_ptr<TimeseriesPartition>>& partitions, const SampleRate& rate,
               std::uint64_t time);

private:
    void load(const std::vector<std::shared_ptr<TimeseriesPartition>>& partitions, std::uint64_t from);

    std::mutex mutex_;
    bool loaded_ = false;
    std::uint32_t rateType_ = 0;
    std::uint32_t rate_ = 0;
    // The window's times, sorted, and the span it covers whole.
    std::vector<std::uint64_t> times_;
    std::uint64_t from_ = 0;
    std::uint64_t to_ = 0;
};

} // namespace Quennix
