/*
 * Checks the preferences store against real files in a temporary home. Constructing a Preferences
 * stands for a start of the program, so a second one in the same home plays the next start and
 * sees what the first left behind. The tests read, change and spoil preferences.db behind the
 * store's back, through database connections of their own. Starts that have to end the program run
 * as death tests in a forked child, whose exit code and message are checked, while refusals during
 * a run are caught as API errors and compared as code and text.
 */
#include "Backend/Preferences.h"

#include "Backend/ApiCallHandler.h"
#include "support/FolderLimit.h"
#include "support/OutputHolds.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;
using Quennix::ApiCallHandler;
using Quennix::Preferences;
using testsupport::outputHolds;

namespace
{

// Every test gets an empty home of its own: XDG folders in a temporary folder, no graphical session.
class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Forked death tests: the child must see this test's folders as they are at the statement.
        GTEST_FLAG_SET(death_test_style, "fast");
        // The process id keeps test programs running side by side apart, and the test name does so
        // for the tests within one. The name of a parameterised test contains a slash, so home can
        // be nested, which create_directories copes with.
        home = fs::temp_directory_path() / ("prefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // Just the expected path of the program's folder: nothing creates it here, so a test that
        // needs it before the first start has to make it.
        program = home / "data" / "Tessaly" / "Quennix";
    }
    // Objects local to the test body are destroyed before this runs, so its Preferences are gone
    // when the folder is removed.
    void TearDown() override { fs::remove_all(home); }

    fs::path dbPath() const { return program / "preferences.db"; }

    // Reads one value of preferences.db as text, bypassing the store.
    std::string value(const std::string& sql) const
    {
        SqliteWrap::Database db;
        db.open(dbPath().string(), SqliteWrap::openReadWrite);
        SqliteWrap::Statement query = db.prepare(sql);
        SqliteWrap::Row row = query.step();
        // An SQL NULL becomes the text "NULL", so it can be told from an empty string. Numbers
        // come back as text as well, which is why the tests compare with "9" or "5".
        return row.isNull(0) ? "NULL" : row.getString(0);
    }
    // Changes the file over a connection of its own, which ends with this call. The file has to
    // exist already, as the open mode doesn't create it.
    void execute(const std::string& sql) const
    {
        SqliteWrap::Database db;
        db.open(dbPath().string(), SqliteWrap::openReadWrite);
        db.exec(sql);
    }

    // A repository folder whose dataRepo.db has the given schema version and version text (none: no row 4).
    fs::path repositoryOfVersion(const std::string& name, int version, const char* text) const
    {
        fs::path folder = home / name;
        fs::create_directories(folder);
        SqliteWrap::Database db;
        db.open((folder / "dataRepo.db").string(), SqliteWrap::openReadWriteCreate);
        // The first three rows are filler that puts the version text into row 4.
        db.exec("CREATE TABLE settings(value TEXT); INSERT INTO settings VALUES ('a'),('b'),('c');");
        if (text != nullptr)
            db.prepare("INSERT INTO settings VALUES (?);").bindText(1, text).exec();
        db.exec("PRAGMA user_version = " + std::to_string(version) + ";");
        return folder;
    }

    fs::path home;
    fs::path program;
};

// Returns a copy and not a pointer, because callers pass the list straight from getDataRepos() and
// it is gone once the call's statement ends.
std::optional<Preferences::DataRepoInfo> findRepo(const std::vector<Preferences::DataRepoInfo>& list,
                                                  const std::string& name)
{
    for (const auto& repo : list)
        if (repo.name == name)
            return repo;
    return std::nullopt;
}

