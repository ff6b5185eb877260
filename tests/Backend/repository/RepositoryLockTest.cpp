// One program per data repository, tried with two programs: this test program, and copies of it started as
// programs of their own (their own user folders) that open a repository the way a start does. While one has
// the repository open, another is refused it at an import, a switch and a start, with a message that says it
// is in use; once the holder is killed, the system has released its lock.
#include "Backend/repository/RepositoryLock.h"
#include "Backend/repository/DeviceTesting.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

constexpr const char* openedRepositoryVariable = "QUENNIX_TEST_OPEN_REPOSITORY";

// A copy of this test program that runs AnotherProgram.OpensItsRepository with user folders of its own: it
// opens the repository in `folder` as a start does, says "open" once it has, and ends when its input does.
class AnotherProgram
{
public:
    AnotherProgram(const fs::path& folder, const fs::path& userFolders)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        std::vector<std::string> variables{std::string(openedRepositoryVariable) + "=" + folder.string(),
                                           "XDG_DATA_HOME=" + (userFolders / "data").string(),
                                           "XDG_CACHE_HOME=" + (userFolders / "cache").string()};
        // Neither this program's user folders nor its share of a sharded run.
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (const std::string text(*variable); text.rfind("XDG_", 0) != 0 && text.rfind("GTEST_", 0) != 0)
                variables.push_back(text);
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=AnotherProgram.OpensItsRepository";
        char* arguments[] = {program.data(), filter.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, arguments, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
        if (spawned != 0)
            throw std::runtime_error("the other program did not start");
    }
    ~AnotherProgram()
    {
        end();
        if (pid_ > 0)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    pid_t pid() const { return pid_; }
    // Its output until `text` appears, or until it ends or the deadline passes.
    bool says(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output.find(text) == std::string::npos)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0)
                return output.find(text) != std::string::npos;
            output.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    // Ends as it would when its user closes it.
    void end()
    {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }
    // Killed, as by a crash: nothing of it runs its last steps.
    void kill() { ::kill(pid_, SIGKILL); }
    // Its exit code, once it has ended and its output is read (-1 when it was killed or still runs after the
    // deadline).
    int exitCode()
    {
        // Nothing says this: the output is read up to its end.
        says(std::string(1, '\0'));
        int status = 0;
        const bool ended =
            eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(60));
        if (ended)
            pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

class TwoPrograms : public DevicesTest
{
protected:
    // Another program's user folders.
    fs::path userFolders(const std::string& which) const { return home() / (name + "-" + which); }
    std::string importHeld()
    {
        Xdr request;
        request.writeString(name + "-held");
        request.writeString(held().string());
        return errorOf("PUT", "dataRepo/import", request);
    }
    fs::path held() const { return home() / (name + "-held"); }
};

} // namespace

