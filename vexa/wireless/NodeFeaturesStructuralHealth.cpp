/*
 * Describes what each structural-health node model can do, as a set of classes answering queries
 * about one node. A constructor registers the model's channels, its calibration groups and the
 * EEPROM locations of its channel settings; the overrides then answer with constant flags, numbers
 * and lists. Some answers depend on the node's firmware, compared with the version constants
 * below, or on the sampling mode passed in. Lists that several models share come from the helpers
 * in the unnamed namespace, so editing one helper changes every model that calls it.
 */
#include "vexa/wireless/NodeFeaturesStructuralHealth.h"

#include "vexa/wireless/NodeEepromMap.h"

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using M = NodeEepromMap;

// Thresholds are inclusive: they are passed to firmwareAtLeast(), so a node at exactly 10, 33151,
// 0 already gets the newer answer. This one applies to NodeFeatures_nimbo2; NodeFeatures_nimbo200
// uses the next one for its 300 Hz list as well as for its sync modes.
const Version first300HzNonSync(10, 33151, 0);
const Version firstNimbo200Sync(10, 34589, 0);
const Version firstTenthsFormat(12, 41596, 0);

// A single-entry list, which leaves the first-generation node no choice of histogram rate.
WirelessSampleRates every30Seconds()
{
    return {sampleRate_30Sec};
}

// Builds the list on the first call and keeps it in a function-local static, whose initialisation
// the language makes thread-safe. Callers receive their own copy, so changing the result does not
// alter the stored list.
WirelessSampleRates histogramRates()
{
    static const WirelessSampleRates rates = []
    {
        WirelessSampleRates list;
        // Walks the numeric codes from 1 Hz to 60 minutes, both ends included, through an integer
        // because the enum itself cannot be incremented. This relies on the codes between the two
        // being consecutive valid rates: a rate added inside the range joins the list by itself,
        // and an unused code would be cast and offered too.
        for (uint32_t code = sampleRate_1Hz; code <= sampleRate_60Min; ++code)
            list.push_back(static_cast<WirelessSampleRate>(code));
        return list;
    }();
    return rates;
}

// Shared by the models that let the fatigue mode be configured; NodeFeatures_nimbo instead lists
// the angle-strain mode alone.
NodeFeatures::FatigueModes allFatigueModes()
{
    return {fatigueMode_angleStrain, fatigueMode_distributedAngle, fatigueMode_rawGaugeStrain};
}

NodeFeatures::DataCollectionMethods transmitOnly()
{
    return {collectionMethod_transmitOnly};
}

// Has to agree with the check in nimbo201SampleRates(), which accepts exactly these two modes.
// Adding a mode here without extending that check would offer a mode whose rates are then refused.
NodeFeatures::SamplingModes nonSyncAndSync()
{
    return {samplingMode_nonSync, samplingMode_sync};
}

// One rate list serves both accepted modes for the 201, the 201 full bridge and the 210. Other
// modes, such as samplingMode_syncEvent, go to samplingModeNotSupported() before the list is
// reached.
WirelessSampleRates nimbo201SampleRates(SamplingMode mode)
{
    if (mode != samplingMode_sync && mode != samplingMode_nonSync)
        NodeFeatures::samplingModeNotSupported();
    return NodeSampleRates::rates_887Hz_then_512Hz_to_1Hz();
}

// Used by the 201 and its full-bridge variant; the 210 has its own list, so a filter added here
// does not reach it.
NodeFeatures::Filters nimbo201LowPassFilters()
{
    return {filter_5222hz, filter_4416hz, filter_2208hz, filter_1104hz, filter_552hz};
}

} // namespace

// The bridges' gauge factors, one group per bridge.
#define VEXA_ADD_GAUGE_FACTOR_GROUPS()                                                                                 \
    addChannelGroup(0b001, "Differential", {{chSetting_gaugeFactor, M::GAUGE_FACTOR_1}});                              \
    addChannelGroup(0b010, "Differential", {{chSetting_gaugeFactor, M::GAUGE_FACTOR_2}});                              \
    addChannelGroup(0b100, "Differential", {{chSetting_gaugeFactor, M::GAUGE_FACTOR_3}})

// ---- first generation

