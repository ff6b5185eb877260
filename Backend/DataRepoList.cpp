// The data repository list of the preferences store: listing, switching, adding, importing, relocating and
// deleting repositories, and the default repository. The rows live in the tables dataRepos and dataRepo of
// "preferences.db"; see Preferences.h for the life of a row and the locks.
#include "Backend/Preferences.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/PreferencesConnection.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceRepo.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include <locale>
#include <thread>

namespace fs = boost::filesystem;

namespace Quennix
{

using preferences::databaseFailure;
using preferences::guarded;

namespace
{

constexpr const char* insertDataRepoSql = "INSERT INTO dataRepos (name, path) VALUES (?,?);";
// Repositories of this program have schema version 36; 37 and above come from a newer one.
constexpr int newestRepositorySchema = 36;
// The files of a data repository; anything else in its folder belongs to someone else.
const char* const repositoryFiles[] = {"dataRepo.db", "dataRepo.db-journal", "dataRepo.db-wal", "dataRepo.db-shm"};
constexpr const char* repositorySensorsFolder = "sensors";

std::string trimTrailingSpace(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && std::isspace(text[end - 1], std::locale()))
        --end;
    return text.substr(0, end);
}

// A name that would not be exactly one folder below the root.
bool isUnfitFolderName(const std::string& name)
{
    if (name == "." || name == "..")
        return true;
    for (char c : name)
    {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

} // namespace

std::vector<Preferences::DataRepoInfo> Preferences::getDataRepos()
{
    std::lock_guard lock(lock_);
    return guarded("Preferences::getDataRepos",
                   [&]
                   {
                       Connection connection(*this);
                       std::vector<DataRepoInfo> repositories;
                       SqliteWrap::Statement query =
                           db_.prepare("SELECT dataRepo_id, name, path, creation, used, toDelete FROM dataRepos;");
                       while (query.tryStep().hasRow())
                       {
                           SqliteWrap::Row row = query.row();
                           DataRepoInfo info;
                           info.id = static_cast<std::int32_t>(row.getInt64(0));
                           info.name = row.getString(1);
                           info.path = row.getString(2);
                           info.creation = static_cast<std::int32_t>(row.getInt64(3));
                           info.used = static_cast<std::int32_t>(row.getInt64(4));
                           info.toDelete = row.getInt64(5) != 0;
                           repositories.push_back(std::move(info));
                       }
                       return repositories;
                   });
}

std::int32_t Preferences::currentDataRepo()
{
    std::lock_guard lock(lock_);
    Connection connection(*this);
    return guarded(
        "Preferences::currentDataRepo",
        [&] { return static_cast<std::int32_t>(db_.prepare("SELECT current FROM dataRepo;").step().getInt64(0)); });
}

void Preferences::updateCurrentDataRepoUsedTime()
{
    std::lock_guard lock(lock_);
    Connection connection(*this);
    guarded("Preferences::updateCurrentDataRepoUsedTime",
            [&]
            {
                SqliteWrap::Transaction transaction = db_.transaction();
                db_.exec("UPDATE dataRepos SET used = (strftime('%s', 'now')) WHERE dataRepo_id = (SELECT current FROM "
                         "dataRepo);");
                transaction.commit();
            });
}

std::int32_t Preferences::switchDataRepo(std::int32_t id)
{
    std::lock_guard lock(lock_);
    Connection connection(*this);
    updateCurrentDataRepoUsedTime();
    guarded("Preferences::switchDataRepo",
            [&]
            {
                SqliteWrap::Transaction transaction = db_.transaction();
                std::int64_t rows = db_.prepare("SELECT count(*) FROM dataRepo;").step().getInt64(0);
                if (rows != 0)
                    db_.prepare("UPDATE dataRepo SET current = ?;").bindInt(1, id).exec();
                else
                    db_.prepare("INSERT INTO dataRepo (current) VALUES (?);").bindInt(1, id).exec();
                SqliteWrap::Statement path =
                    db_.prepare("SELECT dataRepos.path FROM dataRepos WHERE dataRepos.dataRepo_id = ?;");
                path.bindInt(1, id);
                fs::path folder = path.step().getString(0);
                path.finalize();
                transaction.commit();
                currentFolder_ = folder;
            });
    updateCurrentDataRepoUsedTime();
    return id;
}

void Preferences::checkNameAndPathFree(const std::string& name, const std::string& path)
{
    SqliteWrap::Statement names = db_.prepare("SELECT Count(*) FROM dataRepos WHERE name = ?;");
    names.bindText(1, name);
    if (names.step().getInt64(0) > 0)
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name (" + name + ") already in use.");
    SqliteWrap::Statement paths = db_.prepare("SELECT Count(*) FROM dataRepos WHERE path = ?;");
    paths.bindText(1, path);
    if (paths.step().getInt64(0) > 0)
        throw ApiCallHandler::Error_InvalidXdrData("requested data repository path (" + path + ") already in use.");
}

std::int32_t Preferences::insertDataRepo(const std::string& name, const std::string& path, const char* operation)
{
    return guarded(operation,
                   [&]
                   {
                       SqliteWrap::Transaction transaction = db_.transaction();
                       db_.prepare(insertDataRepoSql).bindText(1, name).bindText(2, path).exec();
                       auto id = static_cast<std::int32_t>(db_.lastInsertRowId());
                       transaction.commit();
                       return id;
                   });
}

std::int32_t Preferences::addDataRepo(const std::string& name, const fs::path& root)
{
    const fs::path base = root == defaultRootPath() ? appDataFolder_ : root;
    const std::string folderName = trimTrailingSpace(name);
    const fs::path folder = base / folderName;
    if (name.empty())
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name must not be empty string.");
    // The name becomes one folder below the root, nothing else.
    if (isUnfitFolderName(folderName))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name (" + name +
                                                   ") is not a valid folder name.");
    if (!fs::exists(base))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must exist on disk.");

    std::lock_guard lock(lock_);
    Connection connection(*this);
    checkNameAndPathFree(name, folder.string());
    if (folderName.empty() || fs::exists(folder))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository path (" + folder.string() +
                                                   ") already exists.");
    if (!createDirectories(folder))
        throw ApiCallHandler::Error_Filesystem("Failed to create requested data repository path: " + folder.string() +
                                               ".");
    return insertDataRepo(name, folder.string(), "Preferences::addDataRepo");
}

void Preferences::checkRepositoryFolder(const fs::path& folder)
{
    if (folder.empty())
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository path must not be empty string.");
    if (!fs::exists(folder))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must exist on disk.");
    if (!fs::exists(folder / "dataRepo.db"))
        throw ApiCallHandler::Error_Filesystem("Requested data repository root path must have existing repository.");
}

std::int32_t Preferences::importDataRepo(const std::string& name, const fs::path& folder)
{
    checkRepositoryFolder(folder);

    int version = 0;
    std::string versionText;
    {
        std::lock_guard repositoryLock(DeviceRepo::instance().dbLock());
        SqliteWrap::Database candidate;
        candidate.open((folder / "dataRepo.db").string(), SqliteWrap::openReadWrite);
        version = guarded("DeviceRepo::checkDbSchema",
                          [&] { return candidate.prepare("PRAGMA user_version;").step().getInt(0); });
        SqliteWrap::Statement query = candidate.prepare("SELECT value FROM settings WHERE ROWID = 4;");
        SqliteWrap::Row row = query.step();
        versionText = row.isNull(0) ? "Db schema version " + std::to_string(version) : row.getString(0);
    }

    std::lock_guard lock(lock_);
    Connection connection(*this);
    checkNameAndPathFree(name, folder.string());
    if (version > newestRepositorySchema)
        throw ApiCallHandler::Error_InvalidXdrData("upgrade Quennix to version (" + versionText +
                                                   ") or higher to import this repository");
    return insertDataRepo(name, folder.string(), "Preferences::importDataRepo");
}

void Preferences::updateDataRepo(std::int32_t id, const fs::path& folder)
{
    checkRepositoryFolder(folder);
    std::lock_guard lock(lock_);
    Connection connection(*this);
    guarded("Preferences::updateDataRepo",
            [&]
            {
                SqliteWrap::Transaction transaction = db_.transaction();
                db_.prepare("UPDATE dataRepos SET path = ? WHERE dataRepo_id = ?;")
                    .bindText(1, folder.string())
                    .bindInt(2, id)
                    .exec();
                transaction.commit();
            });
}

std::int32_t Preferences::deleteDataRepo(std::int32_t id)
{
    {
        std::lock_guard lock(lock_);
        Connection connection(*this);
        bool isCurrent = guarded("Preferences::deleteDataRepo",
                                 [&]
                                 {
                                     SqliteWrap::Transaction transaction = db_.transaction();
                                     SqliteWrap::Statement current = db_.prepare("SELECT current FROM dataRepo;");
                                     SqliteWrap::Row row = current.step();
                                     if (!row.isNull(0) && row.getInt64(0) == id)
                                         return true;
                                     current.finalize();
                                     db_.prepare("UPDATE dataRepos SET toDelete = ? WHERE dataRepo_id = ?;")
                                         .bindBool(1, true)
                                         .bindInt(2, id)
                                         .exec();
                                     transaction.commit();
                                     return false;
                                 });
        if (isCurrent)
            throw ApiCallHandler::Error_TargetLocked("Cannot delete current active Data Repository.");
    }
    deleteDataRepoFromDisk(id);
    return id;
}

void Preferences::deleteDataRepoFromDisk(std::int32_t id)
{
    fs::path folder;
    {
        std::lock_guard lock(lock_);
        guarded("Preferences::deleteDataRepoFromDisk",
                [&]
                {
                    Connection connection(*this);
                    SqliteWrap::Statement query = db_.prepare("SELECT path FROM dataRepos WHERE dataRepo_id = ?;");
                    query.bindInt(1, id);
                    folder = query.step().getString(0);
                });
    }
    {
        std::lock_guard count(deletionsLock_);
        ++runningDeletions_;
    }
    std::thread(
        [this, id, folder]
        {
            setThreadName("Quennix: deleteRepo");
            deleteFromDisk(id, folder);
            std::lock_guard count(deletionsLock_);
            --runningDeletions_;
            deletionsDone_.notify_all();
        })
        .detach();
}

void Preferences::deleteFromDisk(std::int32_t id, const fs::path& folder)
{
    try
    {
        // Only what the repository wrote: the folder may be one the user picked, holding their own files too.
        if (fs::exists(folder))
        {
            for (const char* name : repositoryFiles)
                fs::remove(folder / name);
            fs::remove_all(folder / repositorySensorsFolder);
            if (fs::is_empty(folder))
                fs::remove(folder);
            else
            {
                std::string left;
                for (const fs::directory_entry& entry : fs::directory_iterator(folder))
                    left += (left.empty() ? "" : ", ") + entry.path().filename().string();
                consoleWarn("Data repository folder " + folder.string() + " kept, it holds files of others: " + left);
            }
        }
    }
    catch (const fs::filesystem_error& error)
    {
        showErrorMessage(std::string("Database Failure in deleteFromDisk process: ") + error.what());
        return;
    }
    deleteFromDatabase(id);
}

void Preferences::deleteFromDatabase(std::int32_t id)
{
    std::lock_guard lock(lock_);
    guarded("lambda deleteFromDatabase",
            [&]
            {
                Connection connection(*this);
                SqliteWrap::Transaction transaction = db_.transaction();
                db_.prepare("DELETE FROM dataRepos WHERE dataRepo_id = ?;").bindInt(1, id).exec();
                transaction.commit();
            });
}

void Preferences::waitForDeletions()
{
    std::unique_lock count(deletionsLock_);
    deletionsDone_.wait(count, [this] { return runningDeletions_ == 0; });
}

std::string Preferences::defaultDataRepoName()
{
    const std::string base = "Default Data Repository";
    std::vector<DataRepoInfo> repositories = getDataRepos();
    for (unsigned counter = 0;; ++counter)
    {
        std::string candidate = counter == 0 ? base : base + " " + std::to_string(counter);
        std::string path = (appDataFolder_ / candidate).string();
        bool taken = fs::exists(appDataFolder_ / candidate);
        for (const DataRepoInfo& repository : repositories)
            taken = taken || repository.name == candidate || repository.path == path;
        if (!taken)
            return candidate;
    }
}

void Preferences::createDefaultDataRepo()
{
    std::lock_guard lock(lock_);
    guarded("Preferences::createDefaultDataRepo",
            [&]
            {
                Connection connection(*this);
                std::int32_t id = addDataRepo(defaultDataRepoName(), appDataFolder_);
                switchDataRepo(id);
            });
}

} // namespace Quennix
