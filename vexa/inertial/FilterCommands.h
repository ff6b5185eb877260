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
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/InertialTypes.h"

#include <memory>

namespace vexa
{

class ResetFilter
{
public:
    static ByteStream buildCommand();
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class SetInitialAttitude
{
public:
    static ByteStream buildCommand(const EulerAngles& attitude);
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class SetInitialHeading
{
public:
    static ByteStream buildCommand(float heading);
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

// An on/off setting read back as one byte (true when it is 1).
class AutoInitializeControl
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(bool enable);
    static bool getResponseResult(const GenericGyxCmdResponse& response);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class AltitudeAidControl
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(bool enable);
    static bool getResponseResult(const GenericGyxCmdResponse& response)
    {
        return AutoInitializeControl::getResponseResult(response);
    }
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class PitchRollAidControl
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(bool enable);
    static bool getResponseResult(const GenericGyxCmdResponse& response)
    {
        return AutoInitializeControl::getResponseResult(response);
    }
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class VelocityZUPTControl
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const ZUPTSettings& settings);
    static ZUPTSettings getResponseResult(const GenericGyxCmdResponse& response);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class AngularRateZUPTControl
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const ZUPTSettings& settings);
    static ZUPTSettings getResponseResult(const GenericGyxCmdResponse& response)
    {
        return VelocityZUPTControl::getResponseResult(response);
    }
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class TareOrientation
{
public:
    // Bit 0 the first axis flag, bit 1 the second, bit 2 the third.
    static ByteStream buildSetCommand(bool first, bool second, bool third);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class SensorToVehicFrameTrans
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const EulerAngles& angles);
    static EulerAngles getResponseResult(const GenericGyxCmdResponse& response);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
        EulerAngles parseData() const { return getResponseResult(result()); }
    };
};

// Reads back x, y, z with reference frame 1.
class SensorToVehicFrameOffset
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const GeometricVector& offset);
    static GeometricVector getResponseResult(const GenericGyxCmdResponse& response);
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
};

class AntennaOffset
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(const GeometricVector& offset);
    static GeometricVector getResponseResult(const GenericGyxCmdResponse& response)
    {
        return SensorToVehicFrameOffset::getResponseResult(response);
    }
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool dataExpected);
    };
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
