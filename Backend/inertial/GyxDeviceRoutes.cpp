/*
 * Answers the requests that connected sensors have in common: reading, ending and restoring the
 * connection, the reply time-out, the latency test and the last communication. Each function works
 * on the device it is given and writes its reply field by field, so the order of the writes is the
 * format the client reads. The connection route combines the stored row with the live device: it
 * reads the row under the database lock, releases the lock, and only then connects or disconnects.
 * Refusals are thrown as ApiCallHandler errors.
 */
#include "Backend/inertial/GyxDeviceRoutes.h"

#include "Backend/Console.h"
#include "Backend/inertial/GyxNode.h"
#include "Backend/repository/DeviceRepo.h"

#include <sqlite3.h>

namespace Quennix::gyxroutes
{

namespace
{

// Stored in the connections row, so the numbers must stay as they are. Each inactive code is its
// active one plus 2: a found connection goes from 1 to 3 when ended and back to 1 when restored.
enum ManagedCode : std::int64_t
{
    byHandActive = 0,
    foundActive = 1,
    byHandInactive = 2,
    foundInactive = 3,
};

// Takes no lock itself; the caller holds the database lock.
std::int64_t managedCodeOf(GyxDevice& device)
{
    SqliteWrap::Statement query = DeviceRepo::instance().database().prepare(
        "SELECT connections.managed from connections INNER JOIN sensors ON connections.connection_id = "
        "sensors.connection_id WHERE sensors.sensor_id = ? LIMIT 1;");
    query.bindInt64(1, device.id());
    const std::int64_t managed = query.step().getInt64(0);
    query.finalize();
    return managed;
}

bool isFoundByEnumerator(GyxDevice& device, std::int64_t managed)
{
    if (managed == foundActive || managed == foundInactive)
        return true;
    // An unknown code is only warned about and then counts as set by hand: a stored 7 gives false,
    // and a DELETE would turn it into 2.
    if (managed != byHandActive && managed != byHandInactive)
        consoleWarn("The connection of " + device.name() + " has the unknown managed code " + std::to_string(managed) +
                    ".");
    return false;
}

// Needs the database lock held by the caller. The type decides which columns are read; for any
// other type only the type and the parent are filled, and the caller connects nothing.
StoredConnection storedConnectionOf(GyxDevice& device)
{
    SqliteWrap::Statement query = DeviceRepo::instance().database().prepare(
        "SELECT connections.type, connections.comPort, connections.comBaudRate, connections.ipAddress, "
        "connections.ipPort, sensors.parentDeviceSerial from connections INNER JOIN sensors ON "
        "connections.connection_id = sensors.connection_id WHERE sensors.sensor_id = ? LIMIT 1;");
    query.bindInt64(1, device.id());
    const SqliteWrap::Row row = query.step();
    StoredConnection stored;
    stored.type = row.getInt64(0);
    if (stored.type == ConnectedDevice::serialPort)
    {
        stored.comPort = row.getString(1);
        stored.comBaudRate = static_cast<std::uint32_t>(row.getInt64(2));
    }
    else if (stored.type == ConnectedDevice::tcpIp)
    {
        stored.ipAddress = row.getString(3);
        stored.ipPort = static_cast<std::uint16_t>(row.getInt64(4));
    }
    stored.parentDeviceSerial = row.isNull(5) ? "" : row.getString(5);
    query.finalize();
    return stored;
}

} // namespace

HttpMethod methodOf(const client::Request& request)
{
    return getHttpMethod(request.GetMethod());
}

void requireConnected(GyxDevice& device)
{
    if (!device.isConnected())
        throw ApiCallHandler::Error_NotConnected(device.name());
}

void requireUsable(GyxNode& device)
{
    requireConnected(device);
    // A device in its bootloader has a connection but is reported with the same error as one
    // without.
    if (device.inBootloader())
        throw ApiCallHandler::Error_NotConnected(device.name());
}

void refuseMethod(const client::Request& request)
{
    // Throws in every case; callers rely on that and have no return after it.
    throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
}

void connectionRoute(GyxDevice& device, const client::Request& request, ApiCallHandler::ResponseBody& reply,
                     const Reconnect& reconnect)
{
    const HttpMethod method = methodOf(request);
    if (method != HttpMethod::Get && method != HttpMethod::Post && method != HttpMethod::Delete)
        refuseMethod(request);
    DeviceRepo& repository = DeviceRepo::instance();
    // The database lock is held for the rows only: connecting and disconnecting take the device map's
    // lock, which comes before it.
    std::int64_t managed = 0;
    // Filled for POST only, under the same lock as the managed code, so both describe the same
    // state of the row.
    StoredConnection stored;
    {
        std::lock_guard lock(repository.dbLock());
        managed = managedCodeOf(device);
        if (method == HttpMethod::Post)
            stored = storedConnectionOf(device);
    }
    const bool found = isFoundByEnumerator(device, managed);
    if (method == HttpMethod::Get)
    {
        reply.writeBool(found);
        const std::optional<vexa::Connection> connection = device.connection();
        // The flag tells the client whether the description and type follow.
        reply.writeBool(connection.has_value());
        if (connection)
        {
            reply.writeString(connection->description());
            reply.writeUint(static_cast<std::uint32_t>(connection->type()));
        }
        return;
    }
    if (method == HttpMethod::Delete)
    {
        const std::int64_t inactive = found ? foundInactive : byHandInactive;
        {
            std::lock_guard lock(repository.dbLock());
            // The lock was released since the code was read, so the update applies only if the row
            // still holds that code. If it changed meanwhile, no row matches and the request fails
            // before the device is touched.
            SqliteWrap::Statement update = repository.database().prepare(
                "UPDATE connections SET managed = ? WHERE managed = ? AND connection_id = (SELECT connection_id "
                "FROM sensors WHERE sensor_id = ? LIMIT 1);");
            update.bindInt64(1, inactive).bindInt64(2, managed).bindInt64(3, device.id());
            update.exec();
            update.finalize();
            // Counts the rows of the latest change on this handle, so it is asked before the lock
            // is released. SQLite counts matched rows even if the value stays the same, so ending
            // an inactive connection again still passes.
            if (sqlite3_changes(repository.database().handle()) == 0)
                throw ApiCallHandler::Error_NotConnected();
        }
        if (inactive == foundInactive)
            repository.lockTarget(device.portText());
        device.disconnect(true);
        return;
    }
    // Restoring keeps the origin: code 3 becomes 1 and code 2 becomes 0. The new code is handed to
    // reconnect.
    const std::int32_t active = found ? foundActive : byHandActive;
    // A row of another kind connects nothing.
    if (stored.type == ConnectedDevice::serialPort || stored.type == ConnectedDevice::tcpIp)
        reconnect(active, stored);
    // Comes after the reconnect, so an exception from it skips the unlock.
    if (active == foundActive)
        repository.unlockTarget(device.portText());
}

void requireReplyTimeout(std::uint32_t milliseconds)
{
    // 0 would fail every later command; a minute is more than any link needs.
    constexpr std::uint32_t longest = 60000;
    // Both ends are allowed: 1 and 60000 pass, 0 and 60001 are refused.
    if (milliseconds == 0 || milliseconds > longest)
        throw ApiCallHandler::Error_InvalidXdrData("the reply time-out must be 1 to " + std::to_string(longest) +
                                                   " ms");
}

void replyTimeoutRoute(GyxNode& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // This copy keeps the facade alive to the end of the request, even if the device disconnects
    // meanwhile.
    const std::shared_ptr<vexa::GyxFacade> facade = device.facade();
    if (!device.isConnected() || !facade)
        throw ApiCallHandler::Error_NotConnected(device.name());
    switch (methodOf(request))
    {
    case HttpMethod::Get:
        reply.writeUint(static_cast<std::uint32_t>(facade->timeout()));
        return;
    case HttpMethod::Post:
    {
        Xdr in(request);
        const std::uint32_t timeout = in.readUint();
        in.readEnd();
        // Checked before the facade or the row changes, so a refused value leaves both as they
        // were.
        requireReplyTimeout(timeout);
        facade->setTimeout(timeout);
        device.saveTimeout(timeout);
        // Read back from the facade, so the client sees the value in force and not an echo of its
        // own.
        reply.writeUint(static_cast<std::uint32_t>(facade->timeout()));
        return;
    }
    default:
        refuseMethod(request);
    }
}

void writeLatency(GyxDevice& device, ApiCallHandler::ResponseBody& reply)
{
    const GyxDevice::LatencyResult latency = device.testLatency();
    reply.writeBool(latency.pingSuccess);
    // testLatency also gives a time for a failed ping; the client gets 0 instead, so a wait that
    // ran out is not taken for a latency.
    reply.writeUint(latency.pingSuccess ? static_cast<std::uint32_t>(latency.latencyMs) : 0u);
}

void writeLastCommunication(GyxDevice& device, ApiCallHandler::ResponseBody& reply)
{
    const GyxDevice::LastCommunication last = device.lastCommunicationTime();
    reply.writeBool(last.valid);
    // Written even when invalid, as 0, so the reply keeps its three fields.
    reply.writeRaw64(last.valid ? last.time.nanoseconds(vexa::Timestamp::EPOCH_UNIX) : std::uint64_t{0});
    reply.writeUint(last.deviceState);
}

} // namespace Quennix::gyxroutes
