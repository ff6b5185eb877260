/*
 * Opens, replaces and drops a base station's link, picks its command time-out, and serves the HTTP
 * route that reads the stored connection, takes it off line or brings it back. The three connect
 * variants differ in time-out kind and in how they save their row, and meet in connect(), which
 * goes from the database to the device and then to the data-collection thread. linkMutex_
 * serializes link changes and is taken again by the same thread when the route calls a connect
 * variant. The database lock and baseStationMutex_ are held for short blocks inside it, never
 * while the device is being read.
 */
#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <sqlite3.h>
#include <stdexcept>

namespace Quennix
{

namespace
{

// The collect-data thread's wait for the link lock stays interruptible in steps of this.
constexpr std::chrono::milliseconds linkWaitStep(10);

} // namespace

// A recursive lock: the thread that already owns the gate passes the wait at once and just raises
// the depth, so a route holding the link can call a connect method that locks again. Two lock()
// calls need two unlock() calls before another thread gets in.
void BaseStation::LinkGate::lock()
{
    std::unique_lock lock(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    released_.wait(lock, [&] { return depth_ == 0 || owner_ == me; });
    owner_ = me;
    ++depth_;
}

// Takes the gate like lock(), but gives up with boost::thread_interrupted when the waiting thread
// is interrupted. A std condition variable knows nothing of Boost interruption, hence the timed
// wait and the explicit check. An interruption leaves the gate as it was, so the caller must not
// unlock it then.
void BaseStation::LinkGate::lockInterruptibly()
{
    std::unique_lock lock(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    while (depth_ != 0 && owner_ != me)
    {
        released_.wait_for(lock, linkWaitStep);
        // mutex_ is released around the interruption point so that the exception leaves with it
        // unlocked. Ownership may change in that gap, which is why the loop condition is tested
        // again after relocking.
        lock.unlock();
        boost::this_thread::interruption_point();
        lock.lock();
    }
    owner_ = me;
    ++depth_;
}

void BaseStation::LinkGate::unlock()
{
    std::lock_guard lock(mutex_);
    // Only the outermost unlock frees the gate: at depth 2 the first call leaves 1 and wakes
    // nobody. Must be called by the owning thread, since the owner is not checked here.
    if (--depth_ == 0)
    {
        owner_ = std::thread::id();
        released_.notify_all();
    }
}

// Shared body of the connect variants. saveRow gets the connection id and runs under the database
// lock, and only when no link was open. A call on an already connected base station skips the row
// and the stored time-out but still replaces the device object and goes through the time-out, link
// and notification steps.
template <class Save>
void BaseStation::connect(const vexa::BaseStation& baseStation, const std::string& parentDeviceSerial,
                          const std::string& portText, const char* operation, TimeoutKind timeoutKind,
                          bool readsInformation, const Save& saveRow)
{
    std::unique_lock link(linkMutex_);
    std::uint64_t storedTimeout = 0;
    if (!isConnected())
    {
        std::int64_t connectionId = 0;
        {
            DeviceRepo& repository = DeviceRepo::instance();
            // One hold of the lock covers both reading the row and saving it, so no other holder
            // can change the row in between. It ends before the device is spoken to, because
            // storeTimeout() takes the same lock later.
            std::lock_guard lock(repository.dbLock());
            try
            {
                SqliteWrap::Statement query = repository.database().prepare(
                    "SELECT connections.connection_id, connections.timeout from connections INNER JOIN "
                    "wirelessBaseStations ON connections.connection_id = wirelessBaseStations.connection_id WHERE "
                    "wirelessBaseStations.wirelessBaseStation_id = ? LIMIT 1;");
                query.bindInt64(1, id());
                const SqliteWrap::Row row = query.step();
                connectionId = row.getInt64(0);
                // A serial link is fast enough for the library's own time-out.
                if (timeoutKind != TimeoutKind::serial && !row.isNull(1) && row.getInt64(1) > 0)
                    storedTimeout = static_cast<std::uint64_t>(row.getInt64(1));
                // Finished before saveRow writes, so the read statement is not still open on the
                // connection during the update.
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
    ++linkGeneration_;
    // The run's first link: the run before ended when it last heard the base station (stored at its end).
    const LastCommunication storedEnd = lastLink_ ? LastCommunication{} : lastCommunicationTime();
    vexa::BaseStation device = baseStation;
    {
        // Held just for the swap. The slow reads below work on the local copy, so threads that
        // need baseStation_ do not wait for the device.
        std::lock_guard lock(baseStationMutex_);
        baseStation_ = device;
        baseStation_->readWriteRetries(1);
    }
    if (parentDeviceSerial != parentDeviceId())
    {
        setParentDeviceId(parentDeviceSerial);
        updateParentDeviceInDB(parentDeviceSerial);
        // Another path to the base station: its time-out is measured again.
        storedTimeout = 0;
    }
    // The order matters: the time-out is settled first, then linkReturned() compares the new link
    // with lastLink_, and only then is lastLink_ overwritten. Swapping the last two would make the
    // links look equal and skip the handling of a lost link.
    try
    {
        // Over the network the record is read first (and fills the cache); one that does not answer yet is
        // connected all the same, as before, and its record read when asked for.
        if (readsInformation)
        {
            try
            {
                readVexaInfo(device);
            }
            catch (const vexa::Error_Communication& error)
            {
                logIfDeveloperMode("Base station " + name() + " did not tell what it is: " + error.what());
            }
        }
        configureTimeout(device, timeoutKind == TimeoutKind::quick, storedTimeout);
        // Before the page learns of the link, and so before it reads any node through it.
        linkReturned(lastLink_, device, storedEnd);
        lastLink_ = device;
        notifyConnected();
    }
    catch (const vexa::Error&)
    {
        {
            // A library error undoes the link before it is passed on: the device object goes
            // first, then the connection. Data collection has not been started at this point, so
            // there is no thread to stop.
            std::lock_guard lock(baseStationMutex_);
            baseStation_.reset();
        }
        ConnectedDevice::disconnect();
        throw;
    }
    startDataCollection();
}

// Tells the sampling watch why data may be missing and since when, then makes sensors forget what
// they held of the old link. The end time stays 0 when it is unknown: a first link without a valid
// stored time, a link not marked lost, or one never heard.
void BaseStation::linkReturned(const std::optional<vexa::BaseStation>& previous, const vexa::BaseStation& current,
                               const LastCommunication& storedEnd)
{
    // The same link handed over again (around a bootloader) has lost nothing.
    if (previous && *previous == current)
        return;
    // Reads and clears the mark in one step, so a loss is counted for one new link. The early
    // return above leaves it set when the same link comes back.
    const bool lost = lastLinkLost_.exchange(false);
    std::uint64_t previousEndNs = 0;
    SamplingWatch::Reason reason = SamplingWatch::Reason::linkLost;
    if (!previous)
    {
        reason = SamplingWatch::Reason::programNotRunning;
        if (storedEnd.valid)
            previousEndNs = storedEnd.time.nanoseconds(vexa::Timestamp::EPOCH_UNIX);
    }
    else if (lost)
    {
        try
        {
            previousEndNs = previous->lastCommunicationTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX);
        }
        catch (const vexa::Error_NoData&)
        {
            // Never heard over it: nothing was sampled through it either.
        }
    }
    samplingWatch_.linkStarted(SamplingWatch::Clock::now(), previousEndNs, reason);
    if (!previous)
        return;
    // Walks a copy of the sensor map, so sensors added or removed meanwhile do not disturb the
    // loop.
    for (const auto& [sensorName, sensor] : DeviceRepo::instance().copyWirelessSensors())
        if (sensor->forgetLinkOf(*previous, current))
            logIfDeveloperMode("Node " + sensorName + " is read again: the link to " + name() + " came back.");
}

bool BaseStation::isDataAggregator(std::uint32_t model)
{
    return model == vexa::WirelessModels::kivo_1000 || model == vexa::WirelessModels::kivo_1500 ||
           model == vexa::WirelessModels::kivo_2000;
}

// Chooses among four outcomes: the quick time-out without reading the model, the previous one for
// models that are not data aggregators, the stored one, or a newly measured one. Any exception
// puts the previous time-out back.
void BaseStation::configureTimeout(vexa::BaseStation& device, bool quick, std::uint64_t storedTimeout)
{
    const std::uint64_t previous = device.baseCommandsTimeout();
    // Set before the model is read and the pings are sent, so those first exchanges run with the
    // default time-out.
    device.timeout(defaultTimeoutMs);
    if (quick)
    {
        device.timeout(quickTimeoutMs);
        return;
    }
    try
    {
        if (!isDataAggregator(device.impl().eepromHelper().readModel()))
        {
            device.timeout(previous);
            return;
        }
        // A positive stored value saves the three pings. Zero means none was stored, the stored
        // one does not apply to this kind of link, or the parent device changed.
        if (storedTimeout > 0)
        {
            device.timeout(storedTimeout);
            return;
        }
        std::uint64_t sum = 0;
        bool allAnswered = true;
        for (int ping = 0; ping < 3; ++ping)
        {
            const LatencyResult latency = measureLatency(device);
            sum += latency.latencyMs;
            allAnswered = allAnswered && latency.pingSuccess;
        }
        // Unmeasured: the patient time-out stays, and the next connect measures again.
        if (!allAnswered)
            return;
        // Average in whole milliseconds plus the margin. Pings of 40, 50 and 61 ms sum to 151, and
        // 151 / 3 gives 50, so the time-out is 50 + latencyMarginMs. It is stored so that a later
        // connect can skip the measuring.
        const std::uint64_t measured = sum / 3 + latencyMarginMs;
        device.timeout(measured);
        storeTimeout(measured);
    }
    catch (...)
    {
        device.timeout(previous);
        throw;
    }
}

BaseStation::LatencyResult BaseStation::measureLatency(vexa::BaseStation& device)
{
    // The steady clock is not moved by changes of the system time. The result is cut to whole
    // milliseconds: 12.9 ms becomes 12. A ping without an answer still yields its waiting time, so
    // pingSuccess must be checked before the figure is used.
    const auto start = std::chrono::steady_clock::now();
    const bool answered = device.ping(latencyPingTimeoutMs);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return LatencyResult{
        answered, static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
}

// Takes the database lock itself and finds the connection row through this base station's id, so
// the caller needs no connection id.
void BaseStation::storeTimeout(std::uint64_t timeoutMs)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    repository.database()
        .prepare("UPDATE connections SET timeout = ? WHERE connection_id = (SELECT connection_id FROM "
                 "wirelessBaseStations WHERE wirelessBaseStation_id = ? LIMIT 1);")
        .bindInt64(1, static_cast<std::int64_t>(timeoutMs))
        .bindInt64(2, id())
        .exec();
}

void BaseStation::connectCom(std::int32_t managed, const vexa::BaseStation& baseStation,
                             const std::string& parentDeviceSerial, const std::string& portName, std::uint32_t baudRate)
{
    connect(baseStation, parentDeviceSerial, portName, "COM", TimeoutKind::serial, false,
            [&](std::int64_t connectionId) { saveComConnection(connectionId, managed, portName, baudRate); });
}

// A connection found by the enumerator (managed 1) gets the quick time-out; one added by hand is
// measured. The device's information is read before the time-out is chosen.
void BaseStation::connectTcpIp(std::int32_t managed, const vexa::BaseStation& baseStation,
                               const std::string& parentDeviceSerial, const std::string& address, std::uint16_t port)
{
    connect(baseStation, parentDeviceSerial, hostPortString(address, port), "TCP/IP",
            managed == 1 ? TimeoutKind::quick : TimeoutKind::measured, true,
            [&](std::int64_t connectionId) { saveTcpConnection(connectionId, managed, address, port); });
}

void BaseStation::connectWebSocket(std::int32_t managed, const vexa::BaseStation& baseStation,
                                   const std::string& parentDeviceSerial, const std::string& host, std::uint16_t port,
                                   bool secure)
{
    connect(baseStation, parentDeviceSerial, hostPortString(host, port), "WebSocket", TimeoutKind::measured, false,
            [&](std::int64_t connectionId) { saveWebSocketConnection(connectionId, managed, host, port, secure); });
}

void BaseStation::disconnect(bool notify)
{
    std::unique_lock link(linkMutex_);
    disconnectLocked(notify);
}

// The caller must hold linkMutex_. Collection stops first, so its thread is not reading while the
// connection closes, and the notification goes out before the connection is dropped.
void BaseStation::disconnectLocked(bool notify)
{
    stopDataCollection();
    if (notify)
        notifyDisconnected();
    ConnectedDevice::disconnect();
    activitySlot().connectionLost();
    // Nothing more can arrive: a recording ends with the connection.
    stopRecording();
}

// Ends the activity, the collection and the recording without closing the connection or notifying.
// cancel() can block: a firmware upgrade interrupts its worker and joins it.
void BaseStation::stopForShutdown()
{
    {
        std::lock_guard lock(activityLock);
        try
        {
            if (currentActivity)
                currentActivity->cancel();
        }
        catch (const std::exception&)
        {
            // An activity without a cancel of its own (an RF sweep) just goes.
        }
        activitySlot().replace(nullptr);
    }
    stopDataCollection();
    stopRecording();
}

namespace
{

// Values of connections.managed, so renumbering them would misread stored rows; connectTcpIp()
// also compares with a plain 1. Going inactive adds 2: 0 becomes 2, and 1 becomes 3.
enum ManagedCode : std::int64_t
{
    byHandActive = 0,
    foundActive = 1,
    byHandInactive = 2,
    foundInactive = 3,
};

// The stored connection as the reactivation reads it.
struct StoredLink
{
    std::int64_t managed = 0;
    std::int64_t type = 0;
    std::string comPort;
    std::uint32_t comBaudRate = 0;
    std::string ipAddress;
    std::uint16_t ipPort = 0;
    std::string webSocketHost;
    std::uint16_t webSocketPort = 0;
    std::string parentDeviceSerial;
};

// The caller must hold the database lock. Null numbers are read as 0 and null texts as empty, so a
// null managed counts as added by hand and active.
StoredLink storedLinkOf(std::int64_t id)
{
    SqliteWrap::Statement query = DeviceRepo::instance().database().prepare(
        "SELECT connections.managed, connections.type, connections.comPort, connections.comBaudRate, "
        "connections.ipAddress, connections.ipPort, connections.webSocketHost, connections.webSocketPort, "
        "wirelessBaseStations.parentDeviceSerial from connections INNER JOIN wirelessBaseStations ON "
        "connections.connection_id = wirelessBaseStations.connection_id WHERE "
        "wirelessBaseStations.wirelessBaseStation_id = ? LIMIT 1;");
    query.bindInt64(1, id);
    const SqliteWrap::Row row = query.step();
    StoredLink stored;
    stored.managed = row.isNull(0) ? 0 : row.getInt64(0);
    stored.type = row.isNull(1) ? 0 : row.getInt64(1);
    stored.comPort = row.getStringOrEmpty(2);
    stored.comBaudRate = row.isNull(3) ? 0 : static_cast<std::uint32_t>(row.getInt64(3));
    stored.ipAddress = row.getStringOrEmpty(4);
    stored.ipPort = row.isNull(5) ? 0 : static_cast<std::uint16_t>(row.getInt64(5));
    stored.webSocketHost = row.getStringOrEmpty(6);
    stored.webSocketPort = row.isNull(7) ? 0 : static_cast<std::uint16_t>(row.getInt64(7));
    stored.parentDeviceSerial = row.getStringOrEmpty(8);
    query.finalize();
    return stored;
}

bool isManaged(std::int64_t managed)
{
    return managed == foundActive || managed == foundInactive;
}

} // namespace

// GET reports the stored and the live connection, DELETE takes the base station off line, and POST
// reconnects it from its stored row. GET does not take the link lock, so it can answer while a
// connect is under way.
void BaseStation::connectionRoute(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = getHttpMethod(request.GetMethod());
    DeviceRepo& repository = DeviceRepo::instance();
    if (method == HttpMethod::Get)
    {
        StoredLink stored;
        {
            std::lock_guard lock(repository.dbLock());
            stored = storedLinkOf(id());
        }
        // A code outside 0 to 3 writes no managed flag, so the reply then starts directly with the
        // connected flag.
        if (stored.managed >= byHandActive && stored.managed <= foundInactive)
            reply.writeBool(isManaged(stored.managed));
        // Taken once, so the connected flag and the description below speak of the same connection
        // even if the link changes meanwhile.
        const std::optional<vexa::Connection> connection = this->connection();
        reply.writeBool(connection.has_value());
        if (connection)
        {
            reply.writeString(connection->description());
            reply.writeUint(static_cast<std::uint32_t>(stored.type));
            reply.writeString(stored.comPort);
            reply.writeString(stored.ipAddress);
        }
        return;
    }
    if (method != HttpMethod::Post && method != HttpMethod::Delete)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());

    // One connect or disconnect at a time; the database lock only around the statements.
    std::unique_lock link(linkMutex_);
    if (method == HttpMethod::Delete)
    {
        if (!isConnected())
            throw ApiCallHandler::Error_NotConnected(name());
        std::int64_t inactive = byHandInactive;
        {
            std::lock_guard lock(repository.dbLock());
            const std::int64_t managed = storedLinkOf(id()).managed;
            inactive = isManaged(managed) ? foundInactive : byHandInactive;
            repository.database()
                .prepare("UPDATE connections SET managed = ? WHERE managed = ? AND connection_id = (SELECT "
                         "connection_id FROM wirelessBaseStations WHERE wirelessBaseStation_id = ? LIMIT 1);")
                .bindInt64(1, inactive)
                .bindInt64(2, managed)
                .bindInt64(3, id())
                .exec();
            // SQLite counts the rows of the latest statement on this connection, so the count is
            // read before the lock is released and another thread can run an update. Setting a row
            // to the value it already has still counts as a change.
            if (sqlite3_changes(repository.database().handle()) == 0)
                throw ApiCallHandler::Error_NotConnected();
        }
        // The enumerator leaves a base station the user took off line.
        if (inactive == foundInactive)
            repository.lockTarget(portText());
        disconnectLocked(true);
        return;
    }

    if (isConnected())
        throw ApiCallHandler::Error_DuplicateDevice(name());
    StoredLink stored;
    {
        std::lock_guard lock(repository.dbLock());
        stored = storedLinkOf(id());
    }
    // Reactivation keeps the origin and drops the inactive state: 3 becomes 1, and 2 becomes 0.
    // The row itself is written by the connect variant through its saveRow.
    const std::int32_t managed = isManaged(stored.managed) ? foundActive : byHandActive;
    switch (stored.type)
    {
    case serialPort:
        connectCom(managed, vexa::BaseStation(vexa::Connection::Serial(stored.comPort, stored.comBaudRate)),
                   stored.parentDeviceSerial, stored.comPort, stored.comBaudRate);
        break;
    case tcpIp:
    {
        vexa::BaseStation device(vexa::Connection::TcpIp(stored.ipAddress, stored.ipPort));
        // configureTimeout() takes the time-out it finds as the one to go back to, so a base
        // station that is not a data aggregator ends up with this one.
        device.timeout(defaultTimeoutMs);
        connectTcpIp(managed, device, stored.parentDeviceSerial, stored.ipAddress, stored.ipPort);
        break;
    }
    case webSocket:
    case secureWebSocket:
    {
        const bool secure = stored.type == secureWebSocket;
        vexa::BaseStation device(webSocketConnection(stored.webSocketHost, stored.webSocketPort, secure));
        device.timeout(defaultTimeoutMs);
        connectWebSocket(managed, device, stored.parentDeviceSerial, stored.webSocketHost, stored.webSocketPort,
                         secure);
        break;
    }
    default:
        throw std::runtime_error("The stored connection of " + name() + " has no type that can be connected (" +
                                 std::to_string(stored.type) + ").");
    }
    // Reached only when the connect did not throw: after a failed attempt the target stays locked
    // for the enumerator.
    if (managed == foundActive)
        repository.unlockTarget(portText());
}

} // namespace Quennix
