#include "Backend/repository/DeviceThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace Quennix;

namespace
{

// A counted thread whose handle goes to `threads`, as a collect-data thread of a lost link hands itself
// over; it ends when `release` is set.
boost::thread selfAdoptingThread(DeviceThreads& threads, std::atomic<bool>& release, std::atomic<bool>& finished)
{
    threads.starting();
    return boost::thread(
        [&threads, &release, &finished]
        {
            while (!release)
                boost::this_thread::sleep(boost::posix_time::milliseconds(1));
            finished = true;
            threads.ended();
        });
}

} // namespace

TEST(DeviceThreads, JoinAllWaitsUntilTheCountedThreadsEndAndJoinsTheAdoptedOnes)
{
    DeviceThreads threads;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    threads.adopt(selfAdoptingThread(threads, release, finished));
    EXPECT_EQ(threads.running(), 1u);
    release = true;
    EXPECT_TRUE(threads.joinAll(std::chrono::seconds(20)));
    EXPECT_TRUE(finished);
    EXPECT_EQ(threads.running(), 0u);
}

TEST(DeviceThreads, AThreadStillRunningAtTheLimitIsLeftAndJoinAllSaysSo)
{
    // Outlives the test: the thread left running may still be leaving it.
    static DeviceThreads threads;
    static std::atomic<bool> release{false};
    static std::atomic<bool> finished{false};
    // A repeated run finds the flags of the last one, whose thread was joined at its end.
    release = false;
    finished = false;
    threads.adopt(selfAdoptingThread(threads, release, finished));
    EXPECT_FALSE(threads.joinAll(std::chrono::milliseconds(50)));
    EXPECT_FALSE(finished);
    release = true;
    EXPECT_TRUE(threads.joinAll(std::chrono::seconds(20)));
    EXPECT_TRUE(finished);
}
