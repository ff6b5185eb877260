// A device reached over TCP/IP: the server name is resolved, each address is tried in turn with a
// deadline of its own, and the socket gets no-delay and keep-alive before the data thread takes it.
#pragma once

#include "vexa/core/Connection_Impl.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexa
{

class TcpIpConnection : public Connection_Impl<boost::asio::ip::tcp::socket>
{
public:
    using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
    // Host and port to the endpoints to try, in order; throws boost::system::system_error.
    using Resolver = std::function<Endpoints(const std::string& host, uint16_t port)>;

    static constexpr std::chrono::seconds CONNECT_DEADLINE{5};
    static constexpr int KEEP_ALIVE_IDLE_SECONDS = 30;
    static constexpr int KEEP_ALIVE_INTERVAL_SECONDS = 1;
    // Unanswered probes before the peer counts as gone: about 40 s after it fell silent.
    static constexpr int KEEP_ALIVE_PROBES = 10;

    // Connects at once; throws Error_InvalidTcpServer when no address can be reached, its text saying what
    // happened where ("Host not found: <host>", "Connection refused by <host>:<port>").
    TcpIpConnection(const std::string& host, uint16_t port, const std::string& localInterface,
                    Resolver resolver = systemResolver);
    ~TcpIpConnection() override;

    void establishConnection() override;
    // "TCP/IP, <host>:<port>"
    std::string description() override;
    std::string port() override { return std::to_string(m_port); }

    // Any family, address-configured, as the system resolves names.
    static Endpoints systemResolver(const std::string& host, uint16_t port);

    // Keep-alive probing with the idle time and interval above; the result is not checked.
    static void enableKeepAlive(int descriptor);

private:
    void connectToFirstReachable(const Endpoints& endpoints);
    void checkDeadline();

    const std::string m_host;
    const uint16_t m_port;
    const std::string m_localInterface;
    Resolver m_resolver;
    bool m_connectDone = false;
    std::unique_ptr<boost::asio::steady_timer> m_deadlineTimer;
};

} // namespace vexa
