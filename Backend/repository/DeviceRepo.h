// The device repository: the one object that owns every device of the current data repository, its
// database "dataRepo.db" and the activity store the page polls, and that answers the API paths below
// "devices/".
//
// Initialisation states (the init route drives them; every device path waits for "complete"):
//
//   notStarted --(init POST: startInit)--> opening --(openDb)--> loading --(readDB, UI thread started)--> complete
//   any state --(shutdown: notStarted at once, the enumerator stopped, clear, device threads joined, activity
//   emptied)--> notStarted
//
// The init POST sets "opening" itself, under the initialisation lock, so a second POST is refused at once;
// the initialisation thread stays joinable, and shutdown waits for it before it empties anything. Shutdown
// and the init POST exclude each other (the lifecycle lock), and a switch changes the current repository
// before that lock goes: an initialisation never starts while the repository is being taken down, and
// never opens the repository being left.
//
// Lock order, one for every path, outermost first:
//   0. the lifecycle lock (shutdown, the init POST, the switch's change of the current repository)
//   1. a device map's lock (base stations, wireless, inertial, displacement, RTK; one at a time)
//   2. a device's own locks: a derived channel's lock, then its base channel's lock, then the sensor's
//      channel-map lock (a sensor never calls into a channel while it holds that lock)
//   3. the database lock (and inside it the stream storage's locks, Backend/storage/Stream.h)
//   4. the preferences lock (Preferences.h): openDb asks the preferences for the current repository's
//      folder, and may create the default repository, while it holds the database lock;
//      Preferences::importDataRepo therefore takes the database lock on its own and releases it before it
//      takes the preferences lock
//   5. leaves: the port sets' lock, the activity store's locks, a device's connection and event locks
// syncDB gathers the devices, channels and streams under their own locks first, releases them, and only
// then takes the database lock to write. The initialisation lock guards the state alone and is never held
// while another lock is taken.
//
// A new device's rows, its object and its connect step form one savepoint under the database lock: a
// connect that fails leaves no row, no object and no announcement. The device map's lock is held across
// the whole creation, so a name is never created twice.
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/repository/ActivityStore.h"
#include "Backend/repository/ConnectedDevice.h"
#include "Backend/repository/CsvExportSlot.h"
#include "Backend/repository/DeviceThreads.h"
#include "Backend/repository/RepositoryLock.h"
#include "Backend/repository/SqliteWrap.h"
#include "Backend/storage/StorageDatabase.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vexa
{
class BaseStation;
class ChannelMask;
class DisplacementNode;
class GyxNode;
class InertialNode;
class RTKNode;
} // namespace vexa

namespace Quennix
{

class BaseStation;
class Channel;
struct DeviceProbeResult;
class DisplacementSensor;
class InertialSensor;
class RTKNode;
class Sensor;
class Stream;
class WirelessSensor;

class DeviceRepo : public ApiCallDelegator
{
public:
    enum class InitState
    {
        notStarted = 0,
        opening = 1,
        loading = 2,
        complete = 3,
    };

    using DeviceDescriptor = Quennix::DeviceDescriptor;
    using StreamKey = Quennix::StreamKey;
    template <class Device> using DeviceMap = std::map<std::string, std::shared_ptr<Device>>;

    // The sensors table's type column.
    enum SensorKind : int
    {
        wirelessSensorKind = 0,
        inertialSensorKind = 1,
        displacementSensorKind = 2,
        rtkNodeKind = 3,
    };

    // What differs between the sensor kinds (their messages, operations and announcements); defined with
    // the sensors.
    struct SensorKindInfo;

    static constexpr int schemaVersion = 36;

    // The repository, created on first use.
    static DeviceRepo& instance();

    DeviceRepo(const DeviceRepo&) = delete;
    DeviceRepo& operator=(const DeviceRepo&) = delete;
    // Stops the threads, lets the devices go and closes the database.
    ~DeviceRepo() override;

