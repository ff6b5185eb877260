// The repository database as stream storage uses it: the connection to dataRepo.db, the lock that
// guards every statement on it (the repository's) and the repository's level-row writer, with the inserts
// that create stream, partition and level rows together with their objects. A channel passes one to its
// streams; copies share the same connection, lock and writer.
//
// An insert that finds the disk full stops storing and throws StorageFaults::StoringStopped, so the point
// that needed the row is dropped; any other database failure ends the process (StorageFaults.h).
#pragma once

#include "Backend/repository/SqliteWrap.h"
#include "Backend/storage/LevelRowWriter.h"
#include "Backend/storage/SampleRate.h"
#include "vexa/core/Timestamp.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <mutex>

namespace Quennix
{

class TimeseriesStream;
class TimeseriesPartition;
class TimeseriesLevel;
class HistogramPartition;
class MatrixPartition;
class HistogramSampleRate;
class MatrixSampleRate;

class StorageDatabase
{
public:
    StorageDatabase(SqliteWrap::Database& database, std::recursive_mutex& lock, LevelRowWriter& levelRows)
        : database_(&database), lock_(&lock), levelRows_(&levelRows)
    {
    }

    SqliteWrap::Database& database() const { return *database_; }
    // Recursive; see the lock order in Stream.h.
    std::recursive_mutex& lock() const { return *lock_; }

    // A time-series stream row of the channel with its first unit row, a pending linear unit at time 0;
    // returns the stream id.
    std::int64_t newTimeseriesStream(std::int64_t channelId) const;
    // The partitions row (start and end time both `startTime`) and the partition, without data yet.
    std::shared_ptr<TimeseriesPartition> newTimeseriesPartition(const SampleRate& rate,
                                                                const vexa::Timestamp& startTime,
                                                                const std::shared_ptr<TimeseriesStream>& stream,
                                                                std::uint16_t format) const;
    // The level and its row, its first bin the one that holds `startTime`. Level 1 comes with its partition's
    // first point and its row is written at once, so a partition with data always has it; the rows of the
    // levels above are queued, so a closing bin never waits for the database.
    std::shared_ptr<TimeseriesLevel> newTimeseriesLevel(std::uint8_t binLevel, const vexa::Timestamp& startTime,
                                                        const std::shared_ptr<TimeseriesPartition>& partition) const;

    // A streams row of another kind (histogram 1, matrix 2), which has no unit rows; returns the stream id.
    std::int64_t newStreamRow(std::int64_t channelId, std::uint16_t type) const;
    // The partitions rows of the histogram and matrix kinds (start and end time both `startTime`, no data
    // yet) and their partitions, in `streamFolder`.
    std::shared_ptr<HistogramPartition> newHistogramPartition(const HistogramSampleRate& rate,
                                                              const vexa::Timestamp& startTime, std::int64_t streamId,
                                                              const boost::filesystem::path& streamFolder) const;
    std::shared_ptr<MatrixPartition> newMatrixPartition(const MatrixSampleRate& rate, const vexa::Timestamp& startTime,
                                                        std::int64_t streamId,
                                                        const boost::filesystem::path& streamFolder,
                                                        std::uint16_t format) const;
    // A levels row of the partition, written at once; returns the level id. `operation` names the caller in
    // the failure text.
    std::int64_t newLevelRow(std::uint8_t binLevel, std::int64_t partitionId, const char* operation) const;
    // Writes the queued level rows; called before the levels table is read.
    void writeQueuedLevelRows() const { levelRows_->writeQueued(); }

private:
    SqliteWrap::Database* database_;
    std::recursive_mutex* lock_;
    LevelRowWriter* levelRows_;
};

} // namespace Quennix
