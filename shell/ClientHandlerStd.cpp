/*
 * Decides for a browser who answers each request and which navigations, pop-ups and keys are let
 * through. A request goes through handlerForUrl: the first handler list, then the second, then the
 * API router for paths under "/Quennix/" on the service host; a null result leaves it to the
 * network. Navigations and pop-ups outside the listed pages are handed to openExternal and
 * stopped. The handler lists and the router are shared by all clients and guarded by mutexes,
 * while the start page, full-screen state and closed listener belong to one client.
 */
#include "shell/ClientHandlerStd.h"

#include "Backend/RequestParams.h"
#include "runtime/NetErrors.h"
#include "runtime/devtools/Runtime.h"
#include "shell/ExternalOpener.h"
#include "shell/ServiceOrigin.h"
#include "shell/ShellUtil.h"

#include <boost/url/parse.hpp>

namespace client
{

namespace
{

// The public WebGL report page, the only pop-up besides the pop-outs that may open in the program.
const std::string webGlReportPrefix = "http://webglreport.com";

// The order matters: OnBeforePopup uses the index of the matching name to pick the window size.
const char* const popoutPages[] = {"ByteMonitoringPopout.html", "InertialQuickviewPopout.html",
                                   "InertialExtMeasurementsPopout.html"};

struct HandlerList
{
    // Held during a whole lookup, so matches and createHandler of a listed handler must not
    // register or clear handlers in the same list: the mutex is not recursive.
    std::mutex mutex;
    std::vector<std::shared_ptr<UrlHandler>> handlers;
};
// A local static is built on first use, so a handler can be registered even while other static
// objects are still being initialised.
HandlerList& firstList()
{
    static HandlerList list;
    return list;
}
HandlerList& secondList()
{
    static HandlerList list;
    return list;
}

std::mutex routerMutex;
ClientHandlerStd::ApiRouter& router()
{
    static ClientHandlerStd::ApiRouter current;
    return current;
}

// Registration order decides: the first handler that matches answers, and later ones are not
// asked. Null means that no handler matched, or that the matching one returned null.
ResourceHandlerPtr firstMatch(HandlerList& list, const std::string& url, const RequestPtr& request)
{
    std::lock_guard lock(list.mutex);
    for (const auto& handler : list.handlers)
        if (handler->matches(url))
            return handler->createHandler(request);
    return nullptr;
}

} // namespace

ClientHandlerStd::ClientHandlerStd(std::string startUrl) : startUrl_(std::move(startUrl)) {}

void ClientHandlerStd::addUrlHandler(std::shared_ptr<UrlHandler> handler)
{
    std::lock_guard lock(firstList().mutex);
    firstList().handlers.push_back(std::move(handler));
}

void ClientHandlerStd::clearSecondHandlerFactories()
{
    std::lock_guard lock(secondList().mutex);
    secondList().handlers.clear();
}

// A request that already took its copy of the old router finishes with that one; the next request
// sees the replacement.
void ClientHandlerStd::setApiRouter(ApiRouter replacement)
{
    std::lock_guard lock(routerMutex);
    router() = std::move(replacement);
}

ResourceHandlerPtr ClientHandlerStd::GetResourceHandler(BrowserPtr, FramePtr, RequestPtr request)
{
    return handlerForUrl(std::move(request));
}

// Handlers are asked before the URL is parsed, so they can take addresses of other hosts too. For
// example, "/Quennix/a%2Fb?x=1" on the service host, if no handler takes it, reaches the router
// with route "a/b", query "x=1" and path "/Quennix/a/b".
ResourceHandlerPtr ClientHandlerStd::handlerForUrl(RequestPtr request)
{
    const std::string url = request->GetURL();
    if (url.starts_with("blob:"))
        return nullptr;
    // Whatever goes wrong below, a page path of the service host is answered here, never by the network.
    const bool pagePath = url.starts_with("https://" + serviceHost() + "/Quennix/") ||
                          url.starts_with("http://" + serviceHost() + "/Quennix/");
    std::string path;
    try
    {
        if (auto handler = firstMatch(firstList(), url, request))
            return handler;
        if (auto handler = firstMatch(secondList(), url, request))
            return handler;

        auto uri = boost::urls::parse_uri(url);
        // Thrown rather than returned, so that the catch below decides: an error reply for a page
        // path, null for other addresses.
        if (!uri)
            throw std::invalid_argument("not a URL: " + url);
        if (uri->encoded_host() != serviceHost())
            return nullptr;
        // The path is decoded once, after the query is split off, so that an encoded "&", ";" or "="
        // stays inside its query value and an encoded "/" in the route reaches the lookup as "/".
        path = Quennix::urlDecode(uri->encoded_path());
        // A prefix test, not an expression: std::regex recurses once per character of a path that may be
        // megabytes long. A line break in the route stays in it and finds no route.
        static const std::string apiPrefix = "/Quennix/";
        if (!path.starts_with(apiPrefix))
            return nullptr;
        ApiRouter route;
        {
            // The router is copied under the lock and called after it is released, so a slow route
            // does not hold up other requests or setApiRouter.
            std::lock_guard lock(routerMutex);
            route = router();
        }
        if (!route)
            route = routeApiRequest;
        return route(path.substr(apiPrefix.size()), std::string(uri->encoded_query()), path);
    }
    catch (...)
    {
        if (!pagePath)
            return nullptr;
        // The exception is kept by pointer and thrown again inside the reply's handler, which
        // preserves its type for the error path.
        auto error = std::current_exception();
        return failingApiHandler([error] { std::rethrow_exception(error); });
    }
}

bool ClientHandlerStd::OnBeforeBrowse(BrowserPtr, FramePtr frame, RequestPtr request, unsigned transition, bool, bool)
{
    // The whole value is compared, so a transition that carries further bits does not count as a
    // link. Navigations in sub-frames and those the program starts itself pass here.
    if (transition != TT_LINK || !frame || !frame->IsMain())
        return false;
    const std::string url = request->GetURL();
    if (url.starts_with("blob:") || url.starts_with(webGlReportPrefix))
        return false;
    for (const char* page : popoutPages)
        if (url.ends_with(page))
            return false;
    // Returning true cancels the navigation, so the page stays in the window while the link opens
    // outside.
    openExternal(url);
    return true;
}

bool ClientHandlerStd::OnBeforePopup(BrowserPtr, FramePtr, const std::string& targetUrl,
                                     const std::string& targetFrameName, PopupFeatures& features,
                                     std::shared_ptr<Client>& client)
{
    // Width and height in the order of popoutPages, so "InertialQuickviewPopout.html" at index 1
    // gets 1615 by 1000. A new pop-out needs an entry in both arrays and a higher loop limit.
    static const std::pair<int, int> sizes[] = {{425, 500}, {1615, 1000}, {800, 850}};
    int popout = -1;
    for (int i = 0; i < 3 && popout < 0; ++i)
        if (targetUrl.ends_with(popoutPages[i]))
            popout = i;
    if (popout < 0)
    {
        if (targetUrl.starts_with(webGlReportPrefix))
            return false;
        openExternal(targetUrl);
        return true;
    }
    // The rest of the frame name is a window title: "FOCUSabc" looks for a browser titled "abc".
    // If there is one it comes to the front and no second window opens; otherwise the pop-out is
    // created as usual.
    if (targetFrameName.starts_with("FOCUS"))
        if (auto* runtime = Runtime::Current())
            if (auto existing = runtime->FindBrowserByTitle(targetFrameName.substr(5)))
            {
                existing->BringToFront();
                return true;
            }
    features.menuBarVisible = false;
    features.toolBarVisible = false;
    features.scrollbarsVisible = false;
    features.width = sizes[popout].first;
    features.height = sizes[popout].second;
    features.widthSet = features.heightSet = true;
    // A pop-out has a handler of its own, without a start page to come back to.
    auto popoutClient = std::make_shared<ClientHandlerStd>(std::string());
    // The listener is copied now, so one set on this client later does not reach pop-outs that are
    // already open.
    popoutClient->setClosedListener(closedListener_);
    client = popoutClient;
    return false;
}

// Returning true swallows the key before the page sees it; false passes it on.
bool ClientHandlerStd::OnPreKeyEvent(BrowserPtr browser, const KeyEvent& event)
{
    // A key press also produces other event types; acting on this one alone keeps F11 from
    // toggling twice.
    if (event.type != KeyEventType::RawKeyDown)
        return false;
    // The shortcuts below compare all modifier bits for equality, so one more bit than those named
    // leaves the key to the page.
    const unsigned flags = event.modifiers;
    switch (event.windowsKeyCode)
    {
    case 18:  // Alt
    case 116: // F5
        return true;
    case 122: // F11
        if (browser->GetMainFrame()->GetURL().starts_with("devtools://devtools/") ||
            browser->GetMainFrame()->GetURL().starts_with("chrome-devtools://devtools/"))
            return false;
        // The new state is passed before the member changes: with fullscreen_ false the window is
        // told true, then the member becomes true.
        OnFullscreenModeChange(browser, !fullscreen_);
        fullscreen_ = !fullscreen_;
        return true;
    case 68: // D
        if (flags == (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN))
        {
            browser->ShowDevTools();
            return true;
        }
        if (flags == (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_ALT_DOWN))
            return true; // the debugging port is not opened by default; there is nothing to show
        return false;
    case 82: // R
        if (flags == (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN))
        {
            browser->Reload();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Leaves fullscreen_ as it is; the F11 case updates it after the call.
void ClientHandlerStd::OnFullscreenModeChange(BrowserPtr browser, bool fullscreen)
{
    browser->SetFullscreen(fullscreen);
}

namespace
{

// Goes over the input once and appends to a separate string, so the ampersands it inserts are not
// escaped again. Other bytes, those of UTF-8 sequences included, are copied unchanged.
std::string htmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    return out;
}

} // namespace

std::string LoadErrorPage(const std::string& failedUrl, int errorCode, const std::string& extra)
{
    // Used both as text and inside the quoted href, which is why quotes have to be escaped as
    // well: a plain one would end the attribute.
    const std::string url = htmlEscaped(failedUrl);
    std::string page = "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\"><h3>Page failed "
                       "to load.</h3>URL: <a href=\"" +
                       url + "\">" + url + "</a><br/>Error: " + htmlEscaped(NetErrorName(errorCode)) + " (" +
                       std::to_string(errorCode) + ")";
    if (!extra.empty())
        page += "<br/>" + htmlEscaped(extra);
    return page + "</body></html>";
}

void ClientHandlerStd::OnLoadError(BrowserPtr, FramePtr frame, int errorCode, const std::string& errorText,
                                   const std::string& failedUrl)
{
    if (errorCode == -3 || !frame)
        return; // aborted, usually by a newer navigation
    // Loaded into the frame that failed, so a failed sub-frame does not replace the whole page.
    frame->LoadURL(MakeDataUri(LoadErrorPage(failedUrl, errorCode, errorText), "text/html"));
}

void ClientHandlerStd::OnRenderProcessTerminated(BrowserPtr browser)
{
    // The page's soft reload (restartRenderer) relies on this to come back on the start page.
    if (startUrl_.empty() || startUrl_ == "chrome://crash" || browser->GetMainFrame()->GetURL().empty())
        return;
    browser->GetMainFrame()->LoadURL(startUrl_);
}

} // namespace client
