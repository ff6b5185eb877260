#include "Backend/repository/DeviceRepo.h"

#include "Backend/support/LockHeldElsewhere.h"
#include "Backend/support/RouteTesting.h"
#include "support/FolderLimit.h"
#include "support/OutputHolds.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <chrono>
#include <thread>

namespace fs = boost::filesystem;
using namespace Quennix;
using namespace Quennix::testing;
using namespace std::chrono_literals;
using testsupport::outputHolds;

namespace
{

// Adds nothing to DeviceRepo; it gives a test repositories of its own, so that one can create the
// file and another open it, apart from the singleton.
struct TestRepo : DeviceRepo
{
};

class RepositoryDatabaseTest : public Quennix::testing::RepositoryTest
{
protected:
    // Each call opens the file anew and read-only, so it sees what has been committed to disk and
    // not what a repository holds in memory. Only the first column is returned, with "|" between
    // rows; a query that needs more columns has to join them itself.
    std::string query(const std::string& sql) const
    {
        SqliteWrap::Database db;
        db.open(dbFile().string(), SqliteWrap::openReadOnly);
        SqliteWrap::Statement statement = db.prepare(sql);
        std::string text;
        while (statement.tryStep().hasRow())
            text += (text.empty() ? "" : "|") + statement.row().getString(0);
        return text;
    }
    // Changes the file through a separate connection, behind the back of a repository. Tests that
    // spoil or age a database let the repository that created it go out of scope first.
    void execute(const std::string& sql) const
    {
        SqliteWrap::Database db;
        db.open(dbFile().string(), SqliteWrap::openReadWrite);
        db.exec(sql);
    }
};

TEST_F(RepositoryDatabaseTest, AFreshFolderGetsTheSchemaTheSettingsRowsAndForeignKeys)
{
    TestRepo repo;
    repo.openDb();
    // Written out as a number: a new schema version needs this text and the tables below changed
    // along with it.
    EXPECT_EQ(query("PRAGMA user_version;"), "36");
    // SQLite stores the text of a CREATE statement, so the comparison covers columns, defaults and
    // even spacing. Ordering by rowid lists the tables in the order of their creation, and an
    // extra table or index would show up here too.
    EXPECT_EQ(query("SELECT sql FROM sqlite_master ORDER BY rowid;"),
              "CREATE TABLE wirelessBaseStations(wirelessBaseStation_id INTEGER PRIMARY KEY,name TEXT NOT NULL,typeStr "
              "TEXT DEFAULT NULL,labelStr TEXT DEFAULT NULL,descriptionStr TEXT DEFAULT NULL,lastCommTime INTEGER "
              "DEFAULT NULL,lastCommTimeValid INTEGER DEFAULT 0,connection_id INTEGER,parentDeviceSerial TEXT DEFAULT "
              "NULL)|"
              "CREATE TABLE sensors(sensor_id INTEGER PRIMARY KEY,type INTEGER NOT NULL,name TEXT NOT NULL,address "
              "INTEGER DEFAULT NULL,typeStr TEXT DEFAULT NULL,labelStr TEXT DEFAULT NULL,descriptionStr TEXT DEFAULT "
              "NULL,vexaInfoValid INTEGER DEFAULT 0,modelNumber INTEGER DEFAULT NULL,firmwareMajor INTEGER DEFAULT "
              "NULL,firmwareMinor INTEGER DEFAULT NULL,firmwarePatch INTEGER DEFAULT NULL,serialNumber TEXT DEFAULT "
              "NULL,minQnMajor INTEGER DEFAULT NULL,minQnMinor INTEGER DEFAULT NULL,lotNumber TEXT DEFAULT "
              "NULL,modelName TEXT DEFAULT NULL,deviceOptions TEXT DEFAULT NULL,regionCode INTEGER DEFAULT "
              "NULL,dataStorageSize INTEGER DEFAULT NULL,firmwareArchitectureVersion INTEGER DEFAULT "
              "NULL,lastCommTime INTEGER DEFAULT NULL,lastCommTimeValid INTEGER DEFAULT 0,connection_id "
              "INTEGER,communicationProtocol INTEGER DEFAULT NULL,parentDeviceSerial TEXT DEFAULT NULL)|"
              "CREATE TABLE channels(channel_id INTEGER PRIMARY KEY, sensor_id INTEGER NOT NULL, name TEXT NOT NULL)|"
              "CREATE TABLE streams(stream_id INTEGER PRIMARY KEY, channel_id INTEGER NOT NULL, type INTEGER NOT "
              "NULL, derivedFrom INTEGER DEFAULT NULL)|"
              "CREATE TABLE partitions(partition_id INTEGER PRIMARY KEY, stream_id INTEGER NOT NULL, rate INTEGER, "
              "ratetype INTEGER, partitiontype INTEGER, startTime INTEGER, endTime INTEGER, histogramBinsNum INTEGER "
              "DEFAULT NULL, histogramBinsStart REAL DEFAULT NULL, histogramBinsSize REAL DEFAULT NULL,matrixRows "
              "INTEGER, matrixColumns INTEGER, hasData INTEGER,format INTEGER)|"
              "CREATE TABLE levels(level_id INTEGER PRIMARY KEY, partition_id INTEGER NOT NULL, binLevel INTEGER)|"
              "CREATE TABLE units(unit_id INTEGER PRIMARY KEY, stream_id INTEGER NOT NULL, timestamp INTEGER, type "
              "INTEGER, stored INTEGER, preferred INTEGER, slope REAL, offset REAL, logged INTEGER DEFAULT 0)|"
              "CREATE TABLE connections(connection_id INTEGER PRIMARY KEY, type INTEGER, managed INTEGER, comPort "
              "TEXT, comBaudRate INTEGER, ipAddress TEXT, ipPort INTEGER, webSocketHost TEXT, webSocketPort INTEGER, "
              "timeout INTEGER)|"
              "CREATE TABLE settings(ROWID  INTEGER PRIMARY KEY, value  TEXT    NOT NULL)");
    // Each row becomes one text, such as "2={}". Rows 1 and 2 are the page states read further
    // down.
    EXPECT_EQ(query("SELECT ROWID || '=' || value FROM settings ORDER BY ROWID;"),
              R"(1={"dashes":[],"activeId":0}|2={}|3={"theme":"skin-vantor"}|4=12.0.0)");
    {
        std::lock_guard lock(repo.dbLock());
        // This setting belongs to a connection and is not stored in the file, so it has to be
        // asked of the repository's own connection, under its lock; query() would report on a
        // different one.
        EXPECT_EQ(repo.database().prepare("PRAGMA foreign_keys;").step().getInt(0), 1);
    }
    EXPECT_EQ(repo.storedSchema(), DeviceRepo::schemaVersion);

    // The page-state rows: as created until the page stores its own.
    EXPECT_EQ(repo.getDashboardState(), R"({"dashes":[],"activeId":0})");
    EXPECT_EQ(repo.getDeviceHierarchyState(), "{}");
    repo.setDashboardState(R"({"dashes":[1]})");
    // The text is stored as it comes and is not parsed, so even invalid JSON must come back
    // unchanged.
    repo.setDeviceHierarchyState("not even JSON");
    EXPECT_EQ(repo.getDashboardState(), R"({"dashes":[1]})");
    EXPECT_EQ(repo.getDeviceHierarchyState(), "not even JSON");

    // Opening again keeps what is there.
    TestRepo again;
    // The first repository is still open, so its changes must already be in the file for this one
    // to find them.
    again.openDb();
    again.readDB();
    EXPECT_EQ(again.getDashboardState(), R"({"dashes":[1]})");
}

TEST_F(RepositoryDatabaseTest, AConfiguredFolderThatIsGoneGetsTheDefaultRepository)
{
    fs::remove_all(folder);
    TestRepo repo;
    repo.openDb();
    // Read after openDb(), which has to replace the configured path as well as create the folder.
    fs::path now = Preferences::instance().dataRepositoryDirPath();
    EXPECT_NE(now, folder);
    EXPECT_EQ(now.parent_path(), Preferences::instance().applicationDataPath());
    // A result of 0 means that the name begins with this text; something may follow it.
    EXPECT_EQ(now.filename().string().rfind("Default Data Repository", 0), 0u) << now;
    EXPECT_TRUE(fs::exists(now / "dataRepo.db"));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RepositoryDatabaseTest, AnotherSchemaVersionRunsTheUpdateUtilityOnceThenEndsTheProgram)
{
    {
        // The block ends the repository's life before the file is changed from outside.
        TestRepo created;
        created.openDb();
    }
    // Only the number changes, while the tables stay those of version 36. That is why a utility
    // that merely raises the number is enough for the second half of the test.
    execute("PRAGMA user_version = 35;");
    fs::path log = folder / "utility.log";
    ::setenv("QUENNIX_FAKE_UTILITY_LOG", log.c_str(), 1);
    const std::string madeBy = "Quennix Error: Quennix cannot use the data repository database " + dbFile().string() +
                               ": it was made by an older version of Quennix (schema version 35; this version "
                               "reads 36";
    const std::string advice = "), and this version neither reads nor converts it. To go on, open it with that "
                               "version of Quennix, or move the folder " +
                               folder.string() +
                               " elsewhere to start with a new, empty data repository; then start Quennix again.";
    // With only the log variable set, the utility leaves the version at 35, so the child has to
    // give up with exit code 1. The variable is set before the child starts, which inherits it.
    EXPECT_EXIT(
        {
            TestRepo repo;
            repo.openDb();
            repo.readDB();
        },
        ::testing::ExitedWithCode(1), outputHolds(madeBy + advice, "installer"));
    // The log is on disk and so outlives the child. A single line means that the utility was
    // started once and not again after it had failed to help.
    EXPECT_EQ(fileText(log), "started\n");

    // A utility that brings the file up to date lets the load go on.
    ::setenv("QUENNIX_FAKE_UTILITY_DB", dbFile().c_str(), 1);
    ::setenv("QUENNIX_FAKE_UTILITY_VERSION", "36", 1);
    // Removed so that the second run is counted from an empty log.
    fs::remove(log);
    {
        // Runs in the test's own process, since this time the program must not end.
        TestRepo repo;
        repo.openDb();
        repo.readDB();
        EXPECT_EQ(repo.storedSchema(), DeviceRepo::schemaVersion);
    }
    EXPECT_EQ(fileText(log), "started\n");
    ::unsetenv("QUENNIX_FAKE_UTILITY_DB");
    ::unsetenv("QUENNIX_FAKE_UTILITY_VERSION");
    ::unsetenv("QUENNIX_FAKE_UTILITY_LOG");
}

TEST_F(RepositoryDatabaseTest, AFailedCreationLeavesNoFileBehind)
{
    // The file is built under a temporary name; a folder in that name's way makes the creation fail.
    fs::create_directories(fs::path(dbFile().string() + ".new") / "in the way");
    // initDB() is called directly, without openDb(), and the message has to name it.
    EXPECT_EXIT(
        {
            TestRepo repo;
            repo.initDB();
        },
        ::testing::ExitedWithCode(1), "Database Failure in DeviceRepo::initDB : ");
    // The child works on the same disk as the test, so a file it had left under the final name
    // would be seen here.
    EXPECT_FALSE(fs::exists(dbFile()));
}

// Overwrites `bytes` bytes at `offset` with 0xA5, with which no kind of page SQLite writes begins.
void overwrite(const fs::path& file, std::uintmax_t offset, std::size_t bytes)
{
    // Opened for reading and writing together: with writing alone the stream would empty the file
    // first.
    fs::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(static_cast<std::streamoff>(offset));
    const std::string garbage(bytes, '\xA5');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Declared early because the two types need each other: Spoiled takes a reference to the test, and
// the test uses Spoiled as its parameter.
class SpoiledRepository;

// A repository that cannot be opened, as a start (or a switch) meets it.
struct Spoiled
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits only.
    const char* name;
    // Spoils the repository: its database is made first unless `fresh`, then `spoil` runs with the test; a
    // limit that cannot be made skips the case.
    bool fresh;
    // The limit it returns belongs to the test, which keeps it until the end. A null result means
    // that the file itself was changed and no limit is needed.
    std::function<std::unique_ptr<testsupport::FolderLimit>(SpoiledRepository&)> spoil;
    // What the message says after "<file>: " and after "To go on, "; "{folder}" stands for the folder.
    const char* problem;
    const char* remedy;
};

// GoogleTest finds this function by its name and prints the case's name with it instead of the
// bytes of the struct.
void PrintTo(const Spoiled& spoiled, std::ostream* out)
{
    *out << spoiled.name;
}

// The using lines make the protected helpers public, since the functions in the table are not
// members of the class.
class SpoiledRepository : public RepositoryDatabaseTest, public ::testing::WithParamInterface<Spoiled>
{
public:
    using RepositoryDatabaseTest::dbFile;
    using RepositoryDatabaseTest::execute;
    using RepositoryDatabaseTest::query;
    fs::path repositoryFolder() const { return folder; }
};

// Replaces each "{folder}", which is 8 characters long. The search goes on behind the inserted
// path: with "/tmp/x" put in at 10 it resumes at 16, so a path that itself contained "{folder}"
// could not keep the loop running.
std::string withFolder(std::string text, const fs::path& folder)
{
    for (std::size_t at = text.find("{folder}"); at != std::string::npos;
         at = text.find("{folder}", at + folder.string().size()))
        text.replace(at, 8, folder.string());
    return text;
}

constexpr const char* damagedRemedy = "put back a copy of the file from a backup, or move the folder {folder} "
                                      "elsewhere to start with a new, empty data repository; then start Quennix again.";

// The table is built before any test has its folder, so the texts carry "{folder}" and are
// completed only when the test runs.
const Spoiled spoiledRepositories[] = {
    {"GarbageInTheMiddle", false,
     [](SpoiledRepository& test)
     {
         // Enough stored rows that the middle of the file is a page the load reads (rows of a kind it skips).
         test.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO "
                      "sensors (type, name) SELECT 7, printf('%0200d', i) FROM n;");
         // Asked of the file itself, so that exactly one whole page is overwritten whatever its
         // size.
         const std::uintmax_t page = std::stoul(test.query("PRAGMA page_size;"));
         // The integer division rounds the middle down to the start of a page. With pages of 4096
         // bytes and a file of 600000, half is 300000, which holds 73 full pages, so the garbage
         // starts at 299008.
         overwrite(test.dbFile(), fs::file_size(test.dbFile()) / 2 / page * page, page);
         return nullptr;
     },
     "the file is damaged (database disk image is malformed)", damagedRemedy},
    {"CutShort", false,
     [](SpoiledRepository& test)
     {
         // The header at the start survives and still gives the full number of pages, so the file
         // is recognised as a database whose pages are missing.
         fs::resize_file(test.dbFile(), fs::file_size(test.dbFile()) / 2);
         return nullptr;
     },
     "the file is damaged (database disk image is malformed)", damagedRemedy},
    {"NewerVersion", false,
     [](SpoiledRepository& test)
     {
         // The version row is changed along with the schema number, but the message below names
         // only the schema, 40.
         test.execute("PRAGMA user_version = 40; UPDATE settings SET value = '40.1.0' WHERE ROWID = 4;");
         return nullptr;
     },
     "it was made by a newer version of Quennix (schema version 40; this version reads 36), and this version "
     "neither reads nor converts it",
     "open it with that version of Quennix, or move the folder {folder} elsewhere to start with a new, empty data "
     "repository; then start Quennix again."},
    // A folder without its database yet: the start creates it there.
    {"ReadOnlyFolder", true,
     [](SpoiledRepository& test) { return testsupport::FolderLimit::readOnly(test.repositoryFolder().string()); },
     "you may not write to it or to its folder {folder} (unable to open database file)",
     "give your user read and write access to the file and its folder, or move the folder {folder} elsewhere to "
     "start with a new, empty data repository; then start Quennix again."},
    {"FullDisk", true,
     [](SpoiledRepository& test)
     {
         // Filled only if it could be made. Otherwise it is returned as it is, and the test reads
         // the reason for skipping from it.
         auto disk = testsupport::FolderLimit::smallDisk(test.repositoryFolder().string(), 256);
         if (disk->made())
             disk->fill();
         return disk;
     },
     "the disk that holds {folder} is full (database or disk is full)",
     "free space on that disk; then start Quennix again."},
};

