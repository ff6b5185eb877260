// The repository's base stations: creation with their rows and connect step, lookup and removal; the
// network gateways by serial; the port texts that keep the enumerator away from a port.
#include "Backend/repository/DeviceRepo.h"

#include "Backend/FatalError.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/KivoPro.h"

namespace Quennix
{

namespace
{

// Overload resolution on the address type picks one of the three connect functions, so
// createBaseStation can be written once for every transport. This one hands on a port name and a
// baud rate.
void connect(BaseStation& baseStation, std::int32_t managed, const vexa::BaseStation& device,
             const std::string& parentDeviceSerial, const SerialPortAddress& address)
{
    baseStation.connectCom(managed, device, parentDeviceSerial, address.portName, address.baudRate);
}

void connect(BaseStation& baseStation, std::int32_t managed, const vexa::BaseStation& device,
             const std::string& parentDeviceSerial, const TcpIpAddress& address)
{
    baseStation.connectTcpIp(managed, device, parentDeviceSerial, address.host, address.port);
}

// Unlike the TCP form, this one also hands on whether the connection is to be secure.
void connect(BaseStation& baseStation, std::int32_t managed, const vexa::BaseStation& device,
             const std::string& parentDeviceSerial, const WebSocketAddress& address)
{
    baseStation.connectWebSocket(managed, device, parentDeviceSerial, address.host, address.port, address.secure);
}

} // namespace

// Call it with the database lock held and inside the caller's savepoint, because the row is
// worthless without the base station row that refers to it. The columns not named here stay NULL.
// The id has to be read before another insert on this connection replaces it.
std::int64_t DeviceRepo::insertConnectionRow()
{
    db_.prepare("INSERT INTO connections (type) VALUES (?);").bindInt64(1, ConnectedDevice::notConnectedYet).exec();
    return db_.lastInsertRowId();
}

// Does the work of the three newBaseStation overloads: check the name, insert the rows, connect,
// release the savepoint, then publish in the map. The operation word is used in the fatal error
// texts alone.
template <class Address>
std::string DeviceRepo::createBaseStation(const std::string& name, std::int32_t managed,
                                          const vexa::BaseStation& device, const std::string& parentDeviceSerial,
                                          const Address& address, const char* operation)
{
    // Held throughout: nobody creates the same name meanwhile (map, then database: the lock order).
    std::lock_guard mapLock(baseStations_.lock);
    // Checked before the database is touched, so a duplicate name costs no rows and no connection
    // attempt.
    if (baseStations_.items.count(name) != 0)
        throw std::runtime_error("BaseStation already exists.");

    const std::string notAdded = "the base station " + name + " was not added";
    std::shared_ptr<BaseStation> baseStation;
    {
        // The rows and the connect step succeed or leave nothing: a retry must not find orphan rows.
        std::lock_guard dbLock(dbLock_);
        // Optional and declared outside the try blocks, so that one savepoint spans the inserts
        // and the connect step and can still be rolled back or released further down.
        std::optional<SqliteWrap::Savepoint> savepoint;
        std::int64_t id = 0;
        try
        {
            savepoint.emplace(db_);
            const std::int64_t connectionId = insertConnectionRow();
            db_.prepare("INSERT INTO wirelessBaseStations (wirelessBaseStation_id, name, parentDeviceSerial, "
                        "connection_id) VALUES (?, ?, ?, ?);")
                .bindNull(1)
                .bindText(2, name)
                .bindText(3, parentDeviceSerial)
                .bindInt64(4, connectionId)
                .exec();
            // Read after the second insert, so it is the base station's id and not the
            // connection's. If the connection row got id 7 and the base station row id 3,
            // connection_id holds 7 and id becomes 3.
            id = db_.lastInsertRowId();
        }
        catch (const SqliteWrap::Error& error)
        {
            // The savepoint rolls back as it goes.
            StorageFaults::refuseIfStoringStops(error, notAdded);
            exitWithError(std::string("Database Failure in DeviceRepo::newBaseStation (") + operation +
                          ") : " + error.what());
        }
        // The object needs the row's id, so it can be made only after the insert. It is not in the
        // map yet, so no other thread can find it before it is connected.
        baseStation = std::make_shared<BaseStation>(id, name, parentDeviceSerial);
        try
        {
            connect(*baseStation, managed, device, parentDeviceSerial, address);
        }
        catch (...)
        {
            // The connect step may have got part of the way, so the link is dropped before the
            // rows are rolled back. Whatever was thrown is caught here, not just database errors.
            baseStation->disconnect(false);
            try
            {
                savepoint->rollback();
            }
            catch (const SqliteWrap::Error& error)
            {
                exitWithError(std::string("Database Failure in DeviceRepo::newBaseStation (") + operation +
                              ") : " + error.what());
            }
            // Passes on the original exception of the connect step, after the rows are gone.
            throw;
        }
        try
        {
            // In SQLite, releasing the outermost savepoint commits, so a full disk can show up
            // here for the first time, with the device already connected.
            savepoint->release();
        }
        catch (const SqliteWrap::Error& error)
        {
            // Refused or ending the program, the device is not kept: its link goes.
            baseStation->disconnect(false);
            StorageFaults::refuseIfStoringStops(error, notAdded);
            exitWithError(std::string("Database Failure in DeviceRepo::newBaseStation (") + operation +
                          ") : " + error.what());
        }
    }
    // The name was checked under the same map lock, which is still held, so this cannot meet a
    // duplicate.
    baseStations_.items.emplace(name, baseStation);
    // Announced once it is connected and can be found.
    activity_.addBaseStationEvent(name, DeviceDescriptor{"", "", "", parentDeviceSerial});
    return name;
}

// The three overloads differ in the address type and in the word used for error texts. When one
// returns, the base station is stored, connected and in the map.
std::string DeviceRepo::newBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& device,
                                       const std::string& parentDeviceSerial, const SerialPortAddress& address)
{
    return createBaseStation(name, managed, device, parentDeviceSerial, address, "COM");
}

