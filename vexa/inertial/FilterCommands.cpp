/*
 * Builds the packets of the fixed filter and mounting commands and decodes two of their replies.
 * Each builder lists its arguments as values in wire order; commands with a selector pass it in
 * front, and a read sends the selector alone. The reply then goes to the decoder of the same
 * class, which relies on the order its set builder uses.
 */
#include "vexa/inertial/FilterCommands.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxTypes.h"

namespace vexa
{

ByteStream SetInitialAttitude::buildCommand(const EulerAngles& attitude)
{
    return gyxCommandPacket(row, {Value(attitude.at(0)), Value(attitude.at(1)), Value(attitude.at(2))});
}

ByteStream SetInitialHeading::buildCommand(float heading)
{
    return gyxCommandPacket(row, {Value(heading)});
}

ByteStream TareOrientation::buildSetCommand(bool first, bool second, bool third)
{
    // First and third set give 1 | 4 = 5. With no axis set the mask is 0 and the command is still
    // built.
    const auto mask = static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0));
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(mask)});
}

ByteStream SensorToVehicFrameTrans::buildGetCommand()
{
    return packet(GyxTypes::READ_BACK_CURRENT_SETTINGS);
}

ByteStream SensorToVehicFrameTrans::buildSetCommand(const EulerAngles& angles)
{
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(angles.at(0)), Value(angles.at(1)), Value(angles.at(2))});
}

EulerAngles SensorToVehicFrameTrans::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues values = readGyxReply(row, response);
    return EulerAngles(values[0].as_float(), values[1].as_float(), values[2].as_float());
}

ByteStream GNSS_AssistedFixControl::buildGetCommand()
{
    return packet(GyxTypes::READ_BACK_CURRENT_SETTINGS);
}

ByteStream GNSS_AssistedFixControl::buildSetCommand(bool enable)
{
    // The cast keeps the trailing value a single byte; a bare 0xFF would be an int.
    return packet(GyxTypes::USE_NEW_SETTINGS, {Value(enable), Value(uint8_t(0xFF))});
}

// The base class takes the data flag before the ACK flag, the reverse of this constructor, so the
// two swap places here.
GNSS_AssistedFixControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool ackExpected,
                                            bool dataExpected)
    : GyxReplyPattern(std::move(collector), row, dataExpected, ackExpected)
{
}

bool GNSS_AssistedFixControl::Response::parseData() const
{
    switch (result().data().read_uint8(0))
    {
    case 0:
        return false;
    case 1:
        return true;
    default:
        throw Error_GyxCmdFailed();
    }
}

} // namespace vexa
