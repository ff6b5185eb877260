// The device repository: the one object that owns every device of the current data repository, its
// database "dataRepo.db" and the activity store the page polls, and that answers the API paths below
// "devices/".
//
// Initialisation states (the init route drives them; every device path waits for "complete"):
//
//   notStarted --(init POST: startInit)--> opening --(openDb)--> loading --(readDB, UI thread started)--> complete
//   any state --(shutdown: clear)--> notStarted
//
// The init POST sets "opening" itself, under the initialisation lock, so a second POST is refused at once;
// the initialisation thread stays joinable, and shutdown waits for it before it empties anything.
//
// Lock order, one for every path: a device map's lock (and a device's own locks), then the database lock,
// then the preferences lock (Preferences.h), never the other way round. syncDB copies each map's devices
// under that map's lock, releases it, and only then takes the database lock to write. openDb asks the
// preferences for the current repository's folder, and may create the default repository, while it holds
// the database lock; Preferences::importDataRepo therefore takes the database lock on its own and releases
// it before it takes the preferences lock. The initialisation lock guards the state alone and is never held
// while another lock is taken; the activity store's locks are leaves.
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/repository/ActivityStore.h"
#include "Backend/repository/SqliteWrap.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Quennix
{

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

    static constexpr int schemaVersion = 36;

    // The repository, created on first use.
    static DeviceRepo& instance();

    DeviceRepo(const DeviceRepo&) = delete;
    DeviceRepo& operator=(const DeviceRepo&) = delete;
    // Stops the threads and closes the database.
    ~DeviceRepo() override;

    // `path` is a device name, "/" and the rest. "local" is the repository itself: the rest is looked up
    // in its own table. Any other name needs a completed initialisation and is looked up among the
    // devices; an unknown name throws std::out_of_range.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // Returns once the initialisation has completed; before that throws Error_TargetLocked
    // "Must initialize local device" (503-002).
    void checkInitialized() const;
    InitState initState() const;

    // The repository database. Every statement on it runs under dbLock().
    void initDB();
    void openDb();
    bool checkDbSchema();
    void readDB();
    void syncDB();
    std::string getDashboardState();
    void setDashboardState(const std::string& state);
    std::string getDeviceHierarchyState();
    void setDeviceHierarchyState(const std::string& state);
    SqliteWrap::Database& database() { return db_; }
    std::recursive_mutex& dbLock() { return dbLock_; }

    // The shell's last steps: loading stops at the next row once closing is set; then the database closes.
    void setClosing() { closing_ = true; }
    bool isClosing() const { return closing_; }
    void closeDatabase();

    // Wireless sensors by name, the node address as `vexa::WirelessNode::nameFromAddress` gives it.
    bool hasWirelessSensor(const std::string& name);
    // Throws Error_MissingSensor (404-001) for a name that the repository does not hold.
    std::shared_ptr<WirelessSensor> findWirelessSensor(const std::string& name);

    ActivityStore& activityStore() { return activity_; }
    void setRecordingBinaryInfo(const RecordingBinaryRecord& record);
    void setStreamingRTKCorrectionsInfo(const RTKCorrectionsRecord& record);

    // Stops what runs, writes the database and forgets the devices; the repository can be initialised again.
    void shutdown();

protected:
    DeviceRepo();

    // The repository's own routes, below "local/".
    virtual const RouteTable& localRoutes() const;
    void setInitState(InitState state);

    // Network base stations by serial: devices that answer their own API paths.
    std::recursive_mutex devicesMutex;
    std::map<std::string, std::shared_ptr<ApiCallDelegator>> devices;

    // Wireless sensor nodes of the data repository, by name.
    std::recursive_mutex wirelessSensorsMutex;
    std::map<std::string, std::shared_ptr<WirelessSensor>> wirelessSensors;

    // "^init$": GET the state, POST start the initialisation.
    void initRoute(const client::Request& request, ApiCallHandler::ResponseBody& body);

private:
    void initThread();
    void updateUiThread();
    void updateUiRound();
    void stopUiThread();
    void waitForInit();
    void clear();
    std::string readSettingsRow(int row, const char* operation);
    void writeSettingsRow(int row, const std::string& value, const char* operation);

    RouteTable localRoutes_;

    mutable std::mutex initMutex_;
    InitState initState_ = InitState::notStarted;
    // Joined by shutdown and the destructor; the POST that starts it joins a finished one first.
    boost::thread initThread_;
    std::mutex threadsMutex_;
    boost::thread uiThread_;

    std::recursive_mutex dbLock_;
    SqliteWrap::Database db_;
    std::atomic<bool> closing_{false};

    ActivityStore activity_;
};

} // namespace Quennix
