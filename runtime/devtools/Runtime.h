// The browser runtime: Chromium as a child process driven through its DevTools protocol over a pipe.
//
// Threads: the connection's reader and writer; the runtime's IO thread, which handles every event in
// arrival order through one table (Runtime.cpp) and runs the request hook and the resource handlers (as an
// embedded runtime's IO thread does); and the UI executor given in the settings, where client hooks run
// (the runtime's own UI thread when none is given).
//
// Mutexes, in the order they may be taken:
//   1. the state's mutex (sessions, browsers, frames, ready pages, pending window opens)
//   2. a browser's own mutex (its client, address and title), a leaf
// The process mutex guards the child process alone and is never held with another; the connection's own
// mutex is internal to it, and its completions and events run without any runtime lock held.
//
// States of the runtime, and the function behind each transition:
//
//   created --Start()--> started --Stop()--> stopping --(process ended, threads joined)--> ended
//                         started --(the pipe closes: the browser died; onClosed)--> ended
//
//   started:  the browser runs, every target is attached and set up as below; IsRunning() is true
//   stopping: Browser.close, the process group is ended, the connection closed, the IO and UI threads
//             joined; events that still arrive are dropped
//   ended:    every browser has been reported closed (OnBeforeClose), onExit has run when the browser went
//             away by itself; the runtime cannot be started again
//
// A target's life:
//
//   attached (paused, waitingForDebugger) --setUp(): console, page script, binding, auto-attach sent-->
//   setting up --(every set-up command answered, or setUpLimit passed)--> set up
//     page of CreateBrowser or the first window:  ready, Runtime.runIfWaitingForDebugger
//                                                   --CreateBrowser claims it, Page.navigate--> browser
//     inner frame, worker: runs
//   pop-up: attached (paused) --the opener's client decides (admitPopup)--> refused: runs, then closed
//                                                                       --> allowed: set up as above, browser, runs
//   browser --(Target.detachedFromTarget / targetDestroyed: onDetached)--> closed (OnBeforeClose once)
//
// So no document of a page, frame or pop-up is made before its page script is registered, whatever the
// timing of the browser: navigation and running both wait for the set-up replies themselves. Requests are
// intercepted browser-wide (Fetch on the browser target), so no request of any target escapes the hook.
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

class RuntimeState;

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

private:
    std::shared_ptr<RuntimeState> state_;
};

} // namespace client
