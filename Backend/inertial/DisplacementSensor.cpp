/*
 * Supplies the displacement sensor's own parts of the connect and collect sequences that the base
 * class runs. An open call installs a copy of the node as the facade and hands over to the base,
 * which calls back for the identity, the clock and the start of collection. From then on the
 * collect thread runs readDataOnce, which passes packets to onDataPackets and debug data to the
 * recording. The facade has to be installed before the base's connect step, which takes the
 * connection from it.
 */
#include "Backend/inertial/DisplacementSensor.h"

#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

namespace Quennix
{

const std::vector<std::uint32_t> DisplacementSensor::categories{0x80, 0x81, 0x82};

DisplacementSensor::DisplacementSensor(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : GyxDevice(id, name, parentDeviceSerial)
{
}

DisplacementSensor::~DisplacementSensor()
{
    // Stopped here and not in the base destructor, where the members and overrides the thread
    // works with would already be gone.
    stopDataCollection();
}

const GyxDevice::FailureTexts& DisplacementSensor::failureTexts() const
{
    static const FailureTexts texts{"Database Failure in DisplacementSensor::connect (COM) : ",
                                    "Database Failure in DisplacementSensor::connect (TCP) : ",
                                    "Database Failure in DisplacementSensor::lastCommunicationTime() : "};
    return texts;
}

std::recursive_mutex& DisplacementSensor::repositoryLock()
{
    return DeviceRepo::instance().displacementSensorsLock();
}

std::shared_ptr<vexa::DisplacementNode> DisplacementSensor::node() const
{
    // Null without a facade, and also when the facade is of another type.
    return std::dynamic_pointer_cast<vexa::DisplacementNode>(facade());
}

void DisplacementSensor::openComConnection(std::int32_t managed, const vexa::DisplacementNode& node,
                                           const std::string& parentDeviceSerial, const std::string& portName,
                                           std::uint32_t baudRate)
{
    installFacade(std::make_shared<vexa::DisplacementNode>(node));
    connectSerial(managed, parentDeviceSerial, portName, baudRate);
}

void DisplacementSensor::openTcpConnection(std::int32_t managed, const vexa::DisplacementNode& node,
                                           const std::string& parentDeviceSerial, const std::string& address,
                                           std::uint16_t port)
{
    installFacade(std::make_shared<vexa::DisplacementNode>(node));
    connectTcp(managed, parentDeviceSerial, address, port, true);
}

void DisplacementSensor::loadInitialSensorInfo()
{
    const std::shared_ptr<vexa::DisplacementNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    DeviceRepo& repository = DeviceRepo::instance();
    // Device map before database, the order that keeps two threads from blocking each other;
    // storeIdentity takes the database lock once more.
    std::lock_guard mapLock(repositoryLock());
    std::lock_guard dbLock(repository.dbLock());
    // Read on every connect, as the inertial devices do: a firmware update changes what the row must say.
    const vexa::GyxDeviceInfo info = identityOf(*node);
    storeIdentity(info, "Database Failure in DisplacementSensor::connect : ");
}

void DisplacementSensor::afterIdentity()
{
    try
    {
        // node() is set at this point, since loadInitialSensorInfo runs first and throws without
        // one.
        node()->setDeviceTime();
    }
    catch (const vexa::Error&)
    {
        // The clock is a convenience: points then carry the device's own time.
    }
}

void DisplacementSensor::startDataCollection()
{
    // Also keeps sampleRates_ from being rewritten while a running thread reads it.
    if (isCollecting())
        return;
    loadSampleRates();
    startCollectLoop();
}

void DisplacementSensor::stopDataCollection()
{
    stopCollectThread();
}

void DisplacementSensor::readDataOnce()
{
    const std::shared_ptr<vexa::DisplacementNode> node = this->node();
    if (!node)
    {
        // A moment during a disconnect, which stops this thread.
        boost::this_thread::sleep(boost::posix_time::milliseconds(100));
        return;
    }
    packets_.clear();
    node->getDataPackets(packets_);
    if (!packets_.empty())
        onDataPackets(packets_);
    // Runs even when no packet came, so debug data is recorded during silence too.
    if (std::optional<vexa::Connection> connection = this->connection(); connection && connection->isDebugMode())
        recordDebugData(connection->getDebugData());
}

} // namespace Quennix
