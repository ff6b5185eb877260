#include "runtime/devtools/Runtime.h"

#include "runtime/Base64.h"
#include "runtime/NetErrors.h"
#include "runtime/devtools/ChromiumProcess.h"
#include "runtime/devtools/DevToolsConnection.h"
#include "runtime/devtools/PageScript.h"
#include "runtime/platform/GraphicalSession.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace json = boost::json;

namespace client
{

namespace
{

std::atomic<Runtime*> currentRuntime{nullptr};

std::string text(const json::object& object, std::string_view key)
{
    if (const auto* value = object.if_contains(key); value && value->is_string())
        return std::string(value->get_string());
    return {};
}

std::int64_t integer(const json::object& object, std::string_view key, std::int64_t fallback = 0)
{
    if (const auto* value = object.if_contains(key))
    {
        if (value->is_int64())
            return value->as_int64();
        if (value->is_uint64())
            return static_cast<std::int64_t>(value->as_uint64());
        if (value->is_double())
            return static_cast<std::int64_t>(value->as_double());
    }
    return fallback;
}

const json::object& member(const json::object& object, std::string_view key)
{
    static const json::object empty;
    if (const auto* value = object.if_contains(key); value && value->is_object())
        return value->get_object();
    return empty;
}

// One console argument as the console shows it.
std::string remoteObjectText(const json::object& object)
{
    const std::string type = text(object, "type");
    if (const auto* value = object.if_contains("value"))
    {
        if (value->is_string())
            return std::string(value->get_string());
        if (value->is_null())
            return "null";
        if (!value->is_object() && !value->is_array())
            return json::serialize(*value);
    }
    if (type == "undefined")
        return "undefined";
    if (object.contains("unserializableValue"))
        return text(object, "unserializableValue");
    return text(object, "description");
}

// The source and 1-based line of the first frame of a stack trace.
std::pair<std::string, int> firstFrame(const json::object& stackTrace)
{
    if (const auto* frames = stackTrace.if_contains("callFrames"); frames && frames->is_array())
        if (!frames->get_array().empty() && frames->get_array()[0].is_object())
        {
            const auto& frame = frames->get_array()[0].get_object();
            return {text(frame, "url"), static_cast<int>(integer(frame, "lineNumber")) + 1};
        }
    return {{}, 0};
}

LogSeverity severityOf(const std::string& level)
{
    if (level == "error" || level == "assert")
        return LogSeverity::Error;
    if (level == "warning" || level == "warn")
        return LogSeverity::Warning;
    if (level == "debug" || level == "verbose")
        return LogSeverity::Verbose;
    return LogSeverity::Info;
}

// window.open's features as the browser reports them ("width=425", "menubar", ...).
PopupFeatures parseFeatures(const json::array& features)
{
    PopupFeatures result;
    for (const auto& item : features)
    {
        if (!item.is_string())
            continue;
        std::string feature(item.get_string());
        std::string name = feature, value;
        if (auto eq = feature.find('='); eq != std::string::npos)
        {
            name = feature.substr(0, eq);
            value = feature.substr(eq + 1);
        }
        const bool on = value.empty() || value == "1" || value == "yes" || value == "true";
        auto number = [&value](int& out, bool& set)
        {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (end != value.c_str())
            {
                out = static_cast<int>(n);
                set = true;
            }
        };
        if (name == "width")
            number(result.width, result.widthSet);
        else if (name == "height")
            number(result.height, result.heightSet);
        else if (name == "left" || name == "screenx")
            number(result.x, result.xSet);
        else if (name == "top" || name == "screeny")
            number(result.y, result.ySet);
        else if (name == "menubar")
            result.menuBarVisible = on;
        else if (name == "toolbar")
            result.toolBarVisible = on;
        else if (name == "status")
            result.statusBarVisible = on;
        else if (name == "scrollbars")
            result.scrollbarsVisible = on;
    }
    return result;
}

class RuntimeBrowser;

class RuntimeFrame : public Frame, public std::enable_shared_from_this<RuntimeFrame>
{
public:
    RuntimeFrame(std::weak_ptr<RuntimeBrowser> browser, std::string frameId, bool isMain)
        : browser_(std::move(browser)), frameId_(std::move(frameId)), isMain_(isMain)
    {
    }
    bool IsMain() const override { return isMain_; }
    std::string GetURL() const override;
    void LoadURL(const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override;

private:
    std::weak_ptr<RuntimeBrowser> browser_;
    std::string frameId_;
    bool isMain_;
};

} // namespace

// Everything the runtime shares with its threads; browsers and callbacks hold it weakly.
struct Runtime::Impl : std::enable_shared_from_this<Runtime::Impl>
{
    struct Session
    {
        std::string type; // "page", "iframe", "worker", ...
        std::string targetId;
        std::string parent; // the session that attached it; empty for the browser target
    };
    struct WindowOpen
    {
        std::string url, name;
        PopupFeatures features;
    };

    RuntimeSettings settings;
    ChromiumProcess process;
    std::mutex processMutex;
    std::unique_ptr<DevToolsConnection> connection;

    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> ioWork;
    std::thread ioThread;
    boost::asio::io_context ui;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> uiWork;
    std::thread uiThread;

