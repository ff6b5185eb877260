// The node settings' encodings, against a stand-in node that holds its EEPROM words in memory: what each
// reader makes of the stored words (unset words, old and new firmware, the model's own encodings), and
// which words each writer stores.
#include "vexa/wireless/NodeEepromHelper.h"
#include "support/StandInNode.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/Eeprom.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeInfo.h"
#include "vexa/wireless/WirelessNode_Impl.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace vexa;
using standin::StandInNode;
using namespace vexa::WirelessModels;
using Map = NodeEepromMap;

namespace
{

// The version given to the node selects the encoding under test. These four fall on different
// sides of the changes checked below, such as float event thresholds (12.50000 but not 10.20000)
// and the sleep interval in plain seconds (from 10.0.0).
const Version current(12, 50000, 0);
const Version version10(10, 20000, 0);
const Version version9(9, 5, 0);
const Version version8_19(8, 19, 0);

// Returns the message so that a test can compare type and text in one step. An exception of an
// unrelated type is not caught and fails the test; a call that does not throw gives a text that
// matches no expected message.
template <typename Error> std::string failureOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error.what();
    }
    return "(no failure)";
}

TEST(NodeEepromHelperTest, IdentityWords)
{
    StandInNode node(kestro200, current);
    NodeEepromHelper& helper = node.eepromHelper();

    // The high byte of word 108 is the major number. From major 10 on, the minor number is the low
    // byte of 108 followed by word 110: 0x00 and 0x7578 give 30072.
    node.set(108, 0x0A00);
    node.set(110, 0x7578);
    EXPECT_EQ(helper.readFirmwareVersion(), Version(10, 30072, 0));
    // Cleared so that the list checked below holds just the next call's reads. For 0x0914 both
    // numbers are in word 108 (9 and 0x14 = 20), and word 110 must not be read.
    node.memory.reads.clear();
    node.set(108, 0x0914);
    EXPECT_EQ(helper.readFirmwareVersion(), Version(9, 20, 0));
    EXPECT_EQ(node.memory.reads, (std::vector<uint16_t>{108}));

    // Model 2004 and option 3 combine to 2004 x 10000 + 3. In the serial text the option is padded
    // to four digits and the serial number to five.
    node.set(46, 2004);
    node.set(48, 3);
    node.set(20, 0);
    node.set(22, 300);
    EXPECT_EQ(helper.readModel(), 20040003u);
    EXPECT_EQ(helper.readSerial(), "2004-0003-00300");

    // An unset model number falls back to the legacy number; an unset serial to the legacy serial.
    node.set(46, 0xFFFF);
    // 1207 is translated to the OEM model, so the serial text starts with 2090-0029 even though
    // word 48 still holds option 3. 0xAAAA in both serial words counts as unset, which brings in
    // word 114.
    node.set(112, 1207);
    node.set(20, 0xAAAA);
    node.set(22, 0xAAAA);
    node.set(114, 77);
    EXPECT_EQ(helper.readModel(), kestro_oem);
    EXPECT_EQ(helper.readSerial(), "2090-0029-00077");
    // 0x0001E240 = 123456: word 20 is the high half. Six digits are printed in full, since five is
    // a minimum width and not a limit.
    node.set(20, 0x0001);
    node.set(22, 0xE240);
    EXPECT_EQ(helper.readSerial(), "2090-0029-123456");

    struct Region
    {
        uint16_t word;
        WirelessTypes::RegionCode region;
    };
    // Both unset patterns, 0xAAAA and 0xFFFF, read as the USA, whereas 0xFFFE is a real code, for
    // the European Union.
    for (const Region& r :
         {Region{0xFFFE, WirelessTypes::region_europeanUnion}, Region{0xAAAA, WirelessTypes::region_usa},
          Region{0xFFFF, WirelessTypes::region_usa}, Region{5, WirelessTypes::region_china}})
    {
        node.set(280, r.word);
        EXPECT_EQ(helper.readRegionCode(), r.region) << r.word;
    }
}

