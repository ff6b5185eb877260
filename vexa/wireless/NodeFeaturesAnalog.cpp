/*
 * Each constructor here describes one kind of node by registering its channels, the groups of
 * channels that share settings and the calibration groups, and the overrides then answer questions
 * about modes, rates, filters, delays and voltages. The overrides keep no state: an answer is a
 * constant, follows from the arguments, comes from the base class or Strain200, or, for some poll
 * checks, from the firmware version. The 200-series torque nodes take their rates and filter
 * limits from Strain200, so a change there reaches them too. In the group masks bit 0 is channel
 * 1, and masks, calibration groups and channels have to be edited together.
 */
#include "vexa/wireless/NodeFeaturesAnalog.h"

#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeaturesStrain.h"

#include <array>

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using M = NodeEepromMap;

// Oldest firmware on which the 200-series analog-input node reports poll support. The comparison
// is at-least, so this exact version counts.
const Version firstAnalogPoll(12, 45139, 0);
// Used by both 200-series torque nodes and, through inheritance, by the s variant. It is lower
// than the analog-input threshold (44849 against 45139), so the two constants cannot be merged.
const Version firstTorquePoll(12, 44849, 0);

// The fastest burst and datalog rates by active channels (index: count - 1; more than seven: the last).
constexpr std::array<WirelessSampleRate, 8> darvoBurstLimits{sampleRate_10kHz, sampleRate_9kHz, sampleRate_7kHz,
                                                             sampleRate_6kHz,  sampleRate_5kHz, sampleRate_4kHz,
                                                             sampleRate_3kHz,  sampleRate_2kHz};
// This is not the burst table shifted: two channels allow 7 kHz here against 9 kHz in bursts,
// while eight allow 3 kHz against 2 kHz. Rates repeat for five and six and for seven and eight
// channels because the table needs one entry per count.
constexpr std::array<WirelessSampleRate, 8> darvoDatalogLimits{sampleRate_10kHz, sampleRate_7kHz, sampleRate_6kHz,
                                                               sampleRate_5kHz,  sampleRate_4kHz, sampleRate_4kHz,
                                                               sampleRate_3kHz,  sampleRate_3kHz};

// Looks only at how many channels are active, not at which ones. Three active channels read index
// 2, which is 7 kHz for bursts and 6 kHz for datalogs.
WirelessSampleRate byActiveChannels(const std::array<WirelessSampleRate, 8>& limits, const ChannelMask& channels)
{
    const uint8_t count = channels.count();
    // The lower bound matters: with no active channel count - 1 would be -1, which turns into a
    // huge index far outside the array.
    if (count >= 1 && count <= 7)
        return limits[count - 1];
    // Reached with eight active channels but also with none, so an empty mask gets the slowest
    // rate of the table and not an error.
    return limits.back();
}

// Gives the same channels to all three categories. For example 0b110001 has bits 0, 4 and 5 set
// and so names channels 1, 5 and 6.
NodeFeatures::DerivedChannelMasks rmsPeakToPeakMean(uint16_t mask)
{
    const ChannelMask channels(mask);
    return {{derivedCategory_rms, channels}, {derivedCategory_peakToPeak, channels}, {derivedCategory_mean, channels}};
}

// Shared by the one-bridge and three-bridge torque nodes. These four modes are exactly the ones
// Strain200::sampleRates has a case for; a mode added here without a case there would be offered
// and then refused.
NodeFeatures::SamplingModes torque200Modes()
{
    return {samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_syncEvent};
}

// Each filter in this list needs a case in Strain200::lowPassLimit, which throws for a filter it
// does not know.
NodeFeatures::Filters torque200LowPassFilters()
{
    return {filter_4416hz, filter_1104hz, filter_12_66hz};
}

WirelessSampleRate torque200LowPassLimit(Filter filter, SamplingMode mode)
{
    // The filter is judged first, so an unknown one throws Error_NotSupported before the mode is
    // looked at. For filter_1104hz the limit is 256 Hz.
    const WirelessSampleRate limit = Strain200::lowPassLimit(filter);
    // The limit need not be a rate that the mode offers, so it is matched against the mode's own
    // list. A mode without a list is refused inside sampleRates.
    return NodeFeatures::fastestNotFasterThan(Strain200::sampleRates(mode), limit);
}

} // namespace

// ---- analog-input node

