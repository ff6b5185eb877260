/*
 * Describes the strain nodes: the constructors register channels, setting groups and calibration
 * groups, and the overrides report modes, rates, delays and limits. The 200-series classes share
 * their answers through small helpers, and the functions in Strain200 can also be used by node
 * classes elsewhere. A low-pass choice goes through lowPassLimit to a ceiling, and
 * fastestNotFasterThan then matches it with the rates of the mode. For the three-bridge and oem
 * nodes the firmware decides both whether the low-pass setting is shared and whether polling is
 * supported.
 */
#include "vexa/wireless/NodeFeaturesStrain.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromMap.h"

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using M = NodeEepromMap;

// From this version on, the three-bridge and oem nodes hold one low-pass setting for all their
// analog channels; before it, each channel has its own.
const Version firstSharedLowPass(12, 42801, 0);
// Later than firstSharedLowPass, so a node that can be polled also has the shared low-pass layout.
// A version between the two shares the filter but cannot be polled.
const Version firstStrainPoll(12, 44849, 0);

// Returns a reference to an entry that lives as long as the program; the callers below return by
// value and so hand out copies. Only the masks prepared in the lambda are accepted.
const NodeFeatures::DerivedChannelMasks& strainDerived(uint16_t mask)
{
    // The lambda runs once, on the first call, and the map is constant afterwards. C++ guarantees
    // a single initialisation even when several threads make that first call.
    static const std::map<uint16_t, NodeFeatures::DerivedChannelMasks> byMask = []
    {
        std::map<uint16_t, NodeFeatures::DerivedChannelMasks> maps;
        // 0b1 is channel 1, 0b111 channels 1 to 3, and 0b110011 channels 1, 2, 5 and 6. A node
        // with another layout needs its mask added here first.
        for (uint16_t channels : {uint16_t{0b1}, uint16_t{0b111}, uint16_t{0b110011}})
            maps[channels] = {{derivedCategory_rms, ChannelMask(channels)},
                              {derivedCategory_peakToPeak, ChannelMask(channels)},
                              {derivedCategory_mean, ChannelMask(channels)}};
        return maps;
    }();
    // A const map has no operator[], and at throws std::out_of_range for a mask missing from the
    // list above instead of returning an empty result.
    return byMask.at(mask);
}

// Shared by the three 200-series nodes below. Armed datalog is left out because
// Strain200::sampleRates has no list for it.
NodeFeatures::SamplingModes strain200Modes()
{
    return {samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_syncEvent};
}

// A filter added here also needs a ceiling in Strain200::lowPassLimit, or choosing it would throw.
NodeFeatures::Filters strain200LowPassFilters()
{
    return {filter_4416hz, filter_1104hz, filter_12_66hz};
}

} // namespace

namespace Strain200
{

// The mode alone decides the list. The 200-series torque nodes call this as well, so an edit here
// changes more than the strain nodes.
WirelessSampleRates sampleRates(SamplingMode mode)
{
    switch (mode)
    {
    case samplingMode_sync:
        return NodeSampleRates::rates_1024Hz_to_60Min();
    // Bursts and events stop at 32 Hz, while sync sampling goes on down to one sample in 60
    // minutes; both lists start at 1024 Hz.
    case samplingMode_syncBurst:
    case samplingMode_syncEvent:
        return NodeSampleRates::rates_1024Hz_to_32Hz();
    case samplingMode_nonSync:
        return NodeSampleRates::standardSampleRates();
    default:
        // Must not return, since no value follows. It is called through the class name because
        // this is a free function and not a member.
        NodeFeatures::samplingModeNotSupported();
    }
}

// Gives the fastest rate allowed behind a filter, and a lower filter frequency means a slower
// rate: 4416 Hz allows 1024 Hz, 1104 Hz allows 256 Hz and 12.66 Hz allows 4 Hz. The result is a
// ceiling and may not be in the list of the chosen mode.
WirelessSampleRate lowPassLimit(Filter filter)
{
    switch (filter)
    {
    case filter_12_66hz:
        return sampleRate_4Hz;
    case filter_1104hz:
        return sampleRate_256Hz;
    case filter_4416hz:
        return sampleRate_1024Hz;
    default:
        // A filter of another kind of node, such as an anti-aliasing filter, is refused here and
        // does not get a default ceiling.
        throw Error_NotSupported("Invalid Low Pass Filter");
    }
}

} // namespace Strain200

