// What one wireless node model and firmware has and accepts, answered without radio traffic: its
// channels, its channel groups with the EEPROM location of every group setting, its sampling modes,
// rates, formats, filters, powers and options, and the limits of its settings. The node's settings,
// the configuration checks, the sampling network and the page's features ask it.
//
// The base class gives every answer a model does not change; one subclass per model family fills the
// channels and groups in its constructor and replaces what differs (NodeFeaturesAcceleration.h and the
// other family headers). The factory picks the subclass by model.
//
// Invariants:
//   1. The channel and group lists are filled by the constructor and never change afterwards, so one
//      object may be read from many threads at once without a lock.
//   2. The node information is read on first use (NodeInfo guards each read); a read that fails passes
//      its error through the answering operation and is tried again by the next question.
//   3. Rates go in and out as wireless sample-rate codes; every rate list is fastest first.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/ChannelGroup.h"
#include "vexa/wireless/EepromLocation.h"
#include "vexa/wireless/InputRangeEntry.h"
#include "vexa/wireless/NodeInfo.h"
#include "vexa/wireless/NodeSampleRates.h"
#include "vexa/wireless/WirelessChannel.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vexa
{

class NodeFeatures
{
public:
    using WirelessChannels = std::vector<WirelessChannel>;
    using ChannelGroups = std::vector<ChannelGroup>;
    using SamplingModes = std::vector<WirelessTypes::SamplingMode>;
    using DataCollectionMethods = std::vector<WirelessTypes::DataCollectionMethod>;
    using DataFormats = std::vector<WirelessTypes::DataFormat>;
    using DataModes = std::vector<WirelessTypes::DataMode>;
    using DefaultModes = std::vector<WirelessTypes::DefaultMode>;
    using TransmitPowerList = std::vector<WirelessTypes::TransmitPower>;
    using CommProtocols = std::vector<WirelessTypes::CommProtocol>;
    using SensorOutputModes = std::vector<WirelessTypes::SensorOutputMode>;
    using CfcFilters = std::vector<WirelessTypes::ChannelFrequencyClass>;
    using FatigueModes = std::vector<WirelessTypes::FatigueMode>;
    using Filters = std::vector<WirelessTypes::Filter>;
    using HighPassFilters = std::vector<WirelessTypes::HighPassFilter>;
    using StorageLimitModes = std::vector<WirelessTypes::StorageLimitMode>;
    using TransducerTypes = std::vector<WirelessTypes::TransducerType>;
    using Voltages = std::vector<WirelessTypes::Voltage>;
    using DerivedChannelMasks = std::map<WirelessTypes::DerivedCategory, ChannelMask>;

    // The features of the information's model (read from the node when not yet read);
    // vexa::Error_NotSupported "The Node model (N) is not supported by VEXA." for a model without a class.
    static std::unique_ptr<NodeFeatures> create(const NodeInfo& info);

    explicit NodeFeatures(const NodeInfo& info);
    virtual ~NodeFeatures() = default;

    NodeFeatures(const NodeFeatures&) = delete;
    NodeFeatures& operator=(const NodeFeatures&) = delete;

    // Bytes of the node's sample buffer, which bounds burst sweeps and event durations.
    virtual uint32_t sampleBufferSize() const;
    // vexa::Error_NotSupported for a channel the model lacks.
    virtual WirelessTypes::ChannelType channelType(uint8_t channelNumber) const;
    virtual bool supportsChannelSetting(WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask) const;
    virtual bool supportsInputRangeForExcitation(WirelessTypes::InputRange range, const ChannelMask& mask,
                                                 WirelessTypes::Voltage excitation) const;
    virtual bool supportsInputRange(WirelessTypes::InputRange range, const ChannelMask& mask) const;
    virtual bool supportsInputRange() const;
    virtual bool supportsInputRangePerExcitationVoltage() const;
    virtual bool supportsHardwareOffset() const;
    virtual bool supportsAntiAliasingFilter() const;
    virtual bool supportsLowPassFilter() const;
    virtual bool supportsHighPassFilter() const;
    virtual bool supportsGaugeFactor() const;
    virtual bool supportsGaugeResistance() const;
    virtual bool supportsNumActiveGauges() const;
    virtual bool supportsLostBeaconTimeout() const;
    virtual bool supportsPullUpResistor() const;
    virtual bool supportsFilterSettlingTime() const;
    virtual bool supportsThermocoupleType() const;
    virtual bool supportsTempSensorOptions() const;
    virtual bool supportsDebounceFilter() const;
    virtual bool supportsFatigueConfig() const;
    virtual bool supportsYoungsModConfig() const;
    virtual bool supportsPoissonsRatioConfig() const;
    virtual bool supportsFatigueDebugModeConfig() const;
    virtual bool supportsFatigueModeConfig() const;
    virtual bool supportsHistogramConfig() const;
    virtual bool supportsHistogramRateConfig() const;
    virtual bool supportsHistogramEnableConfig() const;
    virtual bool supportsActivitySense() const;
    virtual bool supportsAutoBalance() const;
    virtual bool supportsLegacyShuntCal() const;
    virtual bool supportsAutoCal_nimbo() const;
    virtual bool supportsAutoCal_nimbo201() const;
    virtual bool supportsAutoShuntCal() const;
    virtual bool supportsFactoryCalibrationRead() const;
    virtual bool supportsLimitedDuration() const;
    virtual bool supportsEventTrigger() const;
    virtual bool supportsDiagnosticInfo() const;
    virtual bool supportsLoggedData() const;
    virtual bool supportsPoll() const;
    virtual bool supportsSensorDelay() const;
    virtual bool supportsSensorDelayAlwaysOn() const;
    virtual bool supportsSensorOutputMode() const;
    virtual bool supportsCfcFilterConfig() const;
    virtual bool supportsChannel(uint8_t channelNumber) const;
    virtual bool supportsSamplingMode(WirelessTypes::SamplingMode mode) const;
    // False where sampleRates refuses the combination.
    virtual bool supportsSampleRate(WirelessTypes::WirelessSampleRate rate, WirelessTypes::SamplingMode mode,
                                    WirelessTypes::DataCollectionMethod method, WirelessTypes::DataMode dataMode) const;
    virtual bool supportsCommProtocol(WirelessTypes::CommProtocol protocol) const;
    virtual bool supportsDataFormat(WirelessTypes::DataFormat format) const;
    virtual bool supportsDefaultMode(WirelessTypes::DefaultMode mode) const;
    virtual bool supportsDataCollectionMethod(WirelessTypes::DataCollectionMethod method) const;
    virtual bool supportsTransmitPower(WirelessTypes::TransmitPower power, WirelessTypes::CommProtocol protocol) const;
    virtual bool supportsDataMode(WirelessTypes::DataMode mode) const;
    virtual bool supportsTransducerType(WirelessTypes::TransducerType type) const;
    virtual bool supportsFatigueMode(WirelessTypes::FatigueMode mode) const;
    virtual bool supportsCentisecondEventDuration() const;
    virtual bool supportsGetDiagnosticInfo() const;
    virtual bool supportsNonSyncLogWithTimestamps() const;
    virtual bool supportsDerivedCategory(WirelessTypes::DerivedCategory category) const;
    virtual bool supportsRawDataMode() const;
    virtual bool supportsDerivedDataMode() const;
    virtual bool supportsDerivedVelocityUnitConfig() const;
    virtual bool supportsExcitationVoltageConfig() const;
    virtual bool supportsLowBatteryThreshold() const;

    // The fastest rate for the mode and the active channels.
    virtual WirelessTypes::WirelessSampleRate maxSampleRate(WirelessTypes::SamplingMode mode,
                                                            const ChannelMask& channels,
                                                            WirelessTypes::DataCollectionMethod method,
                                                            WirelessTypes::DataMode dataMode) const;
    virtual WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                           WirelessTypes::SamplingMode mode,
                                                                           WirelessTypes::DataCollectionMethod method,
                                                                           WirelessTypes::DataMode dataMode) const;
    virtual WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                            WirelessTypes::SamplingMode mode,
                                                                            WirelessTypes::DataCollectionMethod method,
                                                                            WirelessTypes::DataMode dataMode,
                                                                            const ChannelMask& channels) const;
    // The longest filter settling time usable at the rate.
    virtual WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const;
    virtual uint32_t minInactivityTimeout() const; // seconds
    virtual uint16_t minLostBeaconTimeout() const; // minutes
    virtual uint16_t maxLostBeaconTimeout() const; // minutes
    virtual uint8_t minCheckRadioInterval() const; // seconds
    virtual uint8_t maxCheckRadioInterval() const; // seconds
    virtual uint32_t minSweeps() const;
    virtual uint32_t maxSweeps(WirelessTypes::SamplingMode mode, WirelessTypes::DataMode dataMode,
                               WirelessTypes::DataFormat format, const ChannelMask& channels) const;
    virtual uint32_t maxSweepsPerBurst(WirelessTypes::DataMode dataMode, WirelessTypes::DataFormat format,
                                       const ChannelMask& channels) const;
    virtual TimeSpan minTimeBetweenBursts(WirelessTypes::DataMode dataMode, WirelessTypes::DataFormat format,
                                          const ChannelMask& channels, const DerivedChannelMasks& derivedChannels,
                                          WirelessTypes::WirelessSampleRate rate, uint32_t sweeps,
                                          WirelessTypes::CommProtocol protocol) const;
    // Sensor delays in microseconds; vexa::Error_NotSupported without sensor-delay support.
    virtual uint32_t minSensorDelay() const;
    virtual uint32_t maxSensorDelay() const;
    virtual uint32_t defaultSensorDelay() const;
    // Milliseconds of event data the buffer holds.
    virtual uint32_t maxEventTriggerTotalDuration(WirelessTypes::DataMode dataMode, WirelessTypes::DataFormat format,
                                                  const ChannelMask& channels,
                                                  const DerivedChannelMasks& derivedChannels,
                                                  WirelessTypes::WirelessSampleRate rate,
                                                  WirelessTypes::WirelessSampleRate derivedRate) const;
    virtual uint32_t normalizeEventDuration(uint32_t milliseconds) const;
    virtual uint32_t normalizeSensorDelay(uint32_t microseconds) const;
    virtual uint8_t numDamageAngles() const;
    virtual uint8_t numSnCurveSegments() const;
    virtual uint8_t numEventTriggers() const;
    virtual DefaultModes defaultModes() const;
    virtual DataCollectionMethods dataCollectionMethods() const;
    virtual DataFormats dataFormats() const;
    virtual SamplingModes samplingModes() const;
    // vexa::Error_NotSupported for a mode, method or data mode the model does not take.
    virtual WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode,
                                            WirelessTypes::DataCollectionMethod method,
                                            WirelessTypes::DataMode dataMode) const;
    virtual WirelessSampleRates derivedDataRates() const;
    // Strongest first, for another region than the node's own.
    virtual TransmitPowerList transmitPowersForRegion(WirelessTypes::RegionCode region,
                                                      WirelessTypes::CommProtocol protocol) const;
    virtual TransmitPowerList transmitPowers(WirelessTypes::CommProtocol protocol) const;
    virtual CommProtocols commProtocols() const;
    virtual SensorOutputModes sensorOutputModes() const;
    virtual CfcFilters cfcFilterConfigs() const;
    virtual WirelessSampleRates histogramTransmitRates() const;
    virtual FatigueModes fatigueModes() const;
    virtual Filters antiAliasingFilters() const;
    virtual Filters lowPassFilters() const;
    virtual HighPassFilters highPassFilters() const;
    virtual StorageLimitModes storageLimitModes() const;
    virtual InputRangeEntries inputRangesForExcitationVoltage(const ChannelMask& mask,
                                                              WirelessTypes::Voltage excitation) const;
    virtual InputRangeEntries inputRanges(const ChannelMask& mask) const;
    virtual DataModes dataModes() const;
    virtual TransducerTypes transducerTypes() const;
    virtual DerivedChannelMasks channelsPerDerivedCategory() const;
    virtual Voltages excitationVoltages() const;
    virtual WirelessTypes::VoltageType adcVoltageInputType() const;
    virtual WirelessTypes::TransmitPower maxTransmitPower(WirelessTypes::CommProtocol protocol) const;
    virtual WirelessTypes::TransmitPower maxTransmitPower(WirelessTypes::RegionCode region,
                                                          WirelessTypes::CommProtocol protocol) const;
    virtual WirelessTypes::TransmitPower minTransmitPower(WirelessTypes::CommProtocol protocol) const;
    virtual WirelessTypes::TransmitPower minTransmitPower(WirelessTypes::RegionCode region,
                                                          WirelessTypes::CommProtocol protocol) const;
    virtual bool lowPassFilterLimitsByChannels() const;
    // "Transmit Power" holds dBm, not a legacy code.
    virtual bool supportsNewTransmitPowers() const;
    virtual bool supportsNewAutoBalance() const;
    // "Sleep Interval" holds seconds.
    virtual bool supportsSleepIntervalSeconds() const;
    virtual bool supportsResetRadio() const;
    virtual bool supportsFlashId() const;
    virtual bool supportsStorageLimitModeConfig() const;
    virtual uint8_t datalogDownloadVersion() const;
    // How sensor delays are stored, 0 to 3.
    virtual uint8_t sensorDelayVersion() const;
    virtual bool usesLegacySensorDelayAlwaysOn() const;
    virtual bool supportsFloatEventThresholds() const;
    virtual bool supportsRawDataModeOnly() const;
    virtual bool supportsDataModeConfig() const;
    // "Communication Protocol" is writable.
    virtual bool supportsCommProtocolConfig() const;
    // EEPROM locations from 1024 on exist.
    virtual bool supportsExtendedEeprom() const;

    const WirelessChannels& channels() const { return m_channels; }
    ChannelGroups channelGroups() const { return m_channelGroups; }
    // The location of the setting in the first group with exactly this mask that has it;
    // vexa::Error_NotSupported when none has.
    const EepromLocation& channelGroupSettingEeprom(WirelessTypes::ChannelGroupSetting setting,
                                                    const ChannelMask& mask) const;
    bool supportsSettingAnywhere(WirelessTypes::ChannelGroupSetting setting) const;
    uint32_t normalizeNumSweeps(uint32_t sweeps) const;
    // Within 1 s .. 24 h; from 32,768 s on in whole minutes, as the node stores it.
    static TimeSpan normalizeTimeBetweenBursts(const TimeSpan& time);

    static WirelessTypes::SettlingTime settlingTimeForSampleRate64(WirelessTypes::WirelessSampleRate rate);
    static WirelessTypes::SettlingTime settlingTimeForSampleRate8(WirelessTypes::WirelessSampleRate rate);
    static WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime4(WirelessTypes::SettlingTime settlingTime,
                                                                           const WirelessSampleRates& rates);
    static WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime32(WirelessTypes::SettlingTime settlingTime,
                                                                            const WirelessSampleRates& rates);
    // The fastest rate of the list not faster than the limit; the last rate when every one is faster.
    static WirelessTypes::WirelessSampleRate fastestNotFasterThan(const WirelessSampleRates& rates,
                                                                  WirelessTypes::WirelessSampleRate limit);

    // Error_NotSupported "The sampling mode is not supported by this Node": a model's own rate list for a
    // mode it does not list.
    [[noreturn]] static void samplingModeNotSupported();

