/*
 * Holds the facade methods whose bodies are kept out of the header. They go through the shared
 * GyxNode_Impl that the GyxFacade constructor creates, and some add a step around it: a resume
 * after a stream is switched on, base rates filled into NMEA formats, a serial number turned into
 * a device name.
 */
#include "vexa/inertial/GyxNode.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"

namespace vexa
{

namespace
{

// Takes its text by value because sanitizeName changes it in place; the caller's string stays as
// it was.
std::string sanitised(std::string text)
{
    Utils::sanitizeName(text);
    return text;
}

} // namespace

GyxFacade::GyxFacade(Connection connection) : m_impl(std::make_shared<GyxNode_Impl>(connection)) {}

ByteStream GyxFacade::doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                       bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor)
{
    return m_impl->doCommandForData(descriptorSet, fieldDescriptor, payload, ackNackExpected, dataExpected,
                                    dataFieldDescriptor);
}

GenericGyxCmdResponse GyxFacade::doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                           bool checkSupported)
{
    return m_impl->doCommand(response, command, checkSupported);
}

std::string GyxNode::deviceName()
{
    return buildDeviceName(m_impl->serialNumber());
}

void GyxNode::enableDataStream(uint8_t dataClass, bool enable)
{
    m_impl->setContinuousDataStream(dataClass, enable);
    // The resume comes after the switch, so the stream is already enabled when it runs. Switching
    // off does not resume.
    if (enable && !m_impl->features().legacyDataStreamControl())
        m_impl->resume();
}

void GyxNode::setFactoryStreaming()
{
    // The casts fix the stored type of both values, so that they go in as single bytes and not as
    // ints.
    m_impl->setGenericValues(GyxTypes::FACTORY_STREAMING, {Value(uint8_t(0)), Value(uint8_t(0))});
}

std::vector<NmeaMessageFormat> GyxNode::getNmeaMessageFormat()
{
    std::vector<NmeaMessageFormat> formats =
        NmeaMessageFormat::fromValues(m_impl->getGenericValues(GyxTypes::NMEA_MESSAGE_FORMAT));
    for (NmeaMessageFormat& format : formats)
    {
        try
        {
            // Only the base rate is replaced; the decimation stays as read from the device.
            format.rate =
                DecimatedRate(m_impl->features().baseDataRate(format.sourceDataClass), format.rate.decimation());
        }
        catch (const Error&)
        {
            // This sentence keeps base rate 0; the others are still filled in.
        }
    }
    return formats;
}

void GyxNode::setNmeaMessageFormat(const std::vector<NmeaMessageFormat>& formats)
{
    m_impl->setGenericValues(GyxTypes::NMEA_MESSAGE_FORMAT, NmeaMessageFormat::toValues(formats));
}

std::string GyxNode::buildDeviceName(const std::string& serial)
{
    return "inertial-" + sanitised(serial);
}

std::vector<GyxDataPacket> InertialNode::getDataPackets()
{
    m_impl->connection().throwIfError();
    std::vector<GyxDataPacket> packets;
    m_impl->getDataPackets(packets);
    return packets;
}

void RTKNode::setCommunicationMode(uint8_t /*mode*/)
{
    // Thrown without a word to the device, whatever the mode.
    throw Error_NotSupported("Set communication mode (0x7F10) not supported.");
}

std::string DisplacementNode::deviceName()
{
    return sanitised(m_impl->serialNumber());
}

} // namespace vexa
