// What a returning base-station link tells of its nodes: data not stored across the time it was away, and nodes
// that no longer sample after a lost link came back.
#include "Backend/wireless/SamplingWatch.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace std::chrono_literals;

namespace
{

using Clock = SamplingWatch::Clock;
constexpr std::uint64_t second = 1000000000;
// Data times: the link before ended at 1000 s.
constexpr std::uint64_t linkEnd = 1000 * second;

struct FirstSweep
{
    const char* name;
    std::uint64_t previousEnd; // 0: unknown
    std::uint64_t lastStored;  // the node's newest stored point; 0: none
    std::uint64_t sweepTime;
    Clock::duration after; // its arrival after the connect
    double interval;
    double lost; // seconds told; 0: nothing told
};

TEST(SamplingWatchTest, FirstSweepAfterTheLinkReturnsTellsWhatWasNotStored)
{
    const FirstSweep cases[] = {
        {"sampled on while away", linkEnd, linkEnd, linkEnd + 4 * second, 1s, 0.5, 3.5},
        {"fast node, short restart", linkEnd, linkEnd - second / 100, linkEnd + second, 200ms, 0.01, 1.0},
        {"one sample of a slow node lost", linkEnd, linkEnd, linkEnd + 20 * second, 5s, 10, 10},
        {"next sample in time", linkEnd, linkEnd, linkEnd + second / 2, 1s, 0.5, 0},
        {"jitter only", linkEnd, linkEnd, linkEnd + 620 * second / 1000, 1s, 0.5, 0},
        {"stopped long before the link ended", linkEnd, linkEnd - 3600 * second, linkEnd + 4 * second, 1s, 0.5, 0},
        {"started long after the connect", linkEnd, linkEnd, linkEnd + 60 * second, 60s, 0.5, 0},
        {"nothing stored", linkEnd, 0, linkEnd + 4 * second, 1s, 0.5, 0},
        {"end of the link before unknown", 0, linkEnd, linkEnd + 4 * second, 1s, 0.5, 0},
    };
    for (const FirstSweep& c : cases)
    {
        SamplingWatch watch;
        const Clock::time_point start = Clock::now();
        watch.linkStarted(start, c.previousEnd, SamplingWatch::Reason::programNotRunning);
        const Clock::time_point arrived = start + c.after;
        int asked = 0;
        watch.sweep(300, arrived, c.interval, c.sweepTime, [&] { return ++asked, c.lastStored; });
        // Later sweeps are not compared again.
        watch.sweep(300, arrived + 10ms, c.interval, c.sweepTime + 4 * second, [&] { return ++asked, c.lastStored; });
        EXPECT_LE(asked, 1) << c.name;
        EXPECT_TRUE(watch.takeLosses(arrived + 500ms).empty()) << c.name << ": gathered for a second first";
        const std::vector<SamplingWatch::Loss> losses = watch.takeLosses(arrived + 1s);
        if (c.lost == 0)
        {
            EXPECT_TRUE(losses.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(losses.size(), 1u) << c.name;
        EXPECT_EQ(losses[0].node, 300u);
        EXPECT_NEAR(losses[0].seconds, c.lost, 1e-6) << c.name;
        EXPECT_EQ(losses[0].lastStoredNs, c.lastStored);
        EXPECT_EQ(losses[0].firstNewNs, c.sweepTime);
        EXPECT_TRUE(watch.takeLosses(arrived + 2s).empty()) << c.name << ": told once";
    }
}

TEST(SamplingWatchTest, NodesThatSentUntilALostLinkAreToldWhenTheyStaySilentAfterItReturns)
{
    SamplingWatch watch;
    const Clock::time_point start = Clock::now();
    watch.linkStarted(start, 0, SamplingWatch::Reason::programNotRunning);
    const auto none = [] { return std::uint64_t{0}; };
    // 410 and 411 send every second until the end, 412 stopped a minute before it, 413 sends once a minute.
    for (int tick = 0; tick <= 120; ++tick)
    {
        const Clock::time_point at = start + tick * 1s;
        watch.sweep(410, at, 1, 0, none);
        watch.sweep(411, at, 1, 0, none);
        if (tick <= 60)
            watch.sweep(412, at, 1, 0, none);
        if (tick % 60 == 0)
            watch.sweep(413, at, 60, 0, none);
    }
    const Clock::time_point lost = start + 120s;
    watch.linkLost(lost + 500ms);
    const Clock::time_point back = lost + 30s;
    watch.linkStarted(back, 0, SamplingWatch::Reason::linkLost);
    EXPECT_EQ(watch.reason(), SamplingWatch::Reason::linkLost);
    std::chrono::seconds waited{0};
    EXPECT_TRUE(watch.takeSilent(back + 4s, waited).empty()) << "a few seconds are given";
    watch.sweep(411, back + 2s, 1, 0, none);
    EXPECT_EQ(watch.takeSilent(back + 5s, waited), std::vector<std::uint32_t>{410});
    EXPECT_EQ(waited, 5s);
    EXPECT_TRUE(watch.takeSilent(back + 60s, waited).empty()) << "told once";

    // A link that did not end by itself expects nobody back.
    watch.linkStarted(back + 70s, 0, SamplingWatch::Reason::linkLost);
    EXPECT_TRUE(watch.takeSilent(back + 200s, waited).empty());
}

} // namespace
