// A disk that fills up while a node samples: storing stops with one notice in the page naming the
// repository's folder, the program goes on, nothing stored is lost or left half-written, and the repository
// loads with its data once there is room again. The disk fills through the test seams of FullDisk.h, and
// on a real small file system where the machine allows a mount. A failure that is not a full disk still
// ends the process, and says so in the page first.
#include "Backend/support/FullDisk.h"
#include "Backend/Preferences.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/repository/Sensor.h"
#include "Backend/storage/DataFile.h"
#include "Backend/storage/Level.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/wireless/WirelessSensor.h"

#include "Backend/storage/StorageTesting.h"
#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <iostream>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

const vexa::Timestamp start(1'700'000'000'000'000'000ull, vexa::Timestamp::EPOCH_UNIX);
constexpr std::uint64_t period = 100'000'000; // 10 Hz

vexa::Timestamp sampleTime(int point)
{
    return vexa::Timestamp(start.nanoseconds(vexa::Timestamp::EPOCH_UNIX) + point * period,
                           vexa::Timestamp::EPOCH_UNIX);
}

// The notices a push shows, by title.
std::size_t noticesTitled(const PushRecorder& pushes, const std::string& title)
{
    return pushes.containing("Utils.createGritterError(\"" + title + "\"").size();
}

class FullDiskTest : public WirelessNodeTest
{
protected:
    void TearDown() override
    {
        disk.free();
        WirelessNodeTest::TearDown();
        Level::setWriterDelay(std::chrono::seconds(10));
        // Storing goes on for the tests after this one, as with a repository opened anew.
        StorageFaults::repositoryOpened({});
    }

    // A point of value `index` at time at(index), as the node's intake stores it.
    void feed(const std::string& channel, int index, std::uint32_t hertz = 10, bool identity = true)
    {
        node->ensureChannel(channel)->addDataPoint(sampleTime(index), SampleRate(SampleRate::hertz, hertz),
                                                   vexa::DataPoint(vexa::valueType_float, static_cast<float>(index)),
                                                   ValueFormat::float32, identity);
    }
    std::shared_ptr<Stream> stream(const std::string& channel = "ch1")
    {
        return node->findChannel(channel)->findStream(Stream::timeseries);
    }
    // The values of the level-1 records the history route serves (its first block, which holds every point
    // of these tests).
    std::vector<float> stored(const std::string& channel = "ch1")
    {
        const Xdr::Bytes reply =
            callRaw("GET", "devices/local/sensors/4321/channels/" + channel +
                               "/streams/timeseries/partitions/10-hertz/"
                               "data/L1/" +
                               std::to_string(start.nanoseconds(vexa::Timestamp::EPOCH_UNIX) / 1000) + "/?version=1");
        std::vector<float> values;
        for (std::size_t record = 0; record + 12 <= reply.size(); record += 12)
        {
            std::uint32_t bits = 0;
            for (std::size_t i = 8; i < 12; ++i)
                bits = bits << 8 | reply[record + i];
            values.push_back(std::bit_cast<float>(bits));
        }
        return values;
    }
    static std::vector<float> upTo(int last)
    {
        std::vector<float> values;
        for (int i = 0; i <= last; ++i)
            values.push_back(static_cast<float>(i));
        return values;
    }
    fs::path levelFile(int level, const std::string& channel = "ch1") const
    {
        return folder / "sensors" / "4321" / "channels" / channel / "streams" / "timeseries" / "partitions" /
               "10-hertz" / "data" / ("L" + std::to_string(level));
    }

    static Xdr strings(std::initializer_list<std::string> texts)
    {
        Xdr body;
        for (const std::string& text : texts)
            body.writeString(text);
        return body;
    }

    // Made before the repository opens its database, so that the database is on this disk.
    FullDisk disk;
    PushRecorder pushes;
};

} // namespace

