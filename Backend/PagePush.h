// The backend's one channel into the page: JavaScript statements run in the main window's main frame,
// from any thread; statements from one thread reach the page in call order.
//
// The shell installs what carries the statements (setPagePush) once the main window exists and removes
// it when the close handshake has ended; pushes outside that span are dropped silently.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Quennix
{

using PagePush = std::function<void(const std::string& code)>;
// A carrier that also tells when the page has run a push: it calls `done` once, then or when the push is lost.
using PagePushThen = std::function<void(const std::string& code, std::function<void()> done)>;

// Replaces what carries pushes; an empty one drops them. Safe from any thread. A plain carrier counts a push
// as run once it has handed it on.
void setPagePush(PagePush push);
void setPagePushThen(PagePushThen push);

// Runs `code` in the page's main frame, or does nothing while no push is installed.
void pushJavaScript(const std::string& code);
// As above; `done` runs once the page has run `code`, or at once when the push is dropped. It may run on
// another thread than the caller's, so it must be short.
void pushJavaScript(const std::string& code, std::function<void()> done);

// The pushes the page has not finished running, and the bytes of their text; installed by what carries them
// (nothing while none is). Pushes that repeat themselves, such as live data, skip a round while the page lags,
// so a busy page is not buried under work it can never catch up with.
struct PageBacklog
{
    std::size_t scripts = 0;
    std::size_t bytes = 0;
};
void setPageBacklog(std::function<PageBacklog()> backlog);
PageBacklog pageBacklog();

// `text` as a double-quoted JavaScript string literal that reads back as the same text: quotes,
// backslashes, control characters and everything outside printable ASCII are escaped, so no text
// (a device's or the network's included) can end the literal or become script. Bytes that are no
// UTF-8 read back as U+FFFD.
std::string javaScriptString(const std::string& text);

} // namespace Quennix
