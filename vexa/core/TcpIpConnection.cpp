/*
 * Opens a TCP connection by turning a host name into endpoints and trying them one after another
 * until a connect succeeds. The connect runs as asynchronous work on a private io_context, which
 * the calling thread drives itself, so a timer can cut off an endpoint that stays silent. That
 * timer and the connect share the socket, and both run inside the same loop, so they need no lock
 * between them. Once connected, the timer is retired before communication starts; a Boost system
 * error on the way is cleaned up and rethrown with readable words.
 */
#include "vexa/core/TcpIpConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vexa
{

namespace
{

// What a failed connect found, in words, with the address it concerns: a name that resolves to nothing names the
// host, a failure at the far end the host and port; any other failure is the system's text and the address.
struct FailureWords
{
    boost::system::error_code error;
    const char* words;
    bool withPort;
};

// Looks the code up by value and category. With host "node" and port 5000, a refused connect gives
// "Connection refused by node:5000", while an unknown name gives "Host not found: node".
std::string failureText(const boost::system::error_code& error, const std::string& host, uint16_t port)
{
    namespace e = boost::asio::error;
    // operation_aborted counts as silence because checkDeadline ends an overdue connect by closing
    // the socket, which completes it with that code.
    static const FailureWords table[] = {
        {e::host_not_found, "Host not found: ", false},  {e::host_not_found_try_again, "Host not found: ", false},
        {e::no_data, "Host not found: ", false},         {e::connection_refused, "Connection refused by ", true},
        {e::operation_aborted, "No answer from ", true}, {e::timed_out, "No answer from ", true},
        {e::host_unreachable, "No route to ", true},     {e::network_unreachable, "Network unreachable for ", true},
    };
    const std::string address = host + ":" + std::to_string(port);
    for (const FailureWords& row : table)
        if (error == row.error)
            return row.words + (row.withPort ? address : host);
    return error.message() + ": " + address;
}

} // namespace

// Keep-alive probing; like the platform's keep-alive control, its result is not checked.
void TcpIpConnection::enableKeepAlive(int descriptor)
{
    const int on = 1;
    const int idle = TcpIpConnection::KEEP_ALIVE_IDLE_SECONDS;
    const int interval = TcpIpConnection::KEEP_ALIVE_INTERVAL_SECONDS;
    const int probes = TcpIpConnection::KEEP_ALIVE_PROBES;
    setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Without these three settings the system-wide defaults would apply, and on Linux the first
    // probe would go out only after two hours of silence.
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

TcpIpConnection::TcpIpConnection(const std::string& host, uint16_t port, const std::string& localInterface,
                                 Resolver resolver)
    : Connection_Impl(Connection::tcp), m_host(host), m_port(port), m_localInterface(localInterface),
      m_resolver(std::move(resolver))
{
    // If this throws, the destructor does not run, so establishConnection disconnects by itself
    // before it reports the failure.
    establishConnection();
}

TcpIpConnection::~TcpIpConnection()
{
    disconnect();
}

std::string TcpIpConnection::description()
{
    return "TCP/IP, " + m_host + ":" + std::to_string(m_port);
}

// Resolves synchronously, so the context is only needed to construct the resolver. A failed lookup
// throws and reaches the catch block of establishConnection.
TcpIpConnection::Endpoints TcpIpConnection::systemResolver(const std::string& host, uint16_t port)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::resolver resolver(context);
    Endpoints endpoints;
    for (const auto& entry :
         resolver.resolve(host, std::to_string(port), boost::asio::ip::resolver_base::address_configured))
        endpoints.push_back(entry.endpoint());
    return endpoints;
}

void TcpIpConnection::establishConnection()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (connected())
        return;
    try
    {
        // Each attempt gets a fresh context, so no handler or stopped state of an earlier attempt
        // carries over.
        m_ioContext = std::make_unique<boost::asio::io_context>();
        const Endpoints endpoints = m_resolver(m_host, m_port);
        m_stream = std::make_unique<boost::asio::ip::tcp::socket>(*m_ioContext);
        connectToFirstReachable(endpoints);
        enableKeepAlive(m_stream->native_handle());
        // The timer goes before communication starts. Its cancelled wait may still be queued, but
        // m_connectDone makes checkDeadline return before it touches the timer.
        m_deadlineTimer.reset();
        startCommunication();
    }
    catch (const boost::system::system_error& e)
    {
        m_deadlineTimer.reset();
        disconnect();
        throw Error_InvalidTcpServer(e.code().value(), failureText(e.code(), m_host, m_port));
    }
}

void TcpIpConnection::connectToFirstReachable(const Endpoints& endpoints)
{
    using boost::asio::ip::tcp;
    // The timer starts without a real deadline; each endpoint sets its own below.
    m_deadlineTimer = std::make_unique<boost::asio::steady_timer>(*m_ioContext);
    m_connectDone = false;
    m_deadlineTimer->expires_at(boost::asio::steady_timer::time_point::max());
    m_deadlineTimer->async_wait([this](const boost::system::error_code&) { checkDeadline(); });

    // An empty endpoint list skips the loop and is reported as a host that was not found.
    boost::system::error_code result = boost::asio::error::host_not_found;
    for (const tcp::endpoint& endpoint : endpoints)
    {
        // A refused endpoint leaves the socket open, and opening it again would throw. Reopening
        // also lets the list mix IPv4 and IPv6.
        if (m_stream->is_open())
            m_stream->close();
        m_stream->open(endpoint.protocol());
        if (!m_localInterface.empty())
        {
            m_stream->set_option(tcp::socket::reuse_address(true));
            // The local side must be a numeric address, not an interface name; port 0 lets the
            // system choose the port.
            m_stream->bind(tcp::endpoint(boost::asio::ip::make_address(m_localInterface), 0));
        }
        m_stream->set_option(tcp::no_delay(true));

        // would_block marks the connect as pending. The loop below leaves only when the handler
        // has replaced it, so the captured reference to result stays valid for as long as it is
        // needed.
        result = boost::asio::error::would_block;
        m_deadlineTimer->expires_after(CONNECT_DEADLINE);
        m_stream->async_connect(endpoint, [&result](const boost::system::error_code& error) { result = error; });
        while (result == boost::asio::error::would_block)
            m_ioContext->run_one();
        if (!result)
            break;
    }
    if (result)
        throw boost::system::system_error(result);
    // The deadline can close the socket after the connect has succeeded but before its handler has
    // run; result then shows no error on a closed socket.
    if (!m_stream->is_open())
        throw boost::system::system_error(boost::asio::error::operation_aborted);

    // Put the watcher to rest; its cancelled wait runs harmlessly later.
    m_connectDone = true;
    m_deadlineTimer->cancel();
}

// Keeps one wait on the timer at a time and starts it anew until the connect is done. Moving the
// expiry also wakes it, so it ignores the error code and compares the expiry with the clock.
void TcpIpConnection::checkDeadline()
{
    if (m_connectDone || !m_stream)
        return;
    if (m_deadlineTimer->expiry() <= boost::asio::steady_timer::clock_type::now())
    {
        // The pending connect completes with operation_aborted; the next endpoint is tried.
        boost::system::error_code ignored;
        m_stream->close(ignored);
        // Without this the expiry would stay in the past and the new wait would fire at once,
        // again and again.
        m_deadlineTimer->expires_at(boost::asio::steady_timer::time_point::max());
    }
    m_deadlineTimer->async_wait([this](const boost::system::error_code&) { checkDeadline(); });
}

} // namespace vexa
