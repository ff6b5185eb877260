#include "Backend/storage/StorageFaults.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PagePush.h"
#include "Backend/repository/SqliteErrors.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <memory>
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

// A sticky error notice of the page's own kind; the texts reach it as plain text.
std::string errorNoticeScript(const std::string& title, const std::string& text)
{
    return "if (typeof Utils !== 'undefined') Utils.createGritterError(" + javaScriptString(title) +
           ", Utils.escapeHtml(" + javaScriptString(text) + "));";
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

void StorageFaults::endProcess(const std::string& text, const std::function<void()>& meanwhile)
{
    struct Shown
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared with the page's acknowledgement, which may come after this thread has given up waiting.
    const auto shown = std::make_shared<Shown>();
    pushJavaScript(errorNoticeScript(endTitle, text),
                   [shown]
                   {
                       std::lock_guard lock(shown->mutex);
                       shown->done = true;
                       shown->changed.notify_all();
                   });
    if (meanwhile)
        meanwhile();
    {
        std::unique_lock lock(shown->mutex);
        shown->changed.wait_for(lock, pageWaitLimit, [&] { return shown->done; });
    }
    exitWithError(text);
}

} // namespace Quennix