// The other program; it runs only when started by the tests below.
TEST(AnotherProgram, OpensItsRepository)
{
    const char* folder = std::getenv(openedRepositoryVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "started by the tests of two programs";
    Preferences& preferences = Preferences::instance();
    const fs::path repository(folder);
    // Its repository, made by the first program that opens it.
    const std::int32_t id = fs::exists(repository / "dataRepo.db")
                                ? preferences.importDataRepo("held", repository)
                                : preferences.addDataRepo(repository.filename().string(), repository.parent_path());
    preferences.switchDataRepo(id);
    call("POST", "devices/local/init");
    ASSERT_TRUE(waitForInit());
    std::cout << "open" << std::endl;
    char byte = 0;
    while (::read(0, &byte, 1) > 0)
    {
    }
    DeviceRepo::instance().shutdown();
    std::cout << "closed" << std::endl;
}

TEST_F(TwoPrograms, ARepositoryOpenInOneIsRefusedByTheOtherUntilItEnds)
{
    const fs::path held = this->held();
    const std::string inUse = "the data repository " + held.string() + " is open in another Quennix program";
    {
        AnotherProgram first(held, userFolders("first"));
        ASSERT_TRUE(first.says("open")) << first.output;

        // An import is refused, naming the repository and the program that has it.
        EXPECT_EQ(importHeld(), "503-002 The target of the command is locked: " + inUse + " (process " +
                                    std::to_string(first.pid()) + ").");
        // A start of a third program is refused before it writes anything.
        AnotherProgram third(held, userFolders("third"));
        EXPECT_EQ(third.exitCode(), 1) << third.output;
        EXPECT_NE(third.output.find("Quennix cannot open the data repository " + held.string() +
                                    ": another Quennix program (process " + std::to_string(first.pid()) +
                                    ") has it open"),
                  std::string::npos)
            << third.output;

        // Killed as by a crash: the lock went with it.
        first.kill();
        EXPECT_EQ(first.exitCode(), -1);
    }
    EXPECT_EQ(importHeld(), "no error");
    const std::int32_t heldId = [&]
    {
        for (const Preferences::DataRepoInfo& repository : Preferences::instance().getDataRepos())
            if (repository.path == held.string())
                return repository.id;
        return -1;
    }();
    ASSERT_GE(heldId, 0);

    // A switch to it while another program has it open leaves this program's repository running.
    AnotherProgram second(held, userFolders("second"));
    ASSERT_TRUE(second.says("open")) << second.output;
    Xdr target;
    target.writeUint(static_cast<std::uint32_t>(heldId));
    EXPECT_EQ(errorOf("POST", "dataRepo", target), "503-002 The target of the command is locked: " + inUse +
                                                       " (process " + std::to_string(second.pid()) + ").");
    EXPECT_EQ(repo().initState(), DeviceRepo::InitState::complete);
    EXPECT_EQ(Preferences::instance().currentDataRepo(), repositoryId);
    // Nor are its files deleted under it.
    EXPECT_EQ(errorOf("DELETE", "dataRepo", target), "503-002 The target of the command is locked: " + inUse +
                                                         " (process " + std::to_string(second.pid()) + ").");

    // Closed by its user, it lets the repository go, and the switch opens it.
    second.end();
    EXPECT_TRUE(second.says("closed")) << second.output;
    EXPECT_EQ(second.exitCode(), 0) << second.output;
    EXPECT_EQ(errorOf("POST", "dataRepo", target), "no error");
    call("POST", "devices/local/init");
    EXPECT_TRUE(waitForInit());
    EXPECT_EQ(Preferences::instance().currentDataRepo(), heldId);
}

// A switch's target is locked while the repository that a concurrent switch made current opens: the
// program's own locks of one folder must not shut each other out, and the folder stays locked against other
// programs until the last of them goes.
TEST(OneProgram, LocksOfOneFolderShareItAndHoldItUntilTheLastGoes)
{
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("quennix-lock-%%%%-%%%%");
    fs::create_directories(folder);
    const auto lockedForOthers = [&]
    {
        const int fd = ::open((folder / RepositoryLock::fileName).c_str(), O_RDONLY | O_CLOEXEC);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
        return locked;
    };
    {
        std::optional<RepositoryLock> first(std::in_place, folder);
        std::optional<RepositoryLock> second;
        ASSERT_NO_THROW(second.emplace(folder / "."));
        EXPECT_TRUE(lockedForOthers());

        first.reset();
        EXPECT_TRUE(lockedForOthers());
        EXPECT_TRUE(RepositoryLock::heldHere(folder));
        EXPECT_NO_THROW(RepositoryLock::refuseIfHeldElsewhere(folder));
    }
    EXPECT_FALSE(lockedForOthers());
    EXPECT_FALSE(RepositoryLock::heldHere(folder));
    // Taken again once all are gone.
    EXPECT_NO_THROW(RepositoryLock{folder});
    EXPECT_FALSE(lockedForOthers());
    fs::remove_all(folder);
}
