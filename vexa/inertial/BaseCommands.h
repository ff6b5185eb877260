// The device-level GYX commands of descriptor set 0x01 and the startup-settings command: each a static
// builder of the packet bytes and the reply pattern to wait on, with the reader of the reply data. Ids,
// names and reply fields are the commands' rows of the command table.
//
//   Ping, Gyx_SetToIdle, Resume, CyclePower   no payload, ACK/NACK only
//   GetDeviceInfo                             reply of exactly 82 bytes
//   GetDeviceDescriptorSets                   reply of at least 2 bytes
//   GetExtendedDeviceDescriptorSets           reply of any length
//   DeviceStartupSettings                     selector 3 save, 4 load, 5 default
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

using Ping = GyxSimpleCommand<GyxTypes::PING>;
using Gyx_SetToIdle = GyxSimpleCommand<GyxTypes::SET_IDLE>;
using Resume = GyxSimpleCommand<GyxTypes::RESUME>;
using CyclePower = GyxSimpleCommand<GyxTypes::RESET>;

class DeviceStartupSettings : public GyxTableCommand<GyxTypes::SAVE_STARTUP_SETTINGS>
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

class GetDeviceInfo : public GyxTableCommand<GyxTypes::GET_DEVICE_INFO>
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

class GetDeviceDescriptorSets : public GyxTableCommand<GyxTypes::GET_DESCRIPTOR_SETS>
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

class GetExtendedDeviceDescriptorSets : public GyxTableCommand<GyxTypes::GET_EXT_DESCRIPTOR_SETS>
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
