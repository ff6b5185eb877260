// The fixed sample-rate lists of the node models, and the no-value float.
#include "vexa/wireless/NodeSampleRates.h"
#include "vexa/wireless/NoValueFloat.h"
#include "vexa/wireless/SampleRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vexa;
using namespace vexa::WirelessTypes;

namespace
{

// Checks the sample-rate lists against copies written out by hand, and the byte pattern of the
// no-value float. One table pairs each list function with its expected codes, and two tests walk
// it: one compares the contents and the order, the other changes an answer and asks again. A third
// test looks at chosen lists through their ends and sizes, converting codes to SampleRate so that
// it does not rest on the table. The float test stands apart and uses none of this.
struct ListCase
{
    const char* name;
    // The function is kept instead of its result, so a test can call it again and see whether a
    // second answer is still the same.
    WirelessSampleRates (*list)();
    // Compared as a whole, so the order of the codes counts as much as their presence.
    WirelessSampleRates expected;
};

// Every list, written out code by code.
const std::vector<ListCase>& allLists()
{
    using namespace NodeSampleRates;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. It is const, so no test can alter the expectations that another one uses.
    static const std::vector<ListCase> lists{
        {"standard", standardSampleRates, {sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz, sampleRate_64Hz,
                                           sampleRate_32Hz,  sampleRate_16Hz,  sampleRate_8Hz,   sampleRate_4Hz,
                                           sampleRate_2Hz,   sampleRate_1Hz,   sampleRate_2Sec,  sampleRate_5Sec,
                                           sampleRate_10Sec, sampleRate_30Sec, sampleRate_1Min,  sampleRate_2Min,
                                           sampleRate_5Min,  sampleRate_10Min, sampleRate_30Min, sampleRate_60Min}},
        {"burst",
         burstSampleRates,
         {sampleRate_4096Hz, sampleRate_2048Hz, sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz,
          sampleRate_64Hz, sampleRate_32Hz}},
        {"datalog",
         datalogSampleRates,
         {sampleRate_4096Hz, sampleRate_2048Hz, sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz,
          sampleRate_64Hz, sampleRate_32Hz}},
        {"derived",
         derivedSampleRates,
         {sampleRate_4096Hz, sampleRate_2048Hz, sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz,
          sampleRate_64Hz, sampleRate_32Hz, sampleRate_16Hz, sampleRate_8Hz, sampleRate_4Hz, sampleRate_2Hz,
          sampleRate_1Hz}},
        {"4096 Hz to 60 min",
         rates_4096Hz_to_60Min,
         {sampleRate_4096Hz, sampleRate_2048Hz, sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz,
          sampleRate_64Hz,   sampleRate_32Hz,   sampleRate_16Hz,   sampleRate_8Hz,   sampleRate_4Hz,   sampleRate_2Hz,
          sampleRate_1Hz,    sampleRate_2Sec,   sampleRate_5Sec,   sampleRate_10Sec, sampleRate_30Sec, sampleRate_1Min,
          sampleRate_2Min,   sampleRate_5Min,   sampleRate_10Min,  sampleRate_30Min, sampleRate_60Min}},
        {"8192 Hz to 60 min",
         rates_8192Hz_to_60Min,
         {sampleRate_8192Hz, sampleRate_4096Hz, sampleRate_2048Hz, sampleRate_1024Hz, sampleRate_512Hz,
          sampleRate_256Hz,  sampleRate_128Hz,  sampleRate_64Hz,   sampleRate_32Hz,   sampleRate_16Hz,
          sampleRate_8Hz,    sampleRate_4Hz,    sampleRate_2Hz,    sampleRate_1Hz,    sampleRate_2Sec,
          sampleRate_5Sec,   sampleRate_10Sec,  sampleRate_30Sec,  sampleRate_1Min,   sampleRate_2Min,
          sampleRate_5Min,   sampleRate_10Min,  sampleRate_30Min,  sampleRate_60Min}},
        {"8192 Hz to 32 Hz",
         rates_8192Hz_to_32Hz,
         {sampleRate_8192Hz, sampleRate_4096Hz, sampleRate_2048Hz, sampleRate_1024Hz, sampleRate_512Hz,
          sampleRate_256Hz, sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz}},
        {"1024 Hz to 60 min",
         rates_1024Hz_to_60Min,
         {sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz,
          sampleRate_16Hz,   sampleRate_8Hz,   sampleRate_4Hz,   sampleRate_2Hz,   sampleRate_1Hz,  sampleRate_2Sec,
          sampleRate_5Sec,   sampleRate_10Sec, sampleRate_30Sec, sampleRate_1Min,  sampleRate_2Min, sampleRate_5Min,
          sampleRate_10Min,  sampleRate_30Min, sampleRate_60Min}},
        {"1024 Hz to 32 Hz",
         rates_1024Hz_to_32Hz,
         {sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz}},
        {"1024 Hz to 128 Hz",
         rates_1024Hz_to_128Hz,
         {sampleRate_1024Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz}},
        {"512 Hz to 128 Hz", rates_512Hz_to_128Hz, {sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz}},
        {"512 Hz to 32 Hz",
         rates_512Hz_to_32Hz,
         {sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz}},
        {"128 Hz to 60 min",
         rates_128Hz_to_60Min,
         {sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz, sampleRate_16Hz, sampleRate_8Hz, sampleRate_4Hz,
          sampleRate_2Hz, sampleRate_1Hz, sampleRate_2Sec, sampleRate_5Sec, sampleRate_10Sec, sampleRate_30Sec,
          sampleRate_1Min, sampleRate_2Min, sampleRate_5Min, sampleRate_10Min, sampleRate_30Min, sampleRate_60Min}},
        {"128 Hz to 1 Hz",
         rates_128Hz_to_1Hz,
         {sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz, sampleRate_16Hz, sampleRate_8Hz, sampleRate_4Hz,
          sampleRate_2Hz, sampleRate_1Hz}},
        {"64 Hz to 60 min",
         rates_64Hz_to_60Min,
         {sampleRate_64Hz, sampleRate_32Hz, sampleRate_16Hz, sampleRate_8Hz, sampleRate_4Hz, sampleRate_2Hz,
          sampleRate_1Hz, sampleRate_2Sec, sampleRate_5Sec, sampleRate_10Sec, sampleRate_30Sec, sampleRate_1Min,
          sampleRate_2Min, sampleRate_5Min, sampleRate_10Min, sampleRate_30Min, sampleRate_60Min}},
        {"16 Hz to 10 s",
         rates_16Hz_to_10Sec,
         {sampleRate_16Hz, sampleRate_8Hz, sampleRate_4Hz, sampleRate_2Hz, sampleRate_1Hz, sampleRate_2Sec,
          sampleRate_5Sec, sampleRate_10Sec}},
        {"8 Hz to 60 min",
         rates_8Hz_to_60Min,
         {sampleRate_8Hz, sampleRate_4Hz, sampleRate_2Hz, sampleRate_1Hz, sampleRate_2Sec, sampleRate_5Sec,
          sampleRate_10Sec, sampleRate_30Sec, sampleRate_1Min, sampleRate_2Min, sampleRate_5Min, sampleRate_10Min,
          sampleRate_30Min, sampleRate_60Min}},
        {"2 Hz to 60 min",
         rates_2Hz_to_60Min,
         {sampleRate_2Hz, sampleRate_1Hz, sampleRate_2Sec, sampleRate_5Sec, sampleRate_10Sec, sampleRate_30Sec,
          sampleRate_1Min, sampleRate_2Min, sampleRate_5Min, sampleRate_10Min, sampleRate_30Min, sampleRate_60Min}},
        {"10 kHz steps, then 512 Hz to 32 Hz",
         rates_10kHz_steps_then_512Hz_to_32Hz,
         {sampleRate_10kHz, sampleRate_9kHz, sampleRate_8kHz, sampleRate_7kHz, sampleRate_6kHz, sampleRate_5kHz,
          sampleRate_4kHz, sampleRate_3kHz, sampleRate_2kHz, sampleRate_1kHz, sampleRate_512Hz, sampleRate_256Hz,
          sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz}},
        {"104170 Hz to 1 kHz",
         rates_104170Hz_to_1kHz,
         {sampleRate_104170Hz, sampleRate_78125Hz, sampleRate_62500Hz, sampleRate_50kHz, sampleRate_25000Hz,
          sampleRate_12500Hz, sampleRate_10kHz, sampleRate_1kHz}},
        {"300 Hz, then 128 Hz to 1 Hz",
         rates_300Hz_then_128Hz_to_1Hz,
         {sampleRate_300Hz, sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz, sampleRate_16Hz, sampleRate_8Hz,
          sampleRate_4Hz, sampleRate_2Hz, sampleRate_1Hz}},
        {"887 Hz, then 512 Hz to 1 Hz",
         rates_887Hz_then_512Hz_to_1Hz,
         {sampleRate_887Hz, sampleRate_512Hz, sampleRate_256Hz, sampleRate_128Hz, sampleRate_64Hz, sampleRate_32Hz,
          sampleRate_16Hz, sampleRate_8Hz, sampleRate_4Hz, sampleRate_2Hz, sampleRate_1Hz}},
    };
    return lists;
}

TEST(NodeSampleRatesTest, EveryListHoldsItsRatesFastestFirst)
{
    for (const auto& c : allLists())
    {
        // The checks below run for every list from the same lines, so a failure could not be
        // placed without the list's name.
        SCOPED_TRACE(c.name);
        // One answer serves both checks, so the order is tested on the same codes that were
        // compared with the table.
        const WirelessSampleRates rates = c.list();
        EXPECT_EQ(rates, c.expected);
        for (size_t i = 0; i < rates.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "code " << rates[i]);
            // The order is judged by the period behind a code, not by the code's own number, which
            // says nothing certain about speed.
            const SampleRate rate = SampleRate::fromWirelessSampleRate(rates[i]);
            // The first rate has nothing before it, and i - 1 would wrap round to a huge index
            // because size_t has no negative values.
            if (i > 0)
            {
                // A faster rate has a shorter period: 1/512 s comes before 1/256 s, and 1 Hz with
                // 1 s before the 2 s rate. The comparison is strict, so a rate listed twice fails,
                // even if the table above repeats the same mistake.
                EXPECT_LT(SampleRate::fromWirelessSampleRate(rates[i - 1]).samplePeriod(), rate.samplePeriod());
            }
        }
    }
}

