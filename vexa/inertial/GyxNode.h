// The facades the backend holds for a device that speaks GYX: GyxNode and its inertial and RTK forms,
// and the displacement node. Each holds one shared GyxNode_Impl; copies share it, and it lives until
// the last copy is gone. What all of them forward alike lives once, in GyxFacade.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxNode_Impl.h"
#include "vexa/inertial/NmeaMessageFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa
{

class GyxFacade
{
public:
    explicit GyxFacade(Connection connection);
    virtual ~GyxFacade() = default;

    virtual ByteStream doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                        bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor);
    virtual GenericGyxCmdResponse doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                            bool checkSupported);

    bool ping() { return m_impl->ping(); }
    bool ping(uint64_t timeoutMs) { return m_impl->ping(timeoutMs); }
    // Asks the device; the accessors below read the node's cached copy.
    GyxDeviceInfo getDeviceInfo() { return m_impl->getDeviceInfo(); }
    GenericGyxCmdResponse runCommand(const GyxCommand& command) { return m_impl->runCommand(command); }
    // With a reply time-out of its own; the node's stays as it is.
    GenericGyxCmdResponse runCommand(const GyxCommand& command, uint64_t timeoutMs)
    {
        return m_impl->runCommand(command, timeoutMs);
    }

    Version firmwareVersion() { return m_impl->firmwareVersion(); }
    std::string modelName() { return m_impl->modelName(); }
    std::string modelNumber() { return m_impl->modelNumber(); }
    std::string serialNumber() { return m_impl->serialNumber(); }
    std::string lotNumber() { return m_impl->lotNumber(); }
    std::string deviceOptions() { return m_impl->deviceOptions(); }
    GyxNodeFeatures& features() { return m_impl->features(); }

    uint64_t timeout() const { return m_impl->timeout(); }
    void setTimeout(uint64_t milliseconds) { m_impl->setTimeout(milliseconds); }
    Timestamp lastCommunicationTime() const { return m_impl->lastCommunicationTime(); }
    std::vector<RawBytePacket> getDebugData(uint32_t waitMs) { return m_impl->getDebugData(waitMs); }

    const std::shared_ptr<GyxNode_Impl>& impl() const { return m_impl; }

protected:
    std::shared_ptr<GyxNode_Impl> m_impl;
};

class GyxNode : public GyxFacade
{
public:
    explicit GyxNode(Connection connection) : GyxFacade(std::move(connection)) {}

    virtual uint8_t getCommunicationMode() = 0;
    virtual void setCommunicationMode(uint8_t mode) = 0;

    void setToIdle() { m_impl->setToIdle(); }
    void resume() { m_impl->resume(); }
    bool cyclePower() { return m_impl->cyclePower(); }
    std::vector<uint16_t> getDescriptorSets() { return m_impl->getDescriptorSets(); }
    InterfaceControlConfig getInterfaceControl(uint8_t port) { return m_impl->getInterfaceControl(port); }
    void setInterfaceControl(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols)
    {
        m_impl->setInterfaceControl(port, inputProtocols, outputProtocols);
    }
    void sendGpsTimeUpdate(bool secondField, uint32_t value) { m_impl->sendGpsTimeUpdate(secondField, value); }

    // The model of the cached model-number text.
    GyxModel model() { return m_impl->model(); }

    uint16_t getDataRateBase(uint8_t dataClass) { return m_impl->getDataRateBase(dataClass); }
    std::vector<SampleRate> supportedSampleRates(uint8_t dataClass) { return m_impl->supportedSampleRates(dataClass); }
    GyxChannels getMessageFormat(uint8_t dataClass) { return m_impl->getMessageFormat(dataClass); }
    void setMessageFormat(uint8_t dataClass, const GyxChannels& channels)
    {
        m_impl->setMessageFormat(dataClass, channels);
    }
    void saveMessageFormat(uint8_t dataClass) { m_impl->saveMessageFormat(dataClass); }
    void pollData(uint8_t dataClass, const std::vector<uint16_t>& fields) { m_impl->pollData(dataClass, fields); }

