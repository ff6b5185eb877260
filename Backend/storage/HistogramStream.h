// A channel's stored histograms (a wireless node's structural-health histograms): every histogram goes to
// the partition of its rate and bin shape (count, start and width of the bins as the key's text prints
// them), is kept as the latest point and, while the page watches, queued for one push per UI round.
// A histogram that is not newer than its partition's last one is dropped quietly; it stays the latest point.
#pragma once

#include "Backend/storage/RecordStream.h"
#include "Backend/storage/ValidatedDataPoint.h"

#include <deque>

namespace Quennix
{

class HistogramStream : public RecordStream
{
public:
    // Backend/storage/HistogramCrawler.h
    class Crawler;

    HistogramStream(std::int64_t id, const StreamOwner& owner);
    ~HistogramStream() override;

    // One histogram of the channel (a structural-health value), from the device's data thread. A value that
    // holds no histogram throws vexa::Error_BadDataType.
    void addPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& value);

    // The partitions of the partitions table (format 1, or NULL, only) and the latest stored point. A
    // database failure ends the process.
    void initFromDB() override;
    void apiDataLatest(const client::Request& request, ApiCallHandler::ResponseBody& reply) override;
    std::unique_ptr<Stream::Crawler> createCrawler(std::uint64_t start, std::uint64_t end) override;

    HistogramDataPoint latestPoint() const;

protected:
    bool liveDataWaiting() override;
    // {"histogramseries": [...]} of the queued points, each with its own shape.
    std::string takeLiveData() override;
    std::shared_ptr<RecordPartition> createPartition(const SampleRate& keyRate, std::uint16_t format,
                                                     const vexa::Timestamp& time) override;
    std::optional<std::pair<PartitionKey, std::string>> partitionPath(const std::string& path,
                                                                      const std::string& query) const override;
    std::uint32_t listedRateType(const SampleRate& rate) const override;

private:
    struct LivePoint
    {
        std::uint64_t nanoseconds;
        HistogramParameters parameters;
        std::vector<double> bins;
    };

    // flowMutex
    std::deque<LivePoint> livePoints_;
    HistogramDataPoint latest_;
};

} // namespace Quennix
