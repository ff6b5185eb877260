// The repository's object for one displacement sensor: a GyxDevice connected through the device library's
// displacement node.
#pragma once

#include "Backend/inertial/GyxDevice.h"

namespace Quennix
{

class DisplacementSensor : public GyxDevice
{
public:
    using GyxDevice::GyxDevice;

    // `parentDeviceSerial` is the one the device was created with.
    void openComConnection(std::int32_t managed, const vexa::DisplacementNode& node,
                           const std::string& parentDeviceSerial, const std::string& portName, std::uint32_t baudRate);
    void openTcpConnection(std::int32_t managed, const vexa::DisplacementNode& node,
                           const std::string& parentDeviceSerial, const std::string& address, std::uint16_t port);
};

} // namespace Quennix
