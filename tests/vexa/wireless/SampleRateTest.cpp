// Sample rates: every one-byte code, periods, comparisons, text forms, rates from a decimation, and the
// clock that stamps consecutive sweeps.
#include "vexa/wireless/SampleRate.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/SweepClock.h"

#include <gtest/gtest.h>

#include <map>

using namespace vexa;

namespace
{

// Pins down the conversions of SampleRate and then the clock built on them. A rate is a type and a
// number, and the type decides what the number means: samples per second, seconds per sample, or a
// divisor with no time of its own. Expected values are written out as literals, so rounding and
// error texts are part of what is fixed. SweepClock takes a rate and a start time in nanoseconds
// and is stepped forwards and back to show that its times do not drift.
constexpr auto hz = SampleRate::rateType_hertz;
constexpr auto sec = SampleRate::rateType_seconds;

// Goes through the codes from both sides: each one in the table must give its rate, and each one
// outside it must be refused with the exact error text.
TEST(SampleRateTest, EveryWirelessCodeAndNothingElse)
{
    const std::map<uint32_t, SampleRate> rates{
        {46, {hz, 300}},   {47, {hz, 800}},    {48, {hz, 1600}},   {49, {hz, 3200}},    {55, {hz, 12500}},
        {56, {hz, 25000}}, {57, {hz, 62500}},  {58, {hz, 78125}},  {60, {hz, 104170}},  {62, {hz, 1000}},
        {63, {hz, 2000}},  {64, {hz, 3000}},   {65, {hz, 4000}},   {66, {hz, 5000}},    {67, {hz, 6000}},
        {68, {hz, 7000}},  {69, {hz, 8000}},   {70, {hz, 9000}},   {71, {hz, 10000}},   {72, {hz, 20000}},
        {73, {hz, 30000}}, {74, {hz, 40000}},  {75, {hz, 50000}},  {76, {hz, 60000}},   {77, {hz, 70000}},
        {78, {hz, 80000}}, {79, {hz, 90000}},  {80, {hz, 100000}}, {98, {hz, 887}},     {100, {hz, 8192}},
        {101, {hz, 4096}}, {102, {hz, 2048}},  {103, {hz, 1024}},  {104, {hz, 512}},    {105, {hz, 256}},
        {106, {hz, 128}},  {107, {hz, 64}},    {108, {hz, 32}},    {109, {hz, 16}},     {110, {hz, 8}},
        {111, {hz, 4}},    {112, {hz, 2}},     {113, {hz, 1}},     {114, {sec, 2}},     {115, {sec, 5}},
        {116, {sec, 10}},  {117, {sec, 30}},   {118, {sec, 60}},   {119, {sec, 120}},   {120, {sec, 300}},
        {121, {sec, 600}}, {122, {sec, 1800}}, {123, {sec, 3600}}, {127, {sec, 86400}},
    };
    // std::map silently drops a repeated key, so a code mistyped as one already present would
    // shorten the table. The size check catches that before the loop relies on it.
    ASSERT_EQ(rates.size(), 54u);
    // Covers the gaps in the table, such as 50 to 54, and goes past 255 to values that do not fit
    // in one byte.
    for (uint32_t code = 0; code < 300; ++code)
    {
        SCOPED_TRACE(code);
        const auto code_ = static_cast<WirelessTypes::WirelessSampleRate>(code);
        const auto expected = rates.find(code);
        if (expected == rates.end())
        {
            // Written as try and catch because the message is checked too. ADD_FAILURE reports a
            // call that returned normally, without stopping the loop.
            try
            {
                SampleRate::fromWirelessSampleRate(code_);
                ADD_FAILURE() << "no rate expected";
            }
            catch (const Error_UnknownSampleRate& error)
            {
                EXPECT_STREQ(error.what(), "Unknown Sample Rate.");
            }
            // There is no table entry to compare with, and reading through rates.end() below would
            // be undefined.
            continue;
        }
        EXPECT_EQ(SampleRate::fromWirelessSampleRate(code_), expected->second);
    }
    EXPECT_EQ(WirelessTypes::sampleRate_104170Hz, 60u);
    EXPECT_EQ(WirelessTypes::sampleRate_24Hours, 127u);
}

TEST(SampleRateTest, PeriodsAndComparisons)
{
    // Periods are whole nanoseconds with the fraction dropped, not rounded: 1,000,000,000 / 104170
    // = 9599.69 gives 9599, and 1,000,000,000 / 1024 = 976562.5 gives 976562.
    EXPECT_EQ(SampleRate(sec, 2).samplePeriod(), 2'000'000'000u);
    EXPECT_EQ(SampleRate(hz, 104170).samplePeriod(), 9599u);
    EXPECT_EQ(SampleRate(hz, 1024).samplePeriod(), 976562u);
    EXPECT_EQ(SampleRate(hz, 887).samplePeriod(), 1'127'395u);
    EXPECT_DOUBLE_EQ(SampleRate(sec, 4).samplesPerSecond(), 0.25);
    EXPECT_DOUBLE_EQ(SampleRate(hz, 4).samplesPerSecond(), 4.0);

    const SampleRate oneHertz(hz, 1);
    const SampleRate twoSeconds(sec, 2);
    // One sample per second is faster than one every two seconds, although its number is smaller;
    // the comparison has to go by period. Equal rates pass both tests, as the last two checks
    // show.
    EXPECT_FALSE(oneHertz.notFasterThan(twoSeconds));
    EXPECT_TRUE(oneHertz.notSlowerThan(twoSeconds));
    EXPECT_TRUE(oneHertz.notFasterThan(oneHertz));
    EXPECT_TRUE(oneHertz.notSlowerThan(oneHertz));

    // Event and decimation rates have no length in time, so every use that needs one throws,
    // whichever side of the comparison they stand on.
    for (const SampleRate& noPeriod :
         {SampleRate(SampleRate::rateType_event, 0), SampleRate(SampleRate::rateType_decimation, 4)})
    {
        EXPECT_THROW(noPeriod.samplePeriod(), Error_UnknownSampleRate);
        EXPECT_THROW(noPeriod.samplesPerSecond(), Error_UnknownSampleRate);
        EXPECT_THROW(noPeriod.notFasterThan(oneHertz), Error_UnknownSampleRate);
        EXPECT_THROW(oneHertz.notSlowerThan(noPeriod), Error_UnknownSampleRate);
    }
}

// Each rate has two texts: a key that keeps the stored number and unit, and a readable form that
// scales them. The cases sit at the points where the unit changes: 999 and 1000 Hz, 59 and 60
// seconds, and 3600 seconds. Scaled values keep their fraction, so 90 seconds is 1.5 min.
// Decimations 0 and 1 read the same but keep different keys, and a type outside the enumeration
// gives Unknown instead of an error.
TEST(SampleRateTest, TextForms)
{
    const struct
    {
        SampleRate rate;
        const char* key;
        const char* pretty;
    } cases[] = {
        {{hz, 256}, "256-hertz", "256Hz"},
        {{hz, 999}, "999-hertz", "999Hz"},
        {{hz, 887}, "887-hertz", "887Hz"},
        {{hz, 1000}, "1000-hertz", "1kHz"},
        {{hz, 1024}, "1024-hertz", "1.024kHz"},
        {{hz, 104170}, "104170-hertz", "104.17kHz"},
        {{sec, 2}, "2-seconds", "Every 2 sec"},
        {{sec, 59}, "59-seconds", "Every 59 sec"},
        {{sec, 60}, "60-seconds", "Every 1 min"},
        {{sec, 90}, "90-seconds", "Every 1.5 min"},
        {{sec, 1800}, "1800-seconds", "Every 30 min"},
        {{sec, 3600}, "3600-seconds", "Every 1 hr"},
        {{sec, 5400}, "5400-seconds", "Every 1.5 hr"},
        {{sec, 86400}, "86400-seconds", "Every 24 hr"},
        {{SampleRate::rateType_decimation, 0}, "0-decimation", "Every sample"},
        {{SampleRate::rateType_decimation, 1}, "1-decimation", "Every sample"},
        {{SampleRate::rateType_decimation, 4}, "4-decimation", "Every 4 samples"},
        {{SampleRate::rateType_event, 0}, "Event", "Event"},
        {{static_cast<SampleRate::RateType>(9), 1}, "Unknown", "Unknown"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.rate.str(), c.key);
        EXPECT_EQ(c.rate.prettyStr(), c.pretty);
    }
}

TEST(SampleRateTest, FromBaseRateAndDecimation)
{
    // 100 / 3 = 33.3 Hz is rounded to 33. When the result falls below 1 Hz, as in the next line,
    // it is turned into seconds instead: 300 / 100 = 3.
    EXPECT_EQ(SampleRate::fromBaseRateAndDecimation(100, 3), SampleRate(hz, 33));
    EXPECT_EQ(SampleRate::fromBaseRateAndDecimation(100, 300), SampleRate(sec, 3));
    // A decimation of 0 counts as 1, so the base rate comes back unchanged and nothing is divided
    // by zero.
    EXPECT_EQ(SampleRate::fromBaseRateAndDecimation(1000, 0), SampleRate(hz, 1000));
    EXPECT_EQ(SampleRate::fromBaseRateAndDecimation(100, 8), SampleRate(hz, 13)); // 12.5 rounds up
    // With no base rate there is nothing to divide, so the decimation itself becomes the rate; 0
    // is again taken as 1.
    EXPECT_EQ(SampleRate::fromBaseRateAndDecimation(0, 7), SampleRate(SampleRate::rateType_decimation, 7));
    EXPECT_EQ(SampleRate::fromBaseRateAndDecimation(0, 0), SampleRate(SampleRate::rateType_decimation, 1));
}

constexpr uint64_t second = 1'000'000'000ull;

// At 4 Hz each step is 250 ms, and the fifth reading has to land on exactly 11 seconds, where the
// count within the second starts over.
TEST(SweepClockTest, HertzClockMovesInWholeSeconds)
{
    SweepClock clock(SampleRate(hz, 4), 10 * second);
    std::vector<uint64_t> times;
    for (int i = 0; i < 6; ++i)
    {
        times.push_back(clock.time());
        clock.advance();
    }
    EXPECT_EQ(times, (std::vector<uint64_t>{10 * second, 10'250'000'000, 10'500'000'000, 10'750'000'000, 11 * second,
                                            11'250'000'000}));

    // 1024 Hz: 1024 advances land exactly one second on, with no rounding drift.
    SweepClock fast(SampleRate(hz, 1024), 0);
    // Adding the truncated period of 976562 ns would lose 512 ns every second, or 1536 ns over
    // these three. The exact result shows that the clock does not add up rounded periods.
    for (int i = 0; i < 1024 * 3; ++i)
        fast.advance();
    EXPECT_EQ(fast.time(), 3 * second);
}

// Checks going back by whole seconds, then a step forward from there, and the limit at time zero.
TEST(SweepClockTest, ReverseCountsBack)
{
    SweepClock clock(SampleRate(hz, 4), 10 * second);
    clock.reverse(4); // a whole multiple of the rate: the counter ends at the rate itself
    EXPECT_EQ(clock.time(), 9 * second);
    // Stepping forward straight after the reverse shows that the counter was left in a usable
    // state: 9 s + 250 ms.
    clock.advance();
    EXPECT_EQ(clock.time(), 9'250'000'000u);

    SweepClock buffered(SampleRate(hz, 1), 100 * second);
    buffered.reverse(2);
    EXPECT_EQ(buffered.time(), 98 * second);

    // One step back would be 5 - 10 = -5 seconds, which an unsigned time cannot hold, so the clock
    // must throw instead of wrapping round to a huge value.
    SweepClock slow(SampleRate(sec, 10), 5 * second);
    try
    {
        slow.reverse(1);
        ADD_FAILURE() << "reversed before 1970";
    }
    catch (const Error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot reverse past the beginning of Unix Epoch!");
    }
    // The failed call must leave the time as it was, so the clock can still be used. Reversing by
    // 0 changes nothing either, and the next step gives 5 + 10 = 15 seconds.
    EXPECT_EQ(slow.time(), 5 * second);
    slow.reverse(0);
    slow.advance();
    EXPECT_EQ(slow.time(), 15 * second);
}

} // namespace
