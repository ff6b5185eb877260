// A pending change to one wireless node's settings. It holds only the options a caller set; verify
// checks them against the node's model (each option on its own, then the combinations, taking the
// node's current value for every option not set) and lists every problem at once; applyEeprom verifies
// and then writes the set options in one fixed order. The writes act once the caller has run
// NodeEepromHelper::applyEepromChanges.
//
// Invariants:
//   1. An option once set stays set; a per-mask option is keyed by exactly one channel mask (no union or
//      subset matching), and the maps are walked in ascending mask order.
//   2. Everything a write could refuse (input-range codes, legacy transmit-power codes, event thresholds)
//      is worked out before the first write, so a refused configuration leaves the node as it was; only a
//      communication failure can stop applyEeprom half-way, and the writes before it stay.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/ConfigIssue.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/wireless/NodeOptions.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace vexa
{

class NodeEepromHelper;
class NodeFeatures;

// Which kinds of data a data mode switches on.
struct DataModeFlags
{
    bool raw = false;
    bool derived = false;

    static DataModeFlags of(WirelessTypes::DataMode mode)
    {
        return {mode == WirelessTypes::dataMode_raw || mode == WirelessTypes::dataMode_raw_derived,
                mode == WirelessTypes::dataMode_derived || mode == WirelessTypes::dataMode_raw_derived};
    }
    // 1 raw only, 2 derived only, 3 both, 0 neither.
    WirelessTypes::DataMode mode() const
    {
        return static_cast<WirelessTypes::DataMode>((raw ? 1 : 0) + (derived ? 2 : 0));
    }
};

class WirelessNodeConfig
{
public:
    template <typename T> using PerMask = std::map<ChannelMask, T>;
    using DerivedMasks = std::map<WirelessTypes::DerivedCategory, ChannelMask>;

    // Getters of an unset option throw vexa::Error_NoData "The <name> option has not been set"; the
    // per-mask ones add " for this ChannelMask.".
    WirelessTypes::DefaultMode defaultMode() const;
    void defaultMode(WirelessTypes::DefaultMode mode) { m_defaultMode = mode; }
    uint16_t inactivityTimeout() const;
    void inactivityTimeout(uint16_t seconds) { m_inactivityTimeout = seconds; }
    uint8_t checkRadioInterval() const;
    void checkRadioInterval(uint8_t seconds) { m_checkRadioInterval = seconds; }
    WirelessTypes::TransmitPower transmitPower() const;
    void transmitPower(WirelessTypes::TransmitPower power) { m_transmitPower = power; }
    WirelessTypes::SamplingMode samplingMode() const;
    void samplingMode(WirelessTypes::SamplingMode mode) { m_samplingMode = mode; }
    WirelessTypes::WirelessSampleRate sampleRate() const;
    void sampleRate(WirelessTypes::WirelessSampleRate rate) { m_sampleRate = rate; }
    ChannelMask activeChannels() const;
    void activeChannels(const ChannelMask& channels) { m_activeChannels = channels; }
    uint32_t numSweeps() const;
    void numSweeps(uint32_t sweeps) { m_numSweeps = sweeps; }
    bool unlimitedDuration() const;
    void unlimitedDuration(bool unlimited) { m_unlimitedDuration = unlimited; }
    WirelessTypes::DataFormat dataFormat() const;
    void dataFormat(WirelessTypes::DataFormat format) { m_dataFormat = format; }
    WirelessTypes::DataCollectionMethod dataCollectionMethod() const;
    void dataCollectionMethod(WirelessTypes::DataCollectionMethod method) { m_dataCollectionMethod = method; }
    TimeSpan timeBetweenBursts() const;
    void timeBetweenBursts(const TimeSpan& time) { m_timeBetweenBursts = time; }
    uint16_t lostBeaconTimeout() const;
    void lostBeaconTimeout(uint16_t minutes) { m_lostBeaconTimeout = minutes; }
    FatigueOptions fatigueOptions() const;
    void fatigueOptions(const FatigueOptions& options) { m_fatigueOptions = options; }
    HistogramOptions histogramOptions() const;
    void histogramOptions(const HistogramOptions& options) { m_histogramOptions = options; }
    ActivitySense activitySense() const;
    void activitySense(const ActivitySense& options) { m_activitySense = options; }
    EventTriggerOptions eventTriggerOptions() const;
    void eventTriggerOptions(const EventTriggerOptions& options) { m_eventTriggerOptions = options; }
    uint16_t diagnosticInterval() const;
    void diagnosticInterval(uint16_t seconds) { m_diagnosticInterval = seconds; }
    WirelessTypes::StorageLimitMode storageLimitMode() const;
    void storageLimitMode(WirelessTypes::StorageLimitMode mode) { m_storageLimitMode = mode; }
    uint32_t sensorDelay() const;
    void sensorDelay(uint32_t microseconds) { m_sensorDelay = microseconds; }
    uint16_t gaugeResistance() const;
    void gaugeResistance(uint16_t ohms) { m_gaugeResistance = ohms; }
    WirelessTypes::Voltage excitationVoltage() const;
    void excitationVoltage(WirelessTypes::Voltage voltage) { m_excitationVoltage = voltage; }
    uint16_t numActiveGauges() const;
    void numActiveGauges(uint16_t gauges) { m_numActiveGauges = gauges; }
    float lowBatteryThreshold() const;
    void lowBatteryThreshold(float volts) { m_lowBatteryThreshold = volts; }
    WirelessTypes::DataMode dataMode() const;
    void dataMode(WirelessTypes::DataMode mode) { m_dataMode = mode; }
    WirelessTypes::WirelessSampleRate derivedDataRate() const;
    void derivedDataRate(WirelessTypes::WirelessSampleRate rate) { m_derivedDataRate = rate; }
    WirelessTypes::DerivedVelocityUnit derivedVelocityUnit() const;
    void derivedVelocityUnit(WirelessTypes::DerivedVelocityUnit unit) { m_derivedVelocityUnit = unit; }
    WirelessTypes::CommProtocol commProtocol() const;
    void commProtocol(WirelessTypes::CommProtocol protocol) { m_commProtocol = protocol; }
    WirelessTypes::SensorOutputMode sensorOutputMode() const;
    void sensorOutputMode(WirelessTypes::SensorOutputMode mode) { m_sensorOutputMode = mode; }
    WirelessTypes::ChannelFrequencyClass cfcFilterConfig() const;
    void cfcFilterConfig(WirelessTypes::ChannelFrequencyClass filter) { m_cfcFilterConfig = filter; }

    // "The Derived Channel Mask option has not been set for this DerivedCategory." when unset.
    ChannelMask derivedChannelMask(WirelessTypes::DerivedCategory category) const;
    void derivedChannelMask(WirelessTypes::DerivedCategory category, const ChannelMask& mask);

    WirelessTypes::InputRange inputRange(const ChannelMask& mask) const;
    void inputRange(const ChannelMask& mask, WirelessTypes::InputRange range) { m_inputRange[mask] = range; }
    uint16_t hardwareOffset(const ChannelMask& mask) const;
    void hardwareOffset(const ChannelMask& mask, uint16_t offset) { m_hardwareOffset[mask] = offset; }
    WirelessTypes::Filter antiAliasingFilter(const ChannelMask& mask) const;
    void antiAliasingFilter(const ChannelMask& mask, WirelessTypes::Filter filter)
    {
        m_antiAliasingFilter[mask] = filter;
    }
    WirelessTypes::Filter lowPassFilter(const ChannelMask& mask) const;
    void lowPassFilter(const ChannelMask& mask, WirelessTypes::Filter filter) { m_lowPassFilter[mask] = filter; }
    WirelessTypes::HighPassFilter highPassFilter(const ChannelMask& mask) const;
    void highPassFilter(const ChannelMask& mask, WirelessTypes::HighPassFilter filter)
    {
        m_highPassFilter[mask] = filter;
    }
    float gaugeFactor(const ChannelMask& mask) const;
    void gaugeFactor(const ChannelMask& mask, float factor) { m_gaugeFactor[mask] = factor; }
    WirelessTypes::SettlingTime filterSettlingTime(const ChannelMask& mask) const;
    void filterSettlingTime(const ChannelMask& mask, WirelessTypes::SettlingTime time)
    {
        m_filterSettlingTime[mask] = time;
    }
    WirelessTypes::ThermocoupleType thermocoupleType(const ChannelMask& mask) const;
    void thermocoupleType(const ChannelMask& mask, WirelessTypes::ThermocoupleType type)
    {
        m_thermocoupleType[mask] = type;
    }
    TempSensorOptions tempSensorOptions(const ChannelMask& mask) const;
    void tempSensorOptions(const ChannelMask& mask, const TempSensorOptions& options)
    {
        m_tempSensorOptions.insert_or_assign(mask, options);
    }
    uint16_t debounceFilter(const ChannelMask& mask) const;
    void debounceFilter(const ChannelMask& mask, uint16_t milliseconds) { m_debounceFilter[mask] = milliseconds; }
    bool pullUpResistor(const ChannelMask& mask) const;
    void pullUpResistor(const ChannelMask& mask, bool on) { m_pullUpResistor[mask] = on; }
    LinearEquation linearEquation(const ChannelMask& mask) const;
    void linearEquation(const ChannelMask& mask, const LinearEquation& equation) { m_linearEquation[mask] = equation; }
    WirelessTypes::CalCoef_Unit unit(const ChannelMask& mask) const;
    void unit(const ChannelMask& mask, WirelessTypes::CalCoef_Unit unit) { m_unit[mask] = unit; }
    WirelessTypes::CalCoef_EquationType equationType(const ChannelMask& mask) const;
    void equationType(const ChannelMask& mask, WirelessTypes::CalCoef_EquationType type)
    {
        m_equationType[mask] = type;
    }

    // Clears `issues`, checks every set option on its own and, when none failed, the combinations; true
    // when nothing was found. Reads the node only for options that are not set; a read that fails passes
    // its error on with the issues found so far left in the list.
    bool verify(const NodeFeatures& features, NodeEepromHelper& eeprom, ConfigIssues& issues) const;
    // Verifies (vexa::Error_InvalidNodeConfig with the issues and the node's address, nothing written),
    // then writes every set option, the communication protocol last.
    void applyEeprom(const NodeFeatures& features, NodeEepromHelper& eeprom) const;

private:
    friend class NodeConfigCurrent;
    friend class NodeConfigVerifier;

    void writeOptions(const NodeFeatures& features, NodeEepromHelper& eeprom) const;

    std::optional<WirelessTypes::DefaultMode> m_defaultMode;
    std::optional<uint16_t> m_inactivityTimeout;
    std::optional<uint8_t> m_checkRadioInterval;
    std::optional<WirelessTypes::TransmitPower> m_transmitPower;
    std::optional<WirelessTypes::SamplingMode> m_samplingMode;
    std::optional<WirelessTypes::WirelessSampleRate> m_sampleRate;
    std::optional<ChannelMask> m_activeChannels;
    std::optional<uint32_t> m_numSweeps;
    std::optional<bool> m_unlimitedDuration;
    std::optional<WirelessTypes::DataFormat> m_dataFormat;
    std::optional<WirelessTypes::DataCollectionMethod> m_dataCollectionMethod;
    std::optional<TimeSpan> m_timeBetweenBursts;
    std::optional<uint16_t> m_lostBeaconTimeout;
    std::optional<FatigueOptions> m_fatigueOptions;
    std::optional<HistogramOptions> m_histogramOptions;
    std::optional<ActivitySense> m_activitySense;
    std::optional<EventTriggerOptions> m_eventTriggerOptions;
    std::optional<uint16_t> m_diagnosticInterval;
    std::optional<WirelessTypes::StorageLimitMode> m_storageLimitMode;
    std::optional<uint32_t> m_sensorDelay;
    std::optional<uint16_t> m_gaugeResistance;
    std::optional<WirelessTypes::Voltage> m_excitationVoltage;
    std::optional<uint16_t> m_numActiveGauges;
    std::optional<float> m_lowBatteryThreshold;
    std::optional<WirelessTypes::DataMode> m_dataMode;
    std::optional<WirelessTypes::WirelessSampleRate> m_derivedDataRate;
    std::optional<WirelessTypes::DerivedVelocityUnit> m_derivedVelocityUnit;
    std::optional<WirelessTypes::CommProtocol> m_commProtocol;
    std::optional<WirelessTypes::SensorOutputMode> m_sensorOutputMode;
    std::optional<WirelessTypes::ChannelFrequencyClass> m_cfcFilterConfig;

    DerivedMasks m_derivedChannelMask;

    PerMask<WirelessTypes::InputRange> m_inputRange;
    PerMask<uint16_t> m_hardwareOffset;
    PerMask<WirelessTypes::Filter> m_antiAliasingFilter;
    PerMask<WirelessTypes::Filter> m_lowPassFilter;
    PerMask<WirelessTypes::HighPassFilter> m_highPassFilter;
    PerMask<float> m_gaugeFactor;
    PerMask<WirelessTypes::SettlingTime> m_filterSettlingTime;
    PerMask<WirelessTypes::ThermocoupleType> m_thermocoupleType;
    PerMask<TempSensorOptions> m_tempSensorOptions;
    PerMask<uint16_t> m_debounceFilter;
    PerMask<bool> m_pullUpResistor;
    PerMask<LinearEquation> m_linearEquation;
    PerMask<WirelessTypes::CalCoef_Unit> m_unit;
    PerMask<WirelessTypes::CalCoef_EquationType> m_equationType;
};

} // namespace vexa
