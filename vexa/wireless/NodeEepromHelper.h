// Every wireless-node setting as EEPROM words and back: where it lives, how the firmware encodes it, and
// which model or firmware uses which encoding (the node's features decide). It holds no state beyond its
// node; every word goes through the node's readEeprom and writeEeprom, which add the cache and retries.
// Written settings act only once applyEepromChanges has reset the node's radio or cycled its power.
#pragma once

#include "vexa/core/BitMask.h"
#include "vexa/core/ChannelMask.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/core/Value.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/FlashInfo.h"
#include "vexa/wireless/NodeOptions.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace vexa
{

class EepromLocation;
class WirelessNode_Impl;

class NodeEepromHelper
{
public:
    explicit NodeEepromHelper(WirelessNode_Impl& node) : m_node(node) {}

    Value read(const EepromLocation& location);
    void write(const EepromLocation& location, const Value& value);
    uint32_t nodeAddress() const;
    // Resets the radio (or cycles the power on firmware without the reset), up to 4 attempts;
    // vexa::Error_NodeCommunication when every attempt failed.
    void applyEepromChanges();

    Version readFirmwareVersion();
    WirelessModels::NodeModel readModel();
    std::string readSerial();
    WirelessTypes::RegionCode readRegionCode();
    Version readProtocolVersion(WirelessTypes::CommProtocol protocol);
    bool readAltCommProtocolFlag();
    void writeCommProtocol(WirelessTypes::CommProtocol protocol);
    bool readRadioOptionsFlag();
    WirelessTypes::TransmitPower readTransmitPower();
    void writeTransmitPower(WirelessTypes::TransmitPower power);
    uint16_t readExcitationVoltage();

    uint64_t readMaxMemory();
    FlashInfo readFlashInfo();
    uint16_t readDatalogPageIndex();
    uint16_t readDatalogPageOffset();
    WirelessTypes::StorageLimitMode readStorageLimitMode();

    WirelessTypes::SamplingMode readSamplingMode();
    void writeSamplingMode(WirelessTypes::SamplingMode mode);
    WirelessTypes::WirelessSampleRate readSampleRate(WirelessTypes::SamplingMode mode);
    void writeSampleRate(WirelessTypes::WirelessSampleRate rate, WirelessTypes::SamplingMode mode);
    ChannelMask readActiveChannels();
    void writeActiveChannels(const ChannelMask& channels);
    uint32_t readNumSweeps();
    void writeNumSweeps(uint32_t sweeps);
    bool readUnlimitedDuration(WirelessTypes::SamplingMode mode);
    void writeUnlimitedDuration(bool unlimited, WirelessTypes::SamplingMode mode);
    WirelessTypes::DataFormat readDataFormat();
    WirelessTypes::DataCollectionMethod readDataCollectionMethod();
    TimeSpan readTimeBetweenSessions();
    void writeTimeBetweenSessions(const TimeSpan& time);
    // Microseconds; 0xFFFFFFFF is "always on".
    uint32_t readSensorDelay();
    void writeSensorDelay(uint32_t microseconds);
    uint8_t readSleepInterval();
    // 1 to 60 seconds, else vexa::Error_NotSupported.
    void writeSleepInterval(uint8_t seconds);
    uint16_t readLostBeaconTimeout();
    uint16_t readDiagnosticInterval();
    WirelessTypes::DataMode readDataMode();
    void writeDataMode(WirelessTypes::DataMode mode);
    WirelessTypes::WirelessSampleRate readDerivedDataRate();
    ChannelMask readDerivedChannelMask(WirelessTypes::DerivedCategory category);
    static const EepromLocation& derivedMaskEeprom(WirelessTypes::DerivedCategory category);

    LinearEquation readLinearEquation(const ChannelMask& mask);
    void writeLinearEquation(const ChannelMask& mask, const LinearEquation& equation);
    WirelessTypes::CalCoef_Unit readUnit(const ChannelMask& mask);
    void writeUnit(const ChannelMask& mask, WirelessTypes::CalCoef_Unit unit);
    void writeEquationType(const ChannelMask& mask, WirelessTypes::CalCoef_EquationType type);
    LinearEquation readFactoryLinearEquation(const ChannelMask& mask);
    WirelessTypes::CalCoef_Unit readFactoryUnit(const ChannelMask& mask);
    WirelessTypes::InputRange readInputRange(const ChannelMask& mask);
    // The gain code of a range in the model's map; vexa::Error_NotSupported when the map lacks it.
    uint16_t inputRangeCode(const ChannelMask& mask, WirelessTypes::InputRange range);
    uint16_t inputRangeCode(const ChannelMask& mask, uint16_t excitationVoltage, WirelessTypes::InputRange range);
    void writeInputRange(const ChannelMask& mask, WirelessTypes::InputRange range);
    void writeInputRange(const ChannelMask& mask, uint16_t excitationVoltage, WirelessTypes::InputRange range);
    uint16_t readLowPassFilter(const ChannelMask& mask);
    void writeHighPassFilter(const ChannelMask& mask, uint16_t value);
    void writeThermocoupleType(const ChannelMask& mask, WirelessTypes::ThermocoupleType type);
    TempSensorOptions readTempSensorOptions(const ChannelMask& mask);
    void writeTempSensorOptions(const ChannelMask& mask, const TempSensorOptions& options);
    void writeDebounceFilter(const ChannelMask& mask, uint16_t milliseconds);
    void writePullUpResistor(const ChannelMask& mask, bool on);
    WirelessTypes::SettlingTime readSettlingTime(const ChannelMask& mask);
    void writeSettlingTime(const ChannelMask& mask, WirelessTypes::SettlingTime time);

    ActivitySense readActivitySense();
    void writeActivitySense(const ActivitySense& options);
    WirelessTypes::FatigueMode readFatigueMode();
    FatigueOptions readFatigueOptions();
    void writeFatigueOptions(const FatigueOptions& options);
    HistogramOptions readHistogramOptions();
    void writeHistogramOptions(const HistogramOptions& options);
    BitMask readEventTriggerMask();
    // (pre, post) in milliseconds.
    std::pair<uint32_t, uint32_t> readEventTriggerDurations();
    EventTriggerOptions readEventTriggerOptions();
    // Integer thresholds are converted with the calibration of the trigger's channel, every one before the
    // first word is written: a channel without calibration, a slope of 0 or a count outside 0..65535 is
    // vexa::Error_NotSupported naming the trigger, and nothing is written.
    void writeEventTriggerOptions(const EventTriggerOptions& options,
                                  const std::map<uint8_t, LinearEquation>& calibrations);
    // A trigger's threshold as the raw count older firmware stores, with the calibration of its channel
    // (calibrations keyed by channel number); vexa::Error_NotSupported naming the trigger when it has none.
    static uint16_t eventThresholdCount(uint8_t index, const Trigger& trigger,
                                        const std::map<uint8_t, LinearEquation>& calibrations);

private:
    uint16_t readWord(const EepromLocation& location);
    void writeWord(const EepromLocation& location, uint16_t value);
    EepromLocation groupLocation(WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask);
    WirelessTypes::ChannelType channelTypeOf(const ChannelMask& mask);
    LinearEquation readEquationAt(const EepromLocation& slope);
    uint16_t alwaysOnSensorDelay();

    WirelessNode_Impl& m_node;
};

} // namespace vexa
