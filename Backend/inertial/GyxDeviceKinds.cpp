// The connect operations of the RTK devices: each keeps its own node and takes the common steps; the
// repository lock its identity cache takes; and its one communication mode.
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceRepo.h"

namespace Quennix
{

void RTKNode::openComConnection(std::int32_t managed, const vexa::RTKNode& node, const std::string& parentDeviceSerial,
                                const std::string& portName, std::uint32_t baudRate)
{
    installFacade(std::make_shared<vexa::RTKNode>(node));
    connect(managed, parentDeviceSerial, SerialPortAddress{portName, baudRate});
}

void RTKNode::openTcpConnection(std::int32_t managed, const vexa::RTKNode& node, const std::string& parentDeviceSerial,
                                const std::string& address, std::uint16_t port)
{
    installFacade(std::make_shared<vexa::RTKNode>(node));
    connect(managed, parentDeviceSerial, TcpIpAddress{address, port});
}

std::recursive_mutex& RTKNode::repositoryLock()
{
    return DeviceRepo::instance().rtkNodesLock();
}

std::int32_t RTKNode::communicationMode()
{
    return 1;
}

void RTKNode::setCommunicationMode(std::uint8_t)
{
    // An RTK device has one mode.
}

} // namespace Quennix
