#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

namespace Quennix
{

namespace
{

// Boost.Thread's chrono waits would need one more library: posix_time sleeps, interruptible as well.
const boost::posix_time::milliseconds startPause(100);
// After an error that is not the connection's: the loop goes on, without spinning.
const boost::posix_time::milliseconds errorPause(10);
// How long one pass waits for raw bytes; it paces the loop.
constexpr std::uint32_t rawBytesWaitMs = 10;

std::string textOrEmpty(const SqliteWrap::Row& row, int column)
{
    return row.isNull(column) ? std::string() : row.getString(column);
}

} // namespace

BaseStation::BaseStation(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : DbDevice(id), Named(name), ConnectedDevice(parentDeviceSerial)
{
}

BaseStation::~BaseStation()
{
    disconnect(false);
}

template <class Save>
void BaseStation::connect(const vexa::BaseStation& baseStation, const std::string& parentDeviceSerial,
                          const std::string& portText, const char* operation, const Save& saveRow)
{
    if (!isConnected())
    {
        std::int64_t connectionId = 0;
        {
            DeviceRepo& repository = DeviceRepo::instance();
            std::lock_guard lock(repository.dbLock());
            try
            {
                SqliteWrap::Statement query = repository.database().prepare(
                    "SELECT connection_id FROM wirelessBaseStations WHERE wirelessBaseStation_id = ?;");
                query.bindInt64(1, id());
                connectionId = query.step().getInt64(0);
                query.finalize();
            }
            catch (const SqliteWrap::Error& error)
            {
                exitWithError(std::string("Database Failure in BaseStation::connect (") + operation +
                              ") : " + error.what());
            }
            saveRow(connectionId);
        }
        vexa::BaseStation copy = baseStation;
        setConnection(copy.impl().connection(), portText);
    }
    {
        std::lock_guard lock(baseStationMutex_);
        baseStation_ = baseStation;
        baseStation_->readWriteRetries(1);
    }
    if (parentDeviceSerial != parentDeviceId())
    {
        setParentDeviceId(parentDeviceSerial);
        updateParentDeviceInDB(parentDeviceSerial);
    }
    try
    {
        notifyConnected();
    }
    catch (const vexa::Error&)
    {
        {
            std::lock_guard lock(baseStationMutex_);
            baseStation_.reset();
        }
        ConnectedDevice::disconnect();
        throw;
    }
    startDataCollection();
}

void BaseStation::connectCom(std::int32_t managed, const vexa::BaseStation& baseStation,
                             const std::string& parentDeviceSerial, const std::string& portName, std::uint32_t baudRate)
{
    connect(baseStation, parentDeviceSerial, portName, "COM",
            [&](std::int64_t connectionId) { saveComConnection(connectionId, managed, portName, baudRate); });
}

void BaseStation::connectTcpIp(std::int32_t managed, const vexa::BaseStation& baseStation,
                               const std::string& parentDeviceSerial, const std::string& address, std::uint16_t port)
{
    connect(baseStation, parentDeviceSerial, hostPortString(address, port), "TCP/IP",
            [&](std::int64_t connectionId) { saveTcpConnection(connectionId, managed, address, port); });
}

void BaseStation::connectWebSocket(std::int32_t managed, const vexa::BaseStation& baseStation,
                                   const std::string& parentDeviceSerial, const std::string& host, std::uint16_t port,
                                   bool secure)
{
    connect(baseStation, parentDeviceSerial, hostPortString(host, port), "WebSocket",
            [&](std::int64_t connectionId) { saveWebSocketConnection(connectionId, managed, host, port, secure); });
}

void BaseStation::disconnect(bool notify)
{
    stopDataCollection();
    if (notify)
        notifyDisconnected();
    ConnectedDevice::disconnect();
    // Nothing more can arrive: a recording ends with the connection.
    stopRecording();
}

void BaseStation::stopForShutdown()
{
    stopDataCollection();
    stopRecording();
}

void BaseStation::startDataCollection()
{
    if (isCollecting())
        return;
    // What arrived before the collection starts is not shown.
    if (std::optional<vexa::BaseStation> baseStation = vexaBaseStation())
    {
        try
        {
            baseStation->getRawBytePackets(0);
        }
        catch (const std::exception&)
        {
            // A lost connection ends the loop at its first pass.
        }
    }
    startCollectThread([this, self = weak_from_this()] { collectDataLoop(self); });
}

void BaseStation::stopDataCollection()
{
    stopCollectThread();
}

void BaseStation::collectDataLoop(const std::weak_ptr<BaseStation>& self)
{
    boost::this_thread::sleep(startPause);
    for (;;)
    {
        std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
        if (!baseStation)
            break;
        try
        {
            passConnectionBytes(baseStation->getRawBytePackets(rawBytesWaitMs));
        }
        catch (const vexa::Error_Connection& error)
        {
            logIfDeveloperMode("Base station " + name() + ": " + error.what());
            break;
        }
        catch (const vexa::Error_Communication& error)
        {
            logIfDeveloperMode("Base station " + name() + ": " + error.what());
            break;
        }
        catch (const std::exception&)
        {
            boost::this_thread::sleep(errorPause);
        }
        boost::this_thread::interruption_point();
    }
    // The connection is lost: the thread lets itself go and the page learns of it. Unless the object is
    // being destroyed, whose destructor joins this thread.
    const std::shared_ptr<BaseStation> keep = self.lock();
    if (!keep)
        return;
    stopCollectThread();
    disconnect(true);
}

std::optional<vexa::BaseStation> BaseStation::vexaBaseStation() const
{
    std::lock_guard lock(baseStationMutex_);
    return baseStation_;
}

ApiCallHandler::Handler BaseStation::findRoute(const std::string& path)
{
    // The base station's own routes come with the base-station pages; the connected-device routes follow.
    return ConnectedDevice::findRoute(path);
}

ApiCallHandler::Handler BaseStation::delegate(const std::string& path, const std::string&)
{
    return findRoute(path);
}

void BaseStation::notifyConnected()
{
    std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
    const std::int32_t frequency = baseStation ? static_cast<std::int32_t>(baseStation->frequency()) : 0;
    postConnectionEvent(ConnectionEvent{1, name(), parentDeviceId(), true, frequency});
}

void BaseStation::notifyDisconnected()
{
    postConnectionEvent(ConnectionEvent{1, name(), parentDeviceId(), false, 0});
}

void BaseStation::updateParentDeviceInDB(const std::string& parentDeviceSerial)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        repository.database()
            .prepare("UPDATE wirelessBaseStations SET parentDeviceSerial = ? WHERE wirelessBaseStation_id = ?;")
            .bindText(1, parentDeviceSerial)
            .bindInt64(2, id())
            .exec();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in BaseStation::updateParentDeviceInDB : ") + error.what());
    }
}

