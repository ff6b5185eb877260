/*
 * Finds a program in the PATH folders and runs one to its end, collecting its standard output
 * through a pipe. The run blocks the calling thread: it reads until the pipe closes, then collects
 * the exit status.
 */
#include "Backend/ChildProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Quennix
{

// Folders are tried in PATH order and the first match wins.
std::optional<std::string> findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin" the first pass ends at 8 and the next starts at 9; that one ends at 13,
    // the length, so start becomes 14 and the loop stops.
    while (start <= folders.size())
    {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue; // a relative entry would depend on the working folder
        const std::string candidate = folder + "/" + program;
        struct stat info
        {
        };
        // Directories can pass the X_OK test too, hence the check for a regular file; stat follows
        // links, so a link to a program counts.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The vector must hold at least the program's path, which is used as it stands, without a PATH
// search.
ProgramResult runProgram(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the dup2 copy on its standard
    // output does not carry the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("Cannot start ") + arguments.at(0) + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // These pointers borrow from the arguments, which must stay unchanged until the spawn returns.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error code instead of setting errno.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (error != 0)
    {
        ::close(pipeEnds[0]);
        throw std::runtime_error("Cannot start " + arguments[0] + ": " + std::strerror(error));
    }

    // Output is drained before waiting, because a child blocked on a full pipe would never exit.
    // End of file arrives only because the parent closed its own write end above.
    ProgramResult result;
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count > 0)
            result.output.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child killed by signal 9 gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace Quennix
