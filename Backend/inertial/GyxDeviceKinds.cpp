// The connect operations of the three kinds: each keeps its own facade and takes the common steps.
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"

namespace Quennix
{

void InertialSensor::openComConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string&,
                                       const std::string& portName, std::uint32_t baudRate)
{
    openConnection(std::make_shared<vexa::InertialNode>(node), managed, SerialPortAddress{portName, baudRate});
}

void InertialSensor::openTcpConnection(std::int32_t managed, const vexa::InertialNode& node, const std::string&,
                                       const std::string& address, std::uint16_t port)
{
    openConnection(std::make_shared<vexa::InertialNode>(node), managed, TcpIpAddress{address, port});
}

void RTKNode::openComConnection(std::int32_t managed, const vexa::RTKNode& node, const std::string&,
                                const std::string& portName, std::uint32_t baudRate)
{
    openConnection(std::make_shared<vexa::RTKNode>(node), managed, SerialPortAddress{portName, baudRate});
}

void RTKNode::openTcpConnection(std::int32_t managed, const vexa::RTKNode& node, const std::string&,
                                const std::string& address, std::uint16_t port)
{
    openConnection(std::make_shared<vexa::RTKNode>(node), managed, TcpIpAddress{address, port});
}

void DisplacementSensor::openComConnection(std::int32_t managed, const vexa::DisplacementNode& node, const std::string&,
                                           const std::string& portName, std::uint32_t baudRate)
{
    openConnection(std::make_shared<vexa::DisplacementNode>(node), managed, SerialPortAddress{portName, baudRate});
}

void DisplacementSensor::openTcpConnection(std::int32_t managed, const vexa::DisplacementNode& node, const std::string&,
                                           const std::string& address, std::uint16_t port)
{
    openConnection(std::make_shared<vexa::DisplacementNode>(node), managed, TcpIpAddress{address, port});
}

} // namespace Quennix
