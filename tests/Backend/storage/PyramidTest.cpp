/*
 * Checks how a stream thins its points into levels and how it serves them back. A point added to
 * the stream enters level 1 of its partition; when a later point reaches the end of a bin, the
 * bin's extremes pass to the level above, which bins them again ten times as wide. Level files are
 * filled by delayed background writers, so a test calls stopWriters before it reads a file, while
 * the history route flushes by itself. Times are written as offsets from t0, and the expected
 * results count on t0 lying on a bin and block boundary.
 */
#include "Backend/storage/TimeseriesFile.h"

#include "Backend/storage/StorageTesting.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

class PyramidTest : public StorageTest
{
protected:
    // The writer delay is shared by all levels in the process, and one test sets it to an hour.
    // Without this reset, tests that run later would inherit that value.
    void TearDown() override
    {
        Level::setWriterDelay(std::chrono::seconds(10));
        StorageTest::TearDown();
    }

    // The points of a level file, as (time after t0 in ns, value).
    std::vector<std::pair<std::uint64_t, double>> levelPoints(const TimeseriesStream& stream, int level,
                                                              std::uint16_t format = 2)
    {
        // Reads from disk, so points still buffered in a level are missing unless the writers were
        // stopped first. Only the first partition is looked at, and the format must be the one the
        // points were added with.
        const fs::path path = stream.partitionList().at(0)->dataFolder() / ("L" + std::to_string(level));
        TimeseriesFile file(path, format);
        std::vector<std::pair<std::uint64_t, double>> points;
        for (const TimeseriesDataPoint& point : file.readPoints(1'000'000))
            points.emplace_back(point.nanoseconds() - t0, point.value);
        return points;
    }

    // The path names a block by a time in microseconds, zero-padded to 17 digits. Even the largest
    // 64-bit nanosecond count has 17 digits after the division by 1000, so the buffer cannot
    // overflow. Nanoseconds below a full microsecond are cut off.
    static std::string blockPath(std::uint64_t nanoseconds, int level = 1)
    {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%017llu", static_cast<unsigned long long>(nanoseconds / 1000));
        return "partitions/100-hertz/data/L" + std::to_string(level) + "/" + digits + "/";
    }
};

using testsupport::eventually;

} // namespace

TEST_F(PyramidTest, A100HertzFeedFillsLevel2Per100MsAndLevel3PerSecond)
{
    auto stream = newStream();
    // 2.5 s; in every 100 ms bin the values run 0 .. 9, so a bin's minimum is its first point, its maximum
    // its last.
    for (int i = 0; i < 250; ++i)
        stream->addPoint(at(t0 + i * 10 * ms), hz100, number(i % 10), 2, true);
    // Flushes every level, so that the files read below are complete.
    stream->stopWriters();

    EXPECT_EQ(levelPoints(*stream, 1).size(), 250u);
    std::vector<std::pair<std::uint64_t, double>> level2;
    for (std::uint64_t bin = 0; bin < 24; ++bin) // the 25th bin is still open
    {
        // Ten points shrink to two: bin 3, for example, gives its minimum at 300 ms and its
        // maximum at 390 ms. The 24 closed bins thus leave 48 points.
        level2.emplace_back(bin * 100 * ms, 0.0);
        level2.emplace_back((bin * 100 + 90) * ms, 9.0);
    }
    EXPECT_EQ(levelPoints(*stream, 2), level2);
    // Per second the extremes of the level-2 points; ties keep the earlier point.
    const std::vector<std::pair<std::uint64_t, double>> level3{{0, 0}, {90 * ms, 9}, {1000 * ms, 0}, {1090 * ms, 9}};
    // Level 3 has closed two bins only. The second closed when the level-2 point at 2000 ms
    // arrived, and the points from 2000 ms on are still in the open bin.
    EXPECT_EQ(levelPoints(*stream, 3), level3);
    // The count runs from the level asked up to the top one: 3 from level 1, but 1 from level 3.
    EXPECT_EQ(stream->partitionList().at(0)->level1()->levelCount(), 3);
    EXPECT_EQ(stream->partitionList().at(0)->findLevel(3)->levelCount(), 1);
    // The rows of the levels above 1 follow from the background.
    EXPECT_TRUE(eventually([&] { return query("SELECT binLevel FROM levels ORDER BY binLevel;") == "1|2|3"; }));

    // The open bins, each level's minimum then maximum.
    const Bytes expected = Bytes()
                               .u32(2)
                               .u32(1)
                               .u32(2)
                               .u64(t0)
                               .u64(t0 + 2490 * ms)
                               .u32(10)
                               .u32(5000)
                               .u32(1)
                               .u32(100)
                               .u32(0)
                               .u32(3)
                               .u32(2)
                               .u64(t0 + 2400 * ms)
                               .f64(0)
                               .u64(t0 + 2490 * ms)
                               .f64(9)
                               .u32(2)
                               .u64(t0 + 2000 * ms)
                               .f64(0)
                               .u64(t0 + 2090 * ms)
                               .f64(9)
                               .u32(2)
                               .u64(t0)
                               .f64(0)
                               .u64(t0 + 90 * ms)
                               .f64(9);
    // The last three groups are the open bins of levels 1, 2 and 3. Level 3 has passed nothing on,
    // so its open bin still spans both of its stored pairs and keeps the earlier one, at t0 and t0
    // + 90 ms.
    EXPECT_EQ(callStream(*stream, "GET", "partitions/"), expected);
}