std::string DeviceRepo::newBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& device,
                                       const std::string& parentDeviceSerial, const TcpIpAddress& address)
{
    return createBaseStation(name, managed, device, parentDeviceSerial, address, "TCP");
}

std::string DeviceRepo::newBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& device,
                                       const std::string& parentDeviceSerial, const WebSocketAddress& address)
{
    return createBaseStation(name, managed, device, parentDeviceSerial, address, "WebSocket");
}

// Puts an existing object into the map without inserting rows, connecting or recording an event;
// loadBaseStations uses it for rows that are already stored. emplace leaves an existing entry
// untouched, so a duplicate name throws and the first object stays.
std::string DeviceRepo::addBaseStation(const std::shared_ptr<BaseStation>& baseStation)
{
    std::lock_guard lock(baseStations_.lock);
    if (!baseStations_.items.emplace(baseStation->name(), baseStation).second)
        throw std::runtime_error("BaseStation already exists.");
    return baseStation->name();
}

// Deletes the rows first and the map entry last. If the database refuses, the exception leaves
// before the erase and the base station can still be found.
bool DeviceRepo::removeBaseStation(const std::string& name)
{
    std::lock_guard mapLock(baseStations_.lock);
    const auto found = baseStations_.items.find(name);
    if (found == baseStations_.items.end())
        throw ApiCallHandler::Error_MissingBaseStation(name);
    // A reference of its own keeps the object alive past the erase. As a local declared after the
    // map lock, it is let go before that lock is released.
    const std::shared_ptr<BaseStation> baseStation = found->second;
    {
        std::lock_guard dbLock(dbLock_);
        try
        {
            SqliteWrap::Transaction transaction = db_.transaction();
            // The connection goes first because the subquery finds it through the base station's
            // row; in the other order the subquery would find nothing and the connection row would
            // be left behind.
            db_.prepare("DELETE FROM connections WHERE connection_id = (SELECT connection_id FROM "
                        "wirelessBaseStations WHERE wirelessBaseStation_id = ?);")
                .bindInt64(1, baseStation->id())
                .exec();
            db_.prepare("DELETE FROM wirelessBaseStations WHERE wirelessBaseStation_id = ?;")
                .bindInt64(1, baseStation->id())
                .exec();
            transaction.commit();
        }
        catch (const SqliteWrap::Error& error)
        {
            StorageFaults::refuseIfStoringStops(error, "the base station " + name + " was not removed");
            exitWithError(std::string("Database Failure in DeviceRepo::removeBaseStation: ") + error.what());
        }
    }
    // Not disconnected here: a request or activity that still holds the base station finishes with it, and
    // the last holder's release disconnects it.
    unlockTarget(baseStation->portText());
    // The iterator is still valid because the map lock has been held since the lookup.
    baseStations_.items.erase(found);
    // Failures are reported by exception, so a caller never sees false.
    return true;
}

