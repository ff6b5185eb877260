/*
 * Sorts a channel's points into partitions by rate and format, stores them there, and serves them
 * to pages as history, latest value and live pushes. addPoint finds or makes the partition; once
 * that accepts the point, the latest value, the live queue and the unit follow. Partitions are
 * guarded by partitionMutex and the live queue by flowMutex, while the latest point is read
 * without a lock. Where locks nest, the database lock comes first, and flowMutex comes before
 * partitionMutex. At start, initFromDB rebuilds the partitions from their rows before it loads the
 * unit.
 */
#include "Backend/storage/TimeseriesStream.h"

#include "Backend/FatalError.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/constants/JsonText.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/ValueFormat.h"
#include "vexa/core/Log.h"

#include <boost/json/array.hpp>

#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>
#include <thread>

namespace Quennix
{

namespace
{

constexpr auto unixEpoch = vexa::Timestamp::EPOCH_UNIX;

// Re-bases a time so that its count starts at the Unix epoch, the base on which this stream
// compares and sends times.
vexa::Timestamp onUnixEpoch(const vexa::Timestamp& time)
{
    return vexa::Timestamp(time.nanoseconds(unixEpoch), unixEpoch);
}

// JSON has no infinities and no NaN.
boost::json::value jsonNumber(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

// An open-bin point of the partitions reply: the timestamp, the value as the format stores it, and the
// validity word when the point carries a flag.
void writePartitionPoint(Xdr& reply, const TimeseriesDataPoint& point, std::uint16_t format)
{
    // The time comes first in each format. A format outside the three kinds gets no value at all,
    // so the reader must know the format to find the next point.
    reply.writeRaw64(point.nanoseconds());
    if (ValueFormat::isDouble(format))
        reply.writeRaw64(point.value);
    else if (ValueFormat::isUint32(format))
        reply.writeRaw32(ValueFormat::toUint32(point.value));
    else if (ValueFormat::isKnown(format))
        reply.writeRaw32(static_cast<float>(point.value));
    if (point.validPresent)
        reply.writeUint(point.valid ? 1u : 0u);
}

} // namespace

// Without a given unit the stream starts with a pending one, so currentUnit_ can be used at once.
// The rate of 1 Hz is a filler until a queued live point brings its own.
TimeseriesStream::TimeseriesStream(std::int64_t id, const StreamOwner& owner, std::shared_ptr<Unit> currentUnit)
    : Stream(id, owner, timeseries), liveRate_(vexa::SampleRate::rateType_hertz, 1)
{
    setCurrentUnit(currentUnit ? std::move(currentUnit) : std::make_shared<PendingLinearUnit>());
}

TimeseriesStream::~TimeseriesStream()
{
    closeLiveData();
    // Done here because the walk needs the partition list, which is destroyed with the members
    // after this body.
    stopWriters();
}

std::shared_ptr<TimeseriesStream> TimeseriesStream::self()
{
    // Needs a shared_ptr that owns the stream, so it cannot be used in the constructor or the
    // destructor.
    return std::static_pointer_cast<TimeseriesStream>(shared_from_this());
}

void TimeseriesStream::addPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& value,
                                std::uint16_t format, bool identity)
{
    // A timestamp value is stored as a number too: its count of nanoseconds since the Unix epoch.
    const double number = value.storedAs() == vexa::valueType_Timestamp
                              ? static_cast<double>(value.as_Timestamp().nanoseconds(unixEpoch))
                              : value.as_double();
    TimeseriesDataPoint point(onUnixEpoch(time), number, value.validity());
    // A downloaded sample that was received live is stored already.
    if (rate.partitionType == SampleRate::logged && liveSamples_.holds(partitionList(), rate, point.nanoseconds()))
        return;

    // The point's time matters only if the partition has to be made, when it becomes the start
    // time.
    TimeseriesPartition& partition = intakePartition(rate, format, point.timestamp);
    // A transmitted point that comes late is stored just after the last one. A logged point not after the
    // partition's end is stored already (the same log downloaded again): moved behind, it would be a copy.
    if (rate.partitionType != SampleRate::logged)
        partition.adjustTime(point);
    try
    {
        partition.addPoint(point);
    }
    catch (const std::out_of_range&)
    {
        // A refused point ends here, so it changes neither the latest point, nor the live queue,
        // nor the unit.
        return;
    }
    latestPoint_.store(point);

    // A cheap first test that spares the lock while no page watches; queueLivePoint tests again
    // under flowMutex.
    if (flowOn_)
        queueLivePoint(point, rate);
    // Logged data never change the unit.
    if (rate.partitionType != SampleRate::logged && currentIsIdentity_ != identity)
    {
        // The flag is compared first without the lock, as it seldom differs. The unit itself is
        // checked again under the lock, because it may have been changed in the meantime and must
        // not be reset twice.
        std::lock_guard lock(unitMutex);
        if (currentUnit_->isIdentity() != identity)
            resetCurrentUnit(identity, point.timestamp);
    }
}

TimeseriesPartition& TimeseriesStream::intakePartition(const SampleRate& rate, std::uint16_t format,
                                                       const vexa::Timestamp& time)
{
    // Points tend to come in runs of one rate and format, so the partition of the previous point
    // is kept and a run needs neither the map nor the lock. All four fields must match, as
    // together they tell partitions apart.
    if (intake_.partition && intake_.rateType == rate.rateType() && intake_.rate == rate.value() &&
        intake_.partitionType == rate.partitionType && intake_.format == format)
        return *intake_.partition;

    const PartitionKey key(rate, format);
    std::shared_ptr<TimeseriesPartition> partition;
    {
        std::lock_guard lock(partitionMutex);
        const auto found = partitions_.find(key);
        if (found != partitions_.end())
            partition = found->second;
    }
    if (!partition)
    {
        // The database lock must be taken before partitionMutex, so the lookup's lock was released
        // first. The map is searched again because the partition may have been added between the
        // two locks.
        std::lock_guard databaseLock(database_.lock());
        std::lock_guard lock(partitionMutex);
        const auto found = partitions_.find(key);
        if (found != partitions_.end())
            partition = found->second;
        else
        {
            partition = database_.newTimeseriesPartition(rate, time, self(), format);
            newPartition(false, partition);
        }
    }
    intake_ = {rate.rateType(), rate.value(), rate.partitionType, format, partition};
    return *intake_.partition;
}

void TimeseriesStream::newPartition(bool loaded, const std::shared_ptr<TimeseriesPartition>& partition)
{
    // intakePartition calls this with partitionMutex already held by the same thread, so the mutex
    // has to be recursive.
    std::lock_guard lock(partitionMutex);
    PartitionKey key(partition->getSampleRate(), partition->version());
    if (partitions_.count(key) != 0)
        throw std::runtime_error("Partition already exists.");
    // The map serves lookups by rate and format, the vector keeps the order of arrival for
    // replies. Both change under one lock, after the duplicate test, so they hold the same
    // partitions.
    partitions_.emplace(std::move(key), partition);
    partitionOrder_.push_back(partition);
    // The page's activity poll learns that the channel has stored data.
    if (partitions_.size() == 1 && !loaded)
        activity_.addPartitionEvent({sensorName_, channelName_, timeseries});
}

std::vector<std::shared_ptr<TimeseriesPartition>> TimeseriesStream::partitionList() const
{
    // Returns a copy, so callers can do slow work on the partitions without holding the mutex, and
    // the shared pointers keep them alive meanwhile.
    std::lock_guard lock(partitionMutex);
    return partitionOrder_;
}

void TimeseriesStream::queueLivePoint(const TimeseriesDataPoint& point, const SampleRate& rate)
{
    std::lock_guard lock(flowMutex);
    // Only points that are newest over all partitions reach the live display.
    if (!flowOn_ || point.nanoseconds() < endTime().nanoseconds(unixEpoch))
        return;
    // One rate labels the whole message, so a batch with mixed rates carries that of its last
    // point.
    liveRate_ = rate;
    livePoints_.push_back({point.nanoseconds(), liveValidity(point), point.value});
}

void TimeseriesStream::updateEndTime(SqliteWrap::Database& database)
{
    for (const auto& partition : partitionList())
        partition->updateEndTime(database);
}

void TimeseriesStream::writeType(Xdr& reply)
{
    reply.writeString(typeName(timeseries));
    // Written to a buffer of its own first, because the size goes ahead of the content.
    Xdr units;
    writeUnits(units);
    reply.writeRaw32(static_cast<std::uint32_t>(units.size()));
    reply.insert(reply.end(), units.begin(), units.end());
    std::lock_guard lock(partitionMutex);
    reply.writeBool(!partitions_.empty());
}

void TimeseriesStream::resetLiveBuffer()
{
    // The caller holds flowMutex. Queued units can be dropped because the reload flag makes the
    // next push read them from the database.
    liveRate_ = vexa::SampleRate(vexa::SampleRate::rateType_hertz, 1);
    livePoints_.clear();
    liveUnits_.clear();
    reloadUnits_ = true;
}

bool TimeseriesStream::liveDataWaiting()
{
    std::lock_guard lock(flowMutex);
    if (!flowOn_)
    {
        // Nothing accumulates while the page does not watch; the first push after it starts sends all units.
        resetLiveBuffer();
        return false;
    }
    return reloadUnits_ || !livePoints_.empty() || !liveUnits_.empty();
}

std::string TimeseriesStream::takeLiveData()
{
    bool reload = false;
    {
        // A first look under flowMutex only decides whether the database lock is needed. flowMutex
        // must then be released, since taking the database lock inside it would reverse the order
        // and could deadlock.
        std::lock_guard lock(flowMutex);
        if (!flowOn_)
        {
            resetLiveBuffer();
            return "";
        }
        reload = reloadUnits_;
    }
    // The database lock comes before flowMutex, and is held while the reloaded units are read, so a unit
    // change (which stores its row and queues it under the same lock) is sent exactly once.
    std::unique_lock databaseLock(database_.lock(), std::defer_lock);
    if (reload)
        databaseLock.lock();
    std::lock_guard lock(flowMutex);
    // The flow may have been switched off between the two locked sections, so it is tested again.
    if (!flowOn_)
    {
        resetLiveBuffer();
        return "";
    }

    bool send = false;
    boost::json::object message;
    message["partition"] = liveRate_.str();
    // Nanoseconds divided by 1000 give microseconds: at 1000 Hz the sample period of 1000000 ns is
    // sent as 1000. A period that is not finite becomes null.
    message["interval"] = jsonNumber(binPeriodNs(1, liveRate_, Partition::binFactor) / 1000);
    boost::json::array points;
    for (const LivePoint& live : livePoints_)
        points.push_back({{"timestamp", timestampJson(live.nanoseconds)},
                          {"value", std::isnan(live.value) ? boost::json::value(nullptr) : jsonNumber(live.value)},
                          {"valid", static_cast<int>(live.validity)}});
    send = !livePoints_.empty();
    livePoints_.clear();
    message["timeseries"] = std::move(points);
    message["minIndex"] = 0.0;
    message["maxIndex"] = 0.0;
    boost::json::array units;
    // The flag may have been set after the first look, when the database lock was not taken. The
    // reload then waits for the next call.
    if (reloadUnits_ && databaseLock.owns_lock())
    {
        send = true;
        units = unitsFromDatabase();
        reloadUnits_ = false;
        // The rows just read include the queued changes, which would otherwise be sent a second
        // time.
        liveUnits_.clear();
    }
    else if (!liveUnits_.empty())
    {
        send = true;
        for (const auto& unit : liveUnits_)
            units.push_back(unit->toJson());
        liveUnits_.clear();
    }
    message["units"] = std::move(units);
    // An empty text means there is nothing to push. A reload counts as content even if it finds no
    // units, so the page learns that too.
    return send ? writeJsonText(message) : std::string();
}

vexa::Timestamp TimeseriesStream::endTime()
{
    std::lock_guard lock(partitionMutex);
    // A stream without partitions ends at 0, so a point at any time counts as newest.
    vexa::Timestamp latest(0, unixEpoch);
    for (const auto& partition : partitionOrder_)
    {
        const vexa::Timestamp end = partition->endTime();
        if (end.nanoseconds(unixEpoch) > latest.nanoseconds(unixEpoch))
            latest = end;
    }
    return latest;
}

void TimeseriesStream::stopWriters()
{
    for (const auto& partition : partitionList())
        if (const std::shared_ptr<Level> level1 = partition->level1())
            level1->stop();
}

void TimeseriesStream::initFromDB()
{
    initPartitionFromDB();
    loadCurrentUnit();
}

void TimeseriesStream::initPartitionFromDB()
{
    struct PartitionRow
    {
        std::int64_t id;
        SampleRate rate;
        std::uint64_t startTime;
        bool hasData;
        std::int64_t format;
    };
    // The rows are collected first and the lock released before the restore below, which opens
    // files and scans them, and takes the database lock itself.
    std::vector<PartitionRow> rows;
    {
        std::lock_guard lock(database_.lock());
        try
        {
            SqliteWrap::Statement query = database_.database().prepare(
                "SELECT partition_id, rate, ratetype, partitiontype, startTime, hasData, format FROM partitions "
                "WHERE stream_id = ?;");
            query.bindInt64(1, id());
            while (query.tryStep().hasRow())
            {
                const SqliteWrap::Row row = query.row();
                // A NULL rate type or partition type throws SqliteWrap::NullValue out of the load.
                const SampleRate rate(static_cast<std::uint32_t>(row.getInt(2)),
                                      static_cast<std::uint32_t>(row.getInt64(1)), row.getInt(3));
                // A NULL hasData counts as no data, and a NULL format as format 1.
                rows.push_back({row.getInt64(0), rate, static_cast<std::uint64_t>(row.getInt64(4)),
                                !row.isNull(5) && row.getInt64(5) != 0, row.isNull(6) ? 1 : row.getInt64(6)});
            }
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in TimeseriesChannel::initPartitionFromDB : ") + error.what());
        }
    }

    for (const PartitionRow& row : rows)
    {
        const auto format = static_cast<std::uint16_t>(row.format);
        // A row with an unknown format is left out of the stream, since its records could not be
        // read.
        if (!ValueFormat::isKnown(format))
            continue;
        auto partition =
            std::make_shared<TimeseriesPartition>(row.id, row.rate, vexa::Timestamp(row.startTime, unixEpoch),
                                                  row.hasData, self(), folder_, database_, format);
        // Registered before the restore, so a partition that fails below still stays in the list.
        // As it is loaded rather than new, no activity event is sent.
        newPartition(true, partition);
        try
        {
            const TimeseriesDataPoint last = partition->initLevelsFromDB();
            // Rows come in no set order, so the times are compared; the newest point over all
            // restored partitions remains.
            if (last.nanoseconds() > latestPoint_.load().nanoseconds())
                latestPoint_.store(last);
        }
        catch (const std::out_of_range& error)
        {
            // A partition without stored records ("empty l1 file") keeps its place.
            vexa::log::debug("Partition " + partition->folder().string() + " has no level to restore: " + error.what());
        }
        catch (const std::exception& error)
        {
            const std::string text =
                "Partition " + partition->folder().string() + " could not be restored: " + error.what();
            // Opened on a full disk: level 1 is read as it is, and nothing more is stored there.
            if (StorageFaults::isDiskFull(error))
                StorageFaults::stopStoring(text);
            else
                vexa::log::error(text);
        }
    }
}

void TimeseriesStream::apiPartitions(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireHttpMethod(request, HttpMethod::Get);
    // Held for the whole reply, so the count written first matches the partitions that follow.
    std::lock_guard lock(partitionMutex);
    reply.writeUint(2u);
    reply.writeRaw32(static_cast<std::uint32_t>(partitionOrder_.size()));
    for (const auto& partition : partitionOrder_)
    {
        const SampleRate& rate = partition->getSampleRate();
        reply.writeUint(static_cast<std::uint32_t>(partition->format()));
        reply.writeRaw64(partition->startTime().nanoseconds(unixEpoch));
        reply.writeRaw64(partition->endTime().nanoseconds(unixEpoch));
        reply.writeUint(Partition::binFactor);
        reply.writeUint(Partition::pointsPerBlock);
        reply.writeUint(static_cast<std::uint32_t>(rate.rateType()));
        reply.writeUint(rate.value());
        reply.writeUint(rate.partitionType);
        // Walked once, so the count matches the levels written even while a bin closes.
        std::vector<std::shared_ptr<TimeseriesLevel>> levels;
        for (std::shared_ptr<Level> level = partition->level1(); level; level = level->nextLevel())
            levels.push_back(std::static_pointer_cast<TimeseriesLevel>(level));
        reply.writeRaw32(static_cast<std::uint32_t>(levels.size()));
        for (const auto& level : levels)
        {
            const auto [minPoint, maxPoint] = level->openBin();
            // The same sample as both extremes is sent once. NaN is unequal to itself, so an open
            // bin that has no numeric value yet is sent as two points.
            const bool one = minPoint.value == maxPoint.value && minPoint.nanoseconds() == maxPoint.nanoseconds();
            reply.writeUint(one ? 1u : 2u);
            writePartitionPoint(reply, minPoint, partition->format());
            if (!one)
                writePartitionPoint(reply, maxPoint, partition->format());
        }
    }
}

void TimeseriesStream::apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireHttpMethod(request, HttpMethod::Get);
    // The form's number, whole: "version=21" is no version 2.
    const QueryParams params = parseQueryParams(request);
    // The presence test comes first, so a request without the parameter gets the short form
    // instead of an error.
    const bool version2 =
        params.count("version") > 0 && getQueryParam<unsigned long>(params, "version", "<version>") == 2;
    const TimeseriesDataPoint latest = latestPoint();
    reply.writeRaw64(latest.nanoseconds());
    if (version2)
    {
        // The full double goes out here, while the short form rounds to a float, which would turn
        // 16777217 into 16777216.
        reply.writeRaw64(latest.value);
        reply.writeUint(static_cast<std::uint32_t>(liveValidity(latest)));
    }
    else
        reply.writeRaw32(static_cast<float>(latest.value));
}

