// The open data repository's folder as storing knows it: which folder it is, by the device and inode of the
// folder and of its database, not by its path. A folder or database that is moved, renamed, deleted or
// replaced while the program runs is found by a watch every second and before every level-file write, and
// stops storing with one notice (StorageFaults.h); nothing is made at the old path from then on, since
// storing makes folders only below the repository's own, and only while it is there. A folder that cannot
// be written any more stops storing too.
//
// States: closed --(opened)--> present --(moved, deleted, replaced)--> gone
//                               present <--> notWritable (as the folder's permissions say)
//         any --(closed)--> closed
#pragma once

#include <boost/filesystem/path.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace Quennix
{

class RepositoryFolder
{
public:
    enum class State
    {
        present, // or no repository open
        notWritable,
        gone,
    };

    // A write that was not tried: the repository is gone.
    class Gone : public std::runtime_error
    {
    public:
        explicit Gone(const boost::filesystem::path& folder)
            : std::runtime_error("the data repository folder " + folder.string() + " is gone")
        {
        }
    };

    // The repository in `folder` with its database `database` is open: from now on storing knows them, and
    // a watch looks at them every second. `whenGone` runs once, on the watch's thread, when they are gone.
    static void opened(const boost::filesystem::path& folder, const boost::filesystem::path& database,
                       std::function<void()> whenGone = {});
    // Nothing is watched; folders are made as asked.
    static void closed();

    // What the folder and database are now (present while no repository is open).
    static State state();
    // Before a write into the repository: a repository that is gone stops storing and throws Gone.
    static void checkPresent();
    // Makes `folder` and the folders between it and the repository's, never the repository's folder or one
    // above it: a repository that is gone stops storing instead (false). Outside an open repository it is
    // made as asked. False when it could not be made.
    static bool createFolders(const boost::filesystem::path& folder);

    // Why `folder` cannot be written ("Operation not permitted"), or empty when it can.
    static std::string notWritableReason(const boost::filesystem::path& folder);
    // An error number of a file or folder that cannot be written: permissions, an immutable flag, a read-only
    // mount.
    static bool isNotWritableNumber(int errorNumber);
    // "Quennix cannot store into the data repository folder ...: it cannot be written (reason). To go on, ..."
    static std::string notWritableText(const boost::filesystem::path& folder, const std::string& reason);
};

} // namespace Quennix
