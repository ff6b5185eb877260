// Reconnection of the devices the user added by hand. The stored rows are read first under the database
// lock; then each device is contacted with no lock held, identified, and handed to the repository's
// object under its map's lock.
#include "Backend/DeviceRoutes.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceProbe.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/repository/SqliteErrors.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/wireless/BaseStation.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Quennix
{

namespace
{

// The value of connections.managed that selects the rows here, and the one passed on with each
// device handed over.
constexpr std::int32_t notManaged = 0;
// How long a base station may take while its name is read; its own timeout is put back afterwards.
constexpr std::uint64_t identifyTimeoutMs = 5000;
constexpr std::uint32_t slowBaudRate = 9600;
// The least timeout for an inertial device on a serial link at slowBaudRate or below.
constexpr std::uint64_t slowLinkTimeoutMs = 3000;

// One stored device with its connection. Only the address fields that its type uses are filled;
// the others stay empty or 0.
struct NonManagedConnection
{
    std::string name;
    std::int32_t type = 0;
    std::string parentDeviceSerial;
    std::string comPort;
    std::uint32_t comBaudRate = 0;
    std::string ipAddress;
    std::uint16_t ipPort = 0;
    std::string webSocketHost;
    std::uint16_t webSocketPort = 0;
};

using Rows = std::vector<NonManagedConnection>;

// Reads the port as 64 bits so that a bad value is seen and not wrapped: 70000 would otherwise
// turn into 4464.
std::uint16_t portColumn(const SqliteWrap::Row& row, int column)
{
    const std::int64_t value = row.getInt64(column);
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max())
        throw std::out_of_range("port " + std::to_string(value) + " out of range");
    return static_cast<std::uint16_t>(value);
}

// One row's fields by its type; a row of another type gives nothing. A field the type needs that is
// NULL or out of range throws (std::out_of_range), and the caller skips the row.
std::optional<NonManagedConnection> readRow(const SqliteWrap::Row& row)
{
    NonManagedConnection connection;
    // The column numbers follow the order of both SELECT lists in readStoredRows, from the name at
    // 0 to the parent's serial at 8. A change to either list has to be made in the other and here
    // as well.
    connection.name = row.getString(0);
    connection.type = row.getInt(1);
    connection.parentDeviceSerial = row.getString(8);
    switch (connection.type)
    {
    case ConnectedDevice::serialPort:
    {
        connection.comPort = row.getString(2);
        // Checked at 64 bits before narrowing, since 4294967296 would become 0.
        const std::int64_t baudRate = row.getInt64(3);
        if (baudRate < 0 || baudRate > std::numeric_limits<std::uint32_t>::max())
            throw std::out_of_range("baud rate " + std::to_string(baudRate) + " out of range");
        connection.comBaudRate = static_cast<std::uint32_t>(baudRate);
        break;
    }
    case ConnectedDevice::tcpIp:
        connection.ipAddress = row.getString(4);
        connection.ipPort = portColumn(row, 5);
        break;
    case ConnectedDevice::webSocket:
    case ConnectedDevice::secureWebSocket:
        connection.webSocketHost = row.getString(6);
        connection.webSocketPort = portColumn(row, 7);
        break;
    default:
        // Unlike a bad field, an unknown type is dropped without a log line.
        return std::nullopt;
    }
    return connection;
}

// Runs one of the two queries and collects its usable rows. The managed flag is the last
// placeholder in both: with a sensor type it is bound at index 2 after the type, without one at
// index 1.
Rows readRows(SqliteWrap::Database& database, const std::string& sql, std::optional<int> sensorType)
{
    Rows rows;
    SqliteWrap::Statement query = database.prepare(sql);
    int index = 1;
    if (sensorType)
        query.bindInt(index++, *sensorType);
    query.bindInt(index, notManaged);
    while (query.tryStep().hasRow())
    {
        // The try stands inside the loop so that a bad row costs only itself. Database errors are
        // not caught here and go up to readStoredRows.
        try
        {
            if (std::optional<NonManagedConnection> row = readRow(query.row()))
                rows.push_back(std::move(*row));
        }
        catch (const std::out_of_range& error)
        {
            consoleError(std::string("Reconnecting devices: a stored connection was skipped: ") + error.what());
        }
    }
    query.finalize();
    return rows;
}

struct StoredRows
{
    Rows baseStations;
    Rows inertial;
    Rows displacement;
    Rows rtk;
};

StoredRows readStoredRows()
{
    // The inner join leaves out devices that have no stored connection.
    static const std::string baseStationSql =
        "SELECT wirelessBaseStations.name, connections.type, connections.comPort, connections.comBaudRate, "
        "connections.ipAddress, connections.ipPort, connections.webSocketHost, connections.webSocketPort, "
        "wirelessBaseStations.parentDeviceSerial FROM wirelessBaseStations INNER JOIN connections ON "
        "wirelessBaseStations.connection_id = connections.connection_id WHERE connections.managed = ?;";
    static const std::string sensorSql =
        "SELECT sensors.name, connections.type, connections.comPort, connections.comBaudRate, connections.ipAddress, "
        "connections.ipPort, connections.webSocketHost, connections.webSocketPort, sensors.parentDeviceSerial FROM "
        "sensors INNER JOIN connections ON sensors.connection_id = connections.connection_id WHERE sensors.type = ? "
        "AND connections.managed = ?;";
    DeviceRepo& repository = DeviceRepo::instance();
    // Covers all four queries, so the lists come from one locked read. It is released on return,
    // before the first device is contacted.
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Database& database = repository.database();
        StoredRows rows;
        rows.baseStations = readRows(database, baseStationSql, std::nullopt);
        rows.inertial = readRows(database, sensorSql, DeviceRepo::inertialSensorKind);
        rows.displacement = readRows(database, sensorSql, DeviceRepo::displacementSensorKind);
        rows.rtk = readRows(database, sensorSql, DeviceRepo::rtkNodeKind);
        return rows;
    }
    catch (const SqliteWrap::Error& error)
    {
        // Still under the database lock, which is allowed because exitWithError never returns; for
        // the same reason no value is returned on this path.
        exitWithError(std::string("Database Failure in Backend::reconnectNonManagedDevices : ") + error.what());
    }
}