NodeFeatures_nimbo::NodeFeatures_nimbo(const NodeInfo& info) : NodeFeatures(info)
{
    // Calibration groups are keyed by channel number, not by mask as addChannelGroup() is. The
    // numbering skips 4: the bridges are 1 to 3, the acceleration axes 5 to 7 and the temperature
    // 8, matching the addChannel() calls below.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");
    addCalibrationGroup(5, "Acceleration X");
    addCalibrationGroup(6, "Acceleration Y");
    addCalibrationGroup(7, "Acceleration Z");
    addCalibrationGroup(8, "Internal Temperature");
    // Bit 0 of the mask stands for channel 1, so 0b111 covers channels 1 to 3. All three bridges
    // share the one HARDWARE_GAIN_1 location, so a new input range for one bridge applies to the
    // others as well.
    addChannelGroup(0b111, "Differential", {{chSetting_inputRange, M::HARDWARE_GAIN_1}});
    // Hardware offset and auto-balance point at the same EEPROM location, so writing either
    // setting replaces the value of the other. Each bridge has its own location, which is why
    // these settings need three groups where the input range needs one.
    addChannelGroup(0b001, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});
    addChannelGroup(0b010, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_2},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_2},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_2}});
    addChannelGroup(0b100, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_3},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_3},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_3}});

    // Bridges and acceleration axes pass 12 as the last argument, where the 201 and 210 models
    // pass 24; the temperature channel is added without it.
    addChannel(1, chType_fullDifferential, "Differential", 12);
    addChannel(2, chType_fullDifferential, "Differential", 12);
    addChannel(3, chType_fullDifferential, "Differential", 12);
    addChannel(5, chType_acceleration, "Acceleration X", 12);
    addChannel(6, chType_acceleration, "Acceleration Y", 12);
    addChannel(7, chType_acceleration, "Acceleration Z", 12);
    addChannel(8, chType_temperature, "Internal Temperature");
}

bool NodeFeatures_nimbo::supportsFatigueConfig() const
{
    return true;
}

bool NodeFeatures_nimbo::supportsHistogramConfig() const
{
    return true;
}

bool NodeFeatures_nimbo::supportsSensorDelay() const
{
    return true;
}

// Kept apart from supportsSensorDelay(), which is true: a delay can be set, but the always-on
// choice is not offered.
bool NodeFeatures_nimbo::supportsSensorDelayAlwaysOn() const
{
    return false;
}

uint8_t NodeFeatures_nimbo::numDamageAngles() const
{
    return 3;
}

// The segment count differs by model: 2 here, 3 for NodeFeatures_nimbo2 and 5 for the 201 and 210.
// Code that loops over segments should take its bound from this method; the number of damage
// angles is 3 in each of them.
uint8_t NodeFeatures_nimbo::numSnCurveSegments() const
{
    return 2;
}

WirelessSampleRates NodeFeatures_nimbo::histogramTransmitRates() const
{
    return every30Seconds();
}

NodeFeatures::FatigueModes NodeFeatures_nimbo::fatigueModes() const
{
    return {fatigueMode_angleStrain};
}

// ---- second generation

NodeFeatures_nimbo2::NodeFeatures_nimbo2(const NodeInfo& info) : NodeFeatures(info)
{
    // Expands to three addChannelGroup() calls, the last without its semicolon, so the one written
    // here completes it. Being several statements, it must not become the unbraced body of an if,
    // which would guard just the first call. Gauge factors are the only channel settings this
    // constructor registers.
    VEXA_ADD_GAUGE_FACTOR_GROUPS();

    addChannel(1, chType_fullDifferential, "Differential");
    addChannel(2, chType_fullDifferential, "Differential");
    addChannel(3, chType_fullDifferential, "Differential");
    addChannel(5, chType_acceleration, "Acceleration X");
    addChannel(6, chType_acceleration, "Acceleration Y");
    addChannel(7, chType_acceleration, "Acceleration Z");
}

bool NodeFeatures_nimbo2::supportsFatigueConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsYoungsModConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsPoissonsRatioConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsFatigueDebugModeConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsFatigueModeConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsHistogramConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsHistogramRateConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsHistogramEnableConfig() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsActivitySense() const
{
    return true;
}

// There are two separate auto-calibration flags. This model and the 200 answer this one, while the
// 201, its full-bridge variant and the 210 answer supportsAutoCal_nimbo201(), so a caller has to
// ask for the matching one.
bool NodeFeatures_nimbo2::supportsAutoCal_nimbo() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsLimitedDuration() const
{
    return false;
}

bool NodeFeatures_nimbo2::supportsSensorDelay() const
{
    return true;
}

bool NodeFeatures_nimbo2::supportsSensorDelayAlwaysOn() const
{
    return false;
}

