// The repository's object for one wireless sensor node, reached through a base station: its sensors row
// (named after its node address), its channels and their streams. Its data arrive through the base
// station that hears it; the device library's node follows the base station that heard it last, or the
// one a request names.
//
// Every node route names the base station to go through (query "baseStation"): bindBaseStation moves the
// node there and, while the stored device information is stale, reads it from the node into the row and
// the channels' pending units.
//
// Locks, outermost first: the repository's base-station map lock (around a binding's look-up and move),
// nodeLock() (the collect-data thread around each sweep; creating or moving the node object), the
// channel-map lock of Sensor, the database lock. Route handlers use a copy of the node handle taken under
// nodeLock(), so they never hold it while they talk to the node.
#pragma once

#include "Backend/RequestParams.h"
#include "Backend/repository/Sensor.h"
#include "Backend/storage/SampleRate.h"
#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/DatalogDownloader.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessNodeConfig.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quennix
{

class BaseStation;

// The most entries a configuration body may hold in each of its lists; a count above one is refused
// before any entry is read.
struct NodeConfigLimits
{
    std::uint32_t damageAngles = 255;
    std::uint32_t snCurveSegments = 255;
    std::uint32_t eventTriggers = 255;
};

// A node configuration from a request body: a count, then entries of a configuration key (setting id
// in the high 16 bits, channel mask in the low) and the setting's values (Backend/wireless/NodeSettings.h). A
// key that is unknown or read-only, a number outside its setting's range, a list longer than the limits, or
// bytes past the last entry are refused with 400-001;
// a body that ends early with the reader's error.
vexa::WirelessNodeConfig decodeWirelessNodeConfig(Xdr& body, const NodeConfigLimits& limits = {});
// A time span as the routes send it: whole seconds, rounded down; a span outside 32 bits throws.
std::uint32_t wholeSeconds(const vexa::TimeSpan& span);
// The model's features record of the features route.
void writeFeatures(const vexa::NodeFeatures& features, Xdr& reply);

class WirelessSensor : public Sensor
{
public:
    // When the node was last heard from: the later of the device library's time and the stored one (the
    // stored one on a tie); the state the library last saw, 255 when none.
    struct LastCommunication
    {
        vexa::Timestamp time{0, vexa::Timestamp::EPOCH_UNIX};
        std::uint32_t deviceState = 255;
        bool valid = false;
    };
    // A channel's calibration as the node reports it, for its time-series stream's unit.
    struct PendingUnit
    {
        std::string channelName;
        float slope = 1.0f;
        float offset = 0.0f;
        std::int32_t unit = 0;
    };

    WirelessSensor(std::int64_t id, const std::string& name, std::uint32_t nodeAddress)
        : Sensor(id, name), nodeAddress_(nodeAddress)
    {
    }

    std::uint32_t nodeAddress() const { return nodeAddress_; }

    // The stored device information, the node's EEPROM cache and every channel's cached state become stale.
    void resetDbCache() override;
    void pushLiveData() override;
    // The node's channels with their streams.
    void initChannelsFromDB() { loadChannelsFromDb(); }
    // Stores the last communication time, when one is known.
    void syncDb(SqliteWrap::Database& database) override;
    LastCommunication lastCommunication();

    // Held by a base station's collect-data thread around each sweep, and around creating or moving the
    // node object.
    std::recursive_mutex& nodeLock() { return nodeLock_; }
    // Moves the node object to the base station, creating it (with 2 EEPROM retries) on first use.
    void setBaseStation(const vexa::BaseStation& baseStation);
    // A handle of the node object (handles share it); none before the first binding.
    std::optional<vexa::WirelessNode> vexaNode();
    // The link of `returned` came back as `current`. Meanwhile the node may have been reset, replaced or set
    // up from elsewhere: when it is bound to `returned`, nothing read from it before is trusted any longer
    // (its EEPROM cache and the stored device information go, as resetDbCache does) and it moves to
    // `current`. True when it was bound there.
    bool forgetLinkOf(const vexa::BaseStation& returned, const vexa::BaseStation& current);
    // The newest stored point of the channels the sweep carries, in nanoseconds since 1970; 0 when none.
    std::uint64_t newestStoredNs(const vexa::DataSweep& sweep);

    // --- Intake (the collect-data thread, with nodeLock() held; the datalog download) ---
    // Records which base station hears the node, adds the two signal-strength points ("rssi_" + the base
    // station's name, "rssi_node"; 999 is "not measured") and stores the sweep's points.
    void addSweep(const vexa::DataSweep& sweep, const std::string& baseStationName, std::uint32_t frequency,
                  const std::string& parentDeviceSerial);
    // Each point to the channel of its name, created when missing. A point on "diagnostic_lowBatteryFlag"
    // also sets the low-battery condition. A point of a type no new channel takes is skipped (logged once
    // per channel name); the rest are stored.
    void addDataPoints(const std::vector<vexa::WirelessDataPoint>& points, const vexa::Timestamp& time,
                       const SampleRate& rate, bool calApplied, const std::string& baseStationName,
                       const std::string& parentDeviceSerial);
    // The units of a downloaded session on the time-series streams of the calibrated channels (logged
    // rows), channels and streams created when missing.
    void addDatalogSweep(const vexa::DatalogSweep& sweep, const vexa::DatalogDownloader::Calibrations& calibrations);
    // Whether a new channel takes a first point of this value type.
    static bool acceptsNewChannelType(vexa::ValueType type);

    // --- Binding and device information ---
    // Looks up the request's base station (400-001 without exactly one "baseStation", 404-012 unknown,
    // 503-001 not connected) and moves the node there; then, when `refreshIfStale` and the stored
    // information is stale, reads it from the node.
    void bindBaseStation(const client::Request& request, bool refreshIfStale);
    // Reads identity and channel units from the node and stores them (vexaInfoValid 1).
    void updateDatabaseFromVEXA();
    // "Firmware Arch Version", 0 when never written.
    std::uint16_t firmwareArchitectureVersion(vexa::WirelessNode& node);

    // --- Firmware upgrade (WirelessSensorUpgrade.cpp), on the upgrade activity's thread ---
    // The upgrade form from the stored firmware: 0 none (below 7.12), 1 HEX images (below 10.0), 2 binary.
    enum FirmwareUpgradeMethod : std::uint32_t
    {
        upgradeNone = 0,
        upgradeHexArmed = 1,
        upgradeBinArmed = 2,
    };
    FirmwareUpgradeMethod supportsArmedFirmwareUpgrade();
    // Each sends one command through `baseStation` and waits for the node's reply:
    // vexa::Error_NodeCommunication when none came, vexa::Error_NotSupported for a form without it.
    void armUpgrade(vexa::BaseStation& baseStation);
    void writePage(vexa::BaseStation& baseStation, std::uint16_t page, const vexa::Bytes& bytes, std::uint16_t offset);
    vexa::Bytes readPage(vexa::BaseStation& baseStation, std::uint16_t page);
    void finalizeUpgrade(vexa::BaseStation& baseStation);
    // "Bootloader Page" (230), 7390 when never written.
    std::uint16_t bootloaderPage();
    // The unit code of an EEPROM unit word: its low byte, unset bytes (0xAA, 0xFF) as 0.
    static std::int32_t unitOfWord(std::uint16_t word);

    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // Routes (WirelessSensorRoutes.cpp).
    void api_resetCache(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void vexaInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_lastCommunication(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_cyclePower(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_sleep(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_startNonSyncSampling(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_resendStartSyncSampling(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_clearHistogram(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_percentFull(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_datalogSessions(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_poll(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // Radio and EEPROM routes (WirelessSensorRadio.cpp).
    void api_frequency(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_commProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_commProtocolCache(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_testCommProtocol(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_region(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_eeprom(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // Configuration, its limits and the model's features (WirelessSensorConfig.cpp).
    void api_config(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_normalizeNumSweeps(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_normalizeTimeBetweenBursts(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_minTimeBetweenBursts(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_normalizeEventDuration(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_normalizeSensorDelay(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_maxEventTriggerTotalDuration(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_maxSampleRateForSettlingTime(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_maxSampleRateForLowPassFilter(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_features(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // The node's own calibrations (WirelessSensorCalibration.cpp).
    void api_autoCal(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_autoBalance(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_autoShuntCal(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    void api_refreshCalCoefficients(const client::Request& request, ApiCallHandler::ResponseBody& reply);

    // The reply layout of autoCal; Error_NotSupported for a model with neither calibration.
    enum class AutoCalType : std::uint32_t
    {
        nimbo = 1,
        nimbo201 = 2,
    };
    static AutoCalType autoCalType(const vexa::NodeFeatures& features);

    // The route table's patterns in order, each with whether this program serves it yet.
    static std::vector<std::pair<std::string, bool>> routePatterns();

private:
    struct RouteRow;
    static const std::vector<RouteRow>& routeTable();

    // The node handle, bound as bindBaseStation binds it; Error_NotConnected when no node exists.
    vexa::WirelessNode boundNode(const client::Request& request, bool refreshIfStale = true);
    // The base station the request names, checked as bindBaseStation checks it (under the caller's hold
    // of the base-station map lock).
    std::shared_ptr<BaseStation> requestedBaseStation(const client::Request& request);
    bool storedInfoValid(const char* operation);
    std::vector<PendingUnit> readPendingUnits(vexa::WirelessNode& node);
    void storePendingUnits(const std::vector<PendingUnit>& units);
    // The channel of that name, created when missing.
    std::shared_ptr<Channel> channelFor(const std::string& name);
    void addRssiPoint(const std::string& channelName, std::int16_t rssi, const vexa::DataSweep& sweep,
                      const SampleRate& rate);
    // Verifies as a configuration PUT does, with the checks of sampling mode against collection method
    // that the library leaves to the program; true when valid.
    static bool verifyConfig(vexa::WirelessNode& node, const vexa::WirelessNodeConfig& config,
                             vexa::ConfigIssues& issues);
    // Verifies (vexa::Error_InvalidNodeConfig with the issues, nothing written), writes what changed and
    // restarts the node's radio only when a word changed.
    static void applyConfig(vexa::WirelessNode& node, const vexa::WirelessNodeConfig& config);
    // Each channel group's linear equation and unit as the node holds them become the unit of the matching
    // channels' time series from now on (skipped where the channel or stream does not exist yet); `logged`
    // marks them as units of downloaded data.
    void recordChannelUnits(vexa::WirelessNode& node, bool logged);
    // The power to use in (region, protocol): the current one when allowed there, else the nearest allowed.
    static vexa::WirelessTypes::TransmitPower clampedPower(const vexa::NodeFeatures& features,
                                                           vexa::WirelessTypes::RegionCode region,
                                                           vexa::WirelessTypes::CommProtocol protocol,
                                                           vexa::WirelessTypes::TransmitPower current);

    const std::uint32_t nodeAddress_;
    std::recursive_mutex nodeLock_;
    std::optional<vexa::WirelessNode> node_;
    std::mutex skippedLock_;
    std::set<std::string> skippedChannels_;
};

} // namespace Quennix
