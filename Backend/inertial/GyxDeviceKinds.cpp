// The connect operations of the inertial and RTK devices: each keeps its own node and takes the common
// steps; and the repository lock each kind's identity cache takes.
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceRepo.h"

namespace Quennix
{

void InertialSensor::openComConnection(std::int32_t managed, const vexa::InertialNode& node,
                                       const std::string& parentDeviceSerial, const std::string& portName,
                                       std::uint32_t baudRate)
{
    installFacade(std::make_shared<vexa::InertialNode>(node));
    connect(managed, parentDeviceSerial, SerialPortAddress{portName, baudRate});
}

void InertialSensor::openTcpConnection(std::int32_t managed, const vexa::InertialNode& node,
                                       const std::string& parentDeviceSerial, const std::string& address,
                                       std::uint16_t port)
{
    installFacade(std::make_shared<vexa::InertialNode>(node));
    connect(managed, parentDeviceSerial, TcpIpAddress{address, port});
}

std::recursive_mutex& InertialSensor::repositoryLock()
{
    return DeviceRepo::instance().inertialSensorsLock();
}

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

} // namespace Quennix