    mutable std::mutex mutex; // guards the maps below
    std::condition_variable changed;
    std::map<std::string, Session> sessions;                             // by session id
    std::map<std::string, std::shared_ptr<RuntimeBrowser>> browsers;     // top-level, by target id
    std::map<std::string, std::weak_ptr<RuntimeBrowser>> frames;         // by frame id
    std::map<std::string, std::weak_ptr<RuntimeBrowser>> sessionBrowser; // page sessions of browsers
    std::deque<std::pair<std::string, std::string>> unclaimed;           // (target, session) of new pages
    std::map<std::string, std::deque<WindowOpen>> pendingOpens;          // by opener target id
    std::atomic<int> nextBrowserId{1};

    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};

    void postIo(std::function<void()> task) { boost::asio::post(io, std::move(task)); }
    void postUi(std::function<void()> task)
    {
        if (settings.uiExecutor)
            settings.uiExecutor(std::move(task));
        else
            boost::asio::post(ui, std::move(task));
    }
    void send(const std::string& method, json::object params = {}, const std::string& session = {},
              DevToolsConnection::Completion done = nullptr)
    {
        if (connection)
            connection->Send(method, std::move(params), session, std::move(done));
    }

    void onEvent(const std::string& method, const json::object& params, const std::string& session);
    void onAttached(const json::object& params, const std::string& parent);
    void onDetached(const std::string& session, const std::string& targetId);
    void setUpPage(const std::string& session);
    void openPopup(std::shared_ptr<RuntimeBrowser> opener, std::shared_ptr<RuntimeBrowser> popup,
                   const std::string& session, WindowOpen open);
    void onRequestPaused(const json::object& params);
    void fulfill(const std::string& requestId, const ResourceHandlerPtr& handler);
    void fail(const std::string& requestId, const char* reason)
    {
        send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", reason}});
    }
    void onBinding(const std::string& session, const json::object& params);
    void onConsole(const std::string& session, LogSeverity level, std::string message, std::string source, int line);
    void onClosed();

    std::shared_ptr<RuntimeBrowser> browserOfSession(std::string session) const;
    std::shared_ptr<RuntimeBrowser> browserOfFrame(const std::string& frameId) const;
    void registerBrowser(const std::shared_ptr<RuntimeBrowser>& browser);
};

namespace
{

class RuntimeBrowser : public Browser, public std::enable_shared_from_this<RuntimeBrowser>
{
public:
    RuntimeBrowser(std::weak_ptr<Runtime::Impl> runtime, int id, std::string targetId, std::string session,
                   ClientPtr client)
        : runtime_(std::move(runtime)), id_(id), targetId_(std::move(targetId)), session_(std::move(session)),
          client_(std::move(client))
    {
    }

    void init() { mainFrame_ = std::make_shared<RuntimeFrame>(weak_from_this(), targetId_, true); }

    int GetIdentifier() const override { return id_; }
    FramePtr GetMainFrame() override { return mainFrame_; }
    void Reload() override { send("Page.reload", {{"ignoreCache", false}}); }

    void CloseBrowser(bool force) override
    {
        auto runtime = runtime_.lock();
        if (!runtime)
            return;
        if (force)
        {
            runtime->send("Target.closeTarget", {{"targetId", targetId_}});
            return;
        }
        auto self = shared_from_this();
        runtime->postUi(
            [self]
            {
                auto client = self->client();
                if (client && client->DoClose(self))
                    return;
                if (auto rt = self->runtime_.lock())
                    rt->send("Target.closeTarget", {{"targetId", self->targetId_}});
            });
    }

    void ShowDevTools() override
    {
        auto runtime = runtime_.lock();
        if (!runtime || runtime->settings.remoteDebuggingPort <= 0)
            return; // the inspector page needs the debugging port
        runtime->send("Target.createTarget", {{"url", "devtools://devtools/bundled/inspector.html?ws=127.0.0.1:" +
                                                          std::to_string(runtime->settings.remoteDebuggingPort) +
                                                          "/devtools/page/" + targetId_},
                                              {"newWindow", true}});
    }

    void SetFullscreen(bool fullscreen) override
    {
        setWindowBounds({{"windowState", fullscreen ? "fullscreen" : "normal"}});
    }

    void BringToFront() override
    {
        setWindowBounds({{"windowState", "normal"}});
        send("Target.activateTarget", {{"targetId", targetId_}}, false);
    }

    void SetSize(int width, int height)
    {
        setWindowBounds({{"windowState", "normal"}});
        setWindowBounds({{"width", width}, {"height", height}});
    }

    // Browser.setWindowBounds refuses sizes together with a state other than normal, so callers
    // send the state first.
    void setWindowBounds(json::object bounds)
    {
        auto runtime = runtime_.lock();
        if (!runtime)
            return;
        std::weak_ptr<Runtime::Impl> weak = runtime;
        runtime->send(
            "Browser.getWindowForTarget", {{"targetId", targetId_}}, {},
            [weak, bounds](const json::object& result, const std::string& error)
            {
                auto rt = weak.lock();
                if (!rt || !error.empty())
                    return;
                rt->send("Browser.setWindowBounds", {{"windowId", integer(result, "windowId")}, {"bounds", bounds}});
            });
    }

    void send(const std::string& method, json::object params, bool onSession = true)
    {
        if (auto runtime = runtime_.lock())
            runtime->send(method, std::move(params), onSession ? session_ : std::string());
    }