bool isWebSocket(const NonManagedConnection& row)
{
    return row.type == ConnectedDevice::webSocket || row.type == ConnectedDevice::secureWebSocket;
}

// The text under which the repository is asked whether a port is in use: the serial port's path,
// or host and port for a network link.
std::string portTextOf(const NonManagedConnection& row)
{
    switch (row.type)
    {
    case ConnectedDevice::serialPort:
        return row.comPort;
    case ConnectedDevice::tcpIp:
        return hostPortString(row.ipAddress, row.ipPort);
    default:
        return hostPortString(row.webSocketHost, row.webSocketPort);
    }
}

vexa::Connection open(const NonManagedConnection& row)
{
    switch (row.type)
    {
    case ConnectedDevice::serialPort:
        return vexa::Connection::Serial(row.comPort, row.comBaudRate);
    case ConnectedDevice::tcpIp:
        return vexa::Connection::TcpIp(row.ipAddress, row.ipPort);
    // Only the two web-socket types get here, since readRow drops the types it does not know.
    default:
    {
        return webSocketConnection(row.webSocketHost, row.webSocketPort, row.type == ConnectedDevice::secureWebSocket);
    }
    }
}

// A sensor row's device reached over a link the sensor kinds cannot use.
void requireSensorLink(const NonManagedConnection& row)
{
    // The exception ends in reconnectRow's log, so such a row is reported and then passed over.
    if (isWebSocket(row))
        throw std::runtime_error("unexpected connection type: webSocket");
}

