/*
 * Runs a connection against a WebSocket server in the same process, first in plain form and then
 * over TLS. Commands go out as messages, the server echoes them in small frames, and a line parser
 * on the client side collects what arrives as one continuous run of bytes. The session loop on the
 * server ends when it is told bye, so tests with an open session send that last. Failures to open
 * must all surface as the same error type, told apart by message.
 */
#include "vexa/core/WebSocketConnection.h"
#include "vexa/core/WebSocketSecureConnection.h"

#include "vexa/core/Connection.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/core/support/TestCertificates.h"
#include "vexa/core/support/TrustedCertificatesHome.h"
#include "vexa/core/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using vexa::Bytes;
using vexa::Connection;
using Session = WebSocketTestServer::Session;

namespace
{

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A parser that waits for whole lines: it consumes nothing until a line feed is there, so every line
// it takes must have reached it as one run of bytes.
class LineParser
{
public:
    // The returned function keeps a pointer to this object, so the parser must stay alive and in
    // place for as long as the connection may call it.
    Connection::ParseFunction function()
    {
        return [this](vexa::DataBuffer& buffer)
        {
            const Bytes unread = buffer.bytesToRead();
            const auto end = std::find(unread.begin(), unread.end(), '\n');
            // Nothing is skipped on this path, so the partial line stays in the buffer and is seen
            // again together with the bytes that follow.
            if (end == unread.end())
                return;
            // The added 1 takes the line feed as well, while the stored line ends before it. One
            // call takes at most one line.
            buffer.skipBytes(static_cast<uint32_t>(end - unread.begin() + 1));
            // Lines are added on the data thread while the test thread waits for them, so both
            // sides take the lock.
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(unread.begin(), end);
            m_changed.notify_all();
        };
    }

