/*
 * Stores a channel's histograms, keeps the latest one and queues new ones for the page. An
 * incoming value is converted, remembered as latest, stored in the partition for its rate and bin
 * shape, and only then queued; takeLiveData later empties the queue into one JSON message.
 * flowMutex guards the latest point and the queue, which the data thread and the readers share. At
 * start initFromDB rebuilds the partitions and the latest point from the database.
 */
#include "Backend/storage/HistogramStream.h"

#include "Backend/FatalError.h"
#include "Backend/RequestParams.h"
#include "Backend/constants/JsonText.h"
#include "Backend/storage/HistogramCrawler.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/Unit.h"
#include "vexa/core/Log.h"

#include <boost/json/array.hpp>

#include <cmath>
#include <regex>

namespace Quennix
{

namespace
{

constexpr auto unixEpoch = vexa::Timestamp::EPOCH_UNIX;

// Throws for a value of another type, which in addPoint happens before the latest point or a
// partition has changed.
vexa::Histogram histogramOf(const ValidatedDataPoint& value)
{
    if (value.storedAs() == vexa::valueType_StructuralHealth)
        return value.as_StructuralHealth().histogram;
    throw vexa::Error_BadDataType();
}

// JSON has no NaN or infinity, so these become null.
boost::json::value jsonNumber(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

} // namespace

HistogramStream::HistogramStream(std::int64_t id, const StreamOwner& owner) : RecordStream(id, owner, histogram) {}

void HistogramStream::addPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& value)
{
    // Moved to the 1970 epoch first, so that stored points, the latest point and the end time
    // compare on one scale.
    const vexa::Timestamp at(time.nanoseconds(unixEpoch), unixEpoch);
    const HistogramDataPoint point = makeHistogramPoint(at, histogramOf(value));
    {
        // The lock covers only this copy: readers of the latest point need not wait for the
        // partition's work below.
        std::lock_guard lock(flowMutex);
        latest_ = point;
    }
    const HistogramSampleRate key(SampleRate(rate, SampleRate::standard), point.parameters);
    try
    {
        // Storing comes before queueing: when the partition refuses the point with
        // std::out_of_range, the queue is skipped and the page gets no point that was not stored.
        partitionFor(key, 1, at)->addPoint(point);
        std::lock_guard lock(flowMutex);
        // With several partitions, a point can be new to its own and still lie before the stream's
        // end. Such a point is stored but not pushed.
        if (flowOn_ && point.nanoseconds() >= endTime().nanoseconds(unixEpoch))
            livePoints_.push_back(
                {point.nanoseconds(), point.parameters, std::vector<double>(point.begin(), point.end())});
    }
    catch (const std::out_of_range&)
    {
        // Not newer than the partition's last point: dropped.
    }
}

HistogramDataPoint HistogramStream::latestPoint() const
{
    std::lock_guard lock(flowMutex);
    return latest_;
}

HistogramStream::~HistogramStream()
{
    // Called here, while the queue and this class's overrides still exist; by the time a base
    // destructor runs, both are gone.
    closeLiveData();
}

bool HistogramStream::liveDataWaiting()
{
    std::lock_guard lock(flowMutex);
    // Points queued before the page stopped watching are thrown away, so they do not turn up when
    // it watches again.
    if (!flowOn_)
        livePoints_.clear();
    return !livePoints_.empty();
}

std::string HistogramStream::takeLiveData()
{
    boost::json::array series;
    {
        // Held from the reading of the queue to its clearing: a point added in between would
        // otherwise be cleared without being sent. The text is written after the lock is released.
        std::lock_guard lock(flowMutex);
        if (!flowOn_)
            livePoints_.clear();
        if (livePoints_.empty())
            return "";
        for (const LivePoint& live : livePoints_)
        {
            boost::json::array bins;
            for (const double count : live.bins)
                bins.push_back(count);
            series.push_back({{"timestamp", timestampJson(live.nanoseconds)},
                              {"histogramBinsSize", jsonNumber(live.parameters.binsSize)},
                              {"histogramBinsStart", jsonNumber(live.parameters.binsStart)},
                              {"bins", std::move(bins)}});
        }
        livePoints_.clear();
    }
    boost::json::object message;
    message["histogramseries"] = std::move(series);
    return writeJsonText(message);
}

void HistogramStream::apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireHttpMethod(request, HttpMethod::Get);
    // One copy for the whole reply, so that time, shape and counts belong to the same histogram
    // even if a new one arrives meanwhile. The number of counts goes ahead of them, as their
    // length varies.
    const HistogramDataPoint latest = latestPoint();
    reply.writeRaw64(latest.nanoseconds());
    reply.writeRaw64(latest.parameters.binsStart);
    reply.writeRaw64(latest.parameters.binsSize);
    reply.writeRaw32(static_cast<std::uint32_t>(latest.size()));
    for (const std::uint32_t count : latest)
        reply.writeRaw32(count);
}