    const std::string& targetId() const { return targetId_; }
    const std::string& session() const { return session_; }

    ClientPtr client() const
    {
        std::lock_guard lock(mutex_);
        return client_;
    }
    void setClient(ClientPtr client)
    {
        std::lock_guard lock(mutex_);
        client_ = std::move(client);
    }
    std::string url() const
    {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void setUrl(std::string url)
    {
        std::lock_guard lock(mutex_);
        url_ = std::move(url);
    }
    std::string title() const
    {
        std::lock_guard lock(mutex_);
        return title_;
    }
    // True when the title changed.
    bool setTitle(const std::string& title)
    {
        std::lock_guard lock(mutex_);
        if (title_ == title)
            return false;
        title_ = title;
        return true;
    }
    bool HasLiveRenderer() const override { return rendererLive_; }
    void setRendererLive(bool live) { rendererLive_ = live; }

    // True the first time only.
    bool markClosed() { return !closed_.exchange(true); }
    bool closed() const { return closed_; }

    std::weak_ptr<Runtime::Impl> runtime() const { return runtime_; }

private:
    std::weak_ptr<Runtime::Impl> runtime_;
    const int id_;
    const std::string targetId_;
    const std::string session_;
    std::shared_ptr<RuntimeFrame> mainFrame_;
    mutable std::mutex mutex_;
    ClientPtr client_;
    std::string url_;
    std::string title_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> rendererLive_{true};
};

std::string RuntimeFrame::GetURL() const
{
    auto browser = browser_.lock();
    return browser && isMain_ ? browser->url() : std::string();
}

void RuntimeFrame::LoadURL(const std::string& url)
{
    if (auto browser = browser_.lock())
    {
        json::object params{{"url", url}};
        if (!isMain_)
            params["frameId"] = frameId_;
        auto runtime = browser->runtime().lock();
        if (!runtime)
            return;
        // A navigation that fails ("net::ERR_CONNECTION_REFUSED") is reported to the client's load-error hook.
        std::weak_ptr<RuntimeBrowser> weakBrowser = browser;
        std::weak_ptr<Runtime::Impl> weakRuntime = runtime;
        auto frame = std::static_pointer_cast<Frame>(shared_from_this());
        runtime->send("Page.navigate", std::move(params), browser->session(),
                      [weakBrowser, weakRuntime, frame, url](const json::object& result, const std::string&)
                      {
                          std::string error = text(result, "errorText");
                          auto rt = weakRuntime.lock();
                          auto b = weakBrowser.lock();
                          if (error.empty() || !rt || !b)
                              return;
                          const std::string name = error.rfind("net::", 0) == 0 ? error.substr(5) : error;
                          const int code = NetErrorCode(name);
                          rt->postUi(
                              [b, frame, code, error, url]
                              {
                                  if (auto client = b->client(); client && !b->closed())
                                      client->OnLoadError(b, frame, code, error, url);
                              });
                      });
    }
}

void RuntimeFrame::ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine)
{
    auto browser = browser_.lock();
    if (!browser)
        return;
    auto runtime = browser->runtime().lock();
    if (!runtime)
        return;
    // Commands on one session run in the order sent, so scripts run in call order. A script that
    // fails to parse or throws is reported like an uncaught error of the page.
    std::weak_ptr<RuntimeBrowser> weakBrowser = browser;
    std::weak_ptr<Runtime::Impl> weakRuntime = runtime;
    runtime->send("Runtime.evaluate", {{"expression", code}, {"silent", false}}, browser->session(),
                  [weakBrowser, weakRuntime, scriptUrl, startLine](const json::object& result, const std::string&)
                  {
                      const auto& details = member(result, "exceptionDetails");
                      auto rt = weakRuntime.lock();
                      auto b = weakBrowser.lock();
                      if (details.empty() || !rt || !b)
                          return;
                      std::string message = text(details, "text");
                      const std::string description = text(member(details, "exception"), "description");
                      if (!description.empty())
                          message += " " + description;
                      rt->onConsole(b->session(), LogSeverity::Error, message, scriptUrl,
                                    startLine + static_cast<int>(integer(details, "lineNumber")));
                  });
}

// Hands a resource handler's readiness back to the IO thread, once. Until then it keeps the handler
// alive for the runtime, which has no other reference to it.
class FetchCallback : public Callback
{
public:
    FetchCallback(std::weak_ptr<Runtime::Impl> runtime, std::string requestId, ResourceHandlerPtr handler)
        : runtime_(std::move(runtime)), requestId_(std::move(requestId)), handler_(std::move(handler))
    {
    }
    void Continue() override { finish(true); }
    void Cancel() override { finish(false); }

private:
    void finish(bool answer)
    {
        ResourceHandlerPtr handler;
        {
            std::lock_guard lock(mutex_);
            handler.swap(handler_);
        }
        if (!handler)
            return; // the second call, or after a refused request
        if (auto runtime = runtime_.lock())
            runtime->postIo(
                [runtime, id = requestId_, handler, answer]
                {
                    if (answer)
                        runtime->fulfill(id, handler);
                    else
                        runtime->fail(id, "Aborted");
                });
    }

