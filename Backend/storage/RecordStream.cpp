/*
 * Keeps a stream's partitions in a map for lookup by key and in a list for their order of arrival,
 * and answers the routes that go through them. Both containers are guarded by partitionMutex and
 * change together in newPartition, which serves new data through partitionFor and stored data
 * through loadPartition. Slow work such as stopping writers, updating end times or reading a level
 * runs on a copied list or pointer, after the mutex is released. Where the database lock is needed
 * too, it is taken first.
 */
#include "Backend/storage/RecordStream.h"

#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "vexa/core/Log.h"

#include <regex>
#include <stdexcept>

namespace Quennix
{

RecordStream::RecordStream(std::int64_t id, const StreamOwner& owner, std::uint16_t type) : Stream(id, owner, type) {}

RecordStream::~RecordStream()
{
    // Handlers may still hold partitions when the stream goes, so the writers are stopped here and
    // not left to the partitions' own end. In a destructor this call runs RecordStream's version,
    // even if a derived class overrides it.
    stopWriters();
}

void RecordStream::newPartition(const std::shared_ptr<RecordPartition>& partition, bool fromDatabase)
{
    // partitionFor calls this with the mutex already held, so partitionMutex has to be recursive.
    std::lock_guard lock(partitionMutex);
    PartitionKey key(partition->getSampleRate(), partition->version());
    if (partitions_.count(key) != 0)
    {
        if (!fromDatabase)
            throw std::runtime_error("Partition already exists.");
        return;
    }
    partitions_.emplace(std::move(key), partition);
    partitionOrder_.push_back(partition);
    // A size of 1 after the insert means this was the stream's first partition.
    if (!fromDatabase && partitions_.size() == 1)
        activity_.addPartitionEvent({sensorName_, channelName_, type_});
}

std::vector<std::shared_ptr<RecordPartition>> RecordStream::partitionList() const
{
    std::lock_guard lock(partitionMutex);
    return partitionOrder_;
}

std::shared_ptr<RecordPartition> RecordStream::partitionFor(const SampleRate& keyRate, std::uint16_t format,
                                                            const vexa::Timestamp& time)
{
    const PartitionKey key(keyRate, format);
    {
        // The usual case, a partition that exists, needs no database lock.
        std::lock_guard lock(partitionMutex);
        if (const auto found = partitions_.find(key); found != partitions_.end())
            return found->second;
    }
    // The row is written with the database lock taken before partitionMutex.
    std::lock_guard databaseLock(database_.lock());
    std::lock_guard lock(partitionMutex);
    // Another thread may have added the key between the two locks. Without this second look a
    // second row would be made for it, and newPartition would throw.
    if (const auto found = partitions_.find(key); found != partitions_.end())
        return found->second;
    std::shared_ptr<RecordPartition> partition = createPartition(keyRate, format, time);
    newPartition(partition, false);
    return partition;
}

std::shared_ptr<DataPoint> RecordStream::loadPartition(const std::shared_ptr<RecordPartition>& partition)
{
    newPartition(partition, true);
    std::shared_ptr<RecordPartition> held;
    {
        std::lock_guard lock(partitionMutex);
        // When the key was already held, this is the earlier partition and not the one passed in,
        // so the level is read into the object the stream really uses.
        held = partitions_.at(PartitionKey(partition->getSampleRate(), partition->version()));
    }
    return held->initLevelsFromDB();
}

void RecordStream::updateEndTime(SqliteWrap::Database& database)
{
    for (const auto& partition : partitionList())
        partition->updateEndTime(database);
}

void RecordStream::writeType(Xdr& reply)
{
    reply.writeString(typeName(type_));
    // The page reads a has-data flag after a matrix stream's name, as after a time series; a histogram has none.
    if (type_ == matrix)
    {
        std::lock_guard lock(partitionMutex);
        // True as soon as a partition exists, even one whose level 1 held no whole record.
        reply.writeBool(!partitions_.empty());
    }
}

vexa::Timestamp RecordStream::endTime()
{
    std::lock_guard lock(partitionMutex);
    // A stream without partitions answers this zero time. Ends are compared as Unix nanoseconds,
    // so partitions with different epochs still order correctly.
    vexa::Timestamp latest(0, vexa::Timestamp::EPOCH_UNIX);
    for (const auto& partition : partitionOrder_)
    {
        const vexa::Timestamp end = partition->endTime();
        if (end.nanoseconds(vexa::Timestamp::EPOCH_UNIX) > latest.nanoseconds(vexa::Timestamp::EPOCH_UNIX))
            latest = end;
    }
    return latest;
}

void RecordStream::stopWriters()
{
    for (const auto& partition : partitionList())
        if (const std::shared_ptr<Level> level1 = partition->level1())
            level1->stop();
}

void RecordStream::apiPartitions(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // The histogram list answers GET only; the matrix list answers any method.
    if (type_ == histogram)
        requireHttpMethod(request, HttpMethod::Get);
    // Held for the whole reply, because the count goes out before the entries and must match them.
    std::lock_guard lock(partitionMutex);
    reply.writeUint(1u);
    reply.writeRaw32(static_cast<std::uint32_t>(partitionOrder_.size()));
    for (const auto& partition : partitionOrder_)
    {
        const SampleRate& rate = partition->getSampleRate();
        reply.writeRaw64(partition->startTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX));
        reply.writeRaw64(partition->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX));
        reply.writeUint(Partition::binFactor);
        reply.writeUint(Partition::pointsPerBlock);
        reply.writeRaw32(listedRateType(rate));
        reply.writeRaw32(rate.value());
        reply.writeUint(0u);
    }
}

ApiCallHandler::Handler RecordStream::delegate(const std::string& path, const std::string& query)
{
    using Member = void (RecordStream::*)(const client::Request&, ApiCallHandler::ResponseBody&);
    // Tried before the partition paths. The member pointers call virtually, so a derived stream's
    // override is the one that runs.
    static const std::pair<std::regex, Member> routes[] = {
        {std::regex("^partitions/$"), &RecordStream::apiPartitions},
        {std::regex("^data/latest/$"), &RecordStream::apiDataLatest},
    };
    for (const auto& [expression, member] : routes)
        if (std::regex_match(path, expression))
            return
                [stream = self(), member = member](const client::Request& request, ApiCallHandler::ResponseBody& reply)
            { ((*stream).*member)(request, reply); };

    const std::uint16_t kind = type_;
    try
    {
        if (const auto found = partitionPath(path, query))
        {
            std::shared_ptr<RecordPartition> partition;
            {
                std::lock_guard lock(partitionMutex);
                // A missing key throws std::out_of_range here and gets the same not-found handler
                // as a number that does not fit or a path the partition refuses.
                partition = partitions_.at(found->first);
            }
            return partition->delegate(found->second, query);
        }
    }
    catch (const std::out_of_range&)
    {
        return [kind](const client::Request&, ApiCallHandler::ResponseBody&) { throwMissingStream(kind); };
    }
    // Reached only when partitionPath finds no partition path; the base then routes or refuses it.
    return Stream::delegate(path, query);
}

} // namespace Quennix
