// A channel's stored time series: every scalar value a device delivers for the channel passes through it.
// It picks (or creates) the partition of the value's rate and format, keeps time order (a point that is
// not newer than its partition's last one is stored 1 µs after it), stores a downloaded sample that was
// received live only once (LiveSamples.h), keeps the latest point and the
// stream's units, and while the page watches queues the point, so that one live-data item carries
// everything new to the page's stream model.
//
// Routes below the stream ("streams/timeseries/"): "partitions/", "data/latest/", "units/[<ns>/]",
// "partitions/<rate text>/data/L<n>/<block>/?version=<format>" (a level's history block) and "flow/".
//
// Times are kept on the 1970 epoch: intake converts a time of another epoch (the GPS epoch) first.
// Locks: see Stream.h. The feeding thread alone writes the intake cache and a partition's pyramid.
#pragma once

#include "Backend/storage/DataPoints.h"
#include "Backend/storage/LiveSamples.h"
#include "Backend/storage/Stream.h"
#include "Backend/storage/TimeseriesPartition.h"
#include "Backend/storage/Unit.h"
#include "Backend/storage/ValidatedDataPoint.h"

#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Quennix
{

class TimeseriesStream : public Stream
{
public:
    // Backend/storage/TimeseriesCrawler.h
    class Crawler;

    // Without a unit the stream starts with a pending linear unit at time 0.
    TimeseriesStream(std::int64_t id, const StreamOwner& owner, std::shared_ptr<Unit> currentUnit = nullptr);
    // Stops the writers, so nothing buffered is lost.
    ~TimeseriesStream() override;

    // One sampled value of the channel, from the device's data thread. `identity` says the channel's
    // values come with an identity unit (rather than a linear one). A point its partition refuses is
    // dropped; a value that is no number throws vexa::Error_BadDataType.
    void addPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& value,
                  std::uint16_t format, bool identity);
    // Registers a partition; a key already present throws std::runtime_error "Partition already exists.".
    // The stream's first partition while running (not `loaded`) adds a new-partition activity event.
    void newPartition(bool loaded, const std::shared_ptr<TimeseriesPartition>& partition);

    void updateEndTime(SqliteWrap::Database& database) override;
    // "timeseries", the length-prefixed units block (writeUnits), and whether the stream has a partition.
    void writeType(Xdr& reply) override;
    vexa::Timestamp endTime() override;
    void stopWriters() override;
    // The partitions with their restored pyramids (latestPoint follows the newest one), then the current
    // unit. A database failure ends the process.
    void initFromDB() override;
    void apiPartitions(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;
    void apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;
    std::unique_ptr<Stream::Crawler> createCrawler(std::uint64_t start, std::uint64_t end) override;
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // Units (TimeseriesStreamUnits.cpp).
    // A unit of the stream from `nanoseconds` on; written only when it differs from the newest row with
    // the same logged flag. A database failure ends the process.
    void addUnit(std::uint64_t nanoseconds, std::int32_t stored, std::int32_t preferred, float slope, float offset,
                 Unit::Type type, bool logged = false);
    // The device reported the unit of its data: pending rows become stored ones, and a pending current
    // unit becomes a stored one that the next push announces.
    static void updatePendingUnit(TimeseriesStream& stream, std::int32_t stored, std::int32_t preferred, float slope,
                                  float offset);
    // The data switched between identity and linear calibration at `time`.
    void resetCurrentUnit(bool identity, const vexa::Timestamp& time);
    // The newest unit row becomes the current unit.
    void loadCurrentUnit();
    bool isNewUnit(std::int32_t stored, std::int32_t preferred, float slope, float offset, int type, bool logged);
    // A u32 count, then per stored unit of the stream and of the stream it is derived from: stored,
    // preferred, timestamp (hyper), slope, offset (floats), logged (bool).
    void writeUnits(Xdr& out);
    // "units/" (GET) and "units/<ns>/" (POST, DELETE).
    void apiUnits(const client::Request& request, ApiCallHandler::ResponseBody& reply,
                  const std::optional<std::string>& timestampText);

    std::shared_ptr<Unit> currentUnit() const;
    TimeseriesDataPoint latestPoint() const;
    // In the order they were added.
    std::vector<std::shared_ptr<TimeseriesPartition>> partitionList() const;

protected:
    bool liveDataWaiting() override;
    // The points that arrived, with the units that changed (every unit in the first after the page starts
    // watching).
    std::string takeLiveData() override;

private:
    std::shared_ptr<TimeseriesStream> self();
    TimeseriesPartition& intakePartition(const SampleRate& rate, std::uint16_t format, const vexa::Timestamp& time);
    void queueLivePoint(const TimeseriesDataPoint& point, const SampleRate& rate);
    void initPartitionFromDB();
    // The units the push sends after the page starts watching; needs the database lock.
    boost::json::array unitsFromDatabase();
    // Each readable stored unit of the stream, then those of its source stream (the flag); a row that
    // cannot be read is reported and skipped. Needs the database lock.
    template <typename Visit> void forEachStoredUnit(Visit&& visit);
    // A calibration that is not a number is never stored: the channel keeps its unit and the log says why.
    void reportUncalibrated(float slope, float offset) const;
    void setCurrentUnit(std::shared_ptr<Unit> unit);
    void queueUnit(const std::shared_ptr<Unit>& unit);
    // A stored unit row changed: the next push sends the stream's units as stored, so that a page that watches
    // converts the next points as the stored data have them. Called with the database lock held.
    void reloadLiveUnits();
    void resetLiveBuffer();

    // partitionMutex
    std::unordered_map<PartitionKey, std::shared_ptr<TimeseriesPartition>, PartitionKeyHash> partitions_;
    std::vector<std::shared_ptr<TimeseriesPartition>> partitionOrder_;

    // flowMutex
    vexa::SampleRate liveRate_;
    std::deque<LivePoint> livePoints_;
    std::vector<std::shared_ptr<Unit>> liveUnits_;
    // Set from the start, so that a page that starts watching before any push ran still gets every unit.
    bool reloadUnits_ = true;

    // The transmitted samples a downloaded log is matched against.
    LiveSamples liveSamples_;

    // The feeding thread's cache of the partition of its last point.
    struct IntakeCache
    {
        std::uint32_t rateType = 0;
        std::uint32_t rate = 0;
        std::int32_t partitionType = 0;
        std::uint16_t format = 0;
        std::shared_ptr<TimeseriesPartition> partition;
    } intake_;

    // The last point received: written by the feeding thread (or the loader), read by request threads. A
    // sequence lock, so intake never waits and a reader never sees half a point.
    class LatestPoint
    {
    public:
        void store(const TimeseriesDataPoint& point);
        TimeseriesDataPoint load() const;

    private:
        std::atomic<std::uint64_t> sequence_{0};
        std::atomic<std::uint64_t> nanoseconds_{0};
        std::atomic<double> value_{std::numeric_limits<double>::quiet_NaN()};
        std::atomic<std::uint8_t> flags_{0};
    } latestPoint_;

    mutable std::recursive_mutex unitMutex;
    std::shared_ptr<Unit> currentUnit_;
    // currentUnit_'s isIdentity, for intake to test without unitMutex.
    std::atomic<bool> currentIsIdentity_{false};
};

} // namespace Quennix
