/*
 * Starts the browser as a child process joined by two pipes, and later watches and ends it. Launch
 * records the process id and this side's pipe ends; HasExited is the one place that collects the
 * exit status, and WaitForExit, Kill and the destructor all rest on it. Once the status is
 * collected, no more signals are sent, because the system may give the same process id to another
 * program.
 */
#include "shell/runtime/ChromiumProcess.h"

#include "Backend/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace client
{

namespace
{

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

ChromiumProcess::~ChromiumProcess()
{
    if (pid_ > 0 && !HasExited())
        Kill(std::chrono::milliseconds(2000));
}

std::string ChromiumProcess::FindExecutable(const std::string& name)
{
    // A name with a slash is taken as a path and not searched for.
    if (name.find('/') != std::string::npos)
        return name;
    if (auto found = Quennix::findOnPath(name))
        return *found;
    throw std::runtime_error("the browser program \"" + name + "\" was not found on PATH");
}

// Returning normally means only that the fork worked. If the child cannot set up its descriptors
// or run the program, it exits with 127, which shows up later through HasExited.
void ChromiumProcess::Launch(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& logPath)
{
    const std::string program = FindExecutable(executable);
    const std::string logFile = logPath.empty() ? "/dev/null" : logPath;
    int toBrowser[2];   // [0] becomes the browser's descriptor 3
    int fromBrowser[2]; // [1] becomes the browser's descriptor 4
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot create the browser pipe: ") + std::strerror(errno));
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0)
    {
        closeQuietly(toBrowser[0]);
        closeQuietly(toBrowser[1]);
        throw std::runtime_error(std::string("cannot create the browser pipe: ") + std::strerror(errno));
    }

    // Built before the fork, since allocating memory in the child is not async-signal-safe. args
    // points into these strings, so argv must not change afterwards.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
    {
        for (int fd : {toBrowser[0], toBrowser[1], fromBrowser[0], fromBrowser[1]})
            closeQuietly(fd);
        throw std::runtime_error(std::string("cannot start the browser: ") + std::strerror(errno));
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls from here. Move both ends above 4 first, so that dup2 onto 3 and 4
        // cannot overwrite one with the other; dup2 clears close-on-exec on the copies.
        const int in = ::fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
        const int out = ::fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
        if (in < 0 || out < 0 || ::dup2(in, 3) != 3 || ::dup2(out, 4) != 4)
            ::_exit(127);
        // If the log cannot be opened, the browser keeps this program's own output streams.
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0)
        {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program.c_str(), args.data());
        ::_exit(127);
    }
    // The child's ends must be closed here: while this process held the write end, reading from
    // readFd_ would never reach end of file.
    closeQuietly(toBrowser[0]);
    closeQuietly(fromBrowser[1]);
    pid_ = pid;
    writeFd_ = toBrowser[1];
    readFd_ = fromBrowser[0];
}

bool ChromiumProcess::HasExited()
{
    if (pid_ <= 0 || exitCode_ >= 0)
        return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_)
    {
        // A normal exit keeps its code; death by a signal becomes 128 plus its number, so SIGKILL
        // (9) gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    if (done < 0 && errno == ECHILD)
    {
        exitCode_ = 0; // reaped elsewhere; nothing more to learn
        return true;
    }
    return false;
}

bool ChromiumProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The exit test comes before the deadline test, so a timeout of zero still reports a process
    // that has ended.
    while (!HasExited())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Signals go to the whole process group, which takes in the browser's helpers, and also to the
// process itself, in case the child has not yet made its group. SIGTERM gets the grace period,
// then SIGKILL up to five seconds more, so the destructor can block for about seven.
void ChromiumProcess::Kill(std::chrono::milliseconds grace)
{
    if (HasExited())
        return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    if (WaitForExit(grace))
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    WaitForExit(std::chrono::milliseconds(5000));
}

} // namespace client
