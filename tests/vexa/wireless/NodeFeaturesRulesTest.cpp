// The rules behind the node features' answers, each over a table of cases: the base rate, sweep,
// burst, event and sensor-delay rules, the rate-limit walks of the settling-time, bank and low-pass
// rules, and the answers that follow from a model's content.
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/SyncSlotMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace vexa;
using namespace vexa::WirelessModels;
using namespace vexa::WirelessTypes;

namespace
{

// Pins the numbers and error texts that node features give, in two ways. Probe, a small subclass
// of the base class, turns single answers on or off so that one base rule can be seen alone;
// features() goes through the factory, so a real model's own lists and limits take part. Case
// tables feed inputs to the rule and stream them into the failure text, while errorOf turns a
// refusal into a string to compare. The tests share nothing but two constant versions, so they can
// run in any order. The last test depends on the order in which its threads and the firmware
// callback meet.
const Version firmware9(9, 0, 0);
// Used with firmware9 to stand on both sides of 10.0.0, where the burst rate for several channels,
// the sweeps per burst and the event duration step are expected to change.
const Version firmware10(10, 0, 0);

// Builds a list from consecutive enum codes, both ends included. Higher codes are slower rates:
// 104 is 512 Hz and 108 is 32 Hz, so span(104, 108) holds five rates, fastest first. Expected
// lists are compared element by element, so this order matters as much as the content.
WirelessSampleRates span(uint32_t first, uint32_t last)
{
    WirelessSampleRates rates;
    for (uint32_t code = first; code <= last; ++code)
        rates.push_back(static_cast<WirelessSampleRate>(code));
    return rates;
}

// The base answers, with a few knobs a model would turn.
class Probe : public NodeFeatures
{
public:
    // Each field replaces one virtual answer of the base class. The defaults describe a node that
    // passes the base rules without any set-up, so a test changes just the field it is about.
    struct Knobs
    {
        // Off by default, which makes the sensor delay calls throw; SensorDelayByVersion turns it
        // on.
        bool sensorDelay = false;
        // When false, the sweep limit is expected to be 0 and a request for 0 sweeps stays 0
        // instead of being raised to 100.
        bool limitedDuration = true;
        // Left empty, it makes the derived data mode unsupported when rates are listed. One
        // category with a channel mask is enough to allow it.
        DerivedChannelMasks derived;
        DataCollectionMethods methods{collectionMethod_logOnly, collectionMethod_transmitOnly,
                                      collectionMethod_logAndTransmit};
        // The default modes of the node are worked out from this list, so removing a mode here
        // also changes that answer.
        SamplingModes modes{samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_armedDatalog};
    };

    // The base class is constructed before m_knobs is set, and C++ does not dispatch to these
    // overrides from a base constructor, so the knobs count only in calls made after construction.
    Probe(const NodeInfo& info, Knobs knobs) : NodeFeatures(info), m_knobs(std::move(knobs))
    {
        // Channel 1 is the one channel registered, although the groups below cover channels 1 and
        // 2. The last checks on this probe use that gap: channelType(2) must be refused even
        // though a group names channel 2.
        addChannel(1, chType_fullDifferential, "Differential", 24);
        // Three groups share the mask 0b11 and differ in their setting. Their order is part of the
        // test data: two carry a low-pass filter, and the lookup must answer with the one added
        // first.
        addChannelGroup(0b11, "Differential", {{chSetting_inputRange, NodeEepromMap::HARDWARE_GAIN_1}});
        addChannelGroup(0b11, "Differential", {{chSetting_lowPassFilter, NodeEepromMap::LOW_PASS_FILTER_1}});
        addChannelGroup(0b11, "Differential", {{chSetting_lowPassFilter, NodeEepromMap::LOW_PASS_FILTER_2}});
    }

