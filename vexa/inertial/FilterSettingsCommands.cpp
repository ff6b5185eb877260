/*
 * Translates between the settings records and the value lists that travel on the wire. A command's
 * payload gives the values of a write and is empty for a read, while the static getResponseResult
 * picks the reply's values by position to rebuild the record. The positions on both sides have to
 * agree, so a change to one payload's order needs the same change in its decoder.
 */
#include "vexa/inertial/FilterSettingsCommands.h"

namespace vexa
{

uint8_t VehicleDynamicsMode::getResponseResult(const GenericGyxCmdResponse& response)
{
    return replyValues(response)[0].as_uint8();
}

EstimationControlOptions EstimationControlFlags::getResponseResult(const GenericGyxCmdResponse& response)
{
    return EstimationControlOptions(replyValues(response)[0].as_uint16());
}

GyxValues ExternalGNSSUpdate::payload() const
{
    // No check for a missing value as in the other payloads: this command is constructed from a
    // record and has no read form.
    const ExternalGNSSUpdateData& d = *m_value;
    return {Value(d.time),          Value(d.week),         Value(d.latitude),     Value(d.longitude), Value(d.altitude),
            Value(d.northVelocity), Value(d.eastVelocity), Value(d.downVelocity), Value(d.latUnc),    Value(d.longUnc),
            Value(d.altUnc),        Value(d.northUnc),     Value(d.eastUnc),      Value(d.downUnc)};
}

HeadingUpdateOptions HeadingUpdateControl::getResponseResult(const GenericGyxCmdResponse& response)
{
    return HeadingUpdateOptions(replyValues(response)[0].as_uint8());
}

GyxValues SetReferencePosition::payload() const
{
    if (!m_value)
        return {};
    const Position& position = m_value->position;
    return {Value(m_value->enabled), Value(position.x), Value(position.y), Value(position.z)};
}

FixedReferencePositionData SetReferencePosition::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    FixedReferencePositionData data;
    // Exactly 1 counts as enabled; any other byte reads as disabled.
    data.enabled = v[0].as_uint8() == 1;
    data.position = Position{GeometricVector::LLH_NED, v[1].as_double(), v[2].as_double(), v[3].as_double()};
    return data;
}

GyxValues FilterInitializationConfig::payload() const
{
    if (!m_value)
        return {};
    const FilterInitializationValues& v = *m_value;
    // The position goes out in single precision, unlike the fixed reference position. Near 45 a
    // float moves in steps of about 0.000004, so finer digits are lost.
    const auto single = [](double value) { return Value(static_cast<float>(value)); };
    // Thirteen values whose slots the decoder repeats: 3 to 5 attitude, 6 to 8 position, 9 to 11
    // velocity, 12 the frame.
    return {Value(uint8_t(v.autoInitialize ? 0 : 1)),
            Value(static_cast<uint8_t>(v.initialValueSource & 0xFF)),
            Value(v.autoHeadingAlignmentMethod),
            Value(v.initialAttitude.at(2)),
            Value(v.initialAttitude.at(1)),
            Value(v.initialAttitude.at(0)),
            single(v.initialPosition.x),
            single(v.initialPosition.y),
            single(v.initialPosition.z),
            Value(v.initialVelocity.x()),
            Value(v.initialVelocity.y()),
            Value(v.initialVelocity.z()),
            Value(static_cast<uint8_t>(v.referenceFrame & 0xFF))};
}

FilterInitializationValues FilterInitializationConfig::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    FilterInitializationValues values;
    values.autoInitialize = v[0].as_uint8() == 0;
    values.initialValueSource = v[1].as_uint8();
    values.autoHeadingAlignmentMethod = v[2].as_uint8();
    // Slots 3, 4, 5 hold heading, pitch, roll, but the constructor wants roll first. A reply with
    // 90, 5, 1 there becomes EulerAngles(1, 5, 90).
    values.initialAttitude = EulerAngles(v[5].as_float(), v[4].as_float(), v[3].as_float());
    // The frame comes last in the reply but is decoded before the position and velocity, because
    // both are tagged with it.
    values.referenceFrame = v[12].as_uint8();
    values.initialPosition = Position{values.referenceFrame, v[6].as_double(), v[7].as_double(), v[8].as_double()};
    values.initialVelocity = vectorFrom(v, 9, static_cast<uint8_t>(values.referenceFrame));
    return values;
}

// Name and descriptor are looked up once by id and kept in this class. The make functions return a
// GeographicSource by value, which cuts off the derived template, so nothing a command needs may
// live there.
GeographicSource::GeographicSource(uint16_t commandId, uint8_t selector, const GeographicSourceOptions& options)
    : GyxSettingsCommand(commandId, selector, GyxFamily::settings), m_options(options),
      m_dataDescriptor(gyxCommand(commandId).replyDescriptor), m_name(gyxCommand(commandId).name)
{
}

GyxValues GeographicSource::payload() const
{
    // The options are held for a read too, so the selector decides whether they are sent, not a
    // missing value.
    if (!isSet())
        return {};
    return {Value(static_cast<uint8_t>(m_options.source & 0xFF)), Value(m_options.fixed)};
}

GeographicSourceOptions GeographicSource::getResponseResult(const GenericGyxCmdResponse& response)
{
    // The declination row is used whichever source inherits this decoder, so a change to that
    // row's reply layout reaches all three.
    const GyxValues v = readGyxReply(gyxCommand(GyxTypes::EF_DECLINATION_SRC), response);
    return GeographicSourceOptions{v[0].as_uint8(), v[1].as_float()};
}

} // namespace vexa
