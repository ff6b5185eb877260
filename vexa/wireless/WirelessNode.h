// A wireless sensor node reached through a base station: the handle the program addresses one node with.
// Copies share one WirelessNode_Impl; making a handle sends nothing. Besides its implementation's
// operations it reads the plain settings a node keeps, each one EEPROM location.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/wireless/WirelessNode_Impl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexa
{

class WirelessNode
{
public:
    WirelessNode(uint32_t nodeAddress, const BaseStation& baseStation);
    virtual ~WirelessNode() = default;

    WirelessNode(const WirelessNode&) = default;
    WirelessNode& operator=(const WirelessNode&) = default;

    // The address in decimal, made safe as a device name (Utils::sanitizeName).
    static std::string nameFromAddress(std::uint32_t nodeAddress);

    uint32_t nodeAddress() const { return m_impl->nodeAddress(); }
    WirelessNode_Impl& impl() { return *m_impl; }
    // Made on first use; a caller keeps its copy while another thread drops the node's.
    std::shared_ptr<const NodeFeatures> features() { return m_impl->features(); }
    NodeEepromHelper& eepromHelper() { return m_impl->eepromHelper(); }

    Version firmwareVersion() { return m_impl->firmwareVersion(); }
    WirelessModels::NodeModel model() { return m_impl->model(); }
    std::string serial() { return m_impl->serial(); }
    WirelessTypes::RegionCode regionCode() { return m_impl->regionCode(); }
    PingResponse ping() { return m_impl->ping(); }
    bool sleep() { return m_impl->sleep(); }
    void cyclePower() { m_impl->cyclePower(); }
    void resetRadio() { m_impl->resetRadio(); }
    void changeFrequency(WirelessTypes::Frequency frequency) { m_impl->changeFrequency(frequency); }
    float percentFull() { return m_impl->percentFull(); }
    uint16_t getNumDatalogSessions() { return m_impl->getNumDatalogSessions(); }
    SetToIdleStatus setToIdle() { return m_impl->setToIdle(); }
    void erase() { m_impl->erase(); }
    bool startSyncSampling() { return m_impl->startSyncSampling(); }
    bool startNonSyncSampling() { return m_impl->startNonSyncSampling(); }
    uint16_t readEeprom(uint16_t location) { return m_impl->readEeprom(location); }
    void writeEeprom(uint16_t location, uint16_t value) { m_impl->writeEeprom(location, value); }
    void clearEepromCache() { m_impl->clearEepromCache(); }
    void useGroupRead(bool useGroup) { m_impl->useGroupRead(useGroup); }
    void useEepromCache(bool useCache) { m_impl->useEepromCache(useCache); }
    void setBaseStation(const BaseStation& baseStation) { m_impl->setBaseStation(baseStation); }

    AutoBalanceResult autoBalance(const ChannelMask& mask, float targetPercent)
    {
        return m_impl->autoBalance(mask, targetPercent);
    }
    AutoCalResult_nimbo autoCal_nimbo() { return m_impl->autoCal_nimbo(); }
    AutoCalResult_nimbo201 autoCal_nimbo201() { return m_impl->autoCal_nimbo201(); }
    AutoShuntCalResult autoShuntCal(const ChannelMask& mask, const ShuntCalCmdInfo& info)
    {
        return m_impl->autoShuntCal(mask, info);
    }
    std::map<WirelessChannel::ChannelId, float> poll(const ChannelMask& mask) { return m_impl->poll(mask); }
    bool getDiagnosticInfo(std::vector<WirelessDataPoint>& points) { return m_impl->getDiagnosticInfo(points); }

    WirelessTypes::Frequency frequency();
    // Stored values above 6 read as 0.
    WirelessTypes::DefaultMode getDefaultMode();
    uint16_t getInactivityTimeout();
    ChannelMask getActiveChannels() { return m_impl->getActiveChannels(); }
    WirelessTypes::DataFormat getDataFormat();
    WirelessTypes::DataCollectionMethod getDataCollectionMethod();
    uint16_t getGaugeResistance();
    uint16_t getNumActiveGauges();
    float getLowBatteryThreshold();
    uint16_t getHardwareOffset(const ChannelMask& mask);
    uint16_t getLowPassFilter(const ChannelMask& mask);
    uint16_t getHighPassFilter(const ChannelMask& mask);
    float getGaugeFactor(const ChannelMask& mask);
    LinearEquation getLinearEquation(const ChannelMask& mask);
    bool getAltCommProtocolFlag();

private:
    Value readGroupSetting(WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask);

    std::shared_ptr<WirelessNode_Impl> m_impl;
};

} // namespace vexa
