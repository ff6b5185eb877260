/*
 * Searches the listed ports on a background thread and adds or reconnects the devices it finds in
 * DeviceRepo. start sets a cycle count and creates the thread if needed; run spends one count per
 * cycle on three passes, of which the inertial and RTK ones share enumerateGyxDevices. A pass
 * opens and identifies a device first and only then locks the repository's devices of that kind to
 * create or reconnect the entry. It ends by updating the connection state of the repository's
 * devices of its kind, listed or not. Callers and the thread share one State.
 */
#include "Backend/repository/DeviceEnumerator.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/Utils.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/DeviceProbe.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/wireless/BaseStation.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace Quennix
{

namespace
{

// The pause comes after the passes, so the time spent on probes adds to it: a cycle that takes
// three seconds is followed by the next about four seconds after it began.
const boost::posix_time::milliseconds cyclePause(1000);
constexpr std::uint32_t defaultBaseStationBaudRate = 921600;
constexpr std::uint16_t networkBaseStationPort = 5000;
constexpr std::uint32_t inertialBaudRate = 115200;
constexpr std::int32_t managedByEnumeration = 1;
const std::string localParent = "local";

struct State
{
    std::atomic<std::uint8_t> retriesLeft{0};
    // Serialises start and cancel around the handle.
    std::mutex handleMutex;
    // Null means that no thread exists; an idle thread keeps it set. The loop in run does not lock
    // handleMutex, which is what lets cancel join while holding it.
    std::unique_ptr<boost::thread> thread;

    // Separate from handleMutex because the passes read the listing on the thread: with one mutex
    // for both, cancel would wait for a thread that is itself waiting for cancel.
    std::mutex listingMutex;
    vexa::Devices listing;

    // A thread still running at exit is stopped before the repository it works on goes.
    ~State()
    {
        if (thread)
        {
            thread->interrupt();
            thread->join();
        }
    }
};

State& state()
{
    // The repository first: it is then destroyed after this state, whose thread works on it.
    DeviceRepo::instance();
    static State instance;
    return instance;
}

// One listed port: a device-library error skips it quietly; anything else is logged and the pass goes on.
// An interruption passes through.
template <class Work> void visitEntry(const std::string& port, Work work)
{
    // boost::thread_interrupted does not derive from std::exception, so neither handler below
    // stops a cancel from reaching run.
    try
    {
        work();
    }
    catch (const vexa::Error&)
    {
        // Not the device we look for, or not answering: the next cycle tries again.
    }
    catch (const std::exception& error)
    {
        consoleError("Device enumeration: " + port + " skipped: " + error.what());
    }
}

bool reachable(DeviceRepo& repository, const std::string& portText)
{
    return !repository.isPortInUse(portText) && repository.isTargetUnlocked(portText);
}

// The type and managed flag of an inertial or RTK device's connections row.
struct SensorConnectionRow
{
    std::int32_t type = 0;
    std::int32_t managed = 0;
};

// A sensor without a connections row, or with null columns, gives type 0 and managed 0. A database
// failure ends in exitWithError instead of a default row.
SensorConnectionRow sensorConnectionRow(std::int64_t sensorId)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Statement query =
            repository.database().prepare("SELECT connections.type, connections.managed FROM sensors INNER JOIN "
                                          "connections ON sensors.connection_id = connections.connection_id WHERE "
                                          "sensors.sensor_id = ? LIMIT 1;");
        query.bindInt64(1, sensorId);
        SensorConnectionRow row;
        if (query.tryStep().hasRow())
        {
            const SqliteWrap::Row result = query.row();
            row.type = result.isNull(0) ? 0 : result.getInt(0);
            row.managed = result.isNull(1) ? 0 : result.getInt(1);
        }
        query.finalize();
        return row;
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in DeviceEnumerator::sensorConnectionRow : ") + error.what());
    }
}

bool enumeratedSerial(std::int32_t type, std::int32_t managed)
{
    return type == ConnectedDevice::serialPort && managed == managedByEnumeration;
}

// What passes 2 and 3 share: the node kind, the device type they accept, and the repository's map.
template <class Node, class Device> struct GyxPass
{
    // Member pointers let one function body serve both kinds of device. The tables that fill this
    // struct are positional, so a change in the order of these fields must be made there too.
    std::recursive_mutex& (DeviceRepo::*lock)();
    bool (DeviceRepo::*has)(const std::string&);
    std::shared_ptr<Device> (DeviceRepo::*find)(const std::string&);
    std::string (DeviceRepo::*add)(const std::string&, std::int32_t, const Node&, const std::string&,
                                   const SerialPortAddress&, bool);
    DeviceRepo::DeviceMap<Device> (DeviceRepo::*copy)();
    bool (*accepts)(std::uint16_t deviceType);
};

