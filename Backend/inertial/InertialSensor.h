// The repository's object for one inertial device: a GyxNode connected through the device library's
// inertial node.
#pragma once

#include "Backend/inertial/GyxNode.h"

namespace Quennix
{

class InertialSensor : public GyxNode
{
public:
    using GyxNode::GyxNode;

    // The node becomes the object's (sharing the link's node); then the connect steps.
    void openComConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string& parentDeviceSerial,
                           const std::string& portName, std::uint32_t baudRate);
    void openTcpConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string& parentDeviceSerial,
                           const std::string& address, std::uint16_t port);

protected:
    std::recursive_mutex& repositoryLock() override;
};

} // namespace Quennix
