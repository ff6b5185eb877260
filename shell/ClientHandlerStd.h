// The client of every browser: the request hook that sends each request to a page file, the API or
// the network, and the policy that keeps the page in its window (outside links, pop-ups, keys).
#pragma once

#include "runtime/Client.h"
#include "shell/UrlHandler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace client
{

class ClientHandlerStd : public Client
{
public:
    // Answers an API path: (route text after "/Quennix/", decoded; query text, still encoded; the
    // whole decoded path). Failures it throws are answered as error replies by the hook.
    using ApiRouter =
        std::function<ResourceHandlerPtr(const std::string& route, const std::string& query, const std::string& path)>;

    explicit ClientHandlerStd(std::string startUrl);

    static void addUrlHandler(std::shared_ptr<UrlHandler> handler);
    static void clearSecondHandlerFactories();
    // Replaces how API paths are answered (tests); empty restores the program's route table.
    static void setApiRouter(ApiRouter router);

    ResourceHandlerPtr GetResourceHandler(BrowserPtr browser, FramePtr frame, RequestPtr request) override;
    bool OnBeforeBrowse(BrowserPtr browser, FramePtr frame, RequestPtr request, unsigned transition, bool userGesture,
                        bool isRedirect) override;
    bool OnBeforePopup(BrowserPtr browser, FramePtr frame, const std::string& targetUrl,
                       const std::string& targetFrameName, PopupFeatures& features,
                       std::shared_ptr<Client>& client) override;
    bool OnPreKeyEvent(BrowserPtr browser, const KeyEvent& event) override;
    void OnFullscreenModeChange(BrowserPtr browser, bool fullscreen) override;
    void OnRenderProcessTerminated(BrowserPtr browser) override;
    // A page of its own for a navigation that failed (not for one that was aborted).
    void OnLoadError(BrowserPtr browser, FramePtr frame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;

    // The first browser becomes the main browser, the target of every push; its console log starts afresh.
    void OnAfterCreated(BrowserPtr browser) override;
    // For the main browser: the shut-down handshake with the page (bounded by closeWaitLimit).
    bool DoClose(BrowserPtr browser) override;
    // For the main browser: the repository's database is closed. Then the closed listener runs.
    void OnBeforeClose(BrowserPtr browser) override;
    // One line of the console log file per message.
    bool OnConsoleMessage(BrowserPtr browser, LogSeverity level, const std::string& message, const std::string& source,
                          int line) override;

    // Runs on the UI thread when a browser of this client has closed.
    void setClosedListener(std::function<void(BrowserPtr)> listener) { closedListener_ = std::move(listener); }

    // How long the close waits for the page's frontendContinue.
    static constexpr std::chrono::seconds closeWaitLimit{10};

    const std::string& startUrl() const { return startUrl_; }
    bool isFullscreen() const { return fullscreen_; }

    // The decision of the request hook alone, for any URL (tests call it without a browser). `pageUrl` is
    // the address of the main frame's page that asks, when known: API requests from other pages are refused.
    static ResourceHandlerPtr handlerForUrl(RequestPtr request, const std::string& pageUrl = {});

private:
    const std::string startUrl_;
    bool fullscreen_ = false; // toggled by F11 only
    bool shutDown_ = false;   // the backend's shut-down steps have run
    int mainBrowserId_ = 0;   // set when this client's browser became the main browser
    std::function<void(BrowserPtr)> closedListener_;

    void shutDownBackend();
};

// The page shown for a failed load: title, the URL as link text and target, the error's name and code,
// and `extra` when it is not empty. Every text is HTML-escaped.
std::string LoadErrorPage(const std::string& failedUrl, int errorCode, const std::string& extra);

// An API reply for a request that cannot be routed: runs `fail` on the request's worker, so the error
// travels the ordinary error path.
ResourceHandlerPtr failingApiHandler(std::function<void()> fail);

// The program's own API answer: Quennix::route's handler in an API request handler; a path no table
// knows answers 500-003 "<path> could not be found" (404 when the path ends in a page file's extension), a
// repository not initialised yet 503-002.
ResourceHandlerPtr routeApiRequest(const std::string& route, const std::string& query, const std::string& path);

} // namespace client
