#include "vexa/inertial/GyxNode_Impl.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/SystemCommands.h"

#include <algorithm>

namespace vexa
{

GyxNode_Impl::GyxNode_Impl(const Connection& connection)
    : m_connection(connection), m_responseCollector(std::make_shared<ResponseCollector>(m_connection))
{
    m_packetCollector.setCallback([this] { m_deviceState = DeviceState::sampling; });
    m_parser = std::make_unique<GyxParser>(m_packetCollector, m_responseCollector, m_rawBytePacketCollector);
    // Last: from here on the data thread may call in.
    m_connection.registerParser([this](DataBuffer& data) { parseData(data); });
}

GyxNode_Impl::~GyxNode_Impl()
{
    try
    {
        m_connection.unregisterParser();
    }
    catch (...)
    {
        // A connection that is already gone runs no callback either.
    }
}

void GyxNode_Impl::parseData(DataBuffer& data)
{
    m_parser->parse(data);
    m_lastCommunicationNs = Utils::getCurrentSystemTime();
    const uint32_t consumed = data.readPosition();
    data.compact();
    if (consumed > 0)
        m_responseCollector->adjustMinBytePositions(consumed);
}

void GyxNode_Impl::recordSent(const ByteStream& command)
{
    m_rawBytePacketCollector.addRawBytePacket(RawBytePacket{COMMAND_PACKET, FROM_SEND, command});
}

GenericGyxCmdResponse GyxNode_Impl::exchange(GenericGyxCommand::Response& response, const ByteStream& command)
{
    m_connection.write(command);
    response.wait(m_timeoutMs);
    GenericGyxCmdResponse result = response.result();
    result.throwIfFailed();
    return result;
}

GenericGyxCmdResponse GyxNode_Impl::doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                              bool checkSupported)
{
    recordSent(command);
    response.setResponseCollector(m_responseCollector);
    response.activate();
    if (checkSupported && !supportsCommand(response.commandId()))
        throw Error_NotSupported("The command (" + std::to_string(response.commandId()) + ") is not supported.");
    return exchange(response, command);
}

ByteStream GyxNode_Impl::doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                          bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor)
{
    const auto commandId = static_cast<uint16_t>((descriptorSet << 8) | fieldDescriptor);
    GenericGyxCommand::Response response(commandId, ackNackExpected, dataExpected, "", dataFieldDescriptor,
                                         m_responseCollector);
    response.activate();
    const ByteStream command = GyxPacketBuilder::buildCommand(commandId, payload);
    recordSent(command);
    return exchange(response, command).data();
}

GenericGyxCmdResponse GyxNode_Impl::send(GenericGyxCommand::Response& response, const ByteStream& command)
{
    const GyxCommandRow* row = findGyxCommand(response.commandId());
    return doCommand(response, command, row == nullptr || row->supportCheck);
}

GenericGyxCmdResponse GyxNode_Impl::runCommand(const GyxCommand& command)
{
    const std::shared_ptr<GenericGyxCommand::Response> response = command.createResponse(m_responseCollector);
    ByteStream bytes;
    command.serialize(bytes);
    return send(*response, bytes);
}

uint8_t GyxNode_Impl::getCommunicationMode()
{
    CommunicationMode::Response response(m_responseCollector, true);
    return CommunicationMode::getResponseResult(send(response, CommunicationMode::buildGetCommand()));
}

void GyxNode_Impl::setCommunicationMode(uint8_t mode)
{
    CommunicationMode::Response response(m_responseCollector, false);
    send(response, CommunicationMode::buildSetCommand(mode));
    resetNodeInfo();
}

InterfaceControlConfig GyxNode_Impl::getInterfaceControl(uint8_t port)
{
    InterfaceControl::Response response(m_responseCollector, true);
    return InterfaceControl::getResponseResult(send(response, InterfaceControl::buildGetCommand(port)));
}

void GyxNode_Impl::setInterfaceControl(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols)
{
    InterfaceControl::Response response(m_responseCollector, false);
    send(response, InterfaceControl::buildSetCommand(port, inputProtocols, outputProtocols));
    resetNodeInfo();
}

void GyxNode_Impl::setInterfaceControlFrom(const InterfaceControlConfig& config)
{
    setInterfaceControl(config.portByte(), config.inputProtocols, config.outputProtocols);
}

void GyxNode_Impl::sendGpsTimeUpdate(bool secondField, uint32_t value)
{
    GPSTimeUpdate::Response response(m_responseCollector, true, false, secondField ? 0x85 : 0x84);
    send(response, secondField ? GPSTimeUpdate::buildSecondsCommand(value) : GPSTimeUpdate::buildWeekCommand(value));
}

