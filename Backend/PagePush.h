// The backend's one channel into the page: JavaScript statements run in the main window's main frame,
// from any thread; statements from one thread reach the page in call order.
//
// The shell installs what carries the statements (setPagePush) once the main window exists and removes
// it when the close handshake has ended; pushes outside that span are dropped silently.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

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

// Live data that go to the page as soon as they wait and the page has run the last push of them: a page that
// keeps up gets them within a push's round trip, a page that lags gets fewer, larger pushes, with nothing piling
// up unrun. One push carries what every waiting source has as a JSON array of their items, which the page's
// LiveData hands out one by one, so a throwing handler costs no other source its data.
//
// Live data go as data, not as script: the page would compile a script per push and keep what the compiler
// made until its next full collection, and hundreds of pushes a second made its collections long enough to
// hold the data up by tens of milliseconds. The shell installs a carrier of data (setLiveDataPush); without
// one they go as a script through pushJavaScript.
using LiveDataPush = std::function<void(const std::string& items, std::function<void()> done)>;
void setLiveDataPush(LiveDataPush push);

class LivePushSource
{
public:
    // What the source has waiting, as one JSON item: ["<sensor name>", data] for a sensor, ["<sensor name>",
    // "<channel name>", "<stream type>", data] for a stream ("" when nothing waits). Called by one pusher at a
    // time.
    using Take = std::function<std::string()>;
    explicit LivePushSource(Take take) : take_(std::move(take)) {}
    // After this returns no take runs or is running; the owner calls it before what `take` uses goes.
    void close();
    std::string take();

private:
    std::mutex mutex_;
    Take take_;
};

// The source has data waiting: pushed now with every waiting source's, or once the push on its way has run
// (by the next call of this or of pushWaitingLiveData after that). Sources also call it from the page-update
// round, so nothing waits longer than a round when no new data come.
void pushLiveDataSoon(const std::shared_ptr<LivePushSource>& source);
// Pushes what waits unless a push is on its way.
void pushWaitingLiveData();

// `text` as a double-quoted JavaScript string literal that reads back as the same text: quotes,
// backslashes, control characters and everything outside printable ASCII are escaped, so no text
// (a device's or the network's included) can end the literal or become script. Bytes that are no
// UTF-8 read back as U+FFFD.
std::string javaScriptString(const std::string& text);

// A script that shows a sticky error notice of the page's own kind; title and text reach it as plain text. A
// page that is not up yet ignores it.
std::string errorNoticeScript(const std::string& title, const std::string& text);

// A script that calls `call` ("pollNow()") on the page's device menu; a page that is not up yet, or loading
// again, ignores it and learns the state from its first poll instead.
std::string deviceMenuCall(const std::string& call);

} // namespace Quennix
