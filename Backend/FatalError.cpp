/*
 * Ends the process after telling the page and then the error box: the calling thread waits on a
 * small shared state that the page's acknowledgement marks as done.
 */
#include "Backend/FatalError.h"

#include "Backend/PagePush.h"
#include "Backend/Utils.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

namespace Quennix
{

void exitWithError(const std::string& text, const std::function<void()>& meanwhile)
{
    struct Shown
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared with the page's acknowledgement, which may come after this thread has given up waiting.
    const auto shown = std::make_shared<Shown>();
    pushJavaScript(errorNoticeScript(exitNoticeTitle, text),
                   [shown]
                   {
                       std::lock_guard lock(shown->mutex);
                       shown->done = true;
                       shown->changed.notify_all();
                   });
    if (meanwhile)
        meanwhile();
    {
        std::unique_lock lock(shown->mutex);
        // The predicate is tested before waiting, so an acknowledgement that came during
        // `meanwhile` ends the wait at once.
        shown->changed.wait_for(lock, pageWaitLimit, [&] { return shown->done; });
    }
    showErrorMessage(text);
    // _Exit flushes no streams, so buffered output has to go out here.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace Quennix