// In the same unit as defaultSensorDelay(), whose 5000 is five times this minimum. Raising the
// minimum above 5000 would put the default out of range.
uint32_t NodeFeatures_nimbo2::minSensorDelay() const
{
    return 1000;
}

uint32_t NodeFeatures_nimbo2::defaultSensorDelay() const
{
    return 5000;
}

uint8_t NodeFeatures_nimbo2::numDamageAngles() const
{
    return 3;
}

uint8_t NodeFeatures_nimbo2::numSnCurveSegments() const
{
    return 3;
}

NodeFeatures::DataCollectionMethods NodeFeatures_nimbo2::dataCollectionMethods() const
{
    return transmitOnly();
}

NodeFeatures::DataFormats NodeFeatures_nimbo2::dataFormats() const
{
    return {dataFormat_cal_float};
}

// Must match the guard in sampleRates(), which refuses everything except non-sync.
NodeFeatures::SamplingModes NodeFeatures_nimbo2::samplingModes() const
{
    return {samplingMode_nonSync};
}

// The mode is checked first, then the firmware picks the list: a node at 10, 33151, 0 or later
// gets 300 Hz on top of the 128 Hz to 1 Hz rates, an earlier one stops at 128 Hz. Collection
// method and data mode are left unnamed because they do not affect the result.
WirelessSampleRates NodeFeatures_nimbo2::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    if (mode != samplingMode_nonSync)
        samplingModeNotSupported();
    if (firmwareAtLeast(first300HzNonSync))
        return NodeSampleRates::rates_300Hz_then_128Hz_to_1Hz();
    return NodeSampleRates::rates_128Hz_to_1Hz();
}

WirelessSampleRates NodeFeatures_nimbo2::histogramTransmitRates() const
{
    return histogramRates();
}

NodeFeatures::FatigueModes NodeFeatures_nimbo2::fatigueModes() const
{
    return allFatigueModes();
}

// ---- 200

NodeFeatures_nimbo200::NodeFeatures_nimbo200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // Unlike NodeFeatures_nimbo2, this model registers calibration groups, for the acceleration
    // axes as well as the bridges, in addition to the gauge factors. Channel 4 is left out in both
    // kinds of registration.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");
    addCalibrationGroup(5, "Acceleration X");
    addCalibrationGroup(6, "Acceleration Y");
    addCalibrationGroup(7, "Acceleration Z");
    VEXA_ADD_GAUGE_FACTOR_GROUPS();

    addChannel(1, chType_fullDifferential, "Differential");
    addChannel(2, chType_fullDifferential, "Differential");
    addChannel(3, chType_fullDifferential, "Differential");
    addChannel(5, chType_acceleration, "Acceleration X");
    addChannel(6, chType_acceleration, "Acceleration Y");
    addChannel(7, chType_acceleration, "Acceleration Z");
}

bool NodeFeatures_nimbo200::supportsHistogramConfig() const
{
    return true;
}

bool NodeFeatures_nimbo200::supportsHistogramRateConfig() const
{
    return true;
}

bool NodeFeatures_nimbo200::supportsHistogramEnableConfig() const
{
    return true;
}

bool NodeFeatures_nimbo200::supportsAutoCal_nimbo() const
{
    return true;
}

bool NodeFeatures_nimbo200::supportsSensorDelay() const
{
    return true;
}

bool NodeFeatures_nimbo200::supportsSensorDelayAlwaysOn() const
{
    return false;
}

NodeFeatures::DataFormats NodeFeatures_nimbo200::dataFormats() const
{
    return {dataFormat_cal_float};
}