TEST_P(SpoiledRepository, EndsTheProgramNamingTheFileAndWhatTheUserCanDo)
{
    const Spoiled& spoiled = GetParam();
    // A fresh case starts without a database, so the failure comes while the program creates one.
    if (!spoiled.fresh)
    {
        TestRepo created;
        created.openDb();
    }
    // Held in a variable to the end of the test: the limit has to be in force while the child
    // below runs.
    const std::unique_ptr<testsupport::FolderLimit> limit = spoiled.spoil(*this);
    // A null limit goes on to the check; only one that was tried and could not be made skips the
    // case.
    if (limit && !limit->made())
        GTEST_SKIP() << limit->skipReason();
    // The message is built from the file, the problem and the remedy, in this order, with the
    // folder filled into the last two.
    const std::string message = "Quennix Error: Quennix cannot use the data repository database " + dbFile().string() +
                                ": " + withFolder(spoiled.problem, folder) + ". To go on, " +
                                withFolder(spoiled.remedy, folder);
    // The child runs both steps, because damage can show when the file is opened or only when its
    // rows are read.
    EXPECT_EXIT(
        {
            TestRepo repo;
            repo.openDb();
            repo.readDB();
        },
        ::testing::ExitedWithCode(1), outputHolds(message, "installer"));
}