protected:
    struct Setting
    {
        WirelessTypes::ChannelGroupSetting setting;
        EepromLocation location;
    };

    void addChannel(uint8_t number, WirelessTypes::ChannelType type, const std::string& name,
                    uint8_t adcResolution = 0);
    void addChannelGroup(uint16_t mask, const std::string& name, std::initializer_list<Setting> settings);
    // The calibration group of one channel: linear equation at the slope, unit and equation type at the
    // action id.
    void addSingleChannelGroup(uint8_t channelNumber, const std::string& name, const EepromLocation& slope,
                               const EepromLocation& actionId);
    // The calibration group of channel n at its standard slope and action id.
    void addCalibrationGroup(uint8_t channelNumber, const std::string& name);
    // The channel-1 calibration group with the factory calibration beside it.
    void addCalibrationGroupWithFactory(const std::string& name);

    bool firmwareAtLeast(const Version& version) const;
    // The fastest rate of the model's own list for the mode not faster than the limit.
    WirelessTypes::WirelessSampleRate rateNotFasterThan(WirelessTypes::WirelessSampleRate limit,
                                                        WirelessTypes::SamplingMode mode,
                                                        WirelessTypes::DataCollectionMethod method,
                                                        WirelessTypes::DataMode dataMode) const;

    NodeInfo m_nodeInfo;

private:
    bool anyGroupHas(WirelessTypes::ChannelGroupSetting setting) const { return supportsSettingAnywhere(setting); }

    WirelessChannels m_channels;
    ChannelGroups m_channelGroups;
};

} // namespace vexa