TEST(LevelFilesOnAFullDisk, AFlushWithoutRoomLeavesTheFileAsItWasAndKeepsTheRecordsForALaterOne)
{
    FullDisk disk;
    PushRecorder pushes;
    testsupport::TempFolder folder;
    const fs::path path = fs::path(folder.path.string()) / "L1";
    StorageFaults::repositoryOpened(folder.path.string());
    {
        DataFile file(path, 12);
        file.appendFloatRecord(TimeseriesDataPoint(at(1), 1.0));
        file.appendFloatRecord(TimeseriesDataPoint(at(2), 2.0));
        file.flush();
        const std::vector<unsigned char> before = fileBytes(path);
        ASSERT_EQ(before.size(), 24u);

        // Room for one record and a half: the write stops inside the second.
        disk.fill(20);
        for (std::uint64_t t = 3; t <= 5; ++t)
            file.appendFloatRecord(TimeseriesDataPoint(at(t), static_cast<double>(t)));
        file.flush();
        EXPECT_EQ(fileBytes(path), before) << "the file is cut back to its whole records";
        EXPECT_EQ(file.bufferedBytes(), 36u);
        EXPECT_TRUE(StorageFaults::storingStopped());
        ASSERT_EQ(noticesTitled(pushes, "Disk Full"), 1u);
        EXPECT_NE(pushes.all().front().find(folder.path.string() + " is full."), std::string::npos)
            << pushes.all().front();
        // A second failure says nothing more.
        file.flush();
        EXPECT_EQ(noticesTitled(pushes, "Disk Full"), 1u);

        disk.free();
        file.flush();
        EXPECT_EQ(file.bufferedBytes(), 0u);
    }
    Bytes expected;
    for (std::uint64_t t = 1; t <= 5; ++t)
        expected.u64(t).f32(static_cast<float>(t));
    EXPECT_EQ(fileBytes(path), expected);
    StorageFaults::repositoryOpened({});
}

TEST_F(FullDiskTest, StoringStopsWithOneNoticeAndTheDataStoredBeforeLoadAgainOnceThereIsRoom)
{
    Level::setWriterDelay(std::chrono::milliseconds(1));
    for (int i = 0; i <= 4; ++i)
        feed("ch1", i);
    ASSERT_TRUE(eventually([&] { return fs::file_size(levelFile(1)) == 5 * 12; }));
    ASSERT_EQ(stored(), upTo(4));

    // The level's own writer meets the full disk; the program goes on.
    disk.fill();
    feed("ch1", 5);
    ASSERT_TRUE(eventually([] { return StorageFaults::storingStopped(); }));
    // The notice follows the stop, from the thread that stopped.
    ASSERT_TRUE(eventually([&] { return noticesTitled(pushes, "Disk Full") > 0; }));
    ASSERT_EQ(noticesTitled(pushes, "Disk Full"), 1u);
    EXPECT_NE(pushes.all().back().find("the data repository folder " + folder.string() + " is full."),
              std::string::npos);
    // Later points are dropped before they reach the stream; the history serves what the disk holds.
    feed("ch1", 6);
    EXPECT_EQ(stream()->endTime(), sampleTime(5));
    EXPECT_EQ(stored(), upTo(4));
    EXPECT_EQ(fs::file_size(levelFile(1)), 5u * 12);

    // Closing while the disk is still full ends nothing; the point that waited in memory is lost with it.
    node.reset();
    restart();
    EXPECT_EQ(fs::file_size(levelFile(1)), 5u * 12);
    disk.free();
    restart();
    node = repo().findWirelessSensor("4321");
    ASSERT_TRUE(node);
    EXPECT_EQ(stored(), upTo(4));
    EXPECT_EQ(stream()->endTime(), sampleTime(4));
    // Storing goes on in the repository opened anew.
    feed("ch1", 7);
    EXPECT_EQ(stream()->endTime(), sampleTime(7));
    EXPECT_FALSE(StorageFaults::storingStopped());
}

TEST_F(FullDiskTest, RecordsKeptInMemoryReachTheDiskOnceThereIsRoomAgain)
{
    Level::setWriterDelay(std::chrono::hours(1));
    for (int i = 0; i <= 2; ++i)
        feed("ch1", i);
    disk.fill();
    // The history's own flush meets the full disk and serves what the disk holds: nothing yet.
    EXPECT_EQ(stored(), std::vector<float>());
    EXPECT_TRUE(StorageFaults::storingStopped());
    disk.free();
    EXPECT_EQ(stored(), upTo(2));
}