TEST(NodeEepromHelperTest, SamplingWords)
{
    struct Case
    {
        const char* name;
        NodeModel model;
        Version firmware;
        // Receives a node built for this case's model and firmware, so a case may leave any words
        // behind.
        std::function<void(StandInNode&, NodeEepromHelper&)> run;
    };
    const Case cases[] = {
        {"lost beacon timeout", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // Readings are brought into range: 1 is raised to the minimum of 2 minutes, 600 is
             // the highest value kept, and anything above it, as 601 here, reads as 0.
             for (auto [stored, minutes] : std::map<uint16_t, uint16_t>{{1, 2}, {600, 600}, {601, 0}, {30, 30}})
             {
                 node.set(260, stored);
                 EXPECT_EQ(helper.readLostBeaconTimeout(), minutes) << stored;
             }
         }},
        {"check-radio interval below 10.0.0", kestro200, version9,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // Old firmware stores the interval inversely, as 7680 / seconds: 128 gives 60 and
             // 7680 gives 1. 0 cannot be divided by, and 100 would give more than 60 seconds; both
             // read as 5.
             for (auto [stored, seconds] : std::map<uint16_t, uint8_t>{{128, 60}, {0, 5}, {100, 5}, {7680, 1}})
             {
                 node.set(66, stored);
                 EXPECT_EQ(helper.readSleepInterval(), seconds) << stored;
             }
             helper.writeSleepInterval(60);
             EXPECT_EQ(node.word(66), 128);
             // The accepted range is 1 to 60 seconds. The word is checked again afterwards because
             // a refused value must not reach the EEPROM.
             for (uint8_t refused : {0, 61})
                 EXPECT_THROW(helper.writeSleepInterval(refused), Error_NotSupported) << int(refused);
             EXPECT_EQ(node.word(66), 128);
         }},
        {"check-radio interval from 10.0.0", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // From 10.0.0 the word holds the seconds themselves, so 30 is stored as 30 and not as
             // 7680 / 30 = 256.
             helper.writeSleepInterval(30);
             EXPECT_EQ(node.word(66), 30);
             EXPECT_EQ(helper.readSleepInterval(), 30);
         }},
        {"sweeps", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // The word counts hundreds of sweeps and drops the remainder, so 250 is stored as 2
             // and reads back as 200.
             helper.writeNumSweeps(250);
             EXPECT_EQ(node.word(16), 2);
             EXPECT_EQ(helper.readNumSweeps(), 200u);
         }},
        {"time between bursts", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // Bit 15 selects the unit. Up to 32767 the value fits the lower 15 bits as seconds;
             // from 32768 on it is stored in minutes with the bit set, rounded up: 32768 / 60 =
             // 546.13 becomes 547, which reads back as 32820 seconds.
             helper.writeTimeBetweenSessions(TimeSpan::Seconds(32767));
             EXPECT_EQ(node.word(268), 0x7FFF);
             helper.writeTimeBetweenSessions(TimeSpan::Seconds(32768));
             EXPECT_EQ(node.word(268), 0x8000 + 547);
             EXPECT_EQ(helper.readTimeBetweenSessions().seconds(), 547 * 60);
         }},
        {"sensor delay, version 3", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // The word's layout depends on this version number, so the values below mean nothing
             // under another one.
             ASSERT_EQ(node.features()->sensorDelayVersion(), 3);
             // The top two bits select the unit and the rest is the count. 16383 microseconds is
             // the largest count that fits without a tag; 16384 becomes 0x4000 + 16 milliseconds
             // and loses the remaining 384 microseconds; 20,000,000 becomes 0x8000 + 20 seconds.
             for (auto [delay, word] :
                  std::map<uint32_t, uint16_t>{{16383, 16383}, {16384, 0x4010}, {20'000'000, 0x8014}})
             {
                 helper.writeSensorDelay(delay);
                 EXPECT_EQ(node.word(34), word) << delay;
             }
             // Seconds: S x 1,000,000 microseconds.
             node.set(34, 0x8002);
             EXPECT_EQ(helper.readSensorDelay(), 2'000'000u);
             node.set(34, 0x4010);
             EXPECT_EQ(helper.readSensorDelay(), 16'000u);
         }},
        {"sensor delay always on, 8.19", kestro, version8_19,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             // The feature table decides which half applies. Either way 0xFFFFFFFF is treated as a
             // request for always on, not as a delay.
             if (!node.features()->supportsSensorDelayAlwaysOn())
             {
                 EXPECT_EQ(failureOf<Error_NotSupported>([&] { helper.writeSensorDelay(0xFFFFFFFF); }),
                           "Sensor Delay Always On is not supported.");
                 return;
             }
             helper.writeSensorDelay(0xFFFFFFFF);
             // Always on is stored as the marker 10000, and the reader turns that marker back into
             // 0xFFFFFFFF instead of returning it as a delay.
             EXPECT_EQ(node.word(34), 10000);
             EXPECT_EQ(helper.readSensorDelay(), 0xFFFFFFFFu);
         }},
        {"sampling mode", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             ASSERT_TRUE(node.features()->supportsSamplingMode(WirelessTypes::samplingMode_syncBurst));
             // Sync burst is told from the pair of words 24 and 262; the mode word alone does not
             // decide it.
             node.set(24, 0);
             node.set(262, 0xF600);
             EXPECT_EQ(helper.readSamplingMode(), WirelessTypes::samplingMode_syncBurst);
             // Starts from a different value in 262 to prove that choosing sync burst rewrites it
             // to 0xF600. The later change to non-sync replaces word 24 and leaves 262 as it was.
             node.set(262, 0x7400);
             helper.writeSamplingMode(WirelessTypes::samplingMode_syncBurst);
             EXPECT_EQ(node.word(24), 2);
             EXPECT_EQ(node.word(262), 0xF600);
             helper.writeSamplingMode(WirelessTypes::samplingMode_nonSync);
             EXPECT_EQ(node.word(24), 3);
             EXPECT_EQ(node.word(262), 0xF600);
         }},
        {"data mode", kestro200, current,
         [](StandInNode& node, NodeEepromHelper& helper)
         {
             if (node.features()->supportsRawDataModeOnly())
             {
                 // A model that has raw data alone must answer from its features, without a radio
                 // read of the data mode word.
                 node.memory.reads.clear();
                 EXPECT_EQ(helper.readDataMode(), WirelessTypes::dataMode_raw);
                 EXPECT_TRUE(node.memory.reads.empty());
                 return;
             }
             // With both low bits set the node sends raw and derived data together.
             node.set(282, 0x0003);
             EXPECT_EQ(helper.readDataMode(), WirelessTypes::dataMode_raw_derived);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh node per case keeps the words and the read log of one case out of the next.
        StandInNode node(c.model, c.firmware);
        c.run(node, node.eepromHelper());
    }
}

