#include "Backend/PagePush.h"
#include "Backend/Utils.h"
#include "Backend/storage/TimeseriesFile.h"

#include "Backend/storage/StorageTesting.h"
#include "Backend/support/LockHeldElsewhere.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

class StorageConcurrencyTest : public StorageTest
{
protected:
    void TearDown() override
    {
        setPagePush(nullptr);
        Level::setWriterDelay(std::chrono::seconds(10));
        StorageTest::TearDown();
    }
};

// Whether a level writer of this process sleeps, here: waits for a lock.
bool aLevelWriterWaits()
{
    static const std::string writerName = threadNameFor("Quennix: Level writer");
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        const auto state = stat.rfind(") ");
        if (name == writerName && state != std::string::npos && stat.at(state + 2) == 'S')
            return true;
    }
    return false;
}

} // namespace

// One thread feeds while the page's requests, the live push, unit changes, the writers and the
// repository's synchronisation run beside it: every reply stays well-formed, nothing waits for ever, and
// every point is stored once, in order.
TEST_F(StorageConcurrencyTest, IntakeRoutesPushesAndUnitChangesRunTogether)
{
    Level::setWriterDelay(std::chrono::milliseconds(3));
    setPagePush([](const std::string&) {});
    auto stream = newStream();
    constexpr int points = 20'000;
    std::atomic<bool> done{false};

    std::thread intake(
        [&]
        {
            for (int i = 0; i < points; ++i)
            {
                // Every 1000 points the calibration switches, so the unit changes while everything else runs.
                const bool identity = (i / 1000) % 2 == 0;
                stream->addPoint(at(t0 + static_cast<std::uint64_t>(i) * 10 * ms), SampleRate(SampleRate::hertz, 100),
                                 number(i % 97, i % 3 == 0), 3, identity);
            }
            done = true;
        });
    auto whileFeeding = [&](auto work)
    {
        return std::thread(
            [&, work]
            {
                while (!done)
                    work();
            });
    };
    std::vector<std::thread> others;
    others.push_back(whileFeeding([&] { stream->pushLiveData(); }));
    others.push_back(whileFeeding(
        [&]
        {
            callStream(*stream, "POST", "flow/");
            callStream(*stream, "DELETE", "flow/");
        }));
    others.push_back(whileFeeding(
        [&]
        {
            Xdr reply(std::vector<Xdr::Bytes>{callStream(*stream, "GET", "partitions/")});
            EXPECT_EQ(reply.readUint(), 2u);
            const std::string block = "partitions/100-hertz/data/L1/" + std::to_string(t0 / 1000) + "/";
            // Between the partition's row and its first record the level does not exist yet: 404-003.
            if (reply.readUint() == 1 && streamError(*stream, "GET", block, "version=3") == "no error")
            {
                EXPECT_EQ(callStream(*stream, "GET", block, "version=3").size() % 16, 0u);
            }
            EXPECT_EQ(callStream(*stream, "GET", "data/latest/", "version=2").size(), 20u);
        }));
    others.push_back(whileFeeding(
        [&]
        {
            callStream(*stream, "GET", "units/");
            Xdr description;
            stream->writeType(description);
            std::lock_guard lock(repo.dbLock());
            stream->updateEndTime(repo.database());
        }));
    intake.join();
    for (std::thread& thread : others)
        thread.join();

    stream->stopWriters();
    const auto partition = stream->partitionList().at(0);
    TimeseriesFile level1(partition->dataFolder() / "L1", 3);
    const std::vector<TimeseriesDataPoint> stored = level1.readPoints(points + 1);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i)
        ASSERT_EQ(stored[i].nanoseconds(), t0 + static_cast<std::uint64_t>(i) * 10 * ms) << i;
    EXPECT_EQ(query("SELECT count(*) FROM units;"), "21"); // the first pending row and 20 switches
}

// All level files are written one at a time. A writer that waits its turn must not keep the level's own lock,
// or the device's intake stops until every other file is written (with many streams, tens of milliseconds).
TEST_F(StorageConcurrencyTest, AWriterWaitingForTheDiskLetsItsLevelTakePoints)
{
    auto stream = newStream();
    const SampleRate rate(SampleRate::hertz, 100);
    Level::setWriterDelay(std::chrono::hours(1));
    stream->addPoint(at(t0), rate, number(1), 3, true); // makes the level's file
    stream->stopWriters();

    Level::setWriterDelay(std::chrono::milliseconds(0));
    // Another thread keeps the disk busy, as other files' writes would.
    LockHeldElsewhere disk(DataFile::fileMutex());
    stream->addPoint(at(t0 + 10 * ms), rate, number(2), 3, true); // starts a writer, which waits for the disk
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool waits = false;
    while (!(waits = aLevelWriterWaits()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(waits) << "no writer started";
    auto next = std::async(std::launch::async, [&] { stream->addPoint(at(t0 + 20 * ms), rate, number(3), 3, true); });
    const bool taken = next.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    disk.release();
    next.get();
    EXPECT_TRUE(taken) << "the point waited for the other files' writes";
    stream->stopWriters();

    const auto partition = stream->partitionList().at(0);
    TimeseriesFile level1(partition->dataFolder() / "L1", 3);
    const std::vector<TimeseriesDataPoint> stored = level1.readPoints(4);
    ASSERT_EQ(stored.size(), 3u);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i].nanoseconds(), t0 + i * 10 * ms);
}

// Bins end on the clock, so every channel makes its next level in the same second; each level's row must not
// hold the intake while the database is busy with the others.
TEST_F(StorageConcurrencyTest, AClosingBinMakesItsLevelAboveWhileTheDatabaseIsBusy)
{
    auto stream = newStream();
    const SampleRate rate(SampleRate::hertz, 100);
    stream->addPoint(at(t0), rate, number(1), 3, true); // level 1 and its row

    LockHeldElsewhere database(repo.dbLock());
    // The eleventh point closes level 1's first 100-ms bin.
    auto feed = std::async(std::launch::async,
                           [&]
                           {
                               for (int i = 1; i <= 10; ++i)
                                   stream->addPoint(at(t0 + i * 10 * ms), rate, number(i), 3, true);
                           });
    const bool fed = feed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    database.release();
    feed.get();
    EXPECT_TRUE(fed) << "the intake waited for the database";
    EXPECT_EQ(stream->partitionList().at(0)->level1()->levelCount(), 2);
    EXPECT_TRUE(
        testsupport::eventually([&] { return query("SELECT binLevel FROM levels ORDER BY binLevel;") == "1|2"; }));
}