    bool supportsSensorDelay() const override { return m_knobs.sensorDelay; }
    bool supportsLimitedDuration() const override { return m_knobs.limitedDuration; }
    DerivedChannelMasks channelsPerDerivedCategory() const override { return m_knobs.derived; }
    DataCollectionMethods dataCollectionMethods() const override { return m_knobs.methods; }
    SamplingModes samplingModes() const override { return m_knobs.modes; }

private:
    Knobs m_knobs;
};

// Returned as a temporary, so a test can call a rule on it directly. The default arguments leave a
// test to name just what its rule depends on, in the order firmware, model, knobs, region.
Probe probe(const Version& firmware = firmware10, NodeModel model = kestro, Probe::Knobs knobs = {},
            RegionCode region = region_usa)
{
    return Probe(NodeInfo(firmware, model, region), std::move(knobs));
}

// Goes through the factory, so the answers come from the class chosen for the model and not from
// Probe's knobs. The region is fixed to the USA, which matters for transmit powers.
std::unique_ptr<NodeFeatures> features(NodeModel model, const Version& firmware = firmware10)
{
    return NodeFeatures::create(NodeInfo(firmware, model, region_usa));
}

// Runs the call, drops its result and gives back the text of an Error_NotSupported. Another
// exception type is not caught here and so fails the test by escaping from it.
template <typename Call> std::string errorOf(Call call)
{
    try
    {
        call();
    }
    catch (const Error_NotSupported& error)
    {
        return error.what();
    }
    // A plain string instead of a failure, so a call that wrongly succeeds shows up in the
    // comparison as "no error" against the expected message.
    return "no error";
}

// The drop needs three things together: firmware below 10.0.0, more than one active channel and a
// burst or armed datalog mode. Each of the last three rows takes away one of them. Version
// 9.99999.9 shows that the major number decides, and mask 0b101 that channels are counted by set
// bits, wherever they sit: two bits give 2048 Hz, one bit keeps 4096 Hz.
TEST(NodeFeaturesRulesTest, BaseMaxSampleRateDropsTheFastestBurstRateForSeveralChannelsOnOldFirmware)
{
    struct Case
    {
        Version firmware;
        uint16_t channels;
        SamplingMode mode;
        WirelessSampleRate expected;
    };
    const Case cases[] = {
        {firmware9, 0b11, samplingMode_syncBurst, sampleRate_2048Hz},
        {Version(9, 99999, 9), 0b101, samplingMode_armedDatalog, sampleRate_2048Hz},
        {firmware9, 0b1, samplingMode_syncBurst, sampleRate_4096Hz},
        {firmware10, 0b11, samplingMode_syncBurst, sampleRate_4096Hz},
        {firmware9, 0b111, samplingMode_sync, sampleRate_512Hz},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe(c.firmware)
                      .maxSampleRate(c.mode, ChannelMask(c.channels), collectionMethod_transmitOnly, dataMode_raw),
                  c.expected)
            << c.firmware.str() << " mask " << c.channels << " mode " << c.mode;
}

// The mode picks the list, and the data mode and collection method can refuse it. The three
// messages are pinned apart so that a refusal can be traced to its cause.
TEST(NodeFeaturesRulesTest, BaseRateListsAndTheirThreeErrors)
{
    Probe::Knobs derived;
    // One category on one channel is the least that makes derived data available, and the derived
    // list runs down to code 113 where the burst list ends at 108.
    derived.derived = {{derivedCategory_rms, ChannelMask(0b1)}};
    Probe::Knobs transmitOnly;
    transmitOnly.methods = {collectionMethod_transmitOnly};

    EXPECT_EQ(probe().sampleRates(samplingMode_sync, collectionMethod_logOnly, dataMode_raw), span(104, 123));
    EXPECT_EQ(probe().sampleRates(samplingMode_syncBurst, collectionMethod_transmitOnly, dataMode_raw), span(101, 108));
    EXPECT_EQ(probe().sampleRates(samplingMode_armedDatalog, collectionMethod_logOnly, dataMode_raw), span(101, 108));
    EXPECT_EQ(probe(firmware10, kestro, derived)
                  .sampleRates(samplingMode_nonSync, collectionMethod_transmitOnly, dataMode_derived),
              span(101, 113));

    // The same call as the derived one above, but with no derived category in the knobs, so the
    // error is down to the empty mask table and not to the mode or method.
    EXPECT_EQ(
        errorOf([] { probe().sampleRates(samplingMode_nonSync, collectionMethod_transmitOnly, dataMode_derived); }),
        "The data mode is not supported by this Node");
    // The cast makes a mode that has no rate list. It must end in an error and not in an empty
    // list, which a caller could take for a node without rates.
    EXPECT_EQ(errorOf([] { probe().sampleRates(SamplingMode(7), collectionMethod_transmitOnly, dataMode_raw); }),
              "Invalid SamplingMode");
    EXPECT_EQ(errorOf(
                  [&] {
                      probe(firmware10, kestro, transmitOnly)
                          .sampleRates(samplingMode_sync, collectionMethod_logOnly, dataMode_raw);
                  }),
              "The data collection method is not supported by this Node");
    // Where sampleRates throws for the unsupported method, supportsSampleRate must answer false.
    // The next check changes nothing but the method, which shows that the rate itself is fine.
    EXPECT_FALSE(probe(firmware10, kestro, transmitOnly)
                     .supportsSampleRate(sampleRate_512Hz, samplingMode_sync, collectionMethod_logOnly, dataMode_raw));
    EXPECT_TRUE(
        probe(firmware10, kestro, transmitOnly)
            .supportsSampleRate(sampleRate_512Hz, samplingMode_sync, collectionMethod_transmitOnly, dataMode_raw));
}

// The walk takes a list ordered fastest first and answers the first rate whose period is at least
// that of the limit. With 300, 128 and 64 Hz and a limit of 256 Hz, 300 is passed over and 128 is
// the answer, although the limit itself is not in the list. If no rate is slow enough, the last
// one is returned, so the answer can then be faster than the limit.
TEST(NodeFeaturesRulesTest, RateLimitWalkAnswersTheFastestRateNotFasterThanTheLimit)
{
    struct Case
    {
        WirelessSampleRates rates;
        WirelessSampleRate limit;
        WirelessSampleRate expected;
    };
    const Case cases[] = {
        {span(104, 108), sampleRate_2Sec, sampleRate_32Hz},  // slower than every rate: the last
        {span(104, 123), sampleRate_5Sec, sampleRate_5Sec},  // equal period
        {span(104, 123), sampleRate_1kHz, sampleRate_512Hz}, // faster than every rate: the first
        {{sampleRate_300Hz, sampleRate_128Hz, sampleRate_64Hz}, sampleRate_256Hz, sampleRate_128Hz},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeFeatures::fastestNotFasterThan(c.rates, c.limit), c.expected) << c.limit;
}

// The settling time gives a limit, which is then fitted to the model's own rate list. Under limit
// A, 4 ms allows 8 Hz and each doubling up to 32 ms halves the rate, to 1 Hz. Under limit B the
// same steps start at 64 Hz and reach 8 Hz at 32 ms. The rows with 60, 101 and 200 ms pin where
// the rate stops falling or drops once more.
TEST(NodeFeaturesRulesTest, SettlingTimeLimits)
{
    struct Case
    {
        NodeModel model;
        SettlingTime settling;
        WirelessSampleRate expected;
    };
    const Case cases[] = {
        // Limit A over the three-channel thermocouple list (8 Hz to 60 min).
        {ombrix_3ch, settling_4ms, sampleRate_8Hz},
        {ombrix_3ch, settling_8ms, sampleRate_4Hz},
        {ombrix_3ch, settling_16ms, sampleRate_2Hz},
        {ombrix_3ch, settling_32ms, sampleRate_1Hz},
        {ombrix_3ch, settling_60ms, sampleRate_1Hz},
        {ombrix_3ch, settling_101ms_90db, sampleRate_2Sec},
        {ombrix_3ch, settling_200ms, sampleRate_2Sec},
        // Limit A over the small environmental list, which starts at 2 Hz.
        {hulvar_mini, settling_16ms, sampleRate_2Hz},
        {hulvar_mini, settling_101ms_90db, sampleRate_2Sec},
        // Limit B over the RTD list (64 Hz to 60 min).
        {fennow, settling_4ms, sampleRate_64Hz},
        {fennow, settling_8ms, sampleRate_32Hz},
        {fennow, settling_16ms, sampleRate_16Hz},
        {fennow, settling_32ms, sampleRate_8Hz},
        {fennow, settling_40ms, sampleRate_4Hz},
        {fennow, settling_200ms, sampleRate_4Hz},
        {ombrix_1ch, settling_8ms, sampleRate_32Hz},
    };
    for (const Case& c : cases)
        EXPECT_EQ(features(c.model)->maxSampleRateForSettlingTime(c.settling, samplingMode_nonSync,
                                                                  collectionMethod_transmitOnly, dataMode_raw),
                  c.expected)
            << c.model << " settling " << c.settling;
    // The rule needs the rate list of the mode, and this model has none for synchronized bursts,
    // so the refusal of the list comes through instead of a rate.
    EXPECT_EQ(errorOf(
                  []
                  {
                      features(fennow)->maxSampleRateForSettlingTime(settling_8ms, samplingMode_syncBurst,
                                                                     collectionMethod_transmitOnly, dataMode_raw);
                  }),
              "The sampling mode is not supported by this Node");
}

// Asks the opposite question to SettlingTimeLimits: the longest settling time a given rate leaves
// room for. The letters do not match between the two tests: fennow is under limit B there and
// table A here, ombrix_3ch under limit A there and table B here. The answers do agree in both
// directions: fennow maps 32 ms to 8 Hz there and 8 Hz back to 32 ms here. A change to one table
// therefore needs a look at the other.
TEST(NodeFeaturesRulesTest, MaxFilterSettlingTimeTablesWithTheirRowBounds)
{
    struct Case
    {
        // Neighbouring rates stand on the two sides of a row's edge: table A goes from 32 ms at 8
        // Hz to 200 ms at 4 Hz, while table B gets to 200 ms only at one sample in 2 seconds.
        WirelessSampleRate rate;
        SettlingTime tableA;
        SettlingTime tableB;
    };
    const Case cases[] = {
        {sampleRate_128Hz, settling_4ms, settling_4ms},    {sampleRate_64Hz, settling_4ms, settling_4ms},
        {sampleRate_32Hz, settling_8ms, settling_4ms},     {sampleRate_16Hz, settling_16ms, settling_4ms},
        {sampleRate_8Hz, settling_32ms, settling_4ms},     {sampleRate_4Hz, settling_200ms, settling_8ms},
        {sampleRate_2Hz, settling_200ms, settling_16ms},   {sampleRate_1Hz, settling_200ms, settling_60ms},
        {sampleRate_2Sec, settling_200ms, settling_200ms},
    };
    const NodeModel tableAModels[] = {hulvar_mini, fennow, ombrix_1ch};
    const NodeModel tableBModels[] = {hulvar_pro, ombrix_3ch, ombrix_6ch};
    for (const Case& c : cases)
    {
        for (NodeModel model : tableAModels)
            EXPECT_EQ(features(model)->maxFilterSettlingTime(c.rate), c.tableA) << model << " rate " << c.rate;
        for (NodeModel model : tableBModels)
            EXPECT_EQ(features(model)->maxFilterSettlingTime(c.rate), c.tableB) << model << " rate " << c.rate;
    }
    // The base class has no table of its own, so a model that names none must throw and not fall
    // back to one of the two.
    EXPECT_EQ(errorOf([] { probe().maxFilterSettlingTime(sampleRate_8Hz); }),
              "Filter Settling Time is not supported by this Node.");
}

// The limit depends on the filter and on the larger count of active channels in one bank, not on
// the total. On fennow200, mask 0b1001 has channels 1 and 4, one in each bank, and gives 64 Hz;
// adding channel 2 puts two in the first bank and gives 32 Hz. All six channels still give 32 Hz,
// since the fuller bank of three falls under the same limit.
TEST(NodeFeaturesRulesTest, BankRuleCountsTheFullerBank)
{
    struct Case
    {
        NodeModel model;
        Filter filter;
        // Bit 0 is channel 1. The cold-junction bit, the seventh on fennow200 and the thirteenth
        // on ombrix200, belongs to no bank; alone it leaves a count of zero, and the answer stays
        // at 64 or 128 Hz even with the 2.6 Hz filter.
        uint16_t channels;
        WirelessSampleRate expected;
    };
    const Case cases[] = {
        {fennow200, filter_294hz, 0b1001, sampleRate_64Hz},
        {fennow200, filter_294hz, 0b1011, sampleRate_32Hz},
        {fennow200, filter_294hz, 0b111111, sampleRate_32Hz},
        {fennow200, filter_12_66hz, 0b1, sampleRate_4Hz},
        {fennow200, filter_2_6hz, 0b111000, sampleRate_5Sec},
        {fennow200, filter_2_6hz, 0b1000000, sampleRate_64Hz}, // the CJC channel alone: nothing filtered
        {ombrix200, filter_2_6hz, 0b11111, sampleRate_5Sec},
        {ombrix200, filter_294hz, 0b1, sampleRate_128Hz},
        {ombrix200, filter_294hz, 0b11000000, sampleRate_64Hz},
        {ombrix200, filter_12_66hz, 0b111111000000, sampleRate_2Hz},
        {ombrix200, filter_2_6hz, 0b111, sampleRate_2Sec},
        {ombrix200, filter_294hz, 0b1000000000000, sampleRate_128Hz}, // CJC only
        {ombrix200_oem, filter_2_6hz, 0b1, sampleRate_2Hz},
        {ombrix200_oem, filter_12_66hz, 0b1, sampleRate_8Hz},
        {ombrix200_oem, filter_294hz, 0b1, sampleRate_128Hz},
    };
    for (const Case& c : cases)
        EXPECT_EQ(features(c.model)->maxSampleRateForLowPassFilter(c.filter, samplingMode_nonSync,
                                                                   collectionMethod_transmitOnly, dataMode_raw,
                                                                   ChannelMask(c.channels)),
                  c.expected)
            << c.model << " filter " << c.filter << " mask " << c.channels;

    // The 500 Hz filter has no limit in any of these three models. Channel 1 is active in the
    // call, so the error cannot come from an empty mask.
    for (NodeModel model : {fennow200, ombrix200, ombrix200_oem})
        EXPECT_EQ(errorOf(
                      [model]
                      {
                          features(model)->maxSampleRateForLowPassFilter(filter_500hz, samplingMode_nonSync,
                                                                         collectionMethod_transmitOnly, dataMode_raw,
                                                                         ChannelMask(1));
                      }),
                  "Invalid Low Pass Filter")
            << model;
}

// Each filter sets one limit (12.66 Hz gives 4 Hz, 1104 Hz gives 256 Hz, 4416 Hz gives 1024 Hz),
// which is then fitted to the list of the sampling mode. That is why one filter has different
// answers on joskar200: 4416 Hz gives 1024 Hz in sync mode but 512 Hz in non-sync mode, where 512
// Hz is the fastest on offer.
TEST(NodeFeaturesRulesTest, StrainLowPassLimit)
{
    struct Case
    {
        NodeModel model;
        Filter filter;
        SamplingMode mode;
        WirelessSampleRate expected;
    };
    const Case cases[] = {
        {joskar200, filter_1104hz, samplingMode_nonSync, sampleRate_256Hz},
        {joskar200, filter_4416hz, samplingMode_nonSync, sampleRate_512Hz}, // the list starts below the limit
        {joskar200, filter_4416hz, samplingMode_sync, sampleRate_1024Hz},
        {joskar200, filter_12_66hz, samplingMode_syncBurst, sampleRate_32Hz}, // slower than the whole list
        {kestro200, filter_12_66hz, samplingMode_sync, sampleRate_4Hz},
        {kestro200_oem_ufl, filter_1104hz, samplingMode_syncEvent, sampleRate_256Hz},
        {yarvik200, filter_4416hz, samplingMode_syncBurst, sampleRate_1024Hz},
        {yarvik200_3ch_s, filter_1104hz, samplingMode_nonSync, sampleRate_256Hz},
    };
    for (const Case& c : cases)
        EXPECT_EQ(features(c.model)->maxSampleRateForLowPassFilter(c.filter, c.mode, collectionMethod_transmitOnly,
                                                                   dataMode_raw, ChannelMask(0b111)),
                  c.expected)
            << c.model << " filter " << c.filter << " mode " << c.mode;

    // An unknown filter is an error even in a mode the model supports; it is not treated as having
    // no limit.
    EXPECT_EQ(errorOf(
                  []
                  {
                      features(joskar200)->maxSampleRateForLowPassFilter(filter_500hz, samplingMode_nonSync,
                                                                         collectionMethod_transmitOnly, dataMode_raw,
                                                                         ChannelMask(1));
                  }),
              "Invalid Low Pass Filter");
    // The filter is checked before the mode.
    EXPECT_EQ(errorOf(
                  []
                  {
                      features(joskar200)->maxSampleRateForLowPassFilter(filter_500hz, samplingMode_armedDatalog,
                                                                         collectionMethod_transmitOnly, dataMode_raw,
                                                                         ChannelMask(1));
                  }),
              "Invalid Low Pass Filter");

    // The three-bridge node with three active channels is held at 512 Hz, whatever the mode.
    const auto bridges = features(kestro200);
    // This goes through maxSampleRate, which takes no filter, so the 512 Hz comes from the channel
    // count alone.
    EXPECT_EQ(
        bridges->maxSampleRate(samplingMode_sync, ChannelMask(0b111), collectionMethod_transmitOnly, dataMode_raw),
        sampleRate_512Hz);
    EXPECT_EQ(
        bridges->maxSampleRate(samplingMode_syncBurst, ChannelMask(0b111), collectionMethod_transmitOnly, dataMode_raw),
        sampleRate_512Hz);
    // With one channel fewer the hold is gone, and sync mode gives 1024 Hz again.
    EXPECT_EQ(
        bridges->maxSampleRate(samplingMode_sync, ChannelMask(0b011), collectionMethod_transmitOnly, dataMode_raw),
        sampleRate_1024Hz);
}

// The more channels are active, the lower the top rate, with separate tables for bursts and armed
// datalogging. Neither table is the lower one throughout: two channels give 9 kHz in bursts and 7
// kHz in datalogging, but eight give 2 kHz and 3 kHz. An empty mask gets the same answers as eight
// channels, the slowest of each table.
TEST(NodeFeaturesRulesTest, AnalogInputMaxSampleRateByActiveChannels)
{
    struct Case
    {
        uint16_t channels;
        WirelessSampleRate burst;
        WirelessSampleRate datalog;
    };
    const Case cases[] = {
        {0b1, sampleRate_10kHz, sampleRate_10kHz},     {0b11, sampleRate_9kHz, sampleRate_7kHz},
        {0b111, sampleRate_7kHz, sampleRate_6kHz},     {0b1111, sampleRate_6kHz, sampleRate_5kHz},
        {0b11111, sampleRate_5kHz, sampleRate_4kHz},   {0b111111, sampleRate_4kHz, sampleRate_4kHz},
        {0b1111111, sampleRate_3kHz, sampleRate_3kHz}, {0b11111111, sampleRate_2kHz, sampleRate_3kHz},
        {0, sampleRate_2kHz, sampleRate_3kHz},
    };
    const auto node = features(darvo);
    for (const Case& c : cases)
    {
        EXPECT_EQ(node->maxSampleRate(samplingMode_syncBurst, ChannelMask(c.channels), collectionMethod_transmitOnly,
                                      dataMode_raw),
                  c.burst)
            << c.channels;
        EXPECT_EQ(node->maxSampleRate(samplingMode_armedDatalog, ChannelMask(c.channels), collectionMethod_logOnly,
                                      dataMode_raw),
                  c.datalog)
            << c.channels;
    }
    // The per-channel tables do not reach the sync mode, where three channels get 512 Hz.
    EXPECT_EQ(node->maxSampleRate(samplingMode_sync, ChannelMask(0b111), collectionMethod_transmitOnly, dataMode_raw),
              sampleRate_512Hz);
}

// From firmware 10 on, a burst of raw data has to fit into 131072 - 300 = 130772 bytes. Three
// channels of 4-byte floats take 12 bytes a sweep, and 130772 / 12 rounds down to 10897.
TEST(NodeFeaturesRulesTest, SweepLimits)
{
    Probe::Knobs unlimited;
    unlimited.limitedDuration = false;
    const ChannelMask three(0b111);

    EXPECT_EQ(probe(firmware10).maxSweepsPerBurst(dataMode_raw, dataFormat_cal_float, three), 10897u);
    // Derived data sent along with raw data does not lower the limit, while derived data alone,
    // two checks further on, is not held to the raw memory bound at all.
    EXPECT_EQ(probe(firmware10).maxSweepsPerBurst(dataMode_raw_derived, dataFormat_cal_float, three), 10897u);
    EXPECT_EQ(probe(firmware9).maxSweepsPerBurst(dataMode_raw, dataFormat_cal_float, three), 21845u);
    EXPECT_EQ(probe(firmware10).maxSweepsPerBurst(dataMode_derived, dataFormat_cal_float, three), 6553400u);
    // An empty mask counts as one channel, here 3 bytes a sweep, giving 43590 sweeps. Without that
    // the size of a sweep would be zero and the division undefined.
    EXPECT_EQ(probe(firmware10).maxSweepsPerBurst(dataMode_raw, dataFormat_raw_uint24, ChannelMask(0)),
              (131072u - 300) / 3);
    // In burst mode the general limit is the limit per burst; the sync mode next to it has the
    // much higher 6553400.
    EXPECT_EQ(probe(firmware10).maxSweeps(samplingMode_syncBurst, dataMode_raw, dataFormat_cal_float, three), 10897u);
    EXPECT_EQ(probe(firmware10).maxSweeps(samplingMode_sync, dataMode_raw, dataFormat_cal_float, three), 6553400u);
    // A node without limited duration answers 0, so a caller must not read this as room for zero
    // sweeps.
    EXPECT_EQ(
        probe(firmware10, kestro, unlimited).maxSweeps(samplingMode_sync, dataMode_raw, dataFormat_cal_float, three),
        0u);

    // Counts are rounded up to the next hundred, with 100 as the least, and a multiple of 100 is
    // left alone. Large counts are not cut to maxSweeps here: 16777400 is well above 6553400.
    EXPECT_EQ(probe().normalizeNumSweeps(150), 200u);
    EXPECT_EQ(probe().normalizeNumSweeps(0), 100u);
    EXPECT_EQ(probe().normalizeNumSweeps(200), 200u);
    // Above 2^24 a float no longer holds each whole number: 16777301 would turn into 16777300,
    // already a multiple of 100, and the round-up would be lost.
    EXPECT_EQ(probe().normalizeNumSweeps(16777301), 16777400u);
    // The next hundred, 4294967300, does not fit into 32 bits, so the answer is the largest
    // multiple of 100 that does, not a wrapped small number.
    EXPECT_EQ(probe().normalizeNumSweeps(0xFFFFFFFF), 4294967200u);
    EXPECT_EQ(probe(firmware10, kestro, unlimited).normalizeNumSweeps(0), 0u);
}

TEST(NodeFeaturesRulesTest, NormalizeTimeBetweenBursts)
{
    struct Case
    {
        TimeSpan given;
        TimeSpan expected;
    };
    const Case cases[] = {
        {TimeSpan::MilliSeconds(500), TimeSpan::Seconds(1)},
        {TimeSpan::Seconds(25 * 3600), TimeSpan::Minutes(1440)},
        {TimeSpan::Seconds(40000), TimeSpan::Minutes(667)},
        {TimeSpan::Seconds(32767), TimeSpan::Seconds(32767)},
        {TimeSpan::Seconds(32768), TimeSpan::Minutes(547)},
        {TimeSpan::MilliSeconds(1500), TimeSpan::MilliSeconds(1500)},
    };
    // Compared in nanoseconds, so a value given in seconds and one given in minutes match when
    // they are equally long.
    for (const Case& c : cases)
        EXPECT_EQ(NodeFeatures::normalizeTimeBetweenBursts(c.given).nanoseconds(), c.expected.nanoseconds())
            << c.given.nanoseconds();
}

// Firmware and model choose a version, and the version sets the range and the rounding. From
// 10.31758 on, kestro has version 3; one build earlier, darvo and corvane have version 2. On
// firmware 9, nimbo and kestro_herm_2800 have version 1 and kestro has version 0.
TEST(NodeFeaturesRulesTest, SensorDelayByVersion)
{
    Probe::Knobs delay;
    delay.sensorDelay = true;
    struct Case
    {
        Version firmware;
        NodeModel model;
        uint8_t version;
        uint32_t min;
        uint32_t max;
        // Pairs of a requested delay and its expected result. In version 3, values up to 16383
        // stay exact and larger ones go up to the next thousand, so 16384 becomes 17000. In
        // version 2 the exact steps end at 500000, and 500001 becomes 1000000. In version 0, 1001
        // becomes 2000.
        std::vector<std::pair<uint32_t, uint32_t>> normalized;
    };
    // The values 0 and 0xFFFFFFFF pass through unchanged in this row, although both lie outside
    // the range of 600 to 300000000, so a clamp has to come after the check for them.
    const Case cases[] = {
        {Version(10, 31758, 0),
         kestro,
         3,
         600,
         300000000,
         {{20000, 20000},
          {20500, 21000},
          {17000000, 17000000},
          {16383, 16383},
          {16384, 17000},
          {500, 600},
          {0, 0},
          {0xFFFFFFFF, 0xFFFFFFFF}}},
        {Version(10, 31757, 0), darvo, 2, 1000, 300000000, {{600000, 1000000}, {400, 1000}, {500001, 1000000}}},
        {Version(10, 31757, 0), corvane, 2, 1000, 300000000, {{500000, 500000}}},
        {firmware9, nimbo, 1, 600, 65000, {{500, 600}, {1234, 1234}, {70000, 65000}}},
        {firmware9, kestro_herm_2800, 1, 600, 65000, {{601, 601}}},
        {firmware9, kestro, 0, 1000, 60000000, {{1001, 2000}, {70000000, 60000000}}},
    };
    for (const Case& c : cases)
    {
        const Probe node = probe(c.firmware, c.model, delay);
        EXPECT_EQ(node.sensorDelayVersion(), c.version) << c.model;
        EXPECT_EQ(node.minSensorDelay(), c.min) << c.model;
        EXPECT_EQ(node.maxSensorDelay(), c.max) << c.model;
        // The default does not depend on the version: it is 1000 in each row.
        EXPECT_EQ(node.defaultSensorDelay(), 1000u);
        for (const auto& [given, expected] : c.normalized)
            EXPECT_EQ(node.normalizeSensorDelay(given), expected) << c.model << " " << given;
    }

    // The default knobs leave sensor delay off, so all four calls must refuse with the same text,
    // normalizing included, even though 1000 would be a valid delay elsewhere.
    const Probe without = probe();
    for (const std::string& error :
         {errorOf([&] { without.minSensorDelay(); }), errorOf([&] { without.maxSensorDelay(); }),
          errorOf([&] { without.defaultSensorDelay(); }), errorOf([&] { without.normalizeSensorDelay(1000); })})
        EXPECT_EQ(error, "Sensor Delay is not supported by this Node.");
}

// Durations go up to the next step and stop at 65535 steps. Firmware 10 counts in steps of 10, so
// 1234 becomes 1240 and the top is 655350; firmware 9 counts in thousands, so 1234 becomes 2000
// and the top is 65535000.
TEST(NodeFeaturesRulesTest, NormalizeEventDuration)
{
    EXPECT_EQ(probe(firmware10).normalizeEventDuration(1234), 1240u);
    EXPECT_EQ(probe(firmware10).normalizeEventDuration(1000000), 655350u);
    EXPECT_EQ(probe(firmware9).normalizeEventDuration(1234), 2000u);
    EXPECT_EQ(probe(firmware9).normalizeEventDuration(70000000), 65535000u);
    // Adding 999 to round this value up would wrap around in 32 bits and give a tiny duration; the
    // cap must hold here too.
    EXPECT_EQ(probe(firmware9).normalizeEventDuration(0xFFFFFFFF), 65535000u);
    EXPECT_EQ(probe(firmware10).normalizeEventDuration(0), 0u);
}

// The sweep size comes from the format and mask: three channels take 6 bytes as uint16 and 12 as
// float. The same burst of 1000 sweeps needs 8 s with one protocol and 6 s with the other. In the
// third row, sampling alone takes 10000 / 256 = 39.06 s of the 96 s.
TEST(NodeFeaturesRulesTest, MinTimeBetweenBurstsWorkedByHand)
{
    Probe::Knobs derived;
    derived.derived = {{derivedCategory_rms, ChannelMask(0b111)}};
    const Probe node = probe(firmware10, kestro, derived);
    const ChannelMask three(0b111);
    struct Case
    {
        DataMode mode;
        DataFormat format;
        uint32_t sweeps;
        WirelessSampleRate rate;
        CommProtocol protocol;
        // 64 bits wide because it is multiplied up to nanoseconds below: 96 s is 96,000,000,000,
        // too large for 32 bits.
        int64_t seconds;
    };
    const Case cases[] = {
        {dataMode_raw, dataFormat_raw_uint16, 1000, sampleRate_1024Hz, commProtocol_zynt, 8},     // 6 raw bytes
        {dataMode_raw, dataFormat_raw_uint16, 1000, sampleRate_1024Hz, commProtocol_zyntPlus, 6}, // 6 raw bytes
        {dataMode_raw, dataFormat_cal_float, 10000, sampleRate_256Hz, commProtocol_zynt, 96},     // 12 raw bytes
        {dataMode_derived, dataFormat_cal_float, 100, sampleRate_256Hz, commProtocol_zynt, 5},    // 12 derived bytes
        {dataMode_none, dataFormat_cal_float, 100, sampleRate_256Hz, commProtocol_zynt, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(node.minTimeBetweenBursts(c.mode, c.format, three, derived.derived, c.rate, c.sweeps, c.protocol)
                      .nanoseconds(),
                  c.seconds * 1'000'000'000)
            << c.mode << " " << c.format << " " << c.sweeps;

    // The first row again, handed straight to the slot arithmetic as 6 raw and 0 derived bytes. If
    // the row fails and this passes, the byte count is wrong and not the arithmetic.
    EXPECT_EQ(
        SyncSlotMath::minTimeBetweenBursts(6, 0, SampleRate(SampleRate::rateType_hertz, 1024), 1000, commProtocol_zynt),
        TimeSpan::Seconds(8));
}

// The answer is in milliseconds and uses the same 130772 bytes as the burst limit. For raw data
// the division is not cut to whole sweeps: 130772 / 3072 is 42.569 s, while 10897 whole sweeps
// would give 42566. With both kinds of data, one second takes 3072 + 26 + 12 = 3110 bytes, which
// leaves 10764 whole sweeps, or 42.046 s.
TEST(NodeFeaturesRulesTest, MaxEventTriggerTotalDuration)
{
    Probe::Knobs derived;
    derived.derived = {{derivedCategory_rms, ChannelMask(0b111)}};
    const Probe node = probe(firmware10, kestro, derived);
    const ChannelMask three(0b111);
    // (131072 - 300) / (256 x 12) s
    EXPECT_EQ(node.maxEventTriggerTotalDuration(dataMode_raw, dataFormat_cal_float, three, {}, sampleRate_256Hz,
                                                sampleRate_1Hz),
              42569u);
    // floor(130772 / 12) / 1 s
    EXPECT_EQ(node.maxEventTriggerTotalDuration(dataMode_derived, dataFormat_cal_float, three, derived.derived,
                                                sampleRate_256Hz, sampleRate_1Hz),
              10897000u);
    // Derived mode with no derived channels has nothing to store. The answer must be 0 and not the
    // result of a division by a sweep size of zero.
    EXPECT_EQ(node.maxEventTriggerTotalDuration(dataMode_derived, dataFormat_cal_float, three, {}, sampleRate_256Hz,
                                                sampleRate_1Hz),
              0u);
    // n = floor(256 x (130772 / (256 x 12 / 1 + 26 + 12)) / 1) = 10764 sweeps, T = n / 256 s
    EXPECT_EQ(node.maxEventTriggerTotalDuration(dataMode_raw_derived, dataFormat_cal_float, three, derived.derived,
                                                sampleRate_256Hz, sampleRate_1Hz),
              42046u);
    // With no data mode there are no bytes to count either, although the mask still names three
    // channels.
    EXPECT_EQ(node.maxEventTriggerTotalDuration(dataMode_none, dataFormat_cal_float, three, {}, sampleRate_256Hz,
                                                sampleRate_1Hz),
              0u);
}

TEST(NodeFeaturesRulesTest, AnswersThatFollowFromModesAndContent)
{
    // Compared with the default knobs, the burst and armed datalog modes are gone, and of the
    // default modes only defaultMode_datalog goes with them.
    Probe::Knobs syncAndNonSync;
    syncAndNonSync.modes = {samplingMode_sync, samplingMode_nonSync};
    EXPECT_EQ(probe(firmware10, kestro, syncAndNonSync).defaultModes(),
              (NodeFeatures::DefaultModes{defaultMode_idle, defaultMode_sleep, defaultMode_ldc, defaultMode_sync}));
    EXPECT_EQ(probe().defaultModes(), (NodeFeatures::DefaultModes{defaultMode_idle, defaultMode_sleep, defaultMode_ldc,
                                                                  defaultMode_datalog, defaultMode_sync}));

    // Version 10.99999.0 is still below the 11.0.0 that brings the second protocol. The protocol
    // can be configured only where there are two to choose from, so both answers change at the
    // same version.
    EXPECT_EQ(probe(Version(10, 99999, 0)).commProtocols(), (NodeFeatures::CommProtocols{commProtocol_zynt}));
    EXPECT_EQ(probe(Version(11, 0, 0)).commProtocols(),
              (NodeFeatures::CommProtocols{commProtocol_zynt, commProtocol_zyntPlus}));
    EXPECT_FALSE(probe(Version(10, 99999, 0)).supportsCommProtocolConfig());
    EXPECT_TRUE(probe(Version(11, 0, 0)).supportsCommProtocolConfig());

    // The first group of the mask lacks the low-pass setting; the next two have it, the first of them wins.
    const Probe node = probe();
    EXPECT_EQ(node.channelGroupSettingEeprom(chSetting_lowPassFilter, ChannelMask(0b11)).location(), 448);
    EXPECT_EQ(node.channelGroupSettingEeprom(chSetting_inputRange, ChannelMask(0b11)).location(), 128);
    // A mask must match that of a group exactly: channel 1 alone is part of 0b11 but is refused.
    // supportsChannelSetting, below, answers false for such a mask where this lookup throws.
    EXPECT_EQ(errorOf([&] { node.channelGroupSettingEeprom(chSetting_inputRange, ChannelMask(0b1)); }),
              "The requested ChannelMask is not supported for this Node.");
    EXPECT_TRUE(node.supportsChannelSetting(chSetting_lowPassFilter, ChannelMask(0b11)));
    EXPECT_FALSE(node.supportsChannelSetting(chSetting_lowPassFilter, ChannelMask(0b1)));
    EXPECT_EQ(errorOf([&] { node.channelType(2); }), "The requested Channel is not supported by this Node");

    // Power lists run from strongest to weakest and depend on region and model: Japan cuts the
    // usual four down to 10 and 5 dBm.
    EXPECT_EQ(probe(firmware10, kestro, {}, region_usa).transmitPowers(commProtocol_zynt),
              (NodeFeatures::TransmitPowerList{power_dBm16, power_dBm10, power_dBm5, power_dBm0}));
    EXPECT_EQ(probe(firmware10, kestro, {}, region_japan).transmitPowers(commProtocol_zynt),
              (NodeFeatures::TransmitPowerList{power_dBm10, power_dBm5}));
    // The region passed in decides, not the node's own, which is the USA here. This model also
    // keeps 16 dBm in Japan, unlike kestro.
    EXPECT_EQ(probe(firmware10, nimbo2_cust1, {}, region_usa).transmitPowersForRegion(region_japan, commProtocol_zynt),
              (NodeFeatures::TransmitPowerList{power_dBm16, power_dBm10}));
    // Without a region argument the node's own region counts, so the maximum is Japan's 10 dBm;
    // the next call names the USA and gets 0 dBm, which Japan's list lacks.
    EXPECT_EQ(probe(firmware10, kestro, {}, region_japan).maxTransmitPower(commProtocol_zynt), power_dBm10);
    EXPECT_EQ(probe(firmware10, kestro, {}, region_japan).minTransmitPower(region_usa, commProtocol_zynt), power_dBm0);
}

// Here the answers come from the content of the real models. The two versions of the first model
// are next to each other at the change, so a comparison that is off by one build fails.
TEST(NodeFeaturesRulesTest, ModelAnswersTheirFamiliesName)
{
    // The 200-series accelerometer gains pitch and roll and the tilt output mode at 12.41495.0.
    const auto before = features(pelto_200_8g, Version(12, 41494, 9));
    const auto from = features(pelto_200_8g, Version(12, 41495, 0));
    EXPECT_EQ(before->channels().size(), 3u);
    EXPECT_TRUE(before->sensorOutputModes().empty());
    EXPECT_EQ(from->channels().size(), 5u);
    EXPECT_EQ(from->sensorOutputModes(), (NodeFeatures::SensorOutputModes{sensorOutput_accel, sensorOutput_tilt}));

    EXPECT_EQ(features(pelto_200_8g)->sampleRates(samplingMode_nonSync, collectionMethod_transmitOnly, dataMode_raw),
              span(104, 123));
    // The collection method matters besides the mode: logging alone adds the three faster codes,
    // 101 to 103, that this model does not offer for transmitting in non-sync mode.
    EXPECT_EQ(features(pelto_200_8g)->sampleRates(samplingMode_nonSync, collectionMethod_logOnly, dataMode_raw),
              span(101, 123));
    EXPECT_EQ(
        errorOf([] { features(corvane)->sampleRates(samplingMode_sync, collectionMethod_transmitOnly, dataMode_raw); }),
        "The sampling mode is not supported by this Node");
    EXPECT_EQ(features(wirelessImpactSensor)
                  ->sampleRates(samplingMode_nonSyncEvent, collectionMethod_transmitOnly, dataMode_raw),
              span(100, 108));
    EXPECT_EQ(errorOf([] { features(wexo)->channelType(1); }), "The requested Channel is not supported by this Node");

    // The s variant lists low-pass filters but has no group that carries one.
    const auto torque = features(yarvik200_3ch_s);
    // Support follows from the channel groups, not from the list of filters. A caller must ask
    // this before taking the three listed filters as settable.
    EXPECT_FALSE(torque->supportsLowPassFilter());
    EXPECT_EQ(torque->lowPassFilters().size(), 3u);
    EXPECT_TRUE(features(kestro200)->supportsPullUpResistor());
    // The model as a whole supports the setting, but not for channels 5 and 6, so the answer for
    // the node cannot stand in for the answer for a mask.
    EXPECT_FALSE(features(kestro200)->supportsChannelSetting(chSetting_pullUpResistor, ChannelMask(0b110000)));
    EXPECT_EQ(features(nimbo2_cust1)->minSweeps(), 0u);
    EXPECT_TRUE(features(joskar200)->supportsFactoryCalibrationRead());
    EXPECT_FALSE(features(kestro200)->supportsFactoryCalibrationRead());

    // With no channel groups there is nothing to carry an input range, so that answer is false as
    // well.
    const auto bearing = features(ruskel);
    EXPECT_FALSE(bearing->supportsInputRange());
    EXPECT_TRUE(bearing->channelGroups().empty());
    EXPECT_FALSE(bearing->supportsLoggedData());
}

// The firmware callback holds its caller until all eight threads have started asking, which forces
// them to overlap on a value that is not yet cached. The answers must be right in each thread and
// the callback must have run once.
TEST(NodeFeaturesRulesTest, ThreadsReadOneObjectWhileItsFirmwareIsFetched)
{
    constexpr int threadCount = 8;
    // Declared before the features object, as is the counter, because the callback refers to both
    // and they have to outlive it.
    std::latch allAsking(threadCount);
    std::atomic<int> firmwareReads{0};
    const auto features = NodeFeatures::create(NodeInfo({[&]
                                                         {
                                                             ++firmwareReads;
                                                             // Blocks until the latch is at zero. If create()
                                                             // read the firmware itself, the main thread would
                                                             // wait here before any thread exists to count down,
                                                             // and the test would hang.
                                                             allAsking.wait();
                                                             return Version(12, 45139, 0);
                                                         },
                                                         [] { return darvo200; }, [] { return region_usa; }}));

    // One slot per thread, so no two threads write to the same element and no lock is needed. The
    // slots are read after the joins.
    std::vector<int> wrong(threadCount, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Must come before the first question. The thread that ends up in the callback has
                // then counted itself down, and does not wait there for its own signal.
                allAsking.count_down();
                wrong[i] += features->supportsPoll() ? 0 : 1;
                wrong[i] += features->transmitPowers(commProtocol_zynt).size() == 5 ? 0 : 1;
                wrong[i] +=
                    features->sampleRates(samplingMode_sync, collectionMethod_transmitOnly, dataMode_raw).size() == 23
                        ? 0
                        : 1;
            });
    // The threads use the latch, the features object and the result slots by reference, so they
    // have to end before the checks read the results and the locals go away.
    for (std::thread& thread : threads)
        thread.join();

    // Nothing read the firmware before the threads asked; one of them read it while the others waited.
    EXPECT_EQ(firmwareReads, 1);
    EXPECT_EQ(wrong, std::vector<int>(threadCount, 0));
}

} // namespace
