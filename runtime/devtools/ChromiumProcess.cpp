/*
 * Starts the browser with a pair of pipes for its DevTools messages and, on destruction, ends its
 * process group if it is still running. Launch resolves the program, creates the pipes, starts the
 * child and keeps only the parent's ends, which it never closes itself after a successful start.
 * The profile check stands apart: it uses no object state and only reads the lock link in the
 * profile folder.
 */
#include "runtime/devtools/ChromiumProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <thread>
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
    // An empty variable counts as unset. The result may be a bare name, which Launch looks up on
    // PATH.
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

bool ChromiumProcess::WaitForProfile(const std::string& profileFolder, std::chrono::milliseconds limit)
{
    // The browser's lock names "host-pid" of the browser that holds the profile.
    const std::string lock = profileFolder + "/SingletonLock";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        char target[256];
        const ssize_t length = ::readlink(lock.c_str(), target, sizeof target - 1);
        // No readable link counts as a free profile. readlink adds no terminator, so the text
        // below is built from the length.
        if (length <= 0)
            return true;
        const std::string text(target, static_cast<std::size_t>(length));
        // The host may contain dashes too, so the last one decides: "my-host-4211" gives 4211.
        const std::size_t dash = text.rfind('-');
        const long pid = dash == std::string::npos ? 0 : std::strtol(text.c_str() + dash + 1, nullptr, 10);
        // Signal 0 only tests for existence, and ESRCH alone proves the process gone; a permission
        // error means it still runs. Values of 0 or below must not reach kill, where they address
        // groups of processes.
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChromiumProcess::Launch(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& logPath)
{
    std::vector<std::string> argv;
    // The browser dies with the program, even one killed outright: a browser left running would hold the
    // profile, and the next start could not have it. setpriv sets the parent-death signal before it runs
    // the browser in its own place.
    if (const auto setpriv = findOnPath("setpriv"))
        argv = {*setpriv, "--pdeathsig", "KILL", "--"};
    // Resolved before the pipes exist, so a throw here leaves no descriptors to close.
    argv.push_back(FindExecutable(executable));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int toBrowser[2];   // [0] becomes the browser's descriptor 3
    int fromBrowser[2]; // [1] becomes the browser's descriptor 4
    // Close-on-exec keeps the parent's ends out of the browser, which would otherwise hold the
    // write end of its own input and never see it end.
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot create the browser pipe");
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0)
    {
        // Saved first, since close may overwrite errno.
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
    // The child's ends are closed in this process by now; a write end left open here would keep
    // readFd_ from reporting end of file once the browser is gone.
    writeFd_ = toBrowser[1];
    readFd_ = fromBrowser[0];
}

} // namespace client
