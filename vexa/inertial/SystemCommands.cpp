/*
 * Builds the packets for ports, communication mode, output rate and time, and reads replies. Most
 * builders pass a selector and the parameter values to packet(), while the status word request has
 * no selector and is built from the row's id alone. InterfaceControl decodes its reply through the
 * table row; the other readers take a value straight from the start of the reply data.
 */
#include "vexa/inertial/SystemCommands.h"

namespace vexa
{

namespace
{

// The byte sent after the selector, telling which half of the GPS time the following uint32 holds.
enum GpsTimeField : uint8_t
{
    weekField = 1,
    secondsField = 2
};

} // namespace

ByteStream InterfaceControl::buildGetCommand(uint8_t port)
{
    return packet(GyxTypes::READ_BACK_CURRENT_SETTINGS, {Value(port)});
}

ByteStream InterfaceControl::buildSetCommand(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(port), Value(inputProtocols), Value(outputProtocols)});
}

InterfaceControlConfig InterfaceControl::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = readGyxReply(row, response);
    // A port byte of 0x21 gives type 2 and number 1.
    const uint8_t port = v[0].as_uint8();
    return InterfaceControlConfig{static_cast<uint8_t>(port >> 4), static_cast<uint8_t>(port & 0x0F), v[1].as_uint32(),
                                  v[2].as_uint32()};
}

ByteStream CommunicationMode::buildGetCommand()
{
    return packet(GyxTypes::READ_BACK_CURRENT_SETTINGS, {Value(uint8_t(0))});
}

ByteStream CommunicationMode::buildSetCommand(uint8_t mode)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(mode)});
}

uint8_t CommunicationMode::getResponseResult(const GenericGyxCmdResponse& response)
{
    return response.data().read_uint8(0);
}

ByteStream GPSTimeUpdate::buildWeekCommand(uint32_t week)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(uint8_t(weekField)), Value(week)});
}

ByteStream GPSTimeUpdate::buildSecondsCommand(uint32_t seconds)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(uint8_t(secondsField)), Value(seconds)});
}

// The two flags change places on the way to GyxReplyPattern, which is given dataExpected before
// ackExpected; both are bool, so mixing them up would still compile.
GPSTimeUpdate::Response::Response(std::weak_ptr<ResponseCollector> collector, bool ackExpected, bool dataExpected,
                                  uint8_t dataFieldDescriptor)
    : GyxReplyPattern(std::move(collector), row, dataExpected, ackExpected), m_dataFieldDescriptor(dataFieldDescriptor)
{
}

ByteStream DisplacementOutputDataRate::buildGetCommand()
{
    return packet(GyxTypes::READ_BACK_CURRENT_SETTINGS);
}

SampleRate DisplacementOutputDataRate::getResponseResult(const GenericGyxCmdResponse& response)
{
    return SampleRate(SampleRate::rateType_hertz, response.data().read_uint32(0));
}

ByteStream DeviceTime::buildSetCommand(uint64_t time)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(time)});
}

ByteStream DeviceStatusFlags::buildGetCommand()
{
    return GyxPacketBuilder::buildCommand(row.id);
}

RTKDeviceStatusFlags DeviceStatusFlags::getResponseResult(const GenericGyxCmdResponse& response)
{
    return RTKDeviceStatusFlags(response.data());
}

} // namespace vexa
