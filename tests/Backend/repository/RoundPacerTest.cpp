#include "Backend/repository/RoundPacer.h"

#include "support/Eventually.h"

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
    const auto rounds = [&]
    {
        std::lock_guard guard(lock);
        return starts.size();
    };
    const bool ran = testsupport::eventually([&] { return rounds() >= 10; });
    thread.interrupt();
    thread.join();
    ASSERT_TRUE(ran);

    std::lock_guard guard(lock);
    EXPECT_GE(starts[0] - launched, 100ms);
    // A round is seen a little after the pacer starts it (later still on a loaded machine), so the rounds are
    // measured from the start delay's end: never faster than the period, and no catching up after the long
    // fifth round, which skips the two boundaries that passed during it.
    const auto periods = static_cast<std::int64_t>(starts.size() - 1 + 2);
    EXPECT_GE(starts.back() - (launched + 100ms), periods * period) << starts.size() << " rounds";
}

} // namespace
