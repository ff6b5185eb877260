/*
 * Turns calls on a browser or frame into DevTools protocol commands queued on the shared
 * RuntimeState, without waiting for the answers. Page commands carry the page's session, while
 * window and target commands carry an empty one. Both objects hold their owners weakly: a call
 * locks them first and sends nothing once they are gone, and completions lock them again because
 * an answer can come much later. Script counters and element handles live in shared blocks, so a
 * completion can still update them after its frame has died.
 */
#include "runtime/devtools/RuntimeBrowser.h"

#include "runtime/NetErrors.h"
#include "runtime/devtools/PageEvents.h"
#include "runtime/devtools/ProtocolJson.h"
#include "runtime/devtools/RuntimeState.h"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace client
{

namespace json = boost::json;
using protocol::integer;
using protocol::member;
using protocol::text;

RuntimeBrowser::RuntimeBrowser(std::weak_ptr<RuntimeState> runtime, int id, std::string targetId, std::string session,
                               ClientPtr client)
    : runtime_(std::move(runtime)), id_(id), targetId_(std::move(targetId)), session_(std::move(session)),
      client_(std::move(client))
{
}

void RuntimeBrowser::init()
{
    // This can't be done in the constructor: weak_from_this() is empty until a shared_ptr owns the
    // browser. Until init() has run, GetMainFrame() returns null. The main frame takes the target
    // id as its frame id.
    mainFrame_ = std::make_shared<RuntimeFrame>(weak_from_this(), targetId_, true);
}

void RuntimeBrowser::Reload()
{
    send("Page.reload", {{"ignoreCache", false}});
}

void RuntimeBrowser::CloseBrowser(bool force)
{
    auto runtime = runtime_.lock();
    if (!runtime)
        return;
    // A forced close doesn't ask the client. Otherwise DoClose decides on the UI thread, and
    // returning true means the client handles the close itself, so no command is sent.
    if (force)
    {
        runtime->send("Target.closeTarget", {{"targetId", targetId_}});
        return;
    }
    // The strong reference keeps the browser alive until the queued task has run; the runtime is
    // locked again inside the task, as it may have ended by then.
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

void RuntimeBrowser::ShowDevTools()
{
    auto runtime = runtime_.lock();
    if (!runtime || runtime->settings.remoteDebuggingPort <= 0)
        return; // the inspector page needs the debugging port
    runtime->send("Target.createTarget",
                  {{"url", "devtools://devtools/bundled/inspector.html?ws=127.0.0.1:" +
                               std::to_string(runtime->settings.remoteDebuggingPort) + "/devtools/page/" + targetId_},
                   {"newWindow", true}});
}

void RuntimeBrowser::SetFullscreen(bool fullscreen)
{
    setWindowBounds({{"windowState", fullscreen ? "fullscreen" : "normal"}});
}

void RuntimeBrowser::BringToFront()
{
    // The normal state restores a minimized window before its target is activated, and it also
    // ends fullscreen.
    setWindowBounds({{"windowState", "normal"}});
    send("Target.activateTarget", {{"targetId", targetId_}}, false);
}

void RuntimeBrowser::SetSize(int width, int height)
{
    // Each call does its own window lookup and sends its bounds when that lookup is answered, so
    // the state is applied before the size as long as the lookups are answered in order.
    setWindowBounds({{"windowState", "normal"}});
    setWindowBounds({{"width", width}, {"height", height}});
}

// Works in two steps, because bounds are set by window id and only the target id is known here.
// The lookup's completion sends the bounds; a failed lookup drops them. It holds the runtime
// weakly so that a waiting answer doesn't keep it alive.
void RuntimeBrowser::setWindowBounds(json::object bounds)
{
    auto runtime = runtime_.lock();
    if (!runtime)
        return;
    std::weak_ptr<RuntimeState> weak = runtime;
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

void RuntimeBrowser::send(const std::string& method, json::object params, bool onSession)
{
    if (auto runtime = runtime_.lock())
        runtime->send(method, std::move(params), onSession ? session_ : std::string());
}

ClientPtr RuntimeBrowser::client() const
{
    // The caller gets a copy and uses it after the lock is released, so client code never runs
    // under this mutex because of this call.
    std::lock_guard lock(mutex_);
    return client_;
}

void RuntimeBrowser::setClient(ClientPtr client)
{
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

std::string RuntimeBrowser::url() const
{
    std::lock_guard lock(mutex_);
    return url_;
}

bool RuntimeBrowser::replace(std::string& field, const std::string& value)
{
    // Comparing and writing under one lock means that of two threads storing the same new value,
    // just one gets true and reports the change.
    std::lock_guard lock(mutex_);
    if (field == value)
        return false;
    field = value;
    return true;
}

std::string RuntimeFrame::GetURL() const
{
    auto browser = browser_.lock();
    return browser && isMain_ ? browser->url() : std::string();
}

std::pair<std::shared_ptr<RuntimeBrowser>, std::shared_ptr<RuntimeState>> RuntimeFrame::live() const
{
    // Both pointers come back null if either object is gone, so callers need to test only the
    // runtime. While they hold the pair, neither object can be destroyed.
    auto browser = browser_.lock();
    auto runtime = browser ? browser->runtime().lock() : nullptr;
    if (!runtime)
        return {};
    return {browser, runtime};
}

void RuntimeFrame::LoadURL(const std::string& url)
{
    const auto [browser, runtime] = live();
    if (!runtime)
        return;
    json::object params{{"url", url}};
    // Without a frameId, Page.navigate acts on the session's main frame, so only an inner frame
    // has to name itself.
    if (!isMain_)
        params["frameId"] = frameId_;
    std::weak_ptr<RuntimeBrowser> weakBrowser = browser;
    std::weak_ptr<RuntimeState> weakRuntime = runtime;
    // Held strongly, so the frame still exists when a load error is reported with it.
    auto frame = std::static_pointer_cast<Frame>(shared_from_this());
    runtime->send("Page.navigate", std::move(params), browser->session(),
                  [weakBrowser, weakRuntime, frame, url](const json::object& result, const std::string&)
                  {
                      const std::string error = text(result, "errorText");
                      auto rt = weakRuntime.lock();
                      auto b = weakBrowser.lock();
                      if (error.empty() || !rt || !b)
                          return;
                      // The code is looked up without the prefix: "net::ERR_CONNECTION_REFUSED"
                      // loses its first five characters and becomes "ERR_CONNECTION_REFUSED". The
                      // client still receives the full text.
                      const std::string name = error.rfind("net::", 0) == 0 ? error.substr(5) : error;
                      const int code = NetErrorCode(name);
                      rt->notifyClient(b, [b, frame, code, error, url](Client& client)
                                       { client.OnLoadError(b, frame, code, error, url); });
                  });
}

void RuntimeFrame::ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine)
{
    execute(code, scriptUrl, startLine, nullptr);
}

void RuntimeFrame::ExecuteJavaScriptThen(const std::string& code, std::function<void()> done)
{
    execute(code, "", 0, std::move(done));
}

void RuntimeFrame::execute(const std::string& code, const std::string& scriptUrl, int startLine,
                           std::function<void()> done)
{
    const auto [browser, runtime] = live();
    if (!runtime)
    {
        // The callback runs even though nothing was sent, directly on the calling thread, so a
        // caller waiting for it isn't left hanging.
        if (done)
            done();
        return;
    }
    std::weak_ptr<RuntimeBrowser> weakBrowser = browser;
    std::weak_ptr<RuntimeState> weakRuntime = runtime;
    // Counted before sending: if the answer were handled first, the unsigned counters would wrap
    // below zero.
    ++*pending_;
    *pendingBytes_ += code.size();
    runtime->send("Runtime.evaluate", {{"expression", code}, {"silent", false}}, browser->session(),
                  [weakBrowser, weakRuntime, scriptUrl, startLine, pending = pending_, pendingBytes = pendingBytes_,
                   size = code.size(), done = std::move(done)](const json::object& result, const std::string&)
                  {
                      // The counters drop before `done` runs, so a callback that reads
                      // PendingScripts() no longer sees this script. `done` runs for a script that
                      // threw as well.
                      --*pending;
                      *pendingBytes -= size;
                      if (done)
                          done();
                      const auto& details = member(result, "exceptionDetails");
                      auto rt = weakRuntime.lock();
                      auto b = weakBrowser.lock();
                      if (details.empty() || !rt || !b)
                          return;
                      // The reported line is relative to the script's start: with startLine 10 and
                      // an exception on lineNumber 2, the console shows 12.
                      rt->onConsole(b->session(), {LogSeverity::Error, protocol::exceptionText(details), scriptUrl,
                                                   startLine + static_cast<int>(integer(details, "lineNumber"))});
                  });
}

void RuntimeFrame::SetElementAttribute(const std::string& elementId, const std::string& attribute,
                                       const std::string& value, std::function<void()> done)
{
    const auto [browser, runtime] = live();
    if (!runtime)
    {
        if (done)
            done();
        return;
    }
    std::string object;
    bool look = false;
    {
        std::lock_guard lock(elementObjects_->mutex);
        auto& entry = elementObjects_->byId[elementId];
        object = entry.object;
        // A page without the element is asked again at most once a second.
        const auto now = std::chrono::steady_clock::now();
        // `looking` prevents a second lookup while one is under way. After a lookup at 0 s that
        // finds nothing, a call at 0.4 s goes by script alone and one at 1 s looks again.
        if (object.empty() && !entry.looking && now - entry.lastLook >= std::chrono::seconds(1))
        {
            entry.looking = true;
            entry.lastLook = now;
            look = true;
        }
    }
    // Called with the mutex released, because lookUpElement locks it itself, at once if the
    // runtime has gone. Its answer serves later calls; this value still goes by script.
    if (look)
        lookUpElement(elementId);
    if (object.empty())
        return Frame::SetElementAttribute(elementId, attribute, value, std::move(done));

    ++*pending_;
    *pendingBytes_ += value.size();
    std::weak_ptr<RuntimeFrame> weakFrame = weak_from_this();
    // The function's text is the same every time; the value is an argument, never code. An element taken out of
    // its document fails the call, as one that went with its document does.
    runtime->send("Runtime.callFunctionOn",
                  {{"objectId", object},
                   {"functionDeclaration", "function (name, value) { if (!this.isConnected) throw new Error('gone'); "
                                           "this.setAttribute(name, value); }"},
                   {"arguments", json::array{json::object{{"value", attribute}}, json::object{{"value", value}}}},
                   {"returnByValue", true},
                   {"silent", true}},
                  browser->session(),
                  [weakFrame, objects = elementObjects_, pending = pending_, pendingBytes = pendingBytes_, object,
                   elementId, attribute, value,
                   done = std::move(done)](const json::object& result, const std::string& error) mutable
                  {
                      --*pending;
                      *pendingBytes -= value.size();
                      // Both failures count: a protocol error, as when the handle is no longer
                      // valid, and an exception thrown by the function itself.
                      if (error.empty() && member(result, "exceptionDetails").empty())
                      {
                          if (done)
                              done();
                          return;
                      }
                      // The element went: look it up again, and send this value by script.
                      {
                          std::lock_guard lock(objects->mutex);
                          auto& entry = objects->byId[elementId];
                          // Another completion may already have stored a newer handle, which must
                          // stay; only the one that just failed is cleared.
                          if (entry.object == object)
                              entry.object.clear();
                          // Resetting the time lets the retry below look the element up at once
                          // instead of waiting out the second.
                          entry.lastLook = {};
                      }
                      if (auto frame = weakFrame.lock())
                      {
                          frame->releaseElement(object);
                          // `done` moves into the retry, which takes over calling it; that move is
                          // why the lambda is mutable. If the frame is gone, it is called here
                          // instead.
                          frame->SetElementAttribute(elementId, attribute, value, std::move(done));
                      }
                      else if (done)
                          done();
                  });
}

void RuntimeFrame::releaseElement(const std::string& object)
{
    if (const auto [browser, runtime] = live(); runtime)
        runtime->send("Runtime.releaseObject", {{"objectId", object}}, browser->session(),
                      [](const json::object&, const std::string&) {});
}

void RuntimeFrame::lookUpElement(const std::string& elementId)
{
    const auto [browser, runtime] = live();
    // Stores the outcome either way. An empty handle means not found, and clearing `looking`
    // allows a later attempt.
    const auto found = [objects = elementObjects_, elementId](std::string object)
    {
        std::lock_guard lock(objects->mutex);
        auto& entry = objects->byId[elementId];
        entry.object = std::move(object);
        entry.looking = false;
    };
    // Without this the entry would stay marked as looking and block further lookups.
    if (!runtime)
        return found({});
    // Serializing the id as JSON makes it a quoted, escaped literal inside the script: a"b becomes
    // "a\"b". The result is left as a remote object, not returned by value, because its objectId
    // is what later calls need.
    runtime->send(
        "Runtime.evaluate",
        {{"expression", "document.getElementById(" + json::serialize(json::string(elementId)) + ")"}, {"silent", true}},
        browser->session(),
        [found](const json::object& answer, const std::string&) { found(text(member(answer, "result"), "objectId")); });
}

} // namespace client
