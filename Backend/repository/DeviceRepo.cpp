#include "Backend/repository/DeviceRepo.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceEnumerator.h"
#include "Backend/repository/RoundPacer.h"
#include "Backend/storage/RepositoryFolder.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"

#include <boost/filesystem/operations.hpp>

#include <regex>
#include <stdexcept>
#include <system_error>

namespace fs = boost::filesystem;

namespace Quennix
{

namespace
{

// Sixty rounds a second, the first 100 ms after the thread starts.
const RoundPacer uiPacer(std::chrono::milliseconds(100), std::chrono::nanoseconds(16'667'000));

// Pushes the page may have queued before a round is skipped: a few rounds' worth, so a page that keeps up
// never loses a round. The bytes count too: a fast device's raw bytes alone make pushes of megabytes, and a
// page that queues dozens of those holds gigabytes it will never show.
constexpr std::size_t maxPageBacklog = 64;
constexpr std::size_t maxPageBacklogBytes = 8 * 1024 * 1024;

// Activity status numbers the page knows.
constexpr std::uint32_t statusSuccess = 0;
constexpr std::uint32_t statusNotComplete = 3;
constexpr std::uint32_t statusInitializing = 4;

const std::regex& baseStationPathRegex()
{
    static const std::regex expression("^basestations/([a-zA-Z0-9._-]+)/(.*)$");
    return expression;
}

const std::regex& sensorPathRegex()
{
    static const std::regex expression("^sensors/([a-zA-Z0-9._-]+)/(.*)$");
    return expression;
}

} // namespace

DeviceRepo& DeviceRepo::instance()
{
    // The constructor is protected; a local subclass reaches it.
    struct Instance : DeviceRepo
    {
    };
    static Instance repository;
    return repository;
}

DeviceRepo::~DeviceRepo()
{
    csvExport_.shutdown();
    stopUiThread();
    waitForInit();
    // The devices go while everything they release into (ports, activity store, database) still exists.
    clear();
    joinDeviceThreads();
    closeDatabase();
    // A device dropped on its own thread may have released its port last; taking the lock orders that
    // release before the set is destroyed.
    std::lock_guard lock(portsLock_);
    portsInUse_.clear();
}

DeviceRepo::DeviceRepo()
    : localRoutes_(buildLocalRoutes()),
      csvExport_([this](const std::string& sensor, const std::string& channel, std::uint16_t type)
                 { return findStream(sensor, channel, type); })
{
}

const RouteTable& DeviceRepo::localRoutes() const
{
    return localRoutes_;
}

ApiCallHandler::Handler DeviceRepo::delegate(const std::string& path, const std::string& query)
{
    const std::size_t slash = path.find('/');
    const std::string device = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);

    if (device != "local")
    {
        checkInitialized();
        std::shared_ptr<ApiCallDelegator> target;
        {
            std::lock_guard lock(devicesMutex);
            const auto found = devices.find(device);
            if (found != devices.end())
                target = found->second;
        }
        // A name that is neither the computer nor one of its network base stations answers nothing of
        // either: the page would take another device's reply for that device's.
        if (target)
            return target->delegate(rest, query);
        return [device](const client::Request&, ApiCallHandler::ResponseBody&)
        { throw ApiCallHandler::Error_MissingBaseStation(device); };
    }

    if (const ApiCallHandler::Handler* handler = findRoute(localRoutes(), rest))
        return *handler;

    std::smatch match;
    if (std::regex_match(rest, match, baseStationPathRegex()))
    {
        checkInitialized();
        std::shared_ptr<BaseStation> baseStation;
        {
            std::lock_guard lock(baseStations_.lock);
            const auto found = baseStations_.items.find(match[1].str());
            if (found != baseStations_.items.end())
                baseStation = found->second;
        }
        // A path the base station has no route for is an unknown path, not a missing base station.
        if (baseStation)
            return baseStation->findRoute(match[2].str());
        return [](const client::Request&, ApiCallHandler::ResponseBody&)
        { throw ApiCallHandler::Error_MissingBaseStation(); };
    }
    if (std::regex_match(rest, match, sensorPathRegex()))
    {
        checkInitialized();
        const std::string name = match[1].str();
        std::shared_ptr<Sensor> sensor;
        const auto lookUp = [&](auto& map)
        {
            std::lock_guard lock(map.lock);
            const auto found = map.items.find(name);
            if (found != map.items.end())
                sensor = found->second;
        };
        lookUp(wirelessSensors_);
        if (!sensor)
            lookUp(inertialSensors_);
        if (!sensor)
            lookUp(displacementSensors_);
        if (!sensor)
            lookUp(rtkNodes_);
        if (sensor)
            return sensor->delegate(match[2].str(), query);
        return [name](const client::Request&, ApiCallHandler::ResponseBody&)
        { throw ApiCallHandler::Error_MissingSensor(name); };
    }
    throw std::out_of_range(noRouteText(path));
}

