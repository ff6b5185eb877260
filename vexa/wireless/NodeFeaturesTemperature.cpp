/*
 * Describes what temperature nodes can do, so that a configuration can be checked against the
 * model. Constructors register channels with the base class and, except on the bearing node,
 * calibration groups and setting groups tied to EEPROM locations; the const overrides then answer
 * questions about modes, rates, formats and filters. A request for the fastest usable rate starts
 * from the node's sampleRates list, which also refuses unsupported modes, and is then limited by
 * the settling time or low-pass filter. On the two multi-channel 200-series nodes the active
 * channels count as well, through limit tables shared as function-local statics.
 */
#include "vexa/wireless/NodeFeaturesTemperature.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromMap.h"

#include <algorithm>
#include <array>

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using M = NodeEepromMap;

// Compared by both fennow200 and ombrix200, so moving this version changes the low battery answer
// of both nodes.
const Version firstLowBatteryThreshold(12, 42296, 0);

// Bit 0 stands for channel 1, so bits 0 to 2 cover channels 1, 2 and 3. The hulvarMini and
// ombrix3ch constructors share this mask.
constexpr uint16_t channels1to3 = 0b111;

// Takes the rate list as a function pointer, so the list is built after the mode has passed the
// check. Callers pass the function's name without calling it.
WirelessSampleRates syncOrNonSync(SamplingMode mode, WirelessSampleRates (*rates)())
{
    // The check relies on samplingModeNotSupported not returning; if it did, the line below would
    // hand out rates for a mode the node lacks.
    if (mode != samplingMode_sync && mode != samplingMode_nonSync)
        NodeFeatures::samplingModeNotSupported();
    return rates();
}

// The same check for nodes that also accept syncEvent. It must accept exactly the modes that
// samplingModes lists in the classes using it.
WirelessSampleRates syncNonSyncOrSyncEvent(SamplingMode mode, WirelessSampleRates (*rates)())
{
    if (mode != samplingMode_sync && mode != samplingMode_nonSync && mode != samplingMode_syncEvent)
        NodeFeatures::samplingModeNotSupported();
    return rates();
}

// Counts the enabled channels from first to last, both included, with channels numbered from 1.
// With channels 1, 2 and 5 enabled, the range 4 to 6 gives 1; a range with none enabled gives 0.
uint16_t bankCount(const ChannelMask& channels, uint8_t first, uint8_t last)
{
    uint16_t count = 0;
    // last must stay below 255, or the 8-bit counter would wrap to 0 and the loop would not end.
    // The highest value passed here is 12.
    for (uint8_t channel = first; channel <= last; ++channel)
        count += channels.enabled(channel) ? 1 : 0;
    return count;
}

// The limit rates of one filter for 1, 2, ... active channels in the fuller bank.
struct BankLimits
{
    // The key bankRule searches for; it takes the first match, so a filter should have one row per
    // table.
    Filter filter;
    // Index 0 holds the limit for one active channel, so the list needs as many entries as a bank
    // has channels: three in the RTD table and six in the thermocouple table.
    std::vector<WirelessSampleRate> byChannels;
};

// Limits for banks of three channels. With filter_12_66hz, one active channel allows 4 Hz, while
// two or three allow 2 Hz.
const std::array<BankLimits, 3>& rtdBankLimits()
{
    // A local static is built once, on the first call, and lives until the program ends, so the
    // returned reference stays valid. It also avoids any dependence on the order in which other
    // files initialise their globals.
    static const std::array<BankLimits, 3> limits{{
        {filter_294hz, {sampleRate_64Hz, sampleRate_32Hz, sampleRate_32Hz}},
        {filter_12_66hz, {sampleRate_4Hz, sampleRate_2Hz, sampleRate_2Hz}},
        {filter_2_6hz, {sampleRate_1Hz, sampleRate_2Sec, sampleRate_5Sec}},
    }};
    return limits;
}

