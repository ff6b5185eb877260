#include "vexa/inertial/GyxNode.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"

namespace vexa
{

namespace
{

constexpr uint8_t communicationModeSet = 0x7F;
constexpr uint8_t communicationModeField = 0x10;
constexpr uint8_t communicationModeReply = 0x90;

std::string sanitised(std::string text)
{
    Utils::sanitizeName(text);
    return text;
}

} // namespace

GyxNode::GyxNode(Connection connection) : m_impl(std::make_shared<GyxNode_Impl>(connection)) {}

ByteStream GyxNode::doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                     bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor)
{
    return m_impl->doCommandForData(descriptorSet, fieldDescriptor, payload, ackNackExpected, dataExpected,
                                    dataFieldDescriptor);
}

GenericGyxCmdResponse GyxNode::doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                         bool checkSupported)
{
    return m_impl->doCommand(response, command, checkSupported);
}

std::string GyxNode::deviceName()
{
    return buildDeviceName(m_impl->getDeviceInfo().serialNumber);
}

std::string GyxNode::buildDeviceName(const std::string& serial)
{
    return "inertial-" + sanitised(serial);
}

uint8_t InertialNode::getCommunicationMode()
{
    ByteStream payload;
    payload.append_uint8(GyxTypes::READ_BACK_CURRENT_SETTINGS);
    return m_impl
        ->doCommandForData(communicationModeSet, communicationModeField, payload, true, true, communicationModeReply)
        .read_uint8(0);
}

void InertialNode::setCommunicationMode(uint8_t mode)
{
    ByteStream payload;
    payload.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    payload.append_uint8(mode);
    m_impl->doCommandForData(communicationModeSet, communicationModeField, payload, true, false, 0);
}

std::vector<GyxDataPacket> InertialNode::getDataPackets()
{
    std::vector<GyxDataPacket> packets;
    m_impl->getDataPackets(packets);
    return packets;
}

void RTKNode::setCommunicationMode(uint8_t /*mode*/)
{
    throw Error_NotSupported("Set communication mode (0x7F10) not supported.");
}

DisplacementNode::DisplacementNode(Connection connection) : m_impl(std::make_shared<GyxNode_Impl>(connection)) {}

ByteStream DisplacementNode::doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                              bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor)
{
    return m_impl->doCommandForData(descriptorSet, fieldDescriptor, payload, ackNackExpected, dataExpected,
                                    dataFieldDescriptor);
}

GenericGyxCmdResponse DisplacementNode::doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                                  bool checkSupported)
{
    return m_impl->doCommand(response, command, checkSupported);
}

std::string DisplacementNode::deviceName()
{
    return sanitised(m_impl->getDeviceInfo().serialNumber);
}

} // namespace vexa
