// The preferences store: the folders, the locale, "preferences.db" with its numbered rows, and the log
// paths. The data repository list is in DataRepoList.cpp.
#include "Backend/Preferences.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PreferencesConnection.h"
#include "Backend/Utils.h"
#include "Backend/repository/DatabaseFile.h"
#include "Backend/repository/StoreFailure.h"
#include "vexa/core/UserFolders.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace Quennix
{

namespace
{

// The key is the rowid, so a second row with the same key is refused. TEXT affinity turns bound
// numbers into text: a log number 7 is kept as '7' and converted back when it is read.
constexpr const char* createPreferencesSql =
    "CREATE TABLE preferences(key INTEGER PRIMARY KEY,value TEXT    NOT NULL);";
// A duplicate name or path rolls back the whole transaction around the insert, not just the one
// statement. The creation and used columns default to the current time in Unix seconds.
constexpr const char* createDataReposSql =
    "CREATE TABLE dataRepos(dataRepo_id INTEGER PRIMARY KEY,name TEXT UNIQUE ON CONFLICT ROLLBACK,path TEXT UNIQUE "
    "ON CONFLICT ROLLBACK,creation INTEGER DEFAULT (strftime('%s', 'now')),used INTEGER DEFAULT (strftime('%s', "
    "'now')),toDelete INTEGER DEFAULT 0);";
// The current repository is kept as a row of its own, so an empty table means that none is
// current. The schema does not limit the table to one row.
constexpr const char* createDataRepoSql =
    "CREATE TABLE dataRepo(current INTEGER,FOREIGN KEY(current) REFERENCES dataRepos(dataRepo_id));";
// Written into the version row when the file is created or the row is repaired. Whether the file
// can be used is decided by user_version against schemaVersion instead.
constexpr const char* versionText = "3.24.0";
// The value is bound first and the key second. An UPDATE changes nothing when the row is missing,
// so it relies on repairPreferences having put every row in place at the start.
constexpr const char* updateSettingSql = "UPDATE preferences SET value = ? WHERE key = ?;";

void installLocale()
{
    // The classic locale remains the base when neither of the named ones can be constructed.
    std::locale base = std::locale::classic();
    for (const char* name : {"en_US.UTF-8", "C.UTF-8"})
    {
        try
        {
            base = std::locale(name);
            break;
        }
        catch (const std::runtime_error&)
        {
            // Not installed on this machine; the next one will do.
        }
    }
    // The new locale owns the facet and deletes it with its last user, so there is no delete here.
    // With en_US as the base, 1234567 would otherwise be written as 1,234,567. Streams that exist
    // already keep the locale they had.
    std::locale::global(std::locale(base, new Preferences::LocaleNoSeperator));
}

} // namespace

// The first call runs the whole start under the language's guard for static locals: other threads
// wait for it, and it may end the program. The destructor runs at normal process exit.
Preferences& Preferences::instance()
{
    static Preferences preferences;
    return preferences;
}

Preferences::Preferences()
{
    installLocale();
    try
    {
        // The order of these two calls matters: if only the second one throws, appDataFolder_ is
        // already set and the start goes on with an empty cacheFolder_.
        appDataFolder_ = localAppDataFolder();
        cacheFolder_ = vexa::programCacheFolder().string();
    }
    catch (const std::exception&)
    {
        // No home folder: both stay empty, and the folder check below ends the program with a reason.
    }
    if (appDataFolder_.empty() || !createDirectories(appDataFolder_))
    {
        // createDirectories only tells whether it worked, so the creation is tried once more with
        // an error code to get the system's reason for the message.
        boost::system::error_code reason;
        if (!appDataFolder_.empty())
            fs::create_directories(appDataFolder_, reason);
        exitWithError("Unable to create the program folder \"" + appDataFolder_.string() +
                      "\": " + (appDataFolder_.empty() ? "no home folder is known" : reason.message()));
    }
    ::chmod(appDataFolder_.c_str(), 0700);
    // The cache folder is optional: without it the start simply goes on. When it exists, it is
    // opened to its owner alone, like the program folder.
    if (!cacheFolder_.empty() && createDirectories(cacheFolder_))
        ::chmod(cacheFolder_.c_str(), 0700);
    dbPath_ = appDataFolder_ / "preferences.db";
    readPreferencesDB();
}

Preferences::~Preferences()
{
    // Deletion threads use this object's lock and database, so they must have ended before the
    // members are destroyed.
    waitForDeletions();
}

// Runs once, from the constructor: it rejects or removes an unusable file, creates a missing one,
// checks the schema, repairs the rows, picks the log number and resumes marked deletions. The
// steps up to db_.close() share one open connection and the recursive lock, which the methods
// called here take again.
void Preferences::readPreferencesDB()
{
    std::lock_guard lock(lock_);
    // symlink_status looks at the link itself, so a link whose target is missing is caught as
    // well; fs::exists further down would take it for a missing file.
    boost::system::error_code error;
    // The program writes this file: through a link it would write whatever file the link names.
    if (fs::is_symlink(fs::symlink_status(dbPath_, error)))
        exitWithError("The preferences file " + dbPath_.string() +
                      " is a link to another file, which Quennix does not follow. Remove the link (Quennix then "
                      "creates a new preferences file) or put the file itself in its place.");
    if (databaseFile::isUnfinished(dbPath_))
    {
        // Only a first start cut short may leave such a file (earlier versions made it in place), and it
        // leaves no repository behind; after that, the file lost the list of repositories and must not be
        // replaced in silence.
        if (repositoryListExisted())
            exitWithError(storeFailure::damagedText(storeFailure::Store::preferences, dbPath_,
                                                    fs::file_size(dbPath_, error) == 0 ? "it is empty"
                                                                                        : "it holds no tables"));
        consoleWarn("preferences.db was left unfinished by an interrupted first start; it is created again.");
        databaseFile::remove(dbPath_);
    }
    // Asked after the removal above, so that an unfinished file that was just deleted counts as a
    // first start and is built again.
    const bool firstStart = !fs::exists(dbPath_, error);
    try
    {
        if (firstStart)
            initPreferencesDB();
        db_.open(dbPath_.string(), SqliteWrap::openReadWrite);
    }
    catch (const SqliteWrap::Error& failure)
    {
        // started_ is still false here, so even a full disk ends the program.
        databaseFailure("Preferences::readPreferencesDB(1)", failure);
    }

    // An older and a newer schema both get one run of the update utility, then the number is read
    // again. With schemaVersion 9, a file at 8 that has become 9 is accepted; one still at 8, or
    // at 10, ends the program.
    if (storedSchema() != schemaVersion)
    {
        runDatabaseUpdateUtility();
        if (const int stored = storedSchema(); stored != schemaVersion)
            exitWithError(
                storeFailure::otherVersionText(storeFailure::Store::preferences, dbPath_, stored, schemaVersion));
    }

    // Must come before the reads below, which expect the log number and running rows to exist. The
    // result is acted on only after the connection is closed.
    const bool needsDefaultRepository = repairPreferences(!firstStart);
    guarded("Preferences::readPreferencesDB(3)",
            [&]
            {
                SqliteWrap::Statement read = db_.prepare("SELECT value FROM preferences WHERE key = ?;");
                read.bindInt(1, LogNumberKey);
                // The remainder keeps the number within 0 to 9 whatever the row holds: a stored 23
                // gives 3.
                logNumber_ = static_cast<unsigned>(read.step().getInt(0)) % 10;
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so each reuse is preceded by a reset.
                read.reset();
                SqliteWrap::Statement update = db_.prepare(updateSettingSql);
                // The next number is stored at the start, not at shut-down, so a run that is
                // killed still leaves its logs to itself. After 9 comes 0, and names repeat every
                // ten starts.
                update.bindInt(1, static_cast<std::int32_t>((logNumber_ + 1) % 10)).bindInt(2, LogNumberKey).exec();

                read.bindInt(1, RunningKey);
                read.step();
                read.reset();
                update.reset();
                update.bindBool(1, true).bindInt(2, RunningKey).exec();

                std::vector<std::int32_t> marked;
                // The NULL filter is essential: in SQL, NOT IN against a list containing NULL is
                // never true, so a single NULL in current would hide every marked repository.
                SqliteWrap::Statement query = db_.prepare(
                    "SELECT dataRepo_id FROM dataRepos WHERE toDelete = ? AND dataRepo_id NOT IN (SELECT current "
                    "FROM dataRepo WHERE current IS NOT NULL);");
                query.bindBool(1, true);
                while (query.tryStep().hasRow())
                    marked.push_back(static_cast<std::int32_t>(query.row().getInt64(0)));
                // The ids are collected first and the statements finalized before the deletions,
                // so no open query is reading dataRepos while its rows may go, and none is left to
                // hinder db_.close().
                query.finalize();
                read.finalize();
                update.finalize();
                for (std::int32_t id : marked)
                    deleteDataRepoFromDisk(id);
                db_.close();
            });
    if (needsDefaultRepository)
        createDefaultDataRepo();
    // From here on databaseFailure may throw for a full disk. Set after the default repository is
    // made, so a failure in that step still ends the program.
    started_ = true;
    // The file holds a list of repositories from now on.
    if (!fs::exists(listedMarker(), error))
        fs::ofstream{listedMarker()};
}

fs::path Preferences::listedMarker() const
{
    return appDataFolder_ / "preferences.db.listed";
}

bool Preferences::repositoryListExisted() const
{
    boost::system::error_code error;
    if (fs::exists(listedMarker(), error))
        return true;
    // Versions before the marker: a repository the program opened in its own folder (the default ones are
    // there) was listed in the file.
    for (fs::directory_iterator entry(appDataFolder_, error), end; !error && entry != end; entry.increment(error))
        if (fs::is_regular_file(entry->path() / "dataRepo.db", error))
            return true;
    return false;
}

// Never returns: it either throws an ApiCallHandler error, which a route can pass on to the page,
// or ends the process. Callers therefore need no path for continuing after it.
void Preferences::databaseFailure(const std::string& operation, const SqliteWrap::Error& error) const
{
    // Once started, a full disk refuses the one change: what is stored is whole, and the program can go on.
    if (started_ && storeFailure::causeOf(error, dbPath_) == storeFailure::Cause::diskFull)
    {
        consoleError("Not stored, the disk is full: " + operation + " : " + error.what());
        throw ApiCallHandler::Error_Filesystem("the disk that holds the preferences file " + dbPath_.string() +
                                               " is full, so this change was not stored; the preferences and the "
                                               "list of data repositories stored before are kept");
    }
    storeFailure::exitWith(storeFailure::Store::preferences, dbPath_, operation, error);
}

bool Preferences::repairPreferences(bool report)
{
    struct DefaultRow
    {
        Key key;
        std::string value;
    };
    // These have to match the rows initPreferencesDB writes; a new key belongs in both places. The
    // numbers are given as text because the column stores them that way.
    const DefaultRow defaults[] = {
        {LogNumberKey, "0"},       {RunningKey, "0"},        {FrontendSettingsKey, defaultSettingsDocument},
        {VersionKey, versionText}, {NtripSettingsKey, "{}"},
    };
    return guarded(
        "Preferences::repairPreferences",
        [&]
        {
            // count(*) yields a row even when nothing matches, so step() has a result to read for
            // a missing key too.
            SqliteWrap::Statement exists = db_.prepare("SELECT count(*) FROM preferences WHERE key = ?;");
            for (const DefaultRow& row : defaults)
            {
                exists.bindInt(1, row.key);
                const bool missing = exists.step().getInt64(0) == 0;
                exists.reset();
                if (!missing)
                    continue;
                // Logged regardless of `report`: on a first start initPreferencesDB has just
                // written all these rows, so this is not reached then.
                consoleWarn("preferences.db has no row " + std::to_string(row.key) +
                            "; it is written with its default.");
                db_.prepare("INSERT INTO preferences (key, value) VALUES (?, ?);")
                    .bindInt(1, row.key)
                    .bindText(2, row.value)
                    .exec();
            }
            exists.finalize();

            // A current repository that is being deleted stays: its deletion was cut short by the switch
            // that made it current (earlier versions allowed that).
            db_.exec("UPDATE dataRepos SET toDelete = 0 WHERE toDelete != 0 AND dataRepo_id IN (SELECT current FROM "
                     "dataRepo);");
            // The join counts nothing when dataRepo is empty, when current is NULL, or when it
            // names an id without a row, such as 4 in a list of 1 to 3. All three cases are
            // repaired alike.
            const bool currentListed =
                db_.prepare("SELECT count(*) FROM dataRepo, dataRepos WHERE dataRepos.dataRepo_id = dataRepo.current;")
                    .step()
                    .getInt64(0) > 0;
            if (!currentListed)
            {
                if (report)
                    consoleWarn(
                        "preferences.db names no listed current data repository; a default one is made current.");
                // Leaves no current repository until readPreferencesDB calls createDefaultDataRepo
                // on the strength of the returned true.
                db_.exec("DELETE FROM dataRepo;");
            }
            return !currentListed;
        });
}

void Preferences::initPreferencesDB()
{
    std::lock_guard lock(lock_);
    try
    {
        // Built under another name and renamed into place whole: a start killed half-way leaves no file that
        // the next start would take for a finished one.
        databaseFile::create(dbPath_,
                             [](SqliteWrap::Database& db)
                             {
                                 // Tables, rows and user_version take effect together at the
                                 // commit; SQLite includes the user_version change in the
                                 // transaction.
                                 SqliteWrap::Transaction transaction = db.transaction();
                                 db.exec(createPreferencesSql);
                                 SqliteWrap::Statement insert =
                                     db.prepare("INSERT INTO preferences (key, value) VALUES (?, ?);");
                                 insert.bindInt(1, LogNumberKey).bindInt(2, 0).exec();
                                 insert.reset();
                                 insert.bindInt(1, RunningKey).bindBool(2, false).exec();
                                 insert.reset();
                                 insert.bindInt(1, FrontendSettingsKey).bindText(2, defaultSettingsDocument).exec();
                                 insert.reset();
                                 insert.bindInt(1, VersionKey).bindText(2, versionText).exec();
                                 insert.reset();
                                 insert.bindInt(1, NtripSettingsKey).bindText(2, "{}").exec();
                                 insert.finalize();
                                 db.exec(createDataReposSql);
                                 // Both repository tables are left empty. repairPreferences then
                                 // finds no current repository, which is how a first start gets
                                 // its default one.
                                 db.exec(createDataRepoSql);
                                 db.exec("PRAGMA user_version = " + std::to_string(schemaVersion) + ";");
                                 transaction.commit();
                             });
    }
    catch (const SqliteWrap::Error& error)
    {
        databaseFailure("Preferences::initPreferencesDB", error);
    }
}

// Uses db_ as it is, without a Connection of its own, so the database must already be open. A file
// whose user_version was never set gives 0.
int Preferences::storedSchema()
{
    std::lock_guard lock(lock_);
    return guarded("Preferences::storedSchema", [&] { return db_.prepare("PRAGMA user_version;").step().getInt(0); });
}

// With logNumber_ 3 and the prefix "debug_log_" the name is debug_log_3.txt. Unless deleteExisting
// is set, the file of the run that last had this number may still be there. A failing check or
// removal throws a filesystem error.
fs::path Preferences::logPath(const std::string& prefix, bool deleteExisting) const
{
    fs::path path = appDataFolder_ / (prefix + std::to_string(logNumber_) + ".txt");
    if (deleteExisting && fs::exists(path))
        fs::remove(path);
    return path;
}

fs::path Preferences::debugLogPath(bool deleteExisting) const
{
    return logPath("debug_log_", deleteExisting);
}

fs::path Preferences::consoleLogPath(bool deleteExisting) const
{
    return logPath("console_log_", deleteExisting);
}

// The folder is read from the database once and then served from currentFolder_. Code that makes
// another repository current must also clear or replace that member, or callers keep getting the
// old folder.
fs::path Preferences::dataRepositoryDirPath()
{
    std::lock_guard lock(lock_);
    if (!currentFolder_.empty())
        return currentFolder_;
    guarded("Preferences::dataRepositoryDirPath",
            [&]
            {
                // Declared before the query so that it is destroyed after it: the statement is
                // gone by the time the connection closes. The other operations keep the same
                // order.
                Connection connection(*this);
                SqliteWrap::Statement query = db_.prepare(
                    "SELECT dataRepos.path FROM dataRepos, dataRepo WHERE dataRepos.dataRepo_id = dataRepo.current;");
                // Assigned only once the row has been read, so a failure leaves the member empty
                // and the next call asks the database again.
                currentFolder_ = fs::path(query.step().getString(0));
            });
    return currentFolder_;
}

void Preferences::shutdown()
{
    // Set before waiting for the lock, so other threads see it even while a long operation still
    // holds the preferences.
    frontendBusy = true;
    std::lock_guard lock(lock_);
    try
    {
        guarded("Preferences::shutdown",
                [&]
                {
                    // Held around both writes, so the used-time update works on this open
                    // connection instead of opening its own.
                    Connection connection(*this);
                    updateCurrentDataRepoUsedTime();
                    db_.prepare(updateSettingSql).bindBool(1, false).bindInt(2, RunningKey).exec();
                });
    }
    catch (const ApiCallHandler::Error& error)
    {
        // A full disk: the last use of the repository is not stored, which nothing depends on.
        consoleError(error.what());
    }
}

// Expects the row to exist, which repairPreferences ensures at the start. `operation` only names
// the caller in a failure message.
std::string Preferences::readSetting(Key key, const char* operation)
{
    std::lock_guard lock(lock_);
    return guarded(operation,
                   [&]
                   {
                       Connection connection(*this);
                       SqliteWrap::Statement query = db_.prepare("SELECT value from preferences WHERE key = ?;");
                       query.bindInt(1, key);
                       return query.step().getString(0);
                   });
}

// Replaces the whole value. If the disk is full after the start, the error is thrown to the caller
// and the old value stays.
void Preferences::writeSetting(Key key, const std::string& value, const char* operation)
{
    std::lock_guard lock(lock_);
    guarded(operation,
            [&]
            {
                Connection connection(*this);
                db_.prepare(updateSettingSql).bindText(1, value).bindInt(2, key).exec();
            });
}

std::string Preferences::getFrontendSettings()
{
    return readSetting(FrontendSettingsKey, "Preferences::getFrontendSettings");
}

// Does not look at the text; the frontendSettings route has put it through requirePageDocument
// before it gets here.
void Preferences::setFrontendSettings(const std::string& settings)
{
    writeSetting(FrontendSettingsKey, settings, "Preferences::setFrontendSettings");
}

std::string Preferences::getNTRIPSettings()
{
    return readSetting(NtripSettingsKey, "Preferences::getNTRIPSettings");
}

// The text is stored as given, so checking its form is up to the caller.
void Preferences::setNTRIPSettings(const std::string& settings)
{
    writeSetting(NtripSettingsKey, settings, "Preferences::setNTRIPSettings");
}

} // namespace Quennix