// A file that can't be opened gives an empty text, so a missing file shows up as a mismatch in the
// caller's comparison.
std::string fileText(const fs::path& path)
{
    fs::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs call and returns the error it throws as "code message".
template <class Call> std::string apiError(Call&& call)
{
    try
    {
        call();
    }
    catch (const ApiCallHandler::Error& error)
    {
        return error.errorCode() + " " + error.what();
    }
    // This text differs from each expected error, so a call that wrongly succeeds fails with a
    // readable message. Exceptions of other kinds pass through and fail the test by themselves.
    return "no error";
}

TEST_F(PreferencesTest, FirstStartCreatesTheFileWithItsSchemaRowsAndADefaultRepository)
{
    Preferences preferences;
    EXPECT_EQ(preferences.logNumber(), 0u);
    EXPECT_EQ(value("PRAGMA user_version;"), "9");

    SqliteWrap::Database db;
    db.open(dbPath().string(), SqliteWrap::openReadOnly);
    std::vector<std::string> schema;
    // Ordering by rowid gives the order of creation. The indexes SQLite makes by itself for the
    // UNIQUE columns have no SQL text and are left out by the NULL test.
    SqliteWrap::Statement query = db.prepare("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid;");
    while (query.tryStep().hasRow())
        schema.push_back(query.row().getString(0));
    // SQLite keeps the text of a CREATE statement nearly as it was written, so even changed
    // spacing in the program's schema fails this comparison.
    EXPECT_EQ(schema, (std::vector<std::string>{
                          "CREATE TABLE preferences(key INTEGER PRIMARY KEY,value TEXT    NOT NULL)",
                          "CREATE TABLE dataRepos(dataRepo_id INTEGER PRIMARY KEY,name TEXT UNIQUE ON CONFLICT "
                          "ROLLBACK,path TEXT UNIQUE ON CONFLICT ROLLBACK,creation INTEGER DEFAULT (strftime('%s', "
                          "'now')),used INTEGER DEFAULT (strftime('%s', 'now')),toDelete INTEGER DEFAULT 0)",
                          "CREATE TABLE dataRepo(current INTEGER,FOREIGN KEY(current) REFERENCES "
                          "dataRepos(dataRepo_id))",
                      }));
    // The statement has to end before its connection, since SQLite doesn't close a connection that
    // still has open statements.
    query.finalize();
    db.close();

    // Key 1 already names the next run's log; key 2 says the program runs.
    const std::pair<int, std::string> rows[] = {
        {1, "1"},
        {2, "1"},
        {3,
         R"({"developerModeActive":false,"lastActiveTab":"home-link","reconnectCumulix":false,"theme":"skin-vantor"})"},
        {4, "3.24.0"},
        {5, "{}"},
    };
    for (const auto& [key, expected] : rows)
        EXPECT_EQ(value("SELECT value FROM preferences WHERE key = " + std::to_string(key) + ";"), expected) << key;
    // The loop above looks up known keys one by one; the count makes sure that no further row was
    // written.
    EXPECT_EQ(value("SELECT count(*) FROM preferences;"), "5");

    fs::path defaultRepo = program / "Default Data Repository";
    auto repos = preferences.getDataRepos();
    ASSERT_EQ(repos.size(), 1u);
    EXPECT_EQ(repos[0].name, "Default Data Repository");
    EXPECT_EQ(repos[0].path, defaultRepo.string());
    EXPECT_FALSE(repos[0].toDelete);
    EXPECT_EQ(preferences.currentDataRepo(), repos[0].id);
    EXPECT_EQ(preferences.dataRepositoryDirPath(), defaultRepo);
    EXPECT_TRUE(fs::is_directory(defaultRepo));

    struct stat info
    {
    };
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // The mask drops the file type bits from the mode. 0700 means that the owner alone can enter
    // the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(preferences.cachePath(), (home / "cache" / "Tessaly" / "Quennix_Cache").string());

    preferences.shutdown();
    EXPECT_TRUE(preferences.frontendBusy);
    // Read while the object still exists, so it is shutdown() and not the destructor that clears
    // the running mark.
    EXPECT_EQ(value("SELECT value FROM preferences WHERE key = 2;"), "0");
}

TEST_F(PreferencesTest, LogNumbersCycleThroughTenRunsAndOldLogsAreDeleted)
{
    // Each object ends before the next start. The runs get the numbers 0 to 9, and the eleventh
    // begins again at 0.
    for (unsigned run = 0; run < 10; ++run)
    {
        Preferences preferences;
        EXPECT_EQ(preferences.logNumber(), run);
    }
    // The planted files carry number 0, the number the eleventh run will reuse.
    fs::ofstream(program / "debug_log_0.txt") << "old run";
    fs::ofstream(program / "console_log_0.txt") << "old run";

    Preferences eleventh;
    EXPECT_EQ(eleventh.logNumber(), 0u);
    // The argument decides about the old file: false just returns the path, while true also
    // deletes what an earlier run left there. The existence checks around the two calls show the
    // difference.
    EXPECT_EQ(eleventh.debugLogPath(false), program / "debug_log_0.txt");
    EXPECT_TRUE(fs::exists(program / "debug_log_0.txt"));
    EXPECT_EQ(eleventh.debugLogPath(true), program / "debug_log_0.txt");
    EXPECT_FALSE(fs::exists(program / "debug_log_0.txt"));
    EXPECT_EQ(eleventh.consoleLogPath(true), program / "console_log_0.txt");
    EXPECT_FALSE(fs::exists(program / "console_log_0.txt"));
}

TEST_F(PreferencesTest, SettingsDocumentsAreStoredAsTheyAre)
{
    Preferences preferences;
    // Not valid JSON, with a non-ASCII letter at its end: this store keeps the text byte for byte
    // and makes no check of its own.
    const std::string notJson = "{\"theme\": 'broken' \xC3\xA9";
    preferences.setFrontendSettings(notJson);
    preferences.setNTRIPSettings("{\"host\":\"127.0.0.1\"}");
    EXPECT_EQ(preferences.getFrontendSettings(), notJson);
    EXPECT_EQ(preferences.getNTRIPSettings(), "{\"host\":\"127.0.0.1\"}");
    // The first object is still alive here, so the second can have read the text just from the
    // file: the setter writes through at once.
    Preferences again;
    EXPECT_EQ(again.getFrontendSettings(), notJson);
}

TEST_F(PreferencesTest, AnotherSchemaVersionRunsTheUpdateUtilityOnceThenEndsTheProgram)
{
    {
        // A complete first start: the file now has schema version 9 and holds log number 1 for the
        // next run.
        Preferences created;
    }
    // The stand-in utility beside the test program logs every start.
    fs::path log = home / "utility.log";
    ::setenv("QUENNIX_FAKE_UTILITY_LOG", log.c_str(), 1);
    // The expected message is put together as madeBy, "an older" or "a newer", the schema version,
    // then advice, which begins in the middle of the brackets with "; this version reads 9)".
    const std::string madeBy = "Quennix Error: Quennix cannot use its preferences file " + dbPath().string() +
                               ": it was made by ";
    const std::string advice =
        "; this version reads 9), and this version neither reads nor converts it. To go on, use that version of "
        "Quennix, or move the file elsewhere to start with new preferences (the data repositories stay on the disk "
        "and can be imported again from the home tab); then start Quennix again.";
    // Told by the schema version, not by the version text every file stores.
    for (const auto& [version, made] : {std::pair{8, "an older"}, std::pair{10, "a newer"}})
    {
        // With the log removed for each case, a single "started" line means that the utility ran
        // exactly once for that version.
        fs::remove(log);
        execute("PRAGMA user_version = " + std::to_string(version) + ";");
        // The constructor runs in a forked child, so its exit leaves the test running. What the
        // child writes to the disk stays, which is why the utility's log can be read afterwards.
        EXPECT_EXIT(Preferences(), ::testing::ExitedWithCode(1),
                    outputHolds(madeBy + made + " version of Quennix (schema version " + std::to_string(version) +
                                    advice,
                                "installer"));
        EXPECT_EQ(fileText(log), "started\n") << version;
    }

    // A utility that brings the file to version 9 lets the program start.
    fs::remove(log);
    ::setenv("QUENNIX_FAKE_UTILITY_DB", dbPath().c_str(), 1);
    ::setenv("QUENNIX_FAKE_UTILITY_VERSION", "9", 1);
    {
        Preferences updated;
        // The first start took number 0 and stored 1. Getting 1 now shows that the two refused
        // starts used up no log number.
        EXPECT_EQ(updated.logNumber(), 1u);
    }
    EXPECT_EQ(fileText(log), "started\n");
    ::unsetenv("QUENNIX_FAKE_UTILITY_DB");
    ::unsetenv("QUENNIX_FAKE_UTILITY_VERSION");
    ::unsetenv("QUENNIX_FAKE_UTILITY_LOG");
}

// A preferences file that cannot be used at a start.
struct Unusable
{
    // Also becomes the last part of the test's name, so it may hold nothing but letters, digits
    // and underscores.
    const char* name;
    // Spoils the file of a first start; a limit that cannot be made skips the case.
    std::function<std::unique_ptr<testsupport::FolderLimit>(const fs::path& file)> spoil;
    // What the message says after "<file>: " and after "To go on, "; "{folder}" stands for the folder.
    const char* problem;
    // Has to match the program's wording exactly, up to the end of the message.
    const char* remedy;
};

// GoogleTest finds this function through the argument's type and prints the case by its name,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const Unusable& unusable, std::ostream* out)
{
    *out << unusable.name;
}

// Joins the empty home of PreferencesTest with a case from the table, so each way of spoiling the
// file starts from a fresh folder.
class UnusablePreferences : public PreferencesTest, public ::testing::WithParamInterface<Unusable>
{
};

constexpr const char* damagedRemedy =
    "put back a copy of the file from a backup, or move the file elsewhere to start with new preferences (the data "
    "repositories stay on the disk and can be imported again from the home tab); then start Quennix again.";

// Cases that just change the file return nullptr. The last one returns a limit on the folder,
// which has to stay in force while the start is tried.
const Unusable unusablePreferences[] = {
    {"GarbageOverTheRepositoryList",
     [](const fs::path& file)
     {
         std::int64_t page = 0;
         std::int64_t pageSize = 0;
         {
             SqliteWrap::Database db;
             db.open(file.string(), SqliteWrap::openReadOnly);
             // sqlite_master tells on which page the table begins. Both values are read over a
             // connection that is closed again before the bytes are overwritten.
             page = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = 'dataRepos';").step().getInt64(0);
             pageSize = db.prepare("PRAGMA page_size;").step().getInt64(0);
         }
         // 0xA5 begins no kind of page SQLite writes.
         fs::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
         // Pages are numbered from 1, so the offset is (page - 1) * pageSize: with pages of 4096
         // bytes, page 3 begins at 8192. Page 1, with the header and the schema, stays whole, so
         // the damage shows just when the list itself is read.
         stream.seekp(static_cast<std::streamoff>((page - 1) * pageSize));
         const std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
         stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
         return nullptr;
     },
     "the file is damaged (database disk image is malformed)", damagedRemedy},
    {"CutTo100Bytes",
     [](const fs::path& file)
     {
         // The header of an SQLite file is 100 bytes long, so the file still looks like a database
         // while the rest of its first page is gone.
         fs::resize_file(file, 100);
         return nullptr;
     },
     "the file is damaged (database disk image is malformed)", damagedRemedy},
    // What a first start cut short left in place in earlier versions, once a start has finished.
    {"Empty",
     [](const fs::path& file)
     {
         fs::resize_file(file, 0);
         return nullptr;
     },
     "the file is damaged (it is empty)", damagedRemedy},
    {"WithoutTables",
     [](const fs::path& file)
     {
         SqliteWrap::Database db;
         db.open(file.string(), SqliteWrap::openReadWrite);
         // Dropping the tables leaves the file a sound database with its schema version, so
         // neither a damage check nor the version alone would notice. dataRepo goes first because
         // it refers to dataRepos.
         db.exec("DROP TABLE dataRepo; DROP TABLE dataRepos; DROP TABLE preferences;");
         return nullptr;
     },
     "the file is damaged (it holds no tables)", damagedRemedy},
    {"ReadOnlyFolder",
     [](const fs::path& file)
     {
         // The program gives its own folder back the owner's write access; the file's permission stays.
         if (::geteuid() != 0)
             ::chmod(file.c_str(), 0444);
         return testsupport::FolderLimit::readOnly(file.parent_path().string());
     },
     "you may not write to it or to its folder {folder} (attempt to write a readonly database)",
     "give your user read and write access to the file and its folder, or set XDG_DATA_HOME to a folder you can "
     "write (Quennix keeps its files in Tessaly/Quennix below it); then start Quennix again."},
};

TEST_P(UnusablePreferences, EndTheStartNamingTheFileAndWhatTheUserCanDo)
{
    const Unusable& unusable = GetParam();
    {
        // A complete first start gives the case a sound file to spoil.
        Preferences created;
    }
    // Held until the end of the test, so that the limit is still there when the start is tried. It
    // is null for the cases that need no limit.
    const std::unique_ptr<testsupport::FolderLimit> limit = unusable.spoil(dbPath());
    if (limit && !limit->made())
        GTEST_SKIP() << limit->skipReason();
    std::string problem = unusable.problem;
    // The folder differs from test to test, so the table holds a placeholder. Its 8 characters,
    // braces included, are replaced by the real path.
    if (const std::size_t at = problem.find("{folder}"); at != std::string::npos)
        problem.replace(at, 8, program.string());
    EXPECT_EXIT(Preferences(), ::testing::ExitedWithCode(1),
                outputHolds("Quennix Error: Quennix cannot use its preferences file " + dbPath().string() + ": " +
                                problem + ". To go on, " + unusable.remedy,
                            "installer"));
}

// Each case runs as a test of its own, ending in its name, for example "/CutTo100Bytes".
INSTANTIATE_TEST_SUITE_P(Starts, UnusablePreferences, ::testing::ValuesIn(unusablePreferences),
                         [](const ::testing::TestParamInfo<Unusable>& info) { return std::string(info.param.name); });

// An empty file is a first start cut short only where no list of repositories existed: no start finished
// (its marker), and no repository database in the program's folder (for files of versions before the marker).
TEST_F(PreferencesTest, AnEmptyFileIsAFirstStartCutShortOnlyWhereNoRepositoryListExisted)
{
    {
        Preferences created;
    }
    // Written by a start that has finished, beside the database. It lets a later start tell a file
    // that was never filled from one that lost its content.
    const fs::path marker = program / "preferences.db.listed";
    ASSERT_TRUE(fs::exists(marker));
    fs::remove(marker);
    fs::resize_file(dbPath(), 0);
    {
        Preferences again;
        // The folder of the default repository was still there from the first start, but without a
        // database in it. It therefore didn't count as a sign of an earlier list, and the start
        // set the list up anew.
        EXPECT_EQ(again.getDataRepos().size(), 1u);
    }
    EXPECT_TRUE(fs::exists(marker));

    fs::remove(marker);
    fs::resize_file(dbPath(), 0);
    fs::ofstream(program / "Default Data Repository" / "dataRepo.db") << "x";
    // The marker is gone again, so the dataRepo.db alone stops the start. A single "x" is no
    // database: it is enough that the file is there.
    EXPECT_EXIT(Preferences(), ::testing::ExitedWithCode(1), outputHolds("(it is empty)"));
}

TEST_F(PreferencesTest, AFullDiskEndsTheStartNamingTheFileAndWhatTheUserCanDo)
{
    // The program's folder on a disk of its own, filled after a first start.
    fs::create_directories(program);
    // The small disk has to be in place before the first start, so that the preferences file is
    // created on it.
    const std::unique_ptr<testsupport::FolderLimit> disk = testsupport::FolderLimit::smallDisk(program.string(), 512);
    if (!disk->made())
        GTEST_SKIP() << disk->skipReason();
    {
        Preferences created;
    }
    disk->fill();
    // A start has to write, if just to store the next log number, so it can't get by with reading
    // the sound file.
    EXPECT_EXIT(Preferences(), ::testing::ExitedWithCode(1),
                outputHolds("Quennix Error: Quennix cannot use its preferences file " + dbPath().string() +
                            ": the disk that holds " + program.string() +
                            " is full (database or disk is full). To go on, free space on that disk; then start "
                            "Quennix again."));
}

TEST_F(PreferencesTest, AProgramFolderThatCannotBeCreatedEndsTheProgramWithItsReason)
{
    // A file where the folder would go.
    fs::create_directories(home / "data");
    // A plain file stands where the parent folder belongs, so creating Tessaly/Quennix below it
    // fails, for root as well.
    fs::ofstream(home / "data" / "Tessaly") << "in the way";
    // The pattern may run across line breaks before the path, and asks for at least one character
    // after the colon: the reason must not be empty.
    EXPECT_EXIT(Preferences(), ::testing::ExitedWithCode(1), "Quennix Error(.|\n)*Tessaly/Quennix.*: .+");
}

TEST_F(PreferencesTest, AddingRepositoriesChecksNamesAndFolders)
{
    Preferences preferences;
    // The first start already lists the name without a number, so the suggestions begin at 1.
    EXPECT_EQ(preferences.defaultDataRepoName(), "Default Data Repository 1");

    // Blanks at either end are in neither the name nor the folder; one inside stays.
    std::int32_t lab = preferences.addDataRepo(" Lab A\t", Preferences::defaultRootPath());
    auto labInfo = findRepo(preferences.getDataRepos(), "Lab A");
    ASSERT_TRUE(labInfo);
    EXPECT_EQ(labInfo->id, lab);
    EXPECT_EQ(labInfo->path, (program / "Lab A").string());
    EXPECT_TRUE(fs::is_directory(program / "Lab A"));
    // Rows of an older program: a name with a trailing blank, and a folder not named after its repository.
    fs::create_directories(program / "Taken");
    // Written past the store, because addDataRepo would trim the name and name the folder after
    // it. The object that is already open has to take these rows into account in the checks below.
    execute("INSERT INTO dataRepos (name, path) VALUES ('Legacy ', '" + (home / "legacy").string() + "'), ('Other', '" +
            (program / "Taken").string() + "');");

    fs::path elsewhere = home / "elsewhere";
    // On the disk but in no row, so it is refused as "already exists", while the listed folder
    // Taken is "already in use".
    fs::create_directories(elsewhere / "unlisted");
    const std::string folderTaken = (program / "Taken").string();
    const std::string empty = "400-007 Invalid XDR Data: Requested data repository name must not be empty string.";
    const std::string labTaken = "400-007 Invalid XDR Data: Requested data repository name (Lab A) already in use.";
    // Trimming comes before the other checks: ". " is refused as ".", and " Taken " collides with
    // the folder Taken. The stored names are compared without their blanks too, since "Legacy"
    // meets the row "Legacy ".
    struct Case
    {
        std::string name;
        fs::path root;
        std::string error;
    } cases[] = {
        {"", elsewhere, empty},
        {" \t\n ", Preferences::defaultRootPath(), empty},
        // No-break space, ideographic space, byte-order mark.
        {"\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF", elsewhere, empty},
        {"Lab A", elsewhere, labTaken},
        {" Lab A", elsewhere, labTaken},
        {"Lab A\xE2\x80\xAF", elsewhere, labTaken},
        {"Legacy", elsewhere, "400-007 Invalid XDR Data: Requested data repository name (Legacy) already in use."},
        {" Taken ", Preferences::defaultRootPath(),
         "400-007 Invalid XDR Data: requested data repository path (" + folderTaken + ") already in use."},
        {"unlisted", elsewhere,
         "400-007 Invalid XDR Data: Requested data repository path (" + (elsewhere / "unlisted").string() +
             ") already exists."},
        {"new", home / "nowhere", "400-007 Invalid XDR Data: Requested data repository root path must exist on disk."},
        {"../escape", elsewhere,
         "400-007 Invalid XDR Data: Requested data repository name (../escape) is not a valid folder name."},
        {"a\\b", elsewhere,
         "400-007 Invalid XDR Data: Requested data repository name (a\\b) is not a valid folder name."},
        {"..", elsewhere, "400-007 Invalid XDR Data: Requested data repository name (..) is not a valid folder name."},
        {". ", elsewhere, "400-007 Invalid XDR Data: Requested data repository name (.) is not a valid folder name."},
        {"tab\there", elsewhere,
         "400-007 Invalid XDR Data: Requested data repository name (tab\there) is not a valid folder name."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apiError([&] { preferences.addDataRepo(c.name, c.root); }), c.error) << c.name;
    // The default repository, Lab A and the two inserted rows: none of the refused calls added
    // one.
    EXPECT_EQ(preferences.getDataRepos().size(), 4u);
    // "../escape" below elsewhere would have ended up here, one level above the chosen folder.
    EXPECT_FALSE(fs::exists(home / "escape"));
    EXPECT_FALSE(fs::exists(program / " Lab A"));

    std::int32_t outside = preferences.addDataRepo("Outside", elsewhere);
    EXPECT_TRUE(fs::is_directory(elsewhere / "Outside"));
    EXPECT_NE(outside, lab);

    // Default names skip listed names and leftover folders.
    preferences.addDataRepo("Default Data Repository 1", elsewhere);
    // Number 1 is listed, though its folder lies elsewhere. Number 2 is not listed, but its folder
    // stands in the program's folder. Both are skipped, so 3 is the first free one.
    fs::create_directories(program / "Default Data Repository 2");
    EXPECT_EQ(preferences.defaultDataRepoName(), "Default Data Repository 3");
}

TEST_F(PreferencesTest, ImportingAndRelocatingCheckTheRepositoryFolder)
{
    Preferences preferences;
    // 37 is one more than the schema version this program reads, and 36 further down is the one it
    // reads itself. The version texts play no part in the answers.
    fs::path newer = repositoryOfVersion("newer", 37, "9.1.0");
    fs::path unnamed = repositoryOfVersion("unnamed", 37, nullptr);
    fs::path current = repositoryOfVersion("current", 36, "3.24.0");
    fs::path older = repositoryOfVersion("older", 20, "2.0.0");
    fs::create_directories(home / "empty");

    // Told by the schema version, whatever version text the file holds.
    const std::string newerAnswer = "400-007 Invalid XDR Data: this repository was made by a newer version of "
                                    "Quennix (schema version 37; this version reads 36), which this version neither "
                                    "reads nor converts: upgrade Quennix to import it.";
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("n", newer); }), newerAnswer);
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("n", unnamed); }), newerAnswer);
    // Relocating makes the same check as importing, so a listed repository can't be pointed at a
    // database the program is unable to read.
    EXPECT_EQ(apiError([&] { preferences.updateDataRepo(preferences.currentDataRepo(), newer); }), newerAnswer);
    // A damaged database is refused before anything is listed, with the file and what the user can do.
    fs::path damaged = repositoryOfVersion("damaged", 36, "3.24.0");
    // Cut down to SQLite's 100-byte header, after it had been a readable database of the current
    // version.
    fs::resize_file(damaged / "dataRepo.db", 100);
    const std::string damagedAnswer = "403-001 A filesystem operation failed: Quennix cannot use the data repository "
                                      "database " +
                                      (damaged / "dataRepo.db").string() +
                                      ": the file is damaged (database disk image is malformed). To go on, put back "
                                      "a copy of the file from a backup, or choose another folder.";
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("n", damaged); }), damagedAnswer);
    EXPECT_EQ(apiError([&] { preferences.updateDataRepo(preferences.currentDataRepo(), damaged); }), damagedAnswer);
    // None of the refused imports left a row behind, so the name "n" is still free.
    EXPECT_FALSE(findRepo(preferences.getDataRepos(), "n"));
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("n", home / "empty"); }),
              "403-001 A filesystem operation failed: Requested data repository root path must have existing "
              "repository.");
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("n", home / "missing"); }),
              "400-007 Invalid XDR Data: Requested data repository root path must exist on disk.");
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("n", ""); }),
              "400-007 Invalid XDR Data: Requested data repository path must not be empty string.");

    std::int32_t imported = preferences.importDataRepo("Imported", current);
    // Schema version 20 is older than 36 and is accepted at import; just newer ones are refused.
    // The blanks around the name are dropped, as for a new repository.
    preferences.importDataRepo(" Old ", older);
    // The folder older is already listed as well, yet the answer speaks of the name, so the name
    // is checked first.
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("Imported", older); }),
              "400-007 Invalid XDR Data: Requested data repository name (Imported) already in use.");
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("\tImported ", older); }),
              "400-007 Invalid XDR Data: Requested data repository name (Imported) already in use.");
    EXPECT_EQ(apiError([&] { preferences.importDataRepo("  ", older); }),
              "400-007 Invalid XDR Data: Requested data repository name must not be empty string.");
    EXPECT_TRUE(findRepo(preferences.getDataRepos(), "Old"));
    auto info = findRepo(preferences.getDataRepos(), "Imported");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, current.string());

    // Switching makes it current; relocating changes the row but not the folder in use until the next switch.
    fs::path defaultFolder = preferences.dataRepositoryDirPath();
    EXPECT_EQ(preferences.switchDataRepo(imported), imported);
    EXPECT_EQ(preferences.currentDataRepo(), imported);
    EXPECT_EQ(preferences.dataRepositoryDirPath(), current);
    fs::path moved = repositoryOfVersion("moved", 36, "3.24.0");
    preferences.updateDataRepo(imported, moved);
    EXPECT_EQ(findRepo(preferences.getDataRepos(), "Imported")->path, moved.string());
    EXPECT_EQ(preferences.dataRepositoryDirPath(), current);
    EXPECT_EQ(apiError([&] { preferences.updateDataRepo(imported, home / "empty"); }),
              "403-001 A filesystem operation failed: Requested data repository root path must have existing "
              "repository.");
    preferences.switchDataRepo(findRepo(preferences.getDataRepos(), "Default Data Repository")->id);
    EXPECT_EQ(preferences.dataRepositoryDirPath(), defaultFolder);
}

