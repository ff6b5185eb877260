/*
 * Decides by a file lock which start becomes the running program, and lets later starts reach it
 * through a local socket. Acquire either returns the lock or sends one line to the holder and
 * returns null. The holder then calls Listen, which keeps one accept pending on the given context
 * and hands every accepted connection to serve. Callbacks on that context can outlive the lock
 * object, so they test a weak reference to alive_ before they touch a member.
 */
#include "shell/SingleInstance.h"

#include "vexa/core/UserFolders.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace client
{

namespace
{
const char* const lockName = "quennix.lock";
const char* const socketName = "quennix.sock";
// A later start writes its one line at once.
constexpr auto messageDeadline = std::chrono::seconds(2);
// Without a pause, an accept that keeps failing at once would turn into a busy loop.
constexpr auto acceptRetryPause = std::chrono::milliseconds(100);
} // namespace

// The socket file goes while the lock is still held: once the lock is free, a new instance may
// create its own socket at the same path, and a late removal would delete that one. The lock file
// stays on disk, since removing it could let two programs lock two different files under one name.
InstanceLock::~InstanceLock()
{
    if (acceptor_)
    {
        boost::system::error_code ignored;
        acceptor_->close(ignored);
        boost::filesystem::remove(socketPath_, ignored);
    }
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

// Every start must arrive at the same folder; two starts with different folders would lock
// different files and both run.
boost::filesystem::path InstanceLock::LockFolder(const boost::filesystem::path& programFolder)
{
    const auto runtimeDir = vexa::runtimeFolder();
    return !runtimeDir.empty() ? boost::filesystem::path(runtimeDir.string()) : programFolder;
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const boost::filesystem::path& folder)
{
    const auto lockPath = folder / lockName;
    const auto socketPath = folder / socketName;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open the instance lock " + lockPath.string());
    // The lock belongs to the open descriptor, so the kernel drops it even after a crash.
    // Close-on-exec keeps programs started later from inheriting the descriptor and holding the
    // lock after this one has ended.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return std::unique_ptr<InstanceLock>(new InstanceLock(fd, socketPath));
    ::close(fd);

    // Another instance runs: ask it to come forward. It may be starting or ending; then nothing is shown.
    boost::asio::io_context context;
    boost::asio::local::stream_protocol::socket socket(context);
    boost::system::error_code ec;
    socket.connect(boost::asio::local::stream_protocol::endpoint(socketPath.string()), ec);
    if (!ec)
        boost::asio::write(socket, boost::asio::buffer(std::string("show\n")), ec);
    return nullptr;
}

// Must be called on a held lock: that is why a socket file found here cannot belong to another
// running instance. Binding to an existing path would fail, hence the removal first. The
// acceptor's constructor opens, binds and listens, and throws when one of these fails.
void InstanceLock::Listen(boost::asio::io_context& context, std::function<void()> onShow)
{
    onShow_ = std::move(onShow);
    boost::system::error_code ignored;
    boost::filesystem::remove(socketPath_, ignored); // left by an instance that did not end cleanly
    acceptor_ = std::make_unique<boost::asio::local::stream_protocol::acceptor>(
        context, boost::asio::local::stream_protocol::endpoint(socketPath_.string()));
    acceptNext();
}

void InstanceLock::acceptNext()
{
    auto socket = std::make_shared<boost::asio::local::stream_protocol::socket>(acceptor_->get_executor());
    // Handlers may run after the lock has gone (its context outlives it): they check `alive` first.
    acceptor_->async_accept(*socket,
                            [this, alive = std::weak_ptr<int>(alive_), socket](const boost::system::error_code& ec)
                            {
                                // The order matters: with the lock gone, acceptor_ may not be
                                // touched, whatever the error code says.
                                if (alive.expired() || ec == boost::asio::error::operation_aborted)
                                    return; // closed at exit
                                if (ec)
                                {
                                    // Out of descriptors for a moment, say: later starts must still be heard.
                                    auto retry = std::make_shared<boost::asio::steady_timer>(acceptor_->get_executor(),
                                                                                             acceptRetryPause);
                                    // The handler holds the timer itself, as nothing else keeps it
                                    // alive until it fires.
                                    retry->async_wait(
                                        [this, alive, retry](const boost::system::error_code& error)
                                        {
                                            if (!error && !alive.expired())
                                                acceptNext();
                                        });
                                    return;
                                }
                                serve(socket);
                                // Accepting goes on whether serve took the connection or turned it
                                // away.
                                acceptNext();
                            });
}

void InstanceLock::serve(const std::shared_ptr<boost::asio::local::stream_protocol::socket>& socket)
{
    // Each connection may hold a descriptor only briefly, and only a few at once: idle connections would
    // otherwise use up the descriptors the program needs for its databases.
    boost::system::error_code ignored;
    if (openConnections_ >= maxConnections)
    {
        socket->close(ignored);
        return;
    }
    // Counted down once per admitted connection, in the read handler, which runs exactly once:
    // after a line, an error, or the close by the deadline.
    ++openConnections_;
    auto deadline = std::make_shared<boost::asio::steady_timer>(socket->get_executor(), messageDeadline);
    deadline->async_wait(
        [socket](const boost::system::error_code& error)
        {
            boost::system::error_code ignoredClose;
            // A cancelled timer arrives here with an error and leaves the socket alone. Only the
            // socket is used, so no test of the lock is needed.
            if (!error)
                socket->close(ignoredClose);
        });
    // The buffer takes at most 64 bytes; a peer that sends more without a newline ends the read
    // with an error.
    auto request = std::make_shared<boost::asio::streambuf>(64);
    boost::asio::async_read_until(*socket, *request, '\n',
                                  [this, alive = std::weak_ptr<int>(alive_), socket, request,
                                   deadline](const boost::system::error_code& error, std::size_t)
                                  {
                                      deadline->cancel();
                                      boost::system::error_code ignoredClose;
                                      socket->close(ignoredClose);
                                      if (alive.expired())
                                          return;
                                      --openConnections_;
                                      std::istream in(request.get());
                                      std::string line;
                                      std::getline(in, line);
                                      // "show\n" arrives here as "show". The same word without its
                                      // newline before the peer closes counts as an error and is
                                      // ignored.
                                      if (!error && line == "show" && onShow_)
                                          onShow_();
                                  });
}

} // namespace client