// Returns a shared pointer, so the base station stays usable for the caller even if it is removed
// from the map right afterwards.
std::shared_ptr<BaseStation> DeviceRepo::findBaseStation(const std::string& name)
{
    std::lock_guard lock(baseStations_.lock);
    const auto found = baseStations_.items.find(name);
    if (found == baseStations_.items.end())
        throw ApiCallHandler::Error_MissingBaseStation(name);
    return found->second;
}

// The answer can be out of date once the lock is released; createBaseStation therefore does its
// own check under the lock it keeps.
bool DeviceRepo::hasBaseStation(const std::string& name)
{
    std::lock_guard lock(baseStations_.lock);
    return baseStations_.items.count(name) != 0;
}

// Lets a caller go through the base stations without holding the map lock. The map is a copy, but
// the objects in it are shared.
DeviceRepo::DeviceMap<BaseStation> DeviceRepo::copyBaseStations()
{
    std::lock_guard lock(baseStations_.lock);
    return baseStations_.items;
}

// These gateways live in a map of their own, keyed by serial and guarded by its own mutex, apart
// from baseStations_. A serial already present keeps its gateway and the call throws.
void DeviceRepo::addWebSocketBaseStation(const std::string& serial)
{
    auto gateway = std::make_shared<KivoPro>(serial, true);
    std::lock_guard lock(devicesMutex);
    if (!devices.emplace(serial, std::move(gateway)).second)
        throw std::runtime_error("KivoPro already exists.");
}

void DeviceRepo::removeWebSocketBaseStations()
{
    std::lock_guard lock(devicesMutex);
    devices.clear();
}

// Ports in use and locked targets are two separate collections under one lock; an entry in one
// says nothing about the other.
bool DeviceRepo::isPortInUse(const std::string& portText)
{
    std::lock_guard lock(portsLock_);
    return portsInUse_.count(portText) != 0;
}

void DeviceRepo::addPortInUse(const std::string& portText)
{
    std::lock_guard lock(portsLock_);
    portsInUse_.insert(portText);
}

// Entries are not counted: one release frees the text however often it was added, and releasing an
// unknown text does nothing.
void DeviceRepo::releasePort(const std::string& portText)
{
    std::lock_guard lock(portsLock_);
    portsInUse_.erase(portText);
}

void DeviceRepo::lockTarget(const std::string& portText)
{
    std::lock_guard lock(portsLock_);
    lockedTargets_.insert(portText);
}

// Also called by removeBaseStation while it holds the map lock, so portsLock_ is taken after that
// lock; taking them the other way round elsewhere could deadlock.
void DeviceRepo::unlockTarget(const std::string& portText)
{
    std::lock_guard lock(portsLock_);
    lockedTargets_.erase(portText);
}

// A text that was never locked counts as unlocked. The comparison is on the exact text, so callers
// must build it the same way as lockTarget's caller did.
bool DeviceRepo::isTargetUnlocked(const std::string& portText)
{
    std::lock_guard lock(portsLock_);
    return lockedTargets_.count(portText) == 0;
}

} // namespace Quennix
