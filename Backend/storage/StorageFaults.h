// What stream storage does when a write of the data repository fails while the program runs: the level
// files and the database rows that sampling adds (channels, streams, units, partitions, levels).
//
// A full disk (ENOSPC or EDQUOT, SQLite's SQLITE_FULL) is something the user can mend, so it does not end the
// program: storing stops. The page shows a sticky notice naming the repository's folder, standard error and
// the log say so too, and every point that arrives afterwards is dropped before it reaches a stream. What is
// stored stays whole: a level file's failed write is cut back to the file's last whole record, and SQLite
// rolls back the statement or transaction it could not finish. Records that were still in a level file's
// memory buffer stay there and go to the disk with any later flush that finds room (a history request,
// the level's stop at a switch or at the end); they were never reported as stored.
//
// A repository that is gone (its folder or database moved, renamed, deleted or replaced while the program
// runs: RepositoryFolder.h) or whose folder cannot be written any more (permissions taken away, made
// immutable, a read-only mount) stops storing the same way, with a notice of its own.
//
// States (one per process: one repository is open at a time):
//   storing --(a write fails for want of space, the repository is gone or cannot be written: stopStoring)--> stopped
//   storing|stopped --(a repository is opened: repositoryOpened)--> storing
//
// Any other failure of these writes (one that leaves no cause above) ends the process, saying why in the page first
// (exitWithError).
#pragma once

#include <boost/filesystem/path.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace Quennix
{

class StorageFaults
{
public:
    // Thrown where a write of a new point's rows found the disk full, or storing has stopped: the point is
    // dropped. The intake paths catch it.
    class StoringStopped : public std::runtime_error
    {
    public:
        StoringStopped() : std::runtime_error("storing has stopped") {}
    };

    // Why storing stops.
    enum class Cause
    {
        diskFull,
        notWritable,
        gone,
    };

    // A system error (file streams' failures included) of a full disk (ENOSPC, EDQUOT), or SQLite's SQLITE_FULL.
    static bool isDiskFull(const std::exception& error);
    // The cause when a failed write of the repository is one that stops storing: a full disk; a repository
    // that is gone; a folder or file that cannot be written (EACCES, EPERM, EROFS, or any failure while the
    // folder cannot be written). Nothing for any other failure.
    static std::optional<Cause> causeOf(const std::exception& error);
    // In a handler of a failed write: a failure with a cause stops storing (true); anything else is left to
    // the caller (false).
    static bool stopsStoring(const std::exception& error);

    // The repository in `folder` is open: storing goes on, and a later full disk names this folder.
    static void repositoryOpened(const boost::filesystem::path& folder);
    static bool storingStopped();
    // Why storing stopped; nothing while it goes on.
    static std::optional<Cause> stopCause();
    // What an action refused for `cause` answers: "the disk of the data repository is full", "the data
    // repository FOLDER is gone", "the data repository folder FOLDER cannot be written".
    static std::string refusalText(Cause cause);
    // Storing stops for `cause`, as below for a full disk.
    static void stopStoring(Cause cause, const std::string& detail);
    // Storing stops. The first call after the repository opened tells the page, standard error and the log
    // (with `detail`, the failed write); later ones only log at debug level.
    static void stopStoring(const std::string& detail);
    // In a handler of a failed write: a failure that stops storing (causeOf: a full disk among them) stops it
    // and throws StoringStopped; anything else returns, for the caller's own handling.
    static void throwIfStoringStops(const std::exception& error);
    // In a handler of a failed write that one action makes (a device, a sensor, a connection, a unit): a failure
    // that stops storing (causeOf) stops it and refuses the action with 403-001, saying why, what was not stored
    // (`notStored`, as "the base station was not added") and that what was stored before is kept. Anything else
    // returns.
    static void refuseIfStoringStops(const std::exception& error, const std::string& notStored);

    static constexpr const char* diskFullTitle = "Disk Full";
    static constexpr const char* goneTitle = "Data Repository Gone";
    static constexpr const char* notWritableTitle = "Data Repository Not Writable";
};

} // namespace Quennix