std::shared_ptr<RecordPartition> HistogramStream::createPartition(const SampleRate& keyRate, std::uint16_t,
                                                                  const vexa::Timestamp& time)
{
    // The cast needs keyRate to be a HistogramSampleRate, which is what addPoint passes to
    // partitionFor.
    return database_.newHistogramPartition(static_cast<const HistogramSampleRate&>(keyRate), time, id(), folder_);
}

std::uint32_t HistogramStream::listedRateType(const SampleRate& rate) const
{
    return rate.rateType() == vexa::SampleRate::rateType_hertz ? 1u : 0u;
}

std::optional<std::pair<PartitionKey, std::string>> HistogramStream::partitionPath(const std::string& path,
                                                                                   const std::string&) const
{
    // Example: "partitions/10-hertz-8-0-2.5/info" gives rate 10, 8 bins, start 0, width 2.5 and
    // the rest "info". Group 3 matches only for hertz, so its absence means seconds.
    static const std::regex route("^partitions/(\\d+)-((hertz)|(seconds))-(\\d+)-([\\d.]+(?:e[-+]?\\d+)?)-"
                                  "([\\d.]+(?:e[-+]?\\d+)?)/(.*)$");
    std::smatch match;
    if (!std::regex_match(path, match, route))
        return std::nullopt;
    const std::uint32_t rate = parseUint32(match[1].str());
    const std::uint32_t bins = parseUint32(match[5].str());
    // Without this check the cast would wrap 65537 bins to 1 and the path would name a different
    // partition.
    if (bins > std::numeric_limits<std::uint16_t>::max())
        throw std::out_of_range("stoul argument out of range");
    const double binsStart = std::stod(match[6].str());
    const double binsSize = std::stod(match[7].str());
    const HistogramSampleRate key(SampleRate(match[3].matched ? SampleRate::hertz : SampleRate::seconds, rate),
                                  HistogramParameters(static_cast<std::uint16_t>(bins), binsStart, binsSize));
    // The same format number 1 that addPoint uses, so the path finds the partitions created there.
    return std::make_pair(PartitionKey(key, 1), match[8].str());
}

void HistogramStream::initFromDB()
{
    struct Row
    {
        std::int64_t id;
        HistogramSampleRate rate;
        std::uint64_t startTime;
        bool hasData;
        std::int64_t format;
    };
    // Rows are copied out first, so that the query and the database lock are finished before the
    // partitions, which are given the database themselves, get built.
    std::vector<Row> rows;
    {
        std::lock_guard lock(database_.lock());
        try
        {
            SqliteWrap::Statement query = database_.database().prepare(
                "SELECT partition_id, rate, ratetype, startTime, histogramBinsNum, histogramBinsStart, "
                "histogramBinsSize, hasData, format FROM partitions WHERE stream_id = ?;");
            query.bindInt64(1, id());
            while (query.tryStep().hasRow())
            {
                const SqliteWrap::Row row = query.row();
                const SampleRate rate(static_cast<std::uint32_t>(row.getInt(2)),
                                      static_cast<std::uint32_t>(row.getInt64(1)));
                const HistogramParameters parameters(static_cast<std::uint16_t>(row.getInt64(4)), row.getDouble(5),
                                                     row.getDouble(6));
                // NULL columns get defaults: no hasData counts as no data, no format as format 1.
                rows.push_back({row.getInt64(0), HistogramSampleRate(rate, parameters),
                                static_cast<std::uint64_t>(row.getInt64(3)), !row.isNull(7) && row.getInt64(7) != 0,
                                row.isNull(8) ? 1 : row.getInt64(8)});
            }
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in HistogramChannel::initFromDB : ") + error.what());
        }
    }
    for (const Row& row : rows)
    {
        if (row.format != 1)
            continue;
        // Inside the loop, so that one partition that fails to load is logged and the others still
        // load.
        try
        {
            auto partition = std::make_shared<HistogramPartition>(
                row.id, row.rate, vexa::Timestamp(row.startTime, unixEpoch), row.hasData, folder_, database_);
            const auto last = std::static_pointer_cast<HistogramDataPoint>(loadPartition(partition));
            std::lock_guard lock(flowMutex);
            // Rows come in no fixed order, so the newest last point over all partitions is kept; a
            // partition without one yields null and is passed over.
            if (last && last->nanoseconds() > latest_.nanoseconds())
                latest_ = *last;
        }
        catch (const std::exception& error)
        {
            vexa::log::error("A histogram partition of " + sensorName_ + " " + channelName_ +
                             " could not be loaded: " + error.what());
        }
    }
}

std::unique_ptr<Stream::Crawler> HistogramStream::createCrawler(std::uint64_t start, std::uint64_t end)
{
    stopWriters();
    // The stream must already be owned by a shared_ptr, or shared_from_this throws.
    return std::make_unique<Crawler>(std::static_pointer_cast<HistogramStream>(shared_from_this()), start, end);
}

} // namespace Quennix
