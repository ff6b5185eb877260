/*
 * Answers what a wireless node can do and within which limits, working from its firmware version,
 * model and region and from the channels and channel groups entered through the add methods. A few
 * list methods, such as samplingModes, dataCollectionMethods and channelsPerDerivedCategory, feed
 * many of the yes/no answers, so a change to one list also changes modes, rates and limits
 * elsewhere. Firmware thresholds pick between older and newer node behaviour, such as buffer size
 * or the stored form of a sensor delay. The normalize methods turn a requested value into one the
 * node can store. Unsupported requests mostly throw Error_NotSupported, while the supports methods
 * give callers a way to ask first.
 */
#include "vexa/wireless/NodeFeatures.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/InputRangeHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/SyncSlotMath.h"
#include "vexa/wireless/TransmitPowers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using namespace WirelessModels;

// Used the other way round from the first... constants below: firmware before this version has the
// legacy behaviour, and 8.20.0 itself no longer does.
const Version legacySensorDelayAlwaysOnBefore(8, 20, 0);
// Gates several unrelated things at once: the sample buffer size, the burst limits, centisecond
// event durations, the extended EEPROM and more. Moving it changes them all.
const Version firstCurrentFirmware(10, 0, 0);
const Version firstResetRadio(10, 30072, 0);
const Version firstDiagnosticInfo(10, 30957, 0);
// Reaches beyond the flash id: it also switches on the storage limit setting, datalog download
// version 2, sensor delay version 3 and float event thresholds.
const Version firstFlashId(10, 31758, 0);
// Also the threshold for timestamps in non-synchronized logging, see
// supportsNonSyncLogWithTimestamps.
const Version firstGetDiagnosticInfo(10, 33392, 0);
const Version firstDataModeConfig(10, 34862, 0);
const Version firstZyntPlus(11, 0, 0);
const Version firstDerivedVelocityUnit(12, 41110, 0);

// Bytes a burst or event header takes out of the sample buffer from firmware 10.0.0 on.
constexpr uint32_t bufferReserve = 300;
// 6,553,400 sweeps. It is a whole number of hundreds, so normalizeNumSweeps returns it unchanged.
constexpr uint32_t maxSweepsUnlimited = 65534 * 100;

// Linear search by equality. The list is taken by const reference, so a list returned by value, as
// in holds(samplingModes(), mode), stays alive until the search is done.
template <typename List, typename Value> bool holds(const List& list, Value value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty mask counts as one channel. The result is used as a divisor in maxSweepsPerBurst and
// maxEventTriggerTotalDuration, and a count of 0 would make it zero there.
uint32_t bytesPerSweep(DataFormat format, const ChannelMask& channels)
{
    return bytesPerSample(format) * std::max<uint32_t>(channels.count(), 1);
}

// dataMode_raw_derived satisfies both this and hasDerived, so the buffer calculations count both
// kinds of bytes for it.
bool hasRaw(DataMode mode)
{
    return mode == dataMode_raw || mode == dataMode_raw_derived;
}

bool hasDerived(DataMode mode)
{
    return mode == dataMode_derived || mode == dataMode_raw_derived;
}

// Gives 0 in raw mode even if derived channels are passed in, so a caller may hand over its masks
// without checking the mode first.
uint32_t derivedBytes(DataMode mode, const NodeFeatures::DerivedChannelMasks& derivedChannels)
{
    return hasDerived(mode) ? derivedBytesPerSweep(derivedChannels) : 0;
}

// The calibration locations of channels 1 to 13: slope, action id.
const std::array<std::pair<const EepromLocation*, const EepromLocation*>, 13>& calibrationLocations()
{
    using M = NodeEepromMap;
    // Holds addresses rather than copies, in channel order: index 0 is channel 1. A new channel
    // must be appended at the end and the array size raised in both declarations.
    static const std::array<std::pair<const EepromLocation*, const EepromLocation*>, 13> locations{{
        {&M::CH_ACTION_SLOPE_1, &M::CH_ACTION_ID_1},
        {&M::CH_ACTION_SLOPE_2, &M::CH_ACTION_ID_2},
        {&M::CH_ACTION_SLOPE_3, &M::CH_ACTION_ID_3},
        {&M::CH_ACTION_SLOPE_4, &M::CH_ACTION_ID_4},
        {&M::CH_ACTION_SLOPE_5, &M::CH_ACTION_ID_5},
        {&M::CH_ACTION_SLOPE_6, &M::CH_ACTION_ID_6},
        {&M::CH_ACTION_SLOPE_7, &M::CH_ACTION_ID_7},
        {&M::CH_ACTION_SLOPE_8, &M::CH_ACTION_ID_8},
        {&M::CH_ACTION_SLOPE_9, &M::CH_ACTION_ID_9},
        {&M::CH_ACTION_SLOPE_10, &M::CH_ACTION_ID_10},
        {&M::CH_ACTION_SLOPE_11, &M::CH_ACTION_ID_11},
        {&M::CH_ACTION_SLOPE_12, &M::CH_ACTION_ID_12},
        {&M::CH_ACTION_SLOPE_13, &M::CH_ACTION_ID_13},
    }};
    return locations;
}

// The models whose sensor delay is stored in microseconds (version 1) or in milliseconds and seconds
// (version 2) by firmware older than the current sensor-delay words.
constexpr std::array microsecondSensorDelayModels{kestro_rgd,
                                                  nimbo,
                                                  nimbo2_cust1_oldNumber,
                                                  nimbo2_cust1,
                                                  nimbo201,
                                                  nimbo201_fullbridge,
                                                  nimbo201_hbridge_1K,
                                                  nimbo201_hbridge_348,
                                                  nimbo201_qbridge_1K,
                                                  nimbo201_qbridge_348,
                                                  nimbo200,
                                                  kestro_herm,
                                                  kestro_herm_2600,
                                                  kestro_herm_2700,
                                                  kestro_herm_2800,
                                                  kestro_herm_2900};
constexpr std::array secondsSensorDelayModels{darvo, corvane};

// ceil(value / step) x step, divided in single precision as the node does.
uint32_t roundUpTo(uint32_t value, uint32_t step)
{
    // Do not swap this for roundUpExactly: a float holds 24 significant bits, so large values can
    // round differently. 20,000,001 with a step of 1,000,000 becomes 20,000,000 as a float and
    // stays at 20,000,000, where whole-number rounding gives 21,000,000.
    return static_cast<uint32_t>(std::ceil(static_cast<float>(value) / static_cast<float>(step))) * step;
}

// ceil(value / step) x step in whole numbers.
uint64_t roundUpExactly(uint32_t value, uint32_t step)
{
    // Widening before the addition keeps value + step - 1 from wrapping near the top of 32 bits.
    // For 1234 and a step of 10 it computes 1243 / 10 = 124, then 1240. The result may exceed 32
    // bits, so callers cap it before narrowing.
    return (uint64_t{value} + step - 1) / step * step;
}

} // namespace

