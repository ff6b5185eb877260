/*
 * Holds a set of optional node settings and writes those that are set to a node's EEPROM. An unset
 * option stays empty: its getter throws Error_NoData and writeOptions passes over it. applyEeprom
 * works in three stages: verify, a trial of conversions that could still refuse a value, then
 * writeOptions. The first two report through one ConfigIssues list, so what they refuse stops the
 * job before the first write. NodeConfigCurrent supplies values that a write depends on but that
 * this configuration may not set itself.
 */
#include "vexa/wireless/WirelessNodeConfig.h"

#include "vexa/core/Error.h"
#include "vexa/core/Value.h"
#include "vexa/wireless/NodeConfigCurrent.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

#include <string>

namespace vexa
{

namespace
{

using Map = NodeEepromMap;

// Tests whether the option holds something, not what it holds, so a stored 0 or false is returned
// normally. The result refers into the configuration itself; the getters copy it out. The name
// serves the error text alone.
template <typename T> const T& valueOf(const std::optional<T>& option, const char* name)
{
    if (!option)
        throw Error_NoData(std::string("The ") + name + " option has not been set");
    return *option;
}

// The mask is matched as a whole: a value set for channels 1 to 3 is not found by asking for
// channel 1 alone. Use the same group mask for setting and for reading.
template <typename T>
const T& valueOf(const std::map<ChannelMask, T>& options, const ChannelMask& mask, const char* name)
{
    const auto found = options.find(mask);
    if (found == options.end())
        throw Error_NoData(std::string("The ") + name + " option has not been set for this ChannelMask.");
    return found->second;
}

// The cast turns enums and integers alike into the uint16 that a one-word location takes. It would
// cut off the fraction of a float, so float settings are written with eeprom.write and a float
// Value instead.
template <typename T> void writeWord(NodeEepromHelper& eeprom, const EepromLocation& location, const T& value)
{
    eeprom.write(location, Value(static_cast<uint16_t>(value)));
}

bool groupHas(const ChannelGroup& group, WirelessTypes::ChannelGroupSetting setting)
{
    for (const auto has : group.settings())
        if (has == setting)
            return true;
    return false;
}

// The calibration of each trigger's channel, keyed by channel number: that of the first channel group with
// a linear equation that holds the channel, else slope 1 and offset 0.
std::map<uint8_t, LinearEquation> triggerCalibrations(const EventTriggerOptions& options, const NodeFeatures& features,
                                                      NodeConfigCurrent& current)
{
    // Keyed by channel and not by trigger index, because the calibration belongs to the channel
    // that a trigger watches.
    std::map<uint8_t, LinearEquation> equations;
    for (const auto& [index, trigger] : options.triggers())
    {
        // Trigger indices count from 0, so a node with 8 triggers uses 0 to 7 and an entry with
        // index 8 gets no calibration.
        if (index >= features.numEventTriggers())
            continue;
        const uint8_t channel = trigger.channelNumber();
        // Slope 1 and offset 0 leave a value unchanged, which suits a channel that has no stored
        // equation.
        LinearEquation equation(1.0f, 0.0f);
        // A channel can belong to several groups, so both tests are needed: the group must hold
        // the channel and must also support a linear equation. The break keeps the first such
        // group.
        for (const ChannelGroup& group : features.channelGroups())
            if (groupHas(group, WirelessTypes::chSetting_linearEquation) && group.channels().enabled(channel))
            {
                equation = current.linearEquation(group.channels());
                break;
            }
        // emplace keeps an existing entry. Two triggers on one channel work out the same equation,
        // so nothing is lost.
        equations.emplace(channel, equation);
    }
    return equations;
}

} // namespace

// This getter and the node-wide ones after it throw when the option is unset and never substitute
// a default, so a caller can tell "not configured" from a configured 0.
WirelessTypes::DefaultMode WirelessNodeConfig::defaultMode() const
{
    return valueOf(m_defaultMode, "Default Mode");
}

uint16_t WirelessNodeConfig::inactivityTimeout() const
{
    return valueOf(m_inactivityTimeout, "Inactivity Timeout");
}

uint8_t WirelessNodeConfig::checkRadioInterval() const
{
    return valueOf(m_checkRadioInterval, "Check Radio Interval");
}

WirelessTypes::TransmitPower WirelessNodeConfig::transmitPower() const
{
    return valueOf(m_transmitPower, "Transmit Power");
}

WirelessTypes::SamplingMode WirelessNodeConfig::samplingMode() const
{
    return valueOf(m_samplingMode, "Sampling Mode");
}

WirelessTypes::WirelessSampleRate WirelessNodeConfig::sampleRate() const
{
    return valueOf(m_sampleRate, "Sample Rate");
}

ChannelMask WirelessNodeConfig::activeChannels() const
{
    return valueOf(m_activeChannels, "Active Channels");
}

uint32_t WirelessNodeConfig::numSweeps() const
{
    return valueOf(m_numSweeps, "Num Sweeps");
}

// A stored false is an answer of its own: it makes writeOptions write the setting, whereas an
// unset option is passed over.
bool WirelessNodeConfig::unlimitedDuration() const
{
    return valueOf(m_unlimitedDuration, "Unlimited Duration");
}

WirelessTypes::DataFormat WirelessNodeConfig::dataFormat() const
{
    return valueOf(m_dataFormat, "Data Format");
}

WirelessTypes::DataCollectionMethod WirelessNodeConfig::dataCollectionMethod() const
{
    return valueOf(m_dataCollectionMethod, "Data Collection Method");
}

TimeSpan WirelessNodeConfig::timeBetweenBursts() const
{
    return valueOf(m_timeBetweenBursts, "Time Between Bursts");
}

uint16_t WirelessNodeConfig::lostBeaconTimeout() const
{
    return valueOf(m_lostBeaconTimeout, "Lost Beacon Timeout");
}

FatigueOptions WirelessNodeConfig::fatigueOptions() const
{
    return valueOf(m_fatigueOptions, "Fatigue Options");
}

HistogramOptions WirelessNodeConfig::histogramOptions() const
{
    return valueOf(m_histogramOptions, "Histogram Options");
}

ActivitySense WirelessNodeConfig::activitySense() const
{
    return valueOf(m_activitySense, "Activity Sense");
}

EventTriggerOptions WirelessNodeConfig::eventTriggerOptions() const
{
    return valueOf(m_eventTriggerOptions, "Event Trigger Options");
}

uint16_t WirelessNodeConfig::diagnosticInterval() const
{
    return valueOf(m_diagnosticInterval, "Diagnostic Info Interval");
}

// Holding a value here does not mean it gets written: writeOptions skips it on nodes whose
// features lack storage limit configuration.
WirelessTypes::StorageLimitMode WirelessNodeConfig::storageLimitMode() const
{
    return valueOf(m_storageLimitMode, "Storage Limit Mode");
}

uint32_t WirelessNodeConfig::sensorDelay() const
{
    return valueOf(m_sensorDelay, "Sensor Delay");
}

uint16_t WirelessNodeConfig::gaugeResistance() const
{
    return valueOf(m_gaugeResistance, "Gauge Resistance");
}

WirelessTypes::Voltage WirelessNodeConfig::excitationVoltage() const
{
    return valueOf(m_excitationVoltage, "Excitation Voltage");
}

uint16_t WirelessNodeConfig::numActiveGauges() const
{
    return valueOf(m_numActiveGauges, "Number of Active Gauges");
}

float WirelessNodeConfig::lowBatteryThreshold() const
{
    return valueOf(m_lowBatteryThreshold, "Low Battery Threshold");
}

// As with the storage limit mode, the value is left unwritten on nodes that do not support data
// mode configuration.
WirelessTypes::DataMode WirelessNodeConfig::dataMode() const
{
    return valueOf(m_dataMode, "Data Mode");
}

WirelessTypes::WirelessSampleRate WirelessNodeConfig::derivedDataRate() const
{
    return valueOf(m_derivedDataRate, "Derived Channels Sample Rate");
}

WirelessTypes::DerivedVelocityUnit WirelessNodeConfig::derivedVelocityUnit() const
{
    return valueOf(m_derivedVelocityUnit, "Derived Velocity Unit");
}

WirelessTypes::CommProtocol WirelessNodeConfig::commProtocol() const
{
    return valueOf(m_commProtocol, "Communication Protocol");
}

WirelessTypes::SensorOutputMode WirelessNodeConfig::sensorOutputMode() const
{
    return valueOf(m_sensorOutputMode, "Sensor Output Mode");
}

// One setting for the whole node, kept apart from the per-group antiAliasingFilter values, though
// it is written to the location named ANTI_ALIASING_FILTER_1.
WirelessTypes::ChannelFrequencyClass WirelessNodeConfig::cfcFilterConfig() const
{
    return valueOf(m_cfcFilterConfig, "CFC Filter Configuration");
}

// The getters from here to equationType are per channel group and look the value up by the group's
// mask.
WirelessTypes::InputRange WirelessNodeConfig::inputRange(const ChannelMask& mask) const
{
    return valueOf(m_inputRange, mask, "Input Range");
}

uint16_t WirelessNodeConfig::hardwareOffset(const ChannelMask& mask) const
{
    return valueOf(m_hardwareOffset, mask, "Hardware Offset");
}

WirelessTypes::Filter WirelessNodeConfig::antiAliasingFilter(const ChannelMask& mask) const
{
    return valueOf(m_antiAliasingFilter, mask, "Anti-Aliasing Filter");
}

WirelessTypes::Filter WirelessNodeConfig::lowPassFilter(const ChannelMask& mask) const
{
    return valueOf(m_lowPassFilter, mask, "Low Pass Filter");
}

WirelessTypes::HighPassFilter WirelessNodeConfig::highPassFilter(const ChannelMask& mask) const
{
    return valueOf(m_highPassFilter, mask, "High Pass Filter");
}

float WirelessNodeConfig::gaugeFactor(const ChannelMask& mask) const
{
    return valueOf(m_gaugeFactor, mask, "Gauge Factor");
}

WirelessTypes::SettlingTime WirelessNodeConfig::filterSettlingTime(const ChannelMask& mask) const
{
    return valueOf(m_filterSettlingTime, mask, "Filter Settling Time");
}

WirelessTypes::ThermocoupleType WirelessNodeConfig::thermocoupleType(const ChannelMask& mask) const
{
    return valueOf(m_thermocoupleType, mask, "Thermocouple Type");
}

TempSensorOptions WirelessNodeConfig::tempSensorOptions(const ChannelMask& mask) const
{
    return valueOf(m_tempSensorOptions, mask, "Temp Sensor Options");
}

uint16_t WirelessNodeConfig::debounceFilter(const ChannelMask& mask) const
{
    return valueOf(m_debounceFilter, mask, "Debounce Filter");
}

bool WirelessNodeConfig::pullUpResistor(const ChannelMask& mask) const
{
    return valueOf(m_pullUpResistor, mask, "Pull-Up Resistor");
}

LinearEquation WirelessNodeConfig::linearEquation(const ChannelMask& mask) const
{
    return valueOf(m_linearEquation, mask, "Linear Equation");
}

WirelessTypes::CalCoef_Unit WirelessNodeConfig::unit(const ChannelMask& mask) const
{
    return valueOf(m_unit, mask, "Unit");
}

WirelessTypes::CalCoef_EquationType WirelessNodeConfig::equationType(const ChannelMask& mask) const
{
    return valueOf(m_equationType, mask, "Equation Type");
}

ChannelMask WirelessNodeConfig::derivedChannelMask(WirelessTypes::DerivedCategory category) const
{
    // Keyed by category and not by mask, so valueOf does not fit and the lookup carries its own
    // error text.
    const auto found = m_derivedChannelMask.find(category);
    if (found == m_derivedChannelMask.end())
        throw Error_NoData("The Derived Channel Mask option has not been set for this DerivedCategory.");
    return found->second;
}

void WirelessNodeConfig::derivedChannelMask(WirelessTypes::DerivedCategory category, const ChannelMask& mask)
{
    // Setting a category again replaces its earlier mask; the masks are not merged.
    m_derivedChannelMask[category] = mask;
}

// Either throws Error_InvalidNodeConfig with the issues found so far, or goes on to write. Errors
// of communication or connection leave it unchanged, so a caller can tell a bad configuration from
// a node that did not answer.
void WirelessNodeConfig::applyEeprom(const NodeFeatures& features, NodeEepromHelper& eeprom) const
{
    ConfigIssues issues;
    // If verification fails, the trial conversions below are not run, so their issues show up only
    // once the configuration passes verify.
    if (!verify(features, eeprom, issues))
        throw Error_InvalidNodeConfig(issues, eeprom.nodeAddress());

    // What a write below could still refuse, worked out before the first write.
    NodeConfigCurrent current(*this, features, eeprom);
    // Runs one conversion for its exceptions alone, discarding the result, and turns a refusal
    // into an issue under the given option. A null mask marks a node-wide option; otherwise the
    // issue also names the channel group. Handlers are tried in order, so the two that rethrow
    // must stay ahead of the one for Error, or a lost node could be reported as a bad setting.
    const auto refusedAs = [&](ConfigIssue::ConfigOption id, const ChannelMask* mask, const auto& work)
    {
        try
        {
            work();
        }
        catch (const Error_Communication&)
        {
            throw; // the node did not answer: nothing was refused
        }
        catch (const Error_Connection&)
        {
            throw;
        }
        catch (const Error& error)
        {
            // Recorded and not rethrown, so the remaining options are still tried and the caller
            // gets the refusals together.
            issues.push_back(mask ? ConfigIssue(id, error.what(), *mask) : ConfigIssue(id, error.what()));
        }
    };
    // Nodes with the newer transmit powers need no legacy code, so this conversion cannot refuse
    // anything for them.
    if (m_transmitPower && !features.supportsNewTransmitPowers())
        refusedAs(ConfigIssue::TRANSMIT_POWER, nullptr,
                  [&] { WirelessTypes::transmitPowerToLegacy(*m_transmitPower); });
    // Nodes that store float thresholds take them as they are; for the others a threshold must
    // first become a count through its channel's calibration, and that step can fail.
    if (m_eventTriggerOptions && !features.supportsFloatEventThresholds())
    {
        const auto calibrations = triggerCalibrations(*m_eventTriggerOptions, features, current);
        // Each trigger is tried separately, so two refused thresholds give two issues.
        for (const auto& entry : m_eventTriggerOptions->triggers())
            refusedAs(ConfigIssue::EVENT_TRIGGER, nullptr,
                      [&] { NodeEepromHelper::eventThresholdCount(entry.first, entry.second, calibrations); });
    }
    if (!m_inputRange.empty())
    {
        const bool perExcitation = features.supportsExcitationVoltageConfig();
        // The 0 merely fills the variable: the lambda below does not read it when ranges are
        // independent of the excitation.
        const uint16_t excitation = perExcitation ? current.excitationVoltage() : 0;
        for (const auto& entry : m_inputRange)
            refusedAs(ConfigIssue::INPUT_RANGE, &entry.first,
                      [&]
                      {
                          // Makes the same choice between the two forms as writeOptions does, so
                          // that the code tried here belongs to the range written there.
                          if (perExcitation)
                              eeprom.inputRangeCode(entry.first, excitation, entry.second);
                          else
                              eeprom.inputRangeCode(entry.first, entry.second);
                      });
    }
    // The same list was passed to verify, so an entry left in it there also stops the write, even
    // if verify returned true.
    if (!issues.empty())
        throw Error_InvalidNodeConfig(issues, eeprom.nodeAddress());

    writeOptions(features, eeprom);
}

// Expects a configuration that applyEeprom has already checked. The options are written one after
// another, and nothing here takes back earlier writes if a later one throws.
void WirelessNodeConfig::writeOptions(const NodeFeatures& features, NodeEepromHelper& eeprom) const
{
    // Built over this configuration as well as the EEPROM, for writes whose form depends on
    // another option.
    NodeConfigCurrent current(*this, features, eeprom);

    if (m_defaultMode)
        writeWord(eeprom, Map::DEFAULT_MODE, *m_defaultMode);
    if (m_inactivityTimeout)
        writeWord(eeprom, Map::INACTIVITY_TIMEOUT, *m_inactivityTimeout);
    if (m_checkRadioInterval)
        eeprom.writeSleepInterval(*m_checkRadioInterval);
    if (m_transmitPower)
        eeprom.writeTransmitPower(*m_transmitPower);
    if (m_samplingMode)
        eeprom.writeSamplingMode(*m_samplingMode);
    // The rate is written with respect to a sampling mode. current is asked for it because
    // m_samplingMode may be unset when just the rate is being changed.
    if (m_sampleRate)
        eeprom.writeSampleRate(*m_sampleRate, current.samplingMode());
    if (m_activeChannels)
        eeprom.writeActiveChannels(*m_activeChannels);
    if (m_numSweeps)
        eeprom.writeNumSweeps(*m_numSweeps);
    // Needs the sampling mode for the same reason as the sample rate, so it also takes it from
    // current.
    if (m_unlimitedDuration)
        eeprom.writeUnlimitedDuration(*m_unlimitedDuration, current.samplingMode());
    if (m_dataFormat)
        writeWord(eeprom, Map::DATA_FORMAT, *m_dataFormat);
    if (m_dataCollectionMethod)
        writeWord(eeprom, Map::COLLECTION_MODE, *m_dataCollectionMethod);
    if (m_timeBetweenBursts)
        eeprom.writeTimeBetweenSessions(*m_timeBetweenBursts);
    if (m_lostBeaconTimeout)
        writeWord(eeprom, Map::LOST_BEACON_TIMEOUT, *m_lostBeaconTimeout);
    if (m_gaugeResistance)
        writeWord(eeprom, Map::GAUGE_RESISTANCE, *m_gaugeResistance);
    if (m_excitationVoltage)
        writeWord(eeprom, Map::EXCITATION_VOLTAGE, *m_excitationVoltage);
    if (m_numActiveGauges)
        writeWord(eeprom, Map::NUMBER_OF_ACTIVE_GAUGES, *m_numActiveGauges);
    if (m_fatigueOptions)
        eeprom.writeFatigueOptions(*m_fatigueOptions);
    // Written as a float Value; writeWord would turn a threshold of 3.3 into 3.
    if (m_lowBatteryThreshold)
        eeprom.write(Map::LOW_BATTERY_THRESHOLD, Value(*m_lowBatteryThreshold));
    if (m_histogramOptions)
        eeprom.writeHistogramOptions(*m_histogramOptions);
    if (m_activitySense)
        eeprom.writeActivitySense(*m_activitySense);
    // The linear equations are written further down, so the calibrations have to come through
    // current, which was given this configuration, and not from the EEPROM alone.
    if (m_eventTriggerOptions)
    {
        // Firmware with float thresholds needs no calibration to store them.
        const auto calibrations = features.supportsFloatEventThresholds()
                                      ? std::map<uint8_t, LinearEquation>{}
                                      : triggerCalibrations(*m_eventTriggerOptions, features, current);
        eeprom.writeEventTriggerOptions(*m_eventTriggerOptions, calibrations);
    }
    if (m_diagnosticInterval)
        writeWord(eeprom, Map::DIAGNOSTIC_INTERVAL, *m_diagnosticInterval);
    // A node without this setting is passed over silently; the option remains set in the
    // configuration.
    if (m_storageLimitMode && features.supportsStorageLimitModeConfig())
        writeWord(eeprom, Map::STORAGE_LIMIT_MODE, *m_storageLimitMode);
    if (m_sensorDelay)
        eeprom.writeSensorDelay(*m_sensorDelay);
    if (m_dataMode && features.supportsDataModeConfig())
        eeprom.writeDataMode(*m_dataMode);
    if (m_sensorOutputMode)
        writeWord(eeprom, Map::SENSOR_MODE, *m_sensorOutputMode);
    if (m_derivedDataRate)
        writeWord(eeprom, Map::DERIVED_DATA_RATE, *m_derivedDataRate);
    if (m_derivedVelocityUnit)
        writeWord(eeprom, Map::DERIVED_VELOCITY_UNIT, *m_derivedVelocityUnit);
    // Each category has a location of its own, and its mask is stored there as one 16-bit word.
    for (const auto& [category, mask] : m_derivedChannelMask)
        writeWord(eeprom, NodeEepromHelper::derivedMaskEeprom(category), mask.toMask());

    if (!m_inputRange.empty())
    {
        // On some nodes the code for an input range depends on the excitation voltage, so the same
        // range can need a different code once the voltage changes.
        if (features.supportsExcitationVoltageConfig())
        {
            // Fetched once, as the excitation applies to the node as a whole and not to a single
            // group.
            const uint16_t excitation = current.excitationVoltage();
            for (const auto& [mask, range] : m_inputRange)
                eeprom.writeInputRange(mask, excitation, range);
        }
        else
        {
            for (const auto& [mask, range] : m_inputRange)
                eeprom.writeInputRange(mask, range);
        }
    }
    // Looks up the location for setting and group, then writes the Value in the type the caller
    // gave it: uint16 for offsets and filters, float for gauge factors.
    const auto writeGroup = [&](WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask, const Value& value)
    { eeprom.write(features.channelGroupSettingEeprom(setting, mask), value); };
    for (const auto& [mask, offset] : m_hardwareOffset)
        writeGroup(WirelessTypes::chSetting_hardwareOffset, mask, Value(offset));
    for (const auto& [mask, filter] : m_antiAliasingFilter)
        writeGroup(WirelessTypes::chSetting_antiAliasingFilter, mask, Value(static_cast<uint16_t>(filter)));
    // Written after the group filters, so if a group's filter shares this word, the CFC setting is
    // the one that stays.
    if (m_cfcFilterConfig)
        writeWord(eeprom, Map::ANTI_ALIASING_FILTER_1, *m_cfcFilterConfig);
    for (const auto& [mask, filter] : m_lowPassFilter)
        writeGroup(WirelessTypes::chSetting_lowPassFilter, mask, Value(static_cast<uint16_t>(filter)));
    // High-pass, settling time, thermocouple and the later group settings go through helper
    // methods of their own, which take the mask and find the location themselves.
    for (const auto& [mask, filter] : m_highPassFilter)
        eeprom.writeHighPassFilter(mask, static_cast<uint16_t>(filter));
    for (const auto& [mask, factor] : m_gaugeFactor)
        writeGroup(WirelessTypes::chSetting_gaugeFactor, mask, Value(factor));
    for (const auto& [mask, equation] : m_linearEquation)
        eeprom.writeLinearEquation(mask, equation);
    for (const auto& [mask, unit] : m_unit)
        eeprom.writeUnit(mask, unit);
    for (const auto& [mask, type] : m_equationType)
        eeprom.writeEquationType(mask, type);
    for (const auto& [mask, time] : m_filterSettlingTime)
        eeprom.writeSettlingTime(mask, time);
    for (const auto& [mask, type] : m_thermocoupleType)
        eeprom.writeThermocoupleType(mask, type);
    for (const auto& [mask, options] : m_tempSensorOptions)
        eeprom.writeTempSensorOptions(mask, options);
    for (const auto& [mask, milliseconds] : m_debounceFilter)
        eeprom.writeDebounceFilter(mask, milliseconds);
    for (const auto& [mask, on] : m_pullUpResistor)
        eeprom.writePullUpResistor(mask, on);

    // Last: the node may answer on another protocol once this acts.
    if (m_commProtocol)
        eeprom.writeCommProtocol(*m_commProtocol);
}

} // namespace vexa