// Both sync modes appear together at firmware 10, 34589, 0; before that the node is non-sync only.
// sampleRates() uses the same constant, so the two answers change at the same version.
NodeFeatures::SamplingModes NodeFeatures_nimbo200::samplingModes() const
{
    if (firmwareAtLeast(firstNimbo200Sync))
        return {samplingMode_sync, samplingMode_syncEvent, samplingMode_nonSync};
    return {samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_nimbo200::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    switch (mode)
    {
    case samplingMode_nonSync:
        // The same firmware that brings the sync modes also adds 300 Hz, but to non-sync sampling
        // alone.
        if (firmwareAtLeast(firstNimbo200Sync))
            return NodeSampleRates::rates_300Hz_then_128Hz_to_1Hz();
        return NodeSampleRates::rates_128Hz_to_1Hz();
    // The sync rates do not look at the firmware; samplingModes() is what withholds these two
    // modes from older nodes. Ask it first, since a rate list returned here does not show that the
    // node has the mode.
    case samplingMode_sync:
    case samplingMode_syncEvent:
        return NodeSampleRates::rates_128Hz_to_1Hz();
    default:
        // No return follows this call, so the function depends on samplingModeNotSupported() not
        // coming back. If it ever returned, control would run off the end of a function that must
        // return a value, which is undefined behaviour.
        samplingModeNotSupported();
    }
}

WirelessSampleRates NodeFeatures_nimbo200::histogramTransmitRates() const
{
    return histogramRates();
}

// ---- 201

NodeFeatures_nimbo201::NodeFeatures_nimbo201(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // One filter location serves all three bridges, so setting the filter through one changes it
    // for the others. The acceleration channels 5 to 7 lie outside the mask 0b111 and have no
    // filter setting in this group.
    addChannelGroup(0b111, "Differential", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});
    VEXA_ADD_GAUGE_FACTOR_GROUPS();
    // Calibration groups cover the bridges alone; the acceleration channels added below get none,
    // in contrast to NodeFeatures_nimbo200.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_fullDifferential, "Differential", 24);
    addChannel(3, chType_fullDifferential, "Differential", 24);
    addChannel(5, chType_acceleration, "Acceleration X", 24);
    addChannel(6, chType_acceleration, "Acceleration Y", 24);
    addChannel(7, chType_acceleration, "Acceleration Z", 24);
}

bool NodeFeatures_nimbo201::supportsFatigueConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsYoungsModConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsPoissonsRatioConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsFatigueDebugModeConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsFatigueModeConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsHistogramConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsHistogramRateConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsHistogramEnableConfig() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsActivitySense() const
{
    return true;
}

bool NodeFeatures_nimbo201::supportsAutoCal_nimbo201() const
{
    return true;
}

uint8_t NodeFeatures_nimbo201::numDamageAngles() const
{
    return 3;
}

uint8_t NodeFeatures_nimbo201::numSnCurveSegments() const
{
    return 5;
}

NodeFeatures::DataCollectionMethods NodeFeatures_nimbo201::dataCollectionMethods() const
{
    return transmitOnly();
}

// Firmware from 12, 41596, 0 adds the cal_int16_x10 format; older nodes have just the float
// format, which comes first in either case.
NodeFeatures::DataFormats NodeFeatures_nimbo201::dataFormats() const
{
    if (firmwareAtLeast(firstTenthsFormat))
        return {dataFormat_cal_float, dataFormat_cal_int16_x10};
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_nimbo201::samplingModes() const
{
    return nonSyncAndSync();
}

// Passes on the mode alone; the mode check and the rate list both live in the shared helper.
WirelessSampleRates NodeFeatures_nimbo201::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return nimbo201SampleRates(mode);
}

WirelessSampleRates NodeFeatures_nimbo201::histogramTransmitRates() const
{
    return histogramRates();
}

NodeFeatures::FatigueModes NodeFeatures_nimbo201::fatigueModes() const
{
    return allFatigueModes();
}

NodeFeatures::Filters NodeFeatures_nimbo201::lowPassFilters() const
{
    return nimbo201LowPassFilters();
}

VoltageType NodeFeatures_nimbo201::adcVoltageInputType() const
{
    return voltageType_differential;
}

// ---- 201 full bridge

NodeFeatures_nimbo201FullBridge::NodeFeatures_nimbo201FullBridge(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // Registers the same groups and channels as NodeFeatures_nimbo201, but the two classes are
    // siblings under NodeFeatures_200series. A change to one constructor has to be copied to the
    // other by hand if they are to stay alike.
    addChannelGroup(0b111, "Differential", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});
    VEXA_ADD_GAUGE_FACTOR_GROUPS();
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_fullDifferential, "Differential", 24);
    addChannel(3, chType_fullDifferential, "Differential", 24);
    addChannel(5, chType_acceleration, "Acceleration X", 24);
    addChannel(6, chType_acceleration, "Acceleration Y", 24);
    addChannel(7, chType_acceleration, "Acceleration Z", 24);
}

// Together with supportsNumActiveGauges() this sets the full-bridge variant apart from
// NodeFeatures_nimbo201, which defines the fatigue settings instead.
bool NodeFeatures_nimbo201FullBridge::supportsGaugeResistance() const
{
    return true;
}

bool NodeFeatures_nimbo201FullBridge::supportsNumActiveGauges() const
{
    return true;
}

