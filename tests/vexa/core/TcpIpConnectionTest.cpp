/*
 * Exercises TCP connections against real loopback sockets, from both ends. One test finds the
 * client's hidden descriptor by way of the peer's view of the connection and reads its options
 * back from the kernel. The failure tests provoke refusal, failed name lookup and silence, then
 * compare the exception's text and, in places, its code. Injected resolvers take the place of name
 * lookup where a particular error or address list is needed. The last test uses a listener with a
 * full queue to measure the connect deadline and the move to the next address.
 */
#include "vexa/core/TcpIpConnection.h"
#include "vexa/core/Connection.h"
#include "vexa/core/Error.h"

#include "vexa/core/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

namespace
{

using boost::asio::ip::tcp;
using testsupport::LoopbackPeer;

// The descriptor of this process's socket connected from the given local endpoint.
int socketWithLocalEndpoint(const tcp::endpoint& local)
{
    // Probes the descriptor numbers from 0 to 4095. getsockname fails for numbers that are closed
    // or are not sockets, and sockets of another family are passed over, so what remains is this
    // process's IPv4 sockets.
    for (int fd = 0; fd < 4096; ++fd)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
            continue;
        if (ntohs(address.sin_port) == local.port())
        {
            int type = 0;
            socklen_t typeLength = sizeof type;
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength);
            sockaddr_in peer{};
            socklen_t peerLength = sizeof peer;
            // A listening socket has no peer, so getpeername fails for it. Requiring a stream
            // socket with a peer leaves the connected end that owns the port.
            if (type == SOCK_STREAM && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
                return fd;
        }
    }
    return -1;
}

int intOption(int fd, int level, int name)
{
    // Stays -1 if getsockopt fails, a value that none of the expected counts 30, 1 and 10 can
    // match.
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(fd, level, name, &value, &length);
    return value;
}

TEST(TcpIpConnectionTest, SocketOptionsAndTexts)
{
    LoopbackPeer peer;
    vexa::Connection connection = vexa::Connection::TcpIp("127.0.0.1", peer.port(), "127.0.0.1");
    tcp::socket& accepted = peer.accept();
    EXPECT_EQ(accepted.remote_endpoint().address().to_string(), "127.0.0.1");

    // What the accepted side calls its remote endpoint is the local endpoint of the connection
    // under test. That port leads to a descriptor which Connection itself is not asked for.
    const int fd = socketWithLocalEndpoint(accepted.remote_endpoint());
    ASSERT_GE(fd, 0);
    EXPECT_NE(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_NE(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
    // Probing starts after 30 idle seconds and repeats every second, up to 10 times, so a vanished
    // peer is noticed after about 30 + 10 * 1 = 40 seconds.
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 1);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 10);

    EXPECT_EQ(connection.description(), "TCP/IP, 127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_EQ(connection.port(), std::to_string(peer.port()));
}

TEST(TcpIpConnectionTest, RefusedPortFailsAtOnce)
{
    // The port number is taken from a peer whose scope ends before the connection attempt, so the
    // number is a real one but its listener is gone.
    uint16_t closedPort;
    {
        LoopbackPeer released;
        closedPort = released.port();
    }
    const auto start = std::chrono::steady_clock::now();
    try
    {
        vexa::Connection::TcpIp("127.0.0.1", closedPort);
        FAIL() << "connected to a closed port";
    }
    catch (const vexa::Error_InvalidTcpServer& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid TCP/IP Server: Connection refused by 127.0.0.1:" + std::to_string(closedPort));
        EXPECT_EQ(e.code(), ECONNREFUSED);
    }
    // The bound lies below the 4.5 seconds that the hanging attempt further down must take at
    // least, so a refusal that waited for the deadline would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(TcpIpConnectionTest, BadLocalInterfaceOrNameFails)
{
    LoopbackPeer peer;
    // The peer is listening, so the unusable local address is the one thing that can make this
    // call fail. The next call omits the local address and uses a name under .invalid, a domain
    // reserved for names that never resolve.
    EXPECT_THROW(vexa::Connection::TcpIp("127.0.0.1", peer.port(), "not an address"), vexa::Error_InvalidTcpServer);
    EXPECT_THROW(vexa::Connection::TcpIp("no-such-host.invalid", peer.port()), vexa::Error_InvalidTcpServer);
}

// The text says what the resolver or the far end answered, and where.
TEST(TcpIpConnectionTest, AFailureSaysWhatHappenedAndWhere)
{
    uint16_t closedPort;
    {
        LoopbackPeer released;
        closedPort = released.port();
    }
    const tcp::endpoint closed(boost::asio::ip::make_address("127.0.0.1"), closedPort);
    // Builds a resolver that throws the given error. The inner lambda copies the error because it
    // is called after this one has returned.
    const auto failing = [](boost::asio::error::netdb_errors error)
    {
        return [error](const std::string&, uint16_t) -> vexa::TcpIpConnection::Endpoints
        { throw boost::system::system_error(error); };
    };
    const std::string where = "device.test:" + std::to_string(closedPort);
    // Both not-found codes and an empty address list share one text, which leaves out the port. A
    // refusal names the host as the caller gave it, device.test, and not the address it resolved
    // to. Other resolver errors keep the library's own message, followed by host and port.
    const std::pair<vexa::TcpIpConnection::Resolver, std::string> cases[] = {
        {failing(boost::asio::error::host_not_found), "Host not found: device.test"},
        {failing(boost::asio::error::host_not_found_try_again), "Host not found: device.test"},
        {[](const std::string&, uint16_t) { return vexa::TcpIpConnection::Endpoints{}; },
         "Host not found: device.test"},
        {[&](const std::string&, uint16_t) { return vexa::TcpIpConnection::Endpoints{closed}; },
         "Connection refused by " + where},
        {failing(boost::asio::error::no_recovery),
         boost::system::error_code(boost::asio::error::no_recovery).message() + ": " + where},
    };
    for (const auto& [resolver, text] : cases)
    {
        try
        {
            vexa::TcpIpConnection("device.test", closedPort, "", resolver);
            // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining cases still
            // run.
            ADD_FAILURE() << "connected: " << text;
        }
        catch (const vexa::Error_InvalidTcpServer& e)
        {
            EXPECT_EQ(std::string(e.what()), "Invalid TCP/IP Server: " + text);
        }
    }
}

// A listener whose accept queue is full: further connection requests go unanswered.
struct SilentListener
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // Open descriptors that must stay open as long as the listener is to remain silent; the
    // destructor closes them.
    std::vector<int> fillers;
    uint16_t port = 0;

    SilentListener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // On Linux a backlog of 0 still admits one finished connection, which is why the loop
        // below makes two requests. The port is left at 0 for the kernel to choose, so getsockname
        // must fill in the address before the fillers can connect to it.
        listen(listener, 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 2; ++i)
        {
            // Non-blocking, because a connect that gets no answer would otherwise hold up the
            // constructor.
            int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(filler);
        }
    }

    ~SilentListener()
    {
        for (int filler : fillers)
            close(filler);
        close(listener);
    }
};

