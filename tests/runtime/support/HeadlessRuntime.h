// Test support: a headless browser runtime in a temporary profile, and a client that records what the
// runtime reports and answers requests from a function the test gives.
#pragma once

#include "runtime/Client.h"
#include "runtime/devtools/Runtime.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support
{

// Hands out the next slice of `body` as ReadResponse does; the count, 0 at the end.
inline int copySlice(const std::string& body, std::size_t& offset, void* out, int toRead)
{
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(toRead, 0)), body.size() - offset);
    std::memcpy(out, body.data() + offset, count);
    offset += count;
    return static_cast<int>(count);
}

// A fixed reply, answered at once or after `delay` from a thread of its own.
class StaticHandler : public client::ResourceHandler
{
public:
    StaticHandler(int status, std::string mime, std::string body,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : status_(status), mime_(std::move(mime)), body_(std::move(body)), delay_(delay)
    {
    }
    bool ProcessRequest(client::RequestPtr, client::CallbackPtr callback) override
    {
        if (delay_.count() == 0)
            callback->Continue();
        else
            std::thread(
                [callback, delay = delay_]
                {
                    std::this_thread::sleep_for(delay);
                    callback->Continue();
                })
                .detach();
        return true;
    }
    void GetResponseHeaders(client::Response& response, std::int64_t& length, std::string&) override
    {
        response.SetStatus(status_);
        response.SetMimeType(mime_);
        length = static_cast<std::int64_t>(body_.size());
    }
    bool ReadResponse(void* out, int toRead, int& read, client::CallbackPtr) override
    {
        read = copySlice(body_, offset_, out, toRead);
        return read > 0;
    }

protected:
    int status_;
    std::string mime_;
    std::string body_;
    std::chrono::milliseconds delay_;
    std::size_t offset_ = 0;
};

struct ConsoleLine
{
    std::string message, source;
    int line = 0;
};

// Records every hook; all waits are generous so that a loaded machine passes.
class RecordingClient : public client::Client
{
public:
    using Route = std::function<client::ResourceHandlerPtr(const client::RequestPtr&)>;
    explicit RecordingClient(Route route) : route_(std::move(route)) {}

    client::ResourceHandlerPtr GetResourceHandler(client::BrowserPtr, client::FramePtr,
                                                  client::RequestPtr request) override
    {
        {
            std::lock_guard lock(mutex_);
            requests.push_back(request->GetMethod() + " " + request->GetURL());
        }
        changed_.notify_all();
        return route_ ? route_(request) : nullptr;
    }
    bool OnConsoleMessage(client::BrowserPtr, client::LogSeverity, const std::string& message,
                          const std::string& source, int line) override
    {
        record([&] { console.push_back({message, source, line}); });
        return false;
    }
    bool OnPreKeyEvent(client::BrowserPtr, const client::KeyEvent& event) override
    {
        record([&] { keys.push_back(event); });
        return true;
    }
    bool OnBeforeBrowse(client::BrowserPtr, client::FramePtr, client::RequestPtr request, unsigned, bool, bool) override
    {
        record([&] { navigations.push_back(request->GetURL()); });
        return cancelNavigation;
    }
    bool OnBeforePopup(client::BrowserPtr, client::FramePtr, const std::string& targetUrl, const std::string&,
                       client::PopupFeatures&, std::shared_ptr<client::Client>&) override
    {
        record([&] { popups.push_back(targetUrl); });
        return cancelPopups;
    }
    void OnAfterCreated(client::BrowserPtr browser) override
    {
        record([&] { created.push_back(browser->GetIdentifier()); });
    }
    void OnBeforeClose(client::BrowserPtr browser) override
    {
        record([&] { closed.push_back(browser->GetIdentifier()); });
    }
    void OnRenderProcessTerminated(client::BrowserPtr browser) override
    {
        record([&] { ++crashes; });
        if (reloadOnCrash)
            browser->GetMainFrame()->LoadURL(reloadOnCrash());
    }

    // Waits until `done` holds, up to 30 s; true when it did.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, done);
    }
    // Waits until the page has logged `message` at least `times` times.
    bool sawConsole(const std::string& message, int times = 1)
    {
        return waitFor(
            [&]
            {
                int seen = 0;
                for (const auto& line : console)
                    seen += line.message == message;
                return seen >= times;
            });
    }
    std::vector<ConsoleLine> consoleLines()
    {
        std::lock_guard lock(mutex_);
        return console;
    }

    std::vector<std::string> requests;
    std::vector<ConsoleLine> console;
    std::vector<client::KeyEvent> keys;
    std::vector<std::string> navigations;
    std::vector<std::string> popups;
    // Identifiers only: a browser holds its client, so keeping the browsers here would keep both for ever.
    std::vector<int> created, closed;
    int crashes = 0;
    bool cancelNavigation = true;
    bool cancelPopups = false;
    std::function<std::string()> reloadOnCrash;

private:
    template <typename F> void record(F change)
    {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    Route route_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A fresh profile folder, removed afterwards.
using testsupport::TempFolder;

inline client::RuntimeSettings headlessSettings(const TempFolder& profile)
{
    client::RuntimeSettings settings;
    settings.userDataDir = (profile.path / "profile").string();
    settings.headless = true;
    return settings;
}

} // namespace testing_support
