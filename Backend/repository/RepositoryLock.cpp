#include "Backend/repository/RepositoryLock.h"

#include "Backend/Preferences.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Quennix
{

namespace
{

// The folders whose locks this process holds, in the form key() gives: the descriptor of the locked file,
// open while any lock of the folder lives, and how many locks share it.
struct Held
{
    struct Entry
    {
        int fd = -1;
        int count = 0;
    };
    std::mutex lock;
    std::map<std::string, Entry> folders;
};

Held& held()
{
    static Held* instance = new Held;
    return *instance;
}

// One folder under every spelling, as the repository list compares them.
std::string key(const fs::path& folder)
{
    return Preferences::canonicalFolder(folder).string();
}

// The process id the holder wrote, 0 when the file does not tell.
long holderOf(int fd)
{
    char text[32] = {};
    const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
    return count > 0 ? std::strtol(text, nullptr, 10) : 0;
}

[[noreturn]] void fail(int errorNumber, const fs::path& file)
{
    throw std::system_error(errorNumber, std::generic_category(), "cannot open " + file.string());
}

} // namespace

RepositoryLock::InUse::InUse(const fs::path& folder, long holder)
    : std::runtime_error("the data repository " + folder.string() + " is open in another Quennix program" +
                         (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string())),
      folder_(folder), holder_(holder)
{
}

RepositoryLock::RepositoryLock(const fs::path& folder) : folder_(folder), key_(key(folder))
{
    // A folder this program holds already (a switch's target while the repository opens) shares that lock:
    // the program must never find itself in its own way.
    std::lock_guard lock(held().lock);
    if (const auto found = held().folders.find(key_); found != held().folders.end())
    {
        ++found->second.count;
        held_ = true;
        return;
    }
    const fs::path file = folder / fileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        const int error = errno;
        // Held by a program that could write it then, whatever this one may do.
        refuseIfLocked(folder);
        // A repository of a version before the lock, on a full disk, has no room for the file: it opens
        // unlocked rather than not at all (storing into it has stopped anyway).
        if (error == ENOSPC || error == EDQUOT)
            return;
        fail(error, file);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        const long holder = holderOf(fd);
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw InUse(folder, holder);
        fail(error, file);
    }
    // Only for the message of another program: a file that cannot be written still locks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
        ::ftruncate(fd, 0);
    held().folders[key_] = {fd, 1};
    held_ = true;
}

RepositoryLock::~RepositoryLock()
{
    release();
}

RepositoryLock::RepositoryLock(RepositoryLock&& other) noexcept
    : folder_(std::move(other.folder_)), key_(std::move(other.key_)), held_(other.held_)
{
    other.held_ = false;
}

RepositoryLock& RepositoryLock::operator=(RepositoryLock&& other) noexcept
{
    if (this != &other)
    {
        release();
        folder_ = std::move(other.folder_);
        key_ = std::move(other.key_);
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

void RepositoryLock::release()
{
    if (!held_)
        return;
    held_ = false;
    std::lock_guard lock(held().lock);
    // The file stays: removing it could take it from under a program that opened it a moment ago.
    if (const auto found = held().folders.find(key_); found != held().folders.end() && --found->second.count == 0)
    {
        ::close(found->second.fd);
        held().folders.erase(found);
    }
}

bool RepositoryLock::locks(const fs::path& folder) const
{
    return key_ == key(folder);
}

bool RepositoryLock::heldHere(const fs::path& folder)
{
    std::lock_guard lock(held().lock);
    return held().folders.count(key(folder)) != 0;
}

void RepositoryLock::refuseIfHeldElsewhere(const fs::path& folder)
{
    if (!heldHere(folder))
        refuseIfLocked(folder);
}

void RepositoryLock::refuseIfLocked(const fs::path& folder)
{
    const int fd = ::open((folder / fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        const long holder = holderOf(fd);
        ::close(fd);
        throw InUse(folder, holder);
    }
    ::close(fd);
}

std::string RepositoryLock::inUseAtStartText(const InUse& error)
{
    return "Quennix cannot open the data repository " + error.folder().string() + ": another Quennix program" +
           (error.holder() > 0 ? " (process " + std::to_string(error.holder()) + ")" : std::string()) +
           " has it open, and a data repository is used by one program at a time. To go on, close that program, "
           "or start this one with data repositories of its own (set XDG_DATA_HOME to another folder); then "
           "start Quennix again.";
}

} // namespace Quennix