// Limits for banks of six channels. With filter_294hz the limit is 128 Hz for one channel, 64 Hz
// for two or three and 32 Hz for four to six.
const std::array<BankLimits, 3>& thermocoupleBankLimits()
{
    // The outer braces belong to std::array and the inner ones to the array it wraps. A fourth
    // filter needs the array size raised in the return type as well.
    static const std::array<BankLimits, 3> limits{{
        {filter_294hz,
         {sampleRate_128Hz, sampleRate_64Hz, sampleRate_64Hz, sampleRate_32Hz, sampleRate_32Hz, sampleRate_32Hz}},
        {filter_12_66hz,
         {sampleRate_8Hz, sampleRate_4Hz, sampleRate_4Hz, sampleRate_2Hz, sampleRate_2Hz, sampleRate_2Hz}},
        {filter_2_6hz,
         {sampleRate_2Hz, sampleRate_1Hz, sampleRate_2Sec, sampleRate_2Sec, sampleRate_5Sec, sampleRate_5Sec}},
    }};
    return limits;
}

// The converter reads the channels of a bank one after the other, each settling through the filter; the
// fuller bank sets the pace. With no channel in either bank nothing is filtered.
WirelessSampleRate bankRule(const std::array<BankLimits, 3>& limits, uint8_t bankSize, Filter filter,
                            const ChannelMask& channels, const WirelessSampleRates& rates)
{
    // The filter is looked up before the channels are counted, so an unknown filter is refused
    // even when no channel is active.
    const auto row = std::find_if(limits.begin(), limits.end(),
                                  [filter](const BankLimits& entry) { return entry.filter == filter; });
    if (row == limits.end())
        throw Error_NotSupported("Invalid Low Pass Filter");
    // Takes the larger count, not the sum, because each bank is paced separately. A bank size of 3
    // gives channels 1 to 3 and 4 to 6; a size of 6 gives 1 to 6 and 7 to 12. Channels above the
    // second bank, such as the CJC channel, do not count. The casts are needed because the
    // arithmetic yields int.
    const uint16_t active =
        std::max(bankCount(channels, 1, bankSize),
                 bankCount(channels, static_cast<uint8_t>(bankSize + 1), static_cast<uint8_t>(2 * bankSize)));
    // This return also keeps active - 1 from becoming -1 below, which at() would reject with an
    // out_of_range exception. front() needs a list that is not empty.
    if (active == 0)
        return rates.front();
    // Turns the count into an index. On the RTD node with channels 1, 2 and 4 active and
    // filter_12_66hz, the banks hold 2 and 1, so index 1 gives a limit of 2 Hz, which is then
    // matched against the node's own rates. at() throws if a row is shorter than the bank.
    return NodeFeatures::fastestNotFasterThan(rates, row->byChannels.at(active - 1));
}

} // namespace

// ---- small environmental node

NodeFeatures_hulvarMini::NodeFeatures_hulvarMini(const NodeInfo& info) : NodeFeatures(info)
{
    // Calibration groups here cover one channel each, so every channel keeps its own calibration,
    // unlike the settings below, which three channels share.
    addCalibrationGroup(1, "Temperature");
    addCalibrationGroup(2, "Temperature");
    addCalibrationGroup(3, "Temperature");
    addCalibrationGroup(7, "Internal Temperature");
    addCalibrationGroup(8, "Relative Humidity");
    // One group means one EEPROM location per setting for all three channels: changing the input
    // range, settling time or thermocouple type for one changes it for the others.
    addChannelGroup(channels1to3, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_filterSettlingTime, M::FILTER_1},
                     {chSetting_thermocoupleType, M::THERMOCOUPLE_TYPE}});

    addChannel(1, chType_diffTemperature, "Temperature", 24);
    addChannel(2, chType_diffTemperature, "Temperature", 24);
    addChannel(3, chType_diffTemperature, "Temperature", 24);
    addChannel(7, chType_temperature, "Internal Temperature");
    addChannel(8, chType_rh, "Relative Humidity");
}

bool NodeFeatures_hulvarMini::supportsSensorDelay() const
{
    return true;
}

WirelessSampleRate NodeFeatures_hulvarMini::maxSampleRateForSettlingTime(SettlingTime settlingTime, SamplingMode mode,
                                                                         DataCollectionMethod method,
                                                                         DataMode dataMode) const
{
    // sampleRates is evaluated before the helper runs, so an unsupported mode is refused before
    // the settling time is looked at. The helper gets the node's own list to choose from.
    return maxSampleRateForSettlingTime4(settlingTime, sampleRates(mode, method, dataMode));
}