// Enters no channels or groups itself; those come from addChannel and the addChannelGroup family.
NodeFeatures::NodeFeatures(const NodeInfo& info) : m_nodeInfo(info) {}

// The comparison includes the version itself, so each constant passed here names the first
// firmware that has the feature.
bool NodeFeatures::firmwareAtLeast(const Version& version) const
{
    return m_nodeInfo.firmwareVersion() >= version;
}

// Always throws, so control does not return to the caller.
void NodeFeatures::samplingModeNotSupported()
{
    throw Error_NotSupported("The sampling mode is not supported by this Node");
}

// Picks from the rates valid for this mode, method and data mode, so it throws when sampleRates
// rejects the combination. If every rate is faster than the limit, the last one in the list comes
// back.
WirelessSampleRate NodeFeatures::rateNotFasterThan(WirelessSampleRate limit, SamplingMode mode,
                                                   DataCollectionMethod method, DataMode dataMode) const
{
    return fastestNotFasterThan(sampleRates(mode, method, dataMode), limit);
}

// Channel numbers start at 1, and the channel id is counted up from channel_1: number 3 becomes
// channel_1 + 2.
void NodeFeatures::addChannel(uint8_t number, ChannelType type, const std::string& name, uint8_t adcResolution)
{
    m_channels.emplace_back(number, WirelessChannel::channel_1 + number - 1, type, name, adcResolution);
}

// Groups keep the order in which they are added. The location lookup returns the first group with
// the same mask and the wanted setting, so when two groups overlap in both, the earlier one wins.
void NodeFeatures::addChannelGroup(uint16_t mask, const std::string& name, std::initializer_list<Setting> settings)
{
    ChannelGroup::SettingsMap map;
    for (const Setting& setting : settings)
        map.emplace(setting.setting, setting.location);
    m_channelGroups.emplace_back(ChannelMask(mask), name, map);
}

// Builds a mask with one bit set: channel 3 gives 1 << 2, which is 0x0004. The unit and the
// equation type share the action id location, so whoever writes one of them has to keep the other.
void NodeFeatures::addSingleChannelGroup(uint8_t channelNumber, const std::string& name, const EepromLocation& slope,
                                         const EepromLocation& actionId)
{
    addChannelGroup(
        static_cast<uint16_t>(1u << (channelNumber - 1)), name,
        {{chSetting_linearEquation, slope}, {chSetting_unit, actionId}, {chSetting_equationType, actionId}});
}

// Covers channels 1 to 13 only. The at() call throws std::out_of_range for 0 or for 14 and above
// instead of reading past the table.
void NodeFeatures::addCalibrationGroup(uint8_t channelNumber, const std::string& name)
{
    const auto& [slope, actionId] = calibrationLocations().at(channelNumber - 1);
    addSingleChannelGroup(channelNumber, name, *slope, *actionId);
}

// Mask 1 is channel 1 alone. Adding this group is what makes supportsFactoryCalibrationRead answer
// true, since that method looks for the factory settings among the groups.
void NodeFeatures::addCalibrationGroupWithFactory(const std::string& name)
{
    using M = NodeEepromMap;
    addChannelGroup(1, name,
                    {{chSetting_linearEquation, M::CH_ACTION_SLOPE_1},
                     {chSetting_unit, M::CH_ACTION_ID_1},
                     {chSetting_equationType, M::CH_ACTION_ID_1},
                     {chSetting_factoryLinearEq, M::FACTORY_CH_ACTION_SLOPE_1},
                     {chSetting_factoryUnit, M::FACTORY_CH_ACTION_ID_1},
                     {chSetting_factoryEqType, M::FACTORY_CH_ACTION_ID_1}});
}

// The mask must equal the group's mask exactly; a group for channels 1 and 2 is not found by
// asking for channel 1. A group with the right mask but without the setting is passed over, so one
// mask may have its settings spread over several groups.
const EepromLocation& NodeFeatures::channelGroupSettingEeprom(ChannelGroupSetting setting,
                                                              const ChannelMask& mask) const
{
    for (const ChannelGroup& group : m_channelGroups)
        if (group.channels() == mask && holds(group.settings(), setting))
            return group.eepromLocation(setting);
    throw Error_NotSupported("The requested ChannelMask is not supported for this Node.");
}

// Ignores the channels: one group with the setting is enough, whatever its mask.
bool NodeFeatures::supportsSettingAnywhere(ChannelGroupSetting setting) const
{
    return std::any_of(m_channelGroups.begin(), m_channelGroups.end(),
                       [setting](const ChannelGroup& group) { return holds(group.settings(), setting); });
}

// In bytes. The newer firmware has half the buffer of the older, so burst limits shrink from
// 10.0.0 on.
uint32_t NodeFeatures::sampleBufferSize() const
{
    return firmwareAtLeast(firstCurrentFirmware) ? 131072 : 262144;
}

// Throws for a channel that was never added. inputRanges and inputRangesForExcitationVoltage pass
// that exception on when the last channel of their mask is unknown.
ChannelType NodeFeatures::channelType(uint8_t channelNumber) const
{
    for (const WirelessChannel& channel : m_channels)
        if (channel.channelNumber() == channelNumber)
            return channel.type();
    throw Error_NotSupported("The requested Channel is not supported by this Node");
}