NodeFeatures_darvo::NodeFeatures_darvo(const NodeInfo& info) : NodeFeatures(info)
{
    // The last argument is 16 for these inputs, against 12 in the legacy class and 18 in the
    // 200-series class, so the loops cannot be shared as they stand.
    for (uint8_t channel = 1; channel <= 4; ++channel)
        addChannel(channel, chType_fullDifferential, "Differential", 16);
    for (uint8_t channel = 5; channel <= 7; ++channel)
        addChannel(channel, chType_singleEnded, "Single-ended", 16);
    addChannel(8, chType_temperature, "Internal Temperature");

    // Every differential channel has a group of its own with a one-bit mask: 0b0001 is channel 1
    // and 0b1000 is channel 4. Hardware offset and auto-balance name the same EEPROM entry, so
    // they cannot hold separate values. Channels 5 to 8 belong to no group and therefore have no
    // settings here.
    addChannelGroup(0b0001, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});
    addChannelGroup(0b0010, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_2},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_2},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_2},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_2}});
    addChannelGroup(0b0100, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_3},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_3},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_3},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_3}});
    addChannelGroup(0b1000, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_4},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_4},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_4},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_4}});

    // Calibration is registered per channel, for all eight channels, including those without a
    // settings group. The numbers and names repeat those given to addChannel.
    for (uint8_t channel = 1; channel <= 4; ++channel)
        addCalibrationGroup(channel, "Differential");
    for (uint8_t channel = 5; channel <= 7; ++channel)
        addCalibrationGroup(channel, "Single-ended");
    addCalibrationGroup(8, "Internal Temperature");
}

bool NodeFeatures_darvo::supportsSensorDelay() const
{
    return true;
}

WirelessSampleRate NodeFeatures_darvo::maxSampleRate(SamplingMode mode, const ChannelMask& channels,
                                                     DataCollectionMethod method, DataMode dataMode) const
{
    // Burst and datalog limits depend on the channel count alone; collection method and data mode
    // play no part in these two branches.
    if (mode == samplingMode_syncBurst)
        return byActiveChannels(darvoBurstLimits, channels);
    if (mode == samplingMode_armedDatalog)
        return byActiveChannels(darvoDatalogLimits, channels);
    // Sync and non-sync sampling keep the general rule of the base class, which is why all four
    // arguments are passed on.
    return NodeFeatures::maxSampleRate(mode, channels, method, dataMode);
}

uint32_t NodeFeatures_darvo::minSensorDelay() const
{
    return 1000;
}

uint32_t NodeFeatures_darvo::maxSensorDelay() const
{
    return 1'000'000;
}

uint32_t NodeFeatures_darvo::defaultSensorDelay() const
{
    return 10000;
}

WirelessSampleRates NodeFeatures_darvo::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    switch (mode)
    {
    case samplingMode_sync:
    case samplingMode_nonSync:
        return NodeSampleRates::standardSampleRates();
    // Both modes share one list that does not vary with the channels. The list and the two limit
    // tables belong together: a rate taken from here may still be too fast for the number of
    // active channels.
    case samplingMode_syncBurst:
    case samplingMode_armedDatalog:
        return NodeSampleRates::rates_10kHz_steps_then_512Hz_to_32Hz();
    default:
        // Sync-event sampling ends here. The call must not return, because no value follows it and
        // running off the end of a non-void function is undefined behaviour.
        samplingModeNotSupported();
    }
}

// ---- analog-input node with legacy firmware

NodeFeatures_darvo_legacy::NodeFeatures_darvo_legacy(const NodeInfo& info) : NodeFeatures(info)
{
    for (uint8_t channel = 1; channel <= 4; ++channel)
        addChannel(channel, chType_fullDifferential, "Differential", 12);
    for (uint8_t channel = 5; channel <= 7; ++channel)
        addChannel(channel, chType_singleEnded, "Single-ended", 12);
    addChannel(8, chType_temperature, "Internal Temperature");

    // Input range is held per pair of channels, so channels 3 and 4 use HARDWARE_GAIN_2 and not
    // entries 3 and 4. Changing the range of one channel changes its partner as well.
    addChannelGroup(0b0011, "Differential", {{chSetting_inputRange, M::HARDWARE_GAIN_1}});
    addChannelGroup(0b1100, "Differential", {{chSetting_inputRange, M::HARDWARE_GAIN_2}});
    // The remaining settings are per channel, so each differential channel is in two groups:
    // channel 3 has its range under 0b1100 and its offset under 0b0100. A lookup must therefore
    // match the setting as well as the channel.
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
    for (uint8_t channel = 5; channel <= 7; ++channel)
        addCalibrationGroup(channel, "Single-ended");
    addCalibrationGroup(8, "Internal Temperature");
}