    std::weak_ptr<Runtime::Impl> runtime_;
    const std::string requestId_;
    std::mutex mutex_;
    ResourceHandlerPtr handler_;
};

} // namespace

std::shared_ptr<RuntimeBrowser> Runtime::Impl::browserOfSession(std::string session) const
{
    std::lock_guard lock(mutex);
    for (int depth = 0; depth < 16 && !session.empty(); ++depth)
    {
        if (auto it = sessionBrowser.find(session); it != sessionBrowser.end())
            return it->second.lock();
        auto found = sessions.find(session);
        if (found == sessions.end())
            return nullptr;
        session = found->second.parent;
    }
    return nullptr;
}

std::shared_ptr<RuntimeBrowser> Runtime::Impl::browserOfFrame(const std::string& frameId) const
{
    std::lock_guard lock(mutex);
    if (auto it = frames.find(frameId); it != frames.end())
        if (auto browser = it->second.lock())
            return browser;
    // Requests of pages that no browser owns (a page opened over the debugging port) use the first
    // browser's client.
    std::shared_ptr<RuntimeBrowser> first;
    for (const auto& [target, browser] : browsers)
        if (!first || browser->GetIdentifier() < first->GetIdentifier())
            first = browser;
    return first;
}

void Runtime::Impl::registerBrowser(const std::shared_ptr<RuntimeBrowser>& browser)
{
    std::lock_guard lock(mutex);
    browsers[browser->targetId()] = browser;
    frames[browser->targetId()] = browser;
    sessionBrowser[browser->session()] = browser;
}

void Runtime::Impl::onEvent(const std::string& method, const json::object& params, const std::string& session)
{
    if (method == "Fetch.requestPaused")
        onRequestPaused(params);
    else if (method == "Target.attachedToTarget")
        onAttached(params, session);
    else if (method == "Target.detachedFromTarget")
        onDetached(text(params, "sessionId"), text(params, "targetId"));
    else if (method == "Target.targetDestroyed")
        onDetached({}, text(params, "targetId"));
    else if (method == "Target.targetInfoChanged")
    {
        const auto& info = member(params, "targetInfo");
        std::shared_ptr<RuntimeBrowser> browser;
        {
            std::lock_guard lock(mutex);
            if (auto it = browsers.find(text(info, "targetId")); it != browsers.end())
                browser = it->second;
        }
        if (browser && browser->setTitle(text(info, "title")))
            postUi(
                [browser, title = text(info, "title")]
                {
                    if (auto client = browser->client(); client && !browser->closed())
                        client->OnTitleChange(browser, title);
                });
    }
    else if (method == "Page.windowOpen")
    {
        std::lock_guard lock(mutex);
        auto it = sessions.find(session);
        if (it == sessions.end())
            return;
        const auto* features = params.if_contains("windowFeatures");
        pendingOpens[it->second.targetId].push_back(
            {text(params, "url"), text(params, "windowName"),
             features && features->is_array() ? parseFeatures(features->get_array()) : PopupFeatures{}});
    }
    else if (method == "Page.frameAttached")
    {
        if (auto browser = browserOfSession(session))
        {
            std::lock_guard lock(mutex);
            frames[text(params, "frameId")] = browser;
        }
    }
    else if (method == "Page.frameNavigated")
    {
        const auto& frame = member(params, "frame");
        if (frame.contains("parentId"))
            return;
        auto browser = browserOfSession(session);
        if (!browser || browser->session() != session)
            return;
        const std::string url = text(frame, "url") + text(frame, "urlFragment");
        browser->setRendererLive(true);
        browser->setUrl(url);
        postUi(
            [browser, url]
            {
                if (auto client = browser->client(); client && !browser->closed())
                    client->OnAddressChange(browser, browser->GetMainFrame(), url);
            });
    }
    else if (method == "Inspector.targetCrashed")
    {
        auto browser = browserOfSession(session);
        if (browser && browser->session() == session)
            browser->setRendererLive(false);
        if (browser && browser->session() == session)
            postUi(
                [browser]
                {
                    if (auto client = browser->client(); client && !browser->closed())
                        client->OnRenderProcessTerminated(browser);
                });
    }
    else if (method == "Runtime.bindingCalled")
        onBinding(session, params);
    else if (method == "Runtime.consoleAPICalled")
    {
        std::string message;
        if (const auto* args = params.if_contains("args"); args && args->is_array())
            for (const auto& arg : args->get_array())
            {
                if (!message.empty())
                    message += ' ';
                if (arg.is_object())
                    message += remoteObjectText(arg.get_object());
            }
        auto [source, line] = firstFrame(member(params, "stackTrace"));
        onConsole(session, severityOf(text(params, "type")), message, source, line);
    }
    else if (method == "Runtime.exceptionThrown")
    {
        const auto& details = member(params, "exceptionDetails");
        std::string message = text(details, "text");
        const std::string description = text(member(details, "exception"), "description");
        if (!description.empty())
            message += " " + description;
        std::string source = text(details, "url");
        int line = static_cast<int>(integer(details, "lineNumber")) + 1;
        if (source.empty())
            std::tie(source, line) = firstFrame(member(details, "stackTrace"));
        onConsole(session, LogSeverity::Error, message, source, line);
    }
    else if (method == "Log.entryAdded")
    {
        const auto& entry = member(params, "entry");
        onConsole(session, severityOf(text(entry, "level")), text(entry, "text"), text(entry, "url"),
                  static_cast<int>(integer(entry, "lineNumber")) + (entry.contains("lineNumber") ? 1 : 0));
    }
}

void Runtime::Impl::onAttached(const json::object& params, const std::string& parent)
{
    const std::string session = text(params, "sessionId");
    const auto& info = member(params, "targetInfo");
    const std::string type = text(info, "type");
    const std::string targetId = text(info, "targetId");
    const bool waiting = params.contains("waitingForDebugger") && params.at("waitingForDebugger").is_bool() &&
                         params.at("waitingForDebugger").as_bool();
    auto run = [this, session, waiting]
    {
        if (waiting)
            send("Runtime.runIfWaitingForDebugger", {}, session);
    };

    if (type != "page" && type != "iframe" && type != "worker" && type != "shared_worker" && type != "service_worker")
    {
        run();
        send("Target.detachFromTarget", {{"sessionId", session}});
        return;
    }
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, known] : sessions)
            if (known.targetId == targetId)
            {
                // Already set up through another session; this one only needs to let it go.
                sessions.emplace(session, Session{"duplicate", targetId, parent});
                send("Target.detachFromTarget", {{"sessionId", session}});
                return;
            }
        sessions.emplace(session, Session{type, targetId, parent});
    }

    if (type != "page")
    {
        if (type == "iframe")
            setUpPage(session);
        else
        {
            send("Runtime.enable", {}, session);
            send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                 session);
        }
        run();
        return;
    }

    setUpPage(session);
    const std::string opener = text(info, "openerId");
    std::shared_ptr<RuntimeBrowser> openerBrowser;
    std::optional<WindowOpen> open;
    if (!opener.empty())
    {
        std::lock_guard lock(mutex);
        if (auto it = browsers.find(opener); it != browsers.end())
            openerBrowser = it->second;
        if (auto it = pendingOpens.find(opener); it != pendingOpens.end() && !it->second.empty())
        {
            open = std::move(it->second.front());
            it->second.pop_front();
        }
    }
    if (openerBrowser)
    {
        auto popup = std::make_shared<RuntimeBrowser>(weak_from_this(), nextBrowserId++, targetId, session,
                                                      openerBrowser->client());
        popup->init();
        openPopup(openerBrowser, popup, session, open.value_or(WindowOpen{text(info, "url"), {}, {}}));
        return;
    }
    // A new top-level page: the first window of the browser, or one that CreateBrowser asked for.
    run();
    {
        std::lock_guard lock(mutex);
        unclaimed.emplace_back(targetId, session);
    }
    changed.notify_all();
}

