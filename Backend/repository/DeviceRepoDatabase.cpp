// The repository database "dataRepo.db": creation, opening, the version check, loading the stored
// devices, the synchronisation at shutdown and the two page-state rows of the settings table.
#include "Backend/repository/DeviceRepo.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/Preferences.h"
#include "Backend/Utils.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DatabaseFile.h"
#include "Backend/repository/StoreFailure.h"
#include "Backend/storage/RepositoryFolder.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"

#include <boost/filesystem/operations.hpp>

#include <optional>
#include <type_traits>
#include <vector>

namespace Quennix
{

namespace
{

// The nine tables, each exactly so: SQLite keeps the text in its schema.
const char* const createTableSql[] = {
    "CREATE TABLE wirelessBaseStations(wirelessBaseStation_id INTEGER PRIMARY KEY,name TEXT NOT NULL,typeStr TEXT "
    "DEFAULT NULL,labelStr TEXT DEFAULT NULL,descriptionStr TEXT DEFAULT NULL,lastCommTime INTEGER DEFAULT "
    "NULL,lastCommTimeValid INTEGER DEFAULT 0,connection_id INTEGER,parentDeviceSerial TEXT DEFAULT NULL);",
    "CREATE TABLE sensors(sensor_id INTEGER PRIMARY KEY,type INTEGER NOT NULL,name TEXT NOT NULL,address INTEGER "
    "DEFAULT NULL,typeStr TEXT DEFAULT NULL,labelStr TEXT DEFAULT NULL,descriptionStr TEXT DEFAULT "
    "NULL,vexaInfoValid INTEGER DEFAULT 0,modelNumber INTEGER DEFAULT NULL,firmwareMajor INTEGER DEFAULT "
    "NULL,firmwareMinor INTEGER DEFAULT NULL,firmwarePatch INTEGER DEFAULT NULL,serialNumber TEXT DEFAULT "
    "NULL,minQnMajor INTEGER DEFAULT NULL,minQnMinor INTEGER DEFAULT NULL,lotNumber TEXT DEFAULT NULL,modelName "
    "TEXT DEFAULT NULL,deviceOptions TEXT DEFAULT NULL,regionCode INTEGER DEFAULT NULL,dataStorageSize INTEGER "
    "DEFAULT NULL,firmwareArchitectureVersion INTEGER DEFAULT NULL,lastCommTime INTEGER DEFAULT "
    "NULL,lastCommTimeValid INTEGER DEFAULT 0,connection_id INTEGER,communicationProtocol INTEGER DEFAULT "
    "NULL,parentDeviceSerial TEXT DEFAULT NULL);",
    "CREATE TABLE channels(channel_id INTEGER PRIMARY KEY, sensor_id INTEGER NOT NULL, name TEXT NOT NULL);",
    "CREATE TABLE streams(stream_id INTEGER PRIMARY KEY, channel_id INTEGER NOT NULL, type INTEGER NOT NULL, "
    "derivedFrom INTEGER DEFAULT NULL);",
    "CREATE TABLE partitions(partition_id INTEGER PRIMARY KEY, stream_id INTEGER NOT NULL, rate INTEGER, ratetype "
    "INTEGER, partitiontype INTEGER, startTime INTEGER, endTime INTEGER, histogramBinsNum INTEGER DEFAULT NULL, "
    "histogramBinsStart REAL DEFAULT NULL, histogramBinsSize REAL DEFAULT NULL,matrixRows INTEGER, matrixColumns "
    "INTEGER, hasData INTEGER,format INTEGER);",
    "CREATE TABLE levels(level_id INTEGER PRIMARY KEY, partition_id INTEGER NOT NULL, binLevel INTEGER);",
    "CREATE TABLE units(unit_id INTEGER PRIMARY KEY, stream_id INTEGER NOT NULL, timestamp INTEGER, type INTEGER, "
    "stored INTEGER, preferred INTEGER, slope REAL, offset REAL, logged INTEGER DEFAULT 0);",
    "CREATE TABLE connections(connection_id INTEGER PRIMARY KEY, type INTEGER, managed INTEGER, comPort TEXT, "
    "comBaudRate INTEGER, ipAddress TEXT, ipPort INTEGER, webSocketHost TEXT, webSocketPort INTEGER, timeout "
    "INTEGER);",
    "CREATE TABLE settings(ROWID  INTEGER PRIMARY KEY, value  TEXT    NOT NULL);",
};

// The position gives the ROWID: entry 0 becomes row 1 and entry 3 row 4. The order is therefore
// part of the file format, and a new entry also needs the loop bound in initDB raised.
const char* const settingsRows[] = {
    R"({"dashes":[],"activeId":0})", // 1: the page's dashboards
    "{}",                            // 2: the page's device hierarchy
    R"({"theme":"skin-vantor"})",    // 3: the repository's theme
    "12.0.0",                        // 4: the program version that created the repository
};

// ROWIDs of the settings table, counted from 1, not indexes into settingsRows.
constexpr int dashboardStateRow = 1;
constexpr int deviceHierarchyStateRow = 2;

// Words for the refusal text in writeSettingsRow. Anything but the dashboards row is called the
// device tree's settings, so a third document would need its own case.
const char* documentName(int row)
{
    return row == dashboardStateRow ? "dashboards" : "device tree's settings";
}

// Does not return: it throws when the cause is one that stops storing, and ends the program for
// other database errors.
[[noreturn]] void databaseFailure(const std::string& operation, const std::exception& error)
{
    // A repository that is gone, cannot be written or has no room stops storing: the action is refused.
    if (const std::optional<StorageFaults::Cause> cause = StorageFaults::causeOf(error))
    {
        // Storing is stopped before the exception leaves, so other work learns of it even if the
        // caller swallows the refusal.
        StorageFaults::stopStoring(*cause, error.what());
        throw ApiCallHandler::Error_Filesystem(StorageFaults::refusalText(*cause));
    }
    exitWithError("Database Failure in DeviceRepo::" + operation + " : " + error.what());
}

// Worked out afresh at each call, so it follows a change of the repository folder in the
// preferences.
boost::filesystem::path databasePath()
{
    return Preferences::instance().dataRepositoryDirPath() / "dataRepo.db";
}

// The sensor kinds of the sensors table.
const char* sensorKindName(int kind)
{
    // The numbers are those kept in the type column of existing repositories, so they must not be
    // renumbered. A null result makes loadSensors pass over the row.
    switch (kind)
    {
    case 0:
        return "wireless sensor";
    case 1:
        return "inertial sensor";
    case 2:
        return "displacement sensor";
    case 3:
        return "RTK device";
    default:
        return nullptr;
    }
}

// The first of the leading columns that holds NULL, or null when none does.
const char* firstNullColumn(const SqliteWrap::Row& row, std::initializer_list<const char*> names)
{
    // Names are matched to columns by position, so they must be in the order of the SELECT.
    // Columns beyond the list go unchecked: loadSensors names three of its five and tests the
    // other two by kind.
    int column = 0;
    for (const char* name : names)
        if (row.isNull(column++))
            return name;
    return nullptr;
}

} // namespace

// For failures while opening or reading. The text is built from the store, its path and the
// operation, and the program ends.
void DeviceRepo::openFailure(const std::string& operation, const SqliteWrap::Error& error)
{
    storeFailure::exitWith(storeFailure::Store::repository, databasePath(), "DeviceRepo::" + operation, error);
}

// openDb calls this with dbLock_ already held, so the lock has to be one that the same thread can
// take twice.
void DeviceRepo::initDB()
{
    std::lock_guard lock(dbLock_);
    const boost::filesystem::path path = databasePath();
    try
    {
        // Built under another name and renamed into place whole: an initialisation killed half-way leaves no
        // file that the next one would take for a finished repository.
        databaseFile::create(path,
                             [](SqliteWrap::Database& db)
                             {
                                 // Tables, settings and version number are committed together or
                                 // not at all.
                                 SqliteWrap::Transaction transaction = db.transaction();
                                 for (const char* sql : createTableSql)
                                     db.exec(sql);
                                 SqliteWrap::Statement insert =
                                     db.prepare("INSERT INTO settings (ROWID, value) VALUES (?, ?);");
                                 // The bound is the number of settingsRows entries; row - 1 turns
                                 // the ROWID into the array index.
                                 for (int row = 1; row <= 4; ++row)
                                 {
                                     insert.bindInt(1, row).bindText(2, settingsRows[row - 1]).exec();
                                     // A statement that has run must be reset before it can be
                                     // bound and run again for the next row.
                                     insert.reset();
                                 }
                                 insert.finalize();
                                 db.exec("PRAGMA user_version = " + std::to_string(schemaVersion) + ";");
                                 transaction.commit();
                             });
        // Opened only after creation has finished, so db_ is never attached to a half-built file.
        db_.open(path.string(), SqliteWrap::openReadWrite);
    }
    catch (const SqliteWrap::Error& error)
    {
        openFailure("initDB", error);
    }
}

// Opens the repository, or creates it when there is none, and then writes the page documents still
// waiting for this folder.
void DeviceRepo::openDb()
{
    std::lock_guard lock(dbLock_);
    const boost::filesystem::path path = databasePath();
    if (databaseFile::isUnfinished(path))
    {
        consoleWarn(path.string() +
                    " was left unfinished by an interrupted first initialisation; it is created again.");
        // With the file gone, the open below fails with CantOpen, which leads to initDB like any
        // first start.
        databaseFile::remove(path);
    }
    try
    {
        // Opening for reading and writing without asking for creation makes a missing file an
        // error, and that error is the signal to create the repository properly. If SQLite made an
        // empty file here, it would have no tables.
        db_.open(path.string(), SqliteWrap::openReadWrite);
    }
    catch (const SqliteWrap::ErrorCode<SqliteWrap::Result::CantOpen>&)
    {
        // The file may be missing because the whole folder is, so the default folder is made first
        // in that case.
        if (!boost::filesystem::exists(Preferences::instance().dataRepositoryDirPath()))
            Preferences::instance().createDefaultDataRepo();
        initDB();
    }
    catch (const SqliteWrap::Error& error)
    {
        // Other failures, such as a file that is no database, must not lead to initDB, which would
        // put a new repository in place of the user's data.
        openFailure("openDb", error);
    }
    // Reached after both opening and creating, and still under the database lock that the writes
    // need.
    storeKeptDocuments();
}

// keptDocuments_ maps a folder and a settings row to the text that could not be written. Each
// entry for the open folder is tried once per call; entries for other folders wait until theirs is
// opened.
void DeviceRepo::storeKeptDocuments()
{
    const std::string folder = Preferences::instance().dataRepositoryDirPath().string();
    for (auto kept = keptDocuments_.begin(); kept != keptDocuments_.end();)
    {
        // Without this test, a dashboard kept for one repository would overwrite the dashboard of
        // another.
        if (kept->first.first != folder)
        {
            ++kept;
            continue;
        }
        try
        {
            db_.prepare("UPDATE settings SET value = ? WHERE ROWID = ?;")
                .bindText(1, kept->second)
                .bindInt(2, kept->first.second)
                .exec();
            // erase returns the next entry, which is why this loop has no increment of its own and
            // the other two paths step on by hand.
            kept = keptDocuments_.erase(kept);
        }
        catch (const SqliteWrap::Error& error)
        {
            // Still no room: kept for a later write.
            consoleWarn("A page document kept for " + folder + " was not stored yet: " + error.what());
            ++kept;
        }
    }
}

// A file in which user_version was never set gives 0, SQLite's default.
int DeviceRepo::storedSchema()
{
    std::lock_guard lock(dbLock_);
    try
    {
        return db_.prepare("PRAGMA user_version;").step().getInt(0);
    }
    catch (const SqliteWrap::Error& error)
    {
        openFailure("storedSchema", error);
    }
}

// Checks the version before any device row is read, since the queries below rely on this version's
// columns.
void DeviceRepo::readDB()
{
    if (storedSchema() != schemaVersion)
    {
        runDatabaseUpdateUtility();
        // Read again because the utility may have been cancelled or have failed. An older and a
        // newer file are treated alike: if the numbers still differ, the program ends before
        // touching the data.
        if (const int stored = storedSchema(); stored != schemaVersion)
            exitWithError(
                storeFailure::otherVersionText(storeFailure::Store::repository, databasePath(), stored, schemaVersion));
    }

    // The rows are read under the database lock, the devices made after it (device maps before the
    // database lock). The sensors are not loaded when closing stops the base stations.
    if (!closing_)
        loadBaseStations();
    if (!closing_)
        loadSensors();
}

void DeviceRepo::loadBaseStations()
{
    // Plain copies of the row's values, so the objects can be made after the statement is finished
    // and the lock released.
    struct Stored
    {
        std::int64_t id;
        std::string name;
        std::string parentDeviceSerial;
    };
    std::vector<Stored> stored;
    {
        std::lock_guard lock(dbLock_);
        try
        {
            SqliteWrap::Statement baseStations =
                db_.prepare("SELECT wirelessBaseStation_id, name, parentDeviceSerial FROM wirelessBaseStations;");
            while (baseStations.tryStep().hasRow())
            {
                // Closing is looked for at every row, so a large repository does not delay
                // shutdown. What has been read so far is dropped.
                if (closing_)
                    return;
                SqliteWrap::Row row = baseStations.row();
                if (const char* column = firstNullColumn(row, {"wirelessBaseStation_id", "name", "parentDeviceSerial"}))
                {
                    consoleError(std::string("Stored base station skipped: its ") + column + " is NULL");
                    // One damaged row costs that one base station; the remaining rows are still
                    // loaded.
                    continue;
                }
                stored.push_back(Stored{row.getInt64(0), row.getString(1), row.getString(2)});
            }
            baseStations.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            openFailure("readDB", error);
        }
    }
    for (const Stored& baseStation : stored)
    {
        if (closing_)
            return;
        try
        {
            // When two rows share a name, the first is kept and the later one is passed over
            // quietly, as addBaseStation would throw. Loading does not connect the base station.
            if (!hasBaseStation(baseStation.name))
                addBaseStation(
                    std::make_shared<BaseStation>(baseStation.id, baseStation.name, baseStation.parentDeviceSerial));
        }
        catch (const std::exception& error)
        {
            // Caught inside the loop, so that one base station that cannot be made does not stop
            // the rest.
            consoleError("Stored base station " + baseStation.name + " is not loaded: " + error.what());
        }
    }
}

void DeviceRepo::loadSensors()
{
    // Holds either an address or a parentDeviceSerial, depending on the kind; the other one stays
    // 0 or empty.
    struct Stored
    {
        std::int64_t id;
        int kind;
        std::string name;
        std::uint32_t address;
        std::string parentDeviceSerial;
    };
    std::vector<Stored> stored;
    {
        std::lock_guard lock(dbLock_);
        try
        {
            SqliteWrap::Statement sensors =
                db_.prepare("SELECT sensor_id, type, name, address, parentDeviceSerial FROM sensors;");
            while (sensors.tryStep().hasRow())
            {
                // Leaving here discards the list, so no sensor is made from a partly read table.
                if (closing_)
                    return;
                SqliteWrap::Row row = sensors.row();
                if (const char* column = firstNullColumn(row, {"sensor_id", "type", "name"}))
                {
                    consoleError(std::string("Stored sensor skipped: its ") + column + " is NULL");
                    continue;
                }
                const int kind = static_cast<std::uint16_t>(row.getInt64(1));
                const char* kindName = sensorKindName(kind);
                // A row of a kind this program does not know is left alone in the database and
                // gives no message.
                if (kindName == nullptr)
                    continue;
                const std::string name = row.getString(2);
                // A wireless node is found by its address, the other kinds by the device that hosts them.
                const int needed = kind == wirelessSensorKind ? 3 : 4;
                // The column number follows the SELECT: 3 is address and 4 is parentDeviceSerial.
                // An inertial sensor with a NULL address is therefore still accepted.
                if (row.isNull(needed))
                {
                    consoleError("Stored " + std::string(kindName) + " " + name + " skipped: its " +
                                 (kind == wirelessSensorKind ? "address" : "parentDeviceSerial") + " is NULL");
                    continue;
                }
                // SQLite integers are signed 64-bit, so an address up to 4294967295 is read whole
                // before it is narrowed to 32 bits.
                stored.push_back(Stored{row.getInt64(0), kind, name,
                                        kind == wirelessSensorKind ? static_cast<std::uint32_t>(row.getInt64(3)) : 0,
                                        kind == wirelessSensorKind ? std::string() : row.getString(4)});
            }
            sensors.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            openFailure("readDB", error);
        }
    }
    for (const Stored& sensor : stored)
    {
        if (closing_)
            return;
        try
        {
            // Set by the kinds that load their channels in the shared step after the switch; it
            // stays null for a wireless sensor, which does this within its own case.
            std::shared_ptr<Sensor> loaded;
            switch (sensor.kind)
            {
            case wirelessSensorKind:
            {
                auto node = std::make_shared<WirelessSensor>(sensor.id, sensor.name, sensor.address);
                // Registered before its channels are loaded. If registering throws, the channels
                // are not read and the next sensor is tried.
                addWirelessSensor(node);
                node->initChannelsFromDB();
                break;
            }
            case inertialSensorKind:
                loaded = std::make_shared<InertialSensor>(sensor.id, sensor.name, sensor.parentDeviceSerial);
                addInertialSensor(std::static_pointer_cast<InertialSensor>(loaded));
                break;
            case displacementSensorKind:
                loaded = std::make_shared<DisplacementSensor>(sensor.id, sensor.name, sensor.parentDeviceSerial);
                addDisplacementSensor(std::static_pointer_cast<DisplacementSensor>(loaded));
                break;
            case rtkNodeKind:
                loaded = std::make_shared<RTKNode>(sensor.id, sensor.name, sensor.parentDeviceSerial);
                addRTKNode(std::static_pointer_cast<RTKNode>(loaded));
                break;
            }
            // Runs after the sensor has been added to its map, so an error while loading channels
            // leaves the sensor in the repository with the channels it has so far.
            if (loaded)
                loaded->loadChannelsFromDb();
        }
        catch (const std::exception& error)
        {
            consoleError(error.what());
        }
    }
}

// Writes the streams' end times and each device's own row in one transaction. A failure that stops
// storing is recorded and ends the call quietly; other errors reach the caller or end the program.
void DeviceRepo::syncDB()
{
    // Gathered under each map's and object's own lock first; the database lock comes after (the lock order).
    std::vector<std::shared_ptr<DbDevice>> devices;
    // Shared pointers, so a device or stream removed by another thread after the gathering stays
    // alive until it has been written.
    std::vector<std::shared_ptr<Stream>> streams;
    const auto gather = [&](auto& map)
    {
        // The map is copied under its lock and walked afterwards, so channelList and streamList
        // are called without the map lock held.
        std::remove_reference_t<decltype(map.items)> copy;
        {
            std::lock_guard lock(map.lock);
            copy = map.items;
        }
        for (const auto& [name, device] : copy)
        {
            // Decided at compile time: base stations are no sensors and have no channelList, so
            // this branch must not even be compiled for them.
            if constexpr (std::is_base_of_v<Sensor, std::remove_reference_t<decltype(*device)>>)
                for (const std::shared_ptr<Channel>& channel : device->channelList())
                    for (const std::shared_ptr<Stream>& stream : channel->streamList())
                        streams.push_back(stream);
            devices.push_back(device);
        }
    };
    // The order of these calls is the order of the rows written below, so base stations have to
    // come first.
    gather(baseStations_);
    gather(wirelessSensors_);
    gather(inertialSensors_);
    gather(displacementSensors_);
    gather(rtkNodes_);

    std::lock_guard lock(dbLock_);
    // Without an open repository there is nothing to write to, and the call is no error.
    if (!db_.isOpen())
        return;
    // On a full disk (or in a repository gone or frozen) nothing of it is stored, and nothing needs to be: a
    // partition's end comes from its level 1 file when it loads, and the other rows keep their last stored
    // values.
    // True when the failure stops storing (with the cause read once, as the repository's state can change).
    const auto storingStops = [](const SqliteWrap::Error& error)
    {
        const std::optional<StorageFaults::Cause> cause = StorageFaults::causeOf(error);
        if (cause)
            StorageFaults::stopStoring(*cause, std::string("the end times and last communication times were not "
                                                           "stored: ") +
                                                   error.what());
        return cause.has_value();
    };
    // Declared outside both try blocks, because it must survive the updates to be committed in the
    // second one. If the function leaves earlier, its destruction rolls everything back.
    SqliteWrap::Transaction transaction = db_.transaction();
    try
    {
        // The channels' streams first, then each device's own row, base stations before sensors.
        for (const std::shared_ptr<Stream>& stream : streams)
            stream->updateEndTime(db_);
        for (const std::shared_ptr<DbDevice>& device : devices)
            device->syncDb(db_);
    }
    catch (const SqliteWrap::Error& error)
    {
        // Rolled back as the transaction goes.
        if (storingStops(error))
            return;
        // The update was neither committed nor ended by a storage fault, so the caller gets the
        // error unchanged.
        throw;
    }
    try
    {
        // A commit that fails rolls back what it leaves open.
        transaction.commit();
    }
    catch (const SqliteWrap::Error& error)
    {
        if (storingStops(error))
            return;
        databaseFailure("syncDB", error);
    }
}

// Shuts down in steps: the folder watch, levelRows_, the database and last the lock on the
// repository. The exchange lets the watch be ended once even if this is called twice.
void DeviceRepo::closeDatabase()
{
    // Before the database lock, which the watch takes when the repository goes.
    if (watching_.exchange(false))
        RepositoryFolder::closed();
    levelRows_.close();
    {
        // The inner block ends this lock before repositoryLockMutex_ is taken, so the two are not
        // held together here.
        std::lock_guard lock(dbLock_);
        try
        {
            db_.close();
        }
        catch (const SqliteWrap::Error& error)
        {
            // Reported and not thrown, so the repository lock below is still given up when closing
            // fails.
            consoleError(std::string("Closing dataRepo.db failed: ") + error.what());
        }
    }
    // Another program may open the repository once nothing of it is open here.
    std::lock_guard lock(repositoryLockMutex_);
    repositoryLock_.reset();
}

// The caller must already hold dbLock_; this method does not take it. Without the lock, the
// database could be closed between the check and the query that follows.
void DeviceRepo::checkDatabaseInUse() const
{
    // Checked under the database lock: a switch closes the database under it, so a page document is never
    // written into the repository that is being left.
    if (!db_.isOpen())
        throw ApiCallHandler::Error_TargetLocked("Must initialize local device");
}

// Gives the page its latest document, whether that reached the database or is still waiting in
// keptDocuments_.
std::string DeviceRepo::readSettingsRow(int row, const char* operation)
{
    std::lock_guard lock(dbLock_);
    checkDatabaseInUse();
    // Looked up before the table because a kept document is newer than the stored one. Otherwise a
    // reload of the page would bring back the state from before the failed write.
    if (const auto kept = keptDocuments_.find({Preferences::instance().dataRepositoryDirPath().string(), row});
        kept != keptDocuments_.end())
        return kept->second;
    try
    {
        SqliteWrap::Statement query = db_.prepare("SELECT value from settings WHERE ROWID = ?;");
        query.bindInt(1, row);
        // The rows were inserted when the repository was created, so a row is expected here; a
        // database error ends in openFailure.
        return query.step().getString(0);
    }
    catch (const SqliteWrap::Error& error)
    {
        openFailure(operation, error);
    }
}

// Tries the database first. Only if the failure is one that stops storing is the text kept in
// memory, and the exception then tells the page so.
void DeviceRepo::writeSettingsRow(int row, const std::string& value, const char* operation)
{
    std::lock_guard lock(dbLock_);
    checkDatabaseInUse();
    // The folder is part of the key, so a document stays tied to the repository it was written
    // for, even after a switch to another one.
    const std::pair<std::string, int> key{Preferences::instance().dataRepositoryDirPath().string(), row};
    try
    {
        db_.prepare("UPDATE settings SET value = ? WHERE ROWID = ?;").bindText(1, value).bindInt(2, row).exec();
        // An older kept text would otherwise go on hiding the value just stored, and
        // storeKeptDocuments would later write it over the newer one.
        keptDocuments_.erase(key);
    }
    catch (const SqliteWrap::Error& error)
    {
        // The stored document stays as it was; the new one is kept for later, and the page hears so.
        if (const std::optional<StorageFaults::Cause> cause = StorageFaults::causeOf(error))
        {
            // Replaces an earlier kept text for the same row, so just the latest one waits to be
            // stored.
            keptDocuments_[key] = value;
            StorageFaults::stopStoring(*cause, error.what());
            throw ApiCallHandler::Error_Filesystem(
                StorageFaults::refusalText(*cause) + ", so the " + documentName(row) +
                " were not stored; they are kept until Quennix closes and stored " +
                (*cause == StorageFaults::Cause::diskFull ? "as soon as there is room"
                                                          : "once the repository can be written again"));
        }
        // Reached for errors without a storage cause. The document is not kept in that case.
        databaseFailure(operation, error);
    }
}

std::string DeviceRepo::getDashboardState()
{
    return readSettingsRow(dashboardStateRow, "getDashboardState");
}

// Throws when the document could not be stored, even though it may have been kept; a reader then
// gets the kept text from getDashboardState.
void DeviceRepo::setDashboardState(const std::string& state)
{
    writeSettingsRow(dashboardStateRow, state, "setDashboardState");
}

std::string DeviceRepo::getDeviceHierarchyState()
{
    return readSettingsRow(deviceHierarchyStateRow, "getDeviceHierarchyState");
}

void DeviceRepo::setDeviceHierarchyState(const std::string& state)
{
    writeSettingsRow(deviceHierarchyStateRow, state, "setDeviceHierarchyState");
}

} // namespace Quennix
