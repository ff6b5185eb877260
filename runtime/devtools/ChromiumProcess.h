// The browser as a child process: started with its DevTools pipe on descriptors 3 and 4, stopped with
// its whole process group.
#pragma once

#include "runtime/platform/ChildProcess.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace client
{

class ChromiumProcess
{
public:
    ChromiumProcess() = default;
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    // The browser program to start: `chosen` when given, else $QUENNIX_CHROMIUM, else "chromium" on PATH.
    static std::string Program(const std::string& chosen = {});

    // The program named by `executable` (a path, or a name looked up on PATH), run with `arguments`.
    // On return readFd() carries the browser's messages and writeFd() takes ours; the caller owns both.
    // The browser's standard output and error go to `logPath` (appended), or nowhere when it is empty.
    void Launch(const std::string& executable, const std::vector<std::string>& arguments,
                const std::string& logPath = {});

    // Waits up to `limit` while a browser that is still running holds the profile folder's lock (one a
    // program killed a moment ago left); true once no running browser holds it.
    static bool WaitForProfile(const std::string& profileFolder, std::chrono::milliseconds limit);

    int readFd() const { return readFd_; }
    int writeFd() const { return writeFd_; }
    pid_t pid() const { return process_.pid(); }

    // Waits up to `timeout` for the browser to end; true when it has.
    bool WaitForExit(std::chrono::milliseconds timeout) { return process_.wait(timeout).has_value(); }
    // Ends the browser's process group: SIGTERM, then SIGKILL after `grace`.
    void Kill(std::chrono::milliseconds grace) { process_.stop(grace); }
    bool HasExited() { return process_.hasExited(); }
    // The exit status (a signal number is reported as 128 + signal); -1 while running.
    int ExitCode() const { return process_.exitCode(); }

    // The full path of `name`: itself when it holds a "/", else the first executable match on PATH.
    static std::string FindExecutable(const std::string& name);

private:
    ChildProcess process_;
    int readFd_ = -1;
    int writeFd_ = -1;
};

} // namespace client
