/*
 * Opens a web socket link from the bottom layer up: TCP connection, then TLS for secure links,
 * then the web socket handshake, where each step needs the one below it finished. splitAddress
 * supplies the host and target those steps use, and makeTlsContext supplies the context that
 * openSecure borrows. Library calls report through error codes, which fail turns into
 * Error_InvalidTcpServer. The stream stays in a local unique_ptr until it is returned, so a throw
 * part way also closes the socket.
 */
#include "vexa/core/WebSocketLink.h"

#include "vexa/core/Error.h"
#include "vexa/core/TcpIpConnection.h"
#include "vexa/core/UserFolders.h"

#include <boost/asio/connect.hpp>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using boost::asio::ip::tcp;

namespace vexa::WebSocketLink
{
namespace
{

// Only the number of the code is kept, not its category, so the message is what tells a resolver
// error from a TLS error of the same value.
[[noreturn]] void fail(const boost::system::error_code& ec, const std::string& detail = "")
{
    throw Error_InvalidTcpServer(ec.value(), detail.empty() ? ec.message() : ec.message() + ": " + detail);
}

// Resolves the host and connects to the first endpoint that accepts, in the resolver's order.
void connect(asio::io_context& io, tcp::socket& socket, const Address& address, std::uint16_t port)
{
    boost::system::error_code ec;
    tcp::resolver resolver(io);
    // address_configured leaves out address families for which this machine has no non-loopback
    // address.
    const auto endpoints = resolver.resolve(address.host, std::to_string(port), tcp::resolver::address_configured, ec);
    if (ec)
        fail(ec);

    // Starting with an error lets the loop begin and makes an empty endpoint list fail. If the
    // first endpoint refuses and the second accepts, ec is cleared and the loop stops; if none
    // accepts, the last endpoint's error is reported.
    ec = asio::error::host_not_found;
    for (auto it = endpoints.begin(); ec && it != endpoints.end(); ++it)
    {
        boost::system::error_code ignored;
        // A failed attempt leaves the socket open for that endpoint's address family. Closing it
        // lets connect open it afresh, so an IPv4 endpoint can follow an IPv6 one.
        if (socket.is_open())
            socket.close(ignored);
        socket.connect(it->endpoint(), ec);
    }
    if (ec)
        fail(ec);
}

template <class Stream> void handshake(Stream& stream, const Address& address)
{
    boost::system::error_code ec;
    stream.handshake(address.host, address.target, ec);
    if (ec)
        fail(ec);
}

// The certificate must name the host: as an IP address when the host part is one, else as a DNS
// name, which is also sent as the server name (SNI carries no addresses).
void expectHost(ssl::stream<tcp::socket>& tls, const std::string& host)
{
    // The parameters belong to the TLS session and must not be freed here.
    X509_VERIFY_PARAM* param = SSL_get0_param(tls.native_handle());
    // A wildcard in the certificate must fill a whole label: "*" can match, "w*" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    boost::system::error_code notAnAddress;
    // Parsing serves only as a test; an error means the host is a DNS name.
    asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
    {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        return;
    }
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
}

} // namespace

Address splitAddress(const std::string& address, const std::string& prefix)
{
    if (address.rfind(prefix, 0) != 0)
        throw Error_InvalidTcpServer(0, "The web socket host name is invalid.");
    const auto slash = address.find('/', prefix.size());
    if (slash == std::string::npos)
        return {address.substr(prefix.size()), "/"};
    return {address.substr(prefix.size(), slash - prefix.size()), "/" + address.substr(slash + 1)};
}

std::filesystem::path trustedCertificatesFile()
{
    const auto folder = programDataFolder();
    // An empty path means there is no data folder, and makeTlsContext then skips the extra file.
    return folder.empty() ? folder : folder / "trusted-certificates.pem";
}

ssl::context makeTlsContext()
{
    ssl::context tls(ssl::context::tls_client);
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    tls.set_verify_mode(ssl::verify_peer);
    boost::system::error_code ec;
    tls.set_default_verify_paths(ec); // a machine without a trust store still trusts the extra file

    const auto extra = trustedCertificatesFile();
    std::error_code missing;
    // With the error code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    if (!extra.empty() && std::filesystem::exists(extra, missing))
    {
        // This adds to the certificates loaded above and does not replace them.
        tls.load_verify_file(extra.string(), ec);
        if (ec)
            fail(ec, "trusted certificates in " + extra.string());
    }
    return tls;
}

std::unique_ptr<PlainStream> openPlain(asio::io_context& io, const Address& address, std::uint16_t port)
{
    auto stream = std::make_unique<PlainStream>(io);
    stream->binary(true);
    connect(io, stream->next_layer(), address, port);
    handshake(*stream, address);
    TcpIpConnection::enableKeepAlive(stream->next_layer().native_handle());
    return stream;
}

std::unique_ptr<SecureStream> openSecure(asio::io_context& io, ssl::context& tls, const Address& address,
                                         std::uint16_t port)
{
    auto stream = std::make_unique<SecureStream>(io, tls);
    stream->binary(true);
    // The secure stream has two layers below it: TLS first, then the TCP socket that connect
    // needs.
    auto& tlsStream = stream->next_layer();
    connect(io, tlsStream.next_layer(), address, port);

    // This has to come before the TLS handshake: the server name travels in the client's first
    // message, and the certificate is checked against the host during the handshake.
    expectHost(tlsStream, address.host);
    boost::system::error_code ec;
    tlsStream.handshake(ssl::stream_base::client, ec);
    if (ec)
    {
        // Say why the peer was refused, not just that it was.
        const long verdict = SSL_get_verify_result(tlsStream.native_handle());
        // The verdict is X509_V_OK when the handshake failed for a reason other than the
        // certificate, such as a dropped connection; the message then has no detail.
        fail(ec, verdict == X509_V_OK ? "" : X509_verify_cert_error_string(verdict));
    }
    handshake(*stream, address);
    TcpIpConnection::enableKeepAlive(tlsStream.next_layer().native_handle());
    return stream;
}

} // namespace vexa::WebSocketLink