TEST_F(PyramidTest, APointExactlyAtTheBinEndClosesTheBin)
{
    auto stream = newStream();
    stream->addPoint(at(t0 + 10 * ms), hz100, number(5), 2, true);
    // The first point came at 10 ms, yet the bin ends at 100 ms and not at 110 ms: bins lie on a
    // fixed time grid and do not start at their first point.
    stream->addPoint(at(t0 + 100 * ms - 1), hz100, number(-5), 2, true);
    const auto partition = stream->partitionList().at(0);
    EXPECT_EQ(partition->level1()->levelCount(), 1) << "1 ns before the end closes nothing";

    stream->addPoint(at(t0 + 100 * ms), hz100, number(1), 2, true);
    EXPECT_EQ(partition->level1()->levelCount(), 2);
    // A gap of an hour closes one bin; the empty bins between give nothing.
    stream->addPoint(at(t0 + 3600 * second), hz100, number(2), 2, true);
    stream->stopWriters();
    // The maximum 5 precedes the minimum -5 here, because the extremes are stored in time order.
    // The point at one hour is missing, as it sits in a bin that is still open.
    const std::vector<std::pair<std::uint64_t, double>> level2{{10 * ms, 5}, {100 * ms - 1, -5}, {100 * ms, 1}};
    EXPECT_EQ(levelPoints(*stream, 2), level2);
}

TEST_F(PyramidTest, ABinWhoseExtremesAreOneSamplePassesOnePoint)
{
    auto stream = newStream();
    stream->addPoint(at(t0), hz100, number(3), 2, true);            // alone in its bin
    stream->addPoint(at(t0 + 100 * ms), hz100, number(4), 2, true); // same value twice: the earlier is both
    stream->addPoint(at(t0 + 150 * ms), hz100, number(4), 2, true);
    // Only closes the bin before it; its own bin stays open, so it does not appear in level 2.
    stream->addPoint(at(t0 + 200 * ms), hz100, number(0), 2, true);
    stream->stopWriters();
    const std::vector<std::pair<std::uint64_t, double>> level2{{0, 3}, {100 * ms, 4}};
    EXPECT_EQ(levelPoints(*stream, 2), level2);
}