// ---- first generation

NodeFeatures_kestro::NodeFeatures_kestro(const NodeInfo& info) : NodeFeatures(info)
{
    // Only channel 1 has settings. Hardware offset and auto-balance name the same EEPROM entry, so
    // changing one changes the other.
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});
    // Channel 2 is not used. The calibration groups need the same numbers, 1, 3 and 4, as the
    // addChannel calls below.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(3, "Internal Temperature");
    addCalibrationGroup(4, "Single-ended");

    addChannel(1, chType_fullDifferential, "Differential", 12);
    addChannel(3, chType_temperature, "Internal Temperature");
    addChannel(4, chType_singleEnded, "Single-ended", 12);
}

bool NodeFeatures_kestro::supportsSensorDelay() const
{
    return true;
}

uint32_t NodeFeatures_kestro::minSensorDelay() const
{
    return 1000;
}

uint32_t NodeFeatures_kestro::maxSensorDelay() const
{
    return 1'000'000;
}

// Must stay between the minimum of 1000 and the maximum of 1'000'000 given above.
uint32_t NodeFeatures_kestro::defaultSensorDelay() const
{
    return 5000;
}

// Channels, settings and delay values equal those of NodeFeatures_kestro, but neither class
// derives from the other, so an edit to one has to be repeated in the other.
NodeFeatures_kestrooem::NodeFeatures_kestrooem(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(3, "Internal Temperature");
    addCalibrationGroup(4, "Single-ended");
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});

    addChannel(1, chType_fullDifferential, "Differential", 12);
    addChannel(3, chType_temperature, "Internal Temperature");
    addChannel(4, chType_singleEnded, "Single-ended", 12);
}

bool NodeFeatures_kestrooem::supportsSensorDelay() const
{
    return true;
}

uint32_t NodeFeatures_kestrooem::minSensorDelay() const
{
    return 1000;
}

uint32_t NodeFeatures_kestrooem::maxSensorDelay() const
{
    return 1'000'000;
}

uint32_t NodeFeatures_kestrooem::defaultSensorDelay() const
{
    return 5000;
}

// Registers the same content as NodeFeatures_kestrooem. The difference is in the delays: minimum,
// maximum and default are not overridden, so the inherited values apply.
NodeFeatures_kestrooemNoXR::NodeFeatures_kestrooemNoXR(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(3, "Internal Temperature");
    addCalibrationGroup(4, "Single-ended");
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});

    addChannel(1, chType_fullDifferential, "Differential", 12);
    addChannel(3, chType_temperature, "Internal Temperature");
    addChannel(4, chType_singleEnded, "Single-ended", 12);
}

bool NodeFeatures_kestrooemNoXR::supportsSensorDelay() const
{
    return true;
}

// Has no single-ended channel 4, and channel 1 is registered with 16 where the classes above use
// 12.
NodeFeatures_kestroMicro::NodeFeatures_kestroMicro(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(3, "Internal Temperature");
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});

    addChannel(1, chType_fullDifferential, "Differential", 16);
    addChannel(3, chType_temperature, "Internal Temperature");
}

bool NodeFeatures_kestroMicro::supportsSensorDelay() const
{
    return true;
}

// The single entry leaves callers no choice of method, so they should read this list and not
// assume that another method is available.
NodeFeatures::DataCollectionMethods NodeFeatures_kestroMicro::dataCollectionMethods() const
{
    return {collectionMethod_transmitOnly};
}

// Only calibrated floats are offered, again as a list with one entry.
NodeFeatures::DataFormats NodeFeatures_kestroMicro::dataFormats() const
{
    return {dataFormat_cal_float};
}

// Burst and event sampling are left out. The rates for these three modes come from the inherited
// sampleRates.
NodeFeatures::SamplingModes NodeFeatures_kestroMicro::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync, samplingMode_armedDatalog};
}

