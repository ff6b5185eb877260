// A histogram or matrix partition: the points a stream received at one partition key (rate and shape,
// for matrices also the format), kept in time order in the single level 1 (Backend/storage/RecordLevel.h).
// A point that is not newer than the partition's last one is refused. Loading reads the end time from
// the last whole record of level 1; a level 1 that is missing or holds no whole record leaves the
// partition without data, its end time its start time.
#pragma once

#include "Backend/storage/LevelRecordFile.h"
#include "Backend/storage/Partition.h"
#include "Backend/storage/RecordLevel.h"
#include "Backend/storage/StorageDatabase.h"

#include <memory>

namespace Quennix
{

class RecordPartition : public Partition, public std::enable_shared_from_this<RecordPartition>
{
public:
    RecordPartition(std::int64_t id, std::unique_ptr<SampleRate> rate, const vexa::Timestamp& startTime, bool hasData,
                    const boost::filesystem::path& streamFolder, std::uint16_t streamType, std::uint16_t version,
                    StorageDatabase database);

    // Stores a point newer than the end time; an older or equal one throws std::out_of_range "cannot
    // handle out of order or duplicate data" and changes nothing. The first point creates level 1.
    void addPoint(const DataPoint& point);
    // Links level 1 of the levels table and reads the last stored point (null without one). A database
    // failure ends the process.
    std::shared_ptr<DataPoint> initLevelsFromDB();
    // "data/L<n>/<block>/": the handler of the level's history route. A level that does not exist, or a
    // path the level does not answer, gets a handler that answers the kind's not found.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    std::shared_ptr<RecordLevel> recordLevel1() const { return std::static_pointer_cast<RecordLevel>(level1()); }
    const StorageDatabase& database() const { return database_; }

protected:
    // A level row of this partition as its level object (block span not yet set).
    virtual std::shared_ptr<RecordLevel> makeLevel(std::int64_t id, std::uint8_t binLevel) = 0;
    // The last whole record of the level-1 file that is not damaged; throws when there is none.
    virtual std::shared_ptr<DataPoint> readLastPoint(const boost::filesystem::path& l1) const = 0;
    // Reports the damaged records stepped over to the last one of `l1`, standing on it.
    void reportDamagedEnd(const LevelRecordFile& l1) const;
    // The kind's name in database failure texts: "HistogramPartition", "MatrixPartition".
    virtual const char* className() const = 0;

private:
    StorageDatabase database_;
};

class HistogramPartition : public RecordPartition
{
public:
    HistogramPartition(std::int64_t id, const HistogramSampleRate& rate, const vexa::Timestamp& startTime, bool hasData,
                       const boost::filesystem::path& streamFolder, StorageDatabase database);

    const HistogramSampleRate& histogramRate() const
    {
        return static_cast<const HistogramSampleRate&>(getSampleRate());
    }

protected:
    std::shared_ptr<RecordLevel> makeLevel(std::int64_t id, std::uint8_t binLevel) override;
    std::shared_ptr<DataPoint> readLastPoint(const boost::filesystem::path& l1) const override;
    const char* className() const override { return "HistogramPartition"; }
};

class MatrixPartition : public RecordPartition
{
public:
    MatrixPartition(std::int64_t id, const MatrixSampleRate& rate, const vexa::Timestamp& startTime, bool hasData,
                    const boost::filesystem::path& streamFolder, StorageDatabase database, std::uint16_t format);

    const MatrixSampleRate& matrixRate() const { return static_cast<const MatrixSampleRate&>(getSampleRate()); }
    std::uint16_t format() const { return version(); }

protected:
    std::shared_ptr<RecordLevel> makeLevel(std::int64_t id, std::uint8_t binLevel) override;
    std::shared_ptr<DataPoint> readLastPoint(const boost::filesystem::path& l1) const override;
    const char* className() const override { return "MatrixPartition"; }
};

} // namespace Quennix