TEST(NodeEepromHelperTest, ChannelGroupWords)
{
    StandInNode node(kestro200, current);
    NodeEepromHelper& helper = node.eepromHelper();
    const auto features = node.features();
    const ChannelMask ch1(0x01);

    // The word of a channel setting is looked up in the model's features, as the helper's caller
    // has no fixed address for it.
    const uint16_t unitWord = features->channelGroupSettingEeprom(WirelessTypes::chSetting_unit, ch1).location();
    // The unit shares its word with another value in the high byte. Writing unit 3 must replace
    // 0x09 and keep 0x04, giving 0x0403.
    node.set(unitWord, 0x0409);
    helper.writeUnit(ch1, static_cast<WirelessTypes::CalCoef_Unit>(3));
    EXPECT_EQ(node.word(unitWord), 0x0403);
    // A low byte of 0xAA counts as unset and reads as unit 0, whatever the high byte holds.
    node.set(unitWord, 0x04AA);
    EXPECT_EQ(helper.readUnit(ch1), 0u);

    const uint16_t slopeWord =
        features->channelGroupSettingEeprom(WirelessTypes::chSetting_linearEquation, ch1).location();
    // The slope is stored first and the offset 4 further on, as a float takes two words and word
    // addresses go up by 2.
    helper.writeLinearEquation(ch1, LinearEquation(2.5f, -1.0f));
    EXPECT_FLOAT_EQ(node.memory.readFloat(slopeWord), 2.5f);
    EXPECT_FLOAT_EQ(node.memory.readFloat(slopeWord + 4), -1.0f);
    EXPECT_FLOAT_EQ(helper.readLinearEquation(ch1).offset(), -1.0f);

    // The range code depends on the excitation voltage on this model.
    ASSERT_TRUE(features->supportsExcitationVoltageConfig());
    const uint16_t rangeWord = features->channelGroupSettingEeprom(WirelessTypes::chSetting_inputRange, ch1).location();
    // Code 5 stands for this range at 2500 mV. The read below takes the voltage from word 410, so
    // the same stored code means something else once that word is 1500.
    helper.writeInputRange(ch1, 2500, WirelessTypes::range_78_125mV);
    EXPECT_EQ(node.word(rangeWord), 5);
    node.set(410, 2500);
    EXPECT_EQ(helper.readInputRange(ch1), WirelessTypes::range_78_125mV);
    node.set(410, 1500);
    EXPECT_NE(helper.readInputRange(ch1), WirelessTypes::range_78_125mV);
    // A range the model does not offer is refused before anything is stored, so the earlier code 5
    // has to be still there.
    EXPECT_EQ(failureOf<Error_NotSupported>([&] { helper.writeInputRange(ch1, WirelessTypes::range_14_545mV); }),
              "Invalid Input Range Value");
    EXPECT_EQ(node.word(rangeWord), 5);

    // 0x8000 is channel 16 alone, which no channel group of this model covers, so there is no word
    // to read the unit from.
    EXPECT_EQ(failureOf<Error_NotSupported>([&] { helper.readUnit(ChannelMask(0x8000)); }),
              "The requested ChannelMask is not supported for this Node.");
}

