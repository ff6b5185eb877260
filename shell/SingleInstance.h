// One running program per user: an exclusive lock on a file, and a local socket beside it through
// which a second start asks the first to show its window.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/filesystem/path.hpp>

#include <functional>
#include <memory>

namespace client
{

class InstanceLock
{
public:
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The folder for the lock: $XDG_RUNTIME_DIR when set, else `programFolder`.
    static boost::filesystem::path LockFolder(const boost::filesystem::path& programFolder);

    // The lock when no other instance holds it. Otherwise asks that instance to show its window and
    // answers null; nothing is created in that case.
    static std::unique_ptr<InstanceLock> Acquire(const boost::filesystem::path& folder);

    // Serves show requests of later starts on `context`; `onShow` runs there. A connection is closed
    // after its first line or after two seconds; beyond maxConnections at once, new ones are closed at once.
    static constexpr int maxConnections = 8;
    void Listen(boost::asio::io_context& context, std::function<void()> onShow);

private:
    InstanceLock(int fd, boost::filesystem::path socketPath) : fd_(fd), socketPath_(std::move(socketPath)) {}
    void acceptNext();
    void serve(const std::shared_ptr<boost::asio::local::stream_protocol::socket>& socket);

    int fd_;
    boost::filesystem::path socketPath_;
    std::unique_ptr<boost::asio::local::stream_protocol::acceptor> acceptor_;
    std::function<void()> onShow_;
    int openConnections_ = 0;                               // touched on the context's thread only
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // expires with the lock
};

} // namespace client
