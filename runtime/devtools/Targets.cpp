// Attached targets: each page, inner frame, worker and pop-up is attached paused, set up (console, the
// page script of PageScript.h, auto-attach for its own children), and only let run once the browser has
// answered every set-up command. Pop-ups are admitted by their opener's client first; top-level pages wait
// for CreateBrowser to claim them.
#include "runtime/devtools/PageScript.h"
#include "runtime/devtools/ProtocolJson.h"
#include "runtime/devtools/RuntimeState.h"
#include "vexa/core/Log.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <set>

namespace client
{

namespace json = boost::json;
using protocol::flag;
using protocol::member;
using protocol::text;

namespace
{

const json::object autoAttach{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};

// The commands that set up a page or inner frame: its events, the page script for every new document
// and the binding it reports through, and the same waiting attachment for its own children.
std::vector<RuntimeState::Command> pageSetUp()
{
    return {
        {"Page.enable", {}},
        {"Runtime.enable", {}},
        {"Log.enable", {}},
        {"Inspector.enable", {}},
        {"Runtime.addBinding", {{"name", kPageBindingName}}},
        {"Page.addScriptToEvaluateOnNewDocument", {{"source", PageScriptSource()}}},
        {"Target.setAutoAttach", autoAttach},
    };
}

// Workers have no documents: their console and their own children.
std::vector<RuntimeState::Command> workerSetUp()
{
    return {{"Runtime.enable", {}}, {"Target.setAutoAttach", autoAttach}};
}

bool isSetUpKind(const std::string& type)
{
    return type == "page" || type == "iframe" || type == "worker" || type == "shared_worker" ||
           type == "service_worker";
}

} // namespace

void RuntimeState::setUp(const std::string& session, std::vector<Command> commands, std::function<void()> then)
{
    // Everything of one set-up runs on the IO thread: the answers still missing, the deadline and the rest.
    struct Pending
    {
        std::multiset<std::string> missing;
        bool done = false;
        std::function<void()> then;
        boost::asio::steady_timer deadline;
    };
    auto pending =
        std::make_shared<Pending>(Pending{{}, false, std::move(then), boost::asio::steady_timer(io, setUpLimit)});
    for (const auto& command : commands)
        pending->missing.insert(command.method);
    const auto finish = [pending, session](bool intime)
    {
        if (pending->done)
            return;
        pending->done = true;
        pending->deadline.cancel();
        if (!intime)
        {
            std::string missing;
            for (const auto& method : pending->missing)
                missing += " " + method;
            vexa::log::warning("The browser did not answer the set-up of " + session + " within " +
                               std::to_string(setUpLimit.count()) + " s (" + missing.substr(1) +
                               "); it runs without waiting longer");
        }
        pending->then();
    };
    pending->deadline.async_wait(
        [finish](const boost::system::error_code& error)
        {
            if (!error)
                finish(false);
        });
    std::weak_ptr<RuntimeState> weak = weak_from_this();
    for (auto& command : commands)
        // A failed command counts as answered: the target may have gone, and then nothing waits for it.
        send(command.method, std::move(command.params), session,
             [weak, pending, finish, method = command.method](const json::object&, const std::string&)
             {
                 if (auto self = weak.lock())
                     self->postIo(
                         [pending, finish, method]
                         {
                             if (auto it = pending->missing.find(method); it != pending->missing.end())
                                 pending->missing.erase(it);
                             if (pending->missing.empty())
                                 finish(true);
                         });
             });
}

void RuntimeState::onAttached(const json::object& params, const std::string& parent)
{
    const std::string session = text(params, "sessionId");
    const auto& info = member(params, "targetInfo");
    const std::string type = text(info, "type");
    const std::string targetId = text(info, "targetId");
    const bool waiting = flag(params, "waitingForDebugger");
    std::weak_ptr<RuntimeState> weak = weak_from_this();
    const auto run = [weak, session, waiting]
    {
        if (auto self = weak.lock(); self && waiting)
            self->send("Runtime.runIfWaitingForDebugger", {}, session);
    };

    if (!isSetUpKind(type))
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
        setUp(session, type == "iframe" ? pageSetUp() : workerSetUp(), run);
        return;
    }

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
        auto popup =
            std::make_shared<RuntimeBrowser>(weak, nextBrowserId++, targetId, session, openerBrowser->client());
        popup->init();
        admitPopup(openerBrowser, popup, session, open.value_or(WindowOpen{text(info, "url"), {}, {}}));
        return;
    }

    // A new top-level page: the first window of the browser, or one that CreateBrowser asked for. It runs
    // once set up, and waits for CreateBrowser to claim it.
    {
        std::lock_guard lock(mutex);
        ++pagesSettingUp;
    }
    changed.notify_all();
    setUp(session, pageSetUp(),
          [weak, run, targetId, session]
          {
              auto self = weak.lock();
              if (!self)
                  return;
              run();
              {
                  std::lock_guard lock(self->mutex);
                  --self->pagesSettingUp;
                  if (self->sessions.count(session))
                      self->readyPages.emplace_back(targetId, session);
              }
              self->changed.notify_all();
          });
}

void RuntimeState::admitPopup(std::shared_ptr<RuntimeBrowser> opener, std::shared_ptr<RuntimeBrowser> popup,
                              const std::string& session, WindowOpen open)
{
    // The opener's client decides before the pop-up is set up: the window of a link that opens without its
    // opener ("_blank") answers its set-up only once it runs, so a refused one would wait out setUpLimit first.
    // The pop-up waits, paused, meanwhile.
    std::weak_ptr<RuntimeState> weak = weak_from_this();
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
            self->postIo(
                [weak, popup, session, open]
                {
                    if (auto runtime = weak.lock())
                        runtime->setUp(session, pageSetUp(),
                                       [weak, popup, session, open]
                                       {
                                           if (auto ready = weak.lock())
                                               ready->postUi([ready, popup, session, open]
                                                             { ready->runPopup(popup, session, open); });
                                       });
                });
        });
}

