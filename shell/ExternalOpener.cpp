#include "shell/ExternalOpener.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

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
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return; // no opener on this system: the link is dropped, as when the opener fails
    std::thread(
        [pid]
        {
            int status = 0;
            ::waitpid(pid, &status, 0);
        })
        .detach();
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
