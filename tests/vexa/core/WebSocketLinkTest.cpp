/*
 * Tests the steps beneath a connection one at a time: splitting an address, opening a plain
 * stream, making a TLS context from the trust file, and opening a secure stream with it. A local
 * server records the upgrade request, so the tests can see which host, target and server name were
 * sent. Failures are gathered as message text, where an empty text means the stream opened. The
 * TLS tests change only the trust file or the name used, which ties each refusal to one cause.
 */
#include "vexa/core/WebSocketLink.h"

#include "vexa/core/Error.h"
#include "vexa/core/support/TestCertificates.h"
#include "vexa/core/support/TrustedCertificatesHome.h"
#include "vexa/core/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

namespace wsl = vexa::WebSocketLink;

namespace
{

TEST(WebSocketLinkAddress, SplitsHostAndTarget)
{
    struct Case
    {
        std::string address, prefix, host, target;
    };
    // A missing path becomes a single slash. A port written in the address stays part of the host,
    // and a query stays part of the target.
    const Case cases[] = {
        {"ws://10.0.0.7/live", "ws://", "10.0.0.7", "/live"},
        {"ws://10.0.0.7", "ws://", "10.0.0.7", "/"},
        {"wss://10.0.0.7/", "wss://", "10.0.0.7", "/"},
        {"ws://10.0.0.7:80", "ws://", "10.0.0.7:80", "/"},
        {"wss://base.local/a/b?x=1", "wss://", "base.local", "/a/b?x=1"},
    };
    for (const auto& c : cases)
    {
        const auto split = wsl::splitAddress(c.address, c.prefix);
        EXPECT_EQ(split.host, c.host) << c.address;
        EXPECT_EQ(split.target, c.target) << c.address;
    }
}

TEST(WebSocketLinkAddress, TextWithoutThePrefixIsRefused)
{
    for (const std::string address : {"http://10.0.0.7", "10.0.0.7", " ws://10.0.0.7", "wss://10.0.0.7"})
    {
        try
        {
            wsl::splitAddress(address, "ws://");
            ADD_FAILURE() << address;
        }
        catch (const vexa::Error_InvalidTcpServer& e)
        {
            EXPECT_EQ(e.code(), 0);
            EXPECT_STREQ(e.what(), "Invalid TCP/IP Server: The web socket host name is invalid.");
        }
    }
}

// The message of the error that opening throws, or "" when it opens.
template <class Open> std::string openFailure(Open open)
{
    // Only the server error is turned into text; an exception of another type passes through and
    // fails the test.
    try
    {
        open();
        return "";
    }
    catch (const vexa::Error_InvalidTcpServer& e)
    {
        return e.what();
    }
}

TEST(WebSocketLinkPlain, UpgradesWithHostAndTarget)
{
    WebSocketTestServer server([](WebSocketTestServer::Session& session) { session.close(); });
    // Never run here, so the handshake must be complete when the open call returns. It is declared
    // before the stream, which depends on it and is destroyed first.
    boost::asio::io_context io;
    auto stream = wsl::openPlain(io, wsl::splitAddress("ws://127.0.0.1/live/data", "ws://"), server.port());
    // The stream is already set to binary when it is handed over, so writers need not set it.
    EXPECT_TRUE(stream->binary());
    const auto upgrade = server.takeUpgrade();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->target, "/live/data");
    EXPECT_EQ(upgrade->host, "127.0.0.1");
}

TEST(WebSocketLinkPlain, FailuresNameTheirCause)
{
    WebSocketTestServer refusing([](WebSocketTestServer::Session&) {});
    refusing.refuseWith(boost::beast::http::status::forbidden);
    boost::asio::io_context io;

    EXPECT_EQ(openFailure(
                  [&] {
                      wsl::openPlain(io, {"127.0.0.1", "/"}, refusing.port());
                  }),
              "Invalid TCP/IP Server: The WebSocket handshake was declined by the remote peer");

    // Port 0 lets the system pick a free port. Its number has to be read before closing;
    // afterwards nothing listens there, so connecting to it is refused.
    boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto closedPort = closed.local_endpoint().port();
    closed.close();
    EXPECT_EQ(openFailure(
                  [&] {
                      wsl::openPlain(io, {"127.0.0.1", "/"}, closedPort);
                  }),
              "Invalid TCP/IP Server: Connection refused");
}

class WebSocketLinkSecure : public ::testing::Test
{
protected:
    void trust(const std::string& pem)
    {
        // Makes sure the link reads the very file this fixture writes; otherwise the trust tests
        // could fail or pass for the wrong reason.
        EXPECT_EQ(wsl::trustedCertificatesFile(), home.file());
        home.trust(pem);
    }

    std::string openSecure(const std::string& host, std::uint16_t port)
    {
        return openFailure(
            [&]
            {
                // A new context for each attempt, so it picks up what was written to the trust
                // file just before.
                auto tls = wsl::makeTlsContext();
                boost::asio::io_context io;
                wsl::openSecure(io, tls, {host, "/"}, port);
            });
    }

    const TestCertificates certificates{"DNS:localhost"};
    WebSocketTestServer server{certificates, [](WebSocketTestServer::Session& session) { session.close(); }};

    const TrustedCertificatesHome home;
};

TEST_F(WebSocketLinkSecure, TrustedAuthorityConnectsWithServerName)
{
    trust(certificates.caPem);
    EXPECT_EQ(openSecure("localhost", server.port()), "");
    const auto upgrade = server.takeUpgrade();
    ASSERT_TRUE(upgrade);
    // The name is sent twice: in the TLS greeting, where a server can choose its certificate by
    // it, and in the upgrade request as the host.
    EXPECT_EQ(upgrade->serverName, "localhost");
    EXPECT_EQ(upgrade->host, "localhost");
}

TEST_F(WebSocketLinkSecure, UntrustedAuthorityIsRefused)
{
    const std::string failure = openSecure("localhost", server.port());
    EXPECT_NE(failure.find("Invalid TCP/IP Server: certificate verify failed"), std::string::npos) << failure;
    // The expected reason is asked from OpenSSL itself, so the test does not depend on how the
    // installed library words it.
    EXPECT_NE(failure.find(X509_verify_cert_error_string(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)),
              std::string::npos)
        << failure;
}

TEST_F(WebSocketLinkSecure, CertificateMustNameTheHost)
{
    // With the authority trusted, the name is the only thing left that can fail.
    trust(certificates.caPem);
    // The certificate names localhost, not the address.
    const std::string failure = openSecure("127.0.0.1", server.port());
    EXPECT_NE(failure.find(X509_verify_cert_error_string(X509_V_ERR_IP_ADDRESS_MISMATCH)), std::string::npos)
        << failure;

    // The reverse case: a certificate for the address is accepted by address and refused under
    // localhost, though both reach the same server.
    const TestCertificates forAddress("IP:127.0.0.1");
    WebSocketTestServer byAddress(forAddress, [](WebSocketTestServer::Session& session) { session.close(); });
    trust(forAddress.caPem);
    EXPECT_EQ(openSecure("127.0.0.1", byAddress.port()), "");
    EXPECT_NE(
        openSecure("localhost", byAddress.port()).find(X509_verify_cert_error_string(X509_V_ERR_HOSTNAME_MISMATCH)),
        std::string::npos);
}

TEST_F(WebSocketLinkSecure, UnreadableTrustFileFailsTheContext)
{
    trust("not a certificate");
    // Bad content is reported when the context is made, before any connection is tried.
    EXPECT_THROW(wsl::makeTlsContext(), vexa::Error_InvalidTcpServer);
}

} // namespace
