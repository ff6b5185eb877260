// A stream's run at one sample rate (and, for time series, one value format): its folders, its time span,
// the end-time record in the partitions table and level 1 of its bin pyramid.
//
// Folders: <stream folder>/partitions/<rate text>, and in it "data" for version 1, else "dataV<version>".
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/repository/DbDevice.h"
#include "Backend/repository/SqliteWrap.h"
#include "Backend/storage/DataPoints.h"
#include "Backend/storage/Level.h"
#include "Backend/storage/SampleRate.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace Quennix
{

class Partition : public DbDevice, public ApiCallDelegator
{
public:
    // Factor between the bin periods of adjacent levels.
    static constexpr std::uint32_t binFactor = 10;
    // Records per history block of level 1 (higher levels: half as many bins, two records each).
    static constexpr std::uint32_t pointsPerBlock = 5000;

    // Creates both folders. `version` is the value format of time-series and matrix partitions, 1 for
    // histograms.
    Partition(std::int64_t id, std::unique_ptr<SampleRate> rate, const vexa::Timestamp& startTime, bool hasData,
              const boost::filesystem::path& streamFolder, std::uint32_t streamType, std::uint16_t version);

    // "UPDATE partitions SET endTime = ?, hasData = ? WHERE partition_id = ?;". The caller holds the
    // repository database's lock; errors propagate.
    void updateEndTime(SqliteWrap::Database& database) const;

    const SampleRate& getSampleRate() const { return *sampleRate_; }
    vexa::Timestamp startTime() const { return startTime_; }
    vexa::Timestamp endTime() const;
    bool hasData() const { return hasData_; }
    // The times its level files' records may have, from the first point to the last (DamagedRecords.h).
    TimeSpan storedSpan() const
    {
        return TimeSpan{startTime_.nanoseconds(startTime_.epoch()), endTimeNs_.load(std::memory_order_acquire)};
    }
    std::uint16_t version() const { return version_; }
    std::uint32_t streamType() const { return streamType_; }
    const boost::filesystem::path& folder() const { return folder_; }
    const boost::filesystem::path& dataFolder() const { return dataFolder_; }

    // Level 1, empty until the first point or until loaded.
    std::shared_ptr<Level> level1() const;
    // The level of that number, walking up from level 1 (numbers compare as 8-bit values); empty when the
    // pyramid has no such level.
    std::shared_ptr<Level> findLevel(std::uint8_t binLevel) const;

    // A point whose time is not after the end time is moved to 1 µs after it (true); others stay (false).
    bool adjustTime(TimeseriesDataPoint& point) const;

protected:
    void setLevel1(std::shared_ptr<Level> level);
    void setEnd(std::uint64_t nanoseconds)
    {
        endTimeNs_.store(nanoseconds, std::memory_order_release);
        if (!hasData_.load(std::memory_order_relaxed))
            hasData_.store(true, std::memory_order_release);
    }

    // Written by the thread that feeds the partition; read from request and repository threads.
    std::atomic<std::uint64_t> endTimeNs_;
    std::atomic<bool> hasData_;
    // Set by the feeding thread (or the loader) and read by it without a lock; others take level1Mutex_.
    std::shared_ptr<Level> level1_;

private:
    vexa::Timestamp startTime_;
    boost::filesystem::path folder_;
    std::uint32_t streamType_;
    boost::filesystem::path dataFolder_;
    std::unique_ptr<SampleRate> sampleRate_;
    std::uint16_t version_;
    mutable std::mutex level1Mutex_;
};

} // namespace Quennix
