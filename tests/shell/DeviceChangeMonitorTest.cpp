#include "shell/DeviceChangeMonitor.h"

#include <gtest/gtest.h>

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

} // namespace
