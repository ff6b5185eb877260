// The runtime's process life: the browser started with its pipe, every event dispatched through one table
// on the IO thread, the public operations, and the end (Stop, or the browser going away by itself).
#include "runtime/devtools/Runtime.h"

#include "runtime/devtools/PageScript.h"
#include "runtime/devtools/ProtocolJson.h"
#include "runtime/devtools/RuntimeState.h"
#include "runtime/platform/GraphicalSession.h"
#include "vexa/core/Log.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <csignal>
#include <string_view>
#include <unistd.h>

namespace client
{

namespace json = boost::json;
using protocol::integer;
using protocol::member;
using protocol::text;

namespace
{

std::atomic<Runtime*> currentRuntime{nullptr};

// The blank page the browser opens its first window with. about:blank would open the browser's own New
// Tab page, which then navigates itself to another process.
constexpr const char* startPage = "data:text/html,";

// The longest wait for the browser to answer its first command.
constexpr std::chrono::seconds startLimit{90};

using EventHandler = void (*)(RuntimeState&, const json::object& params, const std::string& session);

// What the runtime does with each event it listens to; other events are ignored.
const std::map<std::string_view, EventHandler>& eventHandlers()
{
    static const std::map<std::string_view, EventHandler> handlers{
        {"Fetch.requestPaused",
         [](RuntimeState& rt, const json::object& p, const std::string&) { rt.onRequestPaused(p); }},
        {"Target.attachedToTarget",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onAttached(p, s); }},
        {"Target.detachedFromTarget", [](RuntimeState& rt, const json::object& p, const std::string&)
         { rt.onDetached(text(p, "sessionId"), text(p, "targetId")); }},
        {"Target.targetDestroyed",
         [](RuntimeState& rt, const json::object& p, const std::string&) { rt.onDetached({}, text(p, "targetId")); }},
        {"Target.targetInfoChanged",
         [](RuntimeState& rt, const json::object& p, const std::string&) { rt.onTargetInfoChanged(p); }},
        {"Page.windowOpen",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onWindowOpen(p, s); }},
        {"Page.frameAttached",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onFrameAttached(p, s); }},
        {"Page.frameNavigated",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onFrameNavigated(p, s); }},
        {"Page.javascriptDialogOpening",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onDialogOpening(p, s); }},
        {"Inspector.targetCrashed",
         [](RuntimeState& rt, const json::object&, const std::string& s) { rt.onTargetCrashed(s); }},
        {"Runtime.bindingCalled",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onBinding(p, s); }},
        {"Runtime.consoleAPICalled", [](RuntimeState& rt, const json::object& p, const std::string& s)
         { rt.onConsole(s, protocol::consoleCall(p)); }},
        {"Runtime.exceptionThrown", [](RuntimeState& rt, const json::object& p, const std::string& s)
         { rt.onConsole(s, protocol::thrownException(p)); }},
        {"Browser.downloadWillBegin",
         [](RuntimeState& rt, const json::object& p, const std::string&) { rt.onDownloadWillBegin(p); }},
        {"Browser.downloadProgress",
         [](RuntimeState& rt, const json::object& p, const std::string&) { rt.onDownloadProgress(p); }},
        {"Log.entryAdded",
         [](RuntimeState& rt, const json::object& p, const std::string& s) { rt.onConsole(s, protocol::logEntry(p)); }},
    };
    return handlers;
}

} // namespace

void RuntimeState::postIo(std::function<void()> task)
{
    boost::asio::post(io, std::move(task));
}

void RuntimeState::postUi(std::function<void()> task)
{
    if (settings.uiExecutor)
        settings.uiExecutor(std::move(task));
    else
        boost::asio::post(ui, std::move(task));
}

void RuntimeState::send(const std::string& method, json::object params, const std::string& session,
                        DevToolsConnection::Completion done)
{
    if (connection)
        connection->Send(method, std::move(params), session, std::move(done));
    else if (done)
        done({}, DevToolsConnection::Closed().what());
}

void RuntimeState::notifyClient(const std::shared_ptr<RuntimeBrowser>& browser, std::function<void(Client&)> task)
{
    postUi(
        [browser, task = std::move(task)]
        {
            if (auto client = browser->client(); client && !browser->closed())
                task(*client);
        });
}

