// The hooks through which the runtime asks a browser's client for decisions and reports events.
// Every browser has one client; a pop-up gets its opener's unless OnBeforePopup hands another.
#pragma once

#include "runtime/Browser.h"
#include "runtime/ResourceHandler.h"

#include <memory>
#include <string>

namespace client
{

// Modifier flags of a key event.
enum EventFlags : unsigned
{
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
};

enum class KeyEventType
{
    RawKeyDown,
    KeyUp,
    Char,
};

struct KeyEvent
{
    KeyEventType type = KeyEventType::RawKeyDown;
    int windowsKeyCode = 0; // the virtual-key code (the page's KeyboardEvent.keyCode)
    unsigned modifiers = EVENTFLAG_NONE;
};

// What the page asked of a new window; the client may change it in OnBeforePopup.
struct PopupFeatures
{
    int x = 0, y = 0, width = 0, height = 0;
    bool xSet = false, ySet = false, widthSet = false, heightSet = false;
    bool menuBarVisible = true, statusBarVisible = true, toolBarVisible = true, scrollbarsVisible = true;
};

enum class LogSeverity
{
    Verbose,
    Info,
    Warning,
    Error,
};

// Navigation causes; a plain link click is Link with no qualifier.
enum TransitionType : unsigned
{
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_RELOAD = 8,
    TT_FORWARD_BACK_FLAG = 0x01000000,
};

class Client
{
public:
    virtual ~Client() = default;

    // Runs on the runtime's IO thread for every request of the browser's pages and workers.
    // None sends the request to the network unchanged.
    virtual ResourceHandlerPtr GetResourceHandler(BrowserPtr browser, FramePtr frame, RequestPtr request)
    {
        (void)browser, (void)frame, (void)request;
        return nullptr;
    }

    // The hooks below run on the UI thread the runtime was given.

    // True cancels the navigation. The runtime reports main-frame link clicks here.
    virtual bool OnBeforeBrowse(BrowserPtr browser, FramePtr frame, RequestPtr request, unsigned transition,
                                bool userGesture, bool isRedirect)
    {
        (void)browser, (void)frame, (void)request, (void)transition, (void)userGesture, (void)isRedirect;
        return false;
    }

    // True: no pop-up is created. `client` is the new browser's client, the opener's by default.
    virtual bool OnBeforePopup(BrowserPtr browser, FramePtr frame, const std::string& targetUrl,
                               const std::string& targetFrameName, PopupFeatures& features,
                               std::shared_ptr<Client>& client)
    {
        (void)browser, (void)frame, (void)targetUrl, (void)targetFrameName, (void)features, (void)client;
        return false;
    }

    // True consumes the key. Only the keys the runtime's page script watches arrive here.
    virtual bool OnPreKeyEvent(BrowserPtr browser, const KeyEvent& event)
    {
        (void)browser, (void)event;
        return false;
    }

    virtual bool OnConsoleMessage(BrowserPtr browser, LogSeverity level, const std::string& message,
                                  const std::string& source, int line)
    {
        (void)browser, (void)level, (void)message, (void)source, (void)line;
        return false;
    }

    virtual void OnAfterCreated(BrowserPtr browser) { (void)browser; }

    // Called when the browser is asked to close; false lets the close go on.
    virtual bool DoClose(BrowserPtr browser)
    {
        (void)browser;
        return false;
    }

    // The browser is gone; no hook follows for it.
    virtual void OnBeforeClose(BrowserPtr browser) { (void)browser; }

    virtual void OnAddressChange(BrowserPtr browser, FramePtr frame, const std::string& url)
    {
        (void)browser, (void)frame, (void)url;
    }
    virtual void OnTitleChange(BrowserPtr browser, const std::string& title) { (void)browser, (void)title; }
    virtual void OnFullscreenModeChange(BrowserPtr browser, bool fullscreen) { (void)browser, (void)fullscreen; }
    virtual void OnLoadingStateChange(BrowserPtr browser, bool isLoading, bool canGoBack, bool canGoForward)
    {
        (void)browser, (void)isLoading, (void)canGoBack, (void)canGoForward;
    }
    virtual void OnLoadError(BrowserPtr browser, FramePtr frame, int errorCode, const std::string& errorText,
                             const std::string& failedUrl)
    {
        (void)browser, (void)frame, (void)errorCode, (void)errorText, (void)failedUrl;
    }

    // The page's renderer ended (crashed, killed, or restarted by the page).
    virtual void OnRenderProcessTerminated(BrowserPtr browser) { (void)browser; }
};

using ClientPtr = std::shared_ptr<Client>;

} // namespace client