bool NodeFeatures_darvo_legacy::supportsSensorDelay() const
{
    return true;
}

WirelessSampleRates NodeFeatures_darvo_legacy::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    switch (mode)
    {
    case samplingMode_sync:
    case samplingMode_nonSync:
        return NodeSampleRates::standardSampleRates();
    case samplingMode_syncBurst:
    case samplingMode_armedDatalog:
        // Bursts and datalogs use the general burst list here, not the 10 kHz list of
        // NodeFeatures_darvo.
        return NodeSampleRates::burstSampleRates();
    default:
        samplingModeNotSupported();
    }
}

// ---- 200-series analog-input node

NodeFeatures_darvo200::NodeFeatures_darvo200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    for (uint8_t channel = 1; channel <= 4; ++channel)
        addChannel(channel, chType_fullDifferential, "Differential", 18);
    // Channel 8 is a single-ended input on this node, whereas it is the temperature channel on the
    // two classes above. Code must go by channel type and not by number.
    for (uint8_t channel = 5; channel <= 8; ++channel)
        addChannel(channel, chType_singleEnded, "Single-ended", 18);

    // Compared with the first generation, each channel gains an anti-aliasing filter, and
    // automatic shunt calibration replaces the legacy kind. Both kinds use the CH_ACTION_SLOPE
    // entries, so the setting key is what tells them apart.
    addChannelGroup(0b0001, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_1},
                     {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
    addChannelGroup(0b0010, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_2},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_2},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_2},
                     {chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_2},
                     {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_2}});
    addChannelGroup(0b0100, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_3},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_3},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_3},
                     {chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_3},
                     {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_3}});
    addChannelGroup(0b1000, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_4},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_4},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_4},
                     {chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_4},
                     {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_4}});
    // The single-ended inputs have an input range and nothing else. Bits 4 to 7 stand for channels
    // 5 to 8.
    addChannelGroup(0b00010000, "Single-ended", {{chSetting_inputRange, M::HARDWARE_GAIN_5}});
    addChannelGroup(0b00100000, "Single-ended", {{chSetting_inputRange, M::HARDWARE_GAIN_6}});
    addChannelGroup(0b01000000, "Single-ended", {{chSetting_inputRange, M::HARDWARE_GAIN_7}});
    addChannelGroup(0b10000000, "Single-ended", {{chSetting_inputRange, M::HARDWARE_GAIN_8}});

    for (uint8_t channel = 1; channel <= 4; ++channel)
        addCalibrationGroup(channel, "Differential");
    for (uint8_t channel = 5; channel <= 8; ++channel)
        addCalibrationGroup(channel, "Single-ended");
}

bool NodeFeatures_darvo200::supportsPoll() const
{
    return firmwareAtLeast(firstAnalogPoll);
}

bool NodeFeatures_darvo200::supportsSensorDelay() const
{
    return true;
}

// The minimum and the default are set here but the maximum is inherited, so the default of 5000
// has to fit under a bound defined elsewhere.
uint32_t NodeFeatures_darvo200::minSensorDelay() const
{
    return 1000;
}

uint32_t NodeFeatures_darvo200::defaultSensorDelay() const
{
    return 5000;
}

// Armed datalog is left out, in agreement with sampleRates, which refuses it.
NodeFeatures::SamplingModes NodeFeatures_darvo200::samplingModes() const
{
    return {samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_syncEvent};
}

WirelessSampleRates NodeFeatures_darvo200::sampleRates(SamplingMode mode, DataCollectionMethod method, DataMode) const
{
    switch (mode)
    {
    // Bursts and events ignore the collection method. Their list ends at 32 Hz, while the sync
    // lists go down to one sample in 60 minutes.
    case samplingMode_syncBurst:
    case samplingMode_syncEvent:
        return NodeSampleRates::rates_8192Hz_to_32Hz();
    case samplingMode_sync:
        // Log-only collection reaches 8192 Hz; with any other method the sync list starts at 4096
        // Hz.
        if (method == collectionMethod_logOnly)
            return NodeSampleRates::rates_8192Hz_to_60Min();
        return NodeSampleRates::rates_4096Hz_to_60Min();
    case samplingMode_nonSync:
        // The log-only list is the same as for sync sampling, but the other methods get the
        // standard rates and not the 4096 Hz list.
        if (method == collectionMethod_logOnly)
            return NodeSampleRates::rates_8192Hz_to_60Min();
        return NodeSampleRates::standardSampleRates();
    default:
        samplingModeNotSupported();
    }
}

