// Builder commands for how a device talks and keeps time: interface control (the protocols of a
// port), communication mode, GPS time update, displacement output rate, device time and the RTK status
// word. Each is a set of static builders, a reply pattern and the reader of its reply; ids, names, reply
// fields and layouts are the rows of the command table.
//
//   CommunicationMode read:   02 00 (two bytes)        GPSTimeUpdate week 2200:  01 01 00000898
//   DeviceStatusFlags read:   no payload at all         InterfaceControl set 0x21, 1, 3: 01 21 00000001 00000003
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/inertial/GyxCommandFamilies.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/wireless/SampleRate.h"

#include <memory>

namespace vexa
{

// The protocols of one port, the port byte being type << 4 | number.
class InterfaceControl : public GyxSettingCommand<GyxTypes::INTERFACE_CONTROL>
{
public:
    static ByteStream buildGetCommand(uint8_t port);
    static ByteStream buildSetCommand(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols);
    // The port byte split into type (high nibble) and number (low nibble), then the two masks.
    static InterfaceControlConfig getResponseResult(const GenericGyxCmdResponse& response);
};

class CommunicationMode : public GyxSettingCommand<GyxTypes::COMMUNICATION_MODE>
{
public:
    static ByteStream buildGetCommand();
    static ByteStream buildSetCommand(uint8_t mode);
    // Byte 0.
    static uint8_t getResponseResult(const GenericGyxCmdResponse& response);
};

// The week and the seconds of the GPS time go in two packets, week first.
class GPSTimeUpdate : public GyxTableCommand<GyxTypes::GPS_TIME_UPDATE>
{
public:
    static ByteStream buildWeekCommand(uint32_t week);
    static ByteStream buildSecondsCommand(uint32_t seconds);

    // The node expects descriptor 0x84 for the week and 0x85 for the seconds.
    class Response : public GyxReplyPattern
    {
    public:
        Response(std::weak_ptr<ResponseCollector> collector, bool ackExpected, bool dataExpected,
                 uint8_t dataFieldDescriptor);
        uint8_t dataFieldDescriptor() const override { return m_dataFieldDescriptor; }

    private:
        uint8_t m_dataFieldDescriptor;
    };
};

class DisplacementOutputDataRate : public GyxSettingCommand<GyxTypes::DISPLACEMENT_OUTPUT_RATE>
{
public:
    static ByteStream buildGetCommand();
    // A hertz rate of the uint32 at byte 0.
    static SampleRate getResponseResult(const GenericGyxCmdResponse& response);
};

// Nanoseconds since 1970.
class DeviceTime : public GyxSettingCommand<GyxTypes::DISPLACEMENT_DEVICE_TIME>
{
public:
    static ByteStream buildSetCommand(uint64_t time);
};

class DeviceStatusFlags : public GyxTableCommand<GyxTypes::RTK_DEVICE_STATUS_FLAGS>
{
public:
    static ByteStream buildGetCommand();
    // The uint32 at byte 0.
    static RTKDeviceStatusFlags getResponseResult(const GenericGyxCmdResponse& response);

    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector) : GyxReplyPattern(std::move(collector), row, true)
        {
        }
    };
};

} // namespace vexa
