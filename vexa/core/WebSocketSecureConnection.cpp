#include "vexa/core/WebSocketSecureConnection.h"

namespace vexa
{

WebSocketSecureConnection::WebSocketSecureConnection(const std::string& address, std::uint16_t port)
    : WebSocketConnectionOf(address, port), m_tls(WebSocketLink::makeTlsContext())
{
    establishConnection();
}

WebSocketSecureConnection::~WebSocketSecureConnection()
{
    // Runs while m_tls still exists, since members are destroyed after this body.
    disconnect();
}

void WebSocketSecureConnection::establishConnection()
{
    open("wss://", [this](boost::asio::io_context& io, const WebSocketLink::Address& address, std::uint16_t port)
         { return WebSocketLink::openSecure(io, m_tls, address, port); });
}

} // namespace vexa