// Runs the same exact-mask search as channelGroupSettingEeprom but without throwing, so it is the
// question to ask before requesting a location.
bool NodeFeatures::supportsChannelSetting(ChannelGroupSetting setting, const ChannelMask& mask) const
{
    for (const ChannelGroup& group : m_channelGroups)
        if (group.channels() == mask && holds(group.settings(), setting))
            return true;
    return false;
}

// Answers false when the node lacks input ranges or a configurable excitation voltage, because the
// list is then empty. It can still throw through channelType for an unknown channel.
bool NodeFeatures::supportsInputRangeForExcitation(InputRange range, const ChannelMask& mask, Voltage excitation) const
{
    const InputRangeEntries entries = inputRangesForExcitationVoltage(mask, excitation);
    return std::any_of(entries.begin(), entries.end(), [range](const InputRangeEntry& e) { return e.range == range; });
}

bool NodeFeatures::supportsInputRange(InputRange range, const ChannelMask& mask) const
{
    const InputRangeEntries entries = inputRanges(mask);
    return std::any_of(entries.begin(), entries.end(), [range](const InputRangeEntry& e) { return e.range == range; });
}

bool NodeFeatures::supportsInputRange() const
{
    return anyGroupHas(chSetting_inputRange);
}

bool NodeFeatures::supportsInputRangePerExcitationVoltage() const
{
    return supportsInputRange() && supportsExcitationVoltageConfig();
}

bool NodeFeatures::supportsHardwareOffset() const
{
    return anyGroupHas(chSetting_hardwareOffset);
}

bool NodeFeatures::supportsAntiAliasingFilter() const
{
    return anyGroupHas(chSetting_antiAliasingFilter);
}

bool NodeFeatures::supportsLowPassFilter() const
{
    return anyGroupHas(chSetting_lowPassFilter);
}

bool NodeFeatures::supportsHighPassFilter() const
{
    return anyGroupHas(chSetting_highPassFilter);
}

bool NodeFeatures::supportsGaugeFactor() const
{
    return anyGroupHas(chSetting_gaugeFactor);
}

bool NodeFeatures::supportsGaugeResistance() const
{
    return false;
}

bool NodeFeatures::supportsNumActiveGauges() const
{
    return false;
}

// One synchronized mode is enough. defaultModes relies on this answer to decide whether to offer
// defaultMode_sync.
bool NodeFeatures::supportsLostBeaconTimeout() const
{
    return supportsSamplingMode(samplingMode_sync) || supportsSamplingMode(samplingMode_syncBurst) ||
           supportsSamplingMode(samplingMode_syncEvent);
}

bool NodeFeatures::supportsPullUpResistor() const
{
    return anyGroupHas(chSetting_pullUpResistor);
}

bool NodeFeatures::supportsFilterSettlingTime() const
{
    return anyGroupHas(chSetting_filterSettlingTime);
}

bool NodeFeatures::supportsThermocoupleType() const
{
    return anyGroupHas(chSetting_thermocoupleType);
}

bool NodeFeatures::supportsTempSensorOptions() const
{
    return anyGroupHas(chSetting_tempSensorOptions);
}

bool NodeFeatures::supportsDebounceFilter() const
{
    return anyGroupHas(chSetting_debounceFilter);
}

bool NodeFeatures::supportsFatigueConfig() const
{
    return false;
}

bool NodeFeatures::supportsYoungsModConfig() const
{
    return false;
}

bool NodeFeatures::supportsPoissonsRatioConfig() const
{
    return false;
}

bool NodeFeatures::supportsFatigueDebugModeConfig() const
{
    return false;
}

bool NodeFeatures::supportsFatigueModeConfig() const
{
    return false;
}

bool NodeFeatures::supportsHistogramConfig() const
{
    return false;
}

bool NodeFeatures::supportsHistogramRateConfig() const
{
    return false;
}

bool NodeFeatures::supportsHistogramEnableConfig() const
{
    return false;
}

bool NodeFeatures::supportsActivitySense() const
{
    return false;
}

bool NodeFeatures::supportsAutoBalance() const
{
    return anyGroupHas(chSetting_autoBalance);
}

bool NodeFeatures::supportsLegacyShuntCal() const
{
    return anyGroupHas(chSetting_legacyShuntCal);
}

bool NodeFeatures::supportsAutoCal_nimbo() const
{
    return false;
}

bool NodeFeatures::supportsAutoCal_nimbo201() const
{
    return false;
}

bool NodeFeatures::supportsAutoShuntCal() const
{
    return anyGroupHas(chSetting_autoShuntCal);
}

// Each setting is looked for separately, so the two may sit in different groups.
bool NodeFeatures::supportsFactoryCalibrationRead() const
{
    return supportsSettingAnywhere(chSetting_factoryLinearEq) && supportsSettingAnywhere(chSetting_factoryUnit);
}

// A false answer would turn both minSweeps and maxSweeps into 0.
bool NodeFeatures::supportsLimitedDuration() const
{
    return true;
}

bool NodeFeatures::supportsEventTrigger() const
{
    return supportsSamplingMode(samplingMode_nonSyncEvent) || supportsSamplingMode(samplingMode_syncEvent);
}

bool NodeFeatures::supportsDiagnosticInfo() const
{
    return firmwareAtLeast(firstDiagnosticInfo);
}

// Armed datalogging counts as logging even without a logging collection method. The flash id and
// storage limit answers depend on this one.
bool NodeFeatures::supportsLoggedData() const
{
    return supportsDataCollectionMethod(collectionMethod_logOnly) ||
           supportsDataCollectionMethod(collectionMethod_logAndTransmit) ||
           supportsSamplingMode(samplingMode_armedDatalog);
}

bool NodeFeatures::supportsPoll() const
{
    return false;
}

bool NodeFeatures::supportsSensorDelay() const
{
    return false;
}

bool NodeFeatures::supportsSensorDelayAlwaysOn() const
{
    return supportsSensorDelay();
}

bool NodeFeatures::supportsSensorOutputMode() const
{
    return !sensorOutputModes().empty();
}

bool NodeFeatures::supportsCfcFilterConfig() const
{
    return !cfcFilterConfigs().empty();
}

bool NodeFeatures::supportsChannel(uint8_t channelNumber) const
{
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [channelNumber](const WirelessChannel& channel)
                       { return channel.channelNumber() == channelNumber; });
}