template <class Node, class Device> void enumerateGyxDevices(const GyxPass<Node, Device>& pass)
{
    DeviceRepo& repository = DeviceRepo::instance();
    for (const auto& [port, info] : DeviceEnumerator::deviceListing().listInertialDevices())
    {
        boost::this_thread::interruption_point();
        visitEntry(port,
                   [&, &port = port]
                   {
                       if (!reachable(repository, port))
                           return;
                       // Opening and probing happen before the repository lock is taken, because a
                       // probe can last seconds: it makes up to three attempts and may wait five
                       // seconds for a device to leave GNSS direct mode.
                       Node node(vexa::Connection::Serial(port, inertialBaudRate));
                       const DeviceProbeResult result = DeviceRepo::probeDevice(node, false);
                       if (!result.found || !pass.accepts(result.model.baseModel().deviceType()))
                           return;
                       // A cancel that arrived during the probe takes effect here, before the
                       // repository is changed.
                       boost::this_thread::interruption_point();

                       // Held from the has test to the end of the entry, so nobody using this lock
                       // can add the same name between the test and the creation.
                       std::lock_guard lock((repository.*pass.lock)());
                       if (!(repository.*pass.has)(result.deviceName))
                       {
                           (repository.*pass.add)(result.deviceName, managedByEnumeration, node, localParent,
                                                  SerialPortAddress{port, inertialBaudRate}, result.inBootloader);
                           return;
                       }
                       const std::shared_ptr<Device> device = (repository.*pass.find)(result.deviceName);
                       // The device is known by name, so the fresh probe result replaces its
                       // bootloader state and settles the pending check, whether or not it is
                       // connected.
                       device->setInBootloader(result.inBootloader);
                       device->setBootloaderCheckPending(false);
                       if (result.inBootloader)
                       {
                           // A device found in its bootloader has its recording stopped and its
                           // connection state synchronised before the connection is tested below.
                           device->stopRecording();
                           device->syncConnectionState(true);
                       }
                       if (!device->isConnected())
                           device->openComConnection(managedByEnumeration, node, localParent, port, inertialBaudRate);
                   });
    }

    // Covers the whole refresh, during which sensorConnectionRow takes the database lock. The
    // order is therefore device lock first, database lock second.
    std::lock_guard lock((repository.*pass.lock)());
    for (const auto& [name, device] : (repository.*pass.copy)())
    {
        if (!device->isConnected())
        {
            device->markDisconnected();
            continue;
        }
        const SensorConnectionRow row = sensorConnectionRow(device->id());
        // Devices on a serial port that enumeration itself manages are passed over. A row with
        // managed 0 fails the test in enumeratedSerial, so its device is marked connected.
        if (!enumeratedSerial(row.type, row.managed))
            device->markConnected();
    }
}

bool acceptsInertial(std::uint16_t deviceType)
{
    // An unknown type is accepted here and not in acceptsRtk, so a device that was found but whose
    // type is unknown is entered as an inertial sensor.
    return deviceType == vexa::GyxModel::inertialDevice || deviceType == vexa::GyxModel::unknownDevice;
}

bool acceptsRtk(std::uint16_t deviceType)
{
    return deviceType == vexa::GyxModel::rtkDevice;
}

} // namespace

void DeviceEnumerator::start()
{
    State& s = state();
    std::lock_guard lock(s.handleMutex);
    // Set before a new thread can read it: it would count down what an earlier start left.
    s.retriesLeft.exchange(cyclesPerStart);
    // An existing thread is reused: if idle, it sees the new count when its current pause ends.
    if (!s.thread)
        s.thread = std::make_unique<boost::thread>(&DeviceEnumerator::run);
}

// The count is left as it stands: cancelled after three of ten cycles, retriesLeft still gives 7
// while running gives false. The next start sets it back to ten.
void DeviceEnumerator::cancel()
{
    State& s = state();
    std::lock_guard lock(s.handleMutex);
    if (!s.thread)
        return;
    logIfDeveloperMode("Canceling enumeration");
    s.thread->interrupt();
    // Waits until the thread reaches an interruption point, so a device call in progress delays
    // it. A start arriving meanwhile blocks on handleMutex, then finds no thread and creates a new
    // one.
    s.thread->join();
    s.thread.reset();
    logIfDeveloperMode("Done canceling enumeration");
}

std::uint8_t DeviceEnumerator::retriesLeft()
{
    return state().retriesLeft.load();
}

bool DeviceEnumerator::running()
{
    State& s = state();
    std::lock_guard lock(s.handleMutex);
    // True for an idle thread as well; whether cycles remain is told by retriesLeft.
    return s.thread != nullptr;
}

vexa::Devices DeviceEnumerator::deviceListing()
{
    State& s = state();
    std::lock_guard lock(s.listingMutex);
    // Returns a copy, so a pass can work through its ports without holding the mutex, and a
    // listing set meanwhile counts from the next pass on.
    return s.listing;
}

void DeviceEnumerator::setDeviceListing(const vexa::Devices& listing)
{
    State& s = state();
    std::lock_guard lock(s.listingMutex);
    s.listing = listing;
}

