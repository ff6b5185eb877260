#include "Backend/wireless/BaseStation.h"

#include "Backend/Console.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

namespace Quennix
{

namespace
{

// Boost.Thread's chrono waits would need one more library: posix_time sleeps, interruptible as well.
const boost::posix_time::milliseconds startPause(100);
// After an error that is not the connection's: the loop goes on, without spinning.
const boost::posix_time::milliseconds errorPause(10);
// How long one pass waits for raw bytes; it paces the loop.
constexpr std::uint32_t rawBytesWaitMs = 10;

} // namespace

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
    // Whether the library said the link ended, rather than the base station being let go.
    bool lost = false;
    for (;;)
    {
        std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
        if (!baseStation)
            break;
        try
        {
            handleNodeDiscoveries(baseStation->getNodeDiscoveries());
            handleSweeps(baseStation->getData());
            tellSamplingLosses();
            passConnectionBytes(baseStation->getRawBytePackets(rawBytesWaitMs));
        }
        catch (const vexa::Error_Connection& error)
        {
            logIfDeveloperMode("Base station " + name() + ": " + error.what());
            lost = true;
            break;
        }
        catch (const vexa::Error_Communication& error)
        {
            logIfDeveloperMode("Base station " + name() + ": " + error.what());
            lost = true;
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
    if (lost)
    {
        samplingWatch_.linkLost(SamplingWatch::Clock::now());
        lastLinkLost_ = true;
    }
    disconnectLocked(true);
    link.unlock();
    if (lost)
        pushLinkLost(1);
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
    // Sweeps are kept while a node ping runs: a sampling node's data are not the ping's to drop. One heard
    // while the radio is away carries the channel it is on (the library's cached one).
    if (sweeps.empty())
        return;
    std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
    if (!baseStation)
        return;
    DeviceRepo& repository = DeviceRepo::instance();
    const SamplingWatch::Clock::time_point arrived = SamplingWatch::Clock::now();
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
            // Before the sweep is stored: its node's first on a link is compared with what is stored.
            if (type != vexa::DataSweep::samplingType_diagnostic)
            {
                const double perSecond = sweep.sampleRate().samplesPerSecond();
                samplingWatch_.sweep(sweep.nodeAddress(), arrived, perSecond > 0 ? 1 / perSecond : 0,
                                     sweep.timestamp().nanoseconds(vexa::Timestamp::EPOCH_UNIX),
                                     [&] { return sensor->newestStoredNs(sweep); });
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

} // namespace Quennix
