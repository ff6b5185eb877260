/*
 * Takes in the points of one histogram or matrix partition, restores its state at loading and
 * routes history requests to its level. The first point creates the level's database row and
 * object; later points only move the end time and go on to the level. At loading, the row gives
 * back the level and the last record of its file gives the end time, on which the order check for
 * new points rests. The shared class runs both paths and leaves the level's type and the decoding
 * of the last record to the two kinds, through makeLevel and readLastPoint.
 */
#include "Backend/storage/RecordPartition.h"

#include "Backend/FatalError.h"
#include "Backend/storage/HistogramFile.h"
#include "Backend/storage/HistogramLevel.h"
#include "Backend/storage/MatrixFile.h"
#include "Backend/storage/MatrixLevel.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/Stream.h"
#include "vexa/core/Log.h"

#include <limits>
#include <regex>
#include <vector>

namespace Quennix
{

RecordPartition::RecordPartition(std::int64_t id, std::unique_ptr<SampleRate> rate, const vexa::Timestamp& startTime,
                                 bool hasData, const boost::filesystem::path& streamFolder, std::uint16_t streamType,
                                 std::uint16_t version, StorageDatabase database)
    : Partition(id, std::move(rate), startTime, hasData, streamFolder, streamType, version), database_(database)
{
}

void RecordPartition::addPoint(const DataPoint& point)
{
    const std::uint64_t time = point.nanoseconds();
    // With an end time of 1000, points at 999 and 1000 are refused and one at 1001 is taken.
    // Without data the end time is not looked at, so the first point may have any time. The check
    // stands before the level is made, so a refused point leaves no row behind.
    if (hasData_ && endTimeNs_ >= time)
        throw std::out_of_range("cannot handle out of order or duplicate data");
    // The feeding thread is the only one that sets level 1, so it reads it without the lock.
    if (!level1_)
    {
        // The row is written first because the level object is built with its id.
        const std::int64_t levelId =
            database_.newLevelRow(1, id(), streamType() == Stream::histogram ? "newHistogramLevel" : "newMatrixLevel");
        std::shared_ptr<RecordLevel> level = makeLevel(levelId, 1);
        level->setPartition(weak_from_this());
        level->initBins();
        // Set last, so a request that looks the level up finds it with its partition and block
        // span in place.
        setLevel1(std::move(level));
    }
    setEnd(time);
    // The cast holds because level 1 is set here and in initLevelsFromDB only from what makeLevel
    // returned.
    static_cast<RecordLevel*>(level1_.get())->addPoint(point);
}

std::shared_ptr<DataPoint> RecordPartition::initLevelsFromDB()
{
    std::vector<std::pair<std::int64_t, std::uint8_t>> rows;
    try
    {
        // The database lock covers only the copying of the rows; it is released before the record
        // file is read.
        std::lock_guard lock(database_.lock());
        SqliteWrap::Statement query = database_.database().prepare(
            "SELECT level_id, binLevel FROM levels WHERE partition_id = ? ORDER BY binLevel DESC;");
        query.bindInt64(1, id());
        while (query.tryStep().hasRow())
            rows.emplace_back(query.row().getInt64(0), static_cast<std::uint8_t>(query.row().getInt(1)));
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in ") + className() + "::initLevelsFromDB : " + error.what());
    }
    // These kinds use level 1 alone: the row of the lowest level.
    if (rows.empty())
        return nullptr;
    // The rows come highest level first, so the last one is the lowest: of levels 3, 2, 1 it is 1.
    std::shared_ptr<RecordLevel> level = makeLevel(rows.back().first, rows.back().second);
    level->setPartition(weak_from_this());
    setLevel1(level);
    level->initBins();

    std::shared_ptr<DataPoint> last;
    try
    {
        last = readLastPoint(level->file().fileName());
    }
    catch (const std::exception& error)
    {
        // No whole record: the partition stays, without data.
        vexa::log::debug("Partition " + folder().string() + " has no stored record: " + error.what());
        // The level stays linked, so the next addPoint appends to it and makes no second row. With
        // hasData_ false, that point is not compared with the end time.
        hasData_ = false;
        endTimeNs_ = startTime().nanoseconds(startTime().epoch());
        return nullptr;
    }
    setEnd(last->nanoseconds());
    return last;
}

// `l1` must already stand on its last good record, whose time closes the reported span; the
// partition's start time opens it. Both readLastPoint versions therefore call this after reaching
// that record.
void RecordPartition::reportDamagedEnd(const LevelRecordFile& l1) const
{
    if (l1.damagedSeen() != 0)
        reportDamage(l1.path(), l1.recordSize(),
                     TimeSpan{startTime().nanoseconds(startTime().epoch()), l1.readTimestamp()});
}

ApiCallHandler::Handler RecordPartition::delegate(const std::string& path, const std::string&)
{
    // "data/L1/1700000000/" gives "1" as the level and "1700000000/" as the rest, which the level
    // routes itself.
    static const std::regex levelRoute("^data/L(\\d+)/(.*)$");
    std::smatch match;
    // Thrown outside the try below, so it reaches the caller; RecordStream::delegate turns it into
    // the not-found handler.
    if (!std::regex_match(path, match, levelRoute))
        throw std::out_of_range(noRouteText(path));
    // Copied out so that the not-found handler holds a number and not the partition.
    const std::uint16_t type = static_cast<std::uint16_t>(streamType());
    try
    {
        // A number above 255 names no level; it must not wrap onto one.
        const std::uint32_t binLevel = parseUint32(match[1].str());
        // Without the range check, "L257" would be cast to 1 and answer with level 1's data.
        const std::shared_ptr<Level> level = binLevel <= std::numeric_limits<std::uint8_t>::max()
                                                 ? findLevel(static_cast<std::uint8_t>(binLevel))
                                                 : nullptr;
        if (!level)
            throw std::out_of_range("level doesn't exist");
        ApiCallHandler::Handler handler = level->delegate(match[2].str());
        // The handler holds the partition, so it lives until the request is answered; the level
        // refers back to it only weakly.
        return [partition = shared_from_this(), handler](
                   const client::Request& request, ApiCallHandler::ResponseBody& reply) { handler(request, reply); };
    }
    catch (const std::out_of_range&)
    {
        return [type](const client::Request&, ApiCallHandler::ResponseBody&) { throwMissingStream(type); };
    }
}

// The rate is copied as a HistogramSampleRate, which is what makes the static cast in
// histogramRate() valid.
HistogramPartition::HistogramPartition(std::int64_t id, const HistogramSampleRate& rate,
                                       const vexa::Timestamp& startTime, bool hasData,
                                       const boost::filesystem::path& streamFolder, StorageDatabase database)
    : RecordPartition(id, std::make_unique<HistogramSampleRate>(rate), startTime, hasData, streamFolder,
                      Stream::histogram, 1, database)
{
}

std::shared_ptr<RecordLevel> HistogramPartition::makeLevel(std::int64_t id, std::uint8_t binLevel)
{
    return std::make_shared<HistogramLevel>(id, binLevel, dataFolder(), histogramRate());
}

std::shared_ptr<DataPoint> HistogramPartition::readLastPoint(const boost::filesystem::path& l1) const
{
    HistogramFile file(l1, histogramRate().numBins, false);
    // Only the start is given, since the end is what this read has to find.
    file.setSpan(TimeSpan{startTime().nanoseconds(startTime().epoch())});
    file.seekToLastRecord();
    reportDamagedEnd(file);
    auto point = std::make_shared<HistogramDataPoint>();
    point->timestamp = vexa::Timestamp(file.readTimestamp(), vexa::Timestamp::EPOCH_UNIX);
    point->isSet = true;
    // Rate and shape come from the partition's key; only the time and the bins are read from the
    // record.
    point->parameters = histogramRate();
    const std::vector<std::uint32_t> bins = file.readBins();
    point->assign(bins.begin(), bins.end());
    return point;
}

// The format is handed on as the partition's version, so it becomes part of the stream's partition
// key and format() reads it back.
MatrixPartition::MatrixPartition(std::int64_t id, const MatrixSampleRate& rate, const vexa::Timestamp& startTime,
                                 bool hasData, const boost::filesystem::path& streamFolder, StorageDatabase database,
                                 std::uint16_t format)
    : RecordPartition(id, std::make_unique<MatrixSampleRate>(rate), startTime, hasData, streamFolder, Stream::matrix,
                      format, database)
{
}

std::shared_ptr<RecordLevel> MatrixPartition::makeLevel(std::int64_t id, std::uint8_t binLevel)
{
    return std::make_shared<MatrixLevel>(id, binLevel, dataFolder(), matrixRate(), format());
}

std::shared_ptr<DataPoint> MatrixPartition::readLastPoint(const boost::filesystem::path& l1) const
{
    MatrixFile file(l1, matrixRate(), format(), false);
    file.setSpan(TimeSpan{startTime().nanoseconds(startTime().epoch())});
    // The file finds and decodes the last record in one call, so the damage report has to follow
    // it.
    auto point = std::make_shared<MatrixDataPoint>(file.readLastPoint());
    reportDamagedEnd(file);
    return point;
}

} // namespace Quennix
