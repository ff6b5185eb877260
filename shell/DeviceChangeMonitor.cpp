/*
 * Watches for devices and folder entries that come or go, and calls one handler after things have
 * been quiet for a set time. Start listens to udev and WatchFolder to inotify; each waits for its
 * descriptor to become readable, empties it, calls Notify and waits again. Notify restarts a
 * single timer shared by both sources, so a burst of events leads to one call. The handler is
 * shared by all monitors and guarded by a mutex; the waits run on the io_context given at
 * construction.
 */
#include "shell/DeviceChangeMonitor.h"

#include <libudev.h>
#include <sys/inotify.h>

#include <array>
#include <mutex>
#include <unistd.h>

namespace client
{

namespace
{

std::mutex handlerMutex;
std::function<void()>& handler()
{
    static std::function<void()> current;
    return current;
}

} // namespace

DeviceChangeMonitor::DeviceChangeMonitor(boost::asio::io_context& context, std::chrono::milliseconds quiet)
    : timer_(context), quiet_(quiet)
{
}

// Also cleans up after a Start that stopped halfway, hence the separate null tests. The udev
// descriptor is released without closing, because udev_monitor_unref closes it; the inotify
// descriptor has no other owner and is closed here.
DeviceChangeMonitor::~DeviceChangeMonitor()
{
    if (descriptor_)
    {
        boost::system::error_code ignored;
        descriptor_->cancel(ignored);
        descriptor_->release(); // the monitor owns the descriptor
    }
    if (folderDescriptor_)
    {
        boost::system::error_code ignored;
        folderDescriptor_->cancel(ignored);
        folderDescriptor_->close(ignored);
    }
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void DeviceChangeMonitor::SetHandler(std::function<void()> replacement)
{
    std::lock_guard lock(handlerMutex);
    handler() = std::move(replacement);
}

bool DeviceChangeMonitor::Start()
{
    udev_ = udev_new();
    if (!udev_)
        return false;
    // The name "udev" selects events sent after the udev daemon has processed its rules, not the
    // kernel's raw ones.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_)
        return false;
    // The filters have to be in place before receiving is enabled. The null device type accepts
    // all types of a subsystem.
    for (const char* subsystem : {"tty", "usb", "net"})
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem, nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0)
        return false;
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0)
        return false;
    descriptor_ = std::make_unique<boost::asio::posix::stream_descriptor>(timer_.get_executor(), fd);
    waitForEvent();
    return true;
}

void DeviceChangeMonitor::waitForEvent()
{
    descriptor_->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                            [this](const boost::system::error_code& ec)
                            {
                                if (ec)
                                    return; // cancelled at exit
                                // Takes out all waiting events; each device must be given back,
                                // and which one it was does not matter.
                                while (udev_device* device = udev_monitor_receive_device(monitor_))
                                {
                                    udev_device_unref(device);
                                    Notify();
                                }
                                // A wait reports only once, so it has to be started again.
                                waitForEvent();
                            });
}

bool DeviceChangeMonitor::WatchFolder(const std::filesystem::path& folder)
{
    // Non-blocking mode is needed by the read loop in waitForFolderEvent: its last read must fail,
    // not block the io_context.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    // Only entries that appear, vanish or are moved count, not writes to files. A path that is no
    // folder fails here, and the descriptor is closed by hand because nothing owns it yet.
    if (inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0)
    {
        ::close(fd);
        return false;
    }
    folderDescriptor_ = std::make_unique<boost::asio::posix::stream_descriptor>(timer_.get_executor(), fd);
    waitForFolderEvent();
    return true;
}

void DeviceChangeMonitor::waitForFolderEvent()
{
    folderDescriptor_->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                  [this](const boost::system::error_code& ec)
                                  {
                                      if (ec)
                                          return; // cancelled at exit
                                      // Which entries changed does not matter: any change restarts the search.
                                      const int fd = folderDescriptor_->native_handle();
                                      // Aligned for the event structure. One event takes at most
                                      // 272 bytes (16, plus a name of 255 and its end), so a read
                                      // always has room for one.
                                      alignas(inotify_event) std::array<char, 4096> events;
                                      bool changed = false;
                                      while (::read(fd, events.data(), events.size()) > 0)
                                          changed = true;
                                      if (changed)
                                          Notify();
                                      waitForFolderEvent();
                                  });
}

// Setting a new expiry cancels the pending wait, whose callback then gets an error and does
// nothing. With a quiet time of 500 ms and events at 0, 200 and 400 ms, the handler runs once, at
// about 900 ms.
void DeviceChangeMonitor::Notify()
{
    timer_.expires_after(quiet_);
    timer_.async_wait(
        [](const boost::system::error_code& ec)
        {
            if (ec)
                return; // a newer event restarted the wait
            // Copied under the lock and run outside it, so the handler may call SetHandler itself
            // without a deadlock.
            std::function<void()> run;
            {
                std::lock_guard lock(handlerMutex);
                run = handler();
            }
            if (run)
                run();
        });
}

} // namespace client
