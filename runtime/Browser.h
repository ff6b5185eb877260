// A browser (one page in one window) and its main frame, as the shell and the backend use them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace client
{

// A document in a browser. ExecuteJavaScript may be called from any thread; scripts sent to the
// same frame run in the order of the calls.
class Frame
{
public:
    virtual ~Frame() = default;

    virtual bool IsMain() const = 0;
    virtual std::string GetURL() const = 0;
    virtual void LoadURL(const std::string& url) = 0;
    virtual void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) = 0;
    // As ExecuteJavaScript; `done` runs once the page has finished the script or the script is lost with the
    // page, on a thread of the browser's, so it must be short. A frame that cannot tell runs it at once.
    virtual void ExecuteJavaScriptThen(const std::string& code, std::function<void()> done)
    {
        ExecuteJavaScript(code, "", 0);
        if (done)
            done();
    }
    // Sets `attribute` of the element with id `elementId` to `value` for a page that watches it, then `done` as
    // above. Unlike a script, the value is no code: the page compiles nothing for it, and so keeps nothing of
    // it once read. This default runs the same as a script.
    virtual void SetElementAttribute(const std::string& elementId, const std::string& attribute,
                                     const std::string& value, std::function<void()> done);
    // Scripts sent that the page has not finished running yet, and the bytes of their text.
    virtual std::size_t PendingScripts() const { return 0; }
    virtual std::size_t PendingScriptBytes() const { return 0; }
};

using FramePtr = std::shared_ptr<Frame>;

// Identifiers are numbered from 1 in order of creation within the process.
class Browser
{
public:
    virtual ~Browser() = default;

    virtual int GetIdentifier() const = 0;
    virtual FramePtr GetMainFrame() = 0;

    // Ordinary reload, cache kept.
    virtual void Reload() = 0;

    // Asks the browser to close; force skips the close hooks' veto.
    virtual void CloseBrowser(bool force) = 0;

    // Opens the developer tools for this browser, or brings them forward.
    virtual void ShowDevTools() = 0;

    // False once the page's renderer has ended, until the next page is loaded.
    virtual bool HasLiveRenderer() const { return true; }

    // Window state of the browser's window.
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void BringToFront() = 0;
};

using BrowserPtr = std::shared_ptr<Browser>;

} // namespace client
