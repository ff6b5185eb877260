// A web socket server on 127.0.0.1 for the tests, plain or over TLS, one connection at a time.
// It records each upgrade request and then runs the test's script on the open session.
#pragma once

#include "vexa/core/support/TestCertificates.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Serves clients one after another on a single background thread: accept, TLS handshake if
// certificates were given, read and record the upgrade request, then refuse it or run the script.
// All calls on that thread block, so a second client waits until the current script returns. The
// test thread sees upgrades and the finished count under the mutex, and steers the server through
// the atomic refusal and stop flags. A standard exception from the stream or the script ends only
// that connection.
class WebSocketTestServer
{
public:
    struct Upgrade
    {
        std::string target;
        std::string host;
        std::string serverName; // TLS server name indication, empty when none was sent
    };

    // What a script does with one open session.
    class Session
    {
    public:
        virtual ~Session() = default;
        // Sends one message, split into frames of frameSize bytes.
        virtual void write(const std::string& message, std::size_t frameSize, bool binary = true) = 0;
        // The next whole message, and whether it was sent as binary.
        virtual std::string read(bool* binary = nullptr) = 0;
        // Does the closing handshake. A script that returns without it drops the connection with
        // no close frame.
        virtual void close() = 0;
    };
    using Script = std::function<void(Session&)>;

    // start() runs in the constructor body, when all members exist, because the new thread uses
    // them at once.
    explicit WebSocketTestServer(Script script) : m_script(std::move(script)) { start(); }
    WebSocketTestServer(const TestCertificates& certificates, Script script)
        : m_script(std::move(script)), m_tls(boost::asio::ssl::context::tls_server)
    {
        // The certificate and key must be loaded before start(), since a client may be accepted
        // right after it.
        m_tls->use_certificate_chain(boost::asio::buffer(certificates.serverCertificatePem));
        m_tls->use_private_key(boost::asio::buffer(certificates.serverKeyPem), boost::asio::ssl::context::pem);
        start();
    }
    ~WebSocketTestServer()
    {
        // The thread usually sits in a blocking accept(), so the flag is set first and a throwaway
        // connection then wakes it to see the flag. If a script is still running, the join waits
        // until it returns, so a script must not block forever.
        m_stopping = true;
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket wake(m_io);
        wake.connect(m_acceptor.local_endpoint(), ignored);
        m_thread.join();
    }

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

    // Answer upgrade requests with this status instead of switching protocols.
    void refuseWith(boost::beast::http::status status) { m_refusal = static_cast<unsigned>(status); }

    // Waits for the next upgrade request (or the first one not yet taken).
    std::optional<Upgrade> takeUpgrade()
    {
        std::unique_lock lock(m_mutex);
        // Gives up after ten seconds and returns nothing, so a missing client fails the test
        // instead of hanging it. Upgrades come out oldest first.
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_upgrades.empty(); }))
            return std::nullopt;
        Upgrade upgrade = m_upgrades.front();
        m_upgrades.erase(m_upgrades.begin());
        return upgrade;
    }

    // Sessions whose script ran to its end.
    int finishedSessions()
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    // Gives scripts one interface over both the plain and the TLS stream types. It holds only a
    // reference; the stream lives in serve() and outlives the session.
    template <class Stream> class StreamSession : public Session
    {
    public:
        explicit StreamSession(Stream& stream) : m_stream(stream) {}
        void write(const std::string& message, std::size_t frameSize, bool binary) override
        {
            m_stream.binary(binary);
            // For 10 bytes and a frameSize of 4 the frames hold 4, 4 and 2 bytes, and only the
            // last has the final flag, since 8 + 2 equals the message size. frameSize must be
            // above zero for the loop to advance, and an empty message sends no frame.
            for (std::size_t at = 0; at < message.size(); at += frameSize)
            {
                const std::size_t size = std::min(frameSize, message.size() - at);
                m_stream.write_some(at + size == message.size(), boost::asio::buffer(message.data() + at, size));
            }
        }
        std::string read(bool* binary) override
        {
            boost::beast::flat_buffer buffer;
            // Blocks until a whole message is there and throws when the client closes, which also
            // ends the script unless it catches the exception.
            m_stream.read(buffer);
            if (binary)
                *binary = m_stream.got_binary();
            return boost::beast::buffers_to_string(buffer.data());
        }
        void close() override { m_stream.close(boost::beast::websocket::close_code::normal); }

    private:
        Stream& m_stream;
    };

    void start()
    {
        m_acceptor.open(boost::asio::ip::tcp::v4());
        // Port 0 lets the system choose a free port. Listening before the thread starts means a
        // client can connect as soon as the constructor returns and waits in the backlog.
        m_acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        m_acceptor.listen();
        m_thread = std::thread([this] { serve(); });
    }

    void serve()
    {
        namespace websocket = boost::beast::websocket;
        while (!m_stopping)
        {
            boost::asio::ip::tcp::socket socket(m_io);
            boost::system::error_code ec;
            m_acceptor.accept(socket, ec);
            // The loop condition is checked again here, so the wake-up connection from the
            // destructor ends the loop.
            if (ec || m_stopping)
                continue;
            try
            {
                if (m_tls)
                {
                    websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> stream(std::move(socket),
                                                                                                     *m_tls);
                    // The TLS layer lies below the web socket layer and must finish its handshake
                    // before any HTTP is read.
                    stream.next_layer().handshake(boost::asio::ssl::stream_base::server);
                    // Null when the client sent no server name, hence the fallback to an empty
                    // text.
                    const char* name =
                        SSL_get_servername(stream.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name);
                    upgrade(stream, name ? name : "");
                }
                else
                {
                    websocket::stream<boost::asio::ip::tcp::socket> stream(std::move(socket));
                    upgrade(stream, "");
                }
            }
            catch (const std::exception&)
            {
                // The client went away or refused us; wait for the next one.
            }
        }
    }

    template <class Stream> void upgrade(Stream& stream, const std::string& serverName)
    {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        http::request<http::string_body> request;
        // The request is read here rather than by the web socket stream, so it can be recorded and
        // refused before the protocol switches.
        http::read(stream.next_layer(), buffer, request);
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the refusal check, so takeUpgrade() also returns requests that were
            // refused.
            m_upgrades.push_back({std::string(request.target()), std::string(request[http::field::host]), serverName});
            m_changed.notify_all();
        }
        // Zero means accept. A status set by refuseWith() applies to every later request until it
        // is changed, and returning here closes the connection.
        if (const unsigned refusal = m_refusal)
        {
            http::response<http::string_body> response(static_cast<http::status>(refusal), 11);
            response.body() = "no";
            response.prepare_payload();
            http::write(stream.next_layer(), response);
            return;
        }
        stream.accept(request);
        StreamSession<Stream> session(stream);
        m_script(session);
        // Reached only when the script returns normally; an exception skips the count.
        std::lock_guard lock(m_mutex);
        ++m_finished;
    }

    Script m_script;
    // Empty for a plain server; serve() picks the stream type by it.
    std::optional<boost::asio::ssl::context> m_tls;
    std::atomic<unsigned> m_refusal = 0;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor{m_io};
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Upgrade> m_upgrades;
    int m_finished = 0;
    std::thread m_thread;
};
