/*
 * Carries scripts, live data and log lines to the main frame of the current main browser, and log
 * lines to a file as well. installPageLog registers the callbacks with the layers below; each
 * callback asks mainBrowser again when it runs, so replacing the browser needs no new
 * registration. The browser slot and the log file each have a mutex of their own.
 */
#include "shell/JavaScriptPush.h"

#include "Backend/PagePush.h"
#include "vexa/core/Timestamp.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace Quennix
{

namespace
{

// The pointer is copied under the lock and used outside it, so a push never holds the lock while the
// runtime works, and a clear during a push only drops the reference after that push.
struct MainBrowserSlot
{
    std::mutex mutex;
    client::BrowserPtr browser;
};

MainBrowserSlot& slot()
{
    static MainBrowserSlot instance;
    return instance;
}

// With a frame, `done` travels with the script; without one it is called at once on the calling
// thread, so a caller that waits for it before sending more does not stall while no window exists.
void pushToMainFrame(const std::string& code, std::function<void()> done)
{
    const client::BrowserPtr browser = mainBrowser();
    const client::FramePtr frame = browser ? browser->GetMainFrame() : nullptr;
    if (frame)
        frame->ExecuteJavaScriptThen(code, std::move(done));
    else if (done)
        done();
}

// The hidden element of the main page whose attribute carries live data (web/index.html, LiveData.js).
void pushLiveDataToMainFrame(const std::string& items, std::function<void()> done)
{
    const client::BrowserPtr browser = mainBrowser();
    const client::FramePtr frame = browser ? browser->GetMainFrame() : nullptr;
    if (frame)
        frame->SetElementAttribute("liveData", "data-items", items, std::move(done));
    else if (done)
        done();
}

const char* severityName(vexa::log::Severity severity)
{
    switch (severity)
    {
    case vexa::log::Severity::debug:
        return "debug";
    case vexa::log::Severity::info:
        return "info";
    case vexa::log::Severity::warning:
        return "warning";
    case vexa::log::Severity::error:
        return "error";
    }
    // Reached only by a value outside the enumeration; the result must not be null because
    // DebugLog::write appends it to a string.
    return "";
}

// The debug log file, open for the life of the sink; one line per log line.
class DebugLog
{
public:
    // An empty path and a failed open both leave a null file, and write then does nothing. Append
    // mode keeps the lines of earlier runs.
    explicit DebugLog(const std::string& path) : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "a")) {}
    ~DebugLog()
    {
        if (file_)
            std::fclose(file_);
    }
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    void write(vexa::log::Severity severity, const std::string& text)
    {
        if (!file_)
            return;
        // The line is put together before the lock is taken, so the lock covers just the output
        // and keeps lines from different threads whole.
        const std::string line = "[" + vexa::Timestamp().str() + "] " + severityName(severity) + ": " + text + "\n";
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), file_);
        // Flushing per line hands each one to the system at once, so the last lines survive if the
        // program dies suddenly.
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_;
};

} // namespace

void setMainBrowser(client::BrowserPtr browser)
{
    // Declared outside the locked block so that the old reference is dropped after the mutex is
    // free. If that destroys the browser and its clean-up calls mainBrowser, the lock would
    // otherwise be taken twice by one thread.
    client::BrowserPtr previous;
    {
        std::lock_guard lock(slot().mutex);
        previous = std::exchange(slot().browser, std::move(browser));
    }
}

void clearMainBrowser()
{
    setMainBrowser(nullptr);
}

client::BrowserPtr mainBrowser()
{
    std::lock_guard lock(slot().mutex);
    return slot().browser;
}

std::string consoleStatement(vexa::log::Severity severity, const std::string& text)
{
    // Info is the preset, so a severity outside the cases below is also shown with
    // window.console.info.
    const char* function = "window.console.info";
    switch (severity)
    {
    case vexa::log::Severity::debug:
        function = "quennix.logIfDeveloperMode";
        break;
    case vexa::log::Severity::info:
        break;
    case vexa::log::Severity::warning:
        function = "window.console.warn";
        break;
    case vexa::log::Severity::error:
        function = "window.console.error";
        break;
    }
    return std::string(function) + "(" + javaScriptString(text) + ");";
}

namespace
{

PageBacklog mainFrameBacklog()
{
    const client::BrowserPtr browser = mainBrowser();
    const client::FramePtr frame = browser ? browser->GetMainFrame() : nullptr;
    return frame ? PageBacklog{frame->PendingScripts(), frame->PendingScriptBytes()} : PageBacklog{};
}

} // namespace

void installPageLog(const std::string& debugLogPath)
{
    setPagePushThen(pushToMainFrame);
    setLiveDataPush(pushLiveDataToMainFrame);
    setPageBacklog(mainFrameBacklog);
    // std::function needs a copyable callable and DebugLog cannot be copied, so the sink holds it
    // by shared pointer; the file closes when the last copy of the sink is gone.
    auto debugLog = std::make_shared<DebugLog>(debugLogPath);
    vexa::log::setSink(
        [debugLog](vexa::log::Severity severity, const std::string& text)
        {
            debugLog->write(severity, text);
            pushToMainFrame(consoleStatement(severity, text), nullptr);
        });
}

void removePageLog()
{
    vexa::log::setSink(nullptr);
    setPagePush(nullptr);
    setLiveDataPush(nullptr);
    setPageBacklog(nullptr);
}

} // namespace Quennix
