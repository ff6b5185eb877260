// The estimation-filter and mounting GYX commands with fixed builders (floats are IEEE single,
// big-endian):
//
//   command                   id      payloads                                 reply data field
//   ResetFilter               0x0D01  -                                        none
//   SetInitialAttitude        0x0D02  roll, pitch, heading                     none
//   SetInitialHeading         0x0D03  heading                                  none
//   SensorToVehicFrameTrans   0x0D11  get 02; set 01 roll pitch heading        0x81 when asked
//   SensorToVehicFrameOffset  0x0D12  get 02; set 01 x y z                     0x82 when asked
//   AntennaOffset             0x0D13  as 0x0D12                                0x83 when asked
//   AutoInitializeControl     0x0D19  get 02; set 01 enable                    0x88 when asked
//   VelocityZUPTControl       0x0D1E  get 02; set 01 enable threshold          0x8D when asked
//   AngularRateZUPTControl    0x0D20  as 0x0D1E                                0x8E when asked
//   TareOrientation           0x0D21  set 01 axis mask                         none
//   AltitudeAidControl        0x0D47  as 0x0D19                                0xB7 when asked
//   PitchRollAidControl       0x0D4B  as 0x0D19                                0xBB when asked
//   GNSS_AssistedFixControl   0x0C23  get 02; set 01 flag FF                   0xA2
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/inertial/GyxCommandFamilies.h"
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/InertialTypes.h"

#include <memory>

namespace vexa
{

namespace GyxCommandTraits
{
struct ResetFilter
{
    static constexpr uint16_t id = 0x0D01;
    static constexpr const char* name = "Reset Filter";
};
struct SetInitialAttitude
{
    static constexpr uint16_t id = 0x0D02;
    static constexpr const char* name = "Set Initial Attitude";
};
struct SetInitialHeading
{
    static constexpr uint16_t id = 0x0D03;
    static constexpr const char* name = "Set Initial Heading";
};
struct SensorToVehicFrameTrans
{
    static constexpr uint16_t id = 0x0D11;
    static constexpr const char* name = "Sensor to Vehicle Frame Transformation";
    static constexpr uint8_t replyDescriptor = 0x81;
};
struct SensorToVehicFrameOffset
{
    static constexpr uint16_t id = 0x0D12;
    static constexpr const char* name = "Sensor to Vehicle Frame Offset";
    static constexpr uint8_t replyDescriptor = 0x82;
};
struct AntennaOffset
{
    static constexpr uint16_t id = 0x0D13;
    static constexpr const char* name = "Antenna Offset";
    static constexpr uint8_t replyDescriptor = 0x83;
};
struct AutoInitializeControl
{
    static constexpr uint16_t id = 0x0D19;
    static constexpr const char* name = "Auto-Initialization Control";
    static constexpr uint8_t replyDescriptor = 0x88;
};
struct VelocityZUPTControl
{
    static constexpr uint16_t id = 0x0D1E;
    static constexpr const char* name = "Velocity ZUPT Control";
    static constexpr uint8_t replyDescriptor = 0x8D;
};
struct AngularRateZUPTControl
{
    static constexpr uint16_t id = 0x0D20;
    static constexpr const char* name = "Angular Rate ZUPT Control";
    static constexpr uint8_t replyDescriptor = 0x8E;
};
struct TareOrientation
{
    static constexpr uint16_t id = 0x0D21;
    static constexpr const char* name = "Tare Orientation";
    static constexpr uint8_t replyDescriptor = 0xF1;
};
struct AltitudeAidControl
{
    static constexpr uint16_t id = 0x0D47;
    static constexpr const char* name = "Altitude Aid Control";
    static constexpr uint8_t replyDescriptor = 0xB7;
};
struct PitchRollAidControl
{
    static constexpr uint16_t id = 0x0D4B;
    static constexpr const char* name = "Pitch/Roll Aid Control";
    static constexpr uint8_t replyDescriptor = 0xBB;
};
} // namespace GyxCommandTraits

using ResetFilter = GyxSimpleCommand<GyxCommandTraits::ResetFilter>;

class SetInitialAttitude : public GyxSimpleCommand<GyxCommandTraits::SetInitialAttitude>
{
public:
    static ByteStream buildCommand(const EulerAngles& attitude);
};

class SetInitialHeading : public GyxSimpleCommand<GyxCommandTraits::SetInitialHeading>
{
public:
    static ByteStream buildCommand(float heading);
};

using AutoInitializeControl = GyxOnOffCommand<GyxCommandTraits::AutoInitializeControl>;
using AltitudeAidControl = GyxOnOffCommand<GyxCommandTraits::AltitudeAidControl>;
using PitchRollAidControl = GyxOnOffCommand<GyxCommandTraits::PitchRollAidControl>;
using VelocityZUPTControl = GyxZuptCommand<GyxCommandTraits::VelocityZUPTControl>;
using AngularRateZUPTControl = GyxZuptCommand<GyxCommandTraits::AngularRateZUPTControl>;
// Reads back x, y, z with reference frame 1.
using SensorToVehicFrameOffset = GyxOffsetCommand<GyxCommandTraits::SensorToVehicFrameOffset>;
using AntennaOffset = GyxOffsetCommand<GyxCommandTraits::AntennaOffset>;

class TareOrientation : public GyxSettingCommand<GyxCommandTraits::TareOrientation>
{
public:
    // Bit 0 the first axis flag, bit 1 the second, bit 2 the third.
    static ByteStream buildSetCommand(bool first, bool second, bool third);
};

class SensorToVehicFrameTrans : public GyxSettingCommand<GyxCommandTraits::SensorToVehicFrameTrans>
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const EulerAngles& angles);
    static EulerAngles getResponseResult(const GenericGyxCmdResponse& response);
};

class GNSS_AssistedFixControl
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(bool enable);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool ackExpected, bool dataExpected);
        // Byte 0: 0 false, 1 true, anything else vexa::Error_GyxCmdFailed.
        bool parseData() const;
    };
};

} // namespace vexa