void DeviceRepo::checkInitialized() const
{
    std::lock_guard lock(initMutex_);
    if (initState_ != InitState::complete)
        throw ApiCallHandler::Error_TargetLocked("Must initialize local device");
}

DeviceRepo::InitState DeviceRepo::initState() const
{
    std::lock_guard lock(initMutex_);
    return initState_;
}

void DeviceRepo::setInitState(InitState state)
{
    std::lock_guard lock(initMutex_);
    initState_ = state;
}

void DeviceRepo::initRoute(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
    {
        requireNoBody(request);
        std::lock_guard lock(initMutex_);
        switch (initState_)
        {
        case InitState::notStarted:
            throw ApiCallHandler::Error_NotInProgress();
        case InitState::opening:
            body.writeUint(statusNotComplete);
            body.writeString("Opening");
            break;
        case InitState::loading:
            body.writeUint(statusNotComplete);
            body.writeString("Loading");
            break;
        case InitState::complete:
            body.writeUint(statusSuccess);
            body.writeString("Complete");
            break;
        }
        return;
    }
    case HttpMethod::Post:
    {
        requireNoBody(request);
        // Not while a shutdown runs: the initialisation would fill what is being emptied, lose its database
        // under it, or open the repository a switch is leaving.
        std::lock_guard lifecycle(lifecycleMutex_);
        {
            // Claimed here, not by the thread: a second POST is refused from this moment on.
            std::lock_guard lock(initMutex_);
            if (initState_ != InitState::notStarted)
                throw ApiCallHandler::Error_AlreadyInProgress();
            initState_ = InitState::opening;
        }
        // Joined outside the threads lock, which a running initialisation takes at its end.
        waitForInit();
        {
            std::lock_guard threads(threadsMutex_);
            initThread_ = boost::thread([this] { initThread(); });
        }
        body.writeUint(statusInitializing);
        body.writeString("Initializing");
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

void DeviceRepo::initThread()
{
    setThreadName("Quennix: DeviceRepo init");
    try
    {
        // Locked before anything is written into it; a repository made by openDb afterwards.
        if (const fs::path folder = Preferences::instance().dataRepositoryDirPath(); fs::is_directory(folder))
            lockRepository(folder);
        openDb();
        const fs::path folder = Preferences::instance().dataRepositoryDirPath();
        lockRepository(folder);
        StorageFaults::repositoryOpened(folder);
        RepositoryFolder::opened(folder, folder / "dataRepo.db", [this] { stopWriting(); });
        watching_ = true;
        setInitState(InitState::loading);
        readDB();
        {
            std::lock_guard threads(threadsMutex_);
            if (!uiThread_.joinable())
                uiThread_ = boost::thread([this] { updateUiThread(); });
        }
        setInitState(InitState::complete);
    }
    catch (const std::exception& error)
    {
        // The database steps end the program themselves; anything else has no state to fall back to either.
        exitWithError(std::string("Failure in DeviceRepo::initThread : ") + error.what());
    }
}

void DeviceRepo::lockRepository(const fs::path& folder)
{
    std::lock_guard lock(repositoryLockMutex_);
    try
    {
        if (!repositoryLock_ || !repositoryLock_->locks(folder))
        {
            repositoryLock_.reset();
            repositoryLock_.emplace(folder);
        }
    }
    catch (const RepositoryLock::InUse& error)
    {
        exitWithError(RepositoryLock::inUseAtStartText(error));
    }
    catch (const std::system_error& error)
    {
        const std::string reason = RepositoryFolder::notWritableReason(folder);
        exitWithError(RepositoryFolder::notWritableText(folder, reason.empty() ? error.code().message() : reason));
    }
    if (const std::string reason = RepositoryFolder::notWritableReason(folder); !reason.empty())
        exitWithError(RepositoryFolder::notWritableText(folder, reason));
}

void DeviceRepo::keepLock(RepositoryLock lock)
{
    std::lock_guard guard(repositoryLockMutex_);
    repositoryLock_.reset();
    repositoryLock_.emplace(std::move(lock));
}

void DeviceRepo::stopWriting()
{
    std::lock_guard lock(dbLock_);
    if (!db_.isOpen())
        return;
    try
    {
        db_.exec("PRAGMA query_only = 1;");
    }
    catch (const SqliteWrap::Error& error)
    {
        consoleError(std::string("The database of the repository that is gone stays writable: ") + error.what());
    }
}

void DeviceRepo::updateUiThread()
{
    setThreadName("Quennix: DeviceRepo update UI");
    try
    {
        uiPacer.run([this] { updateUiRound(); });
    }
    catch (const boost::thread_interrupted&)
    {
        // Shutdown: the round in progress has finished.
    }
}

void DeviceRepo::updateUiRound()
{
    // A lagging page gets this round's points with the next round's: live buffers keep them meanwhile.
    const PageBacklog backlog = pageBacklog();
    if (backlog.scripts > maxPageBacklog || backlog.bytes > maxPageBacklogBytes)
        return;
    const auto push = [](auto& map)
    {
        std::lock_guard lock(map.lock);
        for (const auto& [name, device] : map.items)
            device->pushLiveData();
    };
    push(wirelessSensors_);
    push(inertialSensors_);
    push(displacementSensors_);
    push(rtkNodes_);
    std::lock_guard lock(baseStations_.lock);
    for (const auto& [name, baseStation] : baseStations_.items)
        baseStation->pushRfSweepResults();
}

void DeviceRepo::stopUiThread()
{
    std::lock_guard threads(threadsMutex_);
    if (uiThread_.joinable())
    {
        uiThread_.interrupt();
        uiThread_.join();
    }
}

void DeviceRepo::waitForInit()
{
    boost::thread running;
    {
        std::lock_guard threads(threadsMutex_);
        running = std::move(initThread_);
    }
    if (running.joinable())
        running.join();
}

void DeviceRepo::setRecordingBinaryInfo(const RecordingBinaryRecord& record)
{
    activity_.setRecordingBinaryInfo(record.deviceName, record.parentDeviceId, record.recording, record.paused,
                                     record.fileSize, record.writeRate, record.filename);
}

void DeviceRepo::setStreamingRTKCorrectionsInfo(const RTKCorrectionsRecord& record)
{
    activity_.setStreamingRTKCorrectionsInfo(record.deviceName, record.parentDeviceId, record.enabled, record.connected,
                                             record.paused, record.lastDataReceived, record.status);
}

void DeviceRepo::shutdown(const std::function<void()>& whileDown)
{
    std::lock_guard lifecycle(lifecycleMutex_);
    // A running initialisation finishes first, so nothing is added to what is being emptied.
    waitForInit();
    // Nor does the enumerator add any: a device change starts it at any moment, and it waits for an
    // initialised repository. Left running, it connected a device after the devices were stopped, whose
    // collect-data thread then ran on when the device was dropped.
    setInitState(InitState::notStarted);
    DeviceEnumerator::cancel();
    csvExport_.shutdown();
    stopUiThread();
    {
        std::lock_guard lock(baseStations_.lock);
        for (const auto& [name, baseStation] : baseStations_.items)
            baseStation->stopForShutdown();
    }
    // Wireless sensors stop with their base stations.
    const auto stop = [](auto& map)
    {
        std::lock_guard lock(map.lock);
        for (const auto& [name, device] : map.items)
            device->stopForShutdown();
    };
    stop(inertialSensors_);
    stop(displacementSensors_);
    stop(rtkNodes_);
    closeSensorStreams();
    syncDB();
    clear();
    joinDeviceThreads();
    // What those threads announced last (a lost link's connection event) belongs to devices that are gone.
    activity_.clear();
    // Nothing may reach the repository being left: page documents written after this point would land in it.
    closeDatabase();
    if (whileDown)
        whileDown();
}

void DeviceRepo::joinDeviceThreads()
{
    // A device kept alive by its own collect-data thread (a lost link) disconnects from there: it
    // finishes before its ports, the activity store and the database are emptied or go.
    if (!deviceThreads_.joinAll(std::chrono::seconds(10)))
        consoleError("Device threads still ran when the device repository closed.");
}

void DeviceRepo::closeSensorStreams()
{
    const auto close = [](auto& map)
    {
        std::lock_guard lock(map.lock);
        for (const auto& [name, sensor] : map.items)
            sensor->closeStreams();
    };
    close(wirelessSensors_);
    close(inertialSensors_);
    close(displacementSensors_);
    close(rtkNodes_);
}

void DeviceRepo::clear()
{
    // The network base stations and the locked targets stay: they belong to the gateways and the user,
    // not to the data repository. Each device goes outside its map's lock: it disconnects as it goes.
    const auto empty = [](auto& map)
    {
        std::remove_reference_t<decltype(map.items)> devices;
        {
            std::lock_guard lock(map.lock);
            devices.swap(map.items);
        }
    };
    empty(baseStations_);
    {
        std::lock_guard lock(portsLock_);
        portsInUse_.clear();
    }
    empty(wirelessSensors_);
    empty(inertialSensors_);
    empty(displacementSensors_);
    empty(rtkNodes_);
    activity_.clear();
    setInitState(InitState::notStarted);
}

} // namespace Quennix
