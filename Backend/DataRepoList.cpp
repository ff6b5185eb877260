// The data repository list of the preferences store: listing, switching, adding, importing, relocating and
// deleting repositories, and the default repository. The rows live in the tables dataRepos and dataRepo of
// "preferences.db"; see Preferences.h for the life of a row and the locks.
#include "Backend/Preferences.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/PreferencesConnection.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/repository/StoreFailure.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <optional>
#include <string_view>
#include <thread>

namespace fs = boost::filesystem;

namespace Quennix
{

namespace
{

constexpr const char* insertDataRepoSql = "INSERT INTO dataRepos (name, path) VALUES (?,?);";
// The files of a data repository; anything else in its folder belongs to someone else.
const char* const repositoryFiles[] = {"dataRepo.db",      "dataRepo.db-journal", "dataRepo.db-wal",
                                       "dataRepo.db-shm",  "dataRepo.db.new",     "dataRepo.db.new-journal",
                                       ".quennix-creating", ".quennix-lock"};
constexpr const char* repositorySensorsFolder = "sensors";
// Lies in a new repository's folder from its creation until its row is written.
constexpr const char* creationMarker = ".quennix-creating";
// The longest name a folder can have on the file systems the program runs on.
constexpr std::size_t maxNameBytes = 255;

// The blanks a name loses at either end, in UTF-8: the ones the page's trim() takes off too (ASCII white space,
// the no-break and other Unicode spaces, the line and paragraph separators, the byte-order mark).
constexpr std::string_view blanks[] = {
    " ",            "\t",           "\n",           "\v",           "\f",           "\r",           "\xC2\xA0",
    "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};

// Names that differ only in blanks at either end read the same in the page's table and dialogs.
std::string trimBlanks(std::string_view text)
{
    for (bool trimmed = true; trimmed && !text.empty();)
    {
        trimmed = false;
        for (std::string_view blank : blanks)
        {
            if (text.substr(0, blank.size()) == blank)
                text.remove_prefix(blank.size());
            else if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank)
                text.remove_suffix(blank.size());
            else
                continue;
            trimmed = true;
        }
    }
    return std::string(text);
}

void requireName(const std::string& name)
{
    if (name.empty())
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name must not be empty string.");
    if (name.size() > maxNameBytes)
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name is longer than " +
                                                   std::to_string(maxNameBytes) + " bytes.");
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

// Folders no repository may be made in: the system's own, and the root itself.
const char* const systemFolders[] = {"/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
                                     "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr"};
// Removable media are mounted here on some systems.
constexpr const char* removableMediaFolder = "/run/media";

// True when the folder (not a link) holds exactly the one file.
bool holdsOnly(const fs::path& folder, const fs::path& file)
{
    boost::system::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::directory_file)
        return false;
    int entries = 0;
    bool found = false;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        ++entries;
        found = found || it->path() == file;
    }
    return !error && entries == 1 && found;
}

bool isWithin(const fs::path& path, const fs::path& folder)
{
    const std::string text = path.string();
    const std::string prefix = folder.string();
    return text == prefix || (text.starts_with(prefix) && text[prefix.size()] == '/');
}

bool isSystemFolder(const fs::path& folder)
{
    if (folder == "/")
        return true;
    if (isWithin(folder, removableMediaFolder))
        return false;
    for (const char* system : systemFolders)
        if (isWithin(folder, system))
            return true;
    return false;
}

ApiCallHandler::Error_NotFound unknownRepository(std::int32_t id)
{
    return ApiCallHandler::Error_NotFound(0, "Data Repository " + std::to_string(id) + " does not exist.");
}

} // namespace

fs::path Preferences::canonicalFolder(const fs::path& folder)
{
    boost::system::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    fs::path resolved = fs::weakly_canonical(error ? folder : absolute, error);
    if (error)
        resolved = absolute;
    std::string text = resolved.lexically_normal().string();
    // "/a/b/" normalises to "/a/b/." here; either way the folder is "/a/b".
    while (text.size() > 1 && (text.ends_with('/') || text.ends_with("/.")))
        text.erase(text.size() - (text.ends_with('/') ? 1 : 2));
    return text;
}

std::optional<Preferences::DataRepoInfo> Preferences::findDataRepo(std::int32_t id)
{
    for (DataRepoInfo& repository : getDataRepos())
        if (repository.id == id)
            return std::move(repository);
    return std::nullopt;
}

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

void Preferences::checkSwitchTarget(std::int32_t id)
{
    std::lock_guard lock(lock_);
    const std::optional<DataRepoInfo> repository = findDataRepo(id);
    if (!repository)
        throw unknownRepository(id);
    // Its folder is going away: a repository being deleted never becomes current again.
    if (repository->toDelete)
        throw ApiCallHandler::Error_TargetLocked("Data Repository " + std::to_string(id) + " is being deleted.");
}