// The reverse question: from a rate to the longest settling time. It takes no sampling mode, so
// nothing here checks that the rate is one the node offers.
SettlingTime NodeFeatures_hulvarMini::maxFilterSettlingTime(WirelessSampleRate rate) const
{
    return settlingTimeForSampleRate64(rate);
}

NodeFeatures::DataFormats NodeFeatures_hulvarMini::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_hulvarMini::samplingModes() const
{
    // Has to match the two modes syncOrNonSync accepts in sampleRates; adding a mode here alone
    // would offer one that sampleRates refuses.
    return {samplingMode_sync, samplingMode_nonSync};
}

// The collection method and data mode are unnamed because they do not affect the list; both
// accepted modes share the same rates.
WirelessSampleRates NodeFeatures_hulvarMini::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncOrNonSync(mode, NodeSampleRates::rates_2Hz_to_60Min);
}

// ---- large environmental node

NodeFeatures_hulvarPro::NodeFeatures_hulvarPro(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Temperature");
    addCalibrationGroup(2, "Temperature");
    // Channels 3 to 6 are voltage inputs, so the names given here must stay in step with the
    // channel types registered further down.
    for (uint8_t channel = 3; channel <= 6; ++channel)
        addCalibrationGroup(channel, "Voltage");
    addCalibrationGroup(7, "Internal Temperature");
    addCalibrationGroup(8, "Relative Humidity");
    // 0b11 selects channels 1 and 2. The thermocouple type belongs to this group alone, as the
    // voltage inputs have no use for it.
    addChannelGroup(0b11, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_filterSettlingTime, M::FILTER_1},
                     {chSetting_thermocoupleType, M::THERMOCOUPLE_TYPE}});
    // 0b111100 sets bits 2 to 5, which are channels 3 to 6. They have their own gain and filter
    // locations, so their settling time can differ from that of the temperature channels.
    addChannelGroup(0b111100, "Voltages",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_3}, {chSetting_filterSettlingTime, M::FILTER_2}});

    addChannel(1, chType_diffTemperature, "Temperature", 24);
    addChannel(2, chType_diffTemperature, "Temperature", 24);
    for (uint8_t channel = 3; channel <= 6; ++channel)
        addChannel(channel, chType_voltage, "Voltage", 24);
    addChannel(7, chType_temperature, "Internal Temperature");
    addChannel(8, chType_rh, "Relative Humidity");
}

bool NodeFeatures_hulvarPro::supportsSensorDelay() const
{
    return true;
}

WirelessSampleRate NodeFeatures_hulvarPro::maxSampleRateForSettlingTime(SettlingTime settlingTime, SamplingMode mode,
                                                                        DataCollectionMethod method,
                                                                        DataMode dataMode) const
{
    return maxSampleRateForSettlingTime4(settlingTime, sampleRates(mode, method, dataMode));
}

SettlingTime NodeFeatures_hulvarPro::maxFilterSettlingTime(WirelessSampleRate rate) const
{
    // Uses a different helper from hulvarMini, although both nodes offer the same rates, so the
    // same rate need not give the same settling time on both.
    return settlingTimeForSampleRate8(rate);
}

NodeFeatures::DataFormats NodeFeatures_hulvarPro::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_hulvarPro::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_hulvarPro::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncOrNonSync(mode, NodeSampleRates::rates_2Hz_to_60Min);
}

// ---- RTD node

NodeFeatures_fennow::NodeFeatures_fennow(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Temperature");
    addCalibrationGroup(2, "Temperature");
    addCalibrationGroup(7, "Internal Temperature");
    addCalibrationGroup(8, "Relative Humidity");
    // Leaves out the thermocouple type that the thermocouple nodes register, because RTD inputs
    // have none; code looking for that setting will not find it in this group.
    addChannelGroup(0b11, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1}, {chSetting_filterSettlingTime, M::FILTER_1}});

    addChannel(1, chType_diffTemperature, "Temperature", 24);
    addChannel(2, chType_diffTemperature, "Temperature", 24);
    addChannel(7, chType_temperature, "Internal Temperature");
    addChannel(8, chType_rh, "Relative Humidity");
}

