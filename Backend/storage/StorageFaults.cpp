#include "Backend/storage/StorageFaults.h"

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
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    boost::filesystem::path folder;
    bool told = false;
};

StoringState& storingState()
{
    static StoringState instance;
    return instance;
}

} // namespace

bool StorageFaults::isDiskFull(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

bool StorageFaults::isDiskFull(const std::exception& error)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return (system->code().category() == std::generic_category() ||
                system->code().category() == std::system_category()) &&
               isDiskFull(system->code().value());
    return dynamic_cast<const SqliteWrap::Code<SqliteWrap::Result::Full>*>(&error) != nullptr;
}

void StorageFaults::repositoryOpened(const boost::filesystem::path& folder)
{
    StoringState& state = storingState();
    std::lock_guard lock(state.mutex);
    state.folder = folder;
    state.told = false;
    state.stopped = false;
}

bool StorageFaults::storingStopped()
{
    return storingState().stopped.load(std::memory_order_relaxed);
}

std::string StorageFaults::diskFullText(const boost::filesystem::path& folder)
{
    return "The disk that holds the data repository folder " + folder.string() +
           " is full. Storing of sampled data has stopped; the data stored before are kept. Free space on that "
           "disk, then start Quennix again to store new data.";
}

void StorageFaults::stopStoring(const std::string& detail)
{
    StoringState& state = storingState();
    std::string text;
    {
        std::lock_guard lock(state.mutex);
        state.stopped = true;
        if (state.told)
        {
            logIfDeveloperMode("Not stored, the disk is full: " + detail);
            return;
        }
        state.told = true;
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

} // namespace Quennix
