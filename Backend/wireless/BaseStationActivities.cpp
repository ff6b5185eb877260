// The base station's activities on its one slot (StatefulRoute.h): setting one node or every node to idle,
// the RF sweep, the download of a node's logged data into the repository, and the raw stream of the legacy
// shunt calibration.
#include "Backend/Console.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/SampleRate.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/DatalogDownloader.h"
#include "vexa/wireless/commands/NodeSampling.h"
#include "vexa/wireless/commands/SetToIdle.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quennix
{

using Percent = StatefulRequest::Percent;
using Clear = StatefulRequest::Clear;

// ---- set to idle ----------------------------------------------------------------------------------------

// Wraps the device library's running set to idle, which has no thread of ours.
class BaseStation::StatefulSetToIdle : public Stateful
{
public:
    explicit StatefulSetToIdle(vexa::SetToIdleStatus status)
        : Stateful(setToIdle), setToIdleStatus_(std::make_unique<vexa::SetToIdleStatus>(std::move(status)))
    {
    }

    StatefulStatus status() override
    {
        const StatefulStatus known = final_.load();
        if (isFinal(known))
            return known;
        StatefulStatus status = StatefulStatus::notComplete;
        switch (setToIdleStatus_->result())
        {
        case vexa::SetToIdle::setToIdleResult_success:
            status = StatefulStatus::success;
            break;
        case vexa::SetToIdle::setToIdleResult_canceled:
            status = StatefulStatus::canceled;
            break;
        case vexa::SetToIdle::setToIdleResult_failed:
            status = StatefulStatus::failed;
            break;
        case vexa::SetToIdle::setToIdleResult_notComplete:
            // Without its connection the library would keep trying for ever.
            status = connectionLost_ ? StatefulStatus::failed : StatefulStatus::notComplete;
            break;
        default:
            throw std::runtime_error("bad result from set to idle");
        }
        if (!isFinal(status))
            return status;
        // The first final status read is the one that stays.
        StatefulStatus expected = StatefulStatus::notComplete;
        final_.compare_exchange_strong(expected, status);
        return final_.load();
    }

    void cancel() override { setToIdleStatus_->cancel(); }
    void connectionLost() override { connectionLost_ = true; }

private:
    std::unique_ptr<vexa::SetToIdleStatus> setToIdleStatus_;
    std::atomic<bool> connectionLost_{false};
    std::atomic<StatefulStatus> final_{StatefulStatus::notComplete};
};

namespace
{

// The poll and cancel of both set-to-idle routes; `what` starts their log lines.
void pollOrCancelSetToIdle(const StatefulRequest& route, ApiCallHandler::ResponseBody& reply, const std::string& what)
{
    if (route.method() == HttpMethod::Get)
    {
        const StatefulStatus status = route.poll(reply, Percent::none);
        logIfDeveloperMode(what + " state GET: " + std::to_string(static_cast<int>(status)));
        return;
    }
    const StatefulStatus status = route.cancel(
        reply, Percent::none, Clear::always,
        [&] { logIfDeveloperMode(what + " vexa::SetToIdleStatus::cancel communication error"); });
    logIfDeveloperMode(what + " state DELETE: " + std::to_string(static_cast<int>(status)));
}

void requireSetToIdleStart(const StatefulRequest& route)
{
    if (!route.mayStart())
    {
        logIfDeveloperMode("set to idle state POST: already in progress");
        throw ApiCallHandler::Error_AlreadyInProgress();
    }
}

} // namespace

void BaseStation::api_setToIdle(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route =
        activityRequest(request, Stateful::setToIdle, true, {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    if (route.method() != HttpMethod::Post)
        return pollOrCancelSetToIdle(route, reply, "set to idle");
    Xdr body(request);
    requireSetToIdleStart(route);
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard sensors(repository.wirelessSensorsLock());
    const std::string nodeName = body.readString();
    body.readEnd();
    const std::shared_ptr<WirelessSensor> sensor = repository.findWirelessSensor(nodeName);
    sensor->setBaseStation(connectedDevice());
    const std::optional<vexa::WirelessNode> node = sensor->vexaNode();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    std::unique_ptr<StatefulSetToIdle> activity;
    try
    {
        activity = std::make_unique<StatefulSetToIdle>(vexa::WirelessNode(*node).setToIdle());
    }
    catch (const vexa::Error_Communication&)
    {
        logIfDeveloperMode("set to idle state POST: initializing : FAILED TO PING BASESTATION");
        throw;
    }
    route.install(std::move(activity));
    writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
    logIfDeveloperMode("set to idle state POST: initializing");
}

void BaseStation::api_broadcastSetToIdle(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route =
        activityRequest(request, Stateful::setToIdle, true, {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    if (route.method() != HttpMethod::Post)
        return pollOrCancelSetToIdle(route, reply, "broadcast set to idle");
    Xdr(request).readEnd();
    requireSetToIdleStart(route);
    route.install(std::make_unique<StatefulSetToIdle>(connectedDevice().broadcastSetToIdle()));
    writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
    logIfDeveloperMode("broadcast set to idle state POST: initializing");
}

// ---- RF sweep -------------------------------------------------------------------------------------------

// Only occupies the slot: the base station sweeps on its own, and the pushes relay what it sends while
// this is the activity.
class BaseStation::StatefulRfSweep : public Stateful
{
public:
    StatefulRfSweep() : Stateful(rfSweep) {}
};

namespace
{

// Any command ends the base station's sweep mode; the ping is the one used.
bool pingAnyOf(vexa::BaseStation device, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        try
        {
            if (device.ping())
                return true;
        }
        catch (const std::exception&)
        {
            // An unanswered ping, as far as the stop is concerned.
        }
    }
    return false;
}

// What both RF-sweep routes do: `start` puts the base station into its sweep mode, a DELETE pings it out
// of it with up to `stopPings` pings.
template <class Start>
void rfSweepRoute(const StatefulRequest& route, ApiCallHandler::ResponseBody& reply, vexa::BaseStation device,
                  int stopPings, const Start& start)
{
    if (route.method() == HttpMethod::Post)
    {
        // A running sweep restarts with the new parameters; anything else keeps the slot.
        if (route.slot().current() && !route.matching())
            throw ApiCallHandler::Error_AlreadyInProgress();
        start(device);
        route.install(std::make_unique<BaseStation::StatefulRfSweep>());
        writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
        return;
    }
    // Only a sweep is stopped here: leaving the RF screen must not end another activity.
    if (route.slot().current() && !route.matching())
        throw ApiCallHandler::Error_NotInProgress();
    const bool stopped = pingAnyOf(device, stopPings);
    // Unanswered, the base station may still be sweeping.
    writeStatefulStatus(reply, stopped ? StatefulStatus::canceled : StatefulStatus::failed, -1.0f);
    route.clear();
}

} // namespace

void BaseStation::api_rfSweep(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route =
        activityRequest(request, Stateful::rfSweep, false, {HttpMethod::Post, HttpMethod::Delete});
    Xdr(request).readEnd();
    rfSweepRoute(route, reply, connectedDevice(), 5, [](vexa::BaseStation& device) { device.startRfSweepMode(); });
}

void BaseStation::api_customRfSweep(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route =
        activityRequest(request, Stateful::rfSweep, false, {HttpMethod::Post, HttpMethod::Delete});
    Xdr body(request);
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t interval = 0;
    std::uint32_t options = 0;
    if (route.method() == HttpMethod::Post)
    {
        minimum = body.readUint();
        maximum = body.readUint();
        interval = body.readUint();
        options = body.readUint();
    }
    body.readEnd();
    // Each refused before the base station is sent anything: a sweep it cannot run, or options wider than
    // the command's 16 bits.
    if (route.method() == HttpMethod::Post)
    {
        if (minimum > maximum)
            throw ApiCallHandler::Error_MissingInputParameter("<minimum frequency> " + std::to_string(minimum) +
                                                              " above <maximum frequency> " + std::to_string(maximum));
        if (interval == 0)
            throw ApiCallHandler::Error_MissingInputParameter("<interval> 0 out of range");
        if (options > 0xFFFFu)
            throw ApiCallHandler::Error_MissingInputParameter("<options> " + std::to_string(options) +
                                                              " out of range");
    }
    rfSweepRoute(route, reply, connectedDevice(), 1,
                 [&](vexa::BaseStation& device)
                 {
                     device.startCustomRfSweepMode(minimum, maximum, interval, static_cast<std::uint16_t>(options));
                 });
}

// ---- datalog download -----------------------------------------------------------------------------------

// Reads a node's logged sweeps on a worker of its own and stores them as the node's logged data. Keeps
// only a reference to its base station, which owns it and ends it before going.
class BaseStation::StatefulDatalogDownload : public Stateful
{
public:
    // Attempts of one sweep after its first failure.
    static constexpr int retries = 100;

    StatefulDatalogDownload(BaseStation& baseStation, std::shared_ptr<WirelessSensor> sensor)
        : Stateful(datalogDownload), baseStation_(baseStation), sensor_(std::move(sensor))
    {
        if (std::optional<vexa::BaseStation> device = baseStation.vexaBaseStation())
            collector_ = device->impl().responseCollector();
        std::lock_guard lock(workerMutex_);
        worker_ = boost::thread([this] { run(); });
    }
    ~StatefulDatalogDownload() override { cancel(); }

    StatefulStatus status() override { return status_.load(); }
    float percentComplete() override { return percent_.load(); }
    std::string failureReason() const override
    {
        std::lock_guard lock(reasonMutex_);
        return reason_;
    }
    void cancel() override
    {
        std::lock_guard lock(workerMutex_);
        if (!worker_.joinable())
            return;
        worker_.interrupt();
        worker_.join();
    }
    // The read in progress would wait out its time-out for an answer the gone link cannot bring: it ends now,
    // and the download with it.
    void connectionLost() override
    {
        connectionLost_ = true;
        if (const std::shared_ptr<vexa::ResponseCollector> collector = collector_.lock())
            collector->endWaits();
    }

private:
    void run();
    void end(StatefulStatus status) { status_ = status; }
    // The reason is kept before the status turns failed, so that a poll that reads the status first finds it.
    void fail(const std::string& reason)
    {
        {
            std::lock_guard lock(reasonMutex_);
            reason_ = reason;
        }
        end(StatefulStatus::failed);
    }
    void failForLostLink() { fail("The connection to the base station was lost."); }

    BaseStation& baseStation_;
    const std::shared_ptr<WirelessSensor> sensor_;
    std::weak_ptr<vexa::ResponseCollector> collector_;
    std::atomic<StatefulStatus> status_{StatefulStatus::initializing};
    std::atomic<float> percent_{0.0f};
    std::atomic<bool> connectionLost_{false};
    mutable std::mutex reasonMutex_;
    std::string reason_;
    std::mutex workerMutex_;
    boost::thread worker_;
};

namespace
{

// The log text of a failed attempt, before the retries left.
std::string attemptError()
{
    try
    {
        throw;
    }
    catch (const vexa::Error_Connection&)
    {
        return "Datalog download thread Error Connection -- retries:";
    }
    catch (const vexa::Error_NodeCommunication&)
    {
        return "Datalog download thread Error Node Communication -- retries:";
    }
    catch (const vexa::Error_Communication&)
    {
        return "Datalog download thread Error Communication -- retries:";
    }
    catch (const std::exception& error)
    {
        return std::string("Datalog download thread Error std::exception") + error.what() + " -- retries:";
    }
    catch (...)
    {
        return "Datalog download thread Error unknown exception -- retries:";
    }
}

// The text of the exception being handled.
std::string failureText()
{
    try
    {
        throw;
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}

} // namespace

void BaseStation::StatefulDatalogDownload::run()
{
    setThreadName("Quennix datalog download");
    try
    {
        boost::this_thread::sleep(boost::posix_time::milliseconds(10));
    }
    catch (const boost::thread_interrupted&)
    {
        return;
    }
    std::unique_ptr<vexa::DatalogDownloader> downloader;
    try
    {
        const std::optional<vexa::WirelessNode> node = sensor_->vexaNode();
        if (!node)
            return fail("The node is not bound to the base station.");
        downloader = std::make_unique<vexa::DatalogDownloader>(*node);
    }
    catch (...)
    {
        if (connectionLost_)
            return failForLostLink();
        const std::string reason = failureText();
        consoleError("The datalog download of " + sensor_->name() + " failed: " + reason);
        return fail(reason);
    }
    vexa::SampleRate rate(vexa::SampleRate::rateType_hertz, 1);
    status_ = StatefulStatus::notComplete;
    const std::string baseStationName = baseStation_.name();
    const std::string parentDevice = baseStation_.parentDeviceId();
    while (!downloader->isFinished())
    {
        std::optional<vexa::DatalogSweep> sweep;
        for (int left = retries; !sweep; --left)
        {
            if (boost::this_thread::interruption_requested())
            {
                logIfDeveloperMode("Datalog download thread interrupted");
                return end(StatefulStatus::canceled);
            }
            // Nothing more can come, and what did must not pass for the whole log.
            if (connectionLost_)
                return failForLostLink();
            try
            {
                sweep = downloader->getNextData();
            }
            catch (const vexa::Error_NoData&)
            {
                logIfDeveloperMode("Datalog download thread Error No Data");
                percent_ = 100.0f;
                return end(StatefulStatus::success);
            }
            catch (...)
            {
                logIfDeveloperMode(attemptError() + std::to_string(left));
                if (connectionLost_)
                    return failForLostLink();
                if (left == 0)
                {
                    const std::string reason = failureText();
                    consoleError("The datalog download of " + sensor_->name() + " failed: " + reason);
                    return fail(reason);
                }
            }
        }
        // A block that changes the session's facts (raw or derived, its rate) may come within a session.
        if (downloader->newSessionStarted() || downloader->sessionInfoChanged())
            rate = downloader->derivedDataSession() ? downloader->derivedRate() : downloader->sampleRate();
        try
        {
            std::lock_guard node(sensor_->nodeLock());
            // Points first: they create the channels the session's units go to.
            sensor_->addDataPoints(sweep->data, sweep->timestamp, SampleRate(rate, SampleRate::logged),
                                   sweep->calibrated, baseStationName, parentDevice);
            if (downloader->calibrationChanged())
                sensor_->addDatalogSweep(*sweep, downloader->channelCalibrations());
        }
        catch (const std::exception& error)
        {
            consoleError("Storing a downloaded sweep of " + sensor_->name() + " failed: " + error.what());
            return fail(std::string("Storing the downloaded data failed: ") + error.what());
        }
        percent_ = downloader->progressPercent();
    }
    end(StatefulStatus::success);
}

void BaseStation::api_datalogDownload(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // A download the lost link ended is still polled and cancelled: the page learns that it failed.
    const bool starts = getHttpMethod(request.GetMethod()) == HttpMethod::Post;
    const StatefulRequest route = activityRequest(request, Stateful::datalogDownload, starts,
                                                  {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    switch (route.method())
    {
    case HttpMethod::Get:
        route.poll(reply, Percent::reported);
        return;
    case HttpMethod::Delete:
        route.cancel(reply, Percent::reported, Clear::always);
        return;
    default:
        break;
    }
    Xdr body(request);
    route.requireMayStart();
    const std::string nodeName = body.readString();
    body.readEnd();
    DeviceRepo& repository = DeviceRepo::instance();
    std::shared_ptr<WirelessSensor> sensor;
    {
        std::lock_guard sensors(repository.wirelessSensorsLock());
        sensor = repository.findWirelessSensor(nodeName);
        sensor->setBaseStation(connectedDevice());
    }
    route.install(std::make_unique<StatefulDatalogDownload>(*this, std::move(sensor)));
    writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
}

// ---- legacy shunt calibration ---------------------------------------------------------------------------

// Streams one channel of a node as raw readings, which go to `dataSink`. The command's worker waits on the
// stream for at most 30 s; the watcher ends it once a second passes without a reading (success) or the first
// second brings none (failed). Readings arrive on the connection's data thread.
//
// initializing --reading--> notComplete --a second of silence, or the stream's end--> success
// initializing --no reading in the first second--> failed; the 30 s time-out, a lost connection --> failed
// any status not final --cancel--> canceled
class BaseStation::StatefulShuntCal : public Stateful
{
public:
    using DataSink = std::function<void(std::vector<std::uint16_t>)>;
    static constexpr std::uint64_t commandTimeoutMs = 30000;
    static constexpr int quietMs = 1000;
    static constexpr std::uint64_t stopPingTimeoutMs = 100;

    StatefulShuntCal(vexa::BaseStation device, std::uint16_t nodeAddress, const vexa::Version& firmware,
                     DataSink dataSink)
        : Stateful(shuntCal), device_(std::move(device)), nodeAddress_(nodeAddress), dataSink_(std::move(dataSink)),
          streamPattern_(std::weak_ptr<vexa::ResponseCollector>(), nodeAddress, firmware,
                         [this](const std::vector<std::uint16_t>& readings) { onStreamData(readings); })
    {
    }
    ~StatefulShuntCal() override
    {
        watchWorker_.interrupt();
        streamPattern_.wake();
        if (commandWorker_.joinable())
            commandWorker_.join();
        if (watchWorker_.joinable())
            watchWorker_.join();
    }

    // Called once, by the route that built it.
    void start()
    {
        if (commandWorker_.joinable())
            throw std::runtime_error("Shunt Cal already started");
        commandWorker_ = boost::thread([this] { runCommand(); });
        watchWorker_ = boost::thread([this] { watch(); });
    }

    StatefulStatus status() override
    {
        std::lock_guard lock(lock_);
        return status_;
    }
    // Does not wait for the workers: destroying the activity does.
    void cancel() override
    {
        end(StatefulStatus::canceled);
        streamPattern_.wake();
    }
    void connectionLost() override
    {
        end(StatefulStatus::failed);
        streamPattern_.wake();
    }

private:
    // A final status stays.
    void end(StatefulStatus status)
    {
        std::lock_guard lock(lock_);
        if (!isFinal(status_))
            status_ = status;
    }

    void runCommand()
    {
        setThreadName("Quennix shunt cal");
        bool streamed = false;
        try
        {
            streamed = device_.doCommand(streamPattern_, vexa::Node_StartStreaming::buildCommand(nodeAddress_),
                                         commandTimeoutMs);
        }
        catch (const std::exception& error)
        {
            logIfDeveloperMode(std::string("Shunt cal stream command failed: ") + error.what());
        }
        // Late readings would only reach a page that no longer waits for them.
        streamPattern_.deactivate();
        end(streamed ? StatefulStatus::success : StatefulStatus::failed);
        // Without its end mark the base station may still be streaming, and would take the page's next command
        // for the end of the stream: any command ends it, and its answer does not matter.
        if (!streamPattern_.fullyMatched())
        {
            try
            {
                device_.ping(stopPingTimeoutMs);
            }
            catch (const std::exception&)
            {
                // Unanswered is the expected outcome.
            }
        }
    }

    void watch()
    {
        setThreadName("Quennix shunt cal watch");
        try
        {
            boost::this_thread::sleep(boost::posix_time::milliseconds(quietMs));
            std::unique_lock lock(lock_);
            while (status_ == StatefulStatus::notComplete && newData_)
            {
                newData_ = false;
                lock.unlock();
                boost::this_thread::sleep(boost::posix_time::milliseconds(quietMs));
                lock.lock();
            }
            if (status_ == StatefulStatus::initializing)
                status_ = StatefulStatus::failed;
            else if (status_ == StatefulStatus::notComplete)
                status_ = StatefulStatus::success;
        }
        catch (const boost::thread_interrupted&)
        {
            return;
        }
        streamPattern_.wake();
    }

    void onStreamData(const std::vector<std::uint16_t>& readings)
    {
        std::lock_guard lock(lock_);
        if (isFinal(status_))
            return;
        status_ = StatefulStatus::notComplete;
        newData_ = true;
        dataSink_(readings);
    }

    vexa::BaseStation device_;
    const std::uint16_t nodeAddress_;
    const DataSink dataSink_;
    // Guards status_ and newData_; dataSink_ runs under it.
    std::mutex lock_;
    StatefulStatus status_ = StatefulStatus::initializing;
    bool newData_ = false;
    boost::thread commandWorker_;
    boost::thread watchWorker_;
    // Last, so that it leaves the data thread before the members its callback uses go.
    vexa::Node_StartStreaming::Response streamPattern_;
};

void BaseStation::api_shuntCal(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route =
        activityRequest(request, Stateful::shuntCal, false, {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    switch (route.method())
    {
    case HttpMethod::Get:
    {
        // Readings still queued would never reach the page once the slot is empty: the end waits for them.
        // No reading is queued after a final status, so the status is read first.
        if (isFinal(route.requireMatching().status()))
        {
            std::lock_guard lock(shuntCalResultsLock_);
            if (!shuntCalResults_.empty())
                return writeStatefulStatus(reply, StatefulStatus::notComplete, -1.0f);
        }
        route.poll(reply, Percent::none);
        return;
    }
    case HttpMethod::Delete:
    {
        std::optional<vexa::BaseStation> device = vexaBaseStation();
        route.cancel(reply, Percent::none, Clear::always);
        // After the workers, which have ended the stream: the base station is heard from again.
        try
        {
            if (device)
                device->ping();
        }
        catch (const std::exception&)
        {
            // A base station that does not answer still lets the calibration go.
        }
        return;
    }
    default:
        break;
    }
    Xdr body(request);
    // The shunt calibration command carries a 16-bit address: a wider one would reach another node.
    const std::uint32_t requestedAddress = body.readUint();
    if (requestedAddress > 0xFFFFu)
        throw ApiCallHandler::Error_MissingInputParameter("<node address> " + std::to_string(requestedAddress) +
                                                          " out of range");
    const auto nodeAddress = static_cast<std::uint16_t>(requestedAddress);
    const auto major = static_cast<std::int32_t>(body.readUint());
    const auto minor = static_cast<std::int32_t>(body.readUint());
    body.readEnd();
    route.requireMayStart();
    const vexa::BaseStation device = connectedDevice();
    {
        DeviceRepo& repository = DeviceRepo::instance();
        std::lock_guard sensors(repository.wirelessSensorsLock());
        repository.findWirelessSensor(vexa::WirelessNode::nameFromAddress(nodeAddress))
            ->setBaseStation(connectedDevice());
    }
    {
        std::lock_guard lock(shuntCalResultsLock_);
        shuntCalResults_.clear();
    }
    auto activity = std::make_unique<StatefulShuntCal>(
        device, nodeAddress, vexa::Version(major, minor, 0),
        [this](std::vector<std::uint16_t> readings) { appendShuntCalResults(std::move(readings)); });
    StatefulShuntCal& started = *activity;
    route.install(std::move(activity));
    // The answer is the state it starts in: readings can arrive before this reply is written, and GET reports them.
    const StatefulStatus begun = started.status();
    started.start();
    writeStatefulStatus(reply, begun, -1.0f);
}

} // namespace Quennix