TEST(TcpIpConnectionTest, AttemptThatHangsIsAbandonedAfterItsDeadlineAndTheNextAddressIsTried)
{
    SilentListener silent;
    LoopbackPeer reachable;
    const auto loopback = boost::asio::ip::make_address("127.0.0.1");
    int resolves = 0;
    auto resolver = [&](const std::string&, uint16_t) -> vexa::TcpIpConnection::Endpoints
    {
        ++resolves;
        // The silent address comes first, so the reachable one can be reached only after the first
        // attempt has been given up.
        return {tcp::endpoint(loopback, silent.port), reachable.endpoint()};
    };

    const auto start = std::chrono::steady_clock::now();
    auto impl = std::make_shared<vexa::TcpIpConnection>("device.test", reachable.port(), "", resolver);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower limit shows that the silent address really was tried and waited for, not skipped.
    EXPECT_GE(took, std::chrono::milliseconds(4500));
    // The byte sent through the connection and received here shows that the second address yielded
    // a working connection, not merely a constructor that returned.
    reachable.accept();
    vexa::Connection connection(impl);
    connection.write(vexa::Bytes{1});
    EXPECT_EQ(reachable.receive(1), vexa::Bytes{1});

    // Only the silent address: the operation-aborted error after the deadline.
    try
    {
        vexa::TcpIpConnection("device.test", silent.port, "",
                              [&](const std::string&, uint16_t) -> vexa::TcpIpConnection::Endpoints
                              { return {tcp::endpoint(loopback, silent.port)}; });
        FAIL() << "connected to a listener that never answers";
    }
    catch (const vexa::Error_InvalidTcpServer& e)
    {
        EXPECT_EQ(e.code(), boost::asio::error::operation_aborted);
        EXPECT_EQ(std::string(e.what()),
                  "Invalid TCP/IP Server: No answer from device.test:" + std::to_string(silent.port));
    }

    // Reconnect resolves again.
    connection.disconnect();
    connection.reconnect();
    // The constructor accounts for one call and reconnect for the other. The connection with only
    // the silent address has a resolver of its own and does not touch this counter.
    EXPECT_EQ(resolves, 2);
}

} // namespace
