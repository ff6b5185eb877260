// Opening a web socket link, plain ("ws://") or over TLS ("wss://"): splitting the address text,
// resolving and connecting, the TLS handshake with peer verification, and the web socket handshake.
// The web socket connections hand the opened stream to their data thread.
//
// TLS peers are verified against the system's trust store plus, when it exists, the file of extra
// trusted certificates in the program's folder (trustedCertificatesFile), for base stations that
// carry certificates of their own. The host part is sent as the server name and checked against the
// certificate (a DNS name, or an IP address when the host part is one).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vexa::WebSocketLink
{

using PlainStream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
using SecureStream = boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

struct Address
{
    std::string host;   // resolved and sent as the Host field; the port never comes from the text
    std::string target; // the request target, "/" when the text has no path
};

// Splits the address text after its required prefix ("ws://" or "wss://"). Throws
// vexa::Error_InvalidTcpServer, code 0, "The web socket host name is invalid." without the prefix.
Address splitAddress(const std::string& address, const std::string& prefix);

// $XDG_DATA_HOME/Tessaly/Quennix/trusted-certificates.pem (XDG_DATA_HOME defaults to ~/.local/share):
// PEM certificates that are trusted besides the system's.
std::filesystem::path trustedCertificatesFile();

// A TLS client context that verifies its peers as described above. Throws vexa::Error_InvalidTcpServer
// when the trusted-certificates file exists but cannot be read.
boost::asio::ssl::context makeTlsContext();

// Each opens the link on the I/O context and returns the stream set to send binary messages, or
// throws vexa::Error_InvalidTcpServer with the failing step's error code and message.
std::unique_ptr<PlainStream> openPlain(boost::asio::io_context& io, const Address& address, std::uint16_t port);
std::unique_ptr<SecureStream> openSecure(boost::asio::io_context& io, boost::asio::ssl::context& tls,
                                         const Address& address, std::uint16_t port);

} // namespace vexa::WebSocketLink
