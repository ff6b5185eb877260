/*
 * Takes in a channel's matrices, stores them through partitions and serves them as latest point,
 * live push and crawler. A new point first becomes latest_, then goes to the partition of its
 * rate, shape and format, and is queued for the live push only if the partition accepted it.
 * flowMutex guards latest_ and the live queue, which the data thread fills and takeLiveData
 * empties. At start-up initFromDB rebuilds the partitions from their table rows and picks the
 * newest stored point as latest_.
 */
#include "Backend/storage/MatrixStream.h"

#include "Backend/FatalError.h"
#include "Backend/RequestParams.h"
#include "Backend/constants/JsonText.h"
#include "Backend/storage/MatrixCrawler.h"
#include "Backend/storage/MatrixFile.h"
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

boost::json::value jsonNumber(double value)
{
    // JSON has no NaN or infinity, so such elements are sent as null.
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

std::vector<double> valuesOf(const MatrixDataPoint& point)
{
    std::vector<double> values(point.count());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = point.element(i);
    return values;
}

} // namespace

MatrixStream::MatrixStream(std::int64_t id, const StreamOwner& owner) : RecordStream(id, owner, matrix) {}

void MatrixStream::addPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& value,
                            std::uint16_t format)
{
    // Rebased to the Unix epoch, since the nanosecond counts compared, stored and sent below are
    // all read in that epoch.
    const vexa::Timestamp at(time.nanoseconds(unixEpoch), unixEpoch);
    // Conversion comes before any state changes: a value that is no matrix throws here and leaves
    // latest_ and the partitions as they were.
    const MatrixDataPoint point = makeMatrixPoint(at, value.as_Matrix(), value.validity());
    {
        std::lock_guard lock(flowMutex);
        latest_ = point;
    }
    // The dimensions are part of the key, so a channel that switches from 3x1 to 3x3 continues in
    // another partition, which keeps the record size within one partition fixed.
    const MatrixSampleRate key(SampleRate(rate, SampleRate::standard), MatrixParameters(point.rows, point.columns));
    try
    {
        // Stored without holding flowMutex, so readers of latest_ do not wait for the partition. A
        // point the partition refuses throws and so never reaches the live queue.
        partitionFor(key, format, at)->addPoint(point);
        std::lock_guard lock(flowMutex);
        // A partition of another rate or shape may already be further ahead. A point behind the
        // end time of the whole stream is then stored but not pushed.
        if (flowOn_ && point.nanoseconds() >= endTime().nanoseconds(unixEpoch))
            livePoints_.push_back(
                {point.nanoseconds(), liveValidity(point), point.rows, point.columns, valuesOf(point)});
    }
    catch (const std::out_of_range&)
    {
        // Not newer than the partition's last point: dropped.
    }
}

MatrixDataPoint MatrixStream::latestPoint() const
{
    // Returns a copy made under the lock, so a caller sees one whole point even if addPoint
    // replaces it meanwhile.
    std::lock_guard lock(flowMutex);
    return latest_;
}

MatrixStream::~MatrixStream()
{
    // Has to happen in this destructor: once it ends, livePoints_ and this class's overrides of
    // the live-data methods are gone for the base class.
    closeLiveData();
}

bool MatrixStream::liveDataWaiting()
{
    std::lock_guard lock(flowMutex);
    // Points left over from before the flow was switched off are dropped instead of being pushed
    // late.
    if (!flowOn_)
        livePoints_.clear();
    return !livePoints_.empty();
}

std::string MatrixStream::takeLiveData()
{
    boost::json::array series;
    {
        std::lock_guard lock(flowMutex);
        // Tested again because the lock was free since liveDataWaiting, and the flow may have been
        // switched off in between.
        if (!flowOn_)
            livePoints_.clear();
        if (livePoints_.empty())
            return "";
        for (const LivePoint& live : livePoints_)
        {
            boost::json::array rows;
            for (std::size_t r = 0; r < live.rows; ++r)
            {
                boost::json::array row;
                // Elements lie row by row: with 3 columns, row 1 and column 2 read values[1 * 3 +
                // 2], the sixth element.
                for (std::size_t c = 0; c < live.columns; ++c)
                    row.push_back(jsonNumber(live.values[r * live.columns + c]));
                rows.push_back(std::move(row));
            }
            series.push_back({{"timestamp", timestampJson(live.nanoseconds)},
                              {"valid", static_cast<int>(live.validity)},
                              {"matrixRows", live.rows},
                              {"matrixColumns", live.columns},
                              {"value", std::move(rows)}});
        }
        // Cleared under the same lock that covered the copying, so a point added by the data
        // thread is either in this message or waits for the next one.
        livePoints_.clear();
    }
    boost::json::object message;
    message["matrixseries"] = std::move(series);
    return writeJsonText(message);
}

void MatrixStream::apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    requireHttpMethod(request, HttpMethod::Get);
    // One copy feeds both the header and the elements, so the dimensions match the values that
    // follow. A 2x2 matrix gives 8 + 3 * 4 + 4 * 8 = 52 bytes.
    const MatrixDataPoint latest = latestPoint();
    reply.writeRaw64(latest.nanoseconds());
    reply.writeRaw32(static_cast<std::uint32_t>(liveValidity(latest)));
    reply.writeRaw32(latest.rows);
    reply.writeRaw32(latest.columns);
    for (const double value : valuesOf(latest))
        reply.writeRaw64(value);
}