    std::vector<std::string> waitForLines(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The limit keeps a lost reply from hanging the test: after ten seconds the lines so far
        // are returned and the caller's comparison fails.
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_lines.size() >= count; });
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The error the data thread recorded, once it has ended; "" when it is still running after a while.
std::string recordedError(Connection& connection)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        try
        {
            // Throws once an error has been recorded and otherwise returns, so it is polled until
            // the deadline. An exception of another type leaves this function and fails the test.
            connection.throwIfError();
        }
        catch (const vexa::Error_Connection& e)
        {
            return e.what();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// The server's side of an exchange: answers each message from the client with its text split over
// frames of three bytes, then a line feed in a message of its own, until told "bye".
void echoInFrames(Session& session)
{
    for (;;)
    {
        bool binary = false;
        const std::string message = session.read(&binary);
        if (message == "bye")
            break;
        // The prefix tells the client which kind of message the server saw. The reply
        // binary:second has 13 bytes and so takes five frames, which the client must join again.
        session.write((binary ? "binary:" : "text:") + message, 3);
        session.write("\n", 3, false);
    }
    session.close();
}

TEST(WebSocketConnection, ExchangesMessagesAsAByteStream)
{
    WebSocketTestServer server(echoInFrames);
    Connection connection = Connection::WebSocket("ws://127.0.0.1/live", server.port());
    EXPECT_EQ(connection.type(), Connection::webSocket);
    EXPECT_EQ(connection.description(), "WebSocket");
    // A WebSocket connection has no serial port name to report, so the text is empty.
    EXPECT_EQ(connection.port(), "");
    const auto upgrade = server.takeUpgrade();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->target, "/live");
    EXPECT_EQ(upgrade->host, "127.0.0.1");

    LineParser parser;
    connection.registerParser(parser.function());
    connection.write(bytesOf("first command"));
    connection.write(vexa::ByteStream(bytesOf("second")));
    // Both ways of writing, plain bytes and a byte stream, must arrive as binary messages and in
    // order.
    EXPECT_EQ(parser.waitForLines(2), (std::vector<std::string>{"binary:first command", "binary:second"}));

    // The peer's close ends the data thread; every later call reports it.
    connection.write(bytesOf("bye"));
    const std::string closed = "The WebSocket stream was gracefully closed at both endpoints";
    // Waiting here makes sure the close has been recorded before the late write; without it that
    // write might still go through.
    EXPECT_EQ(recordedError(connection), closed);
    try
    {
        connection.write(bytesOf("late"));
        ADD_FAILURE() << "write after the peer closed";
    }
    catch (const vexa::Error_Connection& e)
    {
        EXPECT_EQ(e.what(), closed);
    }

    // A new upgrade on the same address and port.
    connection.disconnect();
    connection.reconnect();
    ASSERT_TRUE(server.takeUpgrade());
    connection.write(bytesOf("again"));
    // The parser was registered before the disconnect and still receives data. It also keeps its
    // two earlier lines, so the new one is the third.
    EXPECT_EQ(parser.waitForLines(3).back(), "binary:again");
    // Lets the second session leave its loop.
    connection.write(bytesOf("bye"));
}

TEST(WebSocketConnection, OpenFailuresAreInvalidServers)
{
    // The session body is empty because a refused upgrade never gets as far as exchanging
    // messages.
    WebSocketTestServer refusing([](Session&) {});
    refusing.refuseWith(boost::beast::http::status::not_found);
    try
    {
        Connection::WebSocket("ws://127.0.0.1", refusing.port());
        ADD_FAILURE() << "refused upgrade opened";
    }
    catch (const vexa::Error_InvalidTcpServer& e)
    {
        EXPECT_STREQ(e.what(), "Invalid TCP/IP Server: The WebSocket handshake was declined by the remote peer");
    }

    // The scheme must stand at the very start and in lower case. The port belongs to the refusing
    // server, so the different message shows that the address is rejected before any handshake.
    for (const std::string address : {"http://127.0.0.1", "127.0.0.1", "x ws://127.0.0.1", "WS://127.0.0.1"})
    {
        try
        {
            Connection::WebSocket(address, refusing.port());
            ADD_FAILURE() << address;
        }
        catch (const vexa::Error_InvalidTcpServer& e)
        {
            EXPECT_EQ(e.code(), 0);
            EXPECT_STREQ(e.what(), "Invalid TCP/IP Server: The web socket host name is invalid.");
        }
    }
}

// Trust lives in the program's folder, here under a temporary XDG_DATA_HOME.
class WebSocketSecureConnection : public ::testing::Test
{
protected:
    void trust(const std::string& pem) { home.trust(pem); }

    // Declared first, so the temporary folder exists before the server starts and is removed after
    // it has gone. The certificates must come before the server, which is built from them.
    const TrustedCertificatesHome home;
    // The certificate names localhost only, so the tests connect by that name and not by address.
    const TestCertificates certificates{"DNS:localhost"};
    WebSocketTestServer server{certificates, echoInFrames};
};

TEST_F(WebSocketSecureConnection, TrustedPeerExchangesMessages)
{
    // The authority has to be in the trust file before the connection opens, as the peer is
    // checked during the handshake.
    trust(certificates.caPem);
    Connection connection = Connection::WebSocket("wss://localhost/", server.port());
    EXPECT_EQ(connection.type(), Connection::webSocket);
    EXPECT_EQ(connection.description(), "Secure WebSocket");
    const auto upgrade = server.takeUpgrade();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->serverName, "localhost");
    EXPECT_EQ(upgrade->target, "/");

    LineParser parser;
    connection.registerParser(parser.function());
    connection.write(bytesOf("status"));
    EXPECT_EQ(parser.waitForLines(1), std::vector<std::string>{"binary:status"});
    connection.write(bytesOf("bye"));
}

// Same server and same name as the trusted case, but its authority was never added to the trust
// file.
TEST_F(WebSocketSecureConnection, UntrustedPeerIsRefused)
{
    try
    {
        Connection::WebSocket("wss://localhost", server.port());
        ADD_FAILURE() << "untrusted peer accepted";
    }
    catch (const vexa::Error_InvalidTcpServer& e)
    {
        // Only a part is compared, since the rest of the message comes from the TLS library.
        EXPECT_NE(std::string(e.what()).find("certificate verify failed"), std::string::npos) << e.what();
    }
}

} // namespace
