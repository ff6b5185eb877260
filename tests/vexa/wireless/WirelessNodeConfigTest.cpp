// A node configuration against a stand-in node that keeps its EEPROM words in memory: the getters of
// unset options, the order and form of the writes, and the two passes of verification with the issues
// each check reports.
#include "vexa/wireless/WirelessNodeConfig.h"
#include "support/SimulatedBaseStation.h"
#include "support/StandInNode.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/WirelessNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::WirelessModels;
using namespace vexa::WirelessTypes;
using standin::StandInNode;

namespace
{

// The firmware most tests run on. version10 is for what older firmware lacks: the tests that use
// it first assert that the storage limit mode or float event thresholds are not supported.
const Version current(12, 50000, 0);
const Version version10(10, 20000, 0);

// Words of a node sampling 1 channel in sync mode at 32 Hz, raw 16-bit, transmit only.
void syncNode(StandInNode& node, uint16_t channels = 0x0001)
{
    // The second pass of verification combines options with what the node already holds, so the
    // words set here complete a configuration that sets just one or two options. A test that needs
    // another value must write it after calling this, or it is overwritten.
    node.set(24, samplingMode_sync);
    // In sync mode the rate is in word 72. Armed datalogging has it in word 14, as the sample rate
    // test shows.
    node.set(72, sampleRate_32Hz);
    node.set(12, channels);
    node.set(76, dataFormat_raw_uint16);
    node.set(38, collectionMethod_transmitOnly);
    // The data mode. The derived-rate tests change it to raw plus derived, which brings the
    // derived settings into play.
    node.set(282, dataMode_raw);
    // The transmit power word, the first one written when a configuration sets several options.
    node.set(94, 16);
    // The word that identifies the flash. The bandwidth test puts 7 here for one of unknown speed.
    node.set(136, 0);
    node.set(300, 0);
    node.set(330, 0);
    node.set(410, 2500);
    // The communication protocol word, the last one written when a configuration is applied.
    node.set(1024, 0);
    node.set(16, 1);  // 100 sweeps
    node.set(100, 1); // unlimited
    for (uint16_t location : {448, 450, 452})
        node.set(location, 4416); // low-pass filter
}

// Keeps the returned verdict beside the reported issues, so that tests can check that the two
// agree.
struct Verified
{
    bool ok;
    ConfigIssues issues;
};

Verified verify(StandInNode& node, const WirelessNodeConfig& config)
{
    Verified result;
    result.ok = config.verify(*node.features(), node.eepromHelper(), result.issues);
    return result;
}

// Keeps order and repeats, since several tests depend on the sequence of the issues and one
// expects the same option twice.
std::vector<ConfigIssue::ConfigOption> idsOf(const ConfigIssues& issues)
{
    std::vector<ConfigIssue::ConfigOption> ids;
    for (const ConfigIssue& issue : issues)
        ids.push_back(issue.id());
    return ids;
}

// Gives the text of a thrown Error, so that a message can be compared in one expression. An
// exception of another type is not caught and fails the test by itself.
std::string messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        // The text is copied into the returned string here, since what() points into an exception
        // that does not outlive the handler.
        return error.what();
    }
    // Returned when nothing was thrown. It equals no expected message, so the comparison fails and
    // shows why.
    return "(no error)";
}

} // namespace

