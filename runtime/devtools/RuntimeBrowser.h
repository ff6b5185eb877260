// The runtime's browser and frame objects: a top-level page target and its documents, driven through the
// page's protocol session. Internal to the runtime.
#pragma once

#include "runtime/Browser.h"
#include "runtime/Client.h"

#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace client
{

class RuntimeState;

class RuntimeFrame : public Frame, public std::enable_shared_from_this<RuntimeFrame>
{
public:
    RuntimeFrame(std::weak_ptr<class RuntimeBrowser> browser, std::string frameId, bool isMain)
        : browser_(std::move(browser)), frameId_(std::move(frameId)), isMain_(isMain)
    {
    }
    bool IsMain() const override { return isMain_; }
    std::string GetURL() const override;
    // A navigation that fails ("net::ERR_CONNECTION_REFUSED") is reported to the client's load-error hook.
    void LoadURL(const std::string& url) override;
    // Commands on one session run in the order sent, so scripts run in call order. A script that fails
    // to parse or throws is reported like an uncaught error of the page.
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override;
    void ExecuteJavaScriptThen(const std::string& code, std::function<void()> done) override;
    // A function called on the element with the value as its argument: the element is looked up once per
    // document (by script meanwhile), and a value whose element went with its document goes again by script.
    // Not through the protocol's DOM editing, whose undo history keeps every value set for the page's life.
    void SetElementAttribute(const std::string& elementId, const std::string& attribute, const std::string& value,
                             std::function<void()> done) override;
    std::size_t PendingScripts() const override { return *pending_; }
    std::size_t PendingScriptBytes() const override { return *pendingBytes_; }

private:
    void execute(const std::string& code, const std::string& scriptUrl, int startLine, std::function<void()> done);
    // The browser and its runtime, or both null once either is gone.
    std::pair<std::shared_ptr<RuntimeBrowser>, std::shared_ptr<RuntimeState>> live() const;

    // The remote object of each element asked for: empty while not known.
    struct ElementObjects
    {
        struct Entry
        {
            std::string object;
            bool looking = false;
            std::chrono::steady_clock::time_point lastLook;
        };
        std::mutex mutex;
        std::map<std::string, Entry> byId;
    };
    void lookUpElement(const std::string& elementId);
    // The page keeps what a looked-up handle names until the handle is released.
    void releaseElement(const std::string& object);

    std::weak_ptr<RuntimeBrowser> browser_;
    std::string frameId_;
    bool isMain_;
    // Shared with the completions, which can outlive the frame.
    std::shared_ptr<std::atomic<std::size_t>> pending_ = std::make_shared<std::atomic<std::size_t>>(0);
    std::shared_ptr<std::atomic<std::size_t>> pendingBytes_ = std::make_shared<std::atomic<std::size_t>>(0);
    std::shared_ptr<ElementObjects> elementObjects_ = std::make_shared<ElementObjects>();
};

class RuntimeBrowser : public Browser, public std::enable_shared_from_this<RuntimeBrowser>
{
public:
    RuntimeBrowser(std::weak_ptr<RuntimeState> runtime, int id, std::string targetId, std::string session,
                   ClientPtr client);
    // Completes construction; the main frame refers back to the browser.
    void init();

    int GetIdentifier() const override { return id_; }
    FramePtr GetMainFrame() override { return mainFrame_; }
    void Reload() override;
    void CloseBrowser(bool force) override;
    void ShowDevTools() override;
    void SetFullscreen(bool fullscreen) override;
    void BringToFront() override;
    bool HasLiveRenderer() const override { return rendererLive_; }

    void SetSize(int width, int height);

    const std::string& targetId() const { return targetId_; }
    const std::string& session() const { return session_; }
    std::weak_ptr<RuntimeState> runtime() const { return runtime_; }

    ClientPtr client() const;
    void setClient(ClientPtr client);
    std::string url() const;
    // True when the address changed.
    bool setUrl(const std::string& url) { return replace(url_, url); }
    // True when the title changed.
    bool setTitle(const std::string& title) { return replace(title_, title); }
    void setRendererLive(bool live) { rendererLive_ = live; }

    // True the first time only: the browser is reported closed once.
    bool markClosed() { return !closed_.exchange(true); }
    bool closed() const { return closed_; }

    // Requests of its pages that a resource handler has taken and not answered yet, and when the last was taken.
    void requestTaken()
    {
        lastRequestTaken_ = std::chrono::steady_clock::now().time_since_epoch().count();
        ++requestsOpen_;
    }
    void requestAnswered() { --requestsOpen_; }
    int requestsOpen() const { return requestsOpen_; }
    std::chrono::steady_clock::time_point lastRequestTaken() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastRequestTaken_.load()));
    }

private:
    // Sets one of the fields the mutex guards; true when its value changed.
    bool replace(std::string& field, const std::string& value);
    // Browser.setWindowBounds refuses sizes together with a state other than normal, so callers send the
    // state first.
    void setWindowBounds(boost::json::object bounds);
    void send(const std::string& method, boost::json::object params, bool onSession = true);

    std::weak_ptr<RuntimeState> runtime_;
    const int id_;
    const std::string targetId_;
    const std::string session_;
    std::shared_ptr<RuntimeFrame> mainFrame_;
    mutable std::mutex mutex_; // guards the client, the address and the title
    ClientPtr client_;
    std::string url_;
    std::string title_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> rendererLive_{true};
    std::atomic<int> requestsOpen_{0};
    std::atomic<std::chrono::steady_clock::rep> lastRequestTaken_{0};
};

} // namespace client