bool NodeFeatures::supportsSamplingMode(SamplingMode mode) const
{
    return holds(samplingModes(), mode);
}

// Turns the exception sampleRates throws for an unsupported method, data mode or sampling mode
// into a plain false. Other exceptions still reach the caller.
bool NodeFeatures::supportsSampleRate(WirelessSampleRate rate, SamplingMode mode, DataCollectionMethod method,
                                      DataMode dataMode) const
{
    try
    {
        return holds(sampleRates(mode, method, dataMode), rate);
    }
    catch (const Error_NotSupported&)
    {
        return false;
    }
}

bool NodeFeatures::supportsCommProtocol(CommProtocol protocol) const
{
    return holds(commProtocols(), protocol);
}

bool NodeFeatures::supportsDataFormat(DataFormat format) const
{
    return holds(dataFormats(), format);
}

bool NodeFeatures::supportsDefaultMode(DefaultMode mode) const
{
    return holds(defaultModes(), mode);
}

bool NodeFeatures::supportsDataCollectionMethod(DataCollectionMethod method) const
{
    return holds(dataCollectionMethods(), method);
}

bool NodeFeatures::supportsTransmitPower(TransmitPower power, CommProtocol protocol) const
{
    return holds(transmitPowers(protocol), power);
}

bool NodeFeatures::supportsDataMode(DataMode mode) const
{
    return holds(dataModes(), mode);
}

bool NodeFeatures::supportsTransducerType(TransducerType type) const
{
    return holds(transducerTypes(), type);
}

bool NodeFeatures::supportsFatigueMode(FatigueMode mode) const
{
    return holds(fatigueModes(), mode);
}

bool NodeFeatures::supportsCentisecondEventDuration() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

bool NodeFeatures::supportsGetDiagnosticInfo() const
{
    return firmwareAtLeast(firstGetDiagnosticInfo);
}

// Unlike supportsLoggedData, armed datalogging alone does not qualify here; one of the two logging
// collection methods is required as well as the firmware.
bool NodeFeatures::supportsNonSyncLogWithTimestamps() const
{
    return (supportsDataCollectionMethod(collectionMethod_logOnly) ||
            supportsDataCollectionMethod(collectionMethod_logAndTransmit)) &&
           firmwareAtLeast(firstGetDiagnosticInfo);
}

bool NodeFeatures::supportsDerivedCategory(DerivedCategory category) const
{
    return channelsPerDerivedCategory().contains(category);
}

bool NodeFeatures::supportsRawDataMode() const
{
    const DataModes modes = dataModes();
    return holds(modes, dataMode_raw) || holds(modes, dataMode_raw_derived);
}

// Asks the category map directly. dataModes decides from the same map, so the two answers agree as
// long as both keep using it.
bool NodeFeatures::supportsDerivedDataMode() const
{
    return !channelsPerDerivedCategory().empty();
}

bool NodeFeatures::supportsDerivedVelocityUnitConfig() const
{
    return supportsDerivedCategory(derivedCategory_velocity) && firmwareAtLeast(firstDerivedVelocityUnit);
}

bool NodeFeatures::supportsExcitationVoltageConfig() const
{
    return false;
}

bool NodeFeatures::supportsLowBatteryThreshold() const
{
    return false;
}

// Takes the front of the list as the fastest rate, so the lists must be ordered fastest first and
// must not be empty. On firmware before 10.0.0, two channels in a list that starts at 4096 Hz get
// the second entry, while one channel gets the first.
WirelessSampleRate NodeFeatures::maxSampleRate(SamplingMode mode, const ChannelMask& channels,
                                               DataCollectionMethod method, DataMode dataMode) const
{
    const WirelessSampleRates rates = sampleRates(mode, method, dataMode);
    // Older firmware cannot sample more than one channel at the fastest burst rate.
    if (rates.front() == sampleRate_4096Hz && channels.count() > 1 && rates.size() > 1 &&
        !firmwareAtLeast(firstCurrentFirmware))
        return rates[1];
    return rates.front();
}

// The settling time has no influence here. maxSampleRateForSettlingTime4 and
// maxSampleRateForSettlingTime32 work out a limit from it when given a rate list.
WirelessSampleRate NodeFeatures::maxSampleRateForSettlingTime(SettlingTime, SamplingMode mode,
                                                              DataCollectionMethod method, DataMode dataMode) const
{
    return sampleRates(mode, method, dataMode).front();
}

// Neither the filter nor the channels limit the rate here; only the mode, method and data mode
// count.
WirelessSampleRate NodeFeatures::maxSampleRateForLowPassFilter(Filter, SamplingMode mode, DataCollectionMethod method,
                                                               DataMode dataMode, const ChannelMask&) const
{
    return sampleRates(mode, method, dataMode).front();
}

SettlingTime NodeFeatures::maxFilterSettlingTime(WirelessSampleRate) const
{
    throw Error_NotSupported("Filter Settling Time is not supported by this Node.");
}

uint32_t NodeFeatures::minInactivityTimeout() const
{
    return 30;
}

uint16_t NodeFeatures::minLostBeaconTimeout() const
{
    return 2;
}

uint16_t NodeFeatures::maxLostBeaconTimeout() const
{
    return 600;
}

uint8_t NodeFeatures::minCheckRadioInterval() const
{
    return 1;
}

uint8_t NodeFeatures::maxCheckRadioInterval() const
{
    return 60;
}

// The 100 matches the step normalizeNumSweeps rounds to, so the minimum is itself a valid count.
uint32_t NodeFeatures::minSweeps() const
{
    return supportsLimitedDuration() ? 100 : 0;
}

// Only synchronized bursts are bound by the sample buffer; other modes get the general cap.
uint32_t NodeFeatures::maxSweeps(SamplingMode mode, DataMode dataMode, DataFormat format,
                                 const ChannelMask& channels) const
{
    if (!supportsLimitedDuration())
        return 0;
    if (mode == samplingMode_syncBurst)
        return maxSweepsPerBurst(dataMode, format, channels);
    return maxSweepsUnlimited;
}

