#include "Backend/repository/RoundPacer.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <mutex>
#include <thread>
#include <vector>

using namespace Quennix;
using namespace std::chrono_literals;

namespace
{

constexpr std::chrono::nanoseconds period{16'667'000};

TEST(RoundPacer, AnOverrunningRoundSkipsTheBoundariesThatPassed)
{
    RoundPacer pacer(100ms, period);
    const RoundPacer::Clock::time_point start{};
    EXPECT_EQ(pacer.nextDeadline(start, start + 1ms), start + period);
    EXPECT_EQ(pacer.nextDeadline(start, start + period), start + 2 * period);
    // A 40 ms round: the next starts at the third boundary, 50.001 ms after this one began.
    EXPECT_EQ(pacer.nextDeadline(start, start + 40ms), start + 3 * period);
}

TEST(RoundPacer, RunsSixtyRoundsASecondAfterTheStartDelayUntilInterrupted)
{
    RoundPacer pacer(100ms, period);
    std::mutex lock;
    std::vector<RoundPacer::Clock::time_point> starts;
    const auto launched = RoundPacer::Clock::now();
    boost::thread thread(
        [&]
        {
            try
            {
                pacer.run(
                    [&]
                    {
                        std::lock_guard guard(lock);
                        starts.push_back(RoundPacer::Clock::now());
                        if (starts.size() == 5)
                            std::this_thread::sleep_for(40ms); // not an interruption point: the round finishes
                    });
            }
            catch (const boost::thread_interrupted&)
            {
            }
        });
    std::this_thread::sleep_for(600ms);
    thread.interrupt();
    thread.join();

    std::lock_guard guard(lock);
    ASSERT_GE(starts.size(), 8u);
    EXPECT_GE(starts[0] - launched, 100ms);
    // Never faster than the period, and no catching up after the long fifth round.
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], i == 5 ? 3 * period : period) << i;
    // At most one round per period over the whole run: 500 ms of rounds hold at most 31 of them.
    EXPECT_LE(starts.size(), 31u);
}

} // namespace
