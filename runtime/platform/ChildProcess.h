// Starting helper programs: the browser, the file dialogs, the desktop's opener, the database update
// utility. A child is always started with an argument vector, never through a shell, and the one who
// starts it either waits for it (with or without a time-out), stops it, or hands it to a reaper.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace client
{

// The first executable regular file named `program` in the folders of PATH. Relative folders are
// skipped: they would depend on the working folder.
std::optional<std::string> findOnPath(const std::string& program);

class ChildProcess
{
public:
    struct Options
    {
        bool searchPath = false;          // arguments[0] without a "/" is looked up on PATH
        bool captureOutput = false;       // standard output is kept for readOutput()
        std::string outputFile;           // standard output and error are appended here; empty: inherited
        std::vector<int> passDescriptors; // become the child's descriptors 3, 4, ... in this order
        bool ownProcessGroup = false;     // the child leads a process group; stop() ends the whole group
    };

    ChildProcess() = default;
    // Throws std::system_error ("Cannot start <program>: <reason>") when the program cannot be started.
    static ChildProcess start(const std::vector<std::string>& arguments, const Options& options);
    static ChildProcess start(const std::vector<std::string>& arguments) { return start(arguments, Options()); }

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child nobody waited for is stopped.
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // The captured standard output up to its end (the child closing it or ending).
    std::string readOutput();

    // The exit code once the child has ended: its status, or 128 + the signal that ended it. Without a
    // limit this blocks until then; with one it gives nothing when the child still runs after it.
    std::optional<int> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    bool hasExited();
    // The exit code, -1 while the child runs.
    int exitCode() const { return exitCode_; }

    // SIGTERM, then SIGKILL when the child has not ended after `grace`; returns once it has ended, and for a
    // group leader once the whole group has.
    void stop(std::chrono::milliseconds grace);

    // A thread of its own waits for the child, which runs on unattended.
    void detach();

private:
    void release();

    pid_t pid_ = -1;
    int outputFd_ = -1;
    int exitCode_ = -1;
    bool ownGroup_ = false;
};

struct ProgramResult
{
    int exitCode = -1;  // 128 + the signal when it was killed
    std::string output; // its standard output
};

// Starts arguments[0] (a path) with the arguments, reads its standard output and waits for it to end.
// Throws std::system_error when it cannot be started.
ProgramResult runProgram(const std::vector<std::string>& arguments);

} // namespace client