ApiCallHandler::Handler TimeseriesStream::delegate(const std::string& path, const std::string& query)
{
    using Member = void (TimeseriesStream::*)(const client::Request&, ApiCallHandler::ResponseBody&);
    // Compiled once, on the first call. The handlers made from these routes hold a shared pointer,
    // so the stream lives until the request is answered.
    static const std::pair<std::regex, Member> routes[] = {
        {std::regex("^partitions/$"), &TimeseriesStream::apiPartitions},
        {std::regex("^data/latest/$"), &TimeseriesStream::apiDataLatest},
    };
    // `member` is captured by initialiser: clang 14 (the fuzz build's compiler) cannot capture a structured
    // binding.
    for (const auto& [expression, member] : routes)
        if (std::regex_match(path, expression))
            return
                [stream = self(), member = member](const client::Request& request, ApiCallHandler::ResponseBody& reply)
            { ((*stream).*member)(request, reply); };

    static const std::regex unitsRoute("^units/(\\d+/)?$");
    std::smatch match;
    if (std::regex_match(path, match, unitsRoute))
    {
        // The group includes the closing slash, which is cut off: "units/1234/" gives "1234",
        // while "units/" leaves the timestamp empty.
        std::optional<std::string> timestamp;
        if (match[1].matched)
            timestamp = match[1].str().substr(0, match[1].length() - 1);
        return [stream = self(), timestamp](const client::Request& request, ApiCallHandler::ResponseBody& reply)
        { stream->apiUnits(request, reply, timestamp); };
    }

    // For "partitions/l-100-hertz/data/L1/5000/" group 1 marks a logged partition, group 2 is the
    // rate 100, group 4 says hertz, and group 8 passes "data/L1/5000/" on to the partition.
    static const std::regex partitionRoute("^partitions/(l-)?(\\d+)-((hertz)|(seconds)|(decimation)|(Event))/(.*)$");
    if (std::regex_match(path, match, partitionRoute))
    {
        const std::uint16_t version = requestedVersion(query);
        const std::int32_t partitionType = match[1].matched ? SampleRate::logged : SampleRate::standard;
        const std::uint32_t rate = parseUint32(match[2].str());
        const std::uint32_t rateType = match[4].matched   ? SampleRate::hertz
                                       : match[5].matched ? SampleRate::seconds
                                       : match[6].matched ? SampleRate::decimation
                                                          : SampleRate::event;
        std::shared_ptr<TimeseriesPartition> partition;
        {
            std::lock_guard lock(partitionMutex);
            // The format version is part of the key, so one rate stored in two formats is two
            // partitions, and the query decides which is meant.
            const auto found = partitions_.find(PartitionKey(SampleRate(rateType, rate, partitionType), version));
            if (found == partitions_.end())
                throw std::out_of_range("invalid unordered_map<K, T> key");
            partition = found->second;
        }
        ApiCallHandler::Handler handler = partition->delegate(match[8].str(), query);
        // The captured partition keeps the object alive as long as its handler; the mutex is no
        // longer held by then.
        return [partition, handler](const client::Request& request, ApiCallHandler::ResponseBody& reply)
        { handler(request, reply); };
    }
    return Stream::delegate(path, query);
}

