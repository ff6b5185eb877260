/*
 * Sorts failed repository writes into those that stop storing and those left to the caller, and
 * keeps the process-wide stopped state. A handler gives its exception to stopsStoring(),
 * throwIfStoringStops() or refuseIfStoringStops(), which rely on causeOf() and, when there is a
 * cause, call stopStoring() to set the flag and tell the user once. They differ in the answer: a
 * bool, StoringStopped or an API error. repositoryOpened() clears the flag and sets the folder
 * that later notices name.
 */
#include "Backend/storage/StorageFaults.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/repository/SqliteErrors.h"
#include "Backend/storage/RepositoryFolder.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <system_error>

namespace Quennix
{

namespace
{

struct StoringState
{
    // Changed under the mutex; read without it by every point on its way in.
    std::atomic<bool> stopped{false};
    // Guards the folder, the cause and changes of the flag, so whoever holds it sees a flag and a
    // cause that belong together.
    std::mutex mutex;
    boost::filesystem::path folder;
    StorageFaults::Cause cause = StorageFaults::Cause::diskFull;
};

StoringState& storingState()
{
    // Constructed on the first call, and the language makes that initialization thread-safe.
    static StoringState instance;
    return instance;
}

bool isDiskFullNumber(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

std::string diskFullText(const boost::filesystem::path& folder)
{
    return "The disk that holds the data repository folder " + folder.string() +
           " is full. Storing of sampled data has stopped; the data stored before are kept. Free space on that "
           "disk, then start Quennix again to store new data.";
}

std::string goneText(const boost::filesystem::path& folder)
{
    return "The data repository " + folder.string() +
           " is gone: its folder or its database was moved, renamed, deleted or replaced while Quennix ran. Nothing "
           "more is stored there: storing of sampled data has stopped. To go on, open another data repository on the "
           "home tab; this one can be opened again from there once its folder is back in place, or found where it "
           "is now.";
}

std::string notWritableText(const boost::filesystem::path& folder, const std::string& detail)
{
    // The folder's own reason is short; a file of it that alone cannot be written is named by the failure.
    const std::string reason = RepositoryFolder::notWritableReason(folder);
    return "The data repository folder " + folder.string() + " cannot be written any more (" +
           (reason.empty() ? detail : reason) +
           "). Storing of sampled data has stopped; the data stored before are kept. Make the folder and its files "
           "writable again, then start Quennix again to store new data.";
}

} // namespace

bool StorageFaults::isDiskFull(const std::exception& error)
{
    // The number is comparable with errno values only in these two categories. The same number in
    // another category means something else and does not count as a full disk.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return (system->code().category() == std::generic_category() ||
                system->code().category() == std::system_category()) &&
               isDiskFullNumber(system->code().value());
    return dynamic_cast<const SqliteWrap::Code<SqliteWrap::Result::Full>*>(&error) != nullptr;
}

std::optional<StorageFaults::Cause> StorageFaults::causeOf(const std::exception& error)
{
    // The evidence of the failure itself wins over the folder's state: ENOSPC stays diskFull even
    // when the folder cannot be written.
    if (isDiskFull(error))
        return Cause::diskFull;
    if (dynamic_cast<const RepositoryFolder::Gone*>(&error) != nullptr)
        return Cause::gone;
    // The state is asked before the error number is looked at, so EACCES in a repository that is
    // gone reports gone, and a failure with an unrelated number still gets a cause.
    switch (RepositoryFolder::state())
    {
    case RepositoryFolder::State::gone:
        return Cause::gone;
    case RepositoryFolder::State::notWritable:
        return Cause::notWritable;
    case RepositoryFolder::State::present:
        break;
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        if ((system->code().category() == std::generic_category() ||
             system->code().category() == std::system_category()) &&
            RepositoryFolder::isNotWritableNumber(system->code().value()))
            return Cause::notWritable;
    // The low byte of an extended SQLite code is its primary code: SQLITE_READONLY_ROLLBACK is
    // 776, and 776 & 0xFF is 8, SQLITE_READONLY. A code that is already primary passes the mask
    // unchanged.
    if (const auto* database = dynamic_cast<const SqliteWrap::Error*>(&error))
        if (const int primary = database->code() & 0xFF; primary == SQLITE_READONLY || primary == SQLITE_PERM)
            return Cause::notWritable;
    return std::nullopt;
}

bool StorageFaults::stopsStoring(const std::exception& error)
{
    const std::optional<Cause> cause = causeOf(error);
    if (!cause)
        return false;
    stopStoring(*cause, error.what());
    return true;
}

std::string StorageFaults::refusalText(Cause cause)
{
    std::string folder;
    {
        // The folder is copied under the mutex because repositoryOpened() may replace it
        // meanwhile; the text is then built without the lock.
        std::lock_guard lock(storingState().mutex);
        folder = storingState().folder.string();
    }
    switch (cause)
    {
    case Cause::diskFull:
        return "the disk of the data repository is full";
    case Cause::gone:
        return "the data repository " + folder + " is gone";
    case Cause::notWritable:
        return "the data repository folder " + folder + " cannot be written";
    }
    // Reached only by a value outside the enumerators.
    return std::string();
}

void StorageFaults::repositoryOpened(const boost::filesystem::path& folder)
{
    StoringState& state = storingState();
    // Folder and flag change under one lock, so a concurrent stopStoring() cannot pair the cleared
    // flag with the old folder. The old cause may stay, since stopCause() does not report it while
    // the flag is clear.
    std::lock_guard lock(state.mutex);
    state.folder = folder;
    state.stopped = false;
}

bool StorageFaults::storingStopped()
{
    // Relaxed order is enough for a lone flag that publishes no other data. Code that needs the
    // cause as well uses stopCause(), which takes the mutex.
    return storingState().stopped.load(std::memory_order_relaxed);
}

std::optional<StorageFaults::Cause> StorageFaults::stopCause()
{
    StoringState& state = storingState();
    std::lock_guard lock(state.mutex);
    return state.stopped ? std::optional<Cause>(state.cause) : std::nullopt;
}

void StorageFaults::stopStoring(Cause cause, const std::string& detail)
{
    StoringState& state = storingState();
    std::string text;
    {
        // Testing and setting the flag under one lock lets just one of several threads failing
        // together go on to the notices. The text is made here too, because it reads the folder.
        std::lock_guard lock(state.mutex);
        // Told once, when storing stopped.
        if (state.stopped)
        {
            logIfDeveloperMode("Not stored, storing has stopped: " + detail);
            return;
        }
        state.stopped = true;
        state.cause = cause;
        text = cause == Cause::diskFull ? diskFullText(state.folder)
               : cause == Cause::gone   ? goneText(state.folder)
                                        : notWritableText(state.folder, detail);
    }
    // The mutex is released by now, so slow output does not block other threads that need the
    // state.
    std::cerr << "Quennix Error: " << text << " (" << detail << ")" << std::endl;
    consoleError(text + " (" + detail + ")");
    pushJavaScript(errorNoticeScript(cause == Cause::diskFull ? diskFullTitle
                                     : cause == Cause::gone   ? goneTitle
                                                              : notWritableTitle,
                                     text));
}

void StorageFaults::stopStoring(const std::string& detail)
{
    stopStoring(Cause::diskFull, detail);
}

void StorageFaults::throwIfStoringStops(const std::exception& error)
{
    if (!stopsStoring(error))
        return;
    // Thrown also when storing had already stopped, so the caller's point is dropped either way.
    throw StoringStopped();
}

void StorageFaults::refuseIfStoringStops(const std::exception& error, const std::string& notStored)
{
    // Asks causeOf() directly instead of stopsStoring(), because the refusal needs the cause
    // itself.
    const std::optional<Cause> cause = causeOf(error);
    if (!cause)
        return;
    stopStoring(*cause, notStored + ": " + error.what());
    // With a full disk and "the base station was not added" the answer reads "the disk of the data
    // repository is full, so the base station was not added; what was stored before is kept". It
    // names this failure's cause, even if storing stopped earlier for another one.
    throw ApiCallHandler::Error_Filesystem(refusalText(*cause) + ", so " + notStored +
                                           "; what was stored before is kept");
}

} // namespace Quennix