NodeFeatures_kestrooemHermetic::NodeFeatures_kestrooemHermetic(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Differential");
    // Channel 2 is the battery, which no other node here registers; it needs a calibration group
    // like the rest but has no settings group.
    addCalibrationGroup(2, "Battery");
    addCalibrationGroup(3, "Internal Temperature");
    addCalibrationGroup(4, "Single-ended");
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});

    // None of the four channels is given the number that follows the name on the other
    // first-generation nodes.
    addChannel(1, chType_fullDifferential, "Differential");
    addChannel(2, chType_battery, "Battery");
    addChannel(3, chType_temperature, "Internal Temperature");
    addChannel(4, chType_singleEnded, "Single-ended");
}

bool NodeFeatures_kestrooemHermetic::supportsSensorDelay() const
{
    return true;
}

// Separate from supportsSensorDelay, which is true: a delay can be set, but not the always-on
// choice. Callers have to ask both.
bool NodeFeatures_kestrooemHermetic::supportsSensorDelayAlwaysOn() const
{
    return false;
}

NodeFeatures_kestrorgd::NodeFeatures_kestrorgd(const NodeInfo& info) : NodeFeatures(info)
{
    // One input range, held at HARDWARE_GAIN_1, serves all four bridges, so changing it for
    // channel 2 changes it for the other three.
    addChannelGroup(0b1111, "Differential", {{chSetting_inputRange, M::HARDWARE_GAIN_1}});
    // Offset, auto-balance and shunt calibration stay per channel, so each bridge is in two
    // groups: channel 3 has its range under 0b1111 and its offset under 0b0100.
    addChannelGroup(0b0001, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});
    addChannelGroup(0b0010, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_2},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_2},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_2}});
    addChannelGroup(0b0100, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_3},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_3},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_3}});
    addChannelGroup(0b1000, "Differential",
                    {{chSetting_hardwareOffset, M::HARDWARE_OFFSET_4},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_4},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_4}});
    for (uint8_t channel = 1; channel <= 4; ++channel)
        addCalibrationGroup(channel, "Differential");
    // Channels 5 to 8 can be calibrated but have no settings group.
    addCalibrationGroup(5, "Acceleration X");
    addCalibrationGroup(6, "Acceleration Y");
    addCalibrationGroup(7, "Acceleration Z");
    addCalibrationGroup(8, "Internal Temperature");

    for (uint8_t channel = 1; channel <= 4; ++channel)
        addChannel(channel, chType_fullDifferential, "Differential", 12);
    addChannel(5, chType_acceleration, "Acceleration X", 12);
    addChannel(6, chType_acceleration, "Acceleration Y", 12);
    addChannel(7, chType_acceleration, "Acceleration Z", 12);
    addChannel(8, chType_temperature, "Internal Temperature");
}

bool NodeFeatures_kestrorgd::supportsSensorDelay() const
{
    return true;
}

// As on the hermetic node, the delay itself is supported while the always-on choice is not.
bool NodeFeatures_kestrorgd::supportsSensorDelayAlwaysOn() const
{
    return false;
}

// ---- 200-series three-bridge node

NodeFeatures_kestro200::NodeFeatures_kestro200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");
    // The base class is already constructed, so the firmware can be asked here. Both branches
    // offer the same settings and differ only in where the low-pass filter is held; with the wrong
    // branch the groups would not match the node's EEPROM layout.
    if (firmwareAtLeast(firstSharedLowPass))
    {
        addChannelGroup(0b001, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_1}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
        addChannelGroup(0b010, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_2}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_2}});
        addChannelGroup(0b100, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_3}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_3}});
        // A filter chosen for one bridge applies to all three.
        addChannelGroup(0b111, "Differential", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});
    }
    else
    {
        // On older firmware each bridge has its own filter, so channel 3 uses LOW_PASS_FILTER_3
        // and can differ from channel 1.
        addChannelGroup(0b001, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                         {chSetting_lowPassFilter, M::LOW_PASS_FILTER_1},
                         {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
        addChannelGroup(0b010, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_2},
                         {chSetting_lowPassFilter, M::LOW_PASS_FILTER_2},
                         {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_2}});
        addChannelGroup(0b100, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_3},
                         {chSetting_lowPassFilter, M::LOW_PASS_FILTER_3},
                         {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_3}});
    }

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_fullDifferential, "Differential", 24);
    addChannel(3, chType_fullDifferential, "Differential", 24);
}