TEST(NodeSampleRatesTest, ListsTheFeatureClassesNameByTheirEnds)
{
    const auto strain = NodeSampleRates::rates_1024Hz_to_32Hz();
    // Stops the test on a wrong size, since front() and back() on an empty list are undefined. The
    // six rates are 1024, 512, 256, 128, 64 and 32 Hz.
    ASSERT_EQ(strain.size(), 6u);
    EXPECT_EQ(SampleRate::fromWirelessSampleRate(strain.front()), SampleRate(SampleRate::rateType_hertz, 1024));
    EXPECT_EQ(SampleRate::fromWirelessSampleRate(strain.back()), SampleRate(SampleRate::rateType_hertz, 32));

    const auto steps = NodeSampleRates::rates_10kHz_steps_then_512Hz_to_32Hz();
    // Ten steps from 10 kHz down to 1 kHz and then five rates from 512 Hz to 32 Hz make 15.
    ASSERT_EQ(steps.size(), 15u);
    EXPECT_EQ(SampleRate::fromWirelessSampleRate(steps.front()), SampleRate(SampleRate::rateType_hertz, 10000));

    // Ten rates from 512 Hz halve down to 1 Hz, and ten more run from 2 seconds to 60 minutes.
    EXPECT_EQ(NodeSampleRates::standardSampleRates().size(), 20u);
    // The slowest standard rate is 60 minutes, which has to compare equal to a rate given as 3600
    // seconds.
    EXPECT_EQ(SampleRate::fromWirelessSampleRate(NodeSampleRates::standardSampleRates().back()),
              SampleRate(SampleRate::rateType_seconds, 3600));
}