TEST_F(PyramidTest, OutOfOrderAndDuplicateTimesAreRefusedAndChangeNothing)
{
    auto stream = newStream();
    stream->addPoint(at(t0), hz100, number(1), 2, true);
    stream->addPoint(at(t0 + 20 * ms), hz100, number(2), 2, true);
    const auto partition = stream->partitionList().at(0);
    stream->stopWriters();
    // Taken after a flush, so the later comparison sees any byte a refused point would add.
    const std::vector<unsigned char> before = fileBytes(partition->dataFolder() / "L1");

    // An equal time and an earlier one. The points go straight to the partition, because the
    // stream would move them to a later time before storing.
    for (const std::uint64_t time : {t0 + 20 * ms, t0 + 10 * ms})
    {
        try
        {
            partition->addPoint(TimeseriesDataPoint(at(time), 9));
            ADD_FAILURE() << "accepted " << time;
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "cannot handle out of order or duplicate data");
        }
    }
    stream->stopWriters();
    EXPECT_EQ(partition->endTime().nanoseconds(), t0 + 20 * ms);
    EXPECT_EQ(fileBytes(partition->dataFolder() / "L1"), before);

    // The stream stores such a point 1 µs after the last one instead.
    stream->addPoint(at(t0 + 20 * ms), hz100, number(3), 2, true);
    // The shift counts from the last stored point, itself already shifted: 5 ms becomes 20 ms + 2
    // µs, not 20 ms + 1 µs.
    stream->addPoint(at(t0 + 5 * ms), hz100, number(4), 2, true);
    stream->stopWriters();
    const std::vector<std::pair<std::uint64_t, double>> level1{
        {0, 1}, {20 * ms, 2}, {20 * ms + 1000, 3}, {20 * ms + 2000, 4}};
    EXPECT_EQ(levelPoints(*stream, 1), level1);
    EXPECT_EQ(stream->latestPoint().nanoseconds(), t0 + 20 * ms + 2000);
}

// Points at a logged rate are dropped when their time is not after the last stored one, where
// points of the plain rate are moved by 1 µs. The second download therefore adds nothing, and six
// points remain.
TEST_F(PyramidTest, LoggedPointsAlreadyStoredAreNotStoredAgain)
{
    auto stream = newStream();
    const SampleRate logged(SampleRate::hertz, 100, SampleRate::logged);
    // The same log downloaded twice, then one that goes on from where it ended.
    for (int download = 0; download < 2; ++download)
        for (int i = 0; i < 5; ++i)
            stream->addPoint(at(t0 + i * 10 * ms), logged, number(i), 2, true);
    stream->addPoint(at(t0 + 50 * ms), logged, number(5), 2, true);
    stream->stopWriters();
    const std::vector<std::pair<std::uint64_t, double>> level1{
        {0, 0}, {10 * ms, 1}, {20 * ms, 2}, {30 * ms, 3}, {40 * ms, 4}, {50 * ms, 5}};
    EXPECT_EQ(levelPoints(*stream, 1), level1);
    EXPECT_EQ(stream->latestPoint().nanoseconds(), t0 + 50 * ms);
}

