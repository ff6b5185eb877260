// A time-series partition: the points a stream received at one sample rate and value format. It keeps
// the points in time order, creates level 1 on the first point, hands history requests to the right level
// and, when loaded, restores the pyramid from the level files: level 1 is the truth, every level above is
// completed from the one below, and every open bin is rebuilt, so that feeding continues as if the
// program had not stopped.
#pragma once

#include "Backend/storage/Partition.h"
#include "Backend/storage/StorageDatabase.h"
#include "Backend/storage/TimeseriesLevel.h"

#include <memory>

namespace Quennix
{

class TimeseriesFile;
class TimeseriesStream;

class TimeseriesPartition : public Partition, public std::enable_shared_from_this<TimeseriesPartition>
{
public:
    // Level files lie in <stream folder>/partitions/<rate text>/data (format 1) or dataV<format>.
    TimeseriesPartition(std::int64_t id, const SampleRate& rate, const vexa::Timestamp& startTime, bool hasData,
                        std::weak_ptr<TimeseriesStream> stream, const boost::filesystem::path& streamFolder,
                        StorageDatabase database, std::uint16_t format);

    // Stores a point newer than the end time; an older or equal one throws std::out_of_range "cannot
    // handle out of order or duplicate data" and changes nothing. The value is stored as the format keeps
    // it, and the validity word follows the format.
    void addPoint(const TimeseriesDataPoint& point);

    // Links the levels of the levels table and restores the pyramid; returns the last stored point.
    // An empty level-1 file throws std::out_of_range "empty l1 file" before any file changes. A database
    // failure ends the process.
    TimeseriesDataPoint initLevelsFromDB();

    // "data/L<n>/<block>/": the handler of level n's history route. A level that does not exist, or a path
    // the level does not answer, gets a handler that fails with 404-003.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    std::uint16_t format() const { return version(); }
    std::shared_ptr<TimeseriesLevel> timeseriesLevel1() const;
    const StorageDatabase& database() const { return database_; }

    // The extremes of the records in [start, end) of a level file, and the time where the scan stopped
    // (the first record at or after `end`, or the last record when the file ended). No record at or after
    // `start` throws std::range_error "no points found".
    struct Scan
    {
        TimeseriesDataPoint maxPoint;
        TimeseriesDataPoint minPoint;
        std::uint64_t stoppedAt = 0;
        bool found() const { return maxPoint.isSet && minPoint.isSet; }
    };
    static Scan scanRange(TimeseriesFile& file, const TimeseriesLevel::Quad& start, const TimeseriesLevel::Quad& end);

private:
    std::weak_ptr<TimeseriesStream> stream_;
    StorageDatabase database_;
};

} // namespace Quennix
