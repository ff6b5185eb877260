// What the runtime shares with its threads, and its work, one idea per file:
//   Runtime.cpp            the process life: start, stop, the table from event method to handler
//   Targets.cpp            attached targets: their set-up, pop-up admission, address and crash reports
//   FetchInterception.cpp  paused requests to the client's resource handlers and their replies back
//   RuntimeBrowser.cpp     the browser and frame objects the clients see
//   Downloads.cpp          finished downloads given their names in the download folder
// Browsers and callbacks hold the state weakly, so a runtime that is gone drops what they ask. Internal.
#pragma once

#include "runtime/devtools/ChromiumProcess.h"
#include "runtime/devtools/DevToolsConnection.h"
#include "runtime/devtools/PageEvents.h"
#include "runtime/devtools/Runtime.h"
#include "runtime/devtools/RuntimeBrowser.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace client
{

class RuntimeState : public std::enable_shared_from_this<RuntimeState>
{
public:
    // An attached target's protocol session.
    struct Session
    {
        std::string type; // "page", "iframe", "worker", ...; "duplicate" for a second session of a target
        std::string targetId;
        std::string parent; // the session that attached it; empty for the browser target
    };
    // A page's window.open, kept until the pop-up's target attaches.
    struct WindowOpen
    {
        std::string url, name;
        PopupFeatures features;
    };
    // One protocol command of a target's set-up.
    struct Command
    {
        std::string method;
        boost::json::object params;
    };

    // The longest wait for a target's set-up replies. The browser answers once the target's renderer runs,
    // which takes seconds on a loaded machine; a target whose browser never answers runs anyway.
    static constexpr std::chrono::seconds setUpLimit{60};
    // The longest a page that asked to stay as it was left (a beforeunload that prevents the default) is held,
    // while the requests it sent before are answered: it stores what it holds there, then goes.
    static constexpr std::chrono::seconds leaveLimit{5};
    static constexpr std::chrono::milliseconds leaveSettle{250};

    RuntimeSettings settings;
    ChromiumProcess process;
    std::mutex processMutex; // guards process
    std::unique_ptr<DevToolsConnection> connection;

    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> ioWork;
    std::thread ioThread;
    boost::asio::io_context ui;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> uiWork;
    std::thread uiThread;

    mutable std::mutex mutex; // guards the maps and lists below
    std::condition_variable changed;
    std::map<std::string, Session> sessions;                             // by session id
    std::map<std::string, std::shared_ptr<RuntimeBrowser>> browsers;     // top-level, by target id
    std::map<std::string, std::weak_ptr<RuntimeBrowser>> frames;         // by frame id
    std::map<std::string, std::weak_ptr<RuntimeBrowser>> sessionBrowser; // page sessions of browsers
    std::deque<std::pair<std::string, std::string>> readyPages;          // (target, session): set up, unclaimed
    int pagesSettingUp = 0;                                              // top-level pages not set up yet
    std::map<std::string, std::deque<WindowOpen>> pendingOpens;          // by opener target id
    std::atomic<int> nextBrowserId{1};

    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};

    void postIo(std::function<void()> task);
    void postUi(std::function<void()> task);
    // Queues a command; a runtime without a connection drops it.
    void send(const std::string& method, boost::json::object params = {}, const std::string& session = {},
              DevToolsConnection::Completion done = nullptr);
    // Runs `task` on the UI executor with the browser's client, unless the browser has closed.
    void notifyClient(const std::shared_ptr<RuntimeBrowser>& browser, std::function<void(Client&)> task);

    // Runtime.cpp: every event arrives here, on the IO thread, in the order the browser sent it.
    void onEvent(const std::string& method, const boost::json::object& params, const std::string& session);
    void onConsole(const std::string& session, const protocol::ConsoleLine& line);
    void onBinding(const boost::json::object& params, const std::string& session);
    void onClosed();

    // Targets.cpp
    void onAttached(const boost::json::object& params, const std::string& parent);
    void onDetached(const std::string& session, const std::string& targetId);
    void onTargetInfoChanged(const boost::json::object& params);
    void onWindowOpen(const boost::json::object& params, const std::string& session);
    void onFrameAttached(const boost::json::object& params, const std::string& session);
    void onFrameNavigated(const boost::json::object& params, const std::string& session);
    void onTargetCrashed(const std::string& session);
    void onDialogOpening(const boost::json::object& params, const std::string& session);
    // Lets the page of the browser leave once its requests are answered, or at `deadline`.
    void letLeave(const std::shared_ptr<RuntimeBrowser>& browser, std::chrono::steady_clock::time_point opened,
                  std::chrono::steady_clock::time_point deadline);
    void setUp(const std::string& session, std::vector<Command> commands, std::function<void()> then);
    void admitPopup(std::shared_ptr<RuntimeBrowser> opener, std::shared_ptr<RuntimeBrowser> popup,
                    const std::string& session, WindowOpen open);
    // On the UI thread, once an admitted pop-up is set up.
    void runPopup(const std::shared_ptr<RuntimeBrowser>& popup, const std::string& session, const WindowOpen& open);
    std::shared_ptr<RuntimeBrowser> browserOfSession(std::string session) const;
    std::shared_ptr<RuntimeBrowser> browserOfFrame(const std::string& frameId) const;
    std::shared_ptr<RuntimeBrowser> browserOfTarget(const std::string& targetId) const;
    void registerBrowser(const std::shared_ptr<RuntimeBrowser>& browser);

    // FetchInterception.cpp
    void onRequestPaused(const boost::json::object& params);
    // Answers a paused request through the browser's client: its resource handler, or the network.
    void serve(const std::string& requestId, const std::shared_ptr<RuntimeBrowser>& browser, const FramePtr& frame,
               const RequestPtr& request);
    // OversizeRequest.cpp: a paused request whose message passed the connection's limit, from the head of
    // that message; false when the head is no paused request.
    bool onOversizeRequest(std::string_view head);
    void fulfill(const std::string& requestId, const ResourceHandlerPtr& handler);
    void fail(const std::string& requestId, const char* reason);

    // Downloads.cpp, on the IO thread only. The browser saves a download under its id; once complete it
    // takes the name the page's link asked for, else the browser's suggestion.
    struct Download
    {
        std::string url, suggestedName;
    };
    std::deque<std::pair<std::string, std::string>> downloadHints; // (address, name), newest last
    std::map<std::string, Download> downloads;                     // by download id
    void onDownloadHint(std::string url, std::string name);
    void onDownloadWillBegin(const boost::json::object& params);
    void onDownloadProgress(const boost::json::object& params);
};

} // namespace client
