// The repository's object for one wireless base station: one row of wirelessBaseStations and the
// connections row it points to, the device library's base station while connected, a collect-data thread
// that moves what the radio hears to the wireless sensors (new nodes added on the way) and to the page (RF
// sweeps, raw bytes, shunt-calibration readings), its one activity slot, and the routes below its name
// (its own, then "recordBinary"). Connects and disconnects are in BaseStationConnect.cpp, the collect-data
// thread in BaseStationCollect.cpp, the page pushes in BaseStationPushes.cpp, the configuration route in
// BaseStationConfigRoute.cpp.
//
// Lock order: linkMutex_ (connects and disconnects), then the repository's locks; activityLock, then
// rfSweepQueueLock_ or shuntCalResultsLock_. The collect-data thread takes the wireless-sensor map's lock
// and a sensor's node lock with none of the base station's own held.
//
// States:
//   disconnected --connectCom/connectTcpIp/connectWebSocket--> connected (row written, port in use,
//                  time-outs set, connected event posted, collect-data thread running)
//   connected --disconnect(notify), or the connection lost--> disconnected (thread stopped, port released;
//                  a lost one is also pushed to the page, which says so)
//   connected --stopForShutdown--> connected but quiet (no thread, no recording) until destroyed
// A connect whose device steps fail (the base station does not answer) disconnects again and rethrows, so
// that the caller can undo what it stored for it.
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/RequestParams.h"
#include "Backend/Stateful.h"
#include "Backend/StatefulRoute.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/ConnectedDevice.h"
#include "Backend/repository/DbDevice.h"
#include "Backend/repository/Named.h"
#include "Backend/wireless/SamplingWatch.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/BaseStation.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Quennix
{

class BaseStation : public DbDevice,
                    public Named,
                    public ConnectedDevice,
                    public ApiCallDelegator,
                    public std::enable_shared_from_this<BaseStation>
{
public:
    // The connections row of the base station.
    struct ConnectionInfo
    {
        std::int32_t type = 0;
        std::int32_t managed = 0;
        std::int64_t connectionId = 0;
    };
    // When the base station was last heard from: the later of the device library's time and the stored
    // one, the stored one on a tie.
    struct LastCommunication
    {
        vexa::Timestamp time{0, vexa::Timestamp::EPOCH_UNIX};
        std::uint32_t deviceState = 255;
        bool valid = false;
    };

    // Not connected; talks to no device and no database.
    BaseStation(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial);
    // Stops the thread and disconnects without an event.
    ~BaseStation() override;

    // Writes the connections row (when not connected yet), registers the base station's connection and
    // its port text, keeps the base station, stores a changed parent device serial, posts the connected
    // event (with the radio channel read from the device) and starts the collect-data thread. `managed`:
    // 1 when the enumerator found it, 0 when the user added it. A device that does not answer leaves the
    // object disconnected and the device library's error passes on.
    void connectCom(std::int32_t managed, const vexa::BaseStation& baseStation, const std::string& parentDeviceSerial,
                    const std::string& portName, std::uint32_t baudRate);
    void connectTcpIp(std::int32_t managed, const vexa::BaseStation& baseStation, const std::string& parentDeviceSerial,
                      const std::string& address, std::uint16_t port);
    void connectWebSocket(std::int32_t managed, const vexa::BaseStation& baseStation,
                          const std::string& parentDeviceSerial, const std::string& host, std::uint16_t port,
                          bool secure);

    // Stops the thread, posts the disconnected event when `notify` is set, releases the port and closes
    // the connection.
    void disconnect(bool notify);
    void disconnect() override { disconnect(false); }
    // The repository's shutdown: no thread, no recording; the connection stays until destruction.
    void stopForShutdown();

    std::string deviceName() const override { return name(); }
    void startDataCollection() override;
    void stopDataCollection() override;
    // The base station's own routes, then "recordBinary"; std::out_of_range when neither answers.
    ApiCallHandler::Handler findRoute(const std::string& path) override;
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;
    // What every route checks first: 503-001 unless connected, then 405-001 unless the method is one of
    // `accepted`. Returns the method.
    HttpMethod prologue(const client::Request& request, std::initializer_list<HttpMethod> accepted);

    // A node discovery of the activity route.
    using NodeRecord = NodeDiscoveryEvent;
    // One RF sweep waiting for the page; frequencies as the library reports them (kHz).
    struct RfSweepRecord
    {
        std::vector<std::int16_t> values;
        TimestampWithText time;
        std::uint32_t beginFreq = 0;
        std::uint32_t endFreq = 0;
        std::uint32_t interval = 0;
    };
    // RF sweeps kept for the page at most; the oldest go first.
    static constexpr std::size_t maxQueuedRfSweeps = 1000;

    // The collect-data thread's hand-offs. Discoveries add unknown nodes and bind each node to this base
    // station; sweeps go to their nodes (added when unknown), RF sweeps to the page's queue. Discoveries
    // are dropped while busyState is set (a node ping runs); sweeps never are. One item that fails is
    // logged and the others go on.
    void handleNodeDiscoveries(const std::vector<vexa::NodeDiscovery>& discoveries);
    void handleSweeps(const std::vector<vexa::DataSweep>& sweeps);
    void queueRfSweeps(const vexa::DataSweep& sweep);
    // The legacy shunt calibration's readings, from the connection's data thread.
    void appendShuntCalResults(std::vector<std::uint16_t> readings);
    // The UI-update thread's push: RF sweeps while an RF sweep is the activity, shunt-calibration readings
    // while a shunt calibration is, raw bytes always; what the page does not take is dropped.
    void pushRfSweepResults();

    // "connection": GET {bool managed, bool connected[, string description, uint type, string comPort,
    // string ipAddress]}; DELETE inactivates (managed 0 -> 2, 1 -> 3 and its port locked) and disconnects;
    // POST reconnects from the stored row (503-003 when connected; an error when it stays disconnected).
    void connectionRoute(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // "config": GET answers uint n and, for each "key" of the query in its order, the key and its stored
    // value (nothing after a key of no known setting); PUT verifies the body's items (bool valid[, uint n,
    // n issues]); POST applies them (500-007 with the issues, nothing written, when they do not verify).
    void api_config(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // The items of a PUT or POST body: uint n, then n times a key and its value. A later item for the same
    // setting replaces the earlier one; a region code is read and dropped (the region route sets it). A key
    // of no known setting is 400-001, a count the body cannot hold 400-007, both before anything is kept.
    static vexa::BaseStationConfig readConfigItems(Xdr& body);

    // What the base station is and whether it answers (BaseStationRoutes.cpp). vexaInfo: model, firmware
    // major and minor, serial, microcontroller and firmware architecture (unknown ones 0), the caches
    // cleared first on "resetCache=true".
    void api_vexaInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // What vexaInfo answers, read from the device (the EEPROM words through its cache).
    struct VexaInfo
    {
        std::uint32_t model = 0;
        vexa::Version firmware;
        std::string serial;
        std::uint16_t microcontroller = 0;
        std::uint32_t architecture = 0;
    };
    // Reads the record and remembers the model and microcontroller it names, past any cache.
    VexaInfo readVexaInfo(vexa::BaseStation& device);
    // The model: read, or when the base station does not answer (left in its bootloader, its cache dropped)
    // the one it last named; the device's error when it never named one.
    std::uint32_t model();
    void api_features(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_ping(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // One ping with a patient wait of its own: {answered, milliseconds or 0}.
    void api_testLatency(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_lastCommunication(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // Its settings. timeout: the base-station command time-out in ms, stored with the connection.
    void api_timeout(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_frequency(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // POST {protocol, power given, power}: the power the protocol allows nearest the given (or the
    // current) one; replies {protocol, power changed, previous power, power}.
    void api_commProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // POST: the region with a transmit power it allows, a lower one written first.
    void api_region(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_cyclePower(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_beacon(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // The stored type, label and description texts.
    void sensorInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // Raw EEPROM values (EepromWords.h), read from and written to the device past its cache.
    void api_eeprom(const client::Request& request, ApiCallHandler::ResponseBody& reply);

    // Nodes through the base station (BaseStationNodeRoutes.cpp). nodePing: {answered, node RSSI, base
    // RSSI} of one node, on the "frequency" channel when given, the radio back on its own afterwards.
    void api_nodePing(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // {n, then per "address": address, valid, time}; works while disconnected, not before a first connect.
    void api_multiLastCommTime(const client::Request& request, ApiCallHandler::ResponseBody& reply);

    // Synchronized sampling of its nodes (BaseStationNetworkRoutes.cpp): the bandwidth of proposed
    // configurations, and the stored ones applied as one network, started when asked.
    void api_networkBandwidth(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_networkApply(const client::Request& request, ApiCallHandler::ResponseBody& reply);

    // Activities (BaseStationActivities.cpp). setToIdle: POST a node name, broadcastSetToIdle: POST nothing;
    // both poll and cancel either kind. rfSweep and customRfSweep: POST starts the sweep (a running one
    // restarts), DELETE pings the base station out of it. datalogDownload: POST a node name, its logged
    // sweeps go to the repository. shuntCal: POST a node address and its firmware major and minor; the node
    // streams one channel's raw readings, which go to the page, until it falls silent for a second.
    class StatefulSetToIdle;
    class StatefulRfSweep;
    class StatefulDatalogDownload;
    class StatefulShuntCal;
    void api_setToIdle(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_broadcastSetToIdle(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_rfSweep(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_customRfSweep(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_datalogDownload(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_shuntCal(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // Firmware upgrades (BaseStationFirmwareUpgrade.cpp) of the base station itself (POST the image) and of
    // a node (POST its address and the image). The image is checked for the upgrader the model or the
    // node's stored firmware calls for before anything is sent; GET polls, DELETE cancels.
    class StatefulFirmwareUpgrade;
    void api_baseFirmwareUpgrade(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_nodeFirmwareUpgrade(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    static bool pollOrCancelUpgrade(const StatefulRequest& route, ApiCallHandler::ResponseBody& reply,
                                    const char* cancelError);

    // Connection events: posted only when they differ from the last one.
    void notifyConnected();
    void notifyDisconnected();
    ConnectionInfo dbConnectionInfo();
    void updateParentDeviceInDB(const std::string& parentDeviceSerial);
    // Its record of the base-station list: name, type, label, description, parent device serial,
    // frequency and protocol (0 and 0 while disconnected).
    void writeNewBaseStationInfo(Xdr& reply);
    LastCommunication lastCommunicationTime();

    // Command time-outs of a connect: none for a serial link (the library's own stays), a short one for a
    // base station the enumerator found on the network, else the stored or measured one of a data
    // aggregator (any other model keeps the library's).
    static constexpr std::uint64_t defaultTimeoutMs = 5000;
    static constexpr std::uint64_t quickTimeoutMs = 350;
    static constexpr std::uint64_t latencyPingTimeoutMs = 6000;
    static constexpr std::uint64_t latencyMarginMs = 100;
    struct LatencyResult
    {
        bool pingSuccess = false;
        std::uint32_t latencyMs = 0;
    };
    // One ping with a wait of its own; the time it took, answered or not.
    static LatencyResult measureLatency(vexa::BaseStation& device);
    static bool isDataAggregator(std::uint32_t model);
    // Stores the last communication time, when one is known.
    void syncDb(SqliteWrap::Database& database) override;

    // The device library's base station while connected.
    std::optional<vexa::BaseStation> vexaBaseStation() const;

    // The armed firmware upgrade's commands (BaseStationUpgrade.cpp), each waiting the command time-out
    // and a second more; vexa::Error_Communication when no successful reply came.
    void armUpgrade();
    void writePage(std::uint16_t pageIndex, const vexa::Bytes& bytes);
    void finalizeUpgrade();
    // The HEX upgrade's way in (BaseStationUpgrade.cpp). The microcontroller code (EEPROM "Microcontroller",
    // from the cache when held, else the one the base station last named when it does not answer). Opening stops the data collection, restarts the base station and opens its
    // serial port at 115200 baud in raw-byte mode, where a 0xC1 must bring the bootloader's banner within
    // 5 s; without it the base station is reconnected and vexa::Error_Connection thrown. Until the
    // connection is closed again the base station's own link stays closed.
    std::uint16_t microcontroller();
    vexa::Connection openBootloaderConnection();
    void closeBootloaderConnection(vexa::Connection& connection);
    // A HEX image checked at POST (BaseStationFirmwareUpgrade.cpp): std::invalid_argument with the reader's text.
    void validateHex(const vexa::Bytes& image);

    // The one long-running activity of the base station (Stateful.h, StatefulRoute.h). The activity routes
    // hold activityLock for their whole request; it comes before the base station's queue locks. The page
    // pushes and a lost connection read the slot under its short lock only.
    std::mutex activityLock;
    std::unique_ptr<Stateful> currentActivity;
    // The slot as the activity frame sees it: changes of currentActivity go through it, so that the pushes
    // and a lost connection, which read it under its short lock only, see them.
    StatefulSlot activitySlot() { return StatefulSlot(activityLock, currentActivity, activityShortLock_); }
    // The frame of an activity route: 503-001 when `requireConnection` and not connected, or while the base
    // station has no device-library object yet; then the request lock for the whole request and 405-001
    // unless the method is one of `accepted`.
    StatefulRequest activityRequest(const client::Request& request, Stateful::Type type, bool requireConnection,
                                    std::initializer_list<HttpMethod> accepted);
    // Node pings and radio retunes through the base station, one at a time: each moves its radio away and
    // back, and one must not return it while another still needs it elsewhere.
    std::mutex radioRetuneLock;

protected:
    std::shared_ptr<ConnectedDevice> connectedSelf() override { return shared_from_this(); }

private:
    // One row of the route table: a handler of this class, or none where a route is not served yet.
    struct RouteRow;
    static const std::vector<RouteRow>& routeTable();

    enum class TimeoutKind
    {
        serial,
        quick,
        measured,
    };
    template <class Save>
    void connect(const vexa::BaseStation& baseStation, const std::string& parentDeviceSerial,
                 const std::string& portText, const char* operation, TimeoutKind timeoutKind,
                 bool readsInformation, const Save& saveRow);
    void configureTimeout(vexa::BaseStation& device, bool quick, std::uint64_t storedTimeout);
    void storeTimeout(std::uint64_t timeoutMs);
    // The device library's base station of a route past its prologue; 503-001 when it has gone meanwhile.
    vexa::BaseStation connectedDevice();

    // The EEPROM cache is off while any raw EEPROM request runs, and on again when the last one ends.
    class RawEepromAccess;
    std::mutex rawEepromLock_;
    int rawEepromUsers_ = 0;
    void disconnectLocked(bool notify);
    void pushQueuedRfSweeps(const std::string& pageObject);
    void pushShuntCalReadings(const std::string& pageObject);
    void collectDataLoop(const std::weak_ptr<BaseStation>& self, std::uint64_t generation);
    // A new link (`previous` the device library's base station of the link before it in this run, if any;
    // `storedEnd` when the run before last heard the base station): the nodes bound to the old link are read
    // again before anything shows or uses them, and the watch of their sampling starts over.
    void linkReturned(const std::optional<vexa::BaseStation>& previous, const vexa::BaseStation& current,
                      const LastCommunication& storedEnd);
    // The watch's findings, pushed to the page (collect-data thread).
    void tellSamplingLosses();

    // Connects and disconnects of the base station, one at a time (a thread may pass again). Not a mutex:
    // it is held across the repository's database lock either way round (the repository creates a base
    // station under that lock, a route connects one and then writes its row), which is safe only because
    // nobody else can reach a base station being created. The collect-data thread waits for it
    // interruptibly, as it may be the thread being joined.
    class LinkGate
    {
    public:
        void lock();
        void unlock();
        // lock() with an interruption point every few milliseconds.
        void lockInterruptibly();

    private:
        std::mutex mutex_;
        std::condition_variable released_;
        std::thread::id owner_;
        int depth_ = 0;
    };
    LinkGate linkMutex_;
    // Counts the connects, so that a collect-data thread ending on a lost link closes only its own.
    std::atomic<std::uint64_t> linkGeneration_{0};
    // The device library's base station of the last link that got going (under linkMutex_).
    std::optional<vexa::BaseStation> lastLink_;
    // Whether the last link ended by itself (set by its collect-data thread, read by the next connect).
    std::atomic<bool> lastLinkLost_{false};
    SamplingWatch samplingWatch_;

    std::mutex rfSweepQueueLock_;
    std::deque<RfSweepRecord> rfSweepQueue_;
    bool rfSweepsDropped_ = false;
    std::mutex shuntCalResultsLock_;
    std::vector<std::uint16_t> shuntCalResults_;

    // What the base station last said it is: a base station in its bootloader says nothing.
    std::mutex identityLock_;
    std::optional<std::uint32_t> knownModel_;
    std::optional<std::uint16_t> knownMicrocontroller_;

    std::mutex activityShortLock_;
    mutable std::mutex baseStationMutex_;
    std::optional<vexa::BaseStation> baseStation_;
};

} // namespace Quennix