void DeviceEnumerator::run()
{
    setThreadName("Quennix: DeviceEnumerator");
    std::atomic<std::uint8_t>& retriesLeft = state().retriesLeft;
    try
    {
        for (;;)
        {
            boost::this_thread::interruption_point();
            // Devices go into an initialised repository only; the cycles wait for it.
            const bool ready = DeviceRepo::instance().initState() == DeviceRepo::InitState::complete;
            if (const std::uint8_t left = retriesLeft.load(); left != 0 && ready)
            {
                logIfDeveloperMode("enumeration retries left: " + std::to_string(left));
                boost::this_thread::interruption_point();
                enumerateBaseStations();
                boost::this_thread::interruption_point();
                enumerateInertialDevices();
                boost::this_thread::interruption_point();
                enumerateRTKDevices();
                // Counted after the passes, so an interrupted cycle costs nothing. Subtracting
                // from the live value keeps a start made during the cycle: if left was 3 and start
                // set 10, the result is 9, not 2.
                retriesLeft.fetch_sub(1);
            }
            // This sleep is itself an interruption point, so cancel does not have to wait out the
            // pause.
            boost::this_thread::sleep(cyclePause);
        }
    }
    catch (const boost::thread_interrupted&)
    {
        // cancel
    }
}

void DeviceEnumerator::enumerateBaseStations()
{
    DeviceRepo& repository = DeviceRepo::instance();
    for (const auto& [key, info] : DeviceEnumerator::deviceListing().listBaseStations())
    {
        boost::this_thread::interruption_point();
        visitEntry(
            key,
            [&, &key = key, &info = info]
            {
                const bool network = info.connectionType() == vexa::DeviceInfo::tcpIpAdapter;
                // A listed rate of 0 means none was given: 0 becomes 921600, while 115200 stays as
                // it is. Network base stations do not use the value.
                const std::uint32_t baudRate = info.baudRate() != 0 ? info.baudRate() : defaultBaseStationBaudRate;
                // The in-use and lock tests need the host joined with its port here, whereas the
                // connection below takes the two separately.
                const std::string portText = network ? hostPortString(key, networkBaseStationPort) : key;
                if (!reachable(repository, portText))
                    return;
                vexa::BaseStation device(network ? vexa::Connection::TcpIp(key, networkBaseStationPort)
                                                 : vexa::Connection::Serial(key, baudRate));
                const std::string name = device.deviceName();
                boost::this_thread::interruption_point();

                // Test and create under one hold: a request adding the same base station waits.
                std::lock_guard lock(repository.baseStationsLock());
                if (!repository.hasBaseStation(name))
                {
                    if (network)
                        repository.newBaseStation(name, managedByEnumeration, device, localParent,
                                                  TcpIpAddress{key, networkBaseStationPort});
                    else
                        repository.newBaseStation(name, managedByEnumeration, device, localParent,
                                                  SerialPortAddress{key, baudRate});
                    return;
                }
                const std::shared_ptr<BaseStation> baseStation = repository.findBaseStation(name);
                // Entries are matched by name, not by port, so a base station that is already
                // connected keeps its connection.
                if (baseStation->isConnected())
                    return;
                if (network)
                    baseStation->connectTcpIp(managedByEnumeration, device, localParent, key, networkBaseStationPort);
                else
                    baseStation->connectCom(managedByEnumeration, device, localParent, key, baudRate);
            });
    }

    // Works on a copy and, unlike the refresh in enumerateGyxDevices, does not take the lock for
    // its kind of device.
    for (const auto& [name, baseStation] : repository.copyBaseStations())
    {
        if (!baseStation->isConnected())
        {
            baseStation->notifyDisconnected();
            continue;
        }
        const BaseStation::ConnectionInfo row = baseStation->dbConnectionInfo();
        // A network base station is notified even with managed 1, because its type is not
        // serialPort.
        if (!enumeratedSerial(row.type, row.managed))
            baseStation->notifyConnected();
    }
}

void DeviceEnumerator::enumerateInertialDevices()
{
    static const GyxPass<vexa::InertialNode, InertialSensor> pass{
        &DeviceRepo::inertialSensorsLock, &DeviceRepo::hasInertialSensor,   &DeviceRepo::findInertialSensor,
        &DeviceRepo::newInertialSensor,   &DeviceRepo::copyInertialSensors, acceptsInertial};
    enumerateGyxDevices(pass);
}

void DeviceEnumerator::enumerateRTKDevices()
{
    static const GyxPass<vexa::RTKNode, RTKNode> pass{&DeviceRepo::rtkNodesLock, &DeviceRepo::hasRTKNode,
                                                      &DeviceRepo::findRTKNode,  &DeviceRepo::newRTKNode,
                                                      &DeviceRepo::copyRTKNodes, acceptsRtk};
    enumerateGyxDevices(pass);
}

} // namespace Quennix
