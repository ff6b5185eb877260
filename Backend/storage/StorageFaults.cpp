#include "Backend/storage/StorageFaults.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/repository/SqliteErrors.h"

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
    std::mutex mutex;
    boost::filesystem::path folder;
};

StoringState& storingState()
{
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

} // namespace

bool StorageFaults::isDiskFull(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return (system->code().category() == std::generic_category() ||
                system->code().category() == std::system_category()) &&
               isDiskFullNumber(system->code().value());
    return dynamic_cast<const SqliteWrap::Code<SqliteWrap::Result::Full>*>(&error) != nullptr;
}

void StorageFaults::repositoryOpened(const boost::filesystem::path& folder)
{
    StoringState& state = storingState();
    std::lock_guard lock(state.mutex);
    state.folder = folder;
    state.stopped = false;
}

bool StorageFaults::storingStopped()
{
    return storingState().stopped.load(std::memory_order_relaxed);
}

void StorageFaults::stopStoring(const std::string& detail)
{
    StoringState& state = storingState();
    std::string text;
    {
        std::lock_guard lock(state.mutex);
        // Told once, when storing stopped.
        if (state.stopped)
        {
            logIfDeveloperMode("Not stored, the disk is full: " + detail);
            return;
        }
        state.stopped = true;
        text = diskFullText(state.folder);
    }
    std::cerr << "Quennix Error: " << text << " (" << detail << ")" << std::endl;
    consoleError(text + " (" + detail + ")");
    pushJavaScript(errorNoticeScript(diskFullTitle, text));
}

void StorageFaults::throwIfDiskFull(const std::exception& error)
{
    if (!isDiskFull(error))
        return;
    stopStoring(error.what());
    throw StoringStopped();
}

void StorageFaults::refuseIfDiskFull(const std::exception& error, const std::string& notStored)
{
    if (!isDiskFull(error))
        return;
    stopStoring(notStored + ": " + error.what());
    throw ApiCallHandler::Error_Filesystem("the disk of the data repository is full, so " + notStored +
                                           "; what was stored before is kept");
}

} // namespace Quennix
