// A channel's stored data of one kind (time series, histogram or matrix): a set of partitions, one per
// sample rate at which data arrived, each a pyramid of levels with their files. The base holds what every
// kind shares: the stream's folder and names, the page's live-flow switch and its route "flow/".
//
// What a stream needs of the channel that owns it is a StreamOwner: the channel's folder and names, the
// repository database (for partition, level and unit rows) and the activity store (for the event that
// tells the page a stream has stored data). The channel feeds points with the concrete stream's addPoint
// from one thread at a time, calls pushLiveData in every round of the repository's UI-update thread, and
// calls stopWriters before the stream goes.
//
// Lock order of stream storage, outermost first. A path takes any subset of these locks, in this order,
// never against it:
//   1. a time-series stream's unitMutex
//   2. the repository database lock (StorageDatabase::lock, the repository's dbLock)
//   3. a stream's flowMutex
//   4. a stream's partitionMutex
//   5. a level's lock (its level file's own lock), a lower level's before a higher level's
//   6. DataFile::fileMutex
// The one exception: a level's writer waits for fileMutex with its level's lock released, then only tries
// that lock (and lets both go when the try fails), so a writer waiting for the disk never stops the intake.
// A stream's live-data source lock (LivePushSource) comes before all of these: the page's live push takes
// what waits in the stream under it.
// Leaves, taken with nothing further inside: a stream's latest-point lock, a partition's level-1 link, the
// activity store's locks, the level-row writer's lock. Consequences: a unit change stores its row and queues
// it for the page inside unitMutex; the live push takes the database lock before flowMutex when it reloads
// units; a new partition's row is written with the database lock taken before partitionMutex; a closing bin
// creates the level above with no level lock held; the repository's synchronisation (database lock held)
// reads partitions under partitionMutex.
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/PagePush.h"
#include "Backend/repository/ActivityStore.h"
#include "Backend/repository/DbDevice.h"
#include "Backend/storage/StorageDatabase.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Quennix
{

struct StreamOwner
{
    // <repository>/sensors/<sensor folder>/channels/<channel folder>
    boost::filesystem::path channelFolder;
    std::string sensorName;
    std::string channelName;
    StorageDatabase database;
    ActivityStore& activity;
};

class Stream : public DbDevice, public ApiCallDelegator, public std::enable_shared_from_this<Stream>
{
public:
    // A forward reader over the stored points between two times (Backend/storage/Crawler.h).
    class Crawler;

    // The `type` column of the streams table.
    enum Type : std::uint16_t
    {
        timeseries = 0,
        histogram = 1,
        matrix = 2,
    };

    // "timeseries", "histogram", "matrix": the stream folders and the route segment after "streams/".
    // Anything else throws std::runtime_error "undefined channel type".
    static std::string typeName(std::uint16_t type);
    static std::uint16_t typeFromName(const std::string& name);

    // Creates <channel folder>/streams/<type name>.
    Stream(std::int64_t id, const StreamOwner& owner, std::uint16_t type);
    ~Stream() override;

    // Every partition's end time and data flag into the partitions table; the caller holds the database lock.
    virtual void updateEndTime(SqliteWrap::Database& database) = 0;
    // The stream's description for the page: its type name and what the kind adds.
    virtual void writeType(Xdr& reply) = 0;
    // Sends what arrived since the last call to the page, while the page watches the stream. It goes with the
    // page's live data (Backend/PagePush.h) as the item ["<sensor>", "<channel>", "<type name>", data]: while
    // a push is on its way, what arrives waits and goes with the next one, in order.
    void pushLiveData();
    // The latest end time over all partitions; time 0 without partitions.
    virtual vexa::Timestamp endTime() = 0;
    // Stops every level's writer and flushes its file.
    virtual void stopWriters() = 0;
    // Loads the partitions, their levels and what else the kind keeps from the repository database.
    virtual void initFromDB() = 0;
    // "partitions/" and "data/latest/".
    virtual void apiPartitions(const client::Request& request, ApiCallHandler::ResponseBody& reply) = 0;
    virtual void apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply) = 0;

    // Writes every pending point to the level files, then builds a crawler over [start, end] (nanoseconds)
    // that reads level 1 of every partition.
    virtual std::unique_ptr<Crawler> createCrawler(std::uint64_t start, std::uint64_t end) = 0;

    // The base route "^flow/$"; anything else throws std::out_of_range.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    std::uint16_t type() const { return type_; }
    const boost::filesystem::path& folder() const { return folder_; }
    const std::string& channelName() const { return channelName_; }
    const std::string& sensorName() const { return sensorName_; }
    const StorageDatabase& database() const { return database_; }
    bool flowOn() const { return flowOn_; }

protected:
    // POST: the page watches the stream from now on; the reply is endTime() as an unsigned hyper, from
    // which on the page joins live points to the stored history. DELETE: it stops watching.
    void apiFlow(const client::Request& request, ApiCallHandler::ResponseBody& reply);

    // Whether the page watches and something waits for it; with the flow off, drops what the stream queued.
    virtual bool liveDataWaiting() = 0;
    // The JSON of what waits for the page, taken out of the queue; "" when nothing waits or the flow is off.
    // Called by one pusher at a time, from any thread.
    virtual std::string takeLiveData() = 0;
    // Every concrete stream calls it first in its destructor: after it, no takeLiveData runs or is running.
    void closeLiveData();

    const std::uint16_t type_;
    const boost::filesystem::path folder_;
    const std::string channelName_;
    const std::string sensorName_;
    const StorageDatabase database_;
    ActivityStore& activity_;

    // Guards the concrete stream's partition map.
    mutable std::recursive_mutex partitionMutex;
    // Guards flowOn_'s changes and the concrete stream's live buffer; intake reads flowOn_ without it first.
    mutable std::recursive_mutex flowMutex;
    std::atomic<bool> flowOn_{false};

private:
    const std::shared_ptr<LivePushSource> liveSource_;
};

} // namespace Quennix
