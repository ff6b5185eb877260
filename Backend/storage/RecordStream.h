// What the histogram and matrix streams share (Backend/storage/HistogramStream.h, MatrixStream.h): their
// partitions by key (the rate's text, for matrices with the format), in the order they came, the partition
// list and history routes, end times, writers and loading.
//
// Routes below the stream: "partitions/" (version 1 of the partition list), "data/latest/",
// "partitions/<key>/data/L1/<block µs>/" and the base's "flow/". A key that names no partition, a level
// that does not exist and a block time beyond the nanosecond range answer the kind's not found (404-010
// for histograms, 404-005 for matrices).
//
// Locks: see Stream.h. The latest point and the live queue are guarded by flowMutex.
#pragma once

#include "Backend/storage/DataPoints.h"
#include "Backend/storage/RecordPartition.h"
#include "Backend/storage/Stream.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Quennix
{

class RecordStream : public Stream
{
public:
    // Stops the writers, so nothing buffered is lost.
    ~RecordStream() override;

    // Registers a partition. At run time a key already present throws std::runtime_error "Partition already
    // exists." and the stream's first partition adds a new-partition activity event; when loading, the
    // partition already held for the key stays.
    void newPartition(const std::shared_ptr<RecordPartition>& partition, bool fromDatabase);

    void updateEndTime(SqliteWrap::Database& database) override;
    // The type name.
    void writeType(Xdr& reply) override;
    vexa::Timestamp endTime() override;
    void stopWriters() override;
    void apiPartitions(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // In the order they were added.
    std::vector<std::shared_ptr<RecordPartition>> partitionList() const;

protected:
    RecordStream(std::int64_t id, const StreamOwner& owner, std::uint16_t type);

    // The partition of the key, created with its row (start time `time`) when missing.
    std::shared_ptr<RecordPartition> partitionFor(const SampleRate& keyRate, std::uint16_t format,
                                                  const vexa::Timestamp& time);
    virtual std::shared_ptr<RecordPartition> createPartition(const SampleRate& keyRate, std::uint16_t format,
                                                             const vexa::Timestamp& time) = 0;
    // The key and the rest of the path when `path` is a partition path of the kind; a number that does not
    // fit throws std::out_of_range.
    virtual std::optional<std::pair<PartitionKey, std::string>> partitionPath(const std::string& path,
                                                                              const std::string& query) const = 0;
    // The rate type the partition list shows.
    virtual std::uint32_t listedRateType(const SampleRate& rate) const = 0;
    // Registers a loaded partition and reads its level 1: the last stored point, or null.
    std::shared_ptr<DataPoint> loadPartition(const std::shared_ptr<RecordPartition>& partition);
    std::shared_ptr<RecordStream> self() { return std::static_pointer_cast<RecordStream>(shared_from_this()); }

private:
    // partitionMutex
    std::unordered_map<PartitionKey, std::shared_ptr<RecordPartition>, PartitionKeyHash> partitions_;
    std::vector<std::shared_ptr<RecordPartition>> partitionOrder_;
};

} // namespace Quennix