// Reading an unset option must throw and name it, not return a default, so that a caller cannot
// take a made-up value for a configured one.
TEST(WirelessNodeConfigTest, EveryGetterOfAnUnsetOptionNamesIt)
{
    const WirelessNodeConfig c;
    const ChannelMask ch1(0x0001);
    // Options with a single value. The lambdas hold references to the configuration and mask
    // above, which live as long as the test.
    const struct
    {
        std::function<void()> get;
        std::string name;
    } single[] = {
        {[&] { c.defaultMode(); }, "Default Mode"},
        {[&] { c.inactivityTimeout(); }, "Inactivity Timeout"},
        {[&] { c.checkRadioInterval(); }, "Check Radio Interval"},
        {[&] { c.transmitPower(); }, "Transmit Power"},
        {[&] { c.samplingMode(); }, "Sampling Mode"},
        {[&] { c.sampleRate(); }, "Sample Rate"},
        {[&] { c.activeChannels(); }, "Active Channels"},
        {[&] { c.numSweeps(); }, "Num Sweeps"},
        {[&] { c.unlimitedDuration(); }, "Unlimited Duration"},
        {[&] { c.dataFormat(); }, "Data Format"},
        {[&] { c.dataCollectionMethod(); }, "Data Collection Method"},
        {[&] { c.timeBetweenBursts(); }, "Time Between Bursts"},
        {[&] { c.lostBeaconTimeout(); }, "Lost Beacon Timeout"},
        {[&] { c.fatigueOptions(); }, "Fatigue Options"},
        {[&] { c.histogramOptions(); }, "Histogram Options"},
        {[&] { c.activitySense(); }, "Activity Sense"},
        {[&] { c.eventTriggerOptions(); }, "Event Trigger Options"},
        {[&] { c.diagnosticInterval(); }, "Diagnostic Info Interval"},
        {[&] { c.storageLimitMode(); }, "Storage Limit Mode"},
        {[&] { c.sensorDelay(); }, "Sensor Delay"},
        {[&] { c.gaugeResistance(); }, "Gauge Resistance"},
        {[&] { c.excitationVoltage(); }, "Excitation Voltage"},
        {[&] { c.numActiveGauges(); }, "Number of Active Gauges"},
        {[&] { c.lowBatteryThreshold(); }, "Low Battery Threshold"},
        {[&] { c.dataMode(); }, "Data Mode"},
        {[&] { c.derivedDataRate(); }, "Derived Channels Sample Rate"},
        {[&] { c.derivedVelocityUnit(); }, "Derived Velocity Unit"},
        {[&] { c.commProtocol(); }, "Communication Protocol"},
        {[&] { c.sensorOutputMode(); }, "Sensor Output Mode"},
        {[&] { c.cfcFilterConfig(); }, "CFC Filter Configuration"},
    };
    for (const auto& option : single)
        EXPECT_EQ(messageOf(option.get), "The " + option.name + " option has not been set");

    // Options kept per channel mask. Their message ends differently, because the option may be set
    // for other masks.
    const struct
    {
        std::function<void()> get;
        std::string name;
    } perMask[] = {
        {[&] { c.inputRange(ch1); }, "Input Range"},
        {[&] { c.hardwareOffset(ch1); }, "Hardware Offset"},
        {[&] { c.antiAliasingFilter(ch1); }, "Anti-Aliasing Filter"},
        {[&] { c.lowPassFilter(ch1); }, "Low Pass Filter"},
        {[&] { c.highPassFilter(ch1); }, "High Pass Filter"},
        {[&] { c.gaugeFactor(ch1); }, "Gauge Factor"},
        {[&] { c.filterSettlingTime(ch1); }, "Filter Settling Time"},
        {[&] { c.thermocoupleType(ch1); }, "Thermocouple Type"},
        {[&] { c.tempSensorOptions(ch1); }, "Temp Sensor Options"},
        {[&] { c.debounceFilter(ch1); }, "Debounce Filter"},
        {[&] { c.pullUpResistor(ch1); }, "Pull-Up Resistor"},
        {[&] { c.linearEquation(ch1); }, "Linear Equation"},
        {[&] { c.unit(ch1); }, "Unit"},
        {[&] { c.equationType(ch1); }, "Equation Type"},
    };
    for (const auto& option : perMask)
        EXPECT_EQ(messageOf(option.get), "The " + option.name + " option has not been set for this ChannelMask.");
    // Derived masks are looked up by category instead of by channel mask, and the message says so.
    EXPECT_EQ(messageOf([&] { c.derivedChannelMask(derivedCategory_rms); }),
              "The Derived Channel Mask option has not been set for this DerivedCategory.");

    // A value stored for channels 1-3 is not one for channels 1-2.
    WirelessNodeConfig set;
    // The mask as a whole is the key. 0x0003 lies within 0x0007 and contains 0x0001, yet neither
    // stored value answers for it.
    set.hardwareOffset(ChannelMask(0x0007), 12);
    set.hardwareOffset(ChannelMask(0x0001), 13);
    EXPECT_EQ(set.hardwareOffset(ChannelMask(0x0007)), 12);
    EXPECT_EQ(set.hardwareOffset(ChannelMask(0x0001)), 13);
    EXPECT_EQ(messageOf([&] { set.hardwareOffset(ChannelMask(0x0003)); }),
              "The Hardware Offset option has not been set for this ChannelMask.");
}

