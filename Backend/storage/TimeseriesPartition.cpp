#include "Backend/storage/TimeseriesPartition.h"

#include "Backend/FatalError.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/Stream.h"
#include "Backend/storage/TimeseriesFile.h"
#include "Backend/storage/ValueFormat.h"

#include <algorithm>
#include <limits>
#include <regex>
#include <stdexcept>
#include <vector>

namespace Quennix
{

namespace
{

using Quad = TimeseriesLevel::Quad;

// Records read at a time while scanning a level file.
constexpr std::size_t scanChunk = 4096;

void appendInTimeOrder(TimeseriesFile& file, const TimeseriesPartition::Scan& scan)
{
    const TimeseriesDataPoint& maxPoint = scan.maxPoint;
    const TimeseriesDataPoint& minPoint = scan.minPoint;
    auto write = [&](const TimeseriesDataPoint& point)
    {
        file.writePoint(point);
        file.skipRecord();
    };
    if (maxPoint.nanoseconds() == minPoint.nanoseconds())
        write(maxPoint);
    else if (minPoint.nanoseconds() < maxPoint.nanoseconds())
    {
        write(minPoint);
        write(maxPoint);
    }
    else
    {
        write(maxPoint);
        write(minPoint);
    }
}

} // namespace

TimeseriesPartition::TimeseriesPartition(std::int64_t id, const SampleRate& rate, const vexa::Timestamp& startTime,
                                         bool hasData, std::weak_ptr<TimeseriesStream> stream,
                                         const boost::filesystem::path& streamFolder, StorageDatabase database,
                                         std::uint16_t format)
    : Partition(id, std::make_unique<SampleRate>(rate), startTime, hasData, streamFolder, Stream::timeseries, format),
      stream_(std::move(stream)), database_(database)
{
}

std::shared_ptr<TimeseriesLevel> TimeseriesPartition::timeseriesLevel1() const
{
    return std::static_pointer_cast<TimeseriesLevel>(level1());
}

void TimeseriesPartition::addPoint(const TimeseriesDataPoint& point)
{
    const std::uint64_t time = point.nanoseconds();
    if (hasData_ && endTimeNs_ >= time)
        throw std::out_of_range("cannot handle out of order or duplicate data");
    setEnd(time);
    // The feeding thread is the only one that sets level 1, so it reads it without the lock.
    if (!level1_)
        setLevel1(database_.newTimeseriesLevel(1, point.timestamp, shared_from_this()));

    TimeseriesDataPoint stored = point;
    stored.value = ValueFormat::storedValue(format(), point.value);
    if (ValueFormat::hasValidity(format()) != point.validPresent)
    {
        // A point without a flag in a format that keeps one counts as valid; a flag the format has no
        // room for is dropped. Either way every record has the file's size.
        stored.valid = point.validPresent ? point.valid : true;
        stored.validPresent = ValueFormat::hasValidity(format());
    }
    static_cast<TimeseriesLevel*>(level1_.get())->addPoint(stored);
}

ApiCallHandler::Handler TimeseriesPartition::delegate(const std::string& path, const std::string&)
{
    static const std::regex levelRoute("^data/L(\\d+)/(.*)$");
    std::smatch match;
    if (!std::regex_match(path, match, levelRoute))
        throw std::out_of_range(noRouteText(path));
    try
    {
        // A number above 255 names no level; it must not wrap onto one.
        const std::uint32_t binLevel = parseUint32(match[1].str());
        const std::shared_ptr<Level> level = binLevel <= std::numeric_limits<std::uint8_t>::max()
                                                 ? findLevel(static_cast<std::uint8_t>(binLevel))
                                                 : nullptr;
        if (!level)
            throw std::out_of_range("level doesn't exist");
        return level->delegate(match[2].str());
    }
    catch (const std::out_of_range&)
    {
        return [](const client::Request&, ApiCallHandler::ResponseBody&)
        { throw ApiCallHandler::Error_MissingTimeSeriesStream(); };
    }
}

TimeseriesPartition::Scan TimeseriesPartition::scanRange(TimeseriesFile& file, const Quad& start, const Quad& end)
{
    Scan scan;
    const Quad maxTime(std::numeric_limits<std::uint64_t>::max());
    file.seekToTime(start > maxTime ? std::numeric_limits<std::uint64_t>::max()
                                    : boost::multiprecision::ceil(start).convert_to<std::uint64_t>());
    bool any = false;
    for (;;)
    {
        const std::vector<TimeseriesDataPoint> points = file.readPoints(scanChunk);
        if (points.empty())
            break;
        for (const TimeseriesDataPoint& point : points)
        {
            any = true;
            scan.stoppedAt = point.nanoseconds();
            if (Quad(scan.stoppedAt) >= end)
                return scan;
            if (std::isnan(scan.maxPoint.value) || scan.maxPoint.value < point.value)
                scan.maxPoint = point;
            if (std::isnan(scan.minPoint.value) || scan.minPoint.value > point.value)
                scan.minPoint = point;
        }
    }
    if (!any)
        throw std::range_error("no points found");
    return scan;
}

TimeseriesDataPoint TimeseriesPartition::initLevelsFromDB()
{
    // 1. The levels, highest first, each linked to the one above.
    std::vector<std::pair<std::int64_t, std::uint8_t>> rows;
    database_.writeQueuedLevelRows();
    try
    {
        std::lock_guard lock(database_.lock());
        SqliteWrap::Statement query = database_.database().prepare(
            "SELECT level_id, binLevel FROM levels WHERE partition_id = ? ORDER BY binLevel DESC;");
        query.bindInt64(1, id());
        while (query.tryStep().hasRow())
            rows.emplace_back(query.row().getInt64(0), static_cast<std::uint8_t>(query.row().getInt(1)));
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in TimeseriesPartition::initLevelsFromDB : ") + error.what());
    }
    std::shared_ptr<TimeseriesLevel> above;
    std::vector<std::shared_ptr<TimeseriesLevel>> levels; // lowest first, once reversed
    for (const auto& [levelId, binLevel] : rows)
    {
        above = std::make_shared<TimeseriesLevel>(levelId, binLevel, shared_from_this(), above);
        levels.push_back(above);
    }
    std::reverse(levels.begin(), levels.end());
    setLevel1(above);
    if (levels.empty())
        throw std::out_of_range("empty l1 file");

    // 2. Level 1 is the truth: the end time and the last point come from it, its last record that is not
    //    damaged. Every level's records lie between the first point and that one.
    std::vector<std::unique_ptr<TimeseriesFile>> files;
    for (const auto& level : levels)
        files.push_back(std::make_unique<TimeseriesFile>(level->file().fileName(), format()));
    files.front()->setSpan(TimeSpan{startTime().nanoseconds(startTime().epoch())});
    if (!files.front()->holdsStored())
        throw std::out_of_range("empty l1 file");
    for (const auto& file : files)
        file->truncateToWholeRecords();
    const TimeseriesDataPoint last = files.front()->readLastPoint();
    setEnd(last.nanoseconds());
    for (const auto& file : files)
        file->setSpan(storedSpan());

    // 3. Level by level: complete the level above from this one up to this level's open bin, then restore
    //    the open bin.
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        TimeseriesLevel& level = *levels[i];
        TimeseriesFile& lower = *files[i];
        if (!lower.holdsStored())
        {
            // As a new level starts.
            level.initBins(startTime());
            continue;
        }
        const Quad width = level.binWidth();
        const TimeseriesDataPoint lowerLast = lower.readLastPoint();
        const Quad openBin = level.binStartOf(lowerLast.nanoseconds());
        // A closed bin with points has a level above, unless the program stopped before that level's row
        // was written: it is made again.
        if (i + 1 == levels.size() && level.binStartOf(lower.readFirstPoint().nanoseconds()) < openBin)
        {
            levels.push_back(level.nextOrNew());
            files.push_back(std::make_unique<TimeseriesFile>(levels.back()->file().fileName(), format()));
            files.back()->truncateToWholeRecords();
            files.back()->setSpan(storedSpan());
        }
        if (i + 1 < levels.size())
        {
            TimeseriesFile& upper = *files[i + 1];
            Quad next = !upper.holdsStored() ? level.binStartOf(lower.readFirstPoint().nanoseconds())
                                             : level.binStartOf(upper.readLastPoint().nanoseconds()) + width;
            upper.seekToEnd();
            while (next < openBin)
            {
                const Scan scan = scanRange(lower, next, next + width);
                if (scan.found())
                    appendInTimeOrder(upper, scan);
                next = level.binStartOf(scan.stoppedAt);
            }
        }
        const Scan open = scanRange(lower, openBin, openBin + width);
        level.setCurrentBin(open.maxPoint, open.minPoint);
        level.resumeAfter(lower.readLastPoint().nanoseconds());
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i]->damageSeen())
            reportDamage(levels[i]->file().fileName(), files[i]->recordSize(), storedSpan());
    return TimeseriesDataPoint(endTime(), last.value,
                               last.validPresent ? std::optional<bool>(last.valid) : std::nullopt);
}

} // namespace Quennix