TEST(NodeSampleRatesTest, ChangingAnAnswerChangesNoLaterAnswer)
{
    for (const auto& c : allLists())
    {
        SCOPED_TRACE(c.name);
        WirelessSampleRates first = c.list();
        // Overwrites the first code, removes the last and appends another. The length ends up as
        // it was, so only a comparison of the contents can notice if the change reached a later
        // answer.
        first.front() = sampleRate_24Hours;
        first.pop_back();
        first.push_back(sampleRate_100kHz);
        // Calls the function anew; a list that handed out shared storage would now begin with the
        // 24-hour code.
        EXPECT_EQ(c.list(), c.expected);
    }
    // The burst and datalog lists hold the same eight rates, from 4096 Hz to 32 Hz. Emptying an
    // answer from one must not empty the other, even if both are built from the same source.
    auto burst = NodeSampleRates::burstSampleRates();
    burst.clear();
    EXPECT_EQ(NodeSampleRates::datalogSampleRates().size(), 8u);
}

TEST(NoValueFloatTest, IsTheAgreedNaN)
{
    unsigned char bytes[sizeof(float)];
    // Copies the float's bytes out as they lie in memory, without any conversion of the value.
    std::memcpy(bytes, &noValueFloat, sizeof bytes);
    // The order tested is that in memory, 7F FF FF FF. A little-endian machine reads this as
    // 0xFFFFFF7F and a big-endian one as 0x7FFFFFFF; both have all exponent bits set and a
    // fraction that is not zero, so the value is a NaN either way.
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);

    EXPECT_TRUE(std::isnan(noValueFloat));
    const float copy = noValueFloat;
    // A NaN equals nothing, not even itself, so code that looks for the missing value with == will
    // not find it and has to use std::isnan.
    EXPECT_FALSE(copy == noValueFloat);
    // The same rule seen from the other side: a value that differs from itself is a NaN.
    EXPECT_NE(copy, copy);
}

} // namespace
