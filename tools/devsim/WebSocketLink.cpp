// The web-socket face of a simulator: a listener on 127.0.0.1 that takes the upgrade on any target (over
// TLS with --wss) and carries the device's bytes in binary messages, whatever their boundaries.
//
// The sessions run on a thread of their own and meet the simulator's poll loop through a socket pair per
// session: what the client sends arrives at the loop's end as a byte stream, and each write of the loop
// leaves as one binary message. A new session replaces the old one, and a session that ends leaves an
// idle pair. Either way the thread puts the new pair in place first and then closes its end of the old
// one, so that the loop reads the end of the old stream and takes the new pair (WebSocketLink::receive).
#include "tools/devsim/WebSocketLink.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace devsim
{

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using PairSocket = asio::local::stream_protocol::socket;

// The loop's end of the current pair, and the one that replaces it.
struct PairSlot
{
    std::mutex mutex;
    int pending = -1;
    bool pendingSession = false;
};

// One client: the upgrade, then bytes both ways until either side ends.
template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>>
{
public:
    Session(Stream stream, asio::io_context& io) : m_ws(std::move(stream)), m_pair(io) {}

    // Runs `ready` with the session's end of a new pair once the upgrade is done.
    template <class Ready> void start(Ready ready)
    {
        m_ws.binary(true);
        m_ws.async_accept(
            [self = this->shared_from_this(), ready](beast::error_code error)
            {
                if (error)
                    return;
                ready(self->m_pair);
                self->readClient();
                self->readDevice();
            });
    }

    // Runs once, on the session thread, when the session ends by itself or is replaced.
    void onEnd(std::function<void()> ended) { m_ended = std::move(ended); }

    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        if (m_ended)
            m_ended();
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        m_pair.close(ignored);
    }

private:
    void readClient()
    {
        m_ws.async_read(m_fromClient,
                        [self = this->shared_from_this()](beast::error_code error, std::size_t)
                        {
                            if (error)
                                return self->close();
                            asio::async_write(self->m_pair, self->m_fromClient.data(),
                                              [self](beast::error_code written, std::size_t)
                                              {
                                                  if (written)
                                                      return self->close();
                                                  self->m_fromClient.consume(self->m_fromClient.size());
                                                  self->readClient();
                                              });
                        });
    }

    void readDevice()
    {
        m_pair.async_read_some(asio::buffer(m_fromDevice),
                               [self = this->shared_from_this()](beast::error_code error, std::size_t count)
                               {
                                   if (error)
                                       return self->close();
                                   self->m_ws.async_write(asio::buffer(self->m_fromDevice.data(), count),
                                                          [self](beast::error_code written, std::size_t)
                                                          {
                                                              if (written)
                                                                  return self->close();
                                                              self->readDevice();
                                                          });
                               });
    }

    websocket::stream<Stream> m_ws;
    PairSocket m_pair;
    beast::flat_buffer m_fromClient;
    std::array<char, 16384> m_fromDevice{};
    std::function<void()> m_ended;
    bool m_closed = false;
};

class WebSocketLink : public Link
{
public:
    WebSocketLink(std::uint16_t port, const std::optional<TlsFiles>& tls)
        : m_acceptor(m_io, {asio::ip::make_address("127.0.0.1"), port})
    {
        if (tls)
        {
            m_tls.emplace(asio::ssl::context::tls_server);
            m_tls->use_certificate_chain_file(tls->certificate);
            m_tls->use_private_key_file(tls->key, asio::ssl::context::pem);
        }
        // Until a client comes, the loop polls an idle pair.
        m_idleSession = std::make_unique<PairSocket>(m_io);
        install(*m_idleSession, false);
        takePending();
        accept();
        m_thread = std::thread([this] { m_io.run(); });
    }

    ~WebSocketLink() override
    {
        m_io.stop();
        m_thread.join();
        if (m_local >= 0)
            ::close(m_local);
        std::lock_guard lock(m_slot.mutex);
        if (m_slot.pending >= 0)
            ::close(m_slot.pending);
    }

    std::string address() const override { return std::to_string(m_acceptor.local_endpoint().port()); }
    int pollDescriptor() const override { return m_local; }
    bool connected() const override { return m_session; }

    std::string receive() override
    {
        char buffer[16384];
        const ssize_t got = ::read(m_local, buffer, sizeof buffer);
        if (got > 0)
            return std::string(buffer, static_cast<std::size_t>(got));
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            takePending();
        return {};
    }

    std::size_t send(const std::uint8_t* bytes, std::size_t count) override
    {
        if (!m_session)
            return count;
        const ssize_t sent = ::send(m_local, bytes, count, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<std::size_t>(sent);
        return errno == EAGAIN || errno == EINTR ? 0 : count;
    }

private:
    // The loop's side: the pair the thread put in place replaces the current one.
    void takePending()
    {
        std::lock_guard lock(m_slot.mutex);
        if (m_slot.pending < 0)
            return;
        if (m_local >= 0)
            ::close(m_local);
        m_local = m_slot.pending;
        m_session = m_slot.pendingSession;
        m_slot.pending = -1;
        m_newClient = m_session;
    }

    // The thread's side: a new pair for the loop, the session's end in `sessionEnd`.
    void install(PairSocket& sessionEnd, bool session)
    {
        PairSocket loopEnd(m_io);
        asio::local::connect_pair(loopEnd, sessionEnd);
        const int descriptor = loopEnd.release();
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        std::lock_guard lock(m_slot.mutex);
        if (m_slot.pending >= 0)
            ::close(m_slot.pending);
        m_slot.pending = descriptor;
        m_slot.pendingSession = session;
    }

    void accept()
    {
        m_acceptor.async_accept(
            [this](beast::error_code error, tcp::socket socket)
            {
                if (error)
                    return;
                socket.set_option(tcp::no_delay(true));
                if (m_tls)
                    startTls(std::move(socket));
                else
                    begin(std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), m_io));
                accept();
            });
    }

    void startTls(tcp::socket socket)
    {
        auto stream =
            std::make_shared<beast::ssl_stream<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), *m_tls);
        stream->async_handshake(
            asio::ssl::stream_base::server,
            [this, stream](beast::error_code error)
            {
                if (!error)
                    begin(std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(std::move(*stream), m_io));
            });
    }

    template <class Stream> void begin(const std::shared_ptr<Session<Stream>>& session)
    {
        session->onEnd(
            [this, ended = session.get()]
            {
                if (m_current != ended)
                    return;
                m_current = nullptr;
                m_closeCurrent = nullptr;
                m_idleSession = std::make_unique<PairSocket>(m_io);
                install(*m_idleSession, false);
            });
        session->start(
            [this, session](PairSocket& sessionEnd)
            {
                install(sessionEnd, true);
                // The old session's end goes last: the loop then finds the new pair in place.
                const std::function<void()> closePrevious = std::move(m_closeCurrent);
                m_current = session.get();
                m_closeCurrent = [session] { session->close(); };
                if (closePrevious)
                    closePrevious();
                m_idleSession.reset();
            });
    }

    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::optional<asio::ssl::context> m_tls;
    std::unique_ptr<PairSocket> m_idleSession; // the thread's end of the idle pair
    std::function<void()> m_closeCurrent;      // ends the current session (thread only)
    const void* m_current = nullptr;           // the current session (thread only)
    std::thread m_thread;
    PairSlot m_slot;
    int m_local = -1;
    bool m_session = false;
};

} // namespace

std::unique_ptr<Link> openWebSocketLink(std::uint16_t port, const std::optional<TlsFiles>& tls)
{
    return std::make_unique<WebSocketLink>(port, tls);
}

} // namespace devsim