// Names the tests after their cases, so that one can be picked by a filter, such as a name ending
// in "/CutShort".
INSTANTIATE_TEST_SUITE_P(Starts, SpoiledRepository, ::testing::ValuesIn(spoiledRepositories),
                         [](const ::testing::TestParamInfo<Spoiled>& info) { return std::string(info.param.name); });

TEST_F(RepositoryDatabaseTest, StoredRowsWithNullsOrUnknownKindsDoNotStopTheLoad)
{
    {
        TestRepo created;
        created.openDb();
    }
    // One sensor without an address, one of a kind the load does not know, and a base station with
    // nothing but its name; the other columns take their defaults.
    execute("INSERT INTO sensors (type, name, address) VALUES (0, 'node-1', NULL);"
            "INSERT INTO sensors (type, name) VALUES (7, 'odd');"
            "INSERT INTO wirelessBaseStations (name) VALUES ('base-1');");
    TestRepo repo;
    repo.openDb();
    EXPECT_NO_FATAL_FAILURE(repo.readDB());
    // Closing stops the load at once.
    repo.setClosing();
    repo.readDB();
    EXPECT_TRUE(repo.isClosing());
}

// The two fields are read in the order in which the reply holds them, first the number and then
// the text. Throughout the test 3 goes with a running initialisation and 0 with "Complete".
std::pair<std::uint32_t, std::string> initStatus()
{
    Xdr reply = call("GET", "devices/local/init");
    std::uint32_t status = reply.readUint();
    return {status, reply.readString()};
}