TEST_F(FullDiskTest, ARowThatFindsTheDiskFullDropsThePointAndLeavesTheDatabaseWhole)
{
    feed("ch1", 0);
    struct Case
    {
        const char* what;
        std::function<void()> step;
        const char* rows;
        // The step's point was dropped.
        std::function<bool()> dropped;
    };
    const Case cases[] = {
        // The intake of each device drops the point of a channel that cannot be made.
        {"a channel", [this] { EXPECT_THROW(feed("ch2", 1), StorageFaults::StoringStopped); },
         "SELECT COUNT(*) FROM channels;", [this] { return node->findChannel("ch2") == nullptr; }},
        {"a partition", [this] { feed("ch1", 1, 20); }, "SELECT COUNT(*) FROM partitions;",
         [this] { return stream()->endTime() == sampleTime(0); }},
        // The point is stored before its unit; the unit in use stays the stored one.
        {"a unit", [this] { feed("ch1", 1, 10, false); }, "SELECT COUNT(*) FROM units;",
         [this] { return std::static_pointer_cast<TimeseriesStream>(stream())->currentUnit()->isIdentity(); }},
    };
    for (const Case& step : cases)
    {
        const std::string before = query(step.rows);
        disk.fillDatabase();
        EXPECT_NO_THROW(step.step()) << step.what;
        EXPECT_TRUE(StorageFaults::storingStopped()) << step.what;
        EXPECT_TRUE(step.dropped()) << step.what;
        EXPECT_EQ(query(step.rows), before) << step.what;
        EXPECT_EQ(query("PRAGMA integrity_check;"), "ok") << step.what;
        disk.free();
        // As a repository opened anew.
        StorageFaults::repositoryOpened(folder);
    }
    EXPECT_EQ(noticesTitled(pushes, "Disk Full"), 3u);
    // With room the same points are stored.
    feed("ch2", 2);
    feed("ch1", 3, 20);
    EXPECT_EQ(query("SELECT COUNT(*) FROM channels;"), "2");
    EXPECT_EQ(query("SELECT COUNT(*) FROM partitions;"), "3");
}

TEST_F(FullDiskTest, LevelRowsThatFindTheDiskFullWaitForTheCloseAndTheLoadMakesThemAgainWithoutRoom)
{
    Level::setWriterDelay(std::chrono::milliseconds(1));
    testsupport::LogRecorder log;
    feed("ch1", 0);
    const std::string levelOne = query("SELECT binLevel FROM levels;");
    ASSERT_EQ(levelOne, "1");
    disk.fillDatabase();
    // A closing bin of level 1 (a second at 10 Hz) makes level 2, whose row is queued.
    for (int i = 1; i <= 25; ++i)
        feed("ch1", i);
    ASSERT_TRUE(eventually([] { return StorageFaults::storingStopped(); }));
    EXPECT_EQ(query("SELECT binLevel FROM levels;"), "1");
    // No room at the close either: the row is dropped, and the load makes it again from level 2's file.
    restart();
    EXPECT_EQ(query("SELECT binLevel FROM levels ORDER BY binLevel;"), "1");
    disk.free();
    restart();
    EXPECT_EQ(query("SELECT binLevel FROM levels ORDER BY binLevel;"), "1|2");
    node = repo().findWirelessSensor("4321");
    // SQLite ended the failed transactions itself; nobody tried to roll them back again.
    for (const std::string& line : log.texts())
        EXPECT_EQ(line.find("cannot rollback"), std::string::npos) << line;
    // The points until storing stopped, from the one whose bin made level 2 on.
    const std::vector<float> values = stored();
    EXPECT_GE(values.size(), 11u);
    EXPECT_EQ(values, upTo(static_cast<int>(values.size()) - 1));
}

// The page's document is refused, the stored one stays as it was, and the refused one is kept: served in its
// place, and stored when the repository opens again with room (here after a switch away and back).
TEST_F(FullDiskTest, APageDocumentThatFindsTheDiskFullIsRefusedAndKeptUntilThereIsRoom)
{
    const std::string storedRow = query("SELECT value FROM settings WHERE ROWID = 1;");
    const std::string changed = R"({"dashes":[{"id":1}],"activeId":1})";
    disk.fillDatabase();
    EXPECT_EQ(errorOf("POST", "dashboardState", strings({changed})),
              "403-001 A filesystem operation failed: the disk of the data repository is full, so the dashboards "
              "were not stored; they are kept until Quennix closes and stored as soon as there is room.");
    EXPECT_TRUE(StorageFaults::storingStopped());
    EXPECT_EQ(query("SELECT value FROM settings WHERE ROWID = 1;"), storedRow);
    EXPECT_EQ(call("GET", "dashboardState").readString(), changed);

    // Opened again while still full: still kept. With room: stored.
    restart();
    EXPECT_EQ(query("SELECT value FROM settings WHERE ROWID = 1;"), storedRow);
    EXPECT_EQ(call("GET", "dashboardState").readString(), changed);
    disk.free();
    restart();
    EXPECT_EQ(query("SELECT value FROM settings WHERE ROWID = 1;"), changed);
}