bool NodeFeatures_nimbo201FullBridge::supportsActivitySense() const
{
    return true;
}

bool NodeFeatures_nimbo201FullBridge::supportsAutoCal_nimbo201() const
{
    return true;
}

NodeFeatures::DataCollectionMethods NodeFeatures_nimbo201FullBridge::dataCollectionMethods() const
{
    return transmitOnly();
}

// Float alone, with no firmware test: the newer firmware that gives NodeFeatures_nimbo201 a second
// format changes nothing here.
NodeFeatures::DataFormats NodeFeatures_nimbo201FullBridge::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_nimbo201FullBridge::samplingModes() const
{
    return nonSyncAndSync();
}

WirelessSampleRates NodeFeatures_nimbo201FullBridge::sampleRates(SamplingMode mode, DataCollectionMethod,
                                                                 DataMode) const
{
    return nimbo201SampleRates(mode);
}

WirelessSampleRates NodeFeatures_nimbo201FullBridge::histogramTransmitRates() const
{
    return histogramRates();
}

NodeFeatures::Filters NodeFeatures_nimbo201FullBridge::lowPassFilters() const
{
    return nimbo201LowPassFilters();
}

VoltageType NodeFeatures_nimbo201FullBridge::adcVoltageInputType() const
{
    return voltageType_differential;
}

// ---- 210

NodeFeatures_nimbo210::NodeFeatures_nimbo210(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // The mask covers every channel this model has: it adds the three bridges and no acceleration
    // axes, so code must not assume that channels 5 to 7 exist on each model.
    addChannelGroup(0b111, "Differential", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});
    VEXA_ADD_GAUGE_FACTOR_GROUPS();
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_fullDifferential, "Differential", 24);
    addChannel(3, chType_fullDifferential, "Differential", 24);
}

bool NodeFeatures_nimbo210::supportsFatigueConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsYoungsModConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsPoissonsRatioConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsFatigueDebugModeConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsFatigueModeConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsHistogramConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsHistogramRateConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsHistogramEnableConfig() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsActivitySense() const
{
    return true;
}

bool NodeFeatures_nimbo210::supportsAutoCal_nimbo201() const
{
    return true;
}

// True together with a non-empty excitationVoltages(); keep the flag and the list in step.
bool NodeFeatures_nimbo210::supportsExcitationVoltageConfig() const
{
    return true;
}

uint8_t NodeFeatures_nimbo210::numDamageAngles() const
{
    return 3;
}

uint8_t NodeFeatures_nimbo210::numSnCurveSegments() const
{
    return 5;
}

NodeFeatures::DataCollectionMethods NodeFeatures_nimbo210::dataCollectionMethods() const
{
    return transmitOnly();
}

// Offers cal_int16_x10 on any firmware, where NodeFeatures_nimbo201 checks the version first.
NodeFeatures::DataFormats NodeFeatures_nimbo210::dataFormats() const
{
    return {dataFormat_cal_float, dataFormat_cal_int16_x10};
}

NodeFeatures::SamplingModes NodeFeatures_nimbo210::samplingModes() const
{
    return nonSyncAndSync();
}

// Shares its rates with the 201 although the filter lists differ, so a change to the helper for
// the sake of the 201 also changes this model.
WirelessSampleRates NodeFeatures_nimbo210::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return nimbo201SampleRates(mode);
}

WirelessSampleRates NodeFeatures_nimbo210::histogramTransmitRates() const
{
    return histogramRates();
}

NodeFeatures::FatigueModes NodeFeatures_nimbo210::fatigueModes() const
{
    return allFatigueModes();
}

// Not the 201 list: 4416 and 1104 Hz are common to both, the 5222, 2208 and 552 Hz filters are
// absent and 12.66 Hz is added. A filter setting copied from a 201 may therefore be invalid here.
NodeFeatures::Filters NodeFeatures_nimbo210::lowPassFilters() const
{
    return {filter_4416hz, filter_1104hz, filter_12_66hz};
}

// The two excitation levels this model accepts, 2500 mV and 1500 mV; any other value is outside
// the list.
NodeFeatures::Voltages NodeFeatures_nimbo210::excitationVoltages() const
{
    return {voltage_2500mV, voltage_1500mV};
}

VoltageType NodeFeatures_nimbo210::adcVoltageInputType() const
{
    return voltageType_differential;
}

#undef VEXA_ADD_GAUGE_FACTOR_GROUPS

} // namespace vexa
