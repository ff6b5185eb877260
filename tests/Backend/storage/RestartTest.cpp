#include "Backend/storage/StorageTesting.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cmath>
#include <random>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

constexpr std::uint16_t format = 3; // float with validity: values are rounded on the way to the file

// A recording with jitter, repeated times, gaps that skip many bins on every level, near ties and a few
// NaNs.
struct Recording
{
    std::vector<std::uint64_t> times;
    std::vector<double> values;
    std::vector<bool> validity;

    explicit Recording(int count)
    {
        std::mt19937_64 random(23);
        std::uniform_real_distribution<double> value(-1000, 1000);
        std::uint64_t t = 1'690'000'000 * second + 123'456'789;
        for (int i = 0; i < count; ++i)
        {
            if (i % 4999 == 4998)
                t += 1234 * second + 17;
            else if (i % 997 == 996)
                t += 37 * second + 300 * ms;
            else if (i % 211 != 210) // else the same time again
                t += 10 * ms + random() % 3'000'000;
            times.push_back(t);
            // Every third value is one of many doubles that round to the same float: ties decided by the
            // stored value, not the double, keep the pyramid equal to one rebuilt from the files.
            if (i % 1500 == 700)
                values.push_back(std::nan(""));
            else if (i % 3 == 0)
                values.push_back(500.0 + static_cast<double>(random() % 1000) * 1e-9);
            else
                values.push_back(value(random));
            validity.push_back(random() % 5 != 0);
        }
    }

    void feed(TimeseriesStream& stream, std::size_t from, std::size_t to) const
    {
        for (std::size_t i = from; i < to; ++i)
            stream.addPoint(at(times[i]), hz100, number(values[i], validity[i]), format, true);
    }
};

class RestartTest : public StorageTest
{
protected:
    static std::vector<fs::path> levelFiles(const TimeseriesStream& stream)
    {
        std::vector<fs::path> files;
        for (int level = 1; fs::exists(stream.partitionList().at(0)->dataFolder() / ("L" + std::to_string(level)));
             ++level)
            files.push_back(stream.partitionList().at(0)->dataFolder() / ("L" + std::to_string(level)));
        return files;
    }
};

} // namespace

TEST_F(RestartTest, ARestoredPyramidEndsByteIdenticalToAnUninterruptedOne)
{
    const Recording recording(24'000);
    const std::size_t cut = 17'321;

    auto uninterrupted = newStream("node-1", "golden");
    recording.feed(*uninterrupted, 0, recording.times.size());
    uninterrupted->stopWriters();
    const std::vector<fs::path> golden = levelFiles(*uninterrupted);
    ASSERT_GE(golden.size(), 5u) << "the recording must reach several levels";
    // The golden files: the uninterrupted run against the pyramid it gave when this test was written (size and
    // FNV-1a of each level file), so that a change of the records or of the bins cannot pass unnoticed.
    const std::pair<std::size_t, std::uint32_t> goldenDigests[] = {
        {384000, 0x992BB383}, {88560, 0xCC60FC3C}, {9664, 0xF4673A1F},
        {1824, 0x1EF9B486},   {448, 0x3553F066},   {160, 0x86977E4D},
    };
    ASSERT_EQ(golden.size(), std::size(goldenDigests));
    for (std::size_t level = 0; level < golden.size(); ++level)
    {
        const std::vector<unsigned char> bytes = fileBytes(golden[level]);
        EXPECT_EQ(bytes.size(), goldenDigests[level].first) << "L" << level + 1;
        EXPECT_EQ(fnv1a(std::string(bytes.begin(), bytes.end())), goldenDigests[level].second) << "L" << level + 1;
    }

    // How a crash can leave the files: buffers of upper levels lost, a write of level 1 cut short; and the
    // table: the rows of the levels made last not yet written (rows are written lowest level first).
    const struct Damage
    {
        const char* name;
        std::function<void(const std::vector<fs::path>&)> apply;
        int levelsWithRows = 0; // 0: all
    } damages[] = {
        {"level 2 cut inside a record, stray bytes after level 1",
         [](const std::vector<fs::path>& files)
         {
             fs::resize_file(files[1], fs::file_size(files[1]) - 7 * 16 - 9);
             fs::ofstream(files[0], std::ios::binary | std::ios::app) << "stray";
         }},
        {"level 2 empty, level 3 cut",
         [](const std::vector<fs::path>& files)
         {
             fs::resize_file(files[1], 0);
             fs::resize_file(files[2], fs::file_size(files[2]) / 2);
         }},
        {"every level above 1 lost its last records",
         [](const std::vector<fs::path>& files)
         {
             for (std::size_t level = 1; level < files.size(); ++level)
                 fs::resize_file(files[level], fs::file_size(files[level]) -
                                                   std::min<std::uintmax_t>(fs::file_size(files[level]), 2 * 16));
         }},
        {"only level 1 has a row, the files above it never written",
         [](const std::vector<fs::path>& files)
         {
             for (std::size_t level = 1; level < files.size(); ++level)
                 fs::remove(files[level]);
         },
         1},
        {"the two top levels have no rows, the top one's file cut",
         [](const std::vector<fs::path>& files) { fs::resize_file(files.back(), fs::file_size(files.back()) / 2); }, 4},
    };
    int run = 0;
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        const std::string channel = "restarted" + std::to_string(run++);
        std::int64_t id = 0;
        {
            auto first = newStream("node-1", channel);
            id = first->id();
            recording.feed(*first, 0, cut);
            first->stopWriters();
            damage.apply(levelFiles(*first));
            if (damage.levelsWithRows != 0)
            {
                database().writeQueuedLevelRows();
                execute(
                    "DELETE FROM levels WHERE partition_id = " + std::to_string(first->partitionList().at(0)->id()) +
                    " AND binLevel > " + std::to_string(damage.levelsWithRows) + ";");
            }
        }
        auto restarted = std::make_shared<TimeseriesStream>(id, owner("node-1", channel));
        restarted->initFromDB();
        EXPECT_EQ(restarted->latestPoint().nanoseconds(), recording.times[cut - 1]);
        recording.feed(*restarted, cut, recording.times.size());
        restarted->stopWriters();

        const std::vector<fs::path> files = levelFiles(*restarted);
        ASSERT_EQ(files.size(), golden.size());
        for (std::size_t level = 0; level < golden.size(); ++level)
            EXPECT_TRUE(fileBytes(files[level]) == fileBytes(golden[level])) << "L" << level + 1;
        EXPECT_EQ(callStream(*restarted, "GET", "partitions/"), callStream(*uninterrupted, "GET", "partitions/"));
        EXPECT_EQ(restarted->endTime().nanoseconds(), uninterrupted->endTime().nanoseconds());
        database().writeQueuedLevelRows();
        EXPECT_EQ(query("SELECT binLevel FROM levels WHERE partition_id = " +
                        std::to_string(restarted->partitionList().at(0)->id()) + " ORDER BY binLevel;"),
                  "1|2|3|4|5|6");
    }
}