// Counts the whole sweeps that fit in the buffer. With 8 bytes per sweep, older firmware gives
// 262144 / 8 = 32768 whatever the data mode, and newer firmware gives (131072 - 300) / 8 = 16346.
// A burst without raw data on newer firmware stores no raw sweeps, so only the general cap
// applies.
uint32_t NodeFeatures::maxSweepsPerBurst(DataMode dataMode, DataFormat format, const ChannelMask& channels) const
{
    const uint32_t sweepBytes = bytesPerSweep(format, channels);
    if (!firmwareAtLeast(firstCurrentFirmware))
        return sampleBufferSize() / sweepBytes;
    if (hasRaw(dataMode))
        return (sampleBufferSize() - bufferReserve) / sweepBytes;
    return maxSweepsUnlimited;
}

// Passes 0 raw bytes for derived-only data and 0 derived bytes for raw-only data, so the slot
// calculation counts just what the node will send.
TimeSpan NodeFeatures::minTimeBetweenBursts(DataMode dataMode, DataFormat format, const ChannelMask& channels,
                                            const DerivedChannelMasks& derivedChannels, WirelessSampleRate rate,
                                            uint32_t sweeps, CommProtocol protocol) const
{
    const uint32_t raw = hasRaw(dataMode) ? bytesPerSweep(format, channels) : 0;
    return SyncSlotMath::minTimeBetweenBursts(raw, derivedBytes(dataMode, derivedChannels),
                                              SampleRate::fromWirelessSampleRate(rate), sweeps, protocol);
}

// In microseconds, like the other sensor delay values here. The limits must fit the units
// normalizeSensorDelay uses for the same version, since it clamps to them last.
uint32_t NodeFeatures::minSensorDelay() const
{
    if (!supportsSensorDelay())
        throw Error_NotSupported("Sensor Delay is not supported by this Node.");
    switch (sensorDelayVersion())
    {
    case 0:
    case 2:
        return 1000;
    case 1:
    case 3:
        return 600;
    default:
        throw Error_NotSupported("Unknown Sensor Delay Version");
    }
}

// In microseconds: 60 s for version 0, 65 ms for version 1, and 300 s for versions 2 and 3. A new
// version needs a case here and in minSensorDelay, or both throw.
uint32_t NodeFeatures::maxSensorDelay() const
{
    if (!supportsSensorDelay())
        throw Error_NotSupported("Sensor Delay is not supported by this Node.");
    switch (sensorDelayVersion())
    {
    case 0:
        return 60'000'000;
    case 1:
        return 65'000;
    case 2:
    case 3:
        return 300'000'000;
    default:
        throw Error_NotSupported("Unknown Sensor Delay Version");
    }
}

// 1000 microseconds lies inside the range of each of the four sensor delay versions, so the
// default needs no clamping.
uint32_t NodeFeatures::defaultSensorDelay() const
{
    if (!supportsSensorDelay())
        throw Error_NotSupported("Sensor Delay is not supported by this Node.");
    return 1000;
}

// Works out how many milliseconds of data the buffer holds at the given rates, dropping any
// fraction. The reserve is taken off for all firmware here, unlike in maxSweepsPerBurst. An
// unknown data mode gives 0.
uint32_t NodeFeatures::maxEventTriggerTotalDuration(DataMode dataMode, DataFormat format, const ChannelMask& channels,
                                                    const DerivedChannelMasks& derivedChannels, WirelessSampleRate rate,
                                                    WirelessSampleRate derivedRate) const
{
    const double buffer = static_cast<double>(sampleBufferSize() - bufferReserve);
    const double sweepBytes = static_cast<double>(bytesPerSweep(format, channels));
    const uint32_t derived = derivedBytes(dataMode, derivedChannels);
    double seconds = 0.0;
    switch (dataMode)
    {
    case dataMode_raw:
    {
        const double r = SampleRate::fromWirelessSampleRate(rate).samplesPerSecond();
        // Buffer bytes divided by bytes per second. With 130,772 usable bytes, 8 bytes per sweep
        // and 256 Hz, that is 130772 / 2048 = 63.85 s, returned as 63,853 ms.
        seconds = buffer / (r * sweepBytes);
        break;
    }
    case dataMode_derived:
    {
        // Nothing to hold without a derived channel.
        if (derived == 0)
            return 0;
        const double d = SampleRate::fromWirelessSampleRate(derivedRate).samplesPerSecond();
        // Only whole derived sweeps count, hence the floor before dividing by the rate. At 40
        // bytes per derived sweep the buffer holds 3269 of them, which at 1 Hz is 3269 s.
        seconds = std::floor(buffer / derived) / d;
        break;
    }
    case dataMode_raw_derived:
    {
        const double r = SampleRate::fromWirelessSampleRate(rate).samplesPerSecond();
        const double d = SampleRate::fromWirelessSampleRate(derivedRate).samplesPerSecond();
        // One derived interval holds r / d raw sweeps plus 26 and the derived bytes. Dividing the
        // buffer by that sum gives intervals, and multiplying by r / d gives raw sweeps, cut to
        // whole ones. With r = 256, d = 1, 8 raw and 40 derived bytes: 130772 / 2114 = 61.86
        // intervals, 15836 sweeps, 61,859 ms.
        const double sweepsHeld = std::floor(r * (buffer / (r * sweepBytes / d + 26 + derived)) / d);
        seconds = sweepsHeld / r;
        break;
    }
    default:
        return 0;
    }
    return static_cast<uint32_t>(seconds * 1000);
}