WirelessSampleRate NodeFeatures_fennow::maxSampleRateForSettlingTime(SettlingTime settlingTime, SamplingMode mode,
                                                                     DataCollectionMethod method,
                                                                     DataMode dataMode) const
{
    // The list passed in reaches up to 64 Hz, so this node needs a different helper from the
    // hulvar nodes, whose list stops at 2 Hz.
    return maxSampleRateForSettlingTime32(settlingTime, sampleRates(mode, method, dataMode));
}

SettlingTime NodeFeatures_fennow::maxFilterSettlingTime(WirelessSampleRate rate) const
{
    return settlingTimeForSampleRate64(rate);
}

NodeFeatures::DataFormats NodeFeatures_fennow::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_fennow::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_fennow::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    // The data mode and collection method are ignored here too, so the mode check is the one way
    // this call can refuse its arguments.
    return syncOrNonSync(mode, NodeSampleRates::rates_64Hz_to_60Min);
}

// ---- one-channel thermocouple node

NodeFeatures_ombrix1ch::NodeFeatures_ombrix1ch(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Temperature");
    addCalibrationGroup(7, "CJC Temperature");
    addCalibrationGroup(8, "Relative Humidity");
    // The mask holds channel 1 alone. The CJC and humidity channels are in no setting group, so
    // they have calibration but no configurable range or filter.
    addChannelGroup(0b1, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_filterSettlingTime, M::FILTER_1},
                     {chSetting_thermocoupleType, M::THERMOCOUPLE_TYPE}});

    addChannel(1, chType_diffTemperature, "Temperature", 24);
    addChannel(7, chType_temperature, "CJC Temperature", 12);
    addChannel(8, chType_rh, "Relative Humidity");
}

WirelessSampleRate NodeFeatures_ombrix1ch::maxSampleRateForSettlingTime(SettlingTime settlingTime, SamplingMode mode,
                                                                        DataCollectionMethod method,
                                                                        DataMode dataMode) const
{
    return maxSampleRateForSettlingTime32(settlingTime, sampleRates(mode, method, dataMode));
}

SettlingTime NodeFeatures_ombrix1ch::maxFilterSettlingTime(WirelessSampleRate rate) const
{
    // Shares both settling-time helpers and the rate list with fennow, so a change to either
    // helper affects the RTD node as well.
    return settlingTimeForSampleRate64(rate);
}

NodeFeatures::DataFormats NodeFeatures_ombrix1ch::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_ombrix1ch::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_ombrix1ch::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncOrNonSync(mode, NodeSampleRates::rates_64Hz_to_60Min);
}

// ---- three-channel thermocouple node

NodeFeatures_ombrix3ch::NodeFeatures_ombrix3ch(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Temperature");
    addCalibrationGroup(2, "Temperature");
    addCalibrationGroup(3, "Temperature");
    addCalibrationGroup(7, "CJC Temperature");
    addCalibrationGroup(8, "Relative Humidity");
    // The three thermocouples share one type setting, so different thermocouple types cannot be
    // configured on one node.
    addChannelGroup(channels1to3, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_filterSettlingTime, M::FILTER_1},
                     {chSetting_thermocoupleType, M::THERMOCOUPLE_TYPE}});

    addChannel(1, chType_diffTemperature, "Temperature", 24);
    addChannel(2, chType_diffTemperature, "Temperature", 24);
    addChannel(3, chType_diffTemperature, "Temperature", 24);
    addChannel(7, chType_temperature, "CJC Temperature");
    addChannel(8, chType_rh, "Relative Humidity");
}

WirelessSampleRate NodeFeatures_ombrix3ch::maxSampleRateForSettlingTime(SettlingTime settlingTime, SamplingMode mode,
                                                                        DataCollectionMethod method,
                                                                        DataMode dataMode) const
{
    // Uses the same pair of settling-time helpers as ombrix6ch and the same rate list, so the two
    // nodes give equal answers for equal arguments.
    return maxSampleRateForSettlingTime4(settlingTime, sampleRates(mode, method, dataMode));
}