TEST_F(PreferencesTest, DeletingARepositoryRemovesOnlyItsOwnFilesInTheBackground)
{
    Preferences preferences;
    std::int32_t current = preferences.currentDataRepo();
    EXPECT_EQ(apiError([&] { preferences.deleteDataRepo(current); }),
              "503-002 The target of the command is locked: Cannot delete current active Data Repository.");
    // The refusal comes before anything is marked, so the current repository doesn't become one to
    // delete at a later start.
    EXPECT_FALSE(findRepo(preferences.getDataRepos(), "Default Data Repository")->toDelete);

    // A repository the program made, and an imported one inside a folder the user keeps other files in.
    std::int32_t own = preferences.addDataRepo("Own", Preferences::defaultRootPath());
    fs::create_directories(program / "Own" / "sensors" / "node-1" / "channels");
    fs::ofstream(program / "Own" / "dataRepo.db") << "x";
    // Removing the sensors folder has to go all the way down, through subfolders that still hold
    // files.
    fs::ofstream(program / "Own" / "sensors" / "node-1" / "channels" / "L1") << "x";
    fs::path documents = home / "Documents";
    // The same folder as documents above: the helper puts a repository database into it, next to
    // the user's own files.
    fs::path picked = repositoryOfVersion("Documents", 36, "3.24.0");
    fs::ofstream(documents / "thesis.txt") << "keep me";
    // The journal SQLite keeps beside a database belongs to the repository and has to go with it.
    fs::ofstream(documents / "dataRepo.db-journal") << "x";
    fs::create_directories(documents / "sensors" / "s");
    std::int32_t imported = preferences.importDataRepo("Mine", picked);

    EXPECT_EQ(preferences.deleteDataRepo(own), own);
    EXPECT_EQ(preferences.deleteDataRepo(imported), imported);
    preferences.waitForDeletions();

    // Nothing but repository files lay in this folder, so the folder goes too. The imported one
    // stays, because thesis.txt is still in it.
    EXPECT_FALSE(fs::exists(program / "Own"));
    EXPECT_TRUE(fs::exists(documents / "thesis.txt"));
    EXPECT_FALSE(fs::exists(documents / "dataRepo.db"));
    EXPECT_FALSE(fs::exists(documents / "dataRepo.db-journal"));
    EXPECT_FALSE(fs::exists(documents / "sensors"));
    auto repos = preferences.getDataRepos();
    EXPECT_EQ(repos.size(), 1u);
    EXPECT_FALSE(findRepo(repos, "Own"));
    EXPECT_FALSE(findRepo(repos, "Mine"));
}