    // `path` is a device name, "/" and the rest. "local" is the repository itself: the rest is looked up
    // in its own table, then as "basestations/<name>/..." or "sensors/<name>/..." of a device. Any other
    // name needs a completed initialisation and is looked up among the network base stations first; an
    // unknown path throws std::out_of_range.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // Returns once the initialisation has completed; before that throws Error_TargetLocked
    // "Must initialize local device" (503-002).
    void checkInitialized() const;
    InitState initState() const;

    // The repository database. Every statement on it runs under dbLock().
    void initDB();
    void openDb();
    int storedSchema();
    void readDB();
    void syncDB();
    // Ends the program on a failure of the database met while it is opened or its devices are loaded
    // (after a start or a switch): the message names the file and what the user can do about it.
    [[noreturn]] void openFailure(const std::string& operation, const SqliteWrap::Error& error);
    std::string getDashboardState();
    void setDashboardState(const std::string& state);
    std::string getDeviceHierarchyState();
    void setDeviceHierarchyState(const std::string& state);
    SqliteWrap::Database& database() { return db_; }
    std::recursive_mutex& dbLock() { return dbLock_; }
    // The database as the streams of a channel use it.
    StorageDatabase storageDatabase() { return StorageDatabase(db_, dbLock_, levelRows_); }

    // The lock of the repository a switch goes to, taken before the current one is left (RepositoryLock.h):
    // the next initialisation keeps it when it opens that repository.
    void keepLock(RepositoryLock lock);

    // The shell's last steps: loading stops at the next row once closing is set; then the database closes.
    void setClosing() { closing_ = true; }
    bool isClosing() const { return closing_; }
    void closeDatabase();