SettlingTime NodeFeatures_ombrix3ch::maxFilterSettlingTime(WirelessSampleRate rate) const
{
    return settlingTimeForSampleRate8(rate);
}

NodeFeatures::DataFormats NodeFeatures_ombrix3ch::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_ombrix3ch::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_ombrix3ch::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncOrNonSync(mode, NodeSampleRates::rates_8Hz_to_60Min);
}

// ---- six-channel thermocouple nodes

NodeFeatures_ombrix6ch::NodeFeatures_ombrix6ch(const NodeInfo& info) : NodeFeatures(info)
{
    for (uint8_t channel = 1; channel <= 6; ++channel)
        addCalibrationGroup(channel, "Temperature");
    addCalibrationGroup(7, "CJC Temperature");
    // 0b111111 covers channels 1 to 6 with one location per setting, so all six inputs share
    // range, settling time and thermocouple type.
    addChannelGroup(0b111111, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_filterSettlingTime, M::FILTER_1},
                     {chSetting_thermocoupleType, M::THERMOCOUPLE_TYPE}});

    for (uint8_t channel = 1; channel <= 6; ++channel)
        addChannel(channel, chType_diffTemperature, "Temperature", 24);
    addChannel(7, chType_temperature, "CJC Temperature", 12);

    // The ip67 model gets no humidity channel. The channel and its calibration group are added
    // under the same condition, so neither exists without the other. The base constructor has
    // already run, so m_nodeInfo can be read here.
    if (m_nodeInfo.model() != WirelessModels::ombrix_6ch_ip67)
    {
        addChannel(8, chType_rh, "Relative Humidity");
        addCalibrationGroup(8, "Relative Humidity");
    }
}

WirelessSampleRate NodeFeatures_ombrix6ch::maxSampleRateForSettlingTime(SettlingTime settlingTime, SamplingMode mode,
                                                                        DataCollectionMethod method,
                                                                        DataMode dataMode) const
{
    return maxSampleRateForSettlingTime4(settlingTime, sampleRates(mode, method, dataMode));
}

SettlingTime NodeFeatures_ombrix6ch::maxFilterSettlingTime(WirelessSampleRate rate) const
{
    return settlingTimeForSampleRate8(rate);
}

NodeFeatures::DataFormats NodeFeatures_ombrix6ch::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_ombrix6ch::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_ombrix6ch::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    // Both model variants get the same rates; the model check in the constructor affects channel 8
    // alone.
    return syncOrNonSync(mode, NodeSampleRates::rates_8Hz_to_60Min);
}

// ---- 200-series RTD node

NodeFeatures_fennow200::NodeFeatures_fennow200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    for (uint8_t channel = 1; channel <= 6; ++channel)
        addCalibrationGroup(channel, "Temperature");
    addCalibrationGroup(7, "CJC Temperature");
    // 0b000111 is channels 1 to 3 and 0b111000 is channels 4 to 6, each with its own sensor and
    // gain locations. This split must agree with the bank size of 3 passed to bankRule.
    addChannelGroup(
        0b000111, "Temperature",
        {{chSetting_tempSensorOptions, M::TEMP_SENSOR_CONFIG_1}, {chSetting_inputRange, M::HARDWARE_GAIN_1}});
    addChannelGroup(
        0b111000, "Temperature",
        {{chSetting_tempSensorOptions, M::TEMP_SENSOR_CONFIG_2}, {chSetting_inputRange, M::HARDWARE_GAIN_2}});
    // The filter has one location for all six channels, so this group overlaps the two above and
    // each input belongs to two groups. That is why bankRule takes one filter but counts the banks
    // separately.
    addChannelGroup(0b111111, "Temperature", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});

    for (uint8_t channel = 1; channel <= 6; ++channel)
        addChannel(channel, chType_diffTemperature, "Temperature", 24);
    addChannel(7, chType_temperature, "CJC Temperature", 12);
}

bool NodeFeatures_fennow200::supportsLowBatteryThreshold() const
{
    // Decided per node from its firmware, so two nodes of the same model can answer differently;
    // the threshold version itself counts as supported.
    return firmwareAtLeast(firstLowBatteryThreshold);
}