TEST_F(RestartTest, APartitionWithoutRecordsLoadsAndTakesPointsAsANewOne)
{
    std::int64_t id = 0;
    fs::path l1;
    {
        auto stream = newStream();
        id = stream->id();
        stream->addPoint(at(5 * second), hz100, number(1), 1, true);
        l1 = stream->partitionList().at(0)->dataFolder() / "L1";
    }
    // The process ended before the level's first flush.
    fs::resize_file(l1, 0);
    auto loaded = std::make_shared<TimeseriesStream>(id, owner());
    loaded->initFromDB();
    ASSERT_EQ(loaded->partitionList().size(), 1u);
    EXPECT_FALSE(loaded->latestPoint().isSet);
    // Level 1 is linked but holds no point: its open bin is two default points.
    EXPECT_EQ(callStream(*loaded, "GET", "partitions/"), Bytes()
                                                             .u32(2)
                                                             .u32(1)
                                                             .u32(1)
                                                             .u64(5 * second)
                                                             .u64(5 * second)
                                                             .u32(10)
                                                             .u32(5000)
                                                             .u32(1)
                                                             .u32(100)
                                                             .u32(0)
                                                             .u32(1)
                                                             .u32(2)
                                                             .u64(0)
                                                             .f32(NAN)
                                                             .u64(0)
                                                             .f32(NAN));
    loaded->addPoint(at(6 * second), hz100, number(2), 1, true);
    loaded->addPoint(at(7 * second), hz100, number(3), 1, true);
    loaded->stopWriters();
    EXPECT_EQ(fileBytes(loaded->partitionList().at(0)->dataFolder() / "L1"),
              Bytes().u64(6 * second).f32(2).u64(7 * second).f32(3));
}

// Level rows still queued when the repository closes are written; the repository opened next numbers its levels
// on from its own rows.
TEST_F(RestartTest, LevelRowsQueuedAtCloseAreWrittenAndTheNextDatabaseNumbersOnFromItsOwn)
{
    const auto feedTwoLevels = [](TimeseriesStream& stream)
    {
        for (int i = 0; i <= 10; ++i) // the last point closes level 1's first bin
            stream.addPoint(at(t0 + i * 10 * ms), hz100, number(i), 2, true);
        stream.stopWriters();
    };
    feedTwoLevels(*newStream("node-1", "first"));
    repo.closeDatabase();
    repo.openDb();
    EXPECT_EQ(query("SELECT level_id, binLevel FROM levels ORDER BY level_id;"), "1,1|2,2");

    // As another repository with more levels.
    execute("INSERT INTO levels (level_id, partition_id, binLevel) VALUES (40, 999, 1);");
    feedTwoLevels(*newStream("node-1", "second"));
    database().writeQueuedLevelRows();
    EXPECT_EQ(query("SELECT level_id, binLevel FROM levels WHERE level_id > 2 ORDER BY level_id;"), "40,1|41,1|42,2");
}