void Runtime::Impl::setUpPage(const std::string& session)
{
    send("Page.enable", {}, session);
    send("Runtime.enable", {}, session);
    send("Log.enable", {}, session);
    send("Inspector.enable", {}, session);
    send("Runtime.addBinding", {{"name", kPageBindingName}}, session);
    send("Page.addScriptToEvaluateOnNewDocument", {{"source", PageScriptSource()}}, session);
    send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, session);
}

void Runtime::Impl::openPopup(std::shared_ptr<RuntimeBrowser> opener, std::shared_ptr<RuntimeBrowser> popup,
                              const std::string& session, WindowOpen open)
{
    // The pop-up waits, set up but not running, until the opener's client has decided.
    std::weak_ptr<Impl> weak = weak_from_this();
    postUi(
        [weak, opener, popup, session, open]() mutable
        {
            auto self = weak.lock();
            if (!self)
                return;
            ClientPtr client = opener->client();
            bool cancel = false;
            if (client)
            {
                try
                {
                    cancel = client->OnBeforePopup(opener, opener->GetMainFrame(), open.url, open.name, open.features,
                                                   client);
                }
                catch (...)
                {
                    cancel = true; // a failing policy opens nothing
                }
            }
            if (cancel)
            {
                // A pop-up left waiting holds its opener inside window.open; let it run, then close it.
                self->send("Runtime.runIfWaitingForDebugger", {}, session);
                self->send("Target.closeTarget", {{"targetId", popup->targetId()}});
                return;
            }
            popup->setClient(client);
            self->registerBrowser(popup);
            if (open.features.widthSet && open.features.heightSet)
                popup->SetSize(open.features.width, open.features.height);
            if (client)
                client->OnAfterCreated(popup);
            self->send("Runtime.runIfWaitingForDebugger", {}, session);
        });
}

void Runtime::Impl::onDetached(const std::string& session, const std::string& targetId)
{
    std::shared_ptr<RuntimeBrowser> browser;
    {
        std::lock_guard lock(mutex);
        if (!session.empty())
            sessions.erase(session);
        if (auto it = browsers.find(targetId);
            it != browsers.end() && (session.empty() || it->second->session() == session))
        {
            browser = it->second;
            browsers.erase(it);
            sessionBrowser.erase(browser->session());
            pendingOpens.erase(targetId);
        }
        std::erase_if(unclaimed, [&](const auto& entry) { return entry.first == targetId; });
    }
    if (browser && browser->markClosed())
        postUi(
            [browser]
            {
                if (auto client = browser->client())
                    client->OnBeforeClose(browser);
            });
}

