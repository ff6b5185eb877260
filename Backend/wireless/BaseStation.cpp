#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/repository/DeviceRepo.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

namespace Quennix
{

namespace
{

// Boost.Thread's chrono waits would need one more library: posix_time sleeps, interruptible as well.
const boost::posix_time::milliseconds collectPause(10);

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
void BaseStation::connect(const BaseStationLink& baseStation, const std::string&, const std::string& portText,
                          const char* operation, const Save& saveRow)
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
        setConnection(baseStation.connection(), portText);
    }
    {
        std::lock_guard lock(linkMutex_);
        link_ = baseStation;
    }
    try
    {
        notifyConnected();
        startDataCollection();
    }
    catch (...)
    {
        disconnect(false);
        throw;
    }
}

void BaseStation::connectCom(std::int32_t managed, const BaseStationLink& baseStation,
                             const std::string& parentDeviceSerial, const std::string& portName, std::uint32_t baudRate)
{
    connect(baseStation, parentDeviceSerial, portName, "COM",
            [&](std::int64_t connectionId) { saveComConnection(connectionId, managed, portName, baudRate); });
}

void BaseStation::connectTcpIp(std::int32_t managed, const BaseStationLink& baseStation,
                               const std::string& parentDeviceSerial, const std::string& address, std::uint16_t port)
{
    connect(baseStation, parentDeviceSerial, hostPortString(address, port), "TCP/IP",
            [&](std::int64_t connectionId) { saveTcpConnection(connectionId, managed, address, port); });
}

void BaseStation::connectWebSocket(std::int32_t managed, const BaseStationLink& baseStation,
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
}

void BaseStation::stopForShutdown()
{
    stopDataCollection();
    stopRecording();
}

void BaseStation::startDataCollection()
{
    startCollectThread(
        [this]
        {
            for (;;)
            {
                collectPass();
                boost::this_thread::sleep(collectPause);
            }
        });
}

void BaseStation::stopDataCollection()
{
    stopCollectThread();
}

void BaseStation::collectPass()
{
    std::optional<BaseStationLink> link = this->link();
    if (!link)
        return;
    try
    {
        passConnectionBytes(link->rawBytePackets());
    }
    catch (const std::exception& error)
    {
        // The connection went: the bytes stop until the base station is connected again.
        logIfDeveloperMode("Base station " + name() + ": " + error.what());
    }
}

std::optional<BaseStationLink> BaseStation::link() const
{
    std::lock_guard lock(linkMutex_);
    return link_;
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
    std::optional<BaseStationLink> link = this->link();
    const auto frequency = static_cast<std::int32_t>(link ? link->frequency() : 0);
    postConnectionEvent(ConnectionEvent{1, name(), parentDeviceId(), true, frequency});
}

void BaseStation::notifyDisconnected()
{
    postConnectionEvent(ConnectionEvent{1, name(), parentDeviceId(), false, 0});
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
    std::optional<BaseStationLink> link = isConnected() ? this->link() : std::nullopt;
    reply.writeUint(link ? link->frequency() : 0u);
    reply.writeUint(link ? link->communicationProtocol() : 0u);
}

void BaseStation::syncDb(SqliteWrap::Database& database)
{
    const std::optional<BaseStationLink> link = this->link();
    const std::optional<vexa::Timestamp> time = link ? link->lastCommunicationTime() : std::nullopt;
    if (!time)
        return;
    database
        .prepare("UPDATE wirelessBaseStations SET lastCommTime = ?, lastCommTimeValid = ? WHERE "
                 "wirelessBaseStation_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(time->nanoseconds(time->epoch())))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

void BaseStation::pushLiveData()
{
    try
    {
        const std::string json = rawBytesToJson();
        if (!json.empty())
            pushJavaScript("quennix.deviceHierarchy.local.baseStations[" + javaScriptString(name()) +
                           "].rawBytesHandler(" + json + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the raw bytes of " + name() + " failed: " + error.what());
    }
}

} // namespace Quennix
