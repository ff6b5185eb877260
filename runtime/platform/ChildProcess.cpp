/*
 * Starts programs with posix_spawn and follows each one until it ends. start() prepares
 * descriptors, signal state and process group, then returns an object holding the child's pid, the
 * read end of its output pipe and the group flag. hasExited() and wait() record the result in
 * exitCode_; once it is set, neither calls waitpid again, as a reaped pid may come to name another
 * process. Captured output must be read before an unlimited wait, since a child that fills the
 * pipe blocks until someone reads. Destruction and move assignment pass through release(), which
 * stops a child still running.
 */
#include "runtime/platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace client
{

namespace
{

// A normal end gives the program's own status, an end by signal 128 plus its number: SIGKILL (9)
// becomes 137. Neither is negative, which leaves -1 in exitCode_ free for a child with no result
// yet.
int exitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a process of the group has not ended yet. A member whose leader is gone is reparented, and a
// zombie waiting there for its new parent has ended: kill(-group, 0) would still count it.
bool groupLives(pid_t group)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid pgrp ...; the name may hold blanks and parentheses.
        const auto nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, processGroup = 0;
        // For "42 (a) b) S 1 40" the scan starts after the last parenthesis and reads S, 1 and 40;
        // the group is the third value.
        if (std::sscanf(line.c_str() + nameEnd + 1, " %c %ld %ld", &state, &parent, &processGroup) == 3 &&
            processGroup == group && state != 'Z')
            return true;
    }
    return false;
}