SampleRate GyxNode_Impl::getDisplacementOutputDataRate()
{
    DisplacementOutputDataRate::Response response(m_responseCollector, true);
    return DisplacementOutputDataRate::getResponseResult(send(response, DisplacementOutputDataRate::buildGetCommand()));
}

void GyxNode_Impl::setDeviceTime()
{
    setDeviceTimeTo(Utils::getCurrentSystemTime());
}

void GyxNode_Impl::setDeviceTimeTo(uint64_t nanoseconds)
{
    DeviceTime::Response response(m_responseCollector, false);
    send(response, DeviceTime::buildSetCommand(nanoseconds));
}

RTKDeviceStatusFlags GyxNode_Impl::getDeviceStatusFlags()
{
    DeviceStatusFlags::Response response(m_responseCollector);
    return DeviceStatusFlags::getResponseResult(send(response, DeviceStatusFlags::buildGetCommand()));
}

void GyxNode_Impl::resetNodeInfo()
{
    std::lock_guard<std::mutex> lock(m_descriptorMutex);
    m_descriptors.reset();
}

GyxDeviceInfo GyxNode_Impl::getDeviceInfo()
{
    GetDeviceInfo::Response response(m_responseCollector);
    GyxDeviceInfo info = GetDeviceInfo::readDeviceInfo(send(response, GetDeviceInfo::buildCommand()));
    // Devices pad the 16-byte texts at the end; the padding is no part of a name or serial number.
    for (std::string* text :
         {&info.modelName, &info.modelNumber, &info.serialNumber, &info.lotNumber, &info.deviceOptions})
        text->erase(text->find_last_not_of(" \t\f\v\n\r") + 1);
    return info;
}

std::vector<uint16_t> GyxNode_Impl::getDescriptorSets()
{
    GetDeviceDescriptorSets::Response response(m_responseCollector);
    std::vector<uint16_t> descriptors =
        GetDeviceDescriptorSets::getResponseResult(send(response, GetDeviceDescriptorSets::buildCommand()));
    if (std::find(descriptors.begin(), descriptors.end(), GyxTypes::GET_EXT_DESCRIPTOR_SETS) != descriptors.end())
    {
        GetExtendedDeviceDescriptorSets::Response extended(m_responseCollector);
        const std::vector<uint16_t> more = GetExtendedDeviceDescriptorSets::getResponseResult(
            send(extended, GetExtendedDeviceDescriptorSets::buildCommand()));
        descriptors.insert(descriptors.end(), more.begin(), more.end());
    }
    return descriptors;
}

bool GyxNode_Impl::supportsCommand(uint16_t commandId)
{
    std::lock_guard<std::mutex> lock(m_descriptorMutex);
    if (!m_descriptors)
        m_descriptors = getDescriptorSets();
    return std::find(m_descriptors->begin(), m_descriptors->end(), commandId) != m_descriptors->end();
}

bool GyxNode_Impl::ping()
{
    Ping::Response response(m_responseCollector);
    try
    {
        return send(response, Ping::buildCommand()).success();
    }
    catch (const Error_GyxCmdFailed&)
    {
        return false;
    }
    catch (const Error_Communication&)
    {
        return false;
    }
}

void GyxNode_Impl::setToIdle()
{
    Gyx_SetToIdle::Response response(m_responseCollector);
    send(response, Gyx_SetToIdle::buildCommand());
    m_deviceState = DeviceState::idle;
}

void GyxNode_Impl::resume()
{
    Resume::Response response(m_responseCollector);
    send(response, Resume::buildCommand());
}

bool GyxNode_Impl::cyclePower()
{
    CyclePower::Response response(m_responseCollector);
    try
    {
        return send(response, CyclePower::buildCommand()).success();
    }
    catch (const Error_GyxCmdFailed&)
    {
        return false;
    }
    catch (const Error_Communication&)
    {
        return false;
    }
}

Timestamp GyxNode_Impl::lastCommunicationTime() const
{
    const uint64_t nanoseconds = m_lastCommunicationNs;
    if (nanoseconds == 0)
        throw Error_NoData("The Inertial Node has not yet been communicated with.");
    return Timestamp(nanoseconds, Timestamp::EPOCH_UNIX);
}

std::vector<RawBytePacket> GyxNode_Impl::getDebugData(uint32_t waitMs)
{
    m_connection.throwIfError();
    std::vector<RawBytePacket> packets;
    m_rawBytePacketCollector.getRawBytePackets(packets, waitMs);
    return packets;
}

void GyxNode_Impl::getDataPackets(std::vector<GyxDataPacket>& packets)
{
    m_packetCollector.getDataPackets(packets);
}

} // namespace vexa
