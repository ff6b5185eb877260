/*
 * Runs the connected life of a sensor from connect to disconnect. The serial and TCP paths take
 * the connection from the facade installed beforehand, store its parameters and meet in
 * finishConnect, which reads the identity, announces the device and starts collecting. The collect
 * thread then repeats readDataOnce, and a broken link leads through lostConnection to the same
 * disconnect a caller would use. The facade is shared between threads, so methods work on the copy
 * that facade() hands out under its lock. Route lookup is a chain in which std::out_of_range means
 * "not mine, ask the next".
 */
#include "Backend/inertial/GyxDevice.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/Utils.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/Error.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <array>
#include <chrono>

namespace Quennix
{

namespace
{

// The ping of a latency test waits this long: a slow link must still answer.
constexpr std::uint64_t latencyPingTimeoutMs = 6000;
// Added to the measured round trip to give the reply time-out.
constexpr std::int64_t latencyMarginMs = 100;
// The pause before the first collect cycle, and after a cycle that failed for another reason than the link.
const boost::posix_time::milliseconds startPause(100);
const boost::posix_time::milliseconds failurePause(100);

} // namespace

GyxDevice::GyxDevice(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : ConnectedDevice(parentDeviceSerial), Sensor(id, name)
{
}

GyxDevice::~GyxDevice()
{
    // The kinds' destructors have stopped their threads.
    installFacade(nullptr);
    // Qualified on purpose: a virtual call would land in this class's own disconnect, which calls
    // stopDataCollection although the kind's override is already gone.
    ConnectedDevice::disconnect();
}

std::shared_ptr<ConnectedDevice> GyxDevice::connectedSelf()
{
    // shared_from_this comes from the Sensor side, so the pointer is cast down to GyxDevice first
    // and then converts to the ConnectedDevice base. Both share one reference count.
    return std::static_pointer_cast<GyxDevice>(shared_from_this());
}

void GyxDevice::installFacade(std::shared_ptr<vexa::GyxFacade> facade)
{
    // Declared before the lock, so it is destroyed after the lock is released. If this was the
    // last reference, the old facade's destructor runs without facadeMutex_ held and cannot block
    // other callers of facade().
    std::shared_ptr<vexa::GyxFacade> previous;
    std::lock_guard lock(facadeMutex_);
    previous.swap(facade_);
    facade_ = std::move(facade);
}

std::shared_ptr<vexa::GyxFacade> GyxDevice::facade() const
{
    std::lock_guard lock(facadeMutex_);
    return facade_;
}

std::string GyxDevice::jsObjectPath() const
{
    // The name becomes part of a script expression, so it goes through javaScriptString; a raw
    // name with a quote in it would break the expression.
    return "quennix.deviceHierarchy['local'].sensors[" + javaScriptString(name()) + "]";
}

void GyxDevice::disconnect(bool markDisconnected)
{
    // The thread stops first, because its cycles use the facade and the connection that the next
    // steps take away.
    stopDataCollection();
    if (markDisconnected)
        this->markDisconnected();
    installFacade(nullptr);
    ConnectedDevice::disconnect();
    // Nothing more can arrive: a recording ends with the connection.
    stopRecording();
}

void GyxDevice::stopForShutdown()
{
    // The thread goes first, since its cycles feed the recording. Facade and connection are left
    // as they are and no event is posted.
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

std::int64_t GyxDevice::dbConnectionId()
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
        exitWithError(failureTexts().serialConnect + std::string(error.what()));
    }
}

void GyxDevice::connectSerial(std::int32_t managed, const std::string& parentDeviceSerial, const std::string& portName,
                              std::uint32_t baudRate)
{
    // An object that is connected already keeps its stored parameters and its connection; the call
    // then only renews the parent, the identity and the collection.
    if (!isConnected())
    {
        saveComConnection(dbConnectionId(), managed, portName, baudRate);
        setConnection(facade()->impl()->connection(), portName);
    }
    // Set before finishConnect, because the connected event carries parentDeviceId().
    setParentDeviceId(parentDeviceSerial);
    finishConnect();
}

void GyxDevice::connectTcp(std::int32_t managed, const std::string& parentDeviceSerial, const std::string& host,
                           std::uint16_t port, bool measureLatency)
{
    // An object that is connected already keeps its reply time-out.
    std::optional<std::int64_t> storedTimeout;
    // storedTimeout is filled only in this branch. Left empty, it skips both the stored time-out
    // and the pings below.
    if (!isConnected())
    {
        std::int64_t connectionId = 0;
        {
            // The lock covers the two queries only; storing the new parameters and taking over the
            // connection happen after it is released.
            DeviceRepo& repository = DeviceRepo::instance();
            std::lock_guard lock(repository.dbLock());
            try
            {
                SqliteWrap::Statement timeout = repository.database().prepare(
                    "SELECT connections.connection_id, connections.timeout from connections INNER JOIN sensors ON "
                    "connections.connection_id = sensors.connection_id WHERE sensors.sensor_id = ? LIMIT 1;");
                timeout.bindInt64(1, id());
                const SqliteWrap::Row row = timeout.step();
                // A null column becomes 0, so "nothing stored" and "stored 0" take the same path
                // below, while an empty optional still means "was connected already".
                storedTimeout = row.isNull(1) ? 0 : row.getInt64(1);
                timeout.finalize();
                SqliteWrap::Statement connection =
                    repository.database().prepare("SELECT connection_id FROM sensors WHERE sensor_id = ?;");
                connection.bindInt64(1, id());
                connectionId = connection.step().getInt64(0);
                connection.finalize();
            }
            catch (const SqliteWrap::Error& error)
            {
                exitWithError(failureTexts().tcpConnect + std::string(error.what()));
            }
        }
        saveTcpConnection(connectionId, managed, host, port);
        setConnection(facade()->impl()->connection(), hostPortString(host, port));
    }

    const std::shared_ptr<vexa::GyxFacade> facade = this->facade();
    // Kept so that a failure below can put the node's reply time-out back before the connection is
    // dropped.
    const std::uint64_t remembered = facade->timeout();
    setParentDeviceId(parentDeviceSerial);
    try
    {
        // A stored 0 (or nothing stored) means "none": every command would fail with a time-out of 0.
        if (storedTimeout && *storedTimeout > 0)
            facade->setTimeout(static_cast<std::uint64_t>(*storedTimeout));
        else if (storedTimeout && measureLatency)
        {
            std::array<LatencyResult, 3> pings;
            for (LatencyResult& ping : pings)
                ping = testLatency();
            // One failed ping is enough to give up measuring: the facade keeps its time-out and
            // nothing is stored, so the row still says "none" for a later connect.
            if (pings[0].pingSuccess && pings[1].pingSuccess && pings[2].pingSuccess)
            {
                // Widened to 64 bits before adding, so the sum cannot overflow. Pings of 40, 50
                // and 60 ms give 150 / 3 + 100 = a time-out of 150 ms.
                const std::int64_t sum =
                    std::int64_t{pings[0].latencyMs} + std::int64_t{pings[1].latencyMs} + pings[2].latencyMs;
                const auto timeout = static_cast<std::uint64_t>(sum / 3 + latencyMarginMs);
                facade->setTimeout(timeout);
                // Stored so that a later connect that reads this value uses it and skips the
                // pings.
                saveTimeout(timeout);
            }
        }
    }
    catch (...)
    {
        facade->setTimeout(remembered);
        disconnect(false);
        throw;
    }
    // Outside the try above, because finishConnect disconnects by itself when it fails.
    finishConnect();
}

void GyxDevice::finishConnect()
{
    try
    {
        // The identity comes first: afterIdentity may rely on a device that has answered, and
        // nothing is announced until both have succeeded.
        loadInitialSensorInfo();
        afterIdentity();
    }
    catch (...)
    {
        // A device that cannot tell who it is holds no port: it is not announced and can be connected again.
        disconnect(false);
        throw;
    }
    markConnected();
    try
    {
        startDataCollection();
    }
    catch (...)
    {
        // "Connected" has been announced by now, so this failure has to be announced too, unlike
        // the one above.
        disconnect(true);
        throw;
    }
}

GyxDevice::LatencyResult GyxDevice::testLatency()
{
    const std::shared_ptr<vexa::GyxFacade> facade = this->facade();
    if (!facade)
        return {};
    // The steady clock does not jump when the computer's time is set, so the difference is a true
    // duration.
    const auto start = std::chrono::steady_clock::now();
    const bool answered = facade->ping(latencyPingTimeoutMs);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return LatencyResult{
        answered, static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
}

void GyxDevice::saveTimeout(std::uint64_t milliseconds)
{
    // Database errors are not caught here but reach the caller; in connectTcp they undo the
    // connect.
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    SqliteWrap::Statement update = repository.database().prepare(
        "UPDATE connections SET timeout = ? WHERE connection_id = (SELECT connection_id FROM sensors WHERE sensor_id "
        "= ? LIMIT 1);");
    update.bindInt64(1, static_cast<std::int64_t>(milliseconds)).bindInt64(2, id());
    update.exec();
    update.finalize();
}

GyxDevice::LastCommunication GyxDevice::lastCommunicationTime()
{
    LastCommunication result;
    // Stays empty without a facade or when the device was never heard from; then only the stored
    // time can make the result valid.
    std::optional<vexa::Timestamp> deviceTime;
    if (const std::shared_ptr<vexa::GyxFacade> facade = this->facade())
    {
        result.deviceState = static_cast<std::uint32_t>(facade->impl()->deviceState());
        try
        {
            deviceTime = facade->lastCommunicationTime();
        }
        catch (const vexa::Error_NoData&)
        {
            // Never heard from over this connection.
        }
    }

    if (const std::optional<vexa::Timestamp> time =
            laterCommunicationTime(deviceTime, "sensors", "sensor_id", id(), failureTexts().lastCommunication))
    {
        result.time = *time;
        result.valid = true;
    }
    return result;
}

void GyxDevice::syncDb(SqliteWrap::Database& database)
{
    const LastCommunication last = lastCommunicationTime();
    // With no known time the row is left untouched.
    if (!last.valid)
        return;
    database.prepare("UPDATE sensors SET lastCommTime = ?, lastCommTimeValid = ? WHERE sensor_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(last.time.nanoseconds(last.time.epoch())))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

vexa::GyxDeviceInfo GyxDevice::identityOf(vexa::GyxFacade& node)
{
    // Filled by position, so the order must match the fields of GyxDeviceInfo; swapped texts would
    // still compile.
    return vexa::GyxDeviceInfo{node.firmwareVersion(),
                               removeNonPrintable(node.modelName()),
                               removeNonPrintable(node.modelNumber()),
                               removeNonPrintable(node.serialNumber()),
                               removeNonPrintable(node.lotNumber()),
                               removeNonPrintable(node.deviceOptions())};
}

void GyxDevice::storeIdentity(const vexa::GyxDeviceInfo& info, const char* failure)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Statement update = repository.database().prepare(
            "UPDATE sensors SET vexaInfoValid = 1, modelNumber = ?, firmwareMajor = ?, firmwareMinor = ?, "
            "firmwarePatch = ?, serialNumber = ?, lotNumber = ?, modelName = ?, deviceOptions = ? WHERE sensor_id = "
            "?;");
        // The numbers follow the question marks of the statement, not the order of GyxDeviceInfo:
        // the model name is seventh here but second in identityOf.
        update.bindText(1, info.modelNumber)
            .bindInt64(2, info.fwVersion.majorPart())
            .bindInt64(3, info.fwVersion.minorPart())
            .bindInt64(4, info.fwVersion.patchPart())
            .bindText(5, info.serialNumber)
            .bindText(6, info.lotNumber)
            .bindText(7, info.modelName)
            .bindText(8, info.deviceOptions)
            .bindInt64(9, id());
        update.exec();
        update.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        // A copy of what the device reports, which it reports again: storing has stopped (the page was told),
        // and the device goes on with what it read.
        if (StorageFaults::stopsStoring(error))
            return;
        exitWithError(failure + std::string(error.what()));
    }
}

void GyxDevice::startCollectLoop()
{
    // The thread gets a weak reference, so it does not keep a removed device alive. The raw
    // pointer serves for the call itself; members are used only while a cycle holds the object.
    startCollectThread([this, self = weak_from_this()] { collectDataLoop(self); });
}

void GyxDevice::collectDataLoop(const std::weak_ptr<Sensor>& self)
{
    boost::this_thread::sleep(startPause);
    for (;;)
    {
        // Taken anew in each cycle and released at its end, so the object can go away between
        // cycles but not during one.
        const std::shared_ptr<Sensor> held = self.lock();
        if (!held)
            return;
        try
        {
            readDataOnce();
            // After a good cycle the same failure counts as new: the sequence A, A, success, A is
            // logged twice.
            lastCollectError_.clear();
        }
        catch (const boost::thread_interrupted&)
        {
            // Boost's interruption is not a std::exception; without this handler the catch-all
            // below would swallow the stop request and the loop would go on.
            throw;
        }
        catch (const vexa::Error_Connection& error)
        {
            // The link errors are caught ahead of the general handlers, which would keep the loop
            // running on a dead link.
            lostConnection(error.what());
            return;
        }
        catch (const vexa::Error_Communication& error)
        {
            lostConnection(error.what());
            return;
        }
        catch (const std::exception& error)
        {
            // Logged once per kind of failure; the loop goes on, so the device recovers when it can.
            if (lastCollectError_ != error.what())
            {
                lastCollectError_ = error.what();
                consoleError("Collecting the data of " + name() + " failed: " + lastCollectError_);
            }
            // The pause keeps a lasting failure from spinning the loop. It is an interruption
            // point, so a stop request ends it early and leaves the function.
            boost::this_thread::sleep(failurePause);
        }
        catch (...)
        {
            if (lastCollectError_ != "unknown")
            {
                lastCollectError_ = "unknown";
                consoleError("Collecting the data of " + name() + " failed with an unknown error.");
            }
            boost::this_thread::sleep(failurePause);
        }
        // Lets a stop request take effect even if a cycle never waited.
        boost::this_thread::interruption_point();
    }
}

void GyxDevice::lostConnection(const std::string& reason)
{
    // Held while disconnecting, so that a removal meanwhile cannot destroy the object under this thread.
    // None left: the object is being destroyed, and its destructor stops this thread and disconnects.
    const std::shared_ptr<Sensor> self = weak_from_this().lock();
    if (!self)
        return;
    // A stop request that came meanwhile must not cut the disconnect short.
    boost::this_thread::disable_interruption uninterrupted;
    // From this thread it only lets the thread go, so the disconnect below finds no thread to wait for.
    stopCollectThread();
    consoleWarn("The connection to " + name() + " was lost: " + reason);
    disconnect(true);
    pushLinkLost(2);
}

ApiCallHandler::Handler GyxDevice::ownRoute(const std::string& path)
{
    throw std::out_of_range(noRouteText(path));
}

ApiCallHandler::Handler GyxDevice::findRoute(const std::string& path)
{
    try
    {
        // Only the lookup is inside the try. The handler is returned, not run, so an out_of_range
        // thrown while it answers is not mistaken for a missing route.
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
        // Last link of the chain; it gets the query too, which the lookups before it do not need.
        return Sensor::delegate(path, query);
    }
}

void GyxDevice::pushLiveData()
{
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->pushLiveData();
    pushRawBytes(jsObjectPath());
}

} // namespace Quennix
