// The implementation behind every vexa::WirelessNode handle: one node behind one base station. Every
// operation is an EEPROM read or write through the node's NodeEeprom (usually by way of its
// NodeEepromHelper) or a node command the base station runs in the command form of the node's table.
//
// Lazy members and their life cycle (nothing is sent when the object is made):
//   EEPROM      made by eeprom() on first use, kept for the node's life; its cache is emptied by
//               clearEepromCache and filled by importEepromCache / importNodeDiscovery
//   features    made by features() on first use; dropped by the two cache operations; handed out shared,
//               so a caller keeps a consistent copy while another thread drops and rebuilds it
//   protocols   determined by the first protocol() (determineProtocols), dropped like the features
//
// Threads: the recursive mutex guards the lazy members and the EEPROM settings. Lock order: this mutex,
// then the EEPROM's, then the base station's; the EEPROM asks for the protocol before it takes its own.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/core/Value.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/BaseStation.h"
#include "vexa/wireless/NodeEepromOwner.h"
#include "vexa/wireless/NodeEepromSettings.h"
#include "vexa/wireless/NodeOptions.h"
#include "vexa/wireless/PingResponse.h"
#include "vexa/wireless/WirelessChannel.h"
#include "vexa/wireless/WirelessDataPoint.h"
#include "vexa/wireless/WirelessProtocol.h"
#include "vexa/wireless/WirelessTypes.h"
#include "vexa/wireless/commands/DatalogCommands.h"
#include "vexa/wireless/commands/SetToIdle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vexa
{

class EepromLocation;
class NodeDiscovery;
class NodeEeprom;
class NodeEepromHelper;
class NodeFeatures;

class WirelessNode_Impl : public NodeEepromOwner
{
public:
    WirelessNode_Impl(uint32_t nodeAddress, const BaseStation& baseStation);
    ~WirelessNode_Impl() override;

    WirelessNode_Impl(const WirelessNode_Impl&) = delete;
    WirelessNode_Impl& operator=(const WirelessNode_Impl&) = delete;

    uint32_t nodeAddress() const override { return m_address; }
    // zynt (0) or zyntPlus (1), determining both first when needed; vexa::Error "Invalid RadioMode" else.
    WirelessProtocol protocol(WirelessTypes::CommProtocol commProtocol) override;
    bool supportsExtendedEeprom() override;

    virtual NodeEeprom& eeprom();
    // vexa::Error_NotSupported for a model the library does not know.
    virtual std::shared_ptr<const NodeFeatures> features();
    NodeEepromHelper& eepromHelper() { return *m_eepromHelper; }
    BaseStation baseStation() const;

    virtual Version firmwareVersion();
    virtual WirelessModels::NodeModel model();
    virtual std::string serial();
    virtual uint16_t microcontroller();
    virtual bool radioOptions();
    virtual uint64_t dataStorageSize();
    virtual WirelessTypes::RegionCode regionCode();
    virtual uint16_t getNumDatalogSessions();
    // vexa::Error_NodeCommunication "Failed to get the Datalogging Session Info" when the node does not answer.
    virtual DatalogSessionInfoResult datalogSessionInfo();
    // 0 to 100.
    virtual float percentFull();

    // Never throws for a node that does not answer: success false, both strengths 999.
    virtual PingResponse ping();
    virtual bool sleep();
    // vexa::Error_NodeCommunication when the node never answers a ping afterwards.
    virtual void cyclePower();
    virtual void resetRadio();
    // Clamped to 11..26; then the radio is reset.
    virtual void changeFrequency(WirelessTypes::Frequency frequency);
    virtual void erase();
    virtual SetToIdleStatus setToIdle();
    virtual bool startNonSyncSampling();
    virtual bool startSyncSampling();
    virtual void clearHistogram();
    virtual AutoBalanceResult autoBalance(const ChannelMask& mask, float targetPercent);
    virtual AutoCalResult_nimbo autoCal_nimbo();
    virtual AutoCalResult_nimbo201 autoCal_nimbo201();
    virtual AutoShuntCalResult autoShuntCal(const ChannelMask& mask, const ShuntCalCmdInfo& commandInfo);
    // Failures name the location: "Failed to read the Frequency (EEPROM 90) from Node 300".
    virtual Value readEeprom(const EepromLocation& location);
    virtual uint16_t readEeprom(uint16_t location);
    virtual void writeEeprom(const EepromLocation& location, const Value& value);
    virtual void writeEeprom(uint16_t location, uint16_t value);
    virtual bool getDiagnosticInfo(std::vector<WirelessDataPoint>& points);
    virtual bool testCommunicationProtocol(WirelessTypes::CommProtocol protocol);

    void setBaseStation(const BaseStation& baseStation);
    void useGroupRead(bool useGroup);
    void readWriteRetries(uint8_t retries);
    void useEepromCache(bool useCache);
    void clearEepromCache();
    void importEepromCache(const std::map<uint16_t, uint16_t>& words);
    // The words a discovery carried, into the cache; features and tables are made again on next use.
    void importNodeDiscovery(const NodeDiscovery& discovery);
    void determineProtocols();

    uint32_t getNumSweeps();
    TimeSpan getTimeBetweenBursts();
    uint16_t getLostBeaconTimeout();
    uint16_t getExcitationVoltage();
    uint16_t getAdcVoltageRef();
    uint16_t getGainAmplifierVoltageRef();
    LinearEquation getFactoryCalibrationLinearEq(const ChannelMask& mask);
    WirelessTypes::CalCoef_Unit getFactoryCalibrationUnit(const ChannelMask& mask);
    FatigueOptions getFatigueOptions();
    HistogramOptions getHistogramOptions();
    ActivitySense getActivitySense();
    EventTriggerOptions getEventTriggerOptions();
    uint16_t getDiagnosticInterval();
    WirelessTypes::StorageLimitMode getStorageLimitMode();
    WirelessTypes::WirelessSampleRate getDerivedDataRate();
    ChannelMask getDerivedChannelMask(WirelessTypes::DerivedCategory category);
    WirelessTypes::DerivedVelocityUnit getDerivedVelocityUnit();
    ChannelMask getActiveChannels();
    std::map<WirelessChannel::ChannelId, float> poll(const ChannelMask& mask);

private:
    // The node's table for the base station's current radio protocol.
    WirelessProtocol currentProtocol(BaseStation& base);
    // Under the mutex.
    void dropFeaturesAndProtocols();

    const uint32_t m_address;
    mutable std::recursive_mutex m_mutex;
    BaseStation m_baseStation;
    NodeEepromSettings m_eepromSettings;
    std::unique_ptr<WirelessProtocol> m_protocolZynt;
    std::unique_ptr<WirelessProtocol> m_protocolZyntPlus;
    std::unique_ptr<NodeEeprom> m_eeprom;
    std::unique_ptr<NodeEepromHelper> m_eepromHelper;
    std::shared_ptr<const NodeFeatures> m_features;
};

} // namespace vexa
