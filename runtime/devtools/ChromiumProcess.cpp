#include "runtime/devtools/ChromiumProcess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace client
{

ChromiumProcess::~ChromiumProcess()
{
    if (!HasExited())
        Kill(std::chrono::milliseconds(2000));
}

std::string ChromiumProcess::Program(const std::string& chosen)
{
    if (!chosen.empty())
        return chosen;
    const char* named = std::getenv("QUENNIX_CHROMIUM");
    return named && *named ? named : "chromium";
}

std::string ChromiumProcess::FindExecutable(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    if (auto found = findOnPath(name))
        return *found;
    throw std::runtime_error("the browser program \"" + name + "\" was not found on PATH");
}

void ChromiumProcess::Launch(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& logPath)
{
    std::vector<std::string> argv{FindExecutable(executable)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int toBrowser[2];   // [0] becomes the browser's descriptor 3
    int fromBrowser[2]; // [1] becomes the browser's descriptor 4
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot create the browser pipe");
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0)
    {
        const int error = errno;
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        throw std::system_error(error, std::generic_category(), "cannot create the browser pipe");
    }

    ChildProcess::Options options;
    options.outputFile = logPath.empty() ? "/dev/null" : logPath;
    options.passDescriptors = {toBrowser[0], fromBrowser[1]};
    options.ownProcessGroup = true;
    try
    {
        process_ = ChildProcess::start(argv, options);
    }
    catch (...)
    {
        for (int fd : {toBrowser[0], toBrowser[1], fromBrowser[0], fromBrowser[1]})
            ::close(fd);
        throw;
    }
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    writeFd_ = toBrowser[1];
    readFd_ = fromBrowser[0];
}

} // namespace client
