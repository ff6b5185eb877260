// The backend's one way of talking to the page: JavaScript statements run in the main window's main frame,
// from any thread. The program's log goes the same way, into the page's console.
//
// The main browser is set once its window exists and cleared when the close handshake has ended; pushes
// outside that span are dropped silently. Statements from one thread reach the page in call order.
#pragma once

#include "runtime/Browser.h"

#include <string>

namespace Quennix
{

// Retains the browser as the target of every push; the previous one, if any, is released.
void setMainBrowser(client::BrowserPtr browser);
// Releases the main browser; later pushes are dropped.
void clearMainBrowser();
client::BrowserPtr mainBrowser();

// Runs `code` in the main frame (script URL "", line 0). Does nothing while there is no main browser.
void pushJavaScript(const std::string& code);

// `text` as a double-quoted JavaScript string literal that reads back as the same text: quotes,
// backslashes, control characters and everything outside printable ASCII are escaped, so no text
// (a device's or the network's included) can end the literal or become script. Bytes that are no
// UTF-8 read back as U+FFFD.
std::string javaScriptString(const std::string& text);

// window.console.info / warn / error, and the page's developer-mode log, with `text` as their argument.
void consoleInfo(const std::string& text);
void consoleWarn(const std::string& text);
void consoleError(const std::string& text);
void logIfDeveloperMode(const std::string& text);

} // namespace Quennix
