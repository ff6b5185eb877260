// The program-wide preferences: "preferences.db" in the program's folder (log number, running flag, the page's
// settings, the NTRIP settings) and the list of data repositories with the current one. It also fixes the
// process-wide locale and hands out the program's folders and log-file paths.
//
// The one connection is opened and closed inside each operation (an operation called from another reuses the
// open one), under one recursive lock. Every database failure is fatal: error box, exit code 1.
//
// Lock order: the device repository's database lock (DeviceRepo.h) comes before the preferences lock. The
// repository holds its database lock when it asks for the current repository's folder (dataRepositoryDirPath,
// createDefaultDataRepo); no operation here takes the repository's database lock while it holds the
// preferences lock: importDataRepo reads the candidate repository under the database lock alone and takes the
// preferences lock only after it has released it. Repository deletion threads take the preferences lock alone.
//
// Life of a data repository row:
//   created (addDataRepo, importDataRepo) --(switchDataRepo)--> current --(switchDataRepo to another)--> listed
//   listed --(deleteDataRepo)--> marked toDelete --(deletion thread: files gone)--> row removed
//   marked toDelete --(removal failed)--> stays marked; readPreferencesDB retries at the next start
// A marked row never becomes current again, and the current repository's folder is never deleted, under
// whatever text another row names it: folders are stored and compared in their canonical form.
#pragma once

#include "Backend/repository/SqliteWrap.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <locale>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quennix
{

class Preferences
{
public:
    // Numbers formatted through the global locale get no thousands separators.
    class LocaleNoSeperator : public std::numpunct<char>
    {
    protected:
        std::string do_grouping() const override { return ""; }
    };

    struct DataRepoInfo
    {
        std::int32_t id = 0;
        std::string name;
        std::string path;
        std::int32_t creation = 0;
        std::int32_t used = 0;
        bool toDelete = false;
    };

    // The rows of the table preferences, by key.
    enum Key : int
    {
        LogNumberKey = 1,        // the log number of the next run, 0 to 9
        RunningKey = 2,          // true while the program runs, false after a clean shut-down
        FrontendSettingsKey = 3, // the page's settings document
        VersionKey = 4,          // the version of the program that created the file
        NtripSettingsKey = 5,    // the NTRIP client's settings document
    };

    static constexpr int schemaVersion = 9;
    static constexpr const char* defaultSettingsDocument =
        R"({"developerModeActive":false,"lastActiveTab":"home-link","reconnectCumulix":false,"theme":"skin-vantor"})";

    // The program's one instance, created on first use.
    static Preferences& instance();

    // Opens or creates "preferences.db" in the user's program folder. Tests make their own instances.
    Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;
    // Waits for running repository deletions.
    ~Preferences();

    std::string cachePath() const { return cacheFolder_.string(); }
    const boost::filesystem::path& applicationDataPath() const { return appDataFolder_; }
    unsigned logNumber() const { return logNumber_; }
    boost::filesystem::path debugLogPath(bool deleteExisting) const;
    boost::filesystem::path consoleLogPath(bool deleteExisting) const;

    boost::filesystem::path dataRepositoryDirPath();
    void shutdown();

    std::string getFrontendSettings();
    void setFrontendSettings(const std::string& settings);
    std::string getNTRIPSettings();
    void setNTRIPSettings(const std::string& settings);

    // The data repository list.
    std::vector<DataRepoInfo> getDataRepos();
    std::int32_t currentDataRepo();
    // Throws 404 for an id no repository has, and 503-002 for a repository being deleted.
    void checkSwitchTarget(std::int32_t id);
    std::int32_t switchDataRepo(std::int32_t id);
    void updateCurrentDataRepoUsedTime();
    // Both store the name without blanks at either end and refuse one that is empty then or listed already.
    std::int32_t addDataRepo(const std::string& name, const boost::filesystem::path& root);
    std::int32_t importDataRepo(const std::string& name, const boost::filesystem::path& folder);
    void updateDataRepo(std::int32_t id, const boost::filesystem::path& folder);
    std::int32_t deleteDataRepo(std::int32_t id);
    void deleteDataRepoFromDisk(std::int32_t id);
    void createDefaultDataRepo();
    std::string defaultDataRepoName();
    // The folder as repositories are stored and compared: absolute, links resolved, no "." or "..", no
    // trailing separator.
    static boost::filesystem::path canonicalFolder(const boost::filesystem::path& folder);
    // The root that stands for the program folder in addDataRepo.
    static boost::filesystem::path defaultRootPath() { return "<:>Default<:>"; }

    // Blocks until every background repository deletion has ended (tests and shut-down).
    void waitForDeletions();

    // True from construction; cleared by the page's frontendContinue, set again by shutdown.
    std::atomic<bool> frontendBusy{true};

private:
    class Connection; // PreferencesConnection.h

    // A database failure is fatal, the message naming the file and what the user can do about it; after the
    // start, a full disk throws Error_Filesystem (403-001) instead.
    [[noreturn]] void databaseFailure(const std::string& operation, const SqliteWrap::Error& error) const;
    // Runs work; a database failure in it is fatal with the operation's name (PreferencesConnection.h).
    template <class Work> auto guarded(const std::string& operation, Work&& work);

    void readPreferencesDB();
    void initPreferencesDB();
    int storedSchema();
    // An empty file beside preferences.db, made at the first start that finished: from then on the file
    // held a list of repositories.
    boost::filesystem::path listedMarker() const;
    // Whether preferences.db held a list of repositories before: the marker, or a repository database in
    // a folder of the program's own (for files of versions before the marker).
    bool repositoryListExisted() const;
    // Writes missing rows with their defaults and forgets a current repository that is not listed; true
    // when a default repository must be made current. `report` logs the repairs (not on a first start).
    bool repairPreferences(bool report);
    boost::filesystem::path logPath(const std::string& prefix, bool deleteExisting) const;
    std::string readSetting(Key key, const char* operation);
    void writeSetting(Key key, const std::string& value, const char* operation);
    std::optional<DataRepoInfo> findDataRepo(std::int32_t id);
    // Reads the repository's schema version under the device repository's database lock; a file that is no
    // repository database throws Error_Filesystem (403-001).
    int readRepositorySchema(const boost::filesystem::path& folder);
    // A schema newer than this program's throws Error_InvalidXdrData (400-007).
    static void refuseNewerRepository(int schema);
    void checkRootFolder(const boost::filesystem::path& root);
    void checkRepositoryFolder(const boost::filesystem::path& folder);
    // An empty name is not checked; the row `exceptId` may have the folder.
    void checkNameAndPathFree(const std::string& name, const std::string& path, std::int32_t exceptId = -1);
    std::int32_t insertDataRepo(const std::string& name, const std::string& path, const char* operation);
    void deleteFromDisk(std::int32_t id, const boost::filesystem::path& folder, bool removeFiles);
    void deleteFromDatabase(std::int32_t id);

    boost::filesystem::path appDataFolder_;
    boost::filesystem::path cacheFolder_;
    unsigned logNumber_ = 0;

    boost::filesystem::path dbPath_;
    // Set once the start has read the file: from then on a full disk refuses a change instead of ending.
    bool started_ = false;
    // Guards db_ and currentFolder_; operations nest under it.
    std::recursive_mutex lock_;
    SqliteWrap::Database db_;
    boost::filesystem::path currentFolder_;

    std::mutex deletionsLock_;
    std::condition_variable deletionsDone_;
    int runningDeletions_ = 0;
};

} // namespace Quennix