// Runs one row's work: a device that is silent, refuses or cannot be reached stays unconnected; any
// other failure is logged, and the other rows go on.
template <class Work> void reconnectRow(const NonManagedConnection& row, bool baseStation, Work work)
{
    try
    {
        // The three handlers that do nothing come first, so that an absent or silent device does
        // not reach the logging ones below.
        work();
    }
    catch (const vexa::Error_Connection&)
    {
    }
    catch (const vexa::Error_Communication&)
    {
    }
    catch (const vexa::Error_NotSupported&)
    {
    }
    catch (const vexa::Error& error)
    {
        // For a base station the remaining vexa errors stay unlogged too; its other exceptions are
        // logged by the next handler.
        if (!baseStation)
            consoleError("Reconnecting " + row.name + " failed: " + error.what());
    }
    catch (const std::exception& error)
    {
        consoleError("Reconnecting " + row.name + " failed: " + error.what());
    }
}

// Whether the repository's device of the row is there to be reconnected: known, not connected, and its
// port not taken by another device.
template <class Device>
std::shared_ptr<Device> waitingDevice(const NonManagedConnection& row,
                                      std::shared_ptr<Device> (DeviceRepo::*find)(const std::string&))
{
    // Asked before a connection is opened, so a link that another device is using is left alone.
    // The result serves only as this early test: the callers look the device up again under the
    // map's lock before they change it.
    DeviceRepo& repository = DeviceRepo::instance();
    const std::shared_ptr<Device> device = (repository.*find)(row.name);
    if (device->isConnected() || repository.isPortInUse(portTextOf(row)))
        return nullptr;
    return device;
}

// Tests the stored device, opens its link, compares the name that answers with the stored one, and
// only then takes the lock and hands the connection over. Each early return leaves the
// repository's device as it was, except the removal of a secure web-socket row.
void reconnectBaseStation(const NonManagedConnection& row, bool reconnectCloud)
{
    DeviceRepo& repository = DeviceRepo::instance();
    // Removes the station without contacting it. A plain web-socket row is not affected by
    // reconnectCloud and is reconnected like the others.
    if (row.type == ConnectedDevice::secureWebSocket && !reconnectCloud)
    {
        std::lock_guard lock(repository.baseStationsLock());
        repository.removeBaseStation(row.name);
        return;
    }
    if (!waitingDevice(row, &DeviceRepo::findBaseStation))
        return;
    vexa::BaseStation device(open(row));
    // Saved because the device object goes on to the repository, which should get it with its
    // usual timeout and not the one for identifying.
    const std::uint64_t timeout = device.baseCommandsTimeout();
    device.timeout(identifyTimeoutMs);
    // Another device may answer on the stored port or address by now. The local connection is then
    // dropped, so its timeout need not be restored.
    if (device.deviceName() != row.name)
        return;
    device.timeout(timeout);

    // Taken only after the slow device traffic, so other users of the map do not wait for it. The
    // station is looked up afresh because the map may have changed in the meantime.
    std::lock_guard lock(repository.baseStationsLock());
    const std::shared_ptr<BaseStation> baseStation = repository.findBaseStation(row.name);
    switch (row.type)
    {
    case ConnectedDevice::serialPort:
        baseStation->connectCom(notManaged, device, row.parentDeviceSerial, row.comPort, row.comBaudRate);
        break;
    case ConnectedDevice::tcpIp:
        baseStation->connectTcpIp(notManaged, device, row.parentDeviceSerial, row.ipAddress, row.ipPort);
        break;
    default:
        baseStation->connectWebSocket(notManaged, device, row.parentDeviceSerial, row.webSocketHost, row.webSocketPort,
                                      row.type == ConnectedDevice::secureWebSocket);
        break;
    }
}

// Passes an identified node to the repository's device, with the caller holding the map's lock.
// requireSensorLink has already refused web sockets, so whatever is not serial is TCP/IP here.
template <class Device, class Node> void handOver(Device& device, const Node& node, const NonManagedConnection& row)
{
    if (row.type == ConnectedDevice::serialPort)
        device.openComConnection(notManaged, node, row.parentDeviceSerial, row.comPort, row.comBaudRate);
    else
        device.openTcpConnection(notManaged, node, row.parentDeviceSerial, row.ipAddress, row.ipPort);
}

