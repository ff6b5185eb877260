// The estimation-filter and mounting GYX commands with fixed builders (floats are IEEE single,
// big-endian). Ids, names, reply fields and layouts are the commands' rows of the command table.
//
//   command                   payloads
//   ResetFilter               -
//   SetInitialAttitude        roll, pitch, heading
//   SetInitialHeading         heading
//   SensorToVehicFrameTrans   get 02; set 01 roll pitch heading
//   SensorToVehicFrameOffset  get 02; set 01 x y z (AntennaOffset alike)
//   AutoInitializeControl     get 02; set 01 enable (AltitudeAidControl, PitchRollAidControl alike)
//   VelocityZUPTControl       get 02; set 01 enable threshold (AngularRateZUPTControl alike)
//   TareOrientation           set 01 axis mask
//   GNSS_AssistedFixControl   get 02; set 01 flag FF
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

using ResetFilter = GyxSimpleCommand<GyxTypes::EF_RESET_FILTER>;

class SetInitialAttitude : public GyxSimpleCommand<GyxTypes::EF_INIT_ATTITUDE>
{
public:
    static ByteStream buildCommand(const EulerAngles& attitude);
};

class SetInitialHeading : public GyxSimpleCommand<GyxTypes::EF_INIT_HEADING>
{
public:
    static ByteStream buildCommand(float heading);
};

using AutoInitializeControl = GyxOnOffCommand<GyxTypes::EF_AUTO_INIT_CTRL>;
using AltitudeAidControl = GyxOnOffCommand<GyxTypes::EF_ALTITUDE_AID_CTRL>;
using PitchRollAidControl = GyxOnOffCommand<GyxTypes::EF_PITCH_ROLL_AID_CTRL>;
using VelocityZUPTControl = GyxZuptCommand<GyxTypes::EF_ZERO_VEL_UPDATE_CTRL>;
using AngularRateZUPTControl = GyxZuptCommand<GyxTypes::EF_ZERO_ANG_RATE_UPDATE_CTRL>;
// Reads back x, y, z with reference frame 1.
using SensorToVehicFrameOffset = GyxOffsetCommand<GyxTypes::EF_SENS_VEHIC_FRAME_OFFSET>;
using AntennaOffset = GyxOffsetCommand<GyxTypes::EF_ANTENNA_OFFSET>;

class TareOrientation : public GyxSettingCommand<GyxTypes::EF_TARE_ORIENT>
{
public:
    // Bit 0 the first axis flag, bit 1 the second, bit 2 the third.
    static ByteStream buildSetCommand(bool first, bool second, bool third);
};

class SensorToVehicFrameTrans : public GyxSettingCommand<GyxTypes::EF_SENS_VEHIC_FRAME_ROTATION_EULER>
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const EulerAngles& angles);
    static EulerAngles getResponseResult(const GenericGyxCmdResponse& response);
};

class GNSS_AssistedFixControl : public GyxTableCommand<GyxTypes::GNSS_ASSIST_FIX_CONTROL>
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