void Runtime::Impl::onRequestPaused(const json::object& params)
{
    const std::string requestId = text(params, "requestId");
    const auto& request = member(params, "request");
    auto browser = browserOfFrame(text(params, "frameId"));
    ClientPtr client = browser ? browser->client() : nullptr;
    if (!client)
    {
        send("Fetch.continueRequest", {{"requestId", requestId}});
        return;
    }

    PostData body;
    if (const auto* entries = request.if_contains("postDataEntries"); entries && entries->is_array())
        for (const auto& entry : entries->get_array())
            if (entry.is_object())
                body.push_back(Base64Decode(text(entry.get_object(), "bytes")));
    std::multimap<std::string, std::string> headers;
    for (const auto& [name, value] : member(request, "headers"))
        if (value.is_string())
            headers.emplace(std::string(name), std::string(value.get_string()));
    auto plain = std::make_shared<PlainRequest>(text(request, "method"), text(request, "url"), std::move(body),
                                                std::move(headers));
    const std::string frameId = text(params, "frameId");
    FramePtr frame = frameId == browser->targetId() ? browser->GetMainFrame()
                                                    : std::make_shared<RuntimeFrame>(browser, frameId, false);

    ResourceHandlerPtr handler;
    try
    {
        handler = client->GetResourceHandler(browser, frame, plain);
    }
    catch (...)
    {
        fail(requestId, "Failed"); // a hook that fails must not let the request reach the network
        return;
    }
    if (!handler)
    {
        send("Fetch.continueRequest", {{"requestId", requestId}});
        return;
    }
    auto callback = std::make_shared<FetchCallback>(weak_from_this(), requestId, handler);
    bool taken = false;
    try
    {
        taken = handler->ProcessRequest(plain, callback);
    }
    catch (...)
    {
        taken = false;
    }
    if (!taken)
        callback->Cancel();
}

void Runtime::Impl::fulfill(const std::string& requestId, const ResourceHandlerPtr& handler)
{
    Response response;
    std::int64_t length = -1;
    std::string redirect;
    std::string body;
    try
    {
        handler->GetResponseHeaders(response, length, redirect);
        if (!redirect.empty())
        {
            send("Fetch.fulfillRequest",
                 {{"requestId", requestId},
                  {"responseCode", 302},
                  {"responseHeaders", json::array{json::object{{"name", "Location"}, {"value", redirect}}}}});
            return;
        }
        if (length > 0)
            body.reserve(static_cast<std::size_t>(length));
        char chunk[65536];
        int read = 0;
        // A handler that reports more data but delivers none would spin; it is treated as finished.
        while (handler->ReadResponse(chunk, sizeof chunk, read, nullptr) && read > 0)
            body.append(chunk, static_cast<std::size_t>(read));
    }
    catch (...)
    {
        fail(requestId, "Failed");
        return;
    }
    json::array headers;
    if (!response.GetMimeType().empty())
        headers.push_back(json::object{{"name", "Content-Type"}, {"value", response.GetMimeType()}});
    for (const auto& [name, value] : response.GetHeaderMap())
        headers.push_back(json::object{{"name", name}, {"value", value}});
    json::object params{{"requestId", requestId},
                        {"responseCode", response.GetStatus() > 0 ? response.GetStatus() : 200},
                        {"responseHeaders", std::move(headers)},
                        {"body", Base64Encode(body)}};
    if (!response.GetStatusText().empty())
        params["responsePhrase"] = response.GetStatusText();
    send("Fetch.fulfillRequest", std::move(params));
}

void Runtime::Impl::onBinding(const std::string& session, const json::object& params)
{
    if (text(params, "name") != kPageBindingName)
        return;
    boost::system::error_code ec;
    json::value payload = json::parse(text(params, "payload"), ec);
    if (ec || !payload.is_object())
        return;
    const auto& message = payload.get_object();
    const std::string type = text(message, "type");
    auto browser = browserOfSession(session);
    if (!browser)
        return;
    if (type == "restart")
    {
        // Ends the page's renderer; the crash event then brings the client's start page back.
        send("Page.crash", {}, browser->session());
    }
    else if (type == "key")
    {
        KeyEvent event{KeyEventType::RawKeyDown, static_cast<int>(integer(message, "keyCode")),
                       static_cast<unsigned>(integer(message, "modifiers"))};
        postUi(
            [browser, event]
            {
                if (auto client = browser->client(); client && !browser->closed())
                    client->OnPreKeyEvent(browser, event);
            });
    }
    else if (type == "navigate")
    {
        const std::string url = text(message, "url");
        std::weak_ptr<Impl> weak = weak_from_this();
        postUi(
            [weak, browser, url]
            {
                auto client = browser->client();
                if (!client || browser->closed())
                    return;
                auto request = std::make_shared<PlainRequest>("GET", url);
                bool cancel = false;
                try
                {
                    cancel = client->OnBeforeBrowse(browser, browser->GetMainFrame(), request, TT_LINK, true, false);
                }
                catch (...)
                {
                    cancel = true;
                }
                if (!cancel)
                    browser->GetMainFrame()->LoadURL(url);
            });
    }
}

void Runtime::Impl::onConsole(const std::string& session, LogSeverity level, std::string message, std::string source,
                              int line)
{
    auto browser = browserOfSession(session);
    if (!browser)
        return;
    postUi(
        [browser, level, message = std::move(message), source = std::move(source), line]
        {
            if (auto client = browser->client(); client && !browser->closed())
                client->OnConsoleMessage(browser, level, message, source, line);
        });
}