std::shared_ptr<RecordPartition> MatrixStream::createPartition(const SampleRate& keyRate, std::uint16_t format,
                                                               const vexa::Timestamp& time)
{
    // The cast is unchecked: the key must have been built as a MatrixSampleRate, as addPoint does.
    return database_.newMatrixPartition(static_cast<const MatrixSampleRate&>(keyRate), time, id(), folder_, format);
}

std::optional<std::pair<PartitionKey, std::string>> MatrixStream::partitionPath(const std::string& path,
                                                                                const std::string& query) const
{
    // Groups 3 to 6 tell which rate type matched. For example "partitions/100-hertz/3x1/abc" gives
    // rate 100 in hertz, 3 rows, 1 column and the rest "abc". A path of another form yields
    // nullopt, while numbers that are too large throw.
    static const std::regex route("^partitions/(\\d+)-((hertz)|(seconds)|(decimation)|(event))/(\\d+)x(\\d+)/(.*)$");
    std::smatch match;
    if (!std::regex_match(path, match, route))
        return std::nullopt;
    const std::uint16_t format = requestedVersion(query);
    const std::uint32_t rate = parseUint32(match[1].str());
    const std::uint32_t rateType = match[3].matched   ? SampleRate::hertz
                                   : match[4].matched ? SampleRate::seconds
                                   : match[5].matched ? SampleRate::decimation
                                                      : SampleRate::event;
    const std::uint32_t rows = parseUint32(match[7].str());
    const std::uint32_t columns = parseUint32(match[8].str());
    // Checked before narrowing to 16 bits, where 65537 rows would turn into 1 and name a different
    // partition.
    if (rows > std::numeric_limits<std::uint16_t>::max() || columns > std::numeric_limits<std::uint16_t>::max())
        throw std::out_of_range("stoul argument out of range");
    const MatrixSampleRate key(SampleRate(rateType, rate),
                               MatrixParameters(static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(columns)));
    return std::make_pair(PartitionKey(key, format), match[9].str());
}

void MatrixStream::initFromDB()
{
    struct Row
    {
        std::int64_t id;
        MatrixSampleRate rate;
        std::uint64_t startTime;
        bool hasData;
        std::int64_t format;
    };
    // Rows are collected under the database lock and turned into partitions after its release, so
    // loading them does not hold the database.
    std::vector<Row> rows;
    {
        std::lock_guard lock(database_.lock());
        try
        {
            SqliteWrap::Statement query = database_.database().prepare(
                "SELECT partition_id, rate, ratetype, startTime, matrixRows, matrixColumns, hasData, format FROM "
                "partitions WHERE stream_id = ?;");
            query.bindInt64(1, id());
            while (query.tryStep().hasRow())
            {
                const SqliteWrap::Row row = query.row();
                const SampleRate rate(static_cast<std::uint32_t>(row.getInt(2)),
                                      static_cast<std::uint32_t>(row.getInt64(1)));
                const MatrixParameters parameters(static_cast<std::uint16_t>(row.getInt64(4)),
                                                  static_cast<std::uint16_t>(row.getInt64(5)));
                // A NULL hasData counts as no data.
                rows.push_back({row.getInt64(0), MatrixSampleRate(rate, parameters),
                                static_cast<std::uint64_t>(row.getInt64(3)), !row.isNull(6) && row.getInt64(6) != 0,
                                row.isNull(7) ? 1 : row.getInt64(7)});
            }
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in MatrixStream::initFromDB : ") + error.what());
        }
    }
    for (const Row& row : rows)
    {
        // Both tests are needed: a format of 65537 narrows to 1 and would pass isStored, but the
        // full value is above 4.
        if (!MatrixFile::isStored(static_cast<std::uint16_t>(row.format)) || row.format > 4)
            continue;
        // The try block is inside the loop, so a partition that fails to load is logged and the
        // remaining ones still load.
        try
        {
            auto partition = std::make_shared<MatrixPartition>(
                row.id, row.rate, vexa::Timestamp(row.startTime, unixEpoch), row.hasData, folder_, database_,
                static_cast<std::uint16_t>(row.format));
            const auto last = std::static_pointer_cast<MatrixDataPoint>(loadPartition(partition));
            std::lock_guard lock(flowMutex);
            // The query sets no order, so the newest point is found by comparing across
            // partitions. A partition without a last point does not take part.
            if (last && last->nanoseconds() > latest_.nanoseconds())
                latest_ = *last;
        }
        catch (const std::exception& error)
        {
            vexa::log::error("A matrix partition of " + sensorName_ + " " + channelName_ +
                             " could not be loaded: " + error.what());
        }
    }
}

std::unique_ptr<Stream::Crawler> MatrixStream::createCrawler(std::uint64_t start, std::uint64_t end)
{
    stopWriters();
    // shared_from_this requires that a shared_ptr already owns the stream.
    return std::make_unique<Crawler>(std::static_pointer_cast<MatrixStream>(shared_from_this()), start, end);
}

} // namespace Quennix
