#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <sqlite3.h>
#include <utility>

namespace Quennix
{

namespace
{

// Boost.Thread's chrono waits would need one more library: posix_time sleeps, interruptible as well.
const boost::posix_time::milliseconds startPause(100);
// After an error that is not the connection's: the loop goes on, without spinning.
const boost::posix_time::milliseconds errorPause(10);
// The collect-data thread's wait for the link lock stays interruptible in steps of this.
constexpr std::chrono::milliseconds linkWaitStep(10);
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

void BaseStation::LinkGate::lock()
{
    std::unique_lock lock(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    released_.wait(lock, [&] { return depth_ == 0 || owner_ == me; });
    owner_ = me;
    ++depth_;
}

void BaseStation::LinkGate::lockInterruptibly()
{
    std::unique_lock lock(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    while (depth_ != 0 && owner_ != me)
    {
        released_.wait_for(lock, linkWaitStep);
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
    if (--depth_ == 0)
    {
        owner_ = std::thread::id();
        released_.notify_all();
    }
}

BaseStation::~BaseStation()
{
    // An activity's worker may use this object: it ends before anything here does.
    activitySlot().replace(nullptr);
    disconnect(false);
}

template <class Save>
void BaseStation::connect(const vexa::BaseStation& baseStation, const std::string& parentDeviceSerial,
                          const std::string& portText, const char* operation, TimeoutKind timeoutKind,
                          const Save& saveRow)
{
    std::unique_lock link(linkMutex_);
    std::uint64_t storedTimeout = 0;
    if (!isConnected())
    {
        std::int64_t connectionId = 0;
        {
            DeviceRepo& repository = DeviceRepo::instance();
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
    vexa::BaseStation device = baseStation;
    {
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
    try
    {
        configureTimeout(device, timeoutKind == TimeoutKind::quick, storedTimeout);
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

bool BaseStation::isDataAggregator(std::uint32_t model)
{
    return model == vexa::WirelessModels::kivo_1000 || model == vexa::WirelessModels::kivo_1500 ||
           model == vexa::WirelessModels::kivo_2000;
}

void BaseStation::configureTimeout(vexa::BaseStation& device, bool quick, std::uint64_t storedTimeout)
{
    const std::uint64_t previous = device.baseCommandsTimeout();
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
    const auto start = std::chrono::steady_clock::now();
    const bool answered = device.ping(latencyPingTimeoutMs);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return LatencyResult{
        answered, static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
}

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
    connect(baseStation, parentDeviceSerial, portName, "COM", TimeoutKind::serial,
            [&](std::int64_t connectionId) { saveComConnection(connectionId, managed, portName, baudRate); });
}

void BaseStation::connectTcpIp(std::int32_t managed, const vexa::BaseStation& baseStation,
                               const std::string& parentDeviceSerial, const std::string& address, std::uint16_t port)
{
    connect(baseStation, parentDeviceSerial, hostPortString(address, port), "TCP/IP",
            managed == 1 ? TimeoutKind::quick : TimeoutKind::measured,
            [&](std::int64_t connectionId) { saveTcpConnection(connectionId, managed, address, port); });
}

void BaseStation::connectWebSocket(std::int32_t managed, const vexa::BaseStation& baseStation,
                                   const std::string& parentDeviceSerial, const std::string& host, std::uint16_t port,
                                   bool secure)
{
    connect(baseStation, parentDeviceSerial, hostPortString(host, port), "WebSocket", TimeoutKind::measured,
            [&](std::int64_t connectionId) { saveWebSocketConnection(connectionId, managed, host, port, secure); });
}

void BaseStation::disconnect(bool notify)
{
    std::unique_lock link(linkMutex_);
    disconnectLocked(notify);
}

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
    startCollectThread([this, self = weak_from_this(), generation = linkGeneration_.load()]
                       { collectDataLoop(self, generation); });
}

void BaseStation::stopDataCollection()
{
    stopCollectThread();
}

void BaseStation::collectDataLoop(const std::weak_ptr<BaseStation>& self, std::uint64_t generation)
{
    boost::this_thread::sleep(startPause);
    for (;;)
    {
        std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
        if (!baseStation)
            break;
        try
        {
            handleNodeDiscoveries(baseStation->getNodeDiscoveries());
            handleSweeps(baseStation->getData());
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
    // A connect or disconnect in progress may be stopping this very thread: wait for it interruptibly.
    linkMutex_.lockInterruptibly();
    std::unique_lock link(linkMutex_, std::adopt_lock);
    // The link this thread served may have been replaced meanwhile; the new one is not its to close.
    if (generation != linkGeneration_)
        return;
    disconnectLocked(true);
}

std::optional<vexa::BaseStation> BaseStation::vexaBaseStation() const
{
    std::lock_guard lock(baseStationMutex_);
    return baseStation_;
}

struct BaseStation::RouteRow
{
    std::regex pattern;
    void (BaseStation::*handler)(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // The methods that carry a body; any byte of body with another is refused before the route runs.
    std::vector<HttpMethod> bodyMethods;
};

const std::vector<BaseStation::RouteRow>& BaseStation::routeTable()
{
    // Every route in its place, so that a route is added where it belongs; a row without handler answers
    // as a path the base station does not know.
    static const std::vector<RouteRow> table = []
    {
        using M = HttpMethod;
        struct Row
        {
            const char* pattern;
            decltype(RouteRow::handler) handler;
            std::vector<HttpMethod> bodyMethods = {};
        };
        const Row rows[] = {
            {"^vexaInfo$", &BaseStation::api_vexaInfo},
            {"^config$", &BaseStation::api_config, {M::Put, M::Post}},
            {"^ping$", &BaseStation::api_ping},
            {"^lastCommunication$", &BaseStation::api_lastCommunication},
            {"^frequency$", &BaseStation::api_frequency, {M::Post}},
            {"^commProtocol$", &BaseStation::api_commProtocol, {M::Post}},
            {"^cyclePower$", &BaseStation::api_cyclePower},
            {"^features$", &BaseStation::api_features},
            {"^region$", &BaseStation::api_region, {M::Post}},
            {"^eeprom$", &BaseStation::api_eeprom, {M::Post}},
            {"^networkBandwidth$", &BaseStation::api_networkBandwidth, {M::Post}},
            {"^networkApply$", &BaseStation::api_networkApply, {M::Post}},
            {"^broadcastSetToIdle$", &BaseStation::api_broadcastSetToIdle},
            {"^setToIdle$", &BaseStation::api_setToIdle, {M::Post}},
            {"^beacon$", &BaseStation::api_beacon},
            {"^sensorInfo$", &BaseStation::sensorInfo, {M::Post}},
            {"^nodePing$", &BaseStation::api_nodePing},
            {"^rfSweep$", &BaseStation::api_rfSweep},
            {"^customRfSweep$", &BaseStation::api_customRfSweep, {M::Post}},
            {"^baseFirmwareUpgrade$", &BaseStation::api_baseFirmwareUpgrade, {M::Post}},
            {"^nodeFirmwareUpgrade$", &BaseStation::api_nodeFirmwareUpgrade, {M::Post}},
            {"^datalogDownload$", &BaseStation::api_datalogDownload, {M::Post}},
            {"^shuntCal$", &BaseStation::api_shuntCal, {M::Post}},
            {"^connection$", &BaseStation::connectionRoute},
            {"^multiLastCommTime$", &BaseStation::api_multiLastCommTime},
            {"^timeout$", &BaseStation::api_timeout, {M::Post}},
            {"^testLatency$", &BaseStation::api_testLatency},
        };
        std::vector<RouteRow> built;
        for (const Row& row : rows)
            built.push_back({std::regex(row.pattern), row.handler, row.bodyMethods});
        return built;
    }();
    return table;
}

ApiCallHandler::Handler BaseStation::findRoute(const std::string& path)
{
    if (path.size() <= maxRoutePathLength)
        for (const RouteRow& row : routeTable())
        {
            if (!std::regex_match(path, row.pattern))
                continue;
            if (!row.handler)
                break;
            // The handler keeps the base station alive while the request runs, also when it is removed.
            return [self = std::static_pointer_cast<BaseStation>(connectedSelf()), handler = row.handler,
                    bodyMethods = row.bodyMethods](const client::Request& request, ApiCallHandler::ResponseBody& reply)
            {
                requireNoBodyUnless(request, bodyMethods);
                ((*self).*handler)(request, reply);
            };
        }
    return ConnectedDevice::findRoute(path);
}

HttpMethod BaseStation::prologue(const client::Request& request, std::initializer_list<HttpMethod> accepted)
{
    if (!isConnected())
        throw ApiCallHandler::Error_NotConnected(name());
    const HttpMethod method = getHttpMethod(request.GetMethod());
    for (const HttpMethod allowed : accepted)
        if (method == allowed)
            return method;
    throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
}

StatefulRequest BaseStation::activityRequest(const client::Request& request, Stateful::Type type,
                                             bool requireConnection, std::initializer_list<HttpMethod> accepted)
{
    if ((requireConnection && !isConnected()) || !vexaBaseStation())
        throw ApiCallHandler::Error_NotConnected(name());
    return StatefulRequest(activitySlot(), type, request, accepted);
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

BaseStation::LastCommunication BaseStation::lastCommunicationTime()
{
    std::optional<vexa::Timestamp> libraryTime;
    if (const std::optional<vexa::BaseStation> baseStation = vexaBaseStation())
    {
        try
        {
            libraryTime = baseStation->lastCommunicationTime();
        }
        catch (const vexa::Error_NoData&)
        {
            // Not heard from over this connection.
        }
    }
    LastCommunication result;
    const std::optional<vexa::Timestamp> time =
        laterCommunicationTime(libraryTime, "wirelessBaseStations", "wirelessBaseStation_id", id(),
                               "Database Failure in BaseStation::lastCommunicationTime : ");
    if (time)
        result.time = *time;
    result.valid = time.has_value();
    return result;
}

void BaseStation::syncDb(SqliteWrap::Database& database)
{
    const LastCommunication last = lastCommunicationTime();
    if (!last.valid)
        return;
    database
        .prepare("UPDATE wirelessBaseStations SET lastCommTime = ?, lastCommTimeValid = ? WHERE "
                 "wirelessBaseStation_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(last.time.nanoseconds(last.time.epoch())))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

void BaseStation::handleNodeDiscoveries(const std::vector<vexa::NodeDiscovery>& discoveries)
{
    if (discoveries.empty() || busyState != 0)
        return;
    const std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
    if (!baseStation)
        return;
    DeviceRepo& repository = DeviceRepo::instance();
    for (const vexa::NodeDiscovery& discovery : discoveries)
    {
        try
        {
            bool created = false;
            const std::shared_ptr<WirelessSensor> sensor = repository.wirelessSensorFor(
                discovery.nodeAddress(), discovery.commProtocol(), parentDeviceId(), created);
            sensor->setBaseStation(*baseStation);
            sensor->vexaNode()->impl().importNodeDiscovery(discovery);
            repository.activityStore().addNodeEvent(
                NodeRecord{sensor->name(), name(), static_cast<std::int32_t>(discovery.frequency()),
                           static_cast<std::int32_t>(discovery.commProtocol()), parentDeviceId()});
        }
        catch (const std::exception& error)
        {
            consoleError("A discovery of node " + std::to_string(discovery.nodeAddress()) + " on base station " +
                         name() + " was lost: " + error.what());
        }
    }
}

void BaseStation::handleSweeps(const std::vector<vexa::DataSweep>& sweeps)
{
    if (sweeps.empty() || busyState != 0)
        return;
    std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
    if (!baseStation)
        return;
    DeviceRepo& repository = DeviceRepo::instance();
    // A batch holds many sweeps of few nodes.
    std::uint32_t lastAddress = 0;
    std::shared_ptr<WirelessSensor> sensor;
    for (const vexa::DataSweep& sweep : sweeps)
    {
        const vexa::DataSweep::SamplingType type = sweep.samplingType();
        if (type > vexa::DataSweep::samplingType_diagnostic)
            continue;
        if (type == vexa::DataSweep::samplingType_beaconEcho || type == vexa::DataSweep::samplingType_rfSweep)
        {
            queueRfSweeps(sweep);
            continue;
        }
        try
        {
            // A sweep without its radio channel was heard on the base station's.
            const std::uint32_t frequency =
                sweep.frequency() != 0 ? sweep.frequency() : static_cast<std::uint32_t>(baseStation->frequency());
            if (!sensor || sweep.nodeAddress() != lastAddress)
            {
                const std::uint32_t protocol = static_cast<std::uint32_t>(baseStation->communicationProtocol());
                bool created = false;
                sensor = repository.wirelessSensorFor(sweep.nodeAddress(), protocol, parentDeviceId(), created);
                lastAddress = sweep.nodeAddress();
                if (created)
                    repository.activityStore().addNodeEvent(
                        NodeRecord{sensor->name(), name(), static_cast<std::int32_t>(frequency),
                                   static_cast<std::int32_t>(protocol), parentDeviceId()});
            }
            std::lock_guard nodeLock(sensor->nodeLock());
            sensor->addSweep(sweep, name(), frequency, parentDeviceId());
        }
        catch (const std::exception& error)
        {
            sensor.reset();
            logIfDeveloperMode("A sweep of node " + std::to_string(sweep.nodeAddress()) + " on base station " + name() +
                               " was lost: " + error.what());
        }
    }
}

void BaseStation::queueRfSweeps(const vexa::DataSweep& sweep)
{
    for (const vexa::WirelessDataPoint& point : sweep.data())
    {
        if (point.storedAs() != vexa::valueType_RfSweep)
            continue;
        const vexa::RfSweep levels = point.as_RfSweep();
        if (levels.empty())
        {
            consoleWarn("An RF sweep without bins from base station " + name() + " was skipped.");
            continue;
        }
        RfSweepRecord record{
            {}, TimestampWithText(sweep.timestamp()), levels.begin()->first, levels.rbegin()->first, 0};
        // One bin has no distance to another.
        if (levels.size() > 1)
            record.interval = (record.endFreq - record.beginFreq) / static_cast<std::uint32_t>(levels.size() - 1);
        record.values.reserve(levels.size());
        for (const auto& [frequency, level] : levels)
            record.values.push_back(level);

        std::lock_guard lock(rfSweepQueueLock_);
        if (rfSweepQueue_.size() >= maxQueuedRfSweeps)
        {
            rfSweepQueue_.pop_front();
            if (!rfSweepsDropped_)
                consoleWarn("RF sweeps of base station " + name() + " were dropped: nobody took them.");
            rfSweepsDropped_ = true;
        }
        rfSweepQueue_.push_back(std::move(record));
    }
}

void BaseStation::appendShuntCalResults(std::vector<std::uint16_t> readings)
{
    std::lock_guard lock(shuntCalResultsLock_);
    shuntCalResults_.insert(shuntCalResults_.end(), readings.begin(), readings.end());
}

namespace
{

std::string rfSweepJson(const std::deque<BaseStation::RfSweepRecord>& records)
{
    boost::json::array list;
    list.reserve(records.size());
    for (const BaseStation::RfSweepRecord& record : records)
    {
        const std::uint64_t nanoseconds = record.time.time.nanoseconds(record.time.time.epoch());
        boost::json::array values;
        values.reserve(record.values.size());
        for (const std::int16_t level : record.values)
            values.push_back(static_cast<double>(level));
        list.push_back(
            boost::json::object{{"nerimGraphTimestamp",
                                 boost::json::object{{"msw", nanoseconds >> 32}, {"lsw", nanoseconds & 0xFFFFFFFFu}}},
                                {"beginFreq", static_cast<double>(record.beginFreq)},
                                {"endFreq", static_cast<double>(record.endFreq)},
                                {"interval", static_cast<double>(record.interval)},
                                {"values", std::move(values)}});
    }
    return boost::json::serialize(list);
}

} // namespace

void BaseStation::pushRfSweepResults()
{
    const std::string pageObject = "quennix.deviceHierarchy.local.baseStations[" + javaScriptString(name()) + "]";
    try
    {
        std::deque<RfSweepRecord> records;
        {
            std::lock_guard lock(rfSweepQueueLock_);
            records.swap(rfSweepQueue_);
            rfSweepsDropped_ = false;
        }
        if (!records.empty() && activitySlot().currentType() == Stateful::rfSweep)
            pushJavaScript(pageObject + ".rfSweepJsonHandler(" + rfSweepJson(records) + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the RF sweeps of " + name() + " failed: " + error.what());
    }
    pushRawBytes(pageObject);
    try
    {
        std::vector<std::uint16_t> readings;
        {
            std::lock_guard lock(shuntCalResultsLock_);
            readings.swap(shuntCalResults_);
        }
        if (!readings.empty() && activitySlot().currentType() == Stateful::shuntCal)
            pushJavaScript(pageObject + ".shuntCalJsonHandler(" +
                           boost::json::serialize(boost::json::array(readings.begin(), readings.end())) + ");");
    }
    catch (const std::exception& error)
    {
        consoleError("Pushing the shunt-calibration readings of " + name() + " failed: " + error.what());
    }
}

namespace
{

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

std::string textOf(const SqliteWrap::Row& row, int column)
{
    return row.isNull(column) ? std::string() : row.getString(column);
}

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
    stored.comPort = textOf(row, 2);
    stored.comBaudRate = row.isNull(3) ? 0 : static_cast<std::uint32_t>(row.getInt64(3));
    stored.ipAddress = textOf(row, 4);
    stored.ipPort = row.isNull(5) ? 0 : static_cast<std::uint16_t>(row.getInt64(5));
    stored.webSocketHost = textOf(row, 6);
    stored.webSocketPort = row.isNull(7) ? 0 : static_cast<std::uint16_t>(row.getInt64(7));
    stored.parentDeviceSerial = textOf(row, 8);
    query.finalize();
    return stored;
}

bool isManaged(std::int64_t managed)
{
    return managed == foundActive || managed == foundInactive;
}

} // namespace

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
        if (stored.managed >= byHandActive && stored.managed <= foundInactive)
            reply.writeBool(isManaged(stored.managed));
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
    if (managed == foundActive)
        repository.unlockTarget(portText());
}

namespace
{

// The setting of a configuration key is its high 16 bits; the low 16 bits number a button or a port.
enum ConfigSetting : std::uint32_t
{
    transmitPowerSetting = 0x10000,
    analogPairingEnableSetting = 0x20000,
    analogTimeoutTimeSetting = 0x30000,
    analogTimeoutVoltageSetting = 0x40000,
    analogExceedanceEnableSetting = 0x50000,
    buttonLongPressSetting = 0x60000,
    buttonShortPressSetting = 0x70000,
    analogPairingSetting = 0x80000,
    regionCodeSetting = 0x90000,
    commProtocolSetting = 0xA0000,
};

constexpr std::uint32_t settingOf(std::uint32_t key)
{
    return key & 0xFFFF0000u;
}

// The button or port number of a key.
constexpr std::uint8_t indexOf(std::uint32_t key)
{
    return static_cast<std::uint8_t>(key & 0xFFu);
}

constexpr std::uint8_t longPress = 1;
constexpr std::uint8_t shortPress = 0;

// The smallest item of a body: a key and one value.
constexpr std::size_t smallestItemBytes = 8;

void writeButton(Xdr& reply, const vexa::BaseStationButton& button)
{
    reply.writeUint(static_cast<std::uint32_t>(button.command()));
    reply.writeUint(std::uint32_t{button.nodeAddress()});
}

vexa::BaseStationButton readButton(Xdr& body)
{
    const std::uint32_t command = body.readUint();
    const std::uint32_t nodeAddress = body.readUint();
    return vexa::BaseStationButton(static_cast<vexa::WirelessTypes::BaseStationButtonCmd>(command),
                                   static_cast<std::uint16_t>(nodeAddress));
}

void writeConfigValue(Xdr& reply, vexa::BaseStation& device, std::uint32_t key)
{
    vexa::BaseStationEepromHelper& eeprom = device.impl().eepromHelper();
    switch (settingOf(key))
    {
    case transmitPowerSetting:
        reply.writeUint(static_cast<std::uint32_t>(eeprom.readTransmitPower()));
        break;
    case analogPairingEnableSetting:
        reply.writeBool(device.getAnalogPairingEnabled());
        break;
    case analogTimeoutTimeSetting:
        reply.writeUint(std::uint32_t{device.getAnalogTimeoutTime()});
        break;
    case analogTimeoutVoltageSetting:
        reply.writeRaw32(device.getAnalogTimeoutVoltage());
        break;
    case analogExceedanceEnableSetting:
        reply.writeBool(device.getAnalogExceedanceEnabled());
        break;
    case buttonLongPressSetting:
        writeButton(reply, eeprom.readButtonConfig(indexOf(key), longPress));
        break;
    case buttonShortPressSetting:
        writeButton(reply, eeprom.readButtonConfig(indexOf(key), shortPress));
        break;
    case analogPairingSetting:
    {
        const vexa::BaseStationAnalogPair pair = eeprom.readAnalogPortConfig(indexOf(key));
        reply.writeUint(std::uint32_t{pair.nodeAddress()});
        reply.writeUint(std::uint32_t{pair.nodeChannel()});
        // A raw pairing keeps no outputs; one stored output makes it a calibrated one.
        if (std::isnan(pair.output0v()) && std::isnan(pair.output3v()))
        {
            reply.writeUint(static_cast<std::uint32_t>(vexa::WirelessTypes::dataFormat_raw_uint16));
            break;
        }
        reply.writeUint(static_cast<std::uint32_t>(vexa::WirelessTypes::dataFormat_cal_float));
        reply.writeRaw32(pair.output0v());
        reply.writeRaw32(pair.output3v());
        break;
    }
    case regionCodeSetting:
        reply.writeUint(static_cast<std::uint32_t>(eeprom.readRegionCode()));
        break;
    case commProtocolSetting:
        reply.writeUint(static_cast<std::uint32_t>(device.communicationProtocol()));
        break;
    default:
        // The key alone: the page learns that the setting is not one of these.
        break;
    }
}

} // namespace

vexa::BaseStationConfig BaseStation::readConfigItems(Xdr& body)
{
    vexa::BaseStationConfig config;
    const std::uint32_t count = body.readUint();
    if (count > body.size() / smallestItemBytes)
        throw ApiCallHandler::Error_InvalidXdrData("the body holds fewer than " + std::to_string(count) + " items");
    for (std::uint32_t item = 0; item < count; ++item)
    {
        const std::uint32_t key = body.readUint();
        switch (settingOf(key))
        {
        case transmitPowerSetting:
            config.transmitPower(static_cast<vexa::WirelessTypes::TransmitPower>(body.readUint()));
            break;
        case analogPairingEnableSetting:
            config.analogPairingEnable(body.readBool());
            break;
        case analogTimeoutTimeSetting:
            config.analogTimeoutTime(static_cast<std::uint16_t>(body.readUint()));
            break;
        case analogTimeoutVoltageSetting:
            config.analogTimeoutVoltage(body.readFloat());
            break;
        case analogExceedanceEnableSetting:
            config.analogExceedanceEnable(body.readBool());
            break;
        case buttonLongPressSetting:
            config.buttonLongPress(indexOf(key), readButton(body));
            break;
        case buttonShortPressSetting:
            config.buttonShortPress(indexOf(key), readButton(body));
            break;
        case analogPairingSetting:
        {
            const auto nodeAddress = static_cast<std::uint16_t>(body.readUint());
            const auto channel = static_cast<std::uint8_t>(body.readUint());
            const std::uint32_t format = body.readUint();
            float output0v = std::numeric_limits<float>::quiet_NaN();
            float output3v = output0v;
            if (format == vexa::WirelessTypes::dataFormat_cal_float)
            {
                output0v = body.readFloat();
                output3v = body.readFloat();
            }
            else if (format != vexa::WirelessTypes::dataFormat_raw_uint16)
                throw std::runtime_error("invalid data format");
            config.analogPairing(indexOf(key), vexa::BaseStationAnalogPair(nodeAddress, channel, output0v, output3v));
            break;
        }
        case regionCodeSetting:
            body.readUint();
            break;
        case commProtocolSetting:
            config.commProtocol(static_cast<vexa::WirelessTypes::CommProtocol>(body.readUint()));
            break;
        default:
            // Its value has no known size: what follows could not be read as items.
            throw ApiCallHandler::Error_MissingInputParameter("unknown: key=" + std::to_string(key));
        }
    }
    body.readEnd();
    return config;
}

void BaseStation::api_config(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Put, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    if (method == HttpMethod::Get)
    {
        requireNoBody(request);
        const QueryParams params = parseQueryParams(request);
        const int count = requireQueryParam(params, "key", "<config key>", 1);
        reply.writeUint(static_cast<std::uint32_t>(count));
        const auto [first, last] = params.equal_range("key");
        for (auto value = first; value != last; ++value)
        {
            const auto key =
                static_cast<std::uint32_t>(getQueryParam<unsigned long>(QueryParams{*value}, "key", "<config key>"));
            reply.writeUint(key);
            writeConfigValue(reply, device, key);
        }
        return;
    }
    Xdr body(request);
    const vexa::BaseStationConfig config = readConfigItems(body);
    if (method == HttpMethod::Post)
    {
        device.applyConfig(config);
        return;
    }
    vexa::ConfigIssues issues;
    const bool valid = config.verify(*device.features(), device.impl().eepromHelper(), issues);
    reply.writeBool(valid);
    if (valid)
        return;
    reply.writeUint(static_cast<std::uint32_t>(issues.size()));
    for (const vexa::ConfigIssue& issue : issues)
    {
        reply.writeUint(static_cast<std::uint32_t>(issue.id()));
        reply.writeUint(std::uint32_t{issue.channelMask().toMask()});
        reply.writeString(issue.description());
    }
}

} // namespace Quennix