void Runtime::Impl::onClosed()
{
    if (stopping)
        return;
    // The browser went away on its own: every browser is closed, and the owner learns the exit code.
    std::weak_ptr<Impl> weak = weak_from_this();
    postIo(
        [weak]
        {
            auto self = weak.lock();
            if (!self)
                return;
            std::vector<std::shared_ptr<RuntimeBrowser>> gone;
            {
                std::lock_guard lock(self->mutex);
                for (auto& [id, browser] : self->browsers)
                    gone.push_back(browser);
                self->browsers.clear();
                self->sessionBrowser.clear();
            }
            int code;
            {
                std::lock_guard lock(self->processMutex);
                self->process.WaitForExit(std::chrono::seconds(5));
                code = self->process.ExitCode();
            }
            self->ended = true;
            self->changed.notify_all();
            for (auto& browser : gone)
                if (browser->markClosed())
                    self->postUi(
                        [browser]
                        {
                            if (auto client = browser->client())
                                client->OnBeforeClose(browser);
                        });
            if (self->settings.onExit)
                self->postUi([self, code] { self->settings.onExit(code); });
        });
}

Runtime::Runtime(RuntimeSettings settings) : impl_(std::make_shared<Impl>())
{
    impl_->settings = std::move(settings);
}

Runtime::~Runtime()
{
    Stop(std::chrono::seconds(2));
}

std::vector<std::string> Runtime::BrowserArguments() const
{
    const auto& s = impl_->settings;
    std::vector<std::string> args{
        "--remote-debugging-pipe",
        "--user-data-dir=" + s.userDataDir,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-popup-blocking", // the page's pop-outs are opened from code, not from a click
        "--password-store=basic",
        "--enable-unsafe-swiftshader",
    };
    const bool headless = s.headless || !hasGraphicalSession();
    if (headless)
    {
        args.push_back("--headless");
        args.push_back("--disable-gpu");
    }
    if (::geteuid() == 0)
        args.push_back("--no-sandbox"); // the browser refuses to run as root with its sandbox
    if (s.remoteDebuggingPort > 0)
    {
        args.push_back("--remote-debugging-port=" + std::to_string(s.remoteDebuggingPort));
        args.push_back("--remote-debugging-address=127.0.0.1");
    }
    args.insert(args.end(), s.extraSwitches.begin(), s.extraSwitches.end());
    args.push_back("--app=about:blank");
    return args;
}

void Runtime::Start()
{
    auto& impl = *impl_;
    if (impl.started.exchange(true))
        throw std::logic_error("the browser runtime is already started");
    if (impl.settings.userDataDir.empty())
        throw std::invalid_argument("the browser runtime needs a profile folder");
    std::signal(SIGPIPE, SIG_IGN); // a dead browser must show as a write error, not end the program

    const std::string executable = ChromiumProcess::Program(impl.settings.executable);

    impl.ioWork.emplace(impl.io.get_executor());
    impl.ioThread = std::thread([&impl] { impl.io.run(); });
    if (!impl.settings.uiExecutor)
    {
        impl.uiWork.emplace(impl.ui.get_executor());
        impl.uiThread = std::thread([&impl] { impl.ui.run(); });
    }

    {
        std::lock_guard lock(impl.processMutex);
        impl.process.Launch(executable, BrowserArguments(), impl.settings.browserLogPath);
    }
    impl.connection = std::make_unique<DevToolsConnection>(impl.process.readFd(), impl.process.writeFd());
    std::weak_ptr<Impl> weak = impl_;
    impl.connection->Start(
        [weak](const std::string& method, const json::object& params, const std::string& session)
        {
            if (auto self = weak.lock())
                self->postIo([self, method, params, session] { self->onEvent(method, params, session); });
        },
        [weak]
        {
            if (auto self = weak.lock())
                self->onClosed();
        });

    try
    {
        // Interception goes on before anything is attached, so no page request can pass unseen.
        impl.connection->Call("Fetch.enable", {{"patterns", json::array{json::object{{"urlPattern", "*"}}}}});
        impl.connection->Call("Target.setDiscoverTargets", {{"discover", true}});
        if (!impl.settings.downloadFolder.empty())
            impl.connection->Call("Browser.setDownloadBehavior",
                                  {{"behavior", "allow"}, {"downloadPath", impl.settings.downloadFolder}});
        impl.connection->Call("Target.setAutoAttach",
                              {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
    }
    catch (const std::exception& e)
    {
        Stop(std::chrono::seconds(1));
        throw std::runtime_error(std::string("the browser did not start: ") + e.what());
    }
    currentRuntime = this;

    // The window the browser opened with becomes the first browser; wait briefly for it to attach.
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_for(lock, std::chrono::seconds(10), [&impl] { return !impl.unclaimed.empty() || impl.ended; });
}

BrowserPtr Runtime::CreateBrowser(ClientPtr client, const std::string& url)
{
    auto& impl = *impl_;
    if (!IsRunning())
        throw std::runtime_error("the browser runtime is not running");
    std::pair<std::string, std::string> page;
    {
        std::unique_lock lock(impl.mutex);
        if (!impl.unclaimed.empty())
        {
            page = impl.unclaimed.front();
            impl.unclaimed.pop_front();
        }
    }
    if (page.first.empty())
    {
        const auto created =
            impl.connection->Call("Target.createTarget", {{"url", "about:blank"}, {"newWindow", true}});
        const std::string targetId = text(created, "targetId");
        std::unique_lock lock(impl.mutex);
        auto found = [&]
        {
            return std::find_if(impl.unclaimed.begin(), impl.unclaimed.end(),
                                [&](const auto& entry) { return entry.first == targetId; });
        };
        if (!impl.changed.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return found() != impl.unclaimed.end() || impl.ended; }) ||
            impl.ended)
            throw std::runtime_error("the browser did not open a new window");
        page = *found();
        impl.unclaimed.erase(found());
    }
    auto browser = std::make_shared<RuntimeBrowser>(impl_, impl.nextBrowserId++, page.first, page.second, client);
    browser->init();
    impl.registerBrowser(browser);
    // The page's set-up must have reached its renderer before the first document is made, or the
    // page script could miss it; a command on the same session answers only after the earlier ones.
    try
    {
        impl.connection->Call("Runtime.evaluate", {{"expression", "0"}}, page.second);
    }
    catch (const DevToolsConnection::CommandFailed&)
    {
        // a page without a script context yet still navigates
    }
    impl.postUi(
        [browser]
        {
            if (auto c = browser->client())
                c->OnAfterCreated(browser);
        });
    browser->GetMainFrame()->LoadURL(url);
    return browser;
}