TEST(NodeEepromHelperTest, InputRangeWithoutExcitation)
{
    StandInNode node(kestro, current);
    ASSERT_FALSE(node.features()->supportsExcitationVoltageConfig());
    const ChannelMask ch1(0x01);
    const uint16_t rangeWord =
        node.features()->channelGroupSettingEeprom(WirelessTypes::chSetting_inputRange, ch1).location();
    // The ranges come from the model's own table, which keeps the test free of a fixed code. The
    // check for an empty table must come first because back() needs an entry.
    const InputRangeEntries ranges = node.features()->inputRanges(ch1);
    ASSERT_FALSE(ranges.empty());
    node.eepromHelper().writeInputRange(ch1, ranges.back().range);
    // Kept so that the check below can show 0x00EE is not the code just written, which would make
    // the invalid-range check pointless.
    const uint16_t code = node.word(rangeWord);
    EXPECT_EQ(node.eepromHelper().readInputRange(ch1), ranges.back().range);
    // A code the model's map does not hold reads as no range, without an error.
    node.set(rangeWord, 0x00EE);
    EXPECT_EQ(node.eepromHelper().readInputRange(ch1), WirelessTypes::range_invalid);
    EXPECT_NE(code, 0x00EE);
    // Without a configurable excitation the range code has one meaning, so neither reading nor
    // writing a range may fetch the voltage word.
    EXPECT_EQ(std::count(node.memory.reads.begin(), node.memory.reads.end(), 410), 0);
}

TEST(NodeEepromHelperTest, TemperatureSensorWords)
{
    StandInNode node(fennow200, current);
    NodeEepromHelper& helper = node.eepromHelper();
    ChannelMask mask;
    // Finds the channels whose group has the option. If several groups have it, the last one is
    // used, and an empty mask means the model has none.
    for (const auto& group : node.features()->channelGroups())
        for (auto setting : group.settings())
            if (setting == WirelessTypes::chSetting_tempSensorOptions)
                mask = group.channels();
    if (mask.count() == 0)
        GTEST_SKIP() << "the model has no temperature sensor options";
    const uint16_t location =
        node.features()->channelGroupSettingEeprom(WirelessTypes::chSetting_tempSensorOptions, mask).location();

    // The top digit of the word is the transducer: 0x2 RTD, 0x4 thermistor, 0x0 thermocouple. The
    // lowest digit is the type within it, and the zero bits in between select the 3-wire RTD.
    node.set(location, 0x2003);
    TempSensorOptions options = helper.readTempSensorOptions(mask);
    EXPECT_EQ(options.transducerType(), WirelessTypes::transducer_rtd);
    EXPECT_EQ(options.rtdType(), 3u);
    EXPECT_EQ(options.rtdWireType(), WirelessTypes::rtdWire_3wire);
    node.set(location, 0x4005);
    EXPECT_EQ(helper.readTempSensorOptions(mask).thermistorType(), 5u);
    node.set(location, 0x0002);
    EXPECT_EQ(helper.readTempSensorOptions(mask).thermocoupleType(), 2u);
    // options still holds the RTD settings of the first read, so the wire type matters; 3 is
    // outside the known wire types and must be refused.
    options.rtdWireType(static_cast<WirelessTypes::RtdWireType>(3));
    EXPECT_EQ(failureOf<Error_NotSupported>([&] { helper.writeTempSensorOptions(mask, options); }),
              "Invalid RTD Wire Type");
}