TEST_F(RepositoryDatabaseTest, InitialisationThroughTheRouteTable)
{
    // The routes work on the singleton, so this test has to use it too and shut it down at the
    // end.
    DeviceRepo& repo = DeviceRepo::instance();
    const std::string locked = "503-002 The target of the command is locked: Must initialize local device.";
    EXPECT_EQ(errorOf("GET", "devices/local/init"), "404-013 The stateful activity is not in progress.");
    EXPECT_EQ(errorOf("GET", "activity"), locked);
    // A wrong method is reported before the lock: GET on the same path was answered with the
    // locked error.
    EXPECT_EQ(errorOf("POST", "activity"), "405-001 Method (POST) Not Allowed.");
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/base-1/x"), locked);
    EXPECT_EQ(errorOf("GET", "devices/gateway-7/init"), locked);

    // A database of an older version, which the utility takes its time to bring up to date: "Loading" shows.
    {
        TestRepo created;
        created.openDb();
    }
    // Makes the load start the utility, which raises the number to 36 only after its pause and so
    // keeps the initialisation in "Loading" for a while.
    execute("PRAGMA user_version = 35;");
    ::setenv("QUENNIX_FAKE_UTILITY_DB", dbFile().c_str(), 1);
    ::setenv("QUENNIX_FAKE_UTILITY_VERSION", "36", 1);
    ::setenv("QUENNIX_FAKE_UTILITY_SLEEP_MS", "300", 1);

    std::vector<std::pair<std::uint32_t, std::string>> seen;
    {
        // Holding the database lock keeps the initialisation in "Opening". Another thread holds it: the
        // routes called here take the lifecycle lock, which comes before the database lock.
        LockHeldElsewhere database(repo.dbLock());
        // The reply comes while the database lock is held elsewhere, so the request only starts
        // the initialisation and does not wait for it.
        Xdr reply = call("POST", "devices/local/init");
        EXPECT_EQ(reply.readUint(), 4u);
        EXPECT_EQ(reply.readString(), "Initializing");
        EXPECT_EQ(errorOf("POST", "devices/local/init"), "409-001 A stateful activity is already in progress.");
        // Taken while the lock is still held, so it has to be "Opening". It also gives the loop
        // below a last entry to compare with.
        seen.push_back(initStatus());
        EXPECT_EQ(errorOf("GET", "devices/local/sensors/node-1/x"), locked);
    }
    // Polls every 5 ms for at most 20 s. The 300 ms pause of the utility leaves time for dozens of
    // polls, so "Loading" is not missed. The variables are cleared only after the loop, because
    // the utility may start at any moment until then.
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;)
    {
        auto status = initStatus();
        // Only changes are kept, so the list shows the order of the states and not how often each
        // was seen.
        if (seen.back() != status)
            seen.push_back(status);
        if (status.first == 0)
            break;
        std::this_thread::sleep_for(5ms);
    }
    ::unsetenv("QUENNIX_FAKE_UTILITY_DB");
    ::unsetenv("QUENNIX_FAKE_UTILITY_VERSION");
    ::unsetenv("QUENNIX_FAKE_UTILITY_SLEEP_MS");
    using Status = std::pair<std::uint32_t, std::string>;
    EXPECT_EQ(seen, (std::vector<Status>{{3, "Opening"}, {3, "Loading"}, {0, "Complete"}}));
    // A completed initialisation still refuses another start; only shutdown() makes one possible
    // again.
    EXPECT_EQ(errorOf("POST", "devices/local/init"), "409-001 A stateful activity is already in progress.");

    // Complete: the device paths answer for themselves.
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/nosuch/x"),
              "404-012 A BaseStation name was used that doesn't exist.");
    EXPECT_EQ(errorOf("GET", "devices/local/sensors/nosuch/x"),
              "404-001 A Sensor name was used that doesn't exist (Sensor: nosuch).");
    EXPECT_EQ(initStatus(), (Status{0, "Complete"}));
    EXPECT_EQ(errorOf("PUT", "devices/local/init"), "405-001 Method (PUT) Not Allowed.");

    // The activity poll: zero counts, then one event in exactly one reply.
    EXPECT_EQ(callRaw("GET", "activity"), Xdr::Bytes(60, 0));
    repo.activityStore().addConnectionEvent({1, "base-1", "local", true, 14});
    // The event adds 36 bytes: three numbers of 4, and two texts of 12 each. "base-1" takes a
    // length of 4, 6 characters and 2 of padding; "local" takes 4, 5 and 3.
    EXPECT_EQ(call("GET", "activity").size(), 60u + 36);
    // Back to the empty size, because the reply before has already handed the event over.
    EXPECT_EQ(call("GET", "activity").size(), 60u);

    // Shutdown forgets the events, writes the database and lets a new initialisation load it again.
    repo.activityStore().addBaseStationEvent("base-1", {});
    repo.setDashboardState("kept");
    repo.shutdown();
    EXPECT_EQ(repo.initState(), DeviceRepo::InitState::notStarted);
    EXPECT_EQ(errorOf("GET", "devices/local/init"), "404-013 The stateful activity is not in progress.");
    call("POST", "devices/local/init");
    // Waits for up to 2000 pauses of 5 ms, about ten seconds, and stops early once the state is
    // complete. The assertion after it ends the test if the time ran out.
    for (int i = 0; i < 2000 && repo.initState() != DeviceRepo::InitState::complete; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(repo.initState(), DeviceRepo::InitState::complete);
    EXPECT_EQ(repo.getDashboardState(), "kept");
    // The base station event was added before the shutdown, so the empty size shows that it was
    // not carried over.
    EXPECT_EQ(call("GET", "activity").size(), 60u);
    // Leaves the singleton without an initialisation, as this test found it.
    repo.shutdown();
}

} // namespace
