/*
 * Runs short shell scripts through ChildProcess and compares output, exit codes, start errors,
 * signal handling, passed descriptors, log files and PATH lookup with what the scripts must
 * produce. Scripts that are to be stopped while running first print a word and close their output,
 * so the test knows how far they are before it calls stop. Surviving group members are counted
 * from /proc, which ties the tests to Linux. Some tests change the environment or the working
 * directory, which belong to the whole process, so they must not share it with tests on other
 * threads.
 */
#include "runtime/platform/ChildProcess.h"
#include "runtime/platform/GraphicalSession.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

using client::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace
{

const std::string shell = "/bin/sh";

// Processes of the group that have not ended; a zombie waiting for its new parent counts as ended.
int liveMembers(pid_t group)
{
    int live = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are no process have no such file, and a process may end between the listing
        // and the open; both are skipped here.
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid pgrp ...; the name may hold blanks and parentheses.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        // For "12 (a) b) S 1 9" the text after the last parenthesis is " S 1 9", which gives state
        // S, parent 1 and group 9.
        char state = 0;
        pid_t parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z')
            ++live;
    }
    return live;
}

TEST(ChildProcess, OutputAndExitCodeOfAProgramRunToItsEnd)
{
    // The shell takes the word after the script as $0, so "x y" is $1; its blank survives only if
    // arguments are passed on unsplit.
    const auto result = client::runProgram({shell, "-c", "printf 'a b\\n'; printf '%s' \"$1\"; exit 3", "sh", "x y"});
    EXPECT_EQ(result.output, "a b\nx y");
    EXPECT_EQ(result.exitCode, 3);
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhichAndWhy)
{
    try
    {
        client::runProgram({"/no/such/program"});
        FAIL() << "started";
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_STREQ(error.what(), "Cannot start /no/such/program: No such file or directory");
    }
    EXPECT_THROW(ChildProcess::start({}), std::system_error);
}

TEST(ChildProcess, AWaitWithALimitGivesUpAndStopEndsTheChild)
{
    ChildProcess child = ChildProcess::start({shell, "-c", "exec sleep 30"});
    EXPECT_FALSE(child.wait(std::chrono::milliseconds(50)));
    // Until the child has ended, the exit code reads -1.
    EXPECT_EQ(child.exitCode(), -1);
    child.stop(std::chrono::seconds(5));
    EXPECT_TRUE(child.hasExited());
    // A death by signal is reported as the shell does it: 128 plus the number, here 128 + 15 =
    // 143.
    EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(child.wait(), 128 + SIGTERM);
}

TEST(ChildProcess, AChildThatIgnoresTerminationIsKilledAfterTheGrace)
{
    // The child says when its handler is in place, so the signal cannot come before it.
    ChildProcess::Options options;
    options.captureOutput = true;
    ChildProcess child =
        ChildProcess::start({shell, "-c", "trap '' TERM; echo ready; exec 1>&-; while :; do sleep 1; done"}, options);
    // The script closes its output after the word, so the read meets the end of the stream while
    // the loop still runs.
    EXPECT_EQ(child.readOutput(), "ready\n");
    child.stop(std::chrono::milliseconds(100));
    EXPECT_EQ(child.exitCode(), 128 + SIGKILL);
}