BaseStation::ConnectionInfo BaseStation::dbConnectionInfo()
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        ConnectionInfo info;
        SqliteWrap::Statement query = repository.database().prepare(
            "SELECT connection_id FROM wirelessBaseStations WHERE wirelessBaseStation_id = ? LIMIT 1;");
        query.bindInt64(1, id());
        info.connectionId = query.step().getInt64(0);
        query.prepare("SELECT type, managed FROM connections WHERE connection_id = ? LIMIT 1;");
        query.bindInt64(1, info.connectionId);
        const SqliteWrap::Row row = query.step();
        info.type = row.getInt(0);
        info.managed = row.getInt(1);
        query.finalize();
        return info;
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in BaseStation::dbConnectionInfo : ") + error.what());
    }
}

void BaseStation::writeNewBaseStationInfo(Xdr& reply)
{
    reply.writeString(name());
    {
        DeviceRepo& repository = DeviceRepo::instance();
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT typeStr, labelStr, descriptionStr, parentDeviceSerial FROM "
                                              "wirelessBaseStations WHERE wirelessBaseStation_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            for (int column = 0; column < 4; ++column)
                reply.writeString(textOrEmpty(row, column));
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Failed database operation: ") + error.what());
        }
    }
    std::optional<vexa::BaseStation> baseStation = isConnected() ? vexaBaseStation() : std::nullopt;
    reply.writeUint(baseStation ? static_cast<std::uint32_t>(baseStation->frequency()) : 0u);
    reply.writeUint(baseStation ? static_cast<std::uint32_t>(baseStation->communicationProtocol()) : 0u);
}

void BaseStation::syncDb(SqliteWrap::Database& database)
{
    const std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
    if (!baseStation)
        return;
    std::uint64_t nanoseconds = 0;
    try
    {
        const vexa::Timestamp time = baseStation->lastCommunicationTime();
        nanoseconds = time.nanoseconds(time.epoch());
    }
    catch (const vexa::Error_NoData&)
    {
        // Never heard from: nothing to store.
        return;
    }
    database
        .prepare("UPDATE wirelessBaseStations SET lastCommTime = ?, lastCommTimeValid = ? WHERE "
                 "wirelessBaseStation_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(nanoseconds))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

void BaseStation::pushLiveData()
{
    pushRawBytes("quennix.deviceHierarchy.local.baseStations[" + javaScriptString(name()) + "]");
}

} // namespace Quennix