void RuntimeState::onEvent(const std::string& method, const json::object& params, const std::string& session)
{
    const auto& handlers = eventHandlers();
    if (auto it = handlers.find(method); it != handlers.end())
        it->second(*this, params, session);
}

void RuntimeState::onConsole(const std::string& session, const protocol::ConsoleLine& line)
{
    if (auto browser = browserOfSession(session))
        notifyClient(browser, [browser, line](Client& client)
                     { client.OnConsoleMessage(browser, line.level, line.message, line.source, line.line); });
}

// The page script's reports: the page asks for a new renderer, a watched key went down, a link would
// take the main frame elsewhere.
void RuntimeState::onBinding(const json::object& params, const std::string& session)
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
        const KeyEvent event{KeyEventType::RawKeyDown, static_cast<int>(integer(message, "keyCode")),
                             static_cast<unsigned>(integer(message, "modifiers"))};
        notifyClient(browser, [browser, event](Client& client) { client.OnPreKeyEvent(browser, event); });
    }
    else if (type == "download")
    {
        onDownloadHint(text(message, "url"), text(message, "name"));
    }
    else if (type == "navigate")
    {
        const std::string url = text(message, "url");
        notifyClient(browser,
                     [browser, url](Client& client)
                     {
                         auto request = std::make_shared<PlainRequest>("GET", url);
                         bool cancel = false;
                         try
                         {
                             cancel =
                                 client.OnBeforeBrowse(browser, browser->GetMainFrame(), request, TT_LINK, true, false);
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

void RuntimeState::onClosed()
{
    if (stopping)
        return;
    // The browser went away on its own: every browser is closed, and the owner learns the exit code.
    std::weak_ptr<RuntimeState> weak = weak_from_this();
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

Runtime::Runtime(RuntimeSettings settings) : state_(std::make_shared<RuntimeState>())
{
    state_->settings = std::move(settings);
}

Runtime::~Runtime()
{
    Stop(std::chrono::seconds(2));
}

std::vector<std::string> Runtime::BrowserArguments() const
{
    const auto& s = state_->settings;
    std::vector<std::string> args{
        "--remote-debugging-pipe",
        "--user-data-dir=" + s.userDataDir,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        // Nothing of a desktop browser's own: its start costs less, and nothing runs beside the page.
        "--disable-extensions",
        "--disable-component-extensions-with-background-pages",
        "--disable-default-apps",
        "--disable-breakpad",
        "--disable-client-side-phishing-detection",
        "--disable-domain-reliability",
        "--no-service-autorun",
        "--disable-popup-blocking", // the page's pop-outs are opened from code, not from a click
        "--password-store=basic",
        "--enable-unsafe-swiftshader",
        // Every script the program runs in the page is new text (live data in a literal), and the script
        // engine's compilation cache would keep each one, source and code, until a collection meant to shrink
        // the heap: the renderer grew by the bytes pushed, up to gigabytes. Pages load their scripts once.
        "--js-flags=--no-compilation-cache",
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
    args.push_back(std::string("--app=") + startPage);
    return args;
}

void Runtime::Start()
{
    auto& impl = *state_;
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

    if (!ChromiumProcess::WaitForProfile(impl.settings.userDataDir, std::chrono::seconds(5)))
        vexa::log::warning("A browser that is still running holds the profile " + impl.settings.userDataDir);
    {
        std::lock_guard lock(impl.processMutex);
        impl.process.Launch(executable, BrowserArguments(), impl.settings.browserLogPath);
    }
    impl.connection = std::make_unique<DevToolsConnection>(impl.process.readFd(), impl.process.writeFd());
    std::weak_ptr<RuntimeState> weak = state_;
    impl.connection->SetOversizeHandler(
        [weak](std::string_view head)
        {
            auto self = weak.lock();
            return self && self->onOversizeRequest(head);
        });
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
        // Interception goes on before anything is attached, so no page request can pass unseen: the browser
        // takes the commands in their order. They go together, as the first reply comes only once the browser
        // is up, which takes long on a loaded machine, and a round trip for each would add to every start.
        std::vector<DevToolsConnection::Command> commands{
            {"Fetch.enable", {{"patterns", json::array{json::object{{"urlPattern", "*"}}}}}},
            {"Target.setDiscoverTargets", {{"discover", true}}},
        };
        if (!impl.settings.downloadFolder.empty())
            commands.push_back({"Browser.setDownloadBehavior", {{"behavior", "allowAndName"},
                                                                {"downloadPath", impl.settings.downloadFolder},
                                                                {"eventsEnabled", true}}});
        commands.push_back(
            {"Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}});
        impl.connection->CallAll(std::move(commands), startLimit);
    }
    catch (const std::exception& e)
    {
        Stop(std::chrono::seconds(1));
        throw std::runtime_error(std::string("the browser did not start: ") + e.what());
    }
    currentRuntime = this;

    // The window the browser opened with becomes the first browser; wait briefly for it to attach.
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_for(lock, std::chrono::seconds(10),
                          [&impl] { return !impl.readyPages.empty() || impl.pagesSettingUp > 0 || impl.ended; });
}

BrowserPtr Runtime::CreateBrowser(ClientPtr client, const std::string& url)
{
    auto& impl = *state_;
    if (!IsRunning())
        throw std::runtime_error("the browser runtime is not running");
    // A page is claimed once it is set up: the browser has answered every set-up command, so the page script
    // is in place before the first document of the start URL is made.
    std::pair<std::string, std::string> page;
    {
        std::unique_lock lock(impl.mutex);
        // Every set-up ends within its limit, in time or not.
        impl.changed.wait_for(lock, RuntimeState::setUpLimit + std::chrono::seconds(5),
                              [&impl] { return !impl.readyPages.empty() || impl.pagesSettingUp == 0 || impl.ended; });
        if (!impl.readyPages.empty())
        {
            page = impl.readyPages.front();
            impl.readyPages.pop_front();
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
            return std::find_if(impl.readyPages.begin(), impl.readyPages.end(),
                                [&](const auto& entry) { return entry.first == targetId; });
        };
        if (!impl.changed.wait_for(lock, RuntimeState::setUpLimit + std::chrono::seconds(30),
                                   [&] { return found() != impl.readyPages.end() || impl.ended; }) ||
            impl.ended)
            throw std::runtime_error("the browser did not open a new window");
        page = *found();
        impl.readyPages.erase(found());
    }
    auto browser = std::make_shared<RuntimeBrowser>(state_, impl.nextBrowserId++, page.first, page.second, client);
    browser->init();
    impl.registerBrowser(browser);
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
    auto& impl = *state_;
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
        // Its helpers, left in its process group, get the same time to end.
        if (!impl.process.WaitForExit(grace))
            impl.process.Kill(std::chrono::seconds(2));
        else
            impl.process.Kill(grace);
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
    return state_->started && !state_->stopping && !state_->ended && state_->connection &&
           !state_->connection->IsClosed();
}

int Runtime::ProcessId() const
{
    std::lock_guard lock(state_->processMutex);
    return state_->process.pid();
}

int Runtime::ExitCode() const
{
    std::lock_guard lock(state_->processMutex);
    return state_->process.HasExited() ? state_->process.ExitCode() : -1;
}

std::vector<BrowserPtr> Runtime::Browsers() const
{
    std::lock_guard lock(state_->mutex);
    std::vector<BrowserPtr> result;
    for (const auto& [id, browser] : state_->browsers)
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
        targets = state_->connection->Call("Target.getTargets");
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
    std::lock_guard lock(state_->mutex);
    if (const auto* infos = targets.if_contains("targetInfos"); infos && infos->is_array())
        for (const auto& info : infos->get_array())
            if (info.is_object() && text(info.get_object(), "title") == title)
                if (auto it = state_->browsers.find(text(info.get_object(), "targetId")); it != state_->browsers.end())
                    return it->second;
    return nullptr;
}

std::string Runtime::Version()
{
    return text(Call("Browser.getVersion"), "product");
}

json::object Runtime::Call(const std::string& method, json::object params, const std::string& sessionId)
{
    if (!state_->connection)
        throw DevToolsConnection::Closed();
    return state_->connection->Call(method, std::move(params), sessionId);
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
    state_->postUi(std::move(task));
}

Runtime* Runtime::Current()
{
    return currentRuntime;
}

} // namespace client
