#include "Backend/PagePush.h"
#include "Backend/storage/TimeseriesFile.h"

#include "Backend/storage/StorageTesting.h"

#include <gtest/gtest.h>

#include <atomic>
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