TEST_F(PyramidTest, ABlockRouteReturnsTheRawRecordsOfItsBlock)
{
    auto stream = newStream();
    // One point a second for 120 s: level-1 blocks of a 100 Hz partition span 50 s.
    for (int i = 0; i < 120; ++i)
        stream->addPoint(at(t0 + i * second), hz100, number(i * 0.5, i % 3 != 0), 4, true);

    // Served before any writer has flushed: the route flushes first.
    const Xdr::Bytes block = callStream(*stream, "GET", blockPath(t0 + 73 * second), "version=4");
    stream->stopWriters();
    const std::vector<unsigned char> file = fileBytes(stream->partitionList().at(0)->dataFolder() / "L1");
    ASSERT_EQ(file.size(), 120u * 20);
    // Records are 20 bytes in this format and come once a second, so second 73 falls in the block
    // of records 50 to 99.
    EXPECT_EQ(block, Xdr::Bytes(file.begin() + 50 * 20, file.begin() + 100 * 20));
    EXPECT_EQ(callStream(*stream, "GET", blockPath(t0 + 50 * second), "version=4"), block);
    // The last microsecond of the same block, the finest step a path can express.
    EXPECT_EQ(callStream(*stream, "GET", blockPath(t0 + 99 * second + 999'999'000), "version=4"), block);
    // The block from 100 s on is only partly filled, with records 100 to 119.
    EXPECT_EQ(callStream(*stream, "GET", blockPath(t0 + 100 * second), "version=4").size(), 20u * 20);
    EXPECT_TRUE(callStream(*stream, "GET", blockPath(t0 - 3600 * second), "version=4").empty());

    // A point just added is in the next reply.
    stream->addPoint(at(t0 + 120 * second), hz100, number(1), 4, true);
    EXPECT_EQ(callStream(*stream, "GET", blockPath(t0 + 120 * second), "version=4").size(), 21u * 20);
}

// The 30 points span 290 ms, which closes level-1 bins and so makes level 2, but no level-2 bin of
// a second; level 3 does not exist yet.
TEST_F(PyramidTest, HistoryPathsToMissingLevelsAnswer404003)
{
    auto stream = newStream();
    for (int i = 0; i < 30; ++i)
        stream->addPoint(at(t0 + i * 10 * ms), hz100, number(i), 1, true);
    const std::string missing = "404-003 Specified Channel does not have any time-series streams.";
    EXPECT_EQ(streamError(*stream, "GET", "partitions/100-hertz/data/L7/00000000000000000/"), missing);
    EXPECT_EQ(streamError(*stream, "GET", "partitions/100-hertz/data/L3/00000000000000000/"), missing);
    EXPECT_EQ(streamError(*stream, "GET", "partitions/100-hertz/data/L2/abc/"), missing);
    EXPECT_EQ(streamError(*stream, "GET", "partitions/100-hertz/data/L99999999999/1/"), missing);
    EXPECT_EQ(streamError(*stream, "GET", "partitions/100-hertz/data/L2/1/"), "no error");
    // A level number above 255 names no level rather than wrapping onto level 1.
    EXPECT_EQ(streamError(*stream, "GET", blockPath(t0, 257)), missing);
    EXPECT_EQ(callStream(*stream, "GET", blockPath(t0, 1)).size(), 30u * 12);
    EXPECT_EQ(streamError(*stream, "POST", "partitions/100-hertz/data/L1/0/"), "405-001 Method (POST) Not Allowed.");
}

TEST_F(PyramidTest, TheWriterFlushesOnceAfterItsDelayAndAStopFlushesAtOnce)
{
    Level::setWriterDelay(std::chrono::milliseconds(30));
    auto stream = newStream();
    stream->addPoint(at(t0), hz100, number(1), 1, true);
    const fs::path l1 = stream->partitionList().at(0)->dataFolder() / "L1";
    EXPECT_TRUE(eventually([&] { return fs::file_size(l1) == 12; }));
    stream->addPoint(at(t0 + 10 * ms), hz100, number(2), 1, true);
    EXPECT_TRUE(eventually([&] { return fs::file_size(l1) == 24; })) << "the next point starts a new writer";

    Level::setWriterDelay(std::chrono::hours(1));
    // This point's writer would sleep for an hour, so the size checked below can only come from
    // the stop.
    stream->addPoint(at(t0 + 20 * ms), hz100, number(3), 1, true);
    const auto start = std::chrono::steady_clock::now();
    stream->stopWriters();
    // A generous bound for slow machines, still far below the hour that a stop waiting out the
    // delay would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
    EXPECT_EQ(fs::file_size(l1), 36u);
    // A stopped level takes points again.
    stream->addPoint(at(t0 + 30 * ms), hz100, number(4), 1, true);
    stream->stopWriters();
    EXPECT_EQ(fs::file_size(l1), 48u);
}