TEST(NodeEepromHelperTest, FatigueAnglesInTheFormOfTheModel)
{
    struct Case
    {
        NodeModel model;
        bool wholeDegrees;
    };
    for (const Case& c : {Case{nimbo, true}, Case{nimbo201, false}})
    {
        SCOPED_TRACE(c.model);
        StandInNode node(c.model, current);
        ASSERT_GE(node.features()->numDamageAngles(), 1);
        FatigueOptions options;
        // 45.7 is chosen because it tells the two forms apart: the whole-degree word cuts it to
        // 45, the float form keeps the fraction.
        options.damageAngle(0, 45.7f);
        node.eepromHelper().writeFatigueOptions(options);
        if (c.wholeDegrees)
        {
            EXPECT_EQ(node.word(676), 45);
            // Angles are brought into one turn on reading: 400 - 360 = 40 here, and -30 + 360 =
            // 330 in the float form.
            node.set(676, 400);
            EXPECT_FLOAT_EQ(node.eepromHelper().readFatigueOptions().damageAngle(0), 40.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ(node.memory.readFloat(734), 45.7f);
            // The node holds entries for stored words alone, so a count of 0 proves that the
            // whole-degree word was not written as well.
            EXPECT_EQ(node.memory.words.count(676), 0u);
            node.setFloat(734, -30.0f);
            EXPECT_FLOAT_EQ(node.eepromHelper().readFatigueOptions().damageAngle(0), 330.0f);
        }
    }
}

TEST(NodeEepromHelperTest, EventTriggersInTheFormOfTheFirmware)
{
    struct Case
    {
        Version firmware;
        uint16_t preWord;     // for 2500 ms
        bool floatThresholds; // else counts
    };
    // The pre-event time is in units of 10 ms from version 10 on, so 2500 ms gives 250. On 9.5 it
    // is in whole seconds and 2.5 is cut to 2.
    for (const Case& c : {Case{current, 250, true}, Case{version10, 250, false}, Case{version9, 2, false}})
    {
        SCOPED_TRACE(c.firmware.str());
        StandInNode node(kestro200, c.firmware);
        if (!node.features()->supportsEventTrigger())
            GTEST_SKIP() << "no event triggers";
        ASSERT_EQ(node.features()->supportsFloatEventThresholds(), c.floatThresholds);
        EventTriggerOptions options;
        options.preDuration(2500);
        // Trigger 0 is defined but not enabled, trigger 2 is both. Definitions are written either
        // way; the enable mask carries trigger 2 alone, as bit 2 = 0x0004.
        options.trigger(0, Trigger(1, WirelessTypes::eventTrigger_ceiling, 12.0f));
        options.trigger(2, Trigger(1, WirelessTypes::eventTrigger_floor, 2.0f));
        options.enableTrigger(2);
        // Maps value = 0.5 x count + 2. Integer thresholds are stored as counts, so the writer has
        // to invert this equation; float thresholds are stored as given.
        const std::map<uint8_t, LinearEquation> calibrations{{1, LinearEquation(0.5f, 2.0f)}};
        node.eepromHelper().writeEventTriggerOptions(options, calibrations);
        EXPECT_EQ(node.word(332), c.preWord);
        EXPECT_EQ(node.word(330), 0x0004);
        EXPECT_EQ(node.word(336), 1);
        EXPECT_EQ(node.word(338), 1);
        // The triggers lie 8 apart, so the type of trigger 2 is at 338 + 2 x 8 = 354. It holds 2
        // for floor, where trigger 0 has 1 for ceiling.
        EXPECT_EQ(node.word(354), 2);
        if (c.floatThresholds)
            EXPECT_FLOAT_EQ(node.memory.readFloat(340), 12.0f);
        else
            EXPECT_EQ(node.word(340), 20); // (12 - 2) / 0.5
    }
}

TEST(NodeEepromHelperTest, AnIntegerThresholdThatCannotBeStoredWritesNothing)
{
    StandInNode node(kestro200, version10);
    if (!node.features()->supportsEventTrigger())
        GTEST_SKIP() << "no event triggers";
    struct Case
    {
        const char* name;
        std::map<uint8_t, LinearEquation> calibrations;
    };
    // Each row breaks the conversion (value - offset) / slope in its own way: channel 1 has no
    // equation, the slope would divide by zero, 12 / 0.0001 = 120000 does not fit 16 bits, and (12
    // - 100) / 1 = -88 is negative.
    const Case cases[] = {
        {"no calibration of the channel", {{2, LinearEquation()}}},
        {"slope 0", {{1, LinearEquation(0.0f, 0.0f)}}},
        {"count above 65535", {{1, LinearEquation(0.0001f, 0.0f)}}},
        {"negative count", {{1, LinearEquation(1.0f, 100.0f)}}},
    };
    for (const Case& c : cases)
    {
        EventTriggerOptions options;
        options.trigger(0, Trigger(1, WirelessTypes::eventTrigger_ceiling, 12.0f));
        options.trigger(1, Trigger(1, WirelessTypes::eventTrigger_ceiling, 50.0f));
        // The node is shared by the rows, so the log is cleared to hold this call's writes alone.
        // It must stay empty: all thresholds have to be converted before the first word is stored,
        // or a failure would leave the triggers half written.
        node.memory.writes.clear();
        const std::string failure = failureOf<Error_NotSupported>(
            [&] { node.eepromHelper().writeEventTriggerOptions(options, c.calibrations); });
        EXPECT_NE(failure.find("Event Trigger "), std::string::npos) << c.name << ": " << failure;
        EXPECT_TRUE(node.memory.writes.empty()) << c.name;
    }
}

TEST(NodeEepromHelperTest, IntegerThresholdsReadWithTheFirstCalibrationOfTheirChannel)
{
    StandInNode node(kestro200, version10);
    if (!node.features()->supportsEventTrigger())
        GTEST_SKIP() << "no event triggers";
    const auto features = node.features();
    // Every group holding channel 1 gets its own calibration; the first one found in group order wins.
    ChannelMask first;
    bool found = false;
    float slope = 1.0f;
    for (const auto& group : features->channelGroups())
    {
        const auto& settings = group.settings();
        // Skips groups without a linear equation and groups that do not hold channel 1, as neither
        // can supply its calibration.
        if (std::find(settings.begin(), settings.end(), WirelessTypes::chSetting_linearEquation) == settings.end() ||
            !group.channels().enabled(1))
            continue;
        // The slope grows by 1 from group to group, so using the wrong group's equation changes
        // the result.
        node.eepromHelper().writeLinearEquation(group.channels(), LinearEquation(slope, 0.0f));
        if (!found)
            first = group.channels();
        found = true;
        slope += 1.0f;
    }
    ASSERT_TRUE(found);
    // Trigger 0 is stored as a ceiling on channel 1 with a threshold of 10 counts. With offset 0
    // its value is simply 10 x slope.
    node.set(336, 1);
    node.set(338, 1);
    node.set(340, 10);
    const EventTriggerOptions options = node.eepromHelper().readEventTriggerOptions();
    // The expected slope is read back from the node rather than taken as 1, so the check holds
    // even if a later group was written to the same words.
    EXPECT_FLOAT_EQ(options.trigger(0).triggerValue(), 10.0f * node.eepromHelper().readLinearEquation(first).slope());
}

TEST(NodeEepromHelperTest, ApplyingChangesResetsOrCyclesUpToFourTimes)
{
    struct Case
    {
        const char* name;
        Version firmware;
        int failures;
        int resets;
        int cycles;
        bool fails;
    };
    // 10.30072.0 is the first version that is reset; one minor number lower is power cycled. The
    // counts include failed attempts, so one failure gives 2 resets. After the fourth failure
    // there is no fifth attempt and the error reaches the caller.
    const Case cases[] = {
        {"reset from 10.30072.0", Version(10, 30072, 0), 0, 1, 0, false},
        {"power cycle below", Version(10, 30071, 0), 0, 0, 1, false},
        {"one failure, then success", current, 1, 2, 0, false},
        {"four failures", current, 4, 4, 0, true},
    };
    for (const Case& c : cases)
    {
        StandInNode node(kestro200, c.firmware);
        node.failures = c.failures;
        bool failed = false;
        // Just the communication error counts as the expected failure; an exception of an
        // unrelated type escapes and fails the test.
        try
        {
            node.eepromHelper().applyEepromChanges();
        }
        catch (const Error_NodeCommunication&)
        {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.name;
        EXPECT_EQ(node.resets, c.resets) << c.name;
        EXPECT_EQ(node.cycles, c.cycles) << c.name;
    }
}

TEST(NodeEepromHelperTest, DerivedMasksAndOptions)
{
    StandInNode node(kestro200, current);
    NodeEepromHelper& helper = node.eepromHelper();
    // Each derived category has its own mask word: velocity uses 290 and mean 296. 9 is cast to a
    // category that does not exist, which must raise an error instead of yielding a location.
    node.set(290, 0x0003);
    EXPECT_EQ(helper.readDerivedChannelMask(WirelessTypes::derivedCategory_velocity).toMask(), 0x0003);
    EXPECT_EQ(NodeEepromHelper::derivedMaskEeprom(WirelessTypes::derivedCategory_mean).location(), 296);
    EXPECT_EQ(
        failureOf<Error>([] { NodeEepromHelper::derivedMaskEeprom(static_cast<WirelessTypes::DerivedCategory>(9)); }),
        "Invalid WirelessTypes::DerivedCategory");

    // Written and read back through the same helper, so the pair must agree on where the floats
    // are. The enabled flag is also checked directly, in word 834.
    ActivitySense activity;
    activity.enabled(true);
    activity.activeThreshold(1.5f);
    activity.inactiveTimeout(30.0f);
    helper.writeActivitySense(activity);
    EXPECT_EQ(node.word(834), 1);
    const ActivitySense back = helper.readActivitySense();
    EXPECT_TRUE(back.enabled());
    EXPECT_FLOAT_EQ(back.activeThreshold(), 1.5f);
    EXPECT_FLOAT_EQ(back.inactiveTimeout(), 30.0f);
}

} // namespace

namespace
{

TEST(NodeEepromHelperTest, VoltagesOfTheModelsThatFixThem)
{
    // The markers are negative, and the table is int32_t, so that they cannot be mistaken for a
    // voltage, which the node returns as uint16_t.
    constexpr int32_t fromEeprom = -1; // Excitation Voltage (410), here 1234
    constexpr int32_t unknown = -3;    // vexa::Error_NotSupported
    struct Case
    {
        NodeModel model;
        int32_t excitation;
        int32_t adc;
        int32_t gain;
    };
    // The three voltages are separate answers: darvo200 has a different one for each, corvane has
    // references but no excitation, and nimbo210_qbridge_3K fixes the excitation while both
    // references come from the EEPROM word.
    const Case cases[] = {
        {kestro, 3000, 3000, 3000},
        {darvo, 3000, 3000, 3000},
        {nimbo, 2700, 2700, 2700},
        {darvo200, 4096, 5120, 5000},
        {corvane, unknown, 2750, 2750},
        {nimbo201_fullbridge, 2500, 2500, 2500},
        {nimbo210_qbridge_3K, 2500, fromEeprom, fromEeprom},
        {kestro_herm_2700, 2800, 2800, 2800},
        {fennow200, unknown, unknown, unknown},
    };
    // Covers both outcomes. A value returned where the table says unknown fails, since no uint16_t
    // equals -3, and an error where a voltage is expected fails in the handler.
    const auto check = [&](int32_t expected, const std::function<uint16_t()>& read, const char* what, NodeModel model)
    {
        try
        {
            const uint16_t value = read();
            EXPECT_EQ(value, expected == fromEeprom ? 1234 : expected) << what << " of " << model;
        }
        catch (const Error_NotSupported&)
        {
            EXPECT_EQ(expected, unknown) << what << " of " << model;
        }
    };
    for (const Case& c : cases)
    {
        StandInNode node(c.model, current);
        // 1234 is not a voltage of the table, so getting it back shows that the word was read.
        node.set(410, 1234);
        // A model whose voltage is configurable reads it, whatever the table says.
        const int32_t excitation = node.features()->supportsExcitationVoltageConfig() ? fromEeprom : c.excitation;
        check(
            excitation, [&] { return node.getExcitationVoltage(); }, "excitation", c.model);
        check(
            c.adc, [&] { return node.getAdcVoltageRef(); }, "ADC reference", c.model);
        check(
            c.gain, [&] { return node.getGainAmplifierVoltageRef(); }, "gain reference", c.model);
    }
    // The configurable models read the word.
    StandInNode configurable(kestro200, current);
    configurable.set(410, 2500);
    EXPECT_EQ(configurable.getExcitationVoltage(), 2500);
    // On this model the ADC reference follows the configured excitation: setting the one word
    // changes both.
    EXPECT_EQ(configurable.getAdcVoltageRef(), 2500);
}

} // namespace