WirelessSampleRate NodeFeatures_fennow200::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                         DataCollectionMethod method, DataMode dataMode,
                                                                         const ChannelMask& channels) const
{
    // The 3 is the bank size and must fit the row length in rtdBankLimits. The CJC channel 7 lies
    // outside both banks and so does not slow the node. An unsupported mode is refused first,
    // since sampleRates is evaluated before bankRule starts.
    return bankRule(rtdBankLimits(), 3, filter, channels, sampleRates(mode, method, dataMode));
}

NodeFeatures::DataFormats NodeFeatures_fennow200::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_fennow200::samplingModes() const
{
    // syncEvent is listed here, so sampleRates must use the check that accepts three modes, not
    // syncOrNonSync.
    return {samplingMode_sync, samplingMode_nonSync, samplingMode_syncEvent};
}

WirelessSampleRates NodeFeatures_fennow200::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncNonSyncOrSyncEvent(mode, NodeSampleRates::rates_64Hz_to_60Min);
}

NodeFeatures::Filters NodeFeatures_fennow200::lowPassFilters() const
{
    // Each filter offered here needs a row in rtdBankLimits; without one, bankRule would throw for
    // a filter the node claims to support.
    return {filter_294hz, filter_12_66hz, filter_2_6hz};
}

NodeFeatures::TransducerTypes NodeFeatures_fennow200::transducerTypes() const
{
    // A thermistor shares the RTD limits: maxSampleRateForLowPassFilter does not receive the
    // transducer type.
    return {transducer_rtd, transducer_thermistor};
}

bool NodeFeatures_fennow200::supportsNewTransmitPowers() const
{
    return true;
}

// ---- 200-series twelve-channel thermocouple node

NodeFeatures_ombrix200::NodeFeatures_ombrix200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    for (uint8_t channel = 1; channel <= 12; ++channel)
        addCalibrationGroup(channel, "Temperature");
    addCalibrationGroup(13, "CJC Temperature");
    // 0x003F is channels 1 to 6 and 0x0FC0 is bits 6 to 11, channels 7 to 12. Each half can have
    // its own sensor options and range, and the halves match the two banks of six used for the
    // rate limit.
    addChannelGroup(
        0x003F, "Temperature",
        {{chSetting_tempSensorOptions, M::TEMP_SENSOR_CONFIG_1}, {chSetting_inputRange, M::HARDWARE_GAIN_1}});
    addChannelGroup(
        0x0FC0, "Temperature",
        {{chSetting_tempSensorOptions, M::TEMP_SENSOR_CONFIG_2}, {chSetting_inputRange, M::HARDWARE_GAIN_2}});
    // 0x0FFF joins both halves under one filter location, so the filter cannot be set per bank.
    addChannelGroup(0x0FFF, "Temperature", {{chSetting_lowPassFilter, M::LOW_PASS_FILTER_1}});

    for (uint8_t channel = 1; channel <= 12; ++channel)
        addChannel(channel, chType_diffTemperature, "Temperature", 24);
    addChannel(13, chType_temperature, "CJC Temperature", 12);
}

bool NodeFeatures_ombrix200::supportsLowBatteryThreshold() const
{
    return firmwareAtLeast(firstLowBatteryThreshold);
}

WirelessSampleRate NodeFeatures_ombrix200::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                         DataCollectionMethod method, DataMode dataMode,
                                                                         const ChannelMask& channels) const
{
    // With channels 1 to 4, 7 and 8 active, the banks hold 4 and 2. The fuller one picks index 3,
    // which for filter_294hz gives a limit of 32 Hz. The CJC channel 13 is beyond the second bank
    // and is left out of the count.
    return bankRule(thermocoupleBankLimits(), 6, filter, channels, sampleRates(mode, method, dataMode));
}

NodeFeatures::DataFormats NodeFeatures_ombrix200::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_ombrix200::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync, samplingMode_syncEvent};
}

WirelessSampleRates NodeFeatures_ombrix200::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncNonSyncOrSyncEvent(mode, NodeSampleRates::rates_128Hz_to_60Min);
}

NodeFeatures::Filters NodeFeatures_ombrix200::lowPassFilters() const
{
    // Has to stay within the filters of thermocoupleBankLimits, for the same reason as on the RTD
    // node.
    return {filter_294hz, filter_12_66hz, filter_2_6hz};
}

