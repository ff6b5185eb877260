// The client's life-span hooks: the main browser, the shut-down handshake with the page, and the
// console log.
//
// Close of the main browser, in order (DoClose):
//   front end busy -> "Shutting down Quennix frontend" -> "quennix.shutdown();" -> wait in 1 ms steps until
//   frontendContinue clears the busy flag, at most closeWaitLimit, and not at all once the page's renderer is gone
//   -> enumeration cancelled -> repository shut down -> preferences shut down -> main browser cleared.
// The page stores its documents in the repository, which takes none once it is shut down: so the page goes first,
// and the devices go on storing meanwhile.
// Then OnBeforeClose: repository closing flag, database closed. A main window that goes away without
// DoClose (its window closed by the desktop, the browser ended) runs the same steps without waiting for the page;
// a page left so has stored its documents as it went (quennix.leave).
#include "shell/ClientHandlerStd.h"

#include "Backend/Console.h"
#include "Backend/PagePush.h"
#include "Backend/Preferences.h"
#include "Backend/repository/DeviceEnumerator.h"
#include "Backend/repository/DeviceRepo.h"
#include "shell/JavaScriptPush.h"
#include "vexa/core/Timestamp.h"

#include <cstdio>
#include <thread>

namespace client
{

void ClientHandlerStd::OnAfterCreated(BrowserPtr browser)
{
    if (!Quennix::mainBrowser() && mainBrowserId_ == 0)
    {
        mainBrowserId_ = browser->GetIdentifier();
        Quennix::setMainBrowser(browser);
        Quennix::Preferences::instance().consoleLogPath(true);
    }
}

void ClientHandlerStd::shutDownBackend()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    Quennix::DeviceEnumerator::cancel();
    Quennix::DeviceRepo::instance().shutdown();
    Quennix::Preferences::instance().shutdown();
}

bool ClientHandlerStd::DoClose(BrowserPtr browser)
{
    if (browser->GetIdentifier() != mainBrowserId_)
        return false;
    auto& preferences = Quennix::Preferences::instance();
    preferences.frontendBusy = true;
    Quennix::consoleInfo("Shutting down Quennix frontend");
    Quennix::pushJavaScript("quennix.shutdown();");
    const auto deadline = std::chrono::steady_clock::now() + closeWaitLimit;
    while (preferences.frontendBusy && browser->HasLiveRenderer() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shutDownBackend();
    Quennix::clearMainBrowser();
    return false;
}

void ClientHandlerStd::OnBeforeClose(BrowserPtr browser)
{
    if (browser->GetIdentifier() == mainBrowserId_)
    {
        shutDownBackend(); // nothing more when DoClose ran; the window may also have gone away by itself
        Quennix::clearMainBrowser();
        auto& repository = Quennix::DeviceRepo::instance();
        repository.setClosing();
        repository.closeDatabase();
    }
    if (closedListener_)
        closedListener_(browser);
}

bool ClientHandlerStd::OnConsoleMessage(BrowserPtr, LogSeverity, const std::string& message, const std::string& source,
                                        int line)
{
    const auto path = Quennix::Preferences::instance().consoleLogPath(false);
    if (FILE* file = std::fopen(path.c_str(), "a"))
    {
        const std::string text = "[" + vexa::Timestamp().str() + "] \"" + message + "\", source: " + source + " (" +
                                 std::to_string(line) + ")\n";
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return false;
}

} // namespace client
