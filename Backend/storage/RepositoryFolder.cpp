/*
 * Tells whether the open repository is still the one that was opened, and stops storing when it is
 * not. opened() records the identities of folder and database, keeps a descriptor of the folder
 * and starts a watch thread; closed() joins that thread and clears the record. The watch,
 * checkPresent() and createFolders() all judge through stateOf() and stop storing through
 * stopForState(). They share one Watch under its mutex, but copy what was opened and look at the
 * disk without the lock.
 */
#include "Backend/storage/RepositoryFolder.h"

#include "Backend/Console.h"
#include "Backend/Utils.h"
#include "Backend/storage/StorageFaults.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quennix
{

namespace
{

// The wait starts anew after each check, so checks lie a second plus their own duration apart.
constexpr std::chrono::seconds watchPeriod{1};

// An inode number is unique only within its device, so both are compared. A new folder made at the
// old path has another inode and does not pass for the old one.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// The folder or file at `path` now; errno set when there is none.
std::optional<Identity> identityOf(const boost::filesystem::path& path)
{
    struct stat status
    {
    };
    // stat follows links, so a repository opened through a symbolic link is known by its target,
    // and pointing the link elsewhere counts as another folder.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

// What the repository was when it opened.
struct Opened
{
    boost::filesystem::path folder;
    boost::filesystem::path database;
    Identity folderIdentity;
    Identity databaseIdentity;
};

struct Watch
{
    std::mutex mutex;
    // Empty while no repository is open; state(), checkPresent() and createFolders() then do no
    // checks.
    std::optional<Opened> opened;
    // The repository's folder, for making folders below it whatever its path has become.
    int folderFd = -1;
    std::function<void()> whenGone;
    std::thread thread;
    std::condition_variable wake;
    bool stopping = false;
};

// Never destroyed: writers may ask at exit.
Watch& watch()
{
    static Watch* instance = new Watch;
    return *instance;
}

// The state and what tells it.
std::pair<RepositoryFolder::State, std::string> stateOf(const Opened& opened)
{
    using State = RepositoryFolder::State;
    const std::optional<Identity> folder = identityOf(opened.folder);
    // errno is read before any other call can change it. Without access to the path nobody can
    // tell whether the folder moved, so this counts as not writable and not as gone.
    if (!folder && errno == EACCES)
        return {State::notWritable, "it cannot be reached: " + std::string(std::strerror(EACCES))};
    if (!folder || *folder != opened.folderIdentity)
        return {State::gone, opened.folder.string() + (folder ? " is another folder now" : " is not there")};
    const std::optional<Identity> database = identityOf(opened.database);
    if (!database || *database != opened.databaseIdentity)
        return {State::gone, opened.database.string() + (database ? " is another file now" : " is not there")};
    // Permissions are looked at only once both identities match, so they are those of the opened
    // repository and not of a replacement.
    const std::string reason = RepositoryFolder::notWritableReason(opened.folder);
    if (!reason.empty())
        return {State::notWritable, opened.folder.string() + ": " + reason};
    return {State::present, std::string()};
}

// Storing stops for what the state says; true when it did.
bool stopForState(const std::pair<RepositoryFolder::State, std::string>& state)
{
    switch (state.first)
    {
    case RepositoryFolder::State::present:
        return false;
    case RepositoryFolder::State::gone:
        StorageFaults::stopStoring(StorageFaults::Cause::gone, state.second);
        return true;
    case RepositoryFolder::State::notWritable:
        StorageFaults::stopStoring(StorageFaults::Cause::notWritable, state.second);
        return true;
    }
    return false;
}

void watchLoop()
{
    setThreadName("Quennix: repository watch");
    Watch& state = watch();
    std::unique_lock lock(state.mutex);
    // wait_for returns false when the second has passed, which runs a check, and true once
    // closed() has set stopping, which ends the loop.
    while (!state.wake.wait_for(lock, watchPeriod, [&] { return state.stopping; }))
    {
        // Always set here: opened() fills it before the thread can take the mutex, and closed()
        // clears it only after joining.
        const Opened opened = *state.opened;
        lock.unlock();
        const auto found = stateOf(opened);
        const bool stopped = stopForState(found);
        lock.lock();
        if (!stopped)
            continue;
        // Told once; storing stays stopped until a repository is opened.
        if (found.first == RepositoryFolder::State::gone && state.whenGone)
        {
            // Called without the mutex, so it may use state() or checkPresent(). It runs on the
            // thread that closed() joins, so it must not call closed() or opened() itself.
            const std::function<void()> whenGone = state.whenGone;
            lock.unlock();
            whenGone();
            lock.lock();
        }
        // Sleeps without a period until closed(); the loop condition then sees stopping and ends
        // the thread.
        state.wake.wait(lock, [&] { return state.stopping; });
    }
}

} // namespace

void RepositoryFolder::opened(const boost::filesystem::path& folder, const boost::filesystem::path& database,
                              std::function<void()> whenGone)
{
    // The earlier watch must be joined first: assigning to a std::thread that is still joinable
    // terminates the process.
    closed();
    const std::optional<Identity> folderIdentity = identityOf(folder);
    const std::optional<Identity> databaseIdentity = identityOf(database);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folderIdentity || !databaseIdentity || folderFd < 0)
    {
        // Opened a moment ago: nothing to watch if it is gone already; the next write tells.
        consoleError("The data repository " + folder.string() + " cannot be watched: " + std::strerror(errno));
        // One of the identities may be what failed, so the descriptor can be open here. The state
        // stays as closed() left it.
        if (folderFd >= 0)
            ::close(folderFd);
        return;
    }
    Watch& state = watch();
    std::lock_guard lock(state.mutex);
    state.opened = Opened{folder, database, *folderIdentity, *databaseIdentity};
    state.folderFd = folderFd;
    state.whenGone = std::move(whenGone);
    state.stopping = false;
    // Started last and under the mutex, so the loop's first lock waits until all fields are set.
    state.thread = std::thread(watchLoop);
}

void RepositoryFolder::closed()
{
    Watch& state = watch();
    std::thread thread;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        state.wake.notify_all();
        // Moved out under the lock but joined without it, because the loop needs the mutex to wake
        // and see stopping. After a second closed(), or without a watch, there is nothing to join.
        thread = std::move(state.thread);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(state.mutex);
    state.opened.reset();
    state.whenGone = nullptr;
    if (state.folderFd >= 0)
        ::close(state.folderFd);
    state.folderFd = -1;
}

RepositoryFolder::State RepositoryFolder::state()
{
    std::optional<Opened> opened;
    {
        std::lock_guard lock(watch().mutex);
        opened = watch().opened;
    }
    // Only reports; unlike checkPresent() it does not stop storing.
    return opened ? stateOf(*opened).first : State::present;
}

void RepositoryFolder::checkPresent()
{
    std::optional<Opened> opened;
    {
        std::lock_guard lock(watch().mutex);
        opened = watch().opened;
    }
    if (!opened)
        return;
    const auto found = stateOf(*opened);
    // A repository that is merely not writable passes, and the write itself then meets the error.
    if (found.first != State::gone)
        return;
    stopForState(found);
    throw Gone(opened->folder);
}

bool RepositoryFolder::createFolders(const boost::filesystem::path& folder)
{
    Watch& state = watch();
    std::optional<Opened> opened;
    {
        std::lock_guard lock(state.mutex);
        opened = state.opened;
    }
    // Worked out from the text of the paths alone. With /data/repo open, /data/repo/a/b gives
    // "a/b", /data/other gives "../other" and is made as asked, and /data/repo itself gives ".".
    const boost::filesystem::path below = opened ? folder.lexically_relative(opened->folder) : folder;
    if (!opened || below.empty() || *below.begin() == "..")
        return createDirectories(folder);
    if (const auto found = stateOf(*opened); found.first == State::gone)
    {
        stopForState(found);
        return false;
    }
    // Each step below the folder that was opened, wherever it is now: nothing is made at its old path.
    std::lock_guard lock(state.mutex);
    // The mutex is held through the whole walk so closed() cannot close the descriptor meanwhile.
    // If it ran since the copy above, the descriptor is -1.
    if (state.folderFd < 0)
        return false;
    // A duplicate, since each step closes the descriptor it came from and the stored one must stay
    // open.
    int at = ::dup(state.folderFd);
    for (const boost::filesystem::path& part : below)
    {
        if (at < 0)
            return false;
        if (part == ".")
            continue;
        // A folder that exists already is fine, also when another thread has just made it.
        if (::mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST)
        {
            // The caller reports errno.
            const int error = errno;
            ::close(at);
            errno = error;
            return false;
        }
        // Fails on a file or a symbolic link of that name, so the walk cannot leave the
        // repository. The -1 is caught at the next step, or after the loop for the last part.
        const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    if (at < 0)
        return false;
    ::close(at);
    return true;
}

std::string RepositoryFolder::notWritableReason(const boost::filesystem::path& folder)
{
    // The folder is checked before the database, and the first refusal gives the text, such as
    // "Permission denied" for EACCES. Other errors, such as a missing file, are not a matter of
    // writing and leave the reason empty.
    for (const boost::filesystem::path& path : {folder, folder / "dataRepo.db"})
        if (::access(path.c_str(), W_OK) != 0 && isNotWritableNumber(errno))
            return std::strerror(errno);
    return std::string();
}

bool RepositoryFolder::isNotWritableNumber(int errorNumber)
{
    // Other failed writes are left out, such as ENOSPC from a full disk, since changing
    // permissions would not cure them.
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
}

std::string RepositoryFolder::notWritableText(const boost::filesystem::path& folder, const std::string& reason)
{
    return "Quennix cannot store into the data repository folder " + folder.string() + ": it cannot be written (" +
           reason +
           "). To go on, make the folder and everything in it writable for your user again (a folder made "
           "immutable: chattr -R -i " +
           folder.string() +
           ", as root), or move the folder elsewhere to start with a new, empty data repository; then start "
           "Quennix again.";
}

} // namespace Quennix