TEST_F(PreferencesTest, ARepositoryThatCannotBeRemovedStaysMarkedAndIsRetriedAtTheNextStart)
{
    // Declared outside the block because it is needed again after the first Preferences has ended.
    fs::path stuck;
    {
        Preferences preferences;
        std::int32_t id = preferences.addDataRepo("Stuck", Preferences::defaultRootPath());
        stuck = program / "Stuck";
        // A directory named like the database file, with content: removing it fails even for root.
        fs::create_directories(stuck / "dataRepo.db" / "inner");
        ::testing::internal::CaptureStderr();
        preferences.deleteDataRepo(id);
        preferences.waitForDeletions();
        // The message comes from the background removal, so the captured text may be taken just
        // after the wait; taken earlier, it could still lack the line.
        std::string box = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(box.find("Database Failure in deleteFromDisk process: "), std::string::npos) << box;
        auto info = findRepo(preferences.getDataRepos(), "Stuck");
        ASSERT_TRUE(info);
        // The failed removal keeps the row and its mark, and the mark is what the next start goes
        // by.
        EXPECT_TRUE(info->toDelete);
    }
    // Clears the obstacle between the two starts, so that the second attempt can succeed.
    fs::remove_all(stuck / "dataRepo.db");
    Preferences nextStart;
    // The retry at a start runs in the background as well, so the list and the folder are checked
    // after it has ended.
    nextStart.waitForDeletions();
    EXPECT_FALSE(findRepo(nextStart.getDataRepos(), "Stuck"));
    EXPECT_FALSE(fs::exists(stuck));
}