std::int32_t Preferences::switchDataRepo(std::int32_t id)
{
    std::lock_guard lock(lock_);
    Connection connection(*this);
    checkSwitchTarget(id);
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

void Preferences::checkNameAndPathFree(const std::string& name, const std::string& path, std::int32_t exceptId)
{
    const std::vector<DataRepoInfo> repositories = getDataRepos();
    // Trimmed on both sides: a row written before names were trimmed may still carry blanks.
    for (const DataRepoInfo& repository : repositories)
        if (!name.empty() && trimBlanks(repository.name) == name)
            throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name (" + name + ") already in use.");
    // By folder, not by text: "/data/lab", "/data/lab/" and "/data/x/../lab" are one repository.
    const fs::path folder = canonicalFolder(path);
    for (const DataRepoInfo& repository : repositories)
        if (repository.id != exceptId && canonicalFolder(repository.path) == folder)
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

void Preferences::checkRootFolder(const fs::path& root)
{
    // A relative root would land wherever the program happened to be started.
    if (!root.is_absolute())
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must be an absolute path.");
    boost::system::error_code error;
    if (!fs::exists(root, error))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must exist on disk.");
    if (!fs::is_directory(root, error))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must be a folder.");
    if (isSystemFolder(canonicalFolder(root)))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path (" + root.string() +
                                                   ") is a system folder.");
    if (::access(root.c_str(), W_OK | X_OK) != 0)
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path (" + root.string() +
                                                   ") is not writable.");
}

std::int32_t Preferences::addDataRepo(const std::string& requestedName, const fs::path& root)
{
    const bool defaultRoot = root == defaultRootPath();
    const fs::path base = defaultRoot ? appDataFolder_ : root;
    const std::string name = trimBlanks(requestedName);
    requireName(name);
    // The name becomes one folder below the root, nothing else.
    if (isUnfitFolderName(name))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository name (" + name +
                                                   ") is not a valid folder name.");
    if (defaultRoot)
    {
        if (!fs::exists(base))
            throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must exist on disk.");
    }
    else
        checkRootFolder(base);
    const fs::path folder = canonicalFolder(base) / name;

    std::lock_guard lock(lock_);
    Connection connection(*this);
    checkNameAndPathFree(name, folder.string());
    boost::system::error_code error;
    const fs::path marker = folder / creationMarker;
    if (fs::exists(fs::symlink_status(folder, error)))
    {
        // A creation cut short (the program killed before the row was written) leaves the folder with only
        // its marker: it is taken over rather than blocking the name for good.
        if (!holdsOnly(folder, marker))
            throw ApiCallHandler::Error_InvalidXdrData("Requested data repository path (" + folder.string() +
                                                       ") already exists.");
        consoleInfo("Data repository folder " + folder.string() +
                    " was left by an interrupted creation; it is "
                    "taken over.");
    }
    else if (!createDirectories(folder) || !fs::ofstream(marker))
        throw ApiCallHandler::Error_Filesystem("Failed to create requested data repository path: " + folder.string() +
                                               ".");
    std::int32_t id = 0;
    try
    {
        id = insertDataRepo(name, folder.string(), "Preferences::addDataRepo");
    }
    catch (const ApiCallHandler::Error&)
    {
        // Refused for a full disk: nothing of the repository stays (the folder only if it is empty).
        fs::remove(marker, error);
        fs::remove(folder, error);
        throw;
    }
    fs::remove(marker, error);
    return id;
}

void Preferences::checkRepositoryFolder(const fs::path& folder)
{
    if (folder.empty())
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository path must not be empty string.");
    if (!folder.is_absolute())
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository path must be an absolute path.");
    if (!fs::exists(folder))
        throw ApiCallHandler::Error_InvalidXdrData("Requested data repository root path must exist on disk.");
    if (!fs::exists(folder / "dataRepo.db"))
        throw ApiCallHandler::Error_Filesystem("Requested data repository root path must have existing repository.");
    // The program writes to this file: a link could point it at any file the user may write.
    boost::system::error_code error;
    if (fs::symlink_status(folder / "dataRepo.db", error).type() != fs::regular_file)
        throw ApiCallHandler::Error_Filesystem("Requested data repository database (" +
                                               (folder / "dataRepo.db").string() + ") is not a regular file.");
}

int Preferences::readRepositorySchema(const fs::path& folder)
{
    int schema = 0;
    try
    {
        std::lock_guard repositoryLock(DeviceRepo::instance().dbLock());
        SqliteWrap::Database candidate;
        candidate.open((folder / "dataRepo.db").string(), SqliteWrap::openReadWrite);
        schema = candidate.prepare("PRAGMA user_version;").step().getInt(0);
        // A database without the settings table is none of a repository.
        candidate.prepare("SELECT value FROM settings WHERE ROWID = 4;").tryStep();
    }
    catch (const SqliteWrap::Error& error)
    {
        // Checked before it is listed: a file that is no repository would end the program at its first init.
        logIfDeveloperMode("Database Failure in Preferences::readRepositorySchema : " + std::string(error.what()));
        throw ApiCallHandler::Error_Filesystem(
            storeFailure::text(storeFailure::Store::repositoryToImport, folder / "dataRepo.db", error));
    }
    return schema;
}

void Preferences::refuseNewerRepository(int schema)
{
    // An older one is listed: the database update utility may convert it when it opens.
    if (schema > DeviceRepo::schemaVersion)
        throw ApiCallHandler::Error_InvalidXdrData(storeFailure::importVersionText(schema, DeviceRepo::schemaVersion));
}

std::int32_t Preferences::importDataRepo(const std::string& requestedName, const fs::path& folder)
{
    checkRepositoryFolder(folder);
    const std::string name = trimBlanks(requestedName);
    requireName(name);

    const int schema = readRepositorySchema(folder);

    const fs::path canonical = canonicalFolder(folder);
    std::lock_guard lock(lock_);
    Connection connection(*this);
    checkNameAndPathFree(name, canonical.string());
    refuseNewerRepository(schema);
    return insertDataRepo(name, canonical.string(), "Preferences::importDataRepo");
}

void Preferences::updateDataRepo(std::int32_t id, const fs::path& folder)
{
    checkRepositoryFolder(folder);
    refuseNewerRepository(readRepositorySchema(folder));
    const fs::path canonical = canonicalFolder(folder);
    std::lock_guard lock(lock_);
    Connection connection(*this);
    if (!findDataRepo(id))
        throw unknownRepository(id);
    checkNameAndPathFree(std::string(), canonical.string(), id);
    guarded("Preferences::updateDataRepo",
            [&]
            {
                SqliteWrap::Transaction transaction = db_.transaction();
                db_.prepare("UPDATE dataRepos SET path = ? WHERE dataRepo_id = ?;")
                    .bindText(1, canonical.string())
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
        const std::optional<DataRepoInfo> repository = findDataRepo(id);
        if (!repository)
            throw unknownRepository(id);
        if (repository->toDelete)
            return id;
        const std::int32_t current = currentDataRepo();
        // The current repository by any other name is still the current repository.
        const std::optional<DataRepoInfo> currentRepository = findDataRepo(current);
        if (id == current ||
            (currentRepository && canonicalFolder(currentRepository->path) == canonicalFolder(repository->path)))
            throw ApiCallHandler::Error_TargetLocked("Cannot delete current active Data Repository.");
        guarded("Preferences::deleteDataRepo",
                [&]
                {
                    SqliteWrap::Transaction transaction = db_.transaction();
                    db_.prepare("UPDATE dataRepos SET toDelete = ? WHERE dataRepo_id = ?;")
                        .bindBool(1, true)
                        .bindInt(2, id)
                        .exec();
                    transaction.commit();
                });
    }
    deleteDataRepoFromDisk(id);
    return id;
}

void Preferences::deleteDataRepoFromDisk(std::int32_t id)
{
    fs::path folder;
    bool shared = false;
    {
        std::lock_guard lock(lock_);
        Connection connection(*this);
        const std::optional<DataRepoInfo> repository = findDataRepo(id);
        if (!repository)
            return;
        folder = repository->path;
        // Rows written before folders were compared canonically may share one: the files stay while another
        // listed repository uses them.
        const fs::path canonical = canonicalFolder(folder);
        for (const DataRepoInfo& other : getDataRepos())
            shared = shared || (other.id != id && !other.toDelete && canonicalFolder(other.path) == canonical);
    }
    {
        std::lock_guard count(deletionsLock_);
        ++runningDeletions_;
    }
    std::thread(
        [this, id, folder, shared]
        {
            setThreadName("Quennix: deleteRepo");
            deleteFromDisk(id, folder, !shared);
            std::lock_guard count(deletionsLock_);
            --runningDeletions_;
            deletionsDone_.notify_all();
        })
        .detach();
}

void Preferences::deleteFromDisk(std::int32_t id, const fs::path& folder, bool removeFiles)
{
    try
    {
        // Only what the repository wrote: the folder may be one the user picked, holding their own files too.
        if (removeFiles && fs::exists(folder))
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
    try
    {
        Connection connection(*this);
        SqliteWrap::Transaction transaction = db_.transaction();
        db_.prepare("DELETE FROM dataRepos WHERE dataRepo_id = ?;").bindInt(1, id).exec();
        transaction.commit();
    }
    catch (const SqliteWrap::Error& error)
    {
        // The row stays marked and the next start tries again; the files are gone already.
        consoleError(std::string("Database Failure in lambda deleteFromDatabase : ") + error.what());
    }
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
        const fs::path path = canonicalFolder(appDataFolder_ / candidate);
        bool taken = fs::exists(appDataFolder_ / candidate);
        for (const DataRepoInfo& repository : repositories)
            taken = taken || repository.name == candidate || canonicalFolder(repository.path) == path;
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
