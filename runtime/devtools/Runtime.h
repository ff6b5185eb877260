// The browser runtime: Chromium as a child process driven through its DevTools protocol over a pipe.
//
// Threads: the connection's reader and writer; the runtime's IO thread, which handles every event in
// arrival order and runs the request hook and the resource handlers (as the embedded runtime's IO
// thread does); and the UI executor given in the settings, where client hooks run (the runtime's own
// UI thread when none is given).
//
// Life cycle:
//   Start()          spawn, attach to every target, intercept every request    -> running
//   CreateBrowser()  the first call takes the window the browser opened with, later calls open new ones
//   Stop()           Browser.close, then the process group is ended            -> stopped
//   the pipe closes  (browser died)  every browser is reported closed, onExit runs -> stopped
//
// Every page, pop-up and worker waits at its start until it has been set up: console events, the
// page script of PageScript.h, auto-attach for its own children. Requests are intercepted browser-wide
// (Fetch on the browser target), so no request of any target escapes the hook.
#pragma once

#include "runtime/Browser.h"
#include "runtime/Client.h"

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace client
{

struct RuntimeSettings
{
    std::string executable;                 // empty: ChromiumProcess::Program()
    std::string userDataDir;                // the browser's profile folder; required
    bool headless = false;                  // also chosen when there is no graphical session
    int remoteDebuggingPort = 0;            // 0: no port; otherwise opened on 127.0.0.1 only
    std::vector<std::string> extraSwitches; // passed as given, e.g. "--lang=en-US"
    std::string browserLogPath;             // the browser's own output; empty: discarded
    std::string downloadFolder;             // where downloads are saved; empty: the browser's default
    // Where client hooks run; empty: the runtime's own UI thread.
    std::function<void(std::function<void()>)> uiExecutor;
    // Runs on the UI executor when the browser process has gone without Stop().
    std::function<void(int exitCode)> onExit;
};

class Runtime
{
public:
    explicit Runtime(RuntimeSettings settings);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts the browser; throws std::runtime_error when it cannot be started or does not answer.
    void Start();

    // A new browser showing `url`, with its own client. Blocks until the page is set up (not loaded);
    // OnAfterCreated has then been posted to the UI executor.
    BrowserPtr CreateBrowser(ClientPtr client, const std::string& url);

    // Closes the browser and waits up to `grace` for it to end before killing it.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    bool IsRunning() const;
    // The browser's process id (its process group id too).
    int ProcessId() const;
    // The browser process's exit status once it has ended, -1 before.
    int ExitCode() const;

    std::vector<BrowserPtr> Browsers() const;
    // The top-level browser whose page title is exactly `title`.
    BrowserPtr FindBrowserByTitle(const std::string& title) const;

    // The product text of the browser, e.g. "Chrome/156.0.8078.149".
    std::string Version();

    // A protocol command on the browser target (empty session) or a page's session; for window
    // operations and tests.
    boost::json::object Call(const std::string& method, boost::json::object params = {},
                             const std::string& sessionId = {});

    // The protocol session of a browser's page, for commands on it (Input, Page, ...).
    std::string SessionId(const BrowserPtr& browser) const;
    // The target id of a browser's page.
    std::string TargetId(const BrowserPtr& browser) const;

    // Runs `task` where client hooks run.
    void PostUi(std::function<void()> task);

    // The runtime that is running in this process, or null.
    static Runtime* Current();

    // The command line the browser is started with (without the program).
    std::vector<std::string> BrowserArguments() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace client
