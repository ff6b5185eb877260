// Device changes of the system (serial ports, USB and network devices coming and going), reported
// once per burst: each event restarts a short timer, and the handler runs when it expires. The
// handler (restarting device enumeration) is installed by the code that owns enumeration.
// The kernel's events reach the program only where a device manager relays them; ports that come and
// go in the device folder are seen without one (and pseudo-terminals, which raise no event at all).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

struct udev;
struct udev_monitor;

namespace client
{

class DeviceChangeMonitor
{
public:
    explicit DeviceChangeMonitor(boost::asio::io_context& context,
                                 std::chrono::milliseconds quiet = std::chrono::milliseconds(500));
    ~DeviceChangeMonitor();
    DeviceChangeMonitor(const DeviceChangeMonitor&) = delete;
    DeviceChangeMonitor& operator=(const DeviceChangeMonitor&) = delete;

    // Listens to the kernel's device events of the subsystems tty, usb and net; false when the system
    // offers none (the program then runs without them).
    bool Start();

    // Also reports entries made, removed or renamed in `folder` (not below it); false when it cannot
    // be watched.
    bool WatchFolder(const std::filesystem::path& folder);

    // One device event; the handler runs once `quiet` has passed without another.
    void Notify();

    // The process-wide handler; empty: events are ignored.
    static void SetHandler(std::function<void()> handler);

private:
    void waitForEvent();
    void waitForFolderEvent();

    boost::asio::steady_timer timer_;
    std::chrono::milliseconds quiet_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<boost::asio::posix::stream_descriptor> descriptor_;
    std::unique_ptr<boost::asio::posix::stream_descriptor> folderDescriptor_;
};

} // namespace client
