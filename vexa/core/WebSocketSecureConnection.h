// A base station reached through a web socket over TLS ("wss://host/path" on a given port). The peer's
// certificate is verified and must name the host (WebSocketLink.h); otherwise as WebSocketConnection.
#pragma once

#include "vexa/core/WebSocketConnection.h"

#include <boost/asio/ssl/context.hpp>

namespace vexa
{

class WebSocketSecureConnection : public WebSocketConnectionOf<WebSocketLink::SecureStream>
{
public:
    // Connects at once; throws Error_InvalidTcpServer when the address lacks "wss://", the peer cannot be
    // verified or the link cannot be opened.
    WebSocketSecureConnection(const std::string& address, std::uint16_t port);
    ~WebSocketSecureConnection() override;

    void establishConnection() override;
    std::string description() override { return "Secure WebSocket"; }

private:
    // Made once and used by every open, so the trusted certificates are read when the connection is made.
    boost::asio::ssl::context m_tls;
};

} // namespace vexa
