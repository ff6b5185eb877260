#include "vexa/inertial/FilterCommands.h"

#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxTypes.h"

namespace vexa
{

namespace
{

constexpr uint16_t resetFilterId = 0x0D01;
constexpr uint16_t initialAttitudeId = 0x0D02;
constexpr uint16_t initialHeadingId = 0x0D03;
constexpr uint16_t frameTransformationId = 0x0D11;
constexpr uint16_t frameOffsetId = 0x0D12;
constexpr uint16_t antennaOffsetId = 0x0D13;
constexpr uint16_t autoInitializationId = 0x0D19;
constexpr uint16_t velocityZuptId = 0x0D1E;
constexpr uint16_t angularRateZuptId = 0x0D20;
constexpr uint16_t tareOrientationId = 0x0D21;
constexpr uint16_t altitudeAidId = 0x0D47;
constexpr uint16_t pitchRollAidId = 0x0D4B;
constexpr uint16_t assistedFixId = 0x0C23;

ByteStream readCommand(uint16_t commandId)
{
    ByteStream data;
    data.append_uint8(GyxTypes::READ_BACK_CURRENT_SETTINGS);
    return GyxPacketBuilder::buildCommand(commandId, data);
}

ByteStream writeByte(uint16_t commandId, uint8_t value)
{
    ByteStream data;
    data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    data.append_uint8(value);
    return GyxPacketBuilder::buildCommand(commandId, data);
}

ByteStream writeFloats(uint16_t commandId, bool withSelector, std::initializer_list<float> values)
{
    ByteStream data;
    if (withSelector)
        data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    for (float value : values)
        data.append_float(value);
    return GyxPacketBuilder::buildCommand(commandId, data);
}

ByteStream writeZupt(uint16_t commandId, const ZUPTSettings& settings)
{
    ByteStream data;
    data.append_uint8(GyxTypes::USE_NEW_SETTINGS);
    data.append_uint8(settings.enabled ? 1 : 0);
    data.append_float(settings.threshold);
    return GyxPacketBuilder::buildCommand(commandId, data);
}

} // namespace

ByteStream ResetFilter::buildCommand()
{
    return GyxPacketBuilder::buildCommand(resetFilterId);
}

ResetFilter::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), resetFilterId, "Reset Filter", false, 0)
{
}

ByteStream SetInitialAttitude::buildCommand(const EulerAngles& attitude)
{
    return writeFloats(initialAttitudeId, false, {attitude.at(0), attitude.at(1), attitude.at(2)});
}

SetInitialAttitude::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), initialAttitudeId, "Set Initial Attitude", false, 0)
{
}

ByteStream SetInitialHeading::buildCommand(float heading)
{
    return writeFloats(initialHeadingId, false, {heading});
}

SetInitialHeading::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : GyxReplyPattern(std::move(collector), initialHeadingId, "Set Initial Heading", false, 0)
{
}

ByteStream AutoInitializeControl::buildGetCommand()
{
    return readCommand(autoInitializationId);
}

ByteStream AutoInitializeControl::buildSetCommand(bool enable)
{
    return writeByte(autoInitializationId, enable);
}

bool AutoInitializeControl::getResponseResult(const GenericGyxCmdResponse& response)
{
    return response.data().read_uint8(0) == 1;
}

AutoInitializeControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), autoInitializationId, "Auto-Initialization Control", dataExpected, 0x88)
{
}

ByteStream AltitudeAidControl::buildGetCommand()
{
    return readCommand(altitudeAidId);
}

ByteStream AltitudeAidControl::buildSetCommand(bool enable)
{
    return writeByte(altitudeAidId, enable);
}

AltitudeAidControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), altitudeAidId, "Altitude Aid Control", dataExpected, 0xB7)
{
}

ByteStream PitchRollAidControl::buildGetCommand()
{
    return readCommand(pitchRollAidId);
}

ByteStream PitchRollAidControl::buildSetCommand(bool enable)
{
    return writeByte(pitchRollAidId, enable);
}

PitchRollAidControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), pitchRollAidId, "Pitch/Roll Aid Control", dataExpected, 0xBB)
{
}

ByteStream VelocityZUPTControl::buildGetCommand()
{
    return readCommand(velocityZuptId);
}

ByteStream VelocityZUPTControl::buildSetCommand(const ZUPTSettings& settings)
{
    return writeZupt(velocityZuptId, settings);
}

ZUPTSettings VelocityZUPTControl::getResponseResult(const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    ZUPTSettings settings;
    settings.enabled = data.read_uint8() == 1;
    settings.threshold = data.read_float();
    return settings;
}

VelocityZUPTControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), velocityZuptId, "Velocity ZUPT Control", dataExpected, 0x8D)
{
}

ByteStream AngularRateZUPTControl::buildGetCommand()
{
    return readCommand(angularRateZuptId);
}

ByteStream AngularRateZUPTControl::buildSetCommand(const ZUPTSettings& settings)
{
    return writeZupt(angularRateZuptId, settings);
}

AngularRateZUPTControl::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), angularRateZuptId, "Angular Rate ZUPT Control", dataExpected, 0x8E)
{
}

ByteStream TareOrientation::buildSetCommand(bool first, bool second, bool third)
{
    const auto mask = static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0));
    return writeByte(tareOrientationId, mask);
}

TareOrientation::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), tareOrientationId, "Tare Orientation", dataExpected, 0xF1)
{
}

ByteStream SensorToVehicFrameTrans::buildGetCommand()
{
    return readCommand(frameTransformationId);
}

ByteStream SensorToVehicFrameTrans::buildSetCommand(const EulerAngles& angles)
{
    return writeFloats(frameTransformationId, true, {angles.at(0), angles.at(1), angles.at(2)});
}

EulerAngles SensorToVehicFrameTrans::getResponseResult(const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    const float roll = data.read_float();
    const float pitch = data.read_float();
    const float heading = data.read_float();
    return EulerAngles(roll, pitch, heading);
}

SensorToVehicFrameTrans::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), frameTransformationId, "Sensor to Vehicle Frame Transformation",
                      dataExpected, 0x81)
{
}

ByteStream SensorToVehicFrameOffset::buildGetCommand()
{
    return readCommand(frameOffsetId);
}

ByteStream SensorToVehicFrameOffset::buildSetCommand(const GeometricVector& offset)
{
    return writeFloats(frameOffsetId, true, {offset.x, offset.y, offset.z});
}

GeometricVector SensorToVehicFrameOffset::getResponseResult(const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    const float x = data.read_float();
    const float y = data.read_float();
    const float z = data.read_float();
    return GeometricVector(x, y, z, GeometricVector::ECEF);
}

SensorToVehicFrameOffset::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), frameOffsetId, "Sensor to Vehicle Frame Offset", dataExpected, 0x82)
{
}

ByteStream AntennaOffset::buildGetCommand()
{
    return readCommand(antennaOffsetId);
}

ByteStream AntennaOffset::buildSetCommand(const GeometricVector& offset)
{
    return writeFloats(antennaOffsetId, true, {offset.x, offset.y, offset.z});
}

AntennaOffset::Response::Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected)
    : GyxReplyPattern(std::move(collector), antennaOffsetId, "Antenna Offset", dataExpected, 0x83)
{
}

ByteStream GNSS_AssistedFixControl::buildGetCommand()
{
    return readCommand(assistedFixId);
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