// Options that are not set must cost nothing: with no option to check there is no reason to read
// the node, and with none set there is nothing to write.
TEST(WirelessNodeConfigTest, AnEmptyConfigurationVerifiesWithoutReadingAndWritesNothing)
{
    StandInNode node(kestro200, current);
    syncNode(node);
    // Clears the log after the setup, so that what is checked below comes from the verification.
    // The verify() helper also asks for the features, and that must leave no read either.
    node.memory.reads.clear();
    const Verified result = verify(node, WirelessNodeConfig());
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(node.memory.reads.empty());
    WirelessNodeConfig().applyEeprom(*node.features(), node.eepromHelper());
    EXPECT_TRUE(node.memory.writes.empty());
}

// The order of writes is fixed by the library and not by the order in which the options were set.
// The configuration below is therefore filled nearly backwards.
TEST(WirelessNodeConfigTest, ApplyWritesMasksInOrderAndTheProtocolLast)
{
    StandInNode node(kestro200, current);
    syncNode(node);
    const auto features = node.features();
    const ChannelMask ch1(0x0001);
    const ChannelMask ch2(0x0002);
    // Taking the range from the node's own features gives one it supports, so verification does
    // not stop the writes.
    const auto ranges = features->inputRangesForExcitationVoltage(ch1, voltage_2500mV);
    // front() on an empty list is undefined, so the test has to stop here if no range is offered.
    ASSERT_FALSE(ranges.empty());

    WirelessNodeConfig config;
    // Set first but expected as the last write, to word 1024.
    config.commProtocol(commProtocol_zyntPlus);
    // Channel 2 is set before channel 1, yet word 128 for channel 1 must be written before word
    // 130 for channel 2.
    config.inputRange(ch2, ranges.front().range);
    config.inputRange(ch1, ranges.front().range);
    config.lostBeaconTimeout(5);
    config.transmitPower(power_dBm10);
    config.applyEeprom(*features, node.eepromHelper());

    // Transmit power, lost beacon timeout, the input ranges of channel 1 then 2, the protocol.
    EXPECT_EQ(node.memory.writes, (std::vector<uint16_t>{94, 260, 128, 130, 1024}));
    // The timeout is stored as the plain number given, without scaling.
    EXPECT_EQ(node.word(260), 5);
}

TEST(WirelessNodeConfigTest, OnlyASampleRateReadsTheSamplingModeToChooseItsWord)
{
    // The first pair fixes the element type, so the bare 14 of the second becomes a uint16_t. Each
    // pair is a mode held by the node and the rate word that belongs to it.
    for (const auto& [mode, word] : {std::pair{samplingMode_sync, uint16_t{72}}, {samplingMode_armedDatalog, 14}})
    {
        SCOPED_TRACE(mode);
        // A different model is needed here, because kestro200 refuses armed datalogging.
        StandInNode node(pelto_2g, current);
        syncNode(node);
        // After syncNode(), which would put the sync mode back. The configuration never sets a
        // mode, so this word is what decides where the rate goes.
        node.set(24, mode);
        node.set(38, collectionMethod_logOnly);
        WirelessNodeConfig config;
        config.sampleRate(sampleRate_32Hz);
        config.applyEeprom(*node.features(), node.eepromHelper());
        // One option gives one write. A rate put in the other mode's word, or in both, would fail
        // here.
        EXPECT_EQ(node.memory.writes, (std::vector<uint16_t>{word}));
    }
}