// Every write of one action that finds the disk full refuses that action, saying what was not stored; the rows
// stay as they were, the program goes on, and with room the same actions are stored.
TEST_F(FullDiskTest, AnActionWhoseWriteFindsTheDiskFullIsRefusedAndTheProgramGoesOn)
{
    feed("ch1", 0);
    DevsimProcess first({"basestation", "--tcp", "0"});
    vexa::BaseStation connected(vexa::Connection::TcpIp("127.0.0.1", first.port()));
    connected.timeout(5000);
    const std::string connectedName = connected.deviceName();
    repo().newBaseStation(connectedName, 0, connected, "local", TcpIpAddress{"127.0.0.1", first.port()});
    DevsimProcess second({"basestation", "--tcp", "0", "--eeprom", "22=2"});
    vexa::BaseStation added(vexa::Connection::TcpIp("127.0.0.1", second.port()));
    added.timeout(5000);
    const std::string addedName = added.deviceName();
    const auto addSecond = [&]
    { return repo().newBaseStation(addedName, 0, added, "local", TcpIpAddress{"127.0.0.1", second.port()}); };

    Preferences& preferences = Preferences::instance();
    const std::int32_t other = preferences.addDataRepo(name + " other", home());
    const fs::path importable = home() / (name + " importable");
    fs::create_directories(importable);
    fs::copy_file(folder / "dataRepo.db", importable / "dataRepo.db");

    const std::string repositoryFull =
        "403-001 A filesystem operation failed: the disk of the data repository is full, so ";
    const std::string keptBefore = "; what was stored before is kept.";
    const std::string preferencesFull =
        "403-001 A filesystem operation failed: the disk that holds the preferences file " +
        (home() / "data" / "Tessaly" / "Quennix" / "preferences.db").string() +
        " is full, so this change was not stored; the preferences and the list of data repositories stored before "
        "are kept.";
    const std::string stream = "devices/local/sensors/4321/channels/ch1/streams/timeseries/";
    Xdr sensorInfo;
    sensorInfo.writeUint(1);
    for (const char* text : {"type", "label", "description"})
        sensorInfo.writeString(text);
    Xdr unit;
    unit.writeUint(5);
    unit.writeUint(6);
    unit.writeBool(false);
    unit.writeRaw32(2.5f);
    unit.writeRaw32(-1.0f);
    Xdr otherId;
    otherId.writeUint(static_cast<std::uint32_t>(other));
    const auto refusal = [](const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const ApiCallHandler::Error& error)
        {
            return error.errorCode() + " " + error.what();
        }
        return std::string("no error");
    };
    const std::string everyRow = "SELECT (SELECT group_concat(name) FROM wirelessBaseStations), (SELECT "
                                 "group_concat(managed) FROM connections), (SELECT group_concat(labelStr) FROM "
                                 "sensors), (SELECT COUNT(*) FROM units);";
    struct Case
    {
        const char* what;
        std::function<std::string()> act;
        std::string answer;
    };
    const Case cases[] = {
        {"a device", [&] { return refusal([&] { addSecond(); }); },
         repositoryFull + "the base station " + addedName + " was not added" + keptBefore},
        {"a device's removal", [&] { return errorOf("POST", "devices/local/removeBaseStation", strings({connectedName})); },
         repositoryFull + "the base station " + connectedName + " was not removed" + keptBefore},
        {"a sensor", [&] { return errorOf("POST", "devices/local/sensors/4321/", sensorInfo); },
         repositoryFull + "the information of 4321 was not stored" + keptBefore},
        {"a connection", [&] { return errorOf("DELETE", "devices/local/basestations/" + connectedName + "/connection"); },
         repositoryFull + "this change was not stored" + keptBefore},
        {"a unit", [&] { return errorOf("POST", stream + "units/1000/", unit); },
         repositoryFull + "the unit was not stored" + keptBefore},
        {"the preferences", [&] { return errorOf("POST", "frontendSettings", strings({R"({"theme":"B"})"})); },
         preferencesFull},
        {"a new repository", [&] { return errorOf("PUT", "dataRepo", strings({name + " new", home().string()})); },
         preferencesFull},
        {"an import", [&] { return errorOf("PUT", "dataRepo/import", strings({name + " imported", importable.string()})); },
         preferencesFull},
        {"a deletion", [&] { return errorOf("DELETE", "dataRepo", otherId); }, preferencesFull},
    };
    for (const Case& action : cases)
    {
        const std::string rows = query(everyRow);
        const std::string settings = call("GET", "frontendSettings").readString();
        const std::size_t listed = preferences.getDataRepos().size();
        disk.fillDatabase();
        EXPECT_EQ(action.act(), action.answer) << action.what;
        disk.free();
        EXPECT_EQ(query(everyRow), rows) << action.what;
        EXPECT_EQ(query("PRAGMA integrity_check;"), "ok") << action.what;
        EXPECT_EQ(call("GET", "frontendSettings").readString(), settings) << action.what;
        EXPECT_EQ(preferences.getDataRepos().size(), listed) << action.what;
        // As a repository opened anew.
        StorageFaults::repositoryOpened(folder);
    }
    EXPECT_FALSE(fs::exists(home() / (name + " new")));

    // With room the same actions are stored: nothing half-done stands in their way.
    EXPECT_EQ(addSecond(), addedName);
    EXPECT_EQ(errorOf("POST", "devices/local/sensors/4321/", sensorInfo), "no error");
    EXPECT_EQ(errorOf("POST", stream + "units/1000/", unit), "no error");
    EXPECT_EQ(errorOf("PUT", "dataRepo/import", strings({name + " imported", importable.string()})), "no error");
    EXPECT_EQ(errorOf("DELETE", "dataRepo", otherId), "no error");
    EXPECT_EQ(errorOf("POST", "devices/local/removeBaseStation", strings({connectedName})), "no error");
    EXPECT_EQ(query("SELECT group_concat(labelStr) FROM sensors;"), "label");
}