NodeFeatures::TransducerTypes NodeFeatures_ombrix200::transducerTypes() const
{
    return {transducer_thermocouple};
}

bool NodeFeatures_ombrix200::supportsNewTransmitPowers() const
{
    return true;
}

// ---- 200-series one-channel thermocouple node, oem

NodeFeatures_ombrix200oem::NodeFeatures_ombrix200oem(const NodeInfo& info) : NodeFeatures_200series(info)
{
    addCalibrationGroup(1, "Temperature");
    addCalibrationGroup(2, "CJC Temperature");
    // With a single input there are no banks, so gain, filter and sensor options fit in one group
    // instead of the overlapping groups of the larger 200-series nodes.
    addChannelGroup(0b1, "Temperature",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_lowPassFilter, M::LOW_PASS_FILTER_1},
                     {chSetting_tempSensorOptions, M::TEMP_SENSOR_CONFIG_1}});

    addChannel(1, chType_diffTemperature, "Temperature", 24);
    addChannel(2, chType_temperature, "CJC Temperature", 12);
}

// The channel mask is unnamed because one measuring channel leaves nothing to count.
WirelessSampleRate NodeFeatures_ombrix200oem::maxSampleRateForLowPassFilter(Filter filter, SamplingMode mode,
                                                                            DataCollectionMethod method,
                                                                            DataMode dataMode, const ChannelMask&) const
{
    // The initial value is not used as a limit: each case below assigns one or throws.
    WirelessSampleRate limit{};
    // The three limits equal the one-channel entries of thermocoupleBankLimits: 2, 8 and 128 Hz.
    // If that table changes, these cases do not follow by themselves.
    switch (filter)
    {
    case filter_2_6hz:
        limit = sampleRate_2Hz;
        break;
    case filter_12_66hz:
        limit = sampleRate_8Hz;
        break;
    case filter_294hz:
        limit = sampleRate_128Hz;
        break;
    default:
        throw Error_NotSupported("Invalid Low Pass Filter");
    }
    // Mode and list are handled here, after the switch, so with both a bad filter and a bad mode
    // the filter error comes first. On the bank-based nodes the mode is refused first.
    return rateNotFasterThan(limit, mode, method, dataMode);
}

NodeFeatures::DataFormats NodeFeatures_ombrix200oem::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_ombrix200oem::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync, samplingMode_syncEvent};
}

WirelessSampleRates NodeFeatures_ombrix200oem::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return syncNonSyncOrSyncEvent(mode, NodeSampleRates::rates_128Hz_to_60Min);
}

NodeFeatures::Filters NodeFeatures_ombrix200oem::lowPassFilters() const
{
    return {filter_294hz, filter_12_66hz, filter_2_6hz};
}

NodeFeatures::TransducerTypes NodeFeatures_ombrix200oem::transducerTypes() const
{
    // Accepts all three transducer types, but the rate limits above are the same for each of them.
    return {transducer_thermocouple, transducer_rtd, transducer_thermistor};
}

// ---- bearing-temperature node

NodeFeatures_ruskel::NodeFeatures_ruskel(const NodeInfo& info) : NodeFeatures(info)
{
    // Registers channels without calibration or setting groups, so this node adds no calibration
    // and no per-channel configuration of its own.
    addChannel(1, chType_temperature, "Temperature", 24);
    addChannel(2, chType_temperature, "Temperature", 24);
}

NodeFeatures::DataCollectionMethods NodeFeatures_ruskel::dataCollectionMethods() const
{
    // Data can be transmitted but not logged, so callers should offer no collection method that
    // stores samples on the node.
    return {collectionMethod_transmitOnly};
}

NodeFeatures::DataFormats NodeFeatures_ruskel::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_ruskel::samplingModes() const
{
    return {samplingMode_nonSync};
}

WirelessSampleRates NodeFeatures_ruskel::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    // Checks the mode itself because the shared helpers would also let sync through. Of the
    // sampling modes, nonSync alone reaches the rate list.
    if (mode != samplingMode_nonSync)
        samplingModeNotSupported();
    return NodeSampleRates::rates_16Hz_to_10Sec();
}

} // namespace vexa