// On this firmware the setting is dropped silently: applyEeprom() neither throws nor writes.
// Callers learn in advance from supportsStorageLimitModeConfig() whether it would have an effect.
TEST(WirelessNodeConfigTest, AStorageLimitModeIsSkippedWhereItCannotBeSet)
{
    StandInNode node(kestro200, version10);
    syncNode(node);
    // Guards the premise. If this firmware could store the mode, the empty write log below would
    // mean something else.
    ASSERT_FALSE(node.features()->supportsStorageLimitModeConfig());
    WirelessNodeConfig config;
    config.storageLimitMode(storageLimit_overwrite);
    config.applyEeprom(*node.features(), node.eepromHelper());
    EXPECT_TRUE(node.memory.writes.empty());
}

// Each case sets as little as it can on a new node and expects the exact issues, so an extra
// complaint fails as much as a missing one.
TEST(WirelessNodeConfigTest, TheFirstPassChecksEachOptionOnItsOwn)
{
    FatigueOptions closeBounds;
    closeBounds.distributedAngleMode_numAngles(4);
    // Builds distributed angle options that differ in just the two bounds, in degrees.
    const auto bounds = [](float lower, float upper)
    {
        FatigueOptions options;
        options.fatigueMode(fatigueMode_distributedAngle);
        options.distributedAngleMode_numAngles(4);
        options.distributedAngleMode_lowerBound(lower);
        options.distributedAngleMode_upperBound(upper);
        return options;
    };
    // Shared by two cases. They reach the same refusal by different routes, one plainly and one
    // across 360 degrees.
    const char* boundsText = "Lower and Upper Distributed Angle bounds cannot be within 1 degree of each other.";
    // Limits are tried on both sides of the edge. A lost beacon timeout of 0 means off and passes,
    // 1 and 601 are refused, 600 passes. For active gauges 0 and 256 are refused and 255 passes.
    const struct
    {
        const char* name;
        NodeModel model;
        std::function<void(WirelessNodeConfig&)> set;
        // Empty when the configuration is to be accepted. The order counts, because the issues are
        // compared as a list.
        std::vector<ConfigIssue::ConfigOption> ids;
        std::string description; // of the first issue
    } cases[] = {
        {"channel 3 on a node without it",
         kestro200_oem,
         [](auto& c) { c.activeChannels(ChannelMask(0x0005)); },
         {ConfigIssue::ACTIVE_CHANNELS},
         "Channel 3 is not supported by this Node."},
        {"lost beacon 0 switches it off", kestro200, [](auto& c) { c.lostBeaconTimeout(0); }, {}, ""},
        {"lost beacon 600", kestro200, [](auto& c) { c.lostBeaconTimeout(600); }, {}, ""},
        {"lost beacon 1",
         kestro200,
         [](auto& c) { c.lostBeaconTimeout(1); },
         {ConfigIssue::LOST_BEACON_TIMEOUT},
         "The Lost Beacon Timeout value is out of range."},
        {"lost beacon 601",
         kestro200,
         [](auto& c) { c.lostBeaconTimeout(601); },
         {ConfigIssue::LOST_BEACON_TIMEOUT},
         "The Lost Beacon Timeout value is out of range."},
        {"no active gauges",
         nimbo201_fullbridge,
         [](auto& c) { c.numActiveGauges(0); },
         {ConfigIssue::NUM_ACTIVE_GAUGES},
         "The Number of Active Gauges is out of range (1-255)."},
        {"256 active gauges",
         nimbo201_fullbridge,
         [](auto& c) { c.numActiveGauges(256); },
         {ConfigIssue::NUM_ACTIVE_GAUGES},
         "The Number of Active Gauges is out of range (1-255)."},
        {"255 active gauges", nimbo201_fullbridge, [](auto& c) { c.numActiveGauges(255); }, {}, ""},
        {"sensor always on where it cannot be",
         kestro_herm,
         [](auto& c) { c.sensorDelay(0xFFFFFFFF); },
         {ConfigIssue::SENSOR_DELAY},
         "Sensor Delay Always On is not supported by this Node."},
        {"data mode none skips the derived checks",
         kestro200,
         [](auto& c)
         {
             // With no data mode enabled this is the one issue reported. The rate, unit and mask
             // set below it must not add issues of their own.
             c.dataMode(dataMode_none);
             c.derivedDataRate(sampleRate_256Hz);
             c.derivedVelocityUnit(derivedVelocity_mmps);
             c.derivedChannelMask(derivedCategory_velocity, ChannelMask(0x0100));
         },
         {ConfigIssue::DATA_MODE},
         "At least one Data Mode must be enabled."},
        {"bounds 10 and 10.5",
         nimbo201,
         [&](auto& c)
         {
             // The bounds are 0.5 degrees apart, less than the 1 degree required.
             c.fatigueOptions(bounds(10.0f, 10.5f));
             c.dataFormat(dataFormat_cal_float);
         },
         {ConfigIssue::FATIGUE_DIST_ANGLE},
         boundsText},
        {"bounds 359.5 and 0.2",
         nimbo201,
         [&](auto& c)
         {
             // Going up from the lower bound to the upper passes 360: 0.5 degrees to the top and
             // 0.2 beyond make 0.7, which is too close although the numbers differ by 359.3.
             c.fatigueOptions(bounds(359.5f, 0.2f));
             c.dataFormat(dataFormat_cal_float);
         },
         {ConfigIssue::FATIGUE_DIST_ANGLE},
         boundsText},
        {"bounds 0.2 and 359.5",
         nimbo201,
         [&](auto& c)
         {
             // The same two numbers the other way round. Going up from 0.2 to 359.5 covers 359.3
             // degrees, nearly the full circle, so this is accepted.
             c.fatigueOptions(bounds(0.2f, 359.5f));
             c.dataFormat(dataFormat_cal_float);
         },
         {},
         ""},
        {"a power between two of the list",
         kestro200,
         [](auto& c) { c.transmitPower(power_dBm15); },
         {ConfigIssue::TRANSMIT_POWER},
         "The Transmit Power is not supported by this Node for the current Comm Protocol."},
        {"both unsupported at once",
         kestro200,
         [](auto& c)
         {
             // Two independent faults. The first pass does not stop at the first one, and reports
             // the sampling mode before the data format.
             c.samplingMode(samplingMode_armedDatalog);
             c.dataFormat(dataFormat_cal_int16_x10);
         },
         {ConfigIssue::SAMPLING_MODE, ConfigIssue::DATA_FORMAT},
         "The Sampling Mode is not supported by this Node."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The node is made from the case's model, because the features and so the accepted values
        // depend on it.
        StandInNode node(c.model, current);
        syncNode(node);
        WirelessNodeConfig config;
        c.set(config);
        const Verified result = verify(node, config);
        EXPECT_EQ(idsOf(result.issues), c.ids);
        // The verdict must follow from the issues: true exactly when there are none.
        EXPECT_EQ(result.ok, c.ids.empty());
        // An accepted case has no first issue, and front() must not be called on an empty list.
        if (!result.issues.empty())
        {
            EXPECT_EQ(result.issues.front().description(), c.description);
        }
    }

    // Two unsupported options: the message names both, in order.
    StandInNode node(kestro200, current);
    syncNode(node);
    WirelessNodeConfig config;
    config.samplingMode(samplingMode_armedDatalog);
    config.dataFormat(dataFormat_cal_int16_x10);
    // applyEeprom() verifies before it writes, and throws with the descriptions joined by a space
    // behind a common prefix.
    EXPECT_EQ(messageOf([&] { config.applyEeprom(*node.features(), node.eepromHelper()); }),
              "Invalid Configuration: The Sampling Mode is not supported by this Node. The Data Format is not "
              "supported by this Node.");
    // A refused configuration leaves the node as it was, with no part of it applied.
    EXPECT_TRUE(node.memory.writes.empty());
}

// The second pass looks at combinations, which make little sense while single values are wrong.
// Both kinds of fault are present here, and just the single one may be reported.
TEST(WirelessNodeConfigTest, AFirstPassFailureRunsNoSecondPass)
{
    StandInNode node(kestro200, current);
    syncNode(node);
    // Enables derived data, so that the derived rate set below would be a real fault in the second
    // pass.
    node.set(282, dataMode_raw_derived);
    WirelessNodeConfig config;
    // Below the lowest timeout apart from off, so the first pass fails on it.
    config.lostBeaconTimeout(1);
    config.sampleRate(sampleRate_16Hz);
    config.derivedDataRate(sampleRate_1Hz); // above 16 Hz / 32
    const Verified result = verify(node, config);
    // No SAMPLE_RATE and no DERIVED_DATA_RATE. The next test shows that this pair of rates is
    // reported when the first pass succeeds.
    EXPECT_EQ(idsOf(result.issues), (std::vector{ConfigIssue::LOST_BEACON_TIMEOUT}));
}

// The rule relates two options, so an issue is filed under each and a caller can mark both. It is
// still one problem for whoever reads the message.
TEST(WirelessNodeConfigTest, ADerivedRateAboveAThirtySecondOfTheRawRateIsOneProblemUnderTwoOptions)
{
    StandInNode node(kestro200, current);
    syncNode(node, 0x0001);
    node.set(282, dataMode_raw_derived);
    node.set(284, sampleRate_1Hz);
    // These words get the bit of channel 1, the single active channel, so that the masks held by
    // the node match what is being sampled.
    for (uint16_t location : {286, 288, 290, 294, 296})
        node.set(location, 0x0001);
    WirelessNodeConfig config;
    config.sampleRate(sampleRate_16Hz);
    config.derivedDataRate(sampleRate_1Hz);
    const Verified result = verify(node, config);
    // 16 Hz divided by 32 is 0.5 Hz, and the derived rate asked for is 1 Hz.
    EXPECT_EQ(idsOf(result.issues), (std::vector{ConfigIssue::SAMPLE_RATE, ConfigIssue::DERIVED_DATA_RATE}));
    // Both issues carry the same description, and the message gives it once. Different
    // descriptions are all listed, as the test with two unsupported options shows.
    EXPECT_EQ(messageOf([&] { config.applyEeprom(*node.features(), node.eepromHelper()); }),
              "Invalid Configuration: The Derived Data Rate must be at least 32x slower than the raw sample rate.");

    // One sample in two seconds is 0.5 Hz, exactly a thirty-second of 16 Hz, so the limit itself
    // is allowed.
    config.derivedDataRate(sampleRate_2Sec);
    EXPECT_TRUE(verify(node, config).ok);
}

// Whether the flash can keep up is judged last, and only if the other combination checks found
// nothing. The third case has an unknown flash as well, yet shows just the earlier problem.
TEST(WirelessNodeConfigTest, TheFlashBandwidthCheckComesLastAndOnlyOnItsOwn)
{
    // The flash problem is reported under each of the four options that contribute to it, in this
    // order.
    const std::vector flashIds{ConfigIssue::DATA_FORMAT, ConfigIssue::ACTIVE_CHANNELS, ConfigIssue::SAMPLE_RATE,
                               ConfigIssue::SAMPLING_MODE};
    const struct
    {
        const char* name;
        // Written to word 136 of the node. The configuration cannot set it, so the check has to
        // read it from the node.
        uint16_t flashId;
        WirelessSampleRate rate;
        // The last case lists SAMPLE_RATE twice. Repeats are kept in the issue list, and the
        // expectation depends on that.
        std::vector<ConfigIssue::ConfigOption> ids;
    } cases[] = {
        {"a known flash takes 8 float channels at 512 Hz", 0, sampleRate_512Hz, {}},
        {"a flash of unknown speed takes no logging", 7, sampleRate_512Hz, flashIds},
        {"an earlier combination problem",
         7,
         sampleRate_1024Hz,
         {ConfigIssue::SAMPLE_RATE, ConfigIssue::SAMPLING_MODE, ConfigIssue::ACTIVE_CHANNELS,
          ConfigIssue::SAMPLE_RATE}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandInNode node(kestro_rgd, current);
        syncNode(node);
        // Must follow syncNode(), which sets this word to 0.
        node.set(136, c.flashId);
        WirelessNodeConfig config;
        // Channels 1 to 8. At 512 Hz they make 8 x 512 = 4096 float values a second to be logged,
        // and at 1024 Hz twice as many.
        config.activeChannels(ChannelMask(0x00FF));
        config.dataFormat(dataFormat_cal_float);
        // Logging is what makes the flash matter. The node's own word says transmit only, so this
        // option has to override it.
        config.dataCollectionMethod(collectionMethod_logOnly);
        config.sampleRate(c.rate);
        EXPECT_EQ(idsOf(verify(node, config).issues), c.ids);
    }
}

// Firmware that cannot store a data mode still has one. Asking for that mode is harmless and
// accepted, while asking for another is an issue, so the caller is not left believing it was
// changed.
TEST(WirelessNodeConfigTest, ADataModeTheFirmwareKeepsMustBeItsOwn)
{
    const Version withoutDataModeConfig(10, 34000, 0);
    StandInNode node(kestro200, withoutDataModeConfig);
    syncNode(node);
    // Without this the refusal below could have another cause, and the test would no longer show
    // what its name says.
    ASSERT_FALSE(node.features()->supportsDataModeConfig());
    WirelessNodeConfig config;
    config.dataMode(dataMode_raw);
    EXPECT_TRUE(verify(node, config).ok);
    // The same configuration object is used again: setting an option a second time replaces its
    // value.
    config.dataMode(dataMode_raw_derived);
    EXPECT_EQ(idsOf(verify(node, config).issues), (std::vector{ConfigIssue::DATA_MODE}));
}

// This firmware needs the threshold as a raw count, so 2.5 has to be converted through the
// channel's calibration. That can fail although the trigger itself is well formed, and the failure
// must come up before the first write.
TEST(WirelessNodeConfigTest, AThresholdOlderFirmwareCannotStoreIsRefusedBeforeAnyWrite)
{
    StandInNode node(kestro200, version10);
    syncNode(node);
    // Event triggers are used in this mode, and the configuration does not set a mode itself.
    node.set(24, samplingMode_syncEvent);
    node.setFloat(152, 0.0f); // channel 1's slope: no count reaches any threshold
    node.setFloat(156, 0.0f);
    // Empties the log after the setup, so that the last check counts just the writes of
    // applyEeprom().
    node.memory.writes.clear();
    ASSERT_FALSE(node.features()->supportsFloatEventThresholds());

    EventTriggerOptions events;
    Trigger trigger;
    trigger.channelNumber(1);
    trigger.triggerType(eventTrigger_ceiling);
    trigger.triggerValue(2.5f);
    // Triggers are numbered from 0 while channels count from 1. The trigger is stored and then
    // enabled under the same index.
    events.trigger(0, trigger);
    events.enableTrigger(0);
    WirelessNodeConfig config;
    // Valid by itself, and here to reveal a late failure: if the threshold were converted only
    // when its turn to be written came, word 260 could already have been changed.
    config.lostBeaconTimeout(10);
    config.eventTriggerOptions(events);
    // A plain try block, since the issues and the address carried by the exception have to be
    // inspected too.
    try
    {
        config.applyEeprom(*node.features(), node.eepromHelper());
        // Reached when nothing was thrown. Without it a configuration applied by mistake would
        // skip the checks in the handler.
        ADD_FAILURE() << "applied";
    }
    catch (const Error_InvalidNodeConfig& error)
    {
        EXPECT_EQ(idsOf(error.issues()), (std::vector{ConfigIssue::EVENT_TRIGGER}));
        EXPECT_EQ(error.nodeAddress(), 300u);
    }
    // Neither the timeout nor any part of the trigger has reached the node.
    EXPECT_TRUE(node.memory.writes.empty());
}

// Checks the simulator and the verification against each other: the settings a model starts with
// must be settings that the library accepts for it.
TEST(WirelessNodeConfigTest, EverySimulatedModelsDefaultImageVerifiesClean)
{
    // Every model the simulator can be.
    const std::vector<std::string> models{
        "kestro",       "kestro200", "kestro200_qbridge_350", "kestro_rgd", "nimbo", "nimbo200", "nimbo201",
        "nimbo2_cust1", "yarvik",    "yarvik200_3ch",         "yarvik200",  "darvo", "darvo200", "fennow200",
        "joskar200"};
    std::vector<std::string> options;
    // Nodes are numbered from 4500 in list order, so the first model becomes "--node 4500
    // --node-model 4500=kestro" and the fifteenth has 4514.
    uint32_t address = 4500;
    for (const std::string& model : models)
    {
        const std::string a = std::to_string(address++);
        options.insert(options.end(), {"--node", a, "--node-model", a + "=" + model});
    }
    // One base station serves all the models, so the options have to be complete before it starts.
    basetest::SimulatedBase sim(basetest::Link::tcp, options);
    // Back to the first address. The second loop must count exactly as the first did, or a node
    // would be checked under another model's name.
    address = 4500;
    for (const std::string& model : models)
    {
        SCOPED_TRACE(model);
        WirelessNode node(address++, sim.base());
        // Inside the loop, so that a model that throws is recorded and the remaining ones are
        // still checked.
        try
        {
            const auto features = node.features();
            NodeEepromHelper& eeprom = node.eepromHelper();
            ConfigIssues issues;
            // First the empty configuration, which must pass on every model.
            EXPECT_TRUE(WirelessNodeConfig().verify(*features, eeprom, issues));

            // The image as a configuration of its own: every setting the image holds is one the model takes.
            WirelessNodeConfig same;
            // This has to come first, because the rate on the next line is looked up by the mode
            // stored here.
            same.samplingMode(eeprom.readSamplingMode());
            // Each sampling mode can keep its rate in a different word, such as 72 for sync and 14
            // for armed datalogging, so the mode read above is passed on.
            same.sampleRate(eeprom.readSampleRate(same.samplingMode()));
            same.activeChannels(eeprom.readActiveChannels());
            same.dataFormat(eeprom.readDataFormat());
            same.dataCollectionMethod(eeprom.readDataCollectionMethod());
            same.dataMode(eeprom.readDataMode());
            // A low-pass filter belongs to a channel group, so the features are asked which groups
            // have one. Reading it where the model has none would test a setting that does not
            // exist.
            for (const ChannelGroup& group : features->channelGroups())
                for (const WirelessTypes::ChannelGroupSetting setting : group.settings())
                    if (setting == WirelessTypes::chSetting_lowPassFilter)
                        same.lowPassFilter(group.channels(), static_cast<WirelessTypes::Filter>(
                                                                 eeprom.readLowPassFilter(group.channels())));
            EXPECT_TRUE(same.verify(*features, eeprom, issues));
            // The verdict alone would not say what is wrong, so each issue is recorded as a
            // failure with its option and text.
            for (const ConfigIssue& issue : issues)
                ADD_FAILURE() << issue.id() << ": " << issue.description();
        }
        catch (const std::exception& e)
        {
            // The trace adds the model's name to the exception's text.
            ADD_FAILURE() << e.what();
        }
    }
}