TimeseriesDataPoint TimeseriesStream::latestPoint() const
{
    return latestPoint_.load();
}

// One thread at a time may store. The sequence is read and raised in separate steps, so two
// writers at once could leave it even while fields are half written.
void TimeseriesStream::LatestPoint::store(const TimeseriesDataPoint& point)
{
    // An odd sequence marks a write in progress. Each field is stored with release order, so a reader that
    // sees any new field also sees the odd sequence before it, and retries.
    const std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    nanoseconds_.store(point.nanoseconds(), std::memory_order_release);
    value_.store(point.value, std::memory_order_release);
    // Packed into one byte so that the three flags change together: a set point with a flag that
    // says valid gives 1 + 2 + 4 = 7, one that says invalid gives 3.
    flags_.store(
        static_cast<std::uint8_t>((point.isSet ? 1 : 0) | (point.validPresent ? 2 : 0) | (point.valid ? 4 : 0)),
        std::memory_order_release);
    // Even again: from 4 the sequence goes to 5 during the write and to 6 here. A reader that sees
    // 6 also sees the fields stored before it.
    sequence_.store(sequence + 2, std::memory_order_release);
}

TimeseriesDataPoint TimeseriesStream::LatestPoint::load() const
{
    for (;;)
    {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        // A write is under way, so the fields may be mixed; the reader yields and starts over.
        if (before % 2 != 0)
        {
            std::this_thread::yield();
            continue;
        }
        TimeseriesDataPoint point;
        point.timestamp = vexa::Timestamp(nanoseconds_.load(std::memory_order_acquire), unixEpoch);
        point.value = value_.load(std::memory_order_acquire);
        const std::uint8_t flags = flags_.load(std::memory_order_acquire);
        // An unchanged sequence proves that the fields belong to one point. Relaxed order is
        // enough, because the acquire loads above cannot be moved behind this one.
        if (sequence_.load(std::memory_order_relaxed) != before)
            continue;
        point.isSet = (flags & 1) != 0;
        point.validPresent = (flags & 2) != 0;
        point.valid = (flags & 4) != 0;
        return point;
    }
}

} // namespace Quennix