    // --- Base stations (DeviceRepoBaseStations.cpp) ---
    // Stores the rows, creates the base station and connects it over the link's connection, then adds and
    // announces it; returns its name. A name already held throws "BaseStation already exists." and a
    // failing connect propagates, both leaving no trace.
    std::string newBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& baseStation,
                               const std::string& parentDeviceSerial, const SerialPortAddress& address);
    std::string newBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& baseStation,
                               const std::string& parentDeviceSerial, const TcpIpAddress& address);
    std::string newBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& baseStation,
                               const std::string& parentDeviceSerial, const WebSocketAddress& address);
    // Throws "BaseStation already exists." for a name already held.
    std::string addBaseStation(const std::shared_ptr<BaseStation>& baseStation);
    // Deletes the rows in one transaction, unlocks its port and drops it (it disconnects when its last
    // holder lets it go); an unknown name throws Error_MissingBaseStation (404-012) and changes nothing.
    bool removeBaseStation(const std::string& name);
    // Error_MissingBaseStation (404-012) for an unknown name.
    std::shared_ptr<BaseStation> findBaseStation(const std::string& name);
    bool hasBaseStation(const std::string& name);
    DeviceMap<BaseStation> copyBaseStations();

    // Network base stations by serial: gateways that answer the API paths below their serial.
    // Throws "KivoPro already exists." for a serial already held.
    void addWebSocketBaseStation(const std::string& serial);
    void removeWebSocketBaseStations();

    // Port texts of open connections, and of devices the user disconnected (the enumerator leaves both).
    bool isPortInUse(const std::string& portText);
    void addPortInUse(const std::string& portText);
    void releasePort(const std::string& portText);
    void lockTarget(const std::string& portText);
    void unlockTarget(const std::string& portText);
    bool isTargetUnlocked(const std::string& portText);

    // --- Sensors (DeviceRepoSensors.cpp) ---
    // A wireless node named after its address; a name any sensor row holds throws std::range_error
    // "newWirelessSensor called when already in database".
    std::string newWirelessSensor(std::uint32_t nodeAddress, std::uint32_t communicationProtocol,
                                  const std::string& parentDeviceSerial);
    // The wireless node of that name: the object held, else the one its stored row describes, loaded with
    // its channels, else a new one (newWirelessSensor).
    std::shared_ptr<WirelessSensor> wirelessSensorFor(std::uint32_t nodeAddress, std::uint32_t communicationProtocol,
                                                      const std::string& parentDeviceSerial, bool& created);
    // Rows, object and connect step in one savepoint, as newBaseStation. A name that is no folder name is
    // refused (std::invalid_argument); a name already held throws the adder's " already exists.".
    std::string newInertialSensor(const std::string& name, std::int32_t managed, const vexa::InertialNode& node,
                                  const std::string& parentDeviceSerial, const SerialPortAddress& address,
                                  bool inBootloader);
    std::string newInertialSensor(const std::string& name, std::int32_t managed, const vexa::InertialNode& node,
                                  const std::string& parentDeviceSerial, const TcpIpAddress& address,
                                  bool inBootloader);
    std::string newDisplacementSensor(const std::string& name, std::int32_t managed, const vexa::DisplacementNode& node,
                                      const std::string& parentDeviceSerial, const SerialPortAddress& address);
    std::string newDisplacementSensor(const std::string& name, std::int32_t managed, const vexa::DisplacementNode& node,
                                      const std::string& parentDeviceSerial, const TcpIpAddress& address);
    std::string newRTKNode(const std::string& name, std::int32_t managed, const vexa::RTKNode& node,
                           const std::string& parentDeviceSerial, const SerialPortAddress& address, bool inBootloader);
    std::string newRTKNode(const std::string& name, std::int32_t managed, const vexa::RTKNode& node,
                           const std::string& parentDeviceSerial, const TcpIpAddress& address, bool inBootloader);

    std::string addWirelessSensor(const std::shared_ptr<WirelessSensor>& sensor);
    std::string addInertialSensor(const std::shared_ptr<InertialSensor>& sensor);
    std::string addDisplacementSensor(const std::shared_ptr<DisplacementSensor>& sensor);
    std::string addRTKNode(const std::shared_ptr<RTKNode>& sensor);

    // Deletes the sensors and connections rows in one transaction (channels, streams and level files
    // stay), disconnects the device, closes its streams, unlocks its port and drops it. An unknown name
    // throws Error_MissingSensor (404-001) and changes nothing.
    bool removeInertialSensor(const std::string& name);
    bool removeDisplacementSensor(const std::string& name);
    bool removeRTKNode(const std::string& name);

    // Error_MissingSensor (404-001) for a name the kind's map does not hold.
    std::shared_ptr<WirelessSensor> findWirelessSensor(const std::string& name);
    std::shared_ptr<InertialSensor> findInertialSensor(const std::string& name);
    std::shared_ptr<DisplacementSensor> findDisplacementSensor(const std::string& name);
    std::shared_ptr<RTKNode> findRTKNode(const std::string& name);
    bool hasWirelessSensor(const std::string& name);
    bool hasInertialSensor(const std::string& name);
    bool hasDisplacementSensor(const std::string& name);
    bool hasRTKNode(const std::string& name);

    // --- Channels and streams (DeviceRepoChannels.cpp) ---
    // Each writes its row, announces the new object and returns it; the caller adds it to its parent.
    // A channel name that is no folder name is refused (std::invalid_argument). A full disk, or storing
    // stopped by one before, throws StorageFaults::StoringStopped (Backend/storage/StorageFaults.h).
    std::shared_ptr<Channel> newChannel(const std::string& name, const std::weak_ptr<Sensor>& sensor);
    // A stream of the type (0 time series, 1 histogram, 2 matrix) with its unit row: a pending linear
    // unit, a linear unit of the stored unit code, or the unit of the stream it is derived from. A type
    // this program cannot store throws std::runtime_error before anything is written.
    std::shared_ptr<Stream> newStream(std::uint16_t type, const std::weak_ptr<Channel>& channel);
    std::shared_ptr<Stream> newStream(std::uint16_t type, const std::weak_ptr<Channel>& channel,
                                      std::int32_t storedUnit);
    // Derived from the stream of the same type of the channel the mask's highest channel names ("ch3" for
    // channels 1 and 3), which is created when missing.
    std::shared_ptr<Stream> newStream(std::uint16_t type, const std::weak_ptr<Channel>& channel,
                                      const vexa::ChannelMask& derivedFrom);

    // The stream of the type of a sensor's channel, the sensor looked up among the wireless, inertial,
    // displacement and RTK sensors in that order. An unknown sensor throws Error_MissingSensor (404-001); a
    // missing channel or stream std::out_of_range "invalid unordered_map<K, T> key".
    std::shared_ptr<Stream> findStream(const std::string& sensorName, const std::string& channelName,
                                       std::uint16_t type);
    // "^exportCSV$": the CSV export job (CsvExportSlot.h), once the repository is initialised.
    void exportCSV(const client::Request& request, ApiCallHandler::ResponseBody& body);

    // Identifies the inertial-protocol device behind the node's open connection (DeviceProbe.cpp). A
    // quick probe stops as soon as it sees the device in its bootloader. Device-library errors of the
    // bootloader driver's creation and of the raw-byte switches reach the caller.
    static DeviceProbeResult probeDevice(vexa::GyxNode& node, bool quick);

    // The device maps' own locks, for callers that test and create under one hold (map before database).
    std::recursive_mutex& baseStationsLock() { return baseStations_.lock; }
    std::recursive_mutex& wirelessSensorsLock() { return wirelessSensors_.lock; }
    std::recursive_mutex& inertialSensorsLock() { return inertialSensors_.lock; }
    std::recursive_mutex& displacementSensorsLock() { return displacementSensors_.lock; }
    std::recursive_mutex& rtkNodesLock() { return rtkNodes_.lock; }
    // Copies taken under the map's lock.
    DeviceMap<WirelessSensor> copyWirelessSensors();
    DeviceMap<InertialSensor> copyInertialSensors();
    DeviceMap<RTKNode> copyRTKNodes();

    ActivityStore& activityStore() { return activity_; }
    // The device threads that ended themselves; joined by shutdown and before the repository goes.
    DeviceThreads& deviceThreads() { return deviceThreads_; }
    void setRecordingBinaryInfo(const RecordingBinaryRecord& record);
    void setStreamingRTKCorrectionsInfo(const RTKCorrectionsRecord& record);

    // While a firmware upgrade runs (of a base station, of a node through it, of an inertial or RTK device), nothing
    // may take its device or its repository away: an upgrade cut short can leave the device without firmware. Throws
    // 409-001, naming the device, unless no upgrade runs (of the device `only`, when one is named). `action` is what
    // the user wanted, as in "switch data repositories".
    void refuseDuringFirmwareUpgrade(const std::string& action, const std::string& only = {});

    // Stops what runs, writes the database, forgets the devices and closes the database; the repository can
    // be initialised again, though not before `whileDown` (a switch to another repository) has run.
    void shutdown(const std::function<void()>& whileDown = {});