NodeFeatures::Filters NodeFeatures_darvo200::antiAliasingFilters() const
{
    return {filter_4000hz, filter_2000hz, filter_1024hz, filter_500hz, filter_256hz, filter_128hz};
}

// ---- torque node

NodeFeatures_yarvik::NodeFeatures_yarvik(const NodeInfo& info) : NodeFeatures(info)
{
    // Channel numbers have a gap: there is no channel 2, and temperature is channel 3. Loops from
    // 1 to the number of channels would miss it.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(3, "Internal Temperature");
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_hardwareOffset, M::HARDWARE_OFFSET_1},
                     {chSetting_autoBalance, M::HARDWARE_OFFSET_1},
                     {chSetting_legacyShuntCal, M::CH_ACTION_SLOPE_1}});

    addChannel(1, chType_fullDifferential, "Differential", 16);
    addChannel(3, chType_temperature, "Internal Temperature", 12);
}

bool NodeFeatures_yarvik::supportsSensorDelay() const
{
    return true;
}

// Burst and event sampling are not offered. This class does not override sampleRates, so the
// inherited function has to serve each mode listed here.
NodeFeatures::SamplingModes NodeFeatures_yarvik::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync, samplingMode_armedDatalog};
}

// ---- 200-series one-bridge torque node

NodeFeatures_yarvik200::NodeFeatures_yarvik200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(5, "Pulse Frequency");
    addCalibrationGroup(6, "Total Pulses");
    // With a single bridge the low-pass filter can sit in the channel's own group; the
    // three-bridge node needs a separate group for it.
    addChannelGroup(0b1, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_lowPassFilter, M::LOW_PASS_FILTER_1},
                     {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
    // 0b110000 is channels 5 and 6. Both depend on one debounce and one pull-up setting, so a
    // change made for the frequency channel also affects the total.
    addChannelGroup(
        0b110000, "Pulse Input",
        {{chSetting_debounceFilter, M::DEBOUNCE_FILTER}, {chSetting_pullUpResistor, M::INTERNAL_PULL_UP_RESISTOR}});

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(5, chType_digital, "Pulse Frequency");
    addChannel(6, chType_digital, "Total Pulses");
}

// Belongs with the pull-up setting in the pulse group; one without the other would offer a setting
// that cannot be reached, or hide one that can.
bool NodeFeatures_yarvik200::supportsPullUpResistor() const
{
    return true;
}

bool NodeFeatures_yarvik200::supportsPoll() const
{
    return firmwareAtLeast(firstTorquePoll);
}

bool NodeFeatures_yarvik200::supportsSensorDelay() const
{
    return true;
}

// Has to agree with excitationVoltages: true here goes with a list that is not empty.
bool NodeFeatures_yarvik200::supportsExcitationVoltageConfig() const
{
    return true;
}

WirelessSampleRate NodeFeatures_yarvik200::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                         DataCollectionMethod, DataMode,
                                                                         const ChannelMask&) const
{
    return torque200LowPassLimit(filter, mode);
}

NodeFeatures::SamplingModes NodeFeatures_yarvik200::samplingModes() const
{
    return torque200Modes();
}

WirelessSampleRates NodeFeatures_yarvik200::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return Strain200::sampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_yarvik200::lowPassFilters() const
{
    return torque200LowPassFilters();
}

NodeFeatures::DerivedChannelMasks NodeFeatures_yarvik200::channelsPerDerivedCategory() const
{
    // Bits 0, 4 and 5, so derived values cover the pulse channels as well as the bridge. The mask
    // must match the addChannel calls of the constructor.
    return rmsPeakToPeakMean(0b110001);
}

NodeFeatures::Voltages NodeFeatures_yarvik200::excitationVoltages() const
{
    return {voltage_2500mV, voltage_1500mV};
}

VoltageType NodeFeatures_yarvik200::adcVoltageInputType() const
{
    return voltageType_differential;
}

// ---- 200-series three-bridge torque node