bool NodeFeatures_kestro200::supportsPullUpResistor() const
{
    return true;
}

bool NodeFeatures_kestro200::supportsPoll() const
{
    return firmwareAtLeast(firstStrainPoll);
}

bool NodeFeatures_kestro200::supportsSensorDelay() const
{
    return true;
}

bool NodeFeatures_kestro200::supportsExcitationVoltageConfig() const
{
    return true;
}

WirelessSampleRate NodeFeatures_kestro200::maxSampleRate(SamplingMode mode, const ChannelMask& channels,
                                                         DataCollectionMethod method, DataMode dataMode) const
{
    // Three active channels are held to 512 Hz in every mode, before the base class is asked. Mask
    // 0b111 counts three and takes this branch; 0b011 counts two and gets the inherited limit.
    if (channels.count() >= 3)
        return sampleRate_512Hz;
    return NodeFeatures_200series::maxSampleRate(mode, channels, method, dataMode);
}

// Follows from the filter and the mode and leaves out the three-channel limit, so a caller needs
// the lower of this and maxSampleRate. With filter_4416hz, sync mode and three channels the filter
// allows 1024 Hz but maxSampleRate only 512 Hz.
WirelessSampleRate NodeFeatures_kestro200::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                         DataCollectionMethod, DataMode,
                                                                         const ChannelMask&) const
{
    const WirelessSampleRate limit = Strain200::lowPassLimit(filter);
    return fastestNotFasterThan(Strain200::sampleRates(mode), limit);
}

NodeFeatures::SamplingModes NodeFeatures_kestro200::samplingModes() const
{
    return strain200Modes();
}

WirelessSampleRates NodeFeatures_kestro200::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return Strain200::sampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_kestro200::lowPassFilters() const
{
    return strain200LowPassFilters();
}

NodeFeatures::DerivedChannelMasks NodeFeatures_kestro200::channelsPerDerivedCategory() const
{
    // The mask has to be one of those prepared in strainDerived; any other would throw when this
    // is called and not when the node is created.
    return strainDerived(0b111);
}

// The voltages on offer because supportsExcitationVoltageConfig is true; the two answers have to
// agree.
NodeFeatures::Voltages NodeFeatures_kestro200::excitationVoltages() const
{
    return {voltage_2500mV, voltage_1500mV};
}

VoltageType NodeFeatures_kestro200::adcVoltageInputType() const
{
    return voltageType_differential;
}

// ---- 200-series oem node

NodeFeatures_kestro200oem::NodeFeatures_kestro200oem(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // The calibration groups do not depend on the firmware and so stand before the branch. Numbers
    // 3 and 4 are unused.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Single-ended");
    addCalibrationGroup(5, "Pulse Frequency");
    addCalibrationGroup(6, "Total Pulses");
    if (firmwareAtLeast(firstSharedLowPass))
    {
        addChannelGroup(0b01, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_1}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
        addChannelGroup(0b10, "Single-ended", {{chSetting_inputRange, M::HARDWARE_GAIN_2}});
        // The shared filter covers a differential and a single-ended channel, so this group has a
        // name of its own. Each of the two channels is then in two groups.
        addChannelGroup(0b11, "Analog Input", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});
    }
    else
    {
        addChannelGroup(0b01, "Differential",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                         {chSetting_lowPassFilter, M::LOW_PASS_FILTER_1},
                         {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
        // On older firmware the single-ended input has its own filter at LOW_PASS_FILTER_2. It has
        // no shunt calibration in either branch.
        addChannelGroup(0b10, "Single-ended",
                        {{chSetting_inputRange, M::HARDWARE_GAIN_2}, {chSetting_lowPassFilter, M::LOW_PASS_FILTER_2}});
    }
    // Registered for every firmware. The mask is channels 5 and 6, which share one debounce and
    // one pull-up setting.
    addChannelGroup(
        0b110000, "Pulse Input",
        {{chSetting_debounceFilter, M::DEBOUNCE_FILTER}, {chSetting_pullUpResistor, M::INTERNAL_PULL_UP_RESISTOR}});

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_singleEnded, "Single-ended", 24);
    addChannel(5, chType_digital, "Pulse Frequency");
    addChannel(6, chType_digital, "Total Pulses");
}