TEST_F(PreferencesTest, NumbersGetNoThousandsSeparators)
{
    Preferences preferences;
    // A stream takes the global locale when it is made, so this one has to come after the
    // Preferences that sets the number format.
    std::ostringstream text;
    text << 1234567 << " " << 1234567.5 << " " << 9876543210ULL;
    // The second number shows the stream's usual six significant digits: 1234567.5 becomes
    // 1.23457e+06. The format itself is unchanged; there are just no separators.
    EXPECT_EQ(text.str(), "1234567 1.23457e+06 9876543210");
    EXPECT_TRUE(std::use_facet<std::numpunct<char>>(std::locale()).grouping().empty());

    // The facet also wins over a locale that groups digits (as en_US does where it is installed).
    struct Grouping : std::numpunct<char>
    {
        // The byte value 3, not the digit character: groups of three digits counted from the
        // right, which the comma then separates.
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return ','; }
    };
    // The locale takes over the facet and frees it with its last copy, so there is no delete. A
    // facet added to a copy, as for plain below, replaces the one of the same kind.
    std::locale grouping(std::locale::classic(), new Grouping);
    std::ostringstream grouped, plain;
    grouped.imbue(grouping);
    plain.imbue(std::locale(grouping, new Preferences::LocaleNoSeperator));
    grouped << 1234567;
    plain << 1234567;
    EXPECT_EQ(grouped.str(), "1,234,567");
    EXPECT_EQ(plain.str(), "1234567");
}

} // namespace
