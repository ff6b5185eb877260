/*
 * Drives a device change monitor through a real io_context and counts how often its handler runs,
 * first for direct notifications and then for entries that come and go in a watched folder. The
 * handler is set on the class, not on one monitor, so it outlives each monitor here. Because it
 * captures a local counter by reference, each test replaces it with nullptr once the counting is
 * done.
 */
#include "shell/DeviceChangeMonitor.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

TEST(DeviceChangeMonitor, ABurstOfEventsRunsTheHandlerOnce)
{
    boost::asio::io_context context;
    int runs = 0;
    client::DeviceChangeMonitor::SetHandler([&] { ++runs; });
    client::DeviceChangeMonitor monitor(context, std::chrono::milliseconds(50));
    for (int i = 0; i < 5; ++i)
        monitor.Notify();
    context.run_for(std::chrono::seconds(2));
    EXPECT_EQ(runs, 1);

    // A context that has run out of work stays stopped, and run_for would return at once without
    // this restart.
    context.restart();
    monitor.Notify();
    context.run_for(std::chrono::seconds(2));
    EXPECT_EQ(runs, 2);

    client::DeviceChangeMonitor::SetHandler(nullptr);
    context.restart();
    monitor.Notify();
    context.run_for(std::chrono::milliseconds(300));
    EXPECT_EQ(runs, 2);
}

// Runs the context until the handler has run `count` times or a deadline passes.
bool runUntil(boost::asio::io_context& context, const int& runs, int count)
{
    // The context runs in 20 ms slices so that the count is looked at again between them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs < count && std::chrono::steady_clock::now() < deadline)
    {
        context.restart();
        context.run_for(std::chrono::milliseconds(20));
    }
    return runs >= count;
}

// A port that appears or goes in the device folder is a device change, also where no device manager relays
// the kernel's events (and for pseudo-terminals, which raise none).
TEST(DeviceChangeMonitor, PortsComingAndGoingInTheDeviceFolderRunTheHandler)
{
    testsupport::TempFolder devices("dev");
    boost::asio::io_context context;
    int runs = 0;
    client::DeviceChangeMonitor::SetHandler([&] { ++runs; });
    {
        client::DeviceChangeMonitor monitor(context, std::chrono::milliseconds(20));
        ASSERT_TRUE(monitor.WatchFolder(devices.path));
        const auto port = devices.path / "ttyACM0";

        std::filesystem::create_symlink("/dev/null", port);
        EXPECT_TRUE(runUntil(context, runs, 1));
        std::filesystem::remove(port);
        EXPECT_TRUE(runUntil(context, runs, 2));
        testsupport::TempFolder elsewhere("staging");
        std::ofstream(elsewhere.path / "ttyACM1").put('x');
        // The file is written elsewhere and then moved in, so the watched folder sees a rename
        // into it and not a creation.
        std::filesystem::rename(elsewhere.path / "ttyACM1", devices.path / "ttyACM1");
        EXPECT_TRUE(runUntil(context, runs, 3));
    }
    client::DeviceChangeMonitor::SetHandler(nullptr);

    client::DeviceChangeMonitor missing(context);
    EXPECT_FALSE(missing.WatchFolder(devices.path / "none"));
}

} // namespace
