// The repository's sensors: wireless nodes, inertial devices, displacement sensors and RTK devices, each
// kind in a map of its own. Creation with rows (and for the connected kinds a connect step in the same
// savepoint), registration, lookup and removal.
#include "Backend/repository/DeviceRepo.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/wireless/WirelessNode.h"

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace Quennix
{

// Keeps one map per sensor kind in step with the rows in the database. A new device gets its rows
// first, then for the connected kinds its link, then its map entry and last its event; a removal
// deletes the rows before it touches the link and the map. Templates do this once for the
// inertial, displacement and RTK kinds, with a SensorKindInfo supplying what differs. Where both
// locks are needed, the map's lock is taken before dbLock_, and new code must keep that order to
// avoid a deadlock.
struct DeviceRepo::SensorKindInfo
{
    SensorKind kind;
    // The adder's message: prefix + name + " already exists.".
    const char* addPrefix;
    // The operation named by a database failure of the creation and of the removal.
    const char* createOperation;
    const char* removeOperation;
    // Called on activity_ through this pointer, so that newConnectedSensor can raise the right
    // event without a branch for each kind.
    void (ActivityStore::*announce)(const std::string&, const DeviceDescriptor&);
};

namespace
{

// The static is built once, at the first call, and lives until the program ends, so the reference
// may be kept. The same holds for the three functions below.
const DeviceRepo::SensorKindInfo& wirelessKind()
{
    static const DeviceRepo::SensorKindInfo kind{DeviceRepo::wirelessSensorKind, "DeviceRepo::addWirelessSensor: Node ",
                                                 "newWirelessSensor", "", &ActivityStore::addWirelessSensorEvent};
    return kind;
}
const DeviceRepo::SensorKindInfo& inertialKind()
{
    static const DeviceRepo::SensorKindInfo kind{DeviceRepo::inertialSensorKind,
                                                 "DeviceRepo::addInertialSensor: InertialSensor ", "newInertialSensor",
                                                 "removeInertialSensor", &ActivityStore::addInertialSensorEvent};
    return kind;
}
const DeviceRepo::SensorKindInfo& displacementKind()
{
    static const DeviceRepo::SensorKindInfo kind{
        DeviceRepo::displacementSensorKind, "DeviceRepo::addDisplacementSensor: DisplacementSensor ",
        "newDisplacementSensor", "removeDisplacementSensor", &ActivityStore::addDisplacementSensorEvent};
    return kind;
}
const DeviceRepo::SensorKindInfo& rtkKind()
{
    static const DeviceRepo::SensorKindInfo kind{DeviceRepo::rtkNodeKind, "DeviceRepo::addRTKNode: RTKNode ",
                                                 "newRTKNode", "removeRTKNode", &ActivityStore::addRTKNodeEvent};
    return kind;
}

// The type of the address picks this overload or the TCP one at compile time, which lets
// newConnectedSensor serve both kinds of link with a single call.
template <class Device, class Node>
void openConnection(Device& device, std::int32_t managed, const Node& node, const std::string& parentDeviceSerial,
                    const SerialPortAddress& address)
{
    device.openComConnection(managed, node, parentDeviceSerial, address.portName, address.baudRate);
}

template <class Device, class Node>
void openConnection(Device& device, std::int32_t managed, const Node& node, const std::string& parentDeviceSerial,
                    const TcpIpAddress& address)
{
    device.openTcpConnection(managed, node, parentDeviceSerial, address.host, address.port);
}

// A full disk refuses the one device (its rows roll back with their savepoint); anything else is fatal.
[[noreturn]] void creationFailure(const char* operation, const std::exception& error, const std::string& name)
{
    // Throws when the storage has stopped taking data; for other errors it returns and the program
    // ends on the next line. Callers can therefore rely on not continuing after a
    // creationFailure().
    StorageFaults::refuseIfStoringStops(error, "the device " + name + " was not added");
    exitWithError(std::string("Database Failure in DeviceRepo::") + operation + " : " + error.what());
}

// The emplace tests and inserts in one step and leaves an existing entry untouched. Callers that
// already hold the map's lock may call this, since the mutex is recursive.
template <class Device>
std::string addTo(std::recursive_mutex& lock, DeviceRepo::DeviceMap<Device>& items,
                  const std::shared_ptr<Device>& device, const DeviceRepo::SensorKindInfo& kind)
{
    std::lock_guard guard(lock);
    if (!items.emplace(device->name(), device).second)
        throw std::runtime_error(kind.addPrefix + device->name() + " already exists.");
    return device->name();
}

// The shared pointer is copied under the lock, so the caller's device stays alive even if it is
// removed from the map right afterwards.
template <class Device>
std::shared_ptr<Device> findIn(std::recursive_mutex& lock, DeviceRepo::DeviceMap<Device>& items,
                               const std::string& name)
{
    std::lock_guard guard(lock);
    const auto found = items.find(name);
    if (found == items.end())
        throw ApiCallHandler::Error_MissingSensor(name);
    return found->second;
}

// Tells what the map held at the time of the call; the lock is released on return.
template <class Device>
bool holds(std::recursive_mutex& lock, DeviceRepo::DeviceMap<Device>& items, const std::string& name)
{
    std::lock_guard guard(lock);
    return items.count(name) != 0;
}

} // namespace

// Writes the row, adds the sensor to the map and announces it. The map's lock is held to the end,
// while dbLock_ covers only the test and the insert.
std::string DeviceRepo::newWirelessSensor(std::uint32_t nodeAddress, std::uint32_t communicationProtocol,
                                          const std::string& parentDeviceSerial)
{
    std::lock_guard mapLock(wirelessSensors_.lock);
    const std::string name = vexa::WirelessNode::nameFromAddress(nodeAddress);
    std::int64_t id = 0;
    {
        std::lock_guard dbLock(dbLock_);
        try
        {
            // The type is not part of this test, so a name stored for a sensor of another kind is
            // refused as well.
            SqliteWrap::Statement exists = db_.prepare("SELECT 1 FROM sensors WHERE name = ? LIMIT 1;");
            exists.bindText(1, name);
            const bool taken = exists.tryStep().hasRow();
            exists.finalize();
            // A std::range_error is not a SqliteWrap::Error, so it passes the catch below and
            // reaches the caller instead of ending the program.
            if (taken)
                throw std::range_error("newWirelessSensor called when already in database");
            // The NULL leaves the choice of sensor_id to SQLite, and lastInsertRowId() then reads
            // it back. The parent's serial is not stored in this row; it goes into the event only.
            db_.prepare("INSERT INTO sensors (sensor_id, type, name, address, communicationProtocol) VALUES (?, ?, "
                        "?, ?, ?);")
                .bindNull(1)
                .bindInt(2, wirelessSensorKind)
                .bindText(3, name)
                .bindInt64(4, nodeAddress)
                .bindInt64(5, communicationProtocol)
                .exec();
            // Must be read under the same hold of dbLock_ as the insert, or an insert by another
            // thread on this connection could change the value.
            id = db_.lastInsertRowId();
        }
        catch (const SqliteWrap::Error& error)
        {
            creationFailure("newWirelessSensor", error, name);
        }
    }
    addTo(wirelessSensors_.lock, wirelessSensors_.items, std::make_shared<WirelessSensor>(id, name, nodeAddress),
          wirelessKind());
    activity_.addWirelessSensorEvent(name, DeviceDescriptor{"", "", "", parentDeviceSerial});
    return name;
}

// Creates a device of a connected kind in three steps: rows inside a savepoint, the connect step,
// the release. A failure in any of them leaves no map entry, and the event is raised only at the
// end. The pointer inBootloader must not be null for a Device derived from GyxNode.
template <class Device, class Node, class Address>
std::string DeviceRepo::newConnectedSensor(Guarded<Device>& map, const SensorKindInfo& kind, const std::string& name,
                                           std::int32_t managed, const Node& node,
                                           const std::string& parentDeviceSerial, const Address& address,
                                           const bool* inBootloader)
{
    requireFolderName("sensor", name);
    // Held throughout, the connect step included: nobody creates the same name meanwhile.
    std::lock_guard mapLock(map.lock);
    // Tested before a row is written or a port opened. As the lock stays held, the emplace near
    // the end cannot meet a duplicate.
    if (map.items.count(name) != 0)
        throw std::runtime_error(kind.addPrefix + name + " already exists.");

    std::shared_ptr<Device> device;
    {
        // The rows and the connect step succeed or leave nothing: a retry must not find orphan rows.
        std::lock_guard dbLock(dbLock_);
        // Declared outside the try blocks because all three use it: the first opens the savepoint,
        // the others roll it back or release it.
        std::optional<SqliteWrap::Savepoint> savepoint;
        std::int64_t id = 0;
        try
        {
            savepoint.emplace(db_);
            // The connection row comes first, since the sensor row refers to it by its id.
            const std::int64_t connectionId = insertConnectionRow();
            db_.prepare("INSERT INTO sensors (sensor_id, type, name, parentDeviceSerial, connection_id) VALUES (?, "
                        "?, ?, ?, ?);")
                .bindNull(1)
                .bindInt(2, kind.kind)
                .bindText(3, name)
                .bindText(4, parentDeviceSerial)
                .bindInt64(5, connectionId)
                .exec();
            id = db_.lastInsertRowId();
        }
        catch (const SqliteWrap::Error& error)
        {
            creationFailure(kind.createOperation, error, name);
        }
        // A separate block from the one above: an error here comes from the device or its link, so
        // it goes back to the caller and is not treated as a database failure.
        try
        {
            device = std::make_shared<Device>(id, name, parentDeviceSerial);
            // Decided at compile time, so a class not derived from GyxNode has no code here that
            // reads the pointer. The displacement callers pass null, which holds only as long as
            // their class stays outside GyxNode.
            if constexpr (std::is_base_of_v<GyxNode, Device>)
            {
                device->setInBootloader(*inBootloader);
                device->setBootloaderCheckPending(false);
                if (*inBootloader)
                    device->stopRecording();
            }
            // Opened after the bootloader state is set, so the connect step already finds that
            // state in place.
            openConnection(*device, managed, node, parentDeviceSerial, address);
        }
        catch (...)
        {
            // The device is still null if its constructor threw; then there is no link to close
            // and only the rows must go.
            if (device)
                device->disconnect(false);
            try
            {
                savepoint->rollback();
            }
            catch (const SqliteWrap::Error& error)
            {
                creationFailure(kind.createOperation, error, name);
            }
            // Passes on the original exception with its own type, so the caller learns why the
            // connect step failed. If the rollback itself fails, creationFailure() replaces it.
            throw;
        }
        try
        {
            // Releasing an outermost savepoint commits in SQLite, so a write error can still
            // appear here, after the device is already connected.
            savepoint->release();
        }
        catch (const SqliteWrap::Error& error)
        {
            // Refused or ending the program, the device is not kept: its link goes.
            device->disconnect(false);
            creationFailure(kind.createOperation, error, name);
        }
    }
    // The first moment other threads can find the device: it is connected, its rows are kept and
    // dbLock_ is free again, while the map's lock is still held.
    map.items.emplace(name, device);
    // Announced once it is connected and can be found.
    (activity_.*kind.announce)(name, DeviceDescriptor{"", "", "", parentDeviceSerial});
    return name;
}

std::string DeviceRepo::newInertialSensor(const std::string& name, std::int32_t managed, const vexa::InertialNode& node,
                                          const std::string& parentDeviceSerial, const SerialPortAddress& address,
                                          bool inBootloader)
{
    // The address of a parameter is enough, because newConnectedSensor reads it only during this
    // call.
    return newConnectedSensor(inertialSensors_, inertialKind(), name, managed, node, parentDeviceSerial, address,
                              &inBootloader);
}

std::string DeviceRepo::newInertialSensor(const std::string& name, std::int32_t managed, const vexa::InertialNode& node,
                                          const std::string& parentDeviceSerial, const TcpIpAddress& address,
                                          bool inBootloader)
{
    return newConnectedSensor(inertialSensors_, inertialKind(), name, managed, node, parentDeviceSerial, address,
                              &inBootloader);
}

std::string DeviceRepo::newDisplacementSensor(const std::string& name, std::int32_t managed,
                                              const vexa::DisplacementNode& node, const std::string& parentDeviceSerial,
                                              const SerialPortAddress& address)
{
    // Null because this kind passes no bootloader state; see the GyxNode branch in
    // newConnectedSensor.
    return newConnectedSensor(displacementSensors_, displacementKind(), name, managed, node, parentDeviceSerial,
                              address, nullptr);
}

std::string DeviceRepo::newDisplacementSensor(const std::string& name, std::int32_t managed,
                                              const vexa::DisplacementNode& node, const std::string& parentDeviceSerial,
                                              const TcpIpAddress& address)
{
    return newConnectedSensor(displacementSensors_, displacementKind(), name, managed, node, parentDeviceSerial,
                              address, nullptr);
}

std::string DeviceRepo::newRTKNode(const std::string& name, std::int32_t managed, const vexa::RTKNode& node,
                                   const std::string& parentDeviceSerial, const SerialPortAddress& address,
                                   bool inBootloader)
{
    return newConnectedSensor(rtkNodes_, rtkKind(), name, managed, node, parentDeviceSerial, address, &inBootloader);
}

std::string DeviceRepo::newRTKNode(const std::string& name, std::int32_t managed, const vexa::RTKNode& node,
                                   const std::string& parentDeviceSerial, const TcpIpAddress& address,
                                   bool inBootloader)
{
    return newConnectedSensor(rtkNodes_, rtkKind(), name, managed, node, parentDeviceSerial, address, &inBootloader);
}

// Returns the node for an address in one of three ways: from the map, from a stored row, or newly
// created. Only the last sets created to true. The map's lock is held throughout, so of two
// callers with the same new address the second finds the first one's sensor.
std::shared_ptr<WirelessSensor> DeviceRepo::wirelessSensorFor(std::uint32_t nodeAddress,
                                                              std::uint32_t communicationProtocol,
                                                              const std::string& parentDeviceSerial, bool& created)
{
    created = false;
    std::lock_guard mapLock(wirelessSensors_.lock);
    const std::string name = vexa::WirelessNode::nameFromAddress(nodeAddress);
    if (const auto found = wirelessSensors_.items.find(name); found != wirelessSensors_.items.end())
        return found->second;
    // Empty means that there is no row, which keeps that case apart from every possible id.
    std::optional<std::int64_t> storedId;
    {
        std::lock_guard dbLock(dbLock_);
        try
        {
            // Unlike the test in newWirelessSensor this one includes the type. A name stored for
            // another kind gives no row here, and newWirelessSensor then throws its
            // std::range_error.
            SqliteWrap::Statement stored =
                db_.prepare("SELECT sensor_id FROM sensors WHERE name = ? AND type = ? LIMIT 1;");
            stored.bindText(1, name).bindInt(2, wirelessSensorKind);
            if (stored.tryStep().hasRow())
                storedId = stored.row().getInt64(0);
            stored.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            creationFailure("wirelessSensorFor", error, name);
        }
    }
    if (!storedId)
    {
        // If this throws, created is still false, as set at the start.
        newWirelessSensor(nodeAddress, communicationProtocol, parentDeviceSerial);
        created = true;
        return findWirelessSensor(name);
    }
    // A stored node the repository did not load (its row came later): loaded as at start-up.
    consoleError("Wireless node " + name + " was stored but not loaded; it is loaded now.");
    auto sensor = std::make_shared<WirelessSensor>(*storedId, name, nodeAddress);
    // Adds the map entry only: no row is written and no event raised, since the node was stored
    // before. Other threads cannot look it up until its channels are loaded, because this function
    // still holds the map's lock.
    addWirelessSensor(sensor);
    sensor->initChannelsFromDB();
    return sensor;
}

// For a sensor whose row exists already: it is entered under its own name, without a database
// write or an event. The other three add functions work the same way.
std::string DeviceRepo::addWirelessSensor(const std::shared_ptr<WirelessSensor>& sensor)
{
    return addTo(wirelessSensors_.lock, wirelessSensors_.items, sensor, wirelessKind());
}

std::string DeviceRepo::addInertialSensor(const std::shared_ptr<InertialSensor>& sensor)
{
    return addTo(inertialSensors_.lock, inertialSensors_.items, sensor, inertialKind());
}

std::string DeviceRepo::addDisplacementSensor(const std::shared_ptr<DisplacementSensor>& sensor)
{
    return addTo(displacementSensors_.lock, displacementSensors_.items, sensor, displacementKind());
}

std::string DeviceRepo::addRTKNode(const std::shared_ptr<RTKNode>& sensor)
{
    return addTo(rtkNodes_.lock, rtkNodes_.items, sensor, rtkKind());
}

// Deletes the rows in one transaction, then closes the link and the streams and drops the map
// entry. An unknown name throws Error_MissingSensor, so the result is true whenever the function
// returns.
template <class Device>
bool DeviceRepo::removeConnectedSensor(Guarded<Device>& map, const SensorKindInfo& kind, const std::string& name)
{
    std::lock_guard mapLock(map.lock);
    const auto found = map.items.find(name);
    if (found == map.items.end())
        throw ApiCallHandler::Error_MissingSensor(name);
    const std::shared_ptr<Device> device = found->second;
    {
        std::lock_guard dbLock(dbLock_);
        try
        {
            // The sensor's channels, streams, partitions, levels and units stay with their files.
            SqliteWrap::Transaction transaction = db_.transaction();
            // Must run before the sensor row is deleted: the subquery reads connection_id from
            // that row, and without it no connection would match and the row in connections would
            // stay behind.
            db_.prepare("DELETE FROM connections WHERE connection_id = (SELECT connection_id FROM sensors WHERE "
                        "sensor_id = ?);")
                .bindInt64(1, device->id())
                .exec();
            db_.prepare("DELETE FROM sensors WHERE sensor_id = ?;").bindInt64(1, device->id()).exec();
            transaction.commit();
        }
        catch (const SqliteWrap::Error& error)
        {
            // If this refuses, the device is still connected and in the map, because nothing but
            // the database has been touched so far.
            StorageFaults::refuseIfStoringStops(error, "the device " + name + " was not removed");
            exitWithError(std::string("Database Failure in DeviceRepo::") + kind.removeOperation + ": " + error.what());
        }
    }
    // Reached only after the commit, so a failed deletion does not cost a device its link.
    device->disconnect(true);
    device->closeStreams();
    activity_.forgetSensor(name);
    unlockTarget(device->portText());
    // The iterator from the start is still good, as the map's lock has been held since the find.
    map.items.erase(found);
    return true;
}

bool DeviceRepo::removeInertialSensor(const std::string& name)
{
    return removeConnectedSensor(inertialSensors_, inertialKind(), name);
}

bool DeviceRepo::removeDisplacementSensor(const std::string& name)
{
    return removeConnectedSensor(displacementSensors_, displacementKind(), name);
}

bool DeviceRepo::removeRTKNode(const std::string& name)
{
    return removeConnectedSensor(rtkNodes_, rtkKind(), name);
}

std::shared_ptr<WirelessSensor> DeviceRepo::findWirelessSensor(const std::string& name)
{
    return findIn(wirelessSensors_.lock, wirelessSensors_.items, name);
}

std::shared_ptr<InertialSensor> DeviceRepo::findInertialSensor(const std::string& name)
{
    return findIn(inertialSensors_.lock, inertialSensors_.items, name);
}

std::shared_ptr<DisplacementSensor> DeviceRepo::findDisplacementSensor(const std::string& name)
{
    return findIn(displacementSensors_.lock, displacementSensors_.items, name);
}

std::shared_ptr<RTKNode> DeviceRepo::findRTKNode(const std::string& name)
{
    return findIn(rtkNodes_.lock, rtkNodes_.items, name);
}

// Copies the map but not the devices, which both maps then share. A caller can walk the copy
// without the lock, and a device removed meanwhile stays alive as long as the copy does.
DeviceRepo::DeviceMap<WirelessSensor> DeviceRepo::copyWirelessSensors()
{
    std::lock_guard lock(wirelessSensors_.lock);
    return wirelessSensors_.items;
}

DeviceRepo::DeviceMap<InertialSensor> DeviceRepo::copyInertialSensors()
{
    std::lock_guard lock(inertialSensors_.lock);
    return inertialSensors_.items;
}

// Used by refuseDuringFirmwareUpgrade, like the inertial copy, to question each device outside the
// map's lock.
DeviceRepo::DeviceMap<RTKNode> DeviceRepo::copyRTKNodes()
{
    std::lock_guard lock(rtkNodes_.lock);
    return rtkNodes_.items;
}

// Answers without throwing, unlike findWirelessSensor, which lets findStream try one kind after
// another.
bool DeviceRepo::hasWirelessSensor(const std::string& name)
{
    return holds(wirelessSensors_.lock, wirelessSensors_.items, name);
}

bool DeviceRepo::hasInertialSensor(const std::string& name)
{
    return holds(inertialSensors_.lock, inertialSensors_.items, name);
}

bool DeviceRepo::hasDisplacementSensor(const std::string& name)
{
    return holds(displacementSensors_.lock, displacementSensors_.items, name);
}

bool DeviceRepo::hasRTKNode(const std::string& name)
{
    return holds(rtkNodes_.lock, rtkNodes_.items, name);
}

} // namespace Quennix
