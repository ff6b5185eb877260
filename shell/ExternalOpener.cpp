/*
 * Checks a URL's scheme and passes the URL to xdg-open or to an installed replacement. The
 * replacement is the only shared state; it is copied under the mutex and called after the lock is
 * released, so it may itself call setExternalOpener without a deadlock.
 */
#include "shell/ExternalOpener.h"

#include "runtime/platform/ChildProcess.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <mutex>
#include <system_error>

namespace client
{

namespace
{

std::mutex openerMutex;
std::function<void(const std::string&)>& opener()
{
    static std::function<void(const std::string&)> current;
    return current;
}

void startXdgOpen(const std::string& url)
{
    ChildProcess::Options options;
    options.searchPath = true;
    try
    {
        ChildProcess::start({"xdg-open", url}, options).detach();
    }
    catch (const std::system_error&)
    {
        // No opener on this system: the link is dropped, as when the opener fails.
    }
}

} // namespace

bool openExternal(const std::string& url)
{
    const auto colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = boost::algorithm::to_lower_copy(url.substr(0, colon));
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return false;
    std::function<void(const std::string&)> start;
    {
        std::lock_guard lock(openerMutex);
        start = opener();
    }
    if (start)
        start(url);
    else
        startXdgOpen(url);
    return true;
}

void setExternalOpener(std::function<void(const std::string& url)> replacement)
{
    std::lock_guard lock(openerMutex);
    opener() = std::move(replacement);
}

} // namespace client
