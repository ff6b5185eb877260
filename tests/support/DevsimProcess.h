// Runs quennix-devsim as a child process for a test: starts it with the given arguments, reads the
// address it prints first, and ends it (SIGTERM, then wait) when the object goes away. Unless told
// otherwise it also asks the simulator to end when its standard input closes, so that a test program
// that dies leaves no simulator behind.
#pragma once

#include "support/BuildPaths.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport
{

inline std::string devsimProgram()
{
    if (*devsimOverride() != '\0')
        return devsimOverride();
    const char* dir = std::getenv("QUENNIX_BINARY_DIR");
    return std::string(dir ? dir : binaryDir()) + "/quennix-devsim";
}

class DevsimProcess
{
public:
    enum class EndOfInput
    {
        stops,
        ignored, // as the simulator runs from a user's script
    };

    explicit DevsimProcess(std::vector<std::string> args, EndOfInput endOfInput = EndOfInput::stops)
    {
        if (endOfInput == EndOfInput::stops)
            args.push_back("--stop-at-eof");
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const std::string program = devsimProgram();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (std::string& arg : argv)
            cargs.push_back(arg.data());
        cargs.push_back(nullptr);

        m_pid = fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0)
        {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            execv(program.c_str(), cargs.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_stdin = input[1];
        m_stdout = output[0];
        m_address = readLine(std::chrono::seconds(10));
        if (m_address.empty())
            throw std::runtime_error("quennix-devsim printed no address (" + program + ")");
    }

    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    ~DevsimProcess()
    {
        if (m_pid > 0)
            terminate();
        closeStdin();
        if (m_stdout >= 0)
            close(m_stdout);
    }

    const std::string& address() const { return m_address; }
    pid_t pid() const { return m_pid; }
    std::uint16_t port() const { return static_cast<std::uint16_t>(std::stoul(m_address)); }

    void closeStdin()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
    }

    // Sends the signal and returns the exit status as waitpid reports it.
    int terminate(int signal = SIGTERM)
    {
        kill(m_pid, signal);
        const int status = waitExit(std::chrono::seconds(10));
        if (status == -1)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        return status;
    }

    // Waits for the program to end by itself; -1 when it is still running after the time (a limit of 0
    // looks once).
    int waitExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    bool running() const { return m_pid > 0; }

    // Writes one line to the simulator's standard input and returns the line it answers ("" after the limit).
    std::string command(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const std::string text = line + "\n";
        if (write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return {};
        return readLine(limit);
    }

    // The next line the simulator prints ("" after the limit).
    std::string readLine(std::chrono::milliseconds limit)
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd fd{m_stdout, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(m_stdout, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_address;
};

} // namespace testsupport
