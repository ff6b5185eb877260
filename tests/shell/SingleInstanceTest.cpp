// The single-instance socket under idle connections: each once kept a descriptor open for ever, and some
// thousand of them used up the descriptors the program needs for its databases.
#include "shell/SingleInstance.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/filesystem.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;
using boost::asio::local::stream_protocol;

namespace
{

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for (fs::directory_iterator it("/proc/self/fd"), end; it != end; ++it)
        ++count;
    return count;
}

class SingleInstanceSocket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / fs::unique_path("instance-%%%%-%%%%");
        fs::create_directories(folder);
        lock = client::InstanceLock::Acquire(folder);
        ASSERT_TRUE(lock);
        lock->Listen(context, [this] { ++shown; });
        work.emplace(context.get_executor());
        server = std::thread([this] { context.run(); });
    }
    void TearDown() override
    {
        boost::asio::post(context, [this] { lock.reset(); });
        work.reset();
        server.join();
        fs::remove_all(folder);
    }

    stream_protocol::socket connect()
    {
        stream_protocol::socket socket(clientContext);
        socket.connect(stream_protocol::endpoint((folder / "quennix.sock").string()));
        return socket;
    }

    fs::path folder;
    boost::asio::io_context context;
    boost::asio::io_context clientContext;
    std::unique_ptr<client::InstanceLock> lock;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread server;
    std::atomic<int> shown{0};
};

TEST_F(SingleInstanceSocket, IdleConnectionsHoldFewDescriptorsAndAreClosedSoon)
{
    // Slack for the descriptors of the client side's own reactor, made with its first socket.
    const std::size_t before = openDescriptors() + 4;
    constexpr std::size_t idle = 300;
    std::vector<stream_protocol::socket> sockets;
    for (std::size_t i = 0; i < idle; ++i)
        sockets.push_back(connect());
    // The server's side of each idle connection is closed at once or after its deadline.
    EXPECT_TRUE(testsupport::eventually(
        [&] { return openDescriptors() <= before + idle + client::InstanceLock::maxConnections; }))
        << openDescriptors() - before << " descriptors for " << idle << " connections";
    ASSERT_TRUE(testsupport::eventually([&] { return openDescriptors() <= before + idle; }));
    for (stream_protocol::socket& socket : sockets)
    {
        char byte;
        boost::system::error_code error;
        socket.read_some(boost::asio::buffer(&byte, 1), error);
        EXPECT_EQ(error, boost::asio::error::eof);
    }
    sockets.clear();

    // A later start is still heard.
    stream_protocol::socket later = connect();
    boost::asio::write(later, boost::asio::buffer(std::string("show\n")));
    EXPECT_TRUE(testsupport::eventually([&] { return shown == 1; }));
}

} // namespace