TEST(LevelFilesDeathTest, AFailureThatIsNoFullDiskTellsThePageBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    testsupport::ScopedEnv display("DISPLAY", nullptr);
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    testsupport::TempFolder folder;
    const fs::path failing = fs::path(folder.path.string()) / "L1";
    DataFile file(failing, 12);
    file.appendFloatRecord(TimeseriesDataPoint(at(1), 1.0));
    // The level file becomes a folder: it can no longer be written.
    fs::remove(failing);
    fs::create_directory(failing);
    EXPECT_EXIT(
        {
            setPagePushThen(
                [](const std::string& code, std::function<void()> done)
                {
                    std::cerr << "page: " << code << std::endl;
                    done();
                });
            file.flush();
        },
        ::testing::ExitedWithCode(1),
        "page: .*\"Quennix Must Close\".*exception in DataFile::flush - .*L1.*\nQuennix Error: exception in "
        "DataFile::flush - ");
    fs::remove(failing);
}

// The real thing: a small file system that fills up.
class SmallDiskTest : public RepositoryTest
{
protected:
    void SetUp() override
    {
        if (!disk.refused.empty())
            GTEST_SKIP() << disk.refused;
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Preferences& preferences = Preferences::instance();
        repositoryId = preferences.addDataRepo(name, disk.path.string());
        preferences.switchDataRepo(repositoryId);
        folder = fs::path(disk.path.string()) / name;
        call("POST", "devices/local/init");
        ASSERT_TRUE(waitForInit());
    }
    void TearDown() override
    {
        if (!disk.refused.empty())
            return;
        RepositoryTest::TearDown();
        Level::setWriterDelay(std::chrono::seconds(10));
        StorageFaults::repositoryOpened({});
    }

    static constexpr std::size_t diskBytes = 256 * 1024;
    SmallFileSystem disk{"size=" + std::to_string(diskBytes)};
    PushRecorder pushes;
};

