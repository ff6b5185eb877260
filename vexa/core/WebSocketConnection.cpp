#include "vexa/core/WebSocketConnection.h"

namespace vexa
{

WebSocketConnection::WebSocketConnection(const std::string& address, std::uint16_t port)
    : WebSocketConnectionOf(address, port)
{
    establishConnection();
}

WebSocketConnection::~WebSocketConnection()
{
    disconnect();
}

void WebSocketConnection::establishConnection()
{
    open("ws://", WebSocketLink::openPlain);
}

} // namespace vexa
