#include "vexa/inertial/FilterCommands.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxTypes.h"

namespace vexa
{

namespace
{

constexpr uint16_t assistedFixId = 0x0C23;

} // namespace

ByteStream SetInitialAttitude::buildCommand(const EulerAngles& attitude)
{
    return GyxPacketBuilder::buildCommand(GyxCommandTraits::SetInitialAttitude::id,
                                          GyxPayload::floats(false, {attitude.at(0), attitude.at(1), attitude.at(2)}));
}

ByteStream SetInitialHeading::buildCommand(float heading)
{
    return GyxPacketBuilder::buildCommand(GyxCommandTraits::SetInitialHeading::id,
                                          GyxPayload::floats(false, {heading}));
}

ByteStream TareOrientation::buildSetCommand(bool first, bool second, bool third)
{
    const auto mask = static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0));
    return GyxPacketBuilder::buildCommand(GyxCommandTraits::TareOrientation::id,
                                          GyxPayload::selectorAndByte(GyxTypes::USE_NEW_SETTINGS, mask));
}

ByteStream SensorToVehicFrameTrans::buildGetCommand()
{
    return GyxPacketBuilder::buildCommand(GyxCommandTraits::SensorToVehicFrameTrans::id,
                                          GyxPayload::selector(GyxTypes::READ_BACK_CURRENT_SETTINGS));
}

ByteStream SensorToVehicFrameTrans::buildSetCommand(const EulerAngles& angles)
{
    return GyxPacketBuilder::buildCommand(GyxCommandTraits::SensorToVehicFrameTrans::id,
                                          GyxPayload::floats(true, {angles.at(0), angles.at(1), angles.at(2)}));
}

EulerAngles SensorToVehicFrameTrans::getResponseResult(const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    const float roll = data.read_float();
    const float pitch = data.read_float();
    const float heading = data.read_float();
    return EulerAngles(roll, pitch, heading);
}

ByteStream GNSS_AssistedFixControl::buildGetCommand()
{
    return GyxPacketBuilder::buildCommand(assistedFixId, GyxPayload::selector(GyxTypes::READ_BACK_CURRENT_SETTINGS));
}

ByteStream GNSS_AssistedFixControl::buildSetCommand(bool enable)
{
    ByteStream data;
    data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    data.append_uint8(enable ? 1 : 0);
    data.append_uint8(0xFF);
    return GyxPacketBuilder::buildCommand(assistedFixId, data);
}

GNSS_AssistedFixControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool ackExpected,
                                            bool dataExpected)
    : GyxReplyPattern(std::move(collector), assistedFixId, "GNSS_AssistedFixControl", dataExpected, 0xA2, ackExpected)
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
