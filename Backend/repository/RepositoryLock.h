// One program per data repository. A program that opens a repository holds a lock on the file ".quennix-lock"
// in its folder, beside the repository's own files, which the lock leaves as they are: every reader of those
// files reads them as before. The system releases the lock with the process however it ends, so a program
// that crashed leaves the file behind but never the lock. The file holds the holder's process id, for the
// message of a program that finds it held.
//
// The lock is an open file description's (flock): two opens of the file would exclude each other even in one
// process, so the locks of one folder in one process share one description.
#pragma once

#include <boost/filesystem/path.hpp>

#include <stdexcept>
#include <string>

namespace Quennix
{

class RepositoryLock
{
public:
    // Another program holds the lock; the text says which folder and which process.
    class InUse : public std::runtime_error
    {
    public:
        InUse(const boost::filesystem::path& folder, long holder);
        const boost::filesystem::path& folder() const { return folder_; }
        // This is the lock of `folder`, under any spelling of it.
        bool locks(const boost::filesystem::path& folder) const;
        long holder() const { return holder_; }

    private:
        boost::filesystem::path folder_;
        long holder_;
    };

    // Takes the lock of the repository in `folder`, or shares the one this program holds. Throws InUse when
    // another program holds it, and std::system_error when the file cannot be made or opened (a folder that
    // cannot be written). A file that a full disk has no room for leaves the repository unlocked.
    explicit RepositoryLock(const boost::filesystem::path& folder);
    ~RepositoryLock();
    RepositoryLock(RepositoryLock&& other) noexcept;
    RepositoryLock& operator=(RepositoryLock&& other) noexcept;
    RepositoryLock(const RepositoryLock&) = delete;
    RepositoryLock& operator=(const RepositoryLock&) = delete;

    const boost::filesystem::path& folder() const { return folder_; }
    // This is the lock of `folder`, under any spelling of it.
    bool locks(const boost::filesystem::path& folder) const;

    // Throws InUse when another program holds the lock of `folder`. A folder this program holds, one without
    // the file, or whose file cannot be read, is not in use.
    static void refuseIfHeldElsewhere(const boost::filesystem::path& folder);
    // This program holds the lock of `folder`.
    static bool heldHere(const boost::filesystem::path& folder);

    // What a start that finds the repository in use says: the folder, the holder and what to do.
    static std::string inUseAtStartText(const InUse& error);

    static constexpr const char* fileName = ".quennix-lock";

private:
    // refuseIfHeldElsewhere for a folder whose lock this program has not taken.
    static void refuseIfLocked(const boost::filesystem::path& folder);
    void release();

    boost::filesystem::path folder_;
    std::string key_; // the folder as the held set has it, fixed when taken
    bool held_ = false; // false for a repository opened unlocked, and once moved from
};

} // namespace Quennix