// Leaves -1 behind, so a repeated call does nothing and cannot close a number since given to
// another file.
void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup
{
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

std::optional<std::string> findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The bound includes the size itself: "/bin:" has 5 characters, so the second pass starts at
    // 5, finds an empty entry and skips it, and start = 6 ends the loop.
    while (start <= folders.size())
    {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/" + program;
        struct stat info
        {
        };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

ChildProcess ChildProcess::start(const std::vector<std::string>& arguments, const Options& options)
{
    if (arguments.empty() || arguments[0].empty())
        throw std::system_error(EINVAL, std::generic_category(), "Cannot start a program without a name");
    const std::string& program = arguments[0];
    const auto fail = [&program](int error)
    { return std::system_error(error, std::generic_category(), "Cannot start " + program); };

    SpawnSetup setup;
    std::vector<int> toClose;
    const auto closeAll = [&toClose]
    {
        for (int& fd : toClose)
            closeQuietly(fd);
    };

    int output[2] = {-1, -1};
    if (options.captureOutput)
    {
        if (::pipe2(output, O_CLOEXEC) != 0)
            throw fail(errno);
        toClose.push_back(output[1]);
        posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
    }
    else if (!options.outputFile.empty())
    {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // Copies above the target numbers first, so that placing one cannot overwrite another's source.
    for (std::size_t i = 0; i < options.passDescriptors.size(); ++i)
    {
        // With {4, 3}, placing 4 on 3 directly would destroy the 3 still to be placed on 4.
        // Sources from 10 up stay clear of the targets for up to seven descriptors, which fill 3
        // to 9.
        const int high = ::fcntl(options.passDescriptors[i], F_DUPFD_CLOEXEC, 10);
        if (high < 0)
        {
            const int error = errno;
            closeAll();
            closeQuietly(output[0]);
            throw fail(error);
        }
        toClose.push_back(high);
        // dup2 onto another number clears close-on-exec on the copy.
        posix_spawn_file_actions_adddup2(&setup.actions, high, 3 + static_cast<int>(i));
    }

    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE); // the program may ignore it; its child must not inherit that
    // An empty mask keeps signals blocked in the calling thread from being blocked in the child,
    // where SIGTERM from stop() would stay pending.
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    if (options.ownProcessGroup)
    {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means the child's own pid, so stop() can address the group as -pid_.
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool search = options.searchPath && program.find('/') == std::string::npos;
    const int error = search ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ)
                             : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    // Needed after success too: while the parent held the write end, readOutput() would never see
    // the end of the output.
    closeAll();
    if (error != 0)
    {
        closeQuietly(output[0]);
        throw fail(error);
    }
    ChildProcess child;
    child.pid_ = pid;
    child.outputFd_ = output[0];
    child.ownGroup_ = options.ownProcessGroup;
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), outputFd_(other.outputFd_), exitCode_(other.exitCode_), ownGroup_(other.ownGroup_)
{
    other.pid_ = -1;
    other.outputFd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other)
    {
        release();
        pid_ = other.pid_;
        outputFd_ = other.outputFd_;
        exitCode_ = other.exitCode_;
        ownGroup_ = other.ownGroup_;
        other.pid_ = -1;
        other.outputFd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

void ChildProcess::release()
{
    // Closed before stopping, so a child blocked on a full pipe is woken by SIGPIPE or a write
    // error.
    closeQuietly(outputFd_);
    if (pid_ > 0 && !hasExited())
        stop(std::chrono::seconds(2));
    pid_ = -1;
}

std::string ChildProcess::readOutput()
{
    std::string text;
    char buffer[4096];
    while (outputFd_ >= 0)
    {
        // An interrupted read is retried; end of file or another error closes the descriptor, and
        // a later call returns empty text.
        const ssize_t count = ::read(outputFd_, buffer, sizeof buffer);
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            closeQuietly(outputFd_);
    }
    return text;
}

// Also reaps the child: the first call after it ends stores the exit code. An object with no child
// counts as exited.
bool ChildProcess::hasExited()
{
    if (pid_ <= 0 || exitCode_ >= 0)
        return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_)
    {
        exitCode_ = exitCodeOf(status);
        return true;
    }
    if (done < 0 && errno == ECHILD)
    {
        exitCode_ = 0; // reaped elsewhere; nothing more to learn
        return true;
    }
    return false;
}

std::optional<int> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit)
{
    if (exitCode_ >= 0)
        return exitCode_;
    if (pid_ <= 0)
        return std::nullopt;
    if (!limit)
    {
        int status = 0;
        pid_t done;
        while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR)
        {
        }
        if (exitCode_ < 0)
            exitCode_ = done == pid_ ? exitCodeOf(status) : 0;
        return exitCode_;
    }
    const auto deadline = std::chrono::steady_clock::now() + *limit;
    // Polls before looking at the clock, so a limit of 0 still reports a child that has already
    // ended.
    while (!hasExited())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    // One deadline covers leader and group: with a grace of 2 s and a leader gone after 0.5 s, the
    // other members have 1.5 s left.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    const auto signal = [this](int number)
    {
        if (ownGroup_)
            ::kill(-pid_, number);
        ::kill(pid_, number);
    };
    if (!hasExited())
    {
        signal(SIGTERM);
        if (!wait(grace))
        {
            signal(SIGKILL);
            wait();
        }
    }
    // pid_ still names the group after the leader is reaped, as the system does not reuse a pid
    // while a group carries it.
    if (!ownGroup_ || pid_ <= 0)
        return;
    // Members outlive a leader that has ended: a browser's helpers still write into its profile. They
    // end on their own once it is gone; those still there after the grace are killed.
    while (groupLives(pid_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!groupLives(pid_))
        return;
    ::kill(-pid_, SIGKILL);
    // The wait for killed members is bounded, so one stuck in the kernel cannot hold the caller
    // for ever.
    const auto killed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (groupLives(pid_) && std::chrono::steady_clock::now() < killed)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void ChildProcess::detach()
{
    closeQuietly(outputFd_);
    if (pid_ <= 0 || hasExited())
        return;
    // Takes a copy of the pid, not this, because the object may be destroyed while the child runs.
    std::thread(
        [pid = pid_]
        {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    // Leaves the thread as the only waiter and keeps the destructor from stopping the child.
    pid_ = -1;
}

ProgramResult runProgram(const std::vector<std::string>& arguments)
{
    ChildProcess::Options options;
    options.captureOutput = true;
    ChildProcess child = ChildProcess::start(arguments, options);
    ProgramResult result;
    result.output = child.readOutput();
    result.exitCode = *child.wait();
    return result;
}

} // namespace client