// Rounds up to the node's unit, so an event is never cut shorter than asked unless it hits the
// cap. 1234 ms becomes 1240 with centisecond support and 2000 without. Both caps are 65535 units,
// and they are applied in 64 bits before narrowing.
uint32_t NodeFeatures::normalizeEventDuration(uint32_t milliseconds) const
{
    if (supportsCentisecondEventDuration())
        return static_cast<uint32_t>(std::min<uint64_t>(roundUpExactly(milliseconds, 10), 655'350));
    return static_cast<uint32_t>(std::min<uint64_t>(roundUpExactly(milliseconds, 1000), 65'535'000));
}

// Rounds up to a step the node's storage version can hold, then clamps to that version's limits.
// Nodes without a sensor delay throw before anything is computed.
uint32_t NodeFeatures::normalizeSensorDelay(uint32_t microseconds) const
{
    if (!supportsSensorDelay())
        throw Error_NotSupported("Sensor Delay is not supported by this Node.");
    constexpr uint32_t alwaysOn = 0xFFFFFFFF;
    // These two values are settings of their own, not durations. The clamp at the end would raise
    // 0 to the minimum and lower the always-on value to the maximum, so they must leave first.
    if (microseconds == 0 || microseconds == alwaysOn)
        return microseconds;

    uint32_t result = microseconds;
    switch (sensorDelayVersion())
    {
    // Whole milliseconds: 1500 becomes 2000.
    case 0:
        result = roundUpTo(microseconds, 1000);
        break;
    // Stored to the microsecond, so only the clamp below applies.
    case 1:
        break;
    case 2:
        // Milliseconds up to 500 ms, whole seconds above: 600 becomes 1000, and 500,001 jumps to
        // 1,000,000. No value between half a second and one second can result.
        if (microseconds > 500'000)
            result = std::max<uint32_t>(roundUpTo(microseconds, 1'000'000), 1'000'000);
        else
            result = std::clamp<uint32_t>(roundUpTo(microseconds, 1000), 1000, 500'000);
        break;
    default:
        // Three units, each going up to 16,383 steps or to the maximum: microseconds, then
        // milliseconds, then seconds. 16,383 is kept, 16,384 becomes 17,000, and 16,383,001
        // becomes 17,000,000.
        if (microseconds <= 16'383)
            result = microseconds;
        else if (microseconds <= 16'383'000)
            result = roundUpTo(microseconds, 1000);
        else
            result = roundUpTo(microseconds, 1'000'000);
        break;
    }
    // Clamping after rounding keeps the result storable, because the limits are themselves whole
    // steps in the unit they fall in. With version 3, 500 is raised to 600 and 400,000,000 is
    // lowered to 300,000,000.
    return std::clamp(result, minSensorDelay(), maxSensorDelay());
}

uint8_t NodeFeatures::numDamageAngles() const
{
    return 0;
}

uint8_t NodeFeatures::numSnCurveSegments() const
{
    return 0;
}

// Stays at 0 until samplingModes lists an event mode.
uint8_t NodeFeatures::numEventTriggers() const
{
    return supportsEventTrigger() ? 8 : 0;
}

// Idle and sleep are offered unconditionally; the others follow from the sampling modes. With the
// modes listed in this class the result is idle, sleep, ldc, datalog and sync, in that order.
NodeFeatures::DefaultModes NodeFeatures::defaultModes() const
{
    DefaultModes modes{defaultMode_idle, defaultMode_sleep};
    if (supportsSamplingMode(samplingMode_nonSync) || supportsSamplingMode(samplingMode_nonSyncEvent))
        modes.push_back(defaultMode_ldc);
    if (supportsSamplingMode(samplingMode_armedDatalog))
        modes.push_back(defaultMode_datalog);
    if (supportsLostBeaconTimeout())
        modes.push_back(defaultMode_sync);
    return modes;
}

NodeFeatures::DataCollectionMethods NodeFeatures::dataCollectionMethods() const
{
    return {collectionMethod_logOnly, collectionMethod_transmitOnly, collectionMethod_logAndTransmit};
}

NodeFeatures::DataFormats NodeFeatures::dataFormats() const
{
    return {dataFormat_raw_uint16, dataFormat_cal_float};
}

// Contains no event mode, which is why supportsEventTrigger answers false with this list.
NodeFeatures::SamplingModes NodeFeatures::samplingModes() const
{
    return {samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_armedDatalog};
}

// Checks the collection method first, then the data mode. Derived data has its own rate list and
// returns before the sampling mode is looked at. The mode is matched against the known values, not
// against samplingModes, so a caller that needs that check must use supportsSamplingMode.
WirelessSampleRates NodeFeatures::sampleRates(SamplingMode mode, DataCollectionMethod method, DataMode dataMode) const
{
    if (!supportsDataCollectionMethod(method))
        throw Error_NotSupported("The data collection method is not supported by this Node");
    if (!supportsDataMode(dataMode))
        throw Error_NotSupported("The data mode is not supported by this Node");
    if (dataMode == dataMode_derived)
        return NodeSampleRates::derivedSampleRates();
    switch (mode)
    {
    case samplingMode_sync:
    case samplingMode_nonSync:
    case samplingMode_syncEvent:
    case samplingMode_nonSyncEvent:
        return NodeSampleRates::standardSampleRates();
    case samplingMode_syncBurst:
        return NodeSampleRates::burstSampleRates();
    case samplingMode_armedDatalog:
        return NodeSampleRates::datalogSampleRates();
    default:
        throw Error_NotSupported("Invalid SamplingMode");
    }
}

WirelessSampleRates NodeFeatures::derivedDataRates() const
{
    if (!supportsDerivedDataMode())
        return {};
    WirelessSampleRates rates;
    // Casts each number from the 1 Hz code to the 60 minute code to a rate, so these codes must
    // stay consecutive. Inserting an unrelated code between them would put it in the list.
    for (uint32_t code = sampleRate_1Hz; code <= sampleRate_60Min; ++code)
        rates.push_back(static_cast<WirelessSampleRate>(code));
    return rates;
}

// Uses the given region in place of the node's own, so the powers of another region can be
// queried. The protocol has no effect. Model and firmware are handed over as functions, read only
// when forNode calls them.
NodeFeatures::TransmitPowerList NodeFeatures::transmitPowersForRegion(RegionCode region, CommProtocol) const
{
    const NodeInfo& info = m_nodeInfo;
    return TransmitPowers::forNode(
        {[region] { return region; }, [&info] { return info.model(); }, [&info] { return info.firmwareVersion(); }});
}

// Same lookup with the node's own region; the protocol is ignored here too.
NodeFeatures::TransmitPowerList NodeFeatures::transmitPowers(CommProtocol) const
{
    const NodeInfo& info = m_nodeInfo;
    return TransmitPowers::forNode({[&info] { return info.regionCode(); }, [&info] { return info.model(); },
                                    [&info] { return info.firmwareVersion(); }});
}

// The same firmware threshold opens supportsCommProtocolConfig, so a node offers a choice of
// protocol only when it can also be configured.
NodeFeatures::CommProtocols NodeFeatures::commProtocols() const
{
    if (firmwareAtLeast(firstZyntPlus))
        return {commProtocol_zynt, commProtocol_zyntPlus};
    return {commProtocol_zynt};
}

NodeFeatures::SensorOutputModes NodeFeatures::sensorOutputModes() const
{
    return {};
}

NodeFeatures::CfcFilters NodeFeatures::cfcFilterConfigs() const
{
    return {};
}

WirelessSampleRates NodeFeatures::histogramTransmitRates() const
{
    return {};
}

NodeFeatures::FatigueModes NodeFeatures::fatigueModes() const
{
    return {};
}

NodeFeatures::Filters NodeFeatures::antiAliasingFilters() const
{
    return {};
}

NodeFeatures::Filters NodeFeatures::lowPassFilters() const
{
    return {};
}

NodeFeatures::HighPassFilters NodeFeatures::highPassFilters() const
{
    return {};
}

// Empty for a node that cannot log, since there is then no storage to fill.
NodeFeatures::StorageLimitModes NodeFeatures::storageLimitModes() const
{
    if (supportsLoggedData())
        return {storageLimit_stop};
    return {};
}

// Only the last enabled channel decides which ranges apply, so a mask that mixes channel types
// gets the ranges of its last channel. The result is empty if the node lacks either input ranges
// or a configurable excitation voltage.
InputRangeEntries NodeFeatures::inputRangesForExcitationVoltage(const ChannelMask& mask, Voltage excitation) const
{
    InputRangeEntries entries;
    if (supportsInputRange() && supportsExcitationVoltageConfig())
    {
        const uint8_t channel = mask.lastChEnabled();
        InputRangeHelper::inputRangesForExcitation(m_nodeInfo.model(), channelType(channel), excitation, entries);
    }
    return entries;
}

// Also goes by the last enabled channel, but does not need a configurable excitation voltage.
InputRangeEntries NodeFeatures::inputRanges(const ChannelMask& mask) const
{
    InputRangeEntries entries;
    if (supportsInputRange())
        InputRangeHelper::inputRanges(m_nodeInfo.model(), channelType(mask.lastChEnabled()), entries);
    return entries;
}

// A single derived category is enough to add both derived modes.
NodeFeatures::DataModes NodeFeatures::dataModes() const
{
    if (channelsPerDerivedCategory().empty())
        return {dataMode_raw};
    return {dataMode_raw, dataMode_derived, dataMode_raw_derived};
}

NodeFeatures::TransducerTypes NodeFeatures::transducerTypes() const
{
    return {};
}

// The source for everything about derived data. While this map is empty, dataModes offers raw
// only, derivedDataRates is empty, and sampleRates throws for a derived mode.
NodeFeatures::DerivedChannelMasks NodeFeatures::channelsPerDerivedCategory() const
{
    return {};
}

NodeFeatures::Voltages NodeFeatures::excitationVoltages() const
{
    return {};
}

VoltageType NodeFeatures::adcVoltageInputType() const
{
    return voltageType_singleEnded;
}

TransmitPower NodeFeatures::maxTransmitPower(CommProtocol protocol) const
{
    return maxTransmitPower(m_nodeInfo.regionCode(), protocol);
}

// Takes the first entry as the highest power, so the list must run from strongest to weakest.
// Calling front() on an empty vector is undefined, hence the explicit exception.
TransmitPower NodeFeatures::maxTransmitPower(RegionCode region, CommProtocol protocol) const
{
    const TransmitPowerList powers = transmitPowersForRegion(region, protocol);
    if (powers.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    return powers.front();
}

TransmitPower NodeFeatures::minTransmitPower(CommProtocol protocol) const
{
    return minTransmitPower(m_nodeInfo.regionCode(), protocol);
}

// Takes the last entry as the lowest power and relies on the same strongest-first order as
// maxTransmitPower.
TransmitPower NodeFeatures::minTransmitPower(RegionCode region, CommProtocol protocol) const
{
    const TransmitPowerList powers = transmitPowersForRegion(region, protocol);
    if (powers.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    return powers.back();
}

bool NodeFeatures::lowPassFilterLimitsByChannels() const
{
    return false;
}

bool NodeFeatures::supportsNewTransmitPowers() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

bool NodeFeatures::supportsNewAutoBalance() const
{
    return supportsAutoBalance() && firmwareAtLeast(firstCurrentFirmware);
}

bool NodeFeatures::supportsSleepIntervalSeconds() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

bool NodeFeatures::supportsResetRadio() const
{
    return firmwareAtLeast(firstResetRadio);
}

bool NodeFeatures::supportsFlashId() const
{
    return supportsLoggedData() && firmwareAtLeast(firstFlashId);
}

bool NodeFeatures::supportsStorageLimitModeConfig() const
{
    return supportsLoggedData() && firmwareAtLeast(firstFlashId);
}

uint8_t NodeFeatures::datalogDownloadVersion() const
{
    return firmwareAtLeast(firstFlashId) ? 2 : 1;
}

// Firmware is checked before the model: a nimbo with firmware 10.31758.0 or later uses version 3,
// not 1. Models in neither list fall back to version 0. The minimum, maximum and rounding of the
// delay all depend on this number.
uint8_t NodeFeatures::sensorDelayVersion() const
{
    if (firmwareAtLeast(firstFlashId))
        return 3;
    const NodeModel model = m_nodeInfo.model();
    if (holds(microsecondSensorDelayModels, model))
        return 1;
    if (holds(secondsSensorDelayModels, model))
        return 2;
    return 0;
}

bool NodeFeatures::usesLegacySensorDelayAlwaysOn() const
{
    return !firmwareAtLeast(legacySensorDelayAlwaysOnBefore);
}

bool NodeFeatures::supportsFloatEventThresholds() const
{
    return firmwareAtLeast(firstFlashId);
}

// True only if raw is the sole mode; raw next to derived modes does not count.
bool NodeFeatures::supportsRawDataModeOnly() const
{
    const DataModes modes = dataModes();
    return modes.size() == 1 && modes.front() == dataMode_raw;
}

bool NodeFeatures::supportsDataModeConfig() const
{
    return firmwareAtLeast(firstDataModeConfig);
}

bool NodeFeatures::supportsCommProtocolConfig() const
{
    return firmwareAtLeast(firstZyntPlus);
}

bool NodeFeatures::supportsExtendedEeprom() const
{
    return firmwareAtLeast(firstCurrentFirmware);
}

// Raises to the minimum, then rounds up to whole hundreds: 0 becomes 100 and 250 becomes 300.
// 4,294,967,250 would round to 4,294,967,300, which does not fit 32 bits, so the cap is applied
// before narrowing. The upper limit of maxSweeps is not applied here.
uint32_t NodeFeatures::normalizeNumSweeps(uint32_t sweeps) const
{
    // The largest count of whole hundreds a 32-bit count holds.
    constexpr uint64_t mostSweeps = 4'294'967'200;
    return static_cast<uint32_t>(std::min(roundUpExactly(std::max(sweeps, minSweeps()), 100), mostSweeps));
}

// Limits the time to between 1 second and 24 hours. Below 32,768 s it is returned unchanged.
TimeSpan NodeFeatures::normalizeTimeBetweenBursts(const TimeSpan& time)
{
    const TimeSpan clamped = std::clamp(time, TimeSpan::Seconds(1), TimeSpan::Seconds(24 * 60 * 60));
    // Above 0x7FFF seconds the node stores minutes.
    constexpr int64_t nanosecondsPerMinute = 60'000'000'000;
    if (clamped < TimeSpan::Seconds(32768))
        return clamped;
    // Rounds up so that the bursts never come closer together than asked: 32,768 s is 546.13
    // minutes and becomes 547, or 32,820 s. 24 hours is exactly 1440 minutes, so rounding cannot
    // pass the upper limit.
    const int64_t minutes = (clamped.nanoseconds() + nanosecondsPerMinute - 1) / nanosecondsPerMinute;
    return TimeSpan::Minutes(static_cast<int32_t>(minutes));
}

// Finds the settling time for a rate by testing thresholds from fast to slow. The order matters,
// because a fast rate also passes the slower tests. 64 Hz gives 4 ms, 20 Hz gives 16 ms, and
// anything below 8 Hz gives 200 ms.
SettlingTime NodeFeatures::settlingTimeForSampleRate64(WirelessSampleRate rate)
{
    const SampleRate sampleRate = SampleRate::fromWirelessSampleRate(rate);
    const auto atLeast = [&sampleRate](uint32_t hertz)
    { return sampleRate.notSlowerThan(SampleRate(SampleRate::rateType_hertz, hertz)); };
    if (atLeast(64))
        return settling_4ms;
    if (atLeast(32))
        return settling_8ms;
    if (atLeast(16))
        return settling_16ms;
    if (atLeast(8))
        return settling_32ms;
    return settling_200ms;
}

// Same ladder with thresholds of 8, 4, 2 and 1 Hz. The step at 1 Hz is 60 ms rather than 32 ms,
// and rates slower than 1 Hz get 200 ms.
SettlingTime NodeFeatures::settlingTimeForSampleRate8(WirelessSampleRate rate)
{
    const SampleRate sampleRate = SampleRate::fromWirelessSampleRate(rate);
    const auto atLeast = [&sampleRate](uint32_t hertz)
    { return sampleRate.notSlowerThan(SampleRate(SampleRate::rateType_hertz, hertz)); };
    if (atLeast(8))
        return settling_4ms;
    if (atLeast(4))
        return settling_8ms;
    if (atLeast(2))
        return settling_16ms;
    if (atLeast(1))
        return settling_60ms;
    return settling_200ms;
}

// Returns the first rate that does not exceed the limit, which is the fastest such rate only if
// the list is ordered fastest first. From 512, 256 and 64 Hz with a limit of 128 Hz it gives 64
// Hz. If all are faster, the last entry is returned although it exceeds the limit; the list must
// not be empty.
WirelessSampleRate NodeFeatures::fastestNotFasterThan(const WirelessSampleRates& rates, WirelessSampleRate limit)
{
    const SampleRate limitRate = SampleRate::fromWirelessSampleRate(limit);
    for (WirelessSampleRate rate : rates)
        if (SampleRate::fromWirelessSampleRate(rate).notFasterThan(limitRate))
            return rate;
    return rates.back();
}

// The reverse of settlingTimeForSampleRate8: 8 ms allows 4 Hz, 16 ms allows 2 Hz, other times up
// to 60 ms allow 1 Hz, and longer ones one sample every 2 seconds. The comparisons rely on the
// settling codes rising with the time.
WirelessSampleRate NodeFeatures::maxSampleRateForSettlingTime4(SettlingTime settlingTime,
                                                               const WirelessSampleRates& rates)
{
    if (settlingTime <= settling_4ms)
        return rates.front();
    WirelessSampleRate limit = sampleRate_2Sec;
    if (settlingTime == settling_8ms)
        limit = sampleRate_4Hz;
    else if (settlingTime == settling_16ms)
        limit = sampleRate_2Hz;
    else if (settlingTime <= settling_60ms)
        limit = sampleRate_1Hz;
    return fastestNotFasterThan(rates, limit);
}

// The reverse of settlingTimeForSampleRate64. Above 4 ms only exact matches are recognised, so any
// time other than 8, 16 or 32 ms falls to the 4 Hz limit.
WirelessSampleRate NodeFeatures::maxSampleRateForSettlingTime32(SettlingTime settlingTime,
                                                                const WirelessSampleRates& rates)
{
    if (settlingTime <= settling_4ms)
        return rates.front();
    WirelessSampleRate limit = sampleRate_4Hz;
    if (settlingTime == settling_8ms)
        limit = sampleRate_32Hz;
    else if (settlingTime == settling_16ms)
        limit = sampleRate_16Hz;
    else if (settlingTime == settling_32ms)
        limit = sampleRate_8Hz;
    return fastestNotFasterThan(rates, limit);
}

} // namespace vexa