NodeFeatures_yarvik200_3ch::NodeFeatures_yarvik200_3ch(const NodeInfo& info, bool subclassMakesContent)
    : NodeFeatures_200series(info)
{
    // The base constructor runs before the subclass body. Without this return the s variant would
    // start with the pulse channels and the low-pass group, which it must not have, and would then
    // add channels 1 to 3 a second time.
    if (subclassMakesContent)
        return;

    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");
    addCalibrationGroup(5, "Pulse Frequency");
    addCalibrationGroup(6, "Total Pulses");
    addChannelGroup(0b001, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
    addChannelGroup(0b010, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_2}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_2}});
    addChannelGroup(0b100, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_3}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_3}});
    // One low-pass setting, held at LOW_PASS_FILTER_1, serves all three bridges, while range and
    // shunt calibration are per bridge. Setting the filter for channel 2 also sets it for 1 and 3.
    addChannelGroup(0b111, "Differential", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});
    addChannelGroup(
        0b110000, "Pulse Input",
        {{chSetting_debounceFilter, M::DEBOUNCE_FILTER}, {chSetting_pullUpResistor, M::INTERNAL_PULL_UP_RESISTOR}});

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_fullDifferential, "Differential", 24);
    addChannel(3, chType_fullDifferential, "Differential", 24);
    // Number 4 is unused, and the pulse channels have the same numbers as on the one-bridge node,
    // so both nodes use the mask 0b110000.
    addChannel(5, chType_digital, "Pulse Frequency");
    addChannel(6, chType_digital, "Total Pulses");
}

bool NodeFeatures_yarvik200_3ch::supportsPullUpResistor() const
{
    return true;
}

bool NodeFeatures_yarvik200_3ch::supportsPoll() const
{
    return firmwareAtLeast(firstTorquePoll);
}

bool NodeFeatures_yarvik200_3ch::supportsSensorDelay() const
{
    return true;
}

bool NodeFeatures_yarvik200_3ch::supportsExcitationVoltageConfig() const
{
    return true;
}

WirelessSampleRate NodeFeatures_yarvik200_3ch::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                             DataCollectionMethod, DataMode,
                                                                             const ChannelMask&) const
{
    return torque200LowPassLimit(filter, mode);
}

NodeFeatures::SamplingModes NodeFeatures_yarvik200_3ch::samplingModes() const
{
    return torque200Modes();
}

WirelessSampleRates NodeFeatures_yarvik200_3ch::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return Strain200::sampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_yarvik200_3ch::lowPassFilters() const
{
    return torque200LowPassFilters();
}

NodeFeatures::DerivedChannelMasks NodeFeatures_yarvik200_3ch::channelsPerDerivedCategory() const
{
    // Channels 1, 2, 3, 5 and 6; bit 3 stays clear because there is no channel 4.
    return rmsPeakToPeakMean(0b110111);
}

NodeFeatures::Voltages NodeFeatures_yarvik200_3ch::excitationVoltages() const
{
    return {voltage_2500mV, voltage_1500mV};
}

VoltageType NodeFeatures_yarvik200_3ch::adcVoltageInputType() const
{
    return voltageType_differential;
}

// ---- s variant

NodeFeatures_yarvik200_3ch_s::NodeFeatures_yarvik200_3ch_s(const NodeInfo& info)
    : NodeFeatures_yarvik200_3ch(info, true)
{
    // The base was told to register nothing, so everything this node has must be added here. Left
    // out against the base are channels 5 and 6, the pulse group and the shared low-pass group.
    addCalibrationGroup(1, "Differential");
    addCalibrationGroup(2, "Differential");
    addCalibrationGroup(3, "Differential");
    addChannelGroup(0b001, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_1}});
    addChannelGroup(0b010, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_2}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_2}});
    addChannelGroup(0b100, "Differential",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_3}, {chSetting_autoShuntCal, M::CH_ACTION_SLOPE_3}});

    addChannel(1, chType_fullDifferential, "Differential", 24);
    addChannel(2, chType_fullDifferential, "Differential", 24);
    addChannel(3, chType_fullDifferential, "Differential", 24);
}

// The base answers true, so without this override callers would be offered a pull-up setting that
// no group here holds.
bool NodeFeatures_yarvik200_3ch_s::supportsPullUpResistor() const
{
    return false;
}

bool NodeFeatures_yarvik200_3ch_s::supportsDebounceFilter() const
{
    return false;
}

bool NodeFeatures_yarvik200_3ch_s::supportsExcitationVoltageConfig() const
{
    return false;
}

NodeFeatures::DerivedChannelMasks NodeFeatures_yarvik200_3ch_s::channelsPerDerivedCategory() const
{
    // Narrowed from the inherited 0b110111; otherwise derived values would be offered for channels
    // 5 and 6, which this node does not have.
    return rmsPeakToPeakMean(0b111);
}

NodeFeatures::Voltages NodeFeatures_yarvik200_3ch_s::excitationVoltages() const
{
    // The empty list goes with supportsExcitationVoltageConfig being false. A caller that wants
    // the first voltage must check for that.
    return {};
}

} // namespace vexa