void RuntimeState::runPopup(const std::shared_ptr<RuntimeBrowser>& popup, const std::string& session,
                            const WindowOpen& open)
{
    registerBrowser(popup);
    if (open.features.widthSet && open.features.heightSet)
        popup->SetSize(open.features.width, open.features.height);
    if (auto client = popup->client())
        client->OnAfterCreated(popup);
    send("Runtime.runIfWaitingForDebugger", {}, session);
}

void RuntimeState::onDetached(const std::string& session, const std::string& targetId)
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
        std::erase_if(readyPages, [&](const auto& entry) { return entry.first == targetId; });
    }
    if (browser && browser->markClosed())
        postUi(
            [browser]
            {
                if (auto client = browser->client())
                    client->OnBeforeClose(browser);
            });
}

void RuntimeState::onTargetInfoChanged(const json::object& params)
{
    const auto& info = member(params, "targetInfo");
    auto browser = browserOfTarget(text(info, "targetId"));
    if (!browser)
        return;
    // A page navigated across processes may report no frame navigation; its target's address is current.
    if (const std::string url = text(info, "url"); !url.empty() && browser->setUrl(url))
        notifyClient(browser,
                     [browser, url](Client& client) { client.OnAddressChange(browser, browser->GetMainFrame(), url); });
    if (const std::string title = text(info, "title"); browser->setTitle(title))
        notifyClient(browser, [browser, title](Client& client) { client.OnTitleChange(browser, title); });
}

void RuntimeState::onWindowOpen(const json::object& params, const std::string& session)
{
    std::lock_guard lock(mutex);
    auto it = sessions.find(session);
    if (it == sessions.end())
        return;
    const auto* features = params.if_contains("windowFeatures");
    pendingOpens[it->second.targetId].push_back(
        {text(params, "url"), text(params, "windowName"),
         features && features->is_array() ? protocol::windowFeatures(features->get_array()) : PopupFeatures{}});
}

void RuntimeState::onFrameAttached(const json::object& params, const std::string& session)
{
    if (auto browser = browserOfSession(session))
    {
        std::lock_guard lock(mutex);
        frames[text(params, "frameId")] = browser;
    }
}

void RuntimeState::onFrameNavigated(const json::object& params, const std::string& session)
{
    const auto& frame = member(params, "frame");
    if (frame.contains("parentId"))
        return;
    auto browser = browserOfSession(session);
    if (!browser || browser->session() != session)
        return;
    const std::string url = text(frame, "url") + text(frame, "urlFragment");
    browser->setRendererLive(true);
    if (browser->setUrl(url))
        notifyClient(browser,
                     [browser, url](Client& client) { client.OnAddressChange(browser, browser->GetMainFrame(), url); });
}

void RuntimeState::onTargetCrashed(const std::string& session)
{
    auto browser = browserOfSession(session);
    if (!browser || browser->session() != session)
        return;
    browser->setRendererLive(false);
    notifyClient(browser, [browser](Client& client) { client.OnRenderProcessTerminated(browser); });
}

// The one dialog of this program's pages: a page left (reloaded, its window closed) that asked to stay, having
// started to store what it holds. It goes, as the user asked, once the program has answered those stores.
void RuntimeState::onDialogOpening(const json::object& params, const std::string& session)
{
    if (text(params, "type") != "beforeunload")
        return;
    auto browser = browserOfSession(session);
    if (browser && browser->session() == session)
    {
        const auto now = std::chrono::steady_clock::now();
        letLeave(browser, now, now + leaveLimit);
    }
}

void RuntimeState::letLeave(const std::shared_ptr<RuntimeBrowser>& browser,
                            std::chrono::steady_clock::time_point opened,
                            std::chrono::steady_clock::time_point deadline)
{
    // The dialog can be reported before the stores the page started as it left reach the request hook (they
    // pass the network stack first): the page goes once none is open and none came for a while.
    const auto now = std::chrono::steady_clock::now();
    const bool settled =
        browser->requestsOpen() <= 0 && now - std::max(opened, browser->lastRequestTaken()) >= leaveSettle;
    if (settled || browser->closed() || now >= deadline)
    {
        // Accepted; an answer to a dialog something else has answered already is refused, which does no harm.
        send("Page.handleJavaScriptDialog", {{"accept", true}}, browser->session(),
             [](const json::object&, const std::string&) {});
        return;
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(io, std::chrono::milliseconds(5));
    std::weak_ptr<RuntimeState> weak = weak_from_this();
    timer->async_wait(
        [weak, timer, browser, opened, deadline](const boost::system::error_code& error)
        {
            if (auto self = weak.lock(); self && !error)
                self->letLeave(browser, opened, deadline);
        });
}

std::shared_ptr<RuntimeBrowser> RuntimeState::browserOfSession(std::string session) const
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

std::shared_ptr<RuntimeBrowser> RuntimeState::browserOfFrame(const std::string& frameId) const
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

std::shared_ptr<RuntimeBrowser> RuntimeState::browserOfTarget(const std::string& targetId) const
{
    std::lock_guard lock(mutex);
    auto it = browsers.find(targetId);
    return it == browsers.end() ? nullptr : it->second;
}

void RuntimeState::registerBrowser(const std::shared_ptr<RuntimeBrowser>& browser)
{
    std::lock_guard lock(mutex);
    browsers[browser->targetId()] = browser;
    frames[browser->targetId()] = browser;
    sessionBrowser[browser->session()] = browser;
}

} // namespace client
