#include "Backend/repository/DeviceRepo.h"

#include "Backend/FatalError.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/repository/RoundPacer.h"

#include <regex>
#include <stdexcept>

namespace Quennix
{

namespace
{

// Sixty rounds a second, the first 100 ms after the thread starts.
const RoundPacer uiPacer(std::chrono::milliseconds(100), std::chrono::nanoseconds(16'667'000));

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
    stopUiThread();
    waitForInit();
    closeDatabase();
}

DeviceRepo::DeviceRepo()
    : localRoutes_{
          {"^init$",
           [this](const client::Request& request, ApiCallHandler::ResponseBody& body) { initRoute(request, body); }},
      }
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
        // A name that is no network base station is the computer itself.
        if (target)
            return target->delegate(rest, query);
    }

    if (const ApiCallHandler::Handler* handler = findRoute(localRoutes(), rest))
        return *handler;

    std::smatch match;
    if (std::regex_match(rest, match, baseStationPathRegex()))
    {
        checkInitialized();
        // No base station is known to this repository yet: the name is missing when the handler runs.
        return [](const client::Request&, ApiCallHandler::ResponseBody&)
        { throw ApiCallHandler::Error_MissingBaseStation(); };
    }
    if (std::regex_match(rest, match, sensorPathRegex()))
    {
        checkInitialized();
        const std::string name = match[1].str();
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
        {
            // Claimed here, not by the thread: a second POST is refused from this moment on.
            std::lock_guard lock(initMutex_);
            if (initState_ != InitState::notStarted)
                throw ApiCallHandler::Error_AlreadyInProgress();
            initState_ = InitState::opening;
        }
        {
            std::lock_guard threads(threadsMutex_);
            if (initThread_.joinable())
                initThread_.join();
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
        openDb();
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
    // Each device kind pushes its new data to the page here (sensors' live data, base stations' RF sweeps);
    // an empty repository has nothing to push.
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

void DeviceRepo::shutdown()
{
    // A running initialisation finishes first, so nothing is added to what is being emptied.
    waitForInit();
    stopUiThread();
    syncDB();
    clear();
}

bool DeviceRepo::hasWirelessSensor(const std::string& name)
{
    std::lock_guard lock(wirelessSensorsMutex);
    return wirelessSensors.count(name) > 0;
}

std::shared_ptr<WirelessSensor> DeviceRepo::findWirelessSensor(const std::string& name)
{
    std::lock_guard lock(wirelessSensorsMutex);
    const auto found = wirelessSensors.find(name);
    if (found == wirelessSensors.end())
        throw ApiCallHandler::Error_MissingSensor(name);
    return found->second;
}

void DeviceRepo::clear()
{
    // The network base stations stay: they belong to the gateways, not to the data repository.
    {
        std::lock_guard lock(wirelessSensorsMutex);
        wirelessSensors.clear();
    }
    activity_.clear();
    setInitState(InitState::notStarted);
}

} // namespace Quennix
