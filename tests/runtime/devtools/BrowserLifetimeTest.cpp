// The browser process and the profile it holds, across a program killed outright: the browser once lived
// on, held the profile, and the next start failed within about a second.
#include "runtime/devtools/ChromiumProcess.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace
{

bool isRunning(pid_t pid)
{
    // A zombie counts as gone: it holds nothing any more.
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return status >> pidText >> name >> state && state != "Z";
}

class BrowserLifetime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / fs::unique_path("browser-%%%%-%%%%");
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(BrowserLifetime, TheBrowserDiesWithAProgramKilledOutright)
{
    // A stand-in browser that writes its pid and waits for ever.
    const fs::path browser = folder / "browser";
    const fs::path pidFile = folder / "browser.pid";
    fs::ofstream(browser) << "#!/bin/sh\necho $$ > '" << pidFile.string() << ".tmp'\nmv '" << pidFile.string()
                          << ".tmp' '" << pidFile.string() << "'\nexec sleep 600\n";
    ::chmod(browser.c_str(), 0755);

    const pid_t program = ::fork();
    if (program == 0)
    {
        client::ChromiumProcess process;
        process.Launch(browser.string(), {});
        ::pause();
        std::_Exit(0);
    }
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(pidFile); }));
    pid_t browserPid = 0;
    std::ifstream(pidFile.string()) >> browserPid;
    ASSERT_GT(browserPid, 0);
    EXPECT_TRUE(isRunning(browserPid));

    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    EXPECT_TRUE(testsupport::eventually([&] { return !isRunning(browserPid); }));
    if (isRunning(browserPid))
        ::kill(browserPid, SIGKILL);
}

TEST_F(BrowserLifetime, AStartWaitsWhileARunningBrowserHoldsTheProfile)
{
    // No lock, and a lock whose browser has gone: the profile is free at once.
    EXPECT_TRUE(client::ChromiumProcess::WaitForProfile(folder.string(), std::chrono::milliseconds(0)));
    const pid_t gone = ::fork();
    if (gone == 0)
        std::_Exit(0);
    ::waitpid(gone, nullptr, 0);
    fs::create_symlink("host-" + std::to_string(gone), folder / "SingletonLock");
    EXPECT_TRUE(client::ChromiumProcess::WaitForProfile(folder.string(), std::chrono::milliseconds(0)));

    // A browser still running: the wait lasts until it has gone.
    const pid_t holder = ::fork();
    if (holder == 0)
    {
        ::pause();
        std::_Exit(0);
    }
    fs::remove(folder / "SingletonLock");
    fs::create_symlink("host-" + std::to_string(holder), folder / "SingletonLock");
    EXPECT_FALSE(client::ChromiumProcess::WaitForProfile(folder.string(), std::chrono::milliseconds(50)));
    std::thread ender(
        [holder]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        });
    EXPECT_TRUE(client::ChromiumProcess::WaitForProfile(folder.string(), std::chrono::seconds(20)));
    ender.join();
}

} // namespace
