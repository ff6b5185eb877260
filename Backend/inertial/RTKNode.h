// The repository's object for one RTK correction device: a GyxNode connected through the device
// library's RTK node.
#pragma once

#include "Backend/inertial/GyxNode.h"

namespace Quennix
{

class RTKNode : public GyxNode
{
public:
    using GyxNode::GyxNode;

    // The node becomes the object's (sharing the link's node); then the connect steps.
    void openComConnection(std::int32_t managed, const vexa::RTKNode& node, const std::string& parentDeviceSerial,
                           const std::string& portName, std::uint32_t baudRate);
    void openTcpConnection(std::int32_t managed, const vexa::RTKNode& node, const std::string& parentDeviceSerial,
                           const std::string& address, std::uint16_t port);

    // An RTK device speaks mode 1 only.
    std::int32_t communicationMode() override;
    void setCommunicationMode(std::uint8_t mode) override;

protected:
    std::recursive_mutex& repositoryLock() override;
};

} // namespace Quennix