TEST_F(SmallDiskTest, ANodeSamplingUntilTheDiskIsFullKeepsEveryRecordItStoredAndLoadsAgain)
{
    Level::setWriterDelay(std::chrono::milliseconds(2));
    DeviceRepo& repository = DeviceRepo::instance();
    repository.newWirelessSensor(4321, 1, "base-9");
    const std::shared_ptr<WirelessSensor> node = repository.findWirelessSensor("4321");
    const auto feedAll = [&](int index)
    {
        for (const char* channel : {"ch1", "ch2", "ch3", "ch4"})
            node->ensureChannel(channel)->addDataPoint(
                at(start.nanoseconds(vexa::Timestamp::EPOCH_UNIX) + static_cast<std::uint64_t>(index) * 1'000'000ull),
                SampleRate(SampleRate::hertz, 1000), vexa::DataPoint(vexa::valueType_float, static_cast<float>(index)),
                ValueFormat::float32, true);
    };
    // The disk, not a clock, ends the feeding: on a slow machine it only takes longer. The bound lies far past
    // what the disk holds: four times the points whose level 1 records alone would fill it.
    constexpr int bound = 4 * static_cast<int>(diskBytes / (4 * 12));
    int fed = 0;
    while (!StorageFaults::storingStopped() && fed < bound)
        feedAll(fed++);
    // The last ones may wait for the level writer's flush.
    ASSERT_TRUE(eventually([] { return StorageFaults::storingStopped(); })) << fed << " points a channel";
    ASSERT_TRUE(eventually([&] { return noticesTitled(pushes, "Disk Full") > 0; }));
    EXPECT_EQ(noticesTitled(pushes, "Disk Full"), 1u);

    // Closed while the disk is still full: every level file holds whole records, each level 1 the points from
    // the first on.
    repository.shutdown();
    const fs::path channels = folder / "sensors" / "4321" / "channels";
    std::map<std::string, std::vector<unsigned char>> levelOne;
    for (fs::recursive_directory_iterator file(channels), end; file != end; ++file)
        if (fs::is_regular_file(file->path()) && file->path().filename().string().front() == 'L')
        {
            EXPECT_EQ(fs::file_size(file->path()) % 12, 0u) << file->path();
            if (file->path().filename() == "L1")
                levelOne[file->path().string()] = fileBytes(file->path());
        }
    ASSERT_EQ(levelOne.size(), 4u);
    for (const auto& [path, bytes] : levelOne)
    {
        ASSERT_GE(bytes.size(), 12u) << path;
        for (std::size_t record = 0; record + 12 <= bytes.size(); record += 12)
        {
            std::uint32_t bits = 0;
            for (std::size_t i = 8; i < 12; ++i)
                bits = bits << 8 | bytes[record + i];
            ASSERT_EQ(std::bit_cast<float>(bits), static_cast<float>(record / 12)) << path;
        }
    }

    // With room the repository loads them all, and stores again.
    disk.remount("size=8m");
    call("POST", "devices/local/init");
    ASSERT_TRUE(waitForInit());
    const std::shared_ptr<WirelessSensor> loaded = repository.findWirelessSensor("4321");
    ASSERT_TRUE(loaded);
    for (const char* channel : {"ch1", "ch2", "ch3", "ch4"})
    {
        const std::string path =
            (channels / channel / "streams" / "timeseries" / "partitions" / "1000-hertz" / "data" / "L1").string();
        ASSERT_TRUE(loaded->findChannel(channel)) << channel;
        EXPECT_EQ(fileBytes(path), levelOne[path]) << path;
        const std::uint64_t last = levelOne[path].size() / 12 - 1;
        EXPECT_EQ(loaded->findChannel(channel)->findStream(Stream::timeseries)->endTime(),
                  at(start.nanoseconds(vexa::Timestamp::EPOCH_UNIX) + last * 1'000'000ull))
            << channel;
    }
    EXPECT_FALSE(StorageFaults::storingStopped());
}

TEST(LevelFilesOnASmallDisk, ALevelFileThatCannotBeCreatedForWantOfSpaceIsMadeByALaterFlush)
{
    // Room for the root folder and one more entry.
    SmallFileSystem disk("size=64k,nr_inodes=3");
    if (!disk.refused.empty())
        GTEST_SKIP() << disk.refused;
    PushRecorder pushes;
    StorageFaults::repositoryOpened(disk.path.string());
    fs::create_directory(fs::path(disk.path.string()) / "a");
    const fs::path path = fs::path(disk.path.string()) / "a" / "data" / "L1";
    {
        DataFile file(path, 12);
        EXPECT_TRUE(StorageFaults::storingStopped());
        EXPECT_FALSE(fs::exists(path));
        file.appendFloatRecord(TimeseriesDataPoint(at(1), 1.0));
        disk.remount("size=64k,nr_inodes=16");
    }
    EXPECT_EQ(fileBytes(path), Bytes().u64(1).f32(1.0f));
    EXPECT_EQ(noticesTitled(pushes, "Disk Full"), 1u);
    StorageFaults::repositoryOpened({});
}