void Runtime::Stop(std::chrono::milliseconds grace)
{
    auto& impl = *impl_;
    if (!impl.started || impl.stopping.exchange(true))
        return;
    Runtime* self = this;
    currentRuntime.compare_exchange_strong(self, nullptr);
    if (impl.connection && !impl.connection->IsClosed())
    {
        try
        {
            impl.connection->Call("Browser.close", {}, {}, grace);
        }
        catch (const std::exception&)
        {
            // it is ended below either way
        }
    }
    {
        std::lock_guard lock(impl.processMutex);
        if (!impl.process.WaitForExit(grace))
            impl.process.Kill(std::chrono::seconds(2));
        else
            impl.process.Kill(std::chrono::milliseconds(200)); // helpers left in its process group
    }
    if (impl.connection)
        impl.connection->Close();
    impl.ended = true;
    impl.changed.notify_all();
    impl.ioWork.reset();
    if (impl.ioThread.joinable() && impl.ioThread.get_id() != std::this_thread::get_id())
        impl.ioThread.join();
    impl.uiWork.reset();
    if (impl.uiThread.joinable() && impl.uiThread.get_id() != std::this_thread::get_id())
        impl.uiThread.join();
}

bool Runtime::IsRunning() const
{
    return impl_->started && !impl_->stopping && !impl_->ended && impl_->connection && !impl_->connection->IsClosed();
}

int Runtime::ProcessId() const
{
    std::lock_guard lock(impl_->processMutex);
    return impl_->process.pid();
}

int Runtime::ExitCode() const
{
    std::lock_guard lock(impl_->processMutex);
    return impl_->process.HasExited() ? impl_->process.ExitCode() : -1;
}

std::vector<BrowserPtr> Runtime::Browsers() const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<BrowserPtr> result;
    for (const auto& [id, browser] : impl_->browsers)
        result.push_back(browser);
    std::sort(result.begin(), result.end(),
              [](const BrowserPtr& a, const BrowserPtr& b) { return a->GetIdentifier() < b->GetIdentifier(); });
    return result;
}

BrowserPtr Runtime::FindBrowserByTitle(const std::string& title) const
{
    // Titles are asked of the browser itself, so a title set just now is found too.
    json::object targets;
    try
    {
        targets = impl_->connection->Call("Target.getTargets");
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
    std::lock_guard lock(impl_->mutex);
    if (const auto* infos = targets.if_contains("targetInfos"); infos && infos->is_array())
        for (const auto& info : infos->get_array())
            if (info.is_object() && text(info.get_object(), "title") == title)
                if (auto it = impl_->browsers.find(text(info.get_object(), "targetId")); it != impl_->browsers.end())
                    return it->second;
    return nullptr;
}

std::string Runtime::Version()
{
    return text(Call("Browser.getVersion"), "product");
}

json::object Runtime::Call(const std::string& method, json::object params, const std::string& sessionId)
{
    if (!impl_->connection)
        throw DevToolsConnection::Closed();
    return impl_->connection->Call(method, std::move(params), sessionId);
}

std::string Runtime::SessionId(const BrowserPtr& browser) const
{
    auto runtimeBrowser = std::dynamic_pointer_cast<RuntimeBrowser>(browser);
    return runtimeBrowser ? runtimeBrowser->session() : std::string();
}

std::string Runtime::TargetId(const BrowserPtr& browser) const
{
    auto runtimeBrowser = std::dynamic_pointer_cast<RuntimeBrowser>(browser);
    return runtimeBrowser ? runtimeBrowser->targetId() : std::string();
}

void Runtime::PostUi(std::function<void()> task)
{
    impl_->postUi(std::move(task));
}

Runtime* Runtime::Current()
{
    return currentRuntime;
}

} // namespace client
