// The device-level GYX commands of descriptor set 0x01 and the startup-settings command: each a static
// builder of the packet bytes and the reply pattern to wait on, with the reader of the reply data.
//
//   command                          id      reply data field
//   Ping                             0x0101  none
//   Gyx_SetToIdle                    0x0102  none
//   GetDeviceInfo                    0x0103  0x81, exactly 82 bytes
//   GetDeviceDescriptorSets          0x0104  0x82, at least 2 bytes
//   Resume                           0x0106  none
//   GetExtendedDeviceDescriptorSets  0x0107  0x86
//   CyclePower                       0x017E  none
//   DeviceStartupSettings            0x0C30  none (selector 3 save, 4 load, 5 default)
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/inertial/GyxCommandFamilies.h"
#include "vexa/inertial/GyxReplyPattern.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/InertialTypes.h"

#include <memory>
#include <vector>

namespace vexa
{

namespace GyxCommandTraits
{
struct Ping
{
    static constexpr uint16_t id = GyxTypes::PING;
    static constexpr const char* name = "Ping";
};
struct SetToIdle
{
    static constexpr uint16_t id = GyxTypes::SET_IDLE;
    static constexpr const char* name = "Set to Idle";
};
struct Resume
{
    static constexpr uint16_t id = GyxTypes::RESUME;
    static constexpr const char* name = "Resume";
};
struct CyclePower
{
    static constexpr uint16_t id = GyxTypes::RESET;
    static constexpr const char* name = "CyclePower";
};
} // namespace GyxCommandTraits

using Ping = GyxSimpleCommand<GyxCommandTraits::Ping>;
using Gyx_SetToIdle = GyxSimpleCommand<GyxCommandTraits::SetToIdle>;
using Resume = GyxSimpleCommand<GyxCommandTraits::Resume>;
using CyclePower = GyxSimpleCommand<GyxCommandTraits::CyclePower>;

class DeviceStartupSettings
{
public:
    static ByteStream buildSaveCommand();
    static ByteStream buildLoadCommand();
    static ByteStream buildDefaultCommand();
    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

class GetDeviceInfo
{
public:
    static ByteStream buildCommand();
    // Firmware number v reads as v / 1000, (v % 1000) / 100, v % 100; five 16-byte texts follow,
    // each without its leading white space.
    static GyxDeviceInfo readDeviceInfo(const GenericGyxCmdResponse& response);

    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override { deactivate(); }
        bool matchField(const GyxDataField& field) override;
        GyxDeviceInfo parseData() const { return readDeviceInfo(result()); }
    };
};

class GetDeviceDescriptorSets
{
public:
    static ByteStream buildCommand();
    // Every two bytes one descriptor (descriptor set << 8 | field descriptor).
    static std::vector<uint16_t> getResponseResult(const GenericGyxCmdResponse& response);

    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
        ~Response() override { deactivate(); }
        bool matchField(const GyxDataField& field) override;
    };
};

class GetExtendedDeviceDescriptorSets
{
public:
    static ByteStream buildCommand();
    static std::vector<uint16_t> getResponseResult(const GenericGyxCmdResponse& response)
    {
        return GetDeviceDescriptorSets::getResponseResult(response);
    }

    class Response : public GyxReplyPattern
    {
    public:
        explicit Response(std::weak_ptr<ResponseCollector> collector);
    };
};

} // namespace vexa