protected:
    DeviceRepo();

    // The repository's own routes, below "local/".
    virtual const RouteTable& localRoutes() const;
    void setInitState(InitState state);

    // Network base stations by serial: devices that answer their own API paths.
    std::recursive_mutex devicesMutex;
    std::map<std::string, std::shared_ptr<ApiCallDelegator>> devices;

    // "^init$": GET the state, POST start the initialisation.
    void initRoute(const client::Request& request, ApiCallHandler::ResponseBody& body);

    // The other local routes (DeviceRepoRoutes.cpp).
    RouteTable buildLocalRoutes();
    // "^addNode$" POST {uint address, uint protocol, string parent}.
    void addNodeRoute(const client::Request& request, ApiCallHandler::ResponseBody& body);
    // "^basestations/$" GET: list version 1, then each base station's record.
    void baseStationListRoute(const client::Request& request, ApiCallHandler::ResponseBody& body);
    // "^sensors/$" GET: list version 2, no cloud sensors, then the wireless, inertial, displacement and
    // RTK lists.
    void sensorListRoute(const client::Request& request, ApiCallHandler::ResponseBody& body);

private:
    template <class Device> struct Guarded
    {
        std::recursive_mutex lock;
        DeviceMap<Device> items;
    };
    template <class Device, class Node, class Address>
    std::string newConnectedSensor(Guarded<Device>& map, const SensorKindInfo& kind, const std::string& name,
                                   std::int32_t managed, const Node& node, const std::string& parentDeviceSerial,
                                   const Address& address, const bool* inBootloader);
    template <class Device>
    bool removeConnectedSensor(Guarded<Device>& map, const SensorKindInfo& kind, const std::string& name);
    template <class Address>
    std::string createBaseStation(const std::string& name, std::int32_t managed, const vexa::BaseStation& baseStation,
                                  const std::string& parentDeviceSerial, const Address& address, const char* operation);
    // The rows of a new device: its connections row (type 1) when it has one, then its own row.
    std::int64_t insertConnectionRow();
    void loadBaseStations();
    void loadSensors();
    void closeSensorStreams();

    void initThread();
    // Takes (or keeps) the lock of the repository in `folder` and checks that it can be written; ends the
    // program saying why when it cannot be used.
    void lockRepository(const boost::filesystem::path& folder);
    // The repository is gone: nothing more may be written into the database that was opened (its folder may
    // hold another repository's files now).
    void stopWriting();
    void updateUiThread();
    void updateUiRound();
    void stopUiThread();
    void waitForInit();
    void clear();
    // Waits (with a deadline) for the collect-data threads of the devices clear() let go; it holds no lock
    // but, in shutdown, the lifecycle lock, which no device thread takes.
    void joinDeviceThreads();
    // Error_TargetLocked (503-002) unless the database is open (from openDb until shutdown); called under
    // the database lock.
    void checkDatabaseInUse() const;
    std::string readSettingsRow(int row, const char* operation);
    void writeSettingsRow(int row, const std::string& value, const char* operation);
    // Stores the page documents kept for the repository being opened; under the database lock.
    void storeKeptDocuments();

    RouteTable localRoutes_;

    std::mutex lifecycleMutex_;
    mutable std::mutex initMutex_;
    InitState initState_ = InitState::notStarted;
    // Joined by shutdown and the destructor; the POST that starts it joins a finished one first.
    boost::thread initThread_;
    std::mutex threadsMutex_;
    boost::thread uiThread_;

    std::mutex repositoryLockMutex_;
    std::optional<RepositoryLock> repositoryLock_;
    // The repository's folder is watched (RepositoryFolder.h) from this object's initialisation to its close.
    std::atomic<bool> watching_{false};

    std::recursive_mutex dbLock_;
    SqliteWrap::Database db_;
    // Page documents that a full disk refused, by repository folder and settings row; guarded by dbLock_.
    // Served in place of the stored ones and stored by the next write of the row, or when that repository
    // opens again; lost when the program ends.
    std::map<std::pair<std::string, int>, std::string> keptDocuments_;
    LevelRowWriter levelRows_{db_, dbLock_};
    std::atomic<bool> closing_{false};

    ActivityStore activity_;
    DeviceThreads deviceThreads_;

    // Declared before the devices, which release their ports as they go.
    std::recursive_mutex portsLock_;
    std::set<std::string> portsInUse_;
    std::set<std::string> lockedTargets_;

    Guarded<BaseStation> baseStations_;
    Guarded<WirelessSensor> wirelessSensors_;
    Guarded<InertialSensor> inertialSensors_;
    Guarded<DisplacementSensor> displacementSensors_;
    Guarded<RTKNode> rtkNodes_;

    // Last: its job ends before anything it reads goes.
    CsvExportSlot csvExport_;
};

} // namespace Quennix