TEST(ChildProcess, StopReturnsOnceTheWholeGroupOfAGroupLeaderHasEnded)
{
    // A member that ends on a signal, one that ignores it, and one left behind by a leader that ended first
    // (as a browser leaves its helpers).
    struct Case
    {
        const char* name;
        const char* script;
    };
    // Background members write to /dev/null; holding the captured pipe open, they would keep
    // readOutput from seeing its end. An ignored TERM is inherited, so the inner sleep ignores it
    // too.
    const Case cases[] = {
        {"member ends on the signal", "sleep 60 >/dev/null & echo started; exec 1>&-; wait"},
        {"member ignores the signal", "(trap '' TERM; while :; do sleep 1; done) >/dev/null & echo started; exec 1>&-; wait"},
        {"leader ended first", "(trap '' TERM; while :; do sleep 1; done) >/dev/null & echo started; exec 1>&-; exit 0"},
        {"member ends soon after its leader", "(sleep 0.3) >/dev/null & echo started; exec 1>&-; exit 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChildProcess::Options options;
        options.ownProcessGroup = true;
        options.captureOutput = true;
        ChildProcess child = ChildProcess::start({shell, "-c", c.script}, options);
        EXPECT_EQ(child.readOutput(), "started\n");
        // A group leader's pid is also the number of its group, which stays in use while members
        // outlive the leader.
        const pid_t group = child.pid();
        child.stop(std::chrono::milliseconds(500));
        // Counted once, with no retry: a stop that returned early would show up here.
        EXPECT_EQ(liveMembers(group), 0);
    }
}

TEST(ChildProcess, DescriptorsArePassedInOrderFromThree)
{
    int first[2], second[2];
    ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
    ChildProcess::Options options;
    // The position in the list sets the number in the child: index 0 becomes 3, index 1 becomes 4.
    options.passDescriptors = {first[1], second[1]};
    ChildProcess child = ChildProcess::start({shell, "-c", "echo three >&3; echo four >&4"}, options);
    ::close(first[1]);
    ::close(second[1]);
    // Waiting before reading cannot block, as the few bytes fit in the pipes. With the parent's
    // write ends closed, a silent child would make the reads give 0 instead of hanging.
    EXPECT_EQ(child.wait(), 0);
    char buffer[16] = {};
    EXPECT_EQ(::read(first[0], buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "three\n");
    char other[16] = {};
    EXPECT_EQ(::read(second[0], other, sizeof other), 5);
    EXPECT_STREQ(other, "four\n");
    ::close(first[0]);
    ::close(second[0]);
}

TEST(ChildProcess, OutputFileTakesBothStreamsAppended)
{
    TempFolder folder;
    const auto log = folder.path / "log.txt";
    // The temporary stream closes at the end of this statement, so the line is in the file before
    // the child starts.
    std::ofstream(log) << "before\n";
    ChildProcess::Options options;
    options.outputFile = log.string();
    EXPECT_EQ(ChildProcess::start({shell, "-c", "echo out; echo err >&2"}, options).wait(), 0);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "before\nout\nerr\n");
}

TEST(ChildProcess, ProgramsAreFoundOnlyInAbsoluteFoldersOfPath)
{
    TempFolder folder;
    const auto program = folder.path / "quennix-probe";
    std::ofstream(program) << "#!/bin/sh\nexit 7\n";
    // A newly written file has no execute permission, without which it could not be run.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    {
        ScopedEnv path("PATH", ("relative:" + folder.path.string()).c_str());
        EXPECT_EQ(client::findOnPath("quennix-probe"), program.string());
        ChildProcess::Options options;
        options.searchPath = true;
        EXPECT_EQ(ChildProcess::start({"quennix-probe"}, options).wait(), 7);
    }
    {
        ScopedEnv here("PATH", ".");
        ::chdir(folder.path.c_str());
        // The probe does lie in the current folder, so only the refusal of "." can explain an
        // empty result.
        EXPECT_FALSE(client::findOnPath("quennix-probe"));
        ::chdir("/");
    }
}

TEST(GraphicalSession, NeedsADisplayThatIsNamed)
{
    const struct
    {
        const char* x11;
        const char* wayland;
        bool expected;
    } cases[] = {
        {nullptr, nullptr, false},
        {"", "", false},
        {":0", nullptr, true},
        {nullptr, "wayland-0", true},
    };
    for (const auto& row : cases)
    {
        ScopedEnv x11("DISPLAY", row.x11);
        ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
        EXPECT_EQ(client::hasGraphicalSession(), row.expected) << (row.x11 ? row.x11 : "-");
    }
}

} // namespace