    GpioConfiguration getGpioConfig(uint8_t pin) { return m_impl->getGpioConfig(pin); }
    void setGpioConfig(const GpioConfiguration& config) { m_impl->setGpioConfig(config); }
    OdometerConfiguration getOdometerConfig() { return m_impl->getOdometerConfig(); }
    void setOdometerConfig(const OdometerConfiguration& config) { m_impl->setOdometerConfig(config); }
    uint8_t getEventControl(uint8_t instance) { return m_impl->getEventControl(instance); }
    void setEventControl(uint8_t instance, uint8_t mode) { m_impl->setEventControl(instance, mode); }
    std::vector<EventTriggerStatus> getEventTriggerStatus(const std::vector<uint8_t>& instances)
    {
        return m_impl->getEventTriggerStatus(instances);
    }
    EventTriggerConfiguration getEventTriggerConfig(uint8_t instance)
    {
        return m_impl->getEventTriggerConfig(instance);
    }
    void setEventTriggerConfig(const EventTriggerConfiguration& config) { m_impl->setEventTriggerConfig(config); }
    EventActionConfiguration getEventActionConfig(uint8_t instance) { return m_impl->getEventActionConfig(instance); }

    // Switches a data class's continuous stream; a newer model is then resumed so that it streams at once.
    void enableDataStream(uint8_t dataClass, bool enable);
    // 0x0C10 with its two zero bytes.
    void setFactoryStreaming();
    // The NMEA sentences with the base rate of each source class; a class whose base rate cannot be
    // found leaves its sentence at base rate 0.
    std::vector<NmeaMessageFormat> getNmeaMessageFormat();
    void setNmeaMessageFormat(const std::vector<NmeaMessageFormat>& formats);

    uint32_t getUartBaudRate(uint8_t port) { return m_impl->getUartBaudRate(port); }
    void setUartBaudRate(uint32_t baudRate, uint8_t port, bool resetConnection)
    {
        m_impl->setUartBaudRate(baudRate, port, resetConnection);
    }
    void sendCommandBytesOne(SettingCommandBytes& setting) { m_impl->sendCommandBytesOne(setting); }

    DeviceState deviceState() const { return m_impl->deviceState(); }
    void setDeviceState(DeviceState state) { m_impl->setDeviceState(state); }

    // "inertial-" and the device's serial number (read from the device), sanitised.
    std::string deviceName();
    // "inertial-" + serial with every character other than letters, digits, '-', '.' and '_' made '-'.
    static std::string buildDeviceName(const std::string& serial);
};

class InertialNode : public GyxNode
{
public:
    explicit InertialNode(Connection connection) : GyxNode(std::move(connection)) {}

    // Command 0x7F10, read and write.
    uint8_t getCommunicationMode() override { return m_impl->getCommunicationMode(); }
    void setCommunicationMode(uint8_t mode) override { m_impl->setCommunicationMode(mode); }

    // Every data packet collected so far, oldest first (waits up to 10 ms when there is none); first
    // throws the read error the connection stored, if any.
    std::vector<GyxDataPacket> getDataPackets();
    // The same into a list the caller keeps: passed back emptied each time, it costs no allocation.
    void getDataPackets(std::vector<GyxDataPacket>& packets) { m_impl->getDataPackets(packets); }
};

class RTKNode : public GyxNode
{
public:
    explicit RTKNode(Connection connection) : GyxNode(std::move(connection)) {}

    // An RTK device has one mode; asking it is not needed.
    uint8_t getCommunicationMode() override { return 1; }
    void setCommunicationMode(uint8_t mode) override;

    RTKDeviceStatusFlags getDeviceStatusFlags() { return m_impl->getDeviceStatusFlags(); }
};

class DisplacementNode : public GyxFacade
{
public:
    explicit DisplacementNode(Connection connection) : GyxFacade(std::move(connection)) {}

    // The serial number, sanitised like GyxNode::buildDeviceName but without a prefix.
    std::string deviceName();

    // Every data packet collected so far, oldest first (waits up to 10 ms when there is none); first
    // throws the read error the connection stored, if any.
    void getDataPackets(std::vector<GyxDataPacket>& packets)
    {
        m_impl->connection().throwIfError();
        m_impl->getDataPackets(packets);
    }

    SampleRate getDisplacementOutputDataRate() { return m_impl->getDisplacementOutputDataRate(); }
    void setDeviceTime() { m_impl->setDeviceTime(); }
};

} // namespace vexa