bool NodeFeatures_kestro200oem::supportsPullUpResistor() const
{
    return true;
}

bool NodeFeatures_kestro200oem::supportsPoll() const
{
    return firmwareAtLeast(firstStrainPoll);
}

bool NodeFeatures_kestro200oem::supportsSensorDelay() const
{
    return true;
}

bool NodeFeatures_kestro200oem::supportsExcitationVoltageConfig() const
{
    return true;
}

// Nothing here depends on the channel count. Unlike the three-bridge node, this class does not
// override maxSampleRate either, so no 512 Hz limit is added.
WirelessSampleRate NodeFeatures_kestro200oem::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                            DataCollectionMethod, DataMode,
                                                                            const ChannelMask&) const
{
    const WirelessSampleRate limit = Strain200::lowPassLimit(filter);
    return fastestNotFasterThan(Strain200::sampleRates(mode), limit);
}

NodeFeatures::SamplingModes NodeFeatures_kestro200oem::samplingModes() const
{
    return strain200Modes();
}

WirelessSampleRates NodeFeatures_kestro200oem::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return Strain200::sampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_kestro200oem::lowPassFilters() const
{
    return strain200LowPassFilters();
}

NodeFeatures::DerivedChannelMasks NodeFeatures_kestro200oem::channelsPerDerivedCategory() const
{
    // Channels 1, 2, 5 and 6, so derived values are offered for the pulse channels too.
    return strainDerived(0b110011);
}

NodeFeatures::Voltages NodeFeatures_kestro200oem::excitationVoltages() const
{
    return {voltage_2500mV, voltage_1500mV};
}

VoltageType NodeFeatures_kestro200oem::adcVoltageInputType() const
{
    return voltageType_differential;
}

// ---- 200-series single-channel node

NodeFeatures_joskar200::NodeFeatures_joskar200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // This call takes no channel number, unlike addCalibrationGroup; channel 1 is the only channel
    // of this node.
    addCalibrationGroupWithFactory("Differential");
    // The group has neither hardware offset nor shunt calibration, and the low-pass entry is the
    // same for every firmware, so no version check is needed.
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1}, {chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});

    addChannel(1, chType_fullDifferential, "Differential", 24);
}

// True for any firmware, unlike the three-bridge and oem nodes, which compare versions.
bool NodeFeatures_joskar200::supportsPoll() const
{
    return true;
}

bool NodeFeatures_joskar200::supportsSensorDelay() const
{
    return true;
}

// Five times the minimum of NodeFeatures_kestro, so a delay of 1000 that is valid there is too
// short here. The default of 10000 is twice this minimum.
uint32_t NodeFeatures_joskar200::minSensorDelay() const
{
    return 5000;
}

uint32_t NodeFeatures_joskar200::defaultSensorDelay() const
{
    return 10000;
}

WirelessSampleRate NodeFeatures_joskar200::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                         DataCollectionMethod, DataMode,
                                                                         const ChannelMask&) const
{
    const WirelessSampleRate limit = Strain200::lowPassLimit(filter);
    // For filter_1104hz the ceiling is 256 Hz, and the mode's own list then supplies the rate that
    // fits under it.
    return fastestNotFasterThan(Strain200::sampleRates(mode), limit);
}

NodeFeatures::SamplingModes NodeFeatures_joskar200::samplingModes() const
{
    return strain200Modes();
}

WirelessSampleRates NodeFeatures_joskar200::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return Strain200::sampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_joskar200::lowPassFilters() const
{
    return strain200LowPassFilters();
}

NodeFeatures::DerivedChannelMasks NodeFeatures_joskar200::channelsPerDerivedCategory() const
{
    // Only bit 0 is set, for the single channel the constructor adds.
    return strainDerived(0b1);
}

VoltageType NodeFeatures_joskar200::adcVoltageInputType() const
{
    return voltageType_differential;
}

} // namespace vexa
