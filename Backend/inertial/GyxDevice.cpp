#include "Backend/inertial/GyxDevice.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

namespace Quennix
{

namespace
{

// How long one pass of the collect-data loop waits for the device's raw bytes.
constexpr std::uint32_t collectWaitMs = 10;
// The pause after a failed pass, so that a lasting failure does not spin.
const boost::posix_time::milliseconds failurePause(100);

} // namespace

GyxDevice::GyxDevice(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : ConnectedDevice(parentDeviceSerial), Sensor(id, name)
{
}

GyxDevice::~GyxDevice()
{
    stopDataCollection();
    ConnectedDevice::disconnect();
}

std::shared_ptr<ConnectedDevice> GyxDevice::connectedSelf()
{
    return std::static_pointer_cast<GyxDevice>(shared_from_this());
}

void GyxDevice::disconnect(bool markDisconnected)
{
    stopDataCollection();
    if (markDisconnected)
        this->markDisconnected();
    {
        std::lock_guard lock(facadeMutex_);
        facade_.reset();
    }
    ConnectedDevice::disconnect();
    // Nothing more can arrive: a recording ends with the connection.
    stopRecording();
}

void GyxDevice::stopCollecting()
{
    stopDataCollection();
    stopRecording();
}

void GyxDevice::markConnected()
{
    postConnectionEvent(ConnectionEvent{2, name(), parentDeviceId(), true, 0});
}

void GyxDevice::markDisconnected()
{
    postConnectionEvent(ConnectionEvent{2, name(), parentDeviceId(), false, 0});
}

std::shared_ptr<vexa::GyxFacade> GyxDevice::facade() const
{
    std::lock_guard lock(facadeMutex_);
    return facade_;
}

std::int64_t GyxDevice::connectionId()
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Statement query =
            repository.database().prepare("SELECT connection_id FROM sensors WHERE sensor_id = ?;");
        query.bindInt64(1, id());
        const std::int64_t connectionId = query.step().getInt64(0);
        query.finalize();
        return connectionId;
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in GyxDevice::connectionId : ") + error.what());
    }
}

void GyxDevice::openConnection(std::shared_ptr<vexa::GyxFacade> facade, std::int32_t managed,
                               const SerialPortAddress& address)
{
    {
        std::lock_guard lock(facadeMutex_);
        facade_ = std::move(facade);
    }
    saveComConnection(connectionId(), managed, address.portName, address.baudRate);
    finishConnect(address.portText());
}

void GyxDevice::openConnection(std::shared_ptr<vexa::GyxFacade> facade, std::int32_t managed,
                               const TcpIpAddress& address)
{
    {
        std::lock_guard lock(facadeMutex_);
        facade_ = std::move(facade);
    }
    saveTcpConnection(connectionId(), managed, address.host, address.port);
    finishConnect(address.portText());
}

void GyxDevice::finishConnect(const std::string& portText)
{
    setConnection(facade()->impl()->connection(), portText);
    try
    {
        markConnected();
        startDataCollection();
    }
    catch (...)
    {
        disconnect(false);
        throw;
    }
}

void GyxDevice::startDataCollection()
{
    startCollectThread(
        [this]
        {
            for (;;)
            {
                boost::this_thread::interruption_point();
                collectPass();
            }
        });
}

void GyxDevice::stopDataCollection()
{
    stopCollectThread();
}

void GyxDevice::collectPass()
{
    const std::shared_ptr<vexa::GyxFacade> facade = this->facade();
    if (!facade)
    {
        boost::this_thread::sleep(boost::posix_time::milliseconds(collectWaitMs));
        return;
    }
    try
    {
        passConnectionBytes(facade->getDebugData(collectWaitMs));
        lastCollectError_.clear();
    }
    catch (const std::exception& error)
    {
        // Logged once per kind of failure; the loop goes on, so the device recovers when its link does.
        if (lastCollectError_ != error.what())
        {
            lastCollectError_ = error.what();
            consoleError("Collecting the data of " + name() + " failed: " + lastCollectError_);
        }
        boost::this_thread::sleep(failurePause);
    }
}

ApiCallHandler::Handler GyxDevice::ownRoute(const std::string& path)
{
    throw std::out_of_range(noRouteText(path));
}

ApiCallHandler::Handler GyxDevice::findRoute(const std::string& path)
{
    try
    {
        return ownRoute(path);
    }
    catch (const std::out_of_range&)
    {
        return ConnectedDevice::findRoute(path);
    }
}

ApiCallHandler::Handler GyxDevice::delegate(const std::string& path, const std::string& query)
{
    try
    {
        return findRoute(path);
    }
    catch (const std::out_of_range&)
    {
        return Sensor::delegate(path, query);
    }
}

void GyxDevice::pushLiveData()
{
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->pushLiveData();
    pushRawBytes("quennix.deviceHierarchy['local'].sensors[" + javaScriptString(name()) + "]");
}

void GyxDevice::syncDb(SqliteWrap::Database& database)
{
    const std::shared_ptr<vexa::GyxFacade> facade = this->facade();
    if (!facade)
        return;
    std::uint64_t nanoseconds = 0;
    try
    {
        const vexa::Timestamp time = facade->lastCommunicationTime();
        nanoseconds = time.nanoseconds(time.epoch());
    }
    catch (const vexa::Error_NoData&)
    {
        return;
    }
    database.prepare("UPDATE sensors SET lastCommTime = ?, lastCommTimeValid = ? WHERE sensor_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(nanoseconds))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

} // namespace Quennix
