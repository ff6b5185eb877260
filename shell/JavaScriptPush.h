// The main window's browser as the target of the backend's page pushes, and the program's log sink.
//
// installPageLog connects the layers below to the page: Quennix::pushJavaScript runs statements in the main
// browser's main frame, and every line of the one log sink (vexa/core/Log.h) becomes a console statement
// (window.console.info / warn / error, or the page's developer-mode log) and a line of the debug log file.
// The main browser is set once its window exists and cleared when the close handshake has ended; pushes
// outside that span are dropped silently, while the debug log keeps every line.
#pragma once

#include "runtime/Browser.h"
#include "vexa/core/Log.h"

#include <string>

namespace Quennix
{

// Retains the browser as the target of every push; the previous one, if any, is released.
void setMainBrowser(client::BrowserPtr browser);
// Releases the main browser; later pushes are dropped.
void clearMainBrowser();
client::BrowserPtr mainBrowser();

// Installs the page push and the log sink; lines are appended to `debugLogPath` too unless it is empty.
void installPageLog(const std::string& debugLogPath);
// Removes both again: pushes are dropped and log lines go to standard error.
void removePageLog();

// The statement that shows one log line in the page.
std::string consoleStatement(vexa::log::Severity severity, const std::string& text);

} // namespace Quennix
