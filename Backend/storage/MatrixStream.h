// A channel's stored matrices and vectors (an inertial device's matrix fields): every matrix goes to the
// partition of its rate, dimensions and format, is kept as the latest point and, while the page watches,
// queued for one push per UI round. A matrix that is not newer than its partition's last one is dropped
// quietly; it stays the latest point.
#pragma once

#include "Backend/storage/RecordStream.h"
#include "Backend/storage/ValidatedDataPoint.h"

#include <deque>

namespace Quennix
{

class MatrixStream : public RecordStream
{
public:
    // Backend/storage/MatrixCrawler.h
    class Crawler;

    MatrixStream(std::int64_t id, const StreamOwner& owner);
    ~MatrixStream() override;

    // One matrix of the channel, from the device's data thread; `format` is the record format (1 float,
    // 2 double, 3 and 4 the same with a validity word; others store nothing). A value that is no matrix
    // throws vexa::Error_BadDataType.
    void addPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& value,
                  std::uint16_t format);

    // The partitions of the partitions table (formats 1 to 4, NULL counting as 1) and the latest stored
    // point. A database failure ends the process.
    void initFromDB() override;
    void apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;
    std::unique_ptr<Stream::Crawler> createCrawler(std::uint64_t start, std::uint64_t end) override;

    MatrixDataPoint latestPoint() const;

protected:
    bool liveDataWaiting() override;
    // {"matrixseries": [...]} of the queued points, each with its own shape.
    std::string takeLiveData() override;
    std::shared_ptr<RecordPartition> createPartition(const SampleRate& keyRate, std::uint16_t format,
                                                     const vexa::Timestamp& time) override;
    std::optional<std::pair<PartitionKey, std::string>> partitionPath(const std::string& path,
                                                                      const std::string& query) const override;
    std::uint32_t listedRateType(const SampleRate& rate) const override { return rate.rateType(); }

private:
    struct LivePoint
    {
        std::uint64_t nanoseconds;
        LiveValidity validity;
        std::uint16_t rows;
        std::uint16_t columns;
        std::vector<double> values;
    };

    // flowMutex
    std::deque<LivePoint> livePoints_;
    MatrixDataPoint latest_;
};

} // namespace Quennix
