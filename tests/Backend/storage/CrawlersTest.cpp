// Crawlers over stored streams: ranges, merging of partitions, ties, validity columns and the texts of
// their cells.
#include "Backend/storage/Crawler.h"
#include "Backend/storage/Level.h"
#include "Backend/storage/StorageTesting.h"
#include "Backend/storage/ValueFormat.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

// The rates pick the partition, not the spacing: the points below lie 50 or 100 ns apart and are
// crawled by their timestamps.
const SampleRate hz10(SampleRate::hertz, 10);
const SampleRate hz20(SampleRate::hertz, 20);

// Every row of a crawl: "time:cells".
std::vector<std::string> rows(Stream::Crawler& crawler)
{
    // The crawler must have been reset before. Times are taken relative to t0 in unsigned
    // arithmetic, so a row before t0 would show up as a huge number.
    std::vector<std::string> out;
    while (!crawler.isComplete())
    {
        out.push_back(std::to_string(crawler.currentTime() - t0) + ":" + crawler.currentText(true));
        crawler.next();
    }
    return out;
}

class Crawlers : public StorageTest
{
};

} // namespace

TEST_F(Crawlers, RangeEndsAreIncludedAndNothingInRangeIsComplete)
{
    auto stream = newStream();
    for (std::uint64_t i = 0; i < 5; ++i)
        stream->addPoint(at(t0 + i * 100), hz10, number(static_cast<double>(i)), ValueFormat::float64, true);
    struct Case
    {
        std::uint64_t start;
        std::uint64_t end;
        std::uint64_t first;
        std::vector<std::string> expected;
    };
    // The points lie at 0, 100, 200, 300 and 400 ns after t0. The range 100 to 300 keeps both of
    // its ends; moving each end inward by 1 ns, to 101 and 299, leaves only 200.
    const Case cases[] = {
        {t0 + 100, t0 + 300, t0 + 100, {"100:1", "200:2", "300:3"}},
        {t0 + 101, t0 + 299, t0 + 200, {"200:2"}},
        {t0, t0 + 1000, t0, {"0:0", "100:1", "200:2", "300:3", "400:4"}},
    };
    for (const Case& c : cases)
    {
        auto crawler = stream->createCrawler(c.start, c.end);
        crawler->reset();
        EXPECT_EQ(crawler->startTime(), c.first);
        // The end is that of the last stored point, even where the requested range stops at t0 +
        // 300.
        EXPECT_EQ(crawler->endTime(), t0 + 400);
        EXPECT_EQ(rows(*crawler), c.expected);
    }
    // The range begins 1 ns after the last point, so reset() finds no row to stand on and throws.
    auto empty = stream->createCrawler(t0 + 401, t0 + 1000);
    try
    {
        empty->reset();
        FAIL() << "a crawl with nothing in range resets";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "Crawler complete");
    }
    EXPECT_TRUE(empty->isComplete());
    EXPECT_THROW(empty->currentTime(), std::runtime_error);
}

TEST_F(Crawlers, PartitionsMergeByTimeAndFlagsGetTheirColumn)
{
    auto stream = newStream();
    // Two partitions overlapping in time: 10 Hz without flags, 20 Hz with them.
    stream->addPoint(at(t0), hz10, number(1), ValueFormat::float64, true);
    stream->addPoint(at(t0), hz20, number(2, true), ValueFormat::float64Valid, true);
    stream->addPoint(at(t0 + 50), hz20, number(3, false), ValueFormat::float64Valid, true);
    stream->addPoint(at(t0 + 100), hz10, number(4), ValueFormat::float64, true);
    // From 0 to the largest 64-bit value, so no point is cut off by the range.
    auto crawler = stream->createCrawler(0, ~std::uint64_t{0});
    crawler->reset();
    EXPECT_TRUE(crawler->hasValidColumn());
    EXPECT_EQ(crawler->headerText(true), "node-1:ch1,node-1:ch1:valid");
    EXPECT_EQ(crawler->headerText(false), "node-1:ch1");
    EXPECT_EQ(crawler->sampleRateText(false), "10Hz 20Hz");
    // Asked for the validity column, the text names just the 20 Hz partition, since the 10 Hz one
    // stores no flags.
    EXPECT_EQ(crawler->sampleRateText(true), "20Hz");
    // One comma stands for two empty cells, the value's and the flag's, so rows without this
    // stream stay aligned.
    EXPECT_EQ(crawler->emptyText(true), ",");
    const auto info = crawler->channelInfo({1, 2, 3, 4, 12}, true);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0][0].second, "node-1:ch1");
    EXPECT_EQ(info[1][1].second, "ValidFlag");
    EXPECT_EQ(info[1][2].second, "20Hz");
    EXPECT_EQ(info[0][3].second, "");
    EXPECT_EQ(info[0][4].second, "10.000000Hz") << "half the rate of the last partition in crawl order";
    // Equal times keep the partition list's order.
    EXPECT_EQ(rows(*crawler), (std::vector<std::string>{"0:1,", "0:2,1", "50:3,0", "100:4,"}));
}

// An export started right after the points arrived: they still wait in the level's buffer for its writer.
TEST_F(Crawlers, PointsStillBufferedAreCrawled)
{
    // An hour keeps the background writer from emptying the buffer during the test; with a short
    // delay the points might already be in the file.
    Level::setWriterDelay(std::chrono::hours(1));
    auto stream = newStream();
    for (std::uint64_t i = 0; i < 3; ++i)
        stream->addPoint(at(t0 + i * 100), hz10, number(static_cast<double>(i)), ValueFormat::float64, true);
    auto crawler = stream->createCrawler(t0, t0 + 1000);
    crawler->reset();
    EXPECT_EQ(rows(*crawler), (std::vector<std::string>{"0:0", "100:1", "200:2"}));
    // The delay is set for the whole process and would otherwise carry over into later tests.
    Level::setWriterDelay(std::chrono::seconds(10));
}
