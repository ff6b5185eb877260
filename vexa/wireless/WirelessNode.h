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

// The inline members forward to the implementation, while those defined in the .cpp read EEPROM
// through eepromHelper(). Since the working state sits in the implementation, a change of cache
// use, retries or base station made through one handle also acts on its copies.
class WirelessNode
{
public:
    // Creates a new implementation on each call: two handles built separately for one address
    // share nothing, so copy a handle where shared state is wanted.
    WirelessNode(uint32_t nodeAddress, const BaseStation& baseStation);
    // Virtual, so that a derived node type can be destroyed through a WirelessNode pointer.
    virtual ~WirelessNode() = default;

    // Declaring the copy operations and the destructor suppresses the implicit moves, so std::move
    // on a handle copies it. The source keeps its implementation, and m_impl is never null, which
    // is why the forwarding members use it without a check.
    WirelessNode(const WirelessNode&) = default;
    WirelessNode& operator=(const WirelessNode&) = default;

    // The address in decimal, made safe as a device name (Utils::sanitizeName).
    static std::string nameFromAddress(std::uint32_t nodeAddress);

    // Usable on a const handle. The operations below are non-const, so code that holds a const
    // WirelessNode& has to copy the handle to call them.
    uint32_t nodeAddress() const { return m_impl->nodeAddress(); }
    // The reference gives no share of ownership: it is good as long as some handle still holds
    // this implementation.
    WirelessNode_Impl& impl() { return *m_impl; }
    // Made on first use; a caller keeps its copy while another thread drops the node's.
    std::shared_ptr<const NodeFeatures> features() { return m_impl->features(); }
    // Returned by reference, unlike features(), so the caller holds no share in the helper and
    // must not keep it beyond the node's handles.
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
    // Gives the raw 16-bit word at the location; a setting wider than one word, or stored in
    // another form, is read through its own getter or eepromHelper().
    uint16_t readEeprom(uint16_t location) { return m_impl->readEeprom(location); }
    // Takes a bare word and knows nothing of options; the checks of a setting against the node's
    // features are made in WirelessNodeConfig::applyEeprom.
    void writeEeprom(uint16_t location, uint16_t value) { m_impl->writeEeprom(location, value); }
    void clearEepromCache() { m_impl->clearEepromCache(); }
    void useGroupRead(bool useGroup) { m_impl->useGroupRead(useGroup); }
    void useEepromCache(bool useCache) { m_impl->useEepromCache(useCache); }
    // Redirects the handles that share this implementation together, so no copy is left talking
    // through the previous base station.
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
    // Keyed by channel id, not by channel number. Being a std::map, the result holds one value per
    // id, in ascending id order.
    std::map<WirelessChannel::ChannelId, float> poll(const ChannelMask& mask) { return m_impl->poll(mask); }
    // The points are delivered through the caller's vector, so the return value and the vector
    // have to be looked at together.
    bool getDiagnosticInfo(std::vector<WirelessDataPoint>& points) { return m_impl->getDiagnosticInfo(points); }
    bool testCommunicationProtocol(WirelessTypes::CommProtocol protocol)
    {
        return m_impl->testCommunicationProtocol(protocol);
    }
    void readWriteRetries(uint8_t retries) { m_impl->readWriteRetries(retries); }
    // The map can hold one word per key, so the imported set cannot contain two values for the
    // same entry.
    void importEepromCache(const std::map<uint16_t, uint16_t>& words) { m_impl->importEepromCache(words); }

    // The implementation's getters of settings only some models have.
    uint32_t getNumSweeps() { return m_impl->getNumSweeps(); }
    TimeSpan getTimeBetweenBursts() { return m_impl->getTimeBetweenBursts(); }
    uint16_t getLostBeaconTimeout() { return m_impl->getLostBeaconTimeout(); }
    // A plain word here, where WirelessNodeConfig holds the same setting as
    // WirelessTypes::Voltage; convert before comparing the two.
    uint16_t getExcitationVoltage() { return m_impl->getExcitationVoltage(); }
    uint16_t getAdcVoltageRef() { return m_impl->getAdcVoltageRef(); }
    uint16_t getGainAmplifierVoltageRef() { return m_impl->getGainAmplifierVoltageRef(); }
    // Separate from getLinearEquation, which reads the equation that the helper finds for the
    // mask.
    LinearEquation getFactoryCalibrationLinearEq(const ChannelMask& mask)
    {
        return m_impl->getFactoryCalibrationLinearEq(mask);
    }
    WirelessTypes::CalCoef_Unit getFactoryCalibrationUnit(const ChannelMask& mask)
    {
        return m_impl->getFactoryCalibrationUnit(mask);
    }
    FatigueOptions getFatigueOptions() { return m_impl->getFatigueOptions(); }
    HistogramOptions getHistogramOptions() { return m_impl->getHistogramOptions(); }
    ActivitySense getActivitySense() { return m_impl->getActivitySense(); }
    EventTriggerOptions getEventTriggerOptions() { return m_impl->getEventTriggerOptions(); }
    uint16_t getDiagnosticInterval() { return m_impl->getDiagnosticInterval(); }
    WirelessTypes::StorageLimitMode getStorageLimitMode() { return m_impl->getStorageLimitMode(); }
    WirelessTypes::WirelessSampleRate getDerivedDataRate() { return m_impl->getDerivedDataRate(); }
    ChannelMask getDerivedChannelMask(WirelessTypes::DerivedCategory category)
    {
        return m_impl->getDerivedChannelMask(category);
    }
    WirelessTypes::DerivedVelocityUnit getDerivedVelocityUnit() { return m_impl->getDerivedVelocityUnit(); }

    WirelessTypes::Frequency frequency();
    // Stored values above 6 read as 0.
    WirelessTypes::DefaultMode getDefaultMode();
    uint16_t getInactivityTimeout();
    // Goes through the implementation, unlike its neighbours, which read their map location
    // directly.
    ChannelMask getActiveChannels() { return m_impl->getActiveChannels(); }
    WirelessTypes::DataFormat getDataFormat();
    WirelessTypes::DataCollectionMethod getDataCollectionMethod();
    uint16_t getGaugeResistance();
    uint16_t getNumActiveGauges();
    float getLowBatteryThreshold();
    // The node-wide filter word (the CFC filter where a model has one) and the sensor output mode.
    uint16_t getAntiAliasingFilter();
    uint16_t getSensorMode();
    // From here on, a mask names a channel group: setting and mask together select the EEPROM
    // location, so pass the mask of a group that the node's features define.
    uint16_t getHardwareOffset(const ChannelMask& mask);
    uint16_t getChannelAntiAliasingFilter(const ChannelMask& mask);
    uint16_t getLowPassFilter(const ChannelMask& mask);
    uint16_t getHighPassFilter(const ChannelMask& mask);
    uint16_t getDebounceFilter(const ChannelMask& mask);
    bool getPullUpResistor(const ChannelMask& mask);
    float getGaugeFactor(const ChannelMask& mask);
    uint16_t getFilterSettlingTime(const ChannelMask& mask);
    uint16_t getThermocoupleType(const ChannelMask& mask);
    LinearEquation getLinearEquation(const ChannelMask& mask);
    bool getAltCommProtocolFlag();

private:
    // Returns the Value unconverted. The caller picks as_uint16 or as_float and must match the
    // form in which that setting is stored.
    Value readGroupSetting(WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask);

    // Shared by the copies of this handle; the last one to go destroys the implementation.
    std::shared_ptr<WirelessNode_Impl> m_impl;
};

} // namespace vexa