// Differs from reconnectNamed in that the device is probed, not just asked for its name, because
// it may be in its bootloader.
void reconnectInertial(const NonManagedConnection& row)
{
    requireSensorLink(row);
    if (!waitingDevice(row, &DeviceRepo::findInertialSensor))
        return;
    // A timeout is only ever raised: at 9600 baud, 500 ms becomes 3000 and 5000 ms stays. At
    // 115200 baud or over TCP/IP it is left alone.
    vexa::InertialNode node(open(row));
    if (row.type == ConnectedDevice::serialPort && row.comBaudRate <= slowBaudRate &&
        node.timeout() <= slowLinkTimeoutMs)
        node.setTimeout(slowLinkTimeoutMs);
    // Uses no lock. A probe that finds nothing, or a device of another name, leaves the stored
    // sensor unchanged.
    const DeviceProbeResult result = DeviceRepo::probeDevice(node, false);
    if (!result.found || result.deviceName != row.name)
        return;

    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.inertialSensorsLock());
    const std::shared_ptr<InertialSensor> sensor = repository.findInertialSensor(row.name);
    // The probe has just settled whether the device is in its bootloader, so the pending check is
    // cleared. Both flags are set before the hand-over, so they are already current when the
    // connection is opened.
    sensor->setInBootloader(result.inBootloader);
    sensor->setBootloaderCheckPending(false);
    if (result.inBootloader)
    {
        // A device in its bootloader has its recording ended and its connection state synchronised
        // before the new node is handed over.
        sensor->stopRecording();
        sensor->syncConnectionState(true);
    }
    handOver(*sensor, node, row);
}

// The common path for the kinds that are identified by name alone. The device type, its finder and
// mapLock must belong to the same map, since the lock guards the second lookup and the hand-over.
template <class Device, class Node>
void reconnectNamed(const NonManagedConnection& row, std::recursive_mutex& mapLock,
                    std::shared_ptr<Device> (DeviceRepo::*find)(const std::string&))
{
    requireSensorLink(row);
    if (!waitingDevice(row, find))
        return;
    Node node(open(row));
    // Read without the lock; a mismatch means that another device now answers on the stored link.
    if (node.deviceName() != row.name)
        return;
    std::lock_guard lock(mapLock);
    handOver(*(DeviceRepo::instance().*find)(row.name), node, row);
}

} // namespace

void reconnectNonManagedDevices(bool reconnectCloud)
{
    // Before the initialisation there is no database to read the rows from.
    DeviceRepo::instance().checkInitialized();
    // A copy of the rows, so changes to the repository during the loops do not disturb them.
    // Devices are handled one after another on the calling thread, base stations first, and a slow
    // one delays those after it.
    const StoredRows rows = readStoredRows();
    DeviceRepo& repository = DeviceRepo::instance();
    for (const NonManagedConnection& row : rows.baseStations)
        reconnectRow(row, true, [&] { reconnectBaseStation(row, reconnectCloud); });
    for (const NonManagedConnection& row : rows.inertial)
        reconnectRow(row, false, [&] { reconnectInertial(row); });
    for (const NonManagedConnection& row : rows.displacement)
        reconnectRow(row, false,
                     [&]
                     {
                         // The lock is passed by reference and taken only once the device has
                         // given the right name.
                         reconnectNamed<DisplacementSensor, vexa::DisplacementNode>(
                             row, repository.displacementSensorsLock(), &DeviceRepo::findDisplacementSensor);
                     });
    for (const NonManagedConnection& row : rows.rtk)
        reconnectRow(
            row, false,
            [&] { reconnectNamed<RTKNode, vexa::RTKNode>(row, repository.rtkNodesLock(), &DeviceRepo::findRTKNode); });
}

} // namespace Quennix
