// A base station reached through a web socket ("ws://host/path" on a given port). Once open it is a
// connection like any other: the data thread reads message payload bytes into the receive buffer as
// they arrive, and every write goes out as one binary message (WebSocketStream.h).
//
// The link is opened by the constructor and again by reconnect (resolve, connect, handshakes anew);
// disconnect drops it without a closing handshake.
#pragma once

#include "vexa/core/Communication.h"
#include "vexa/core/Connection_Impl.h"
#include "vexa/core/Error.h"
#include "vexa/core/WebSocketLink.h"
#include "vexa/core/WebSocketStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexa
{

// Web socket writes are whole messages, sent by the data thread.
template <class WebSocket> struct StreamIo<WebSocketStream<WebSocket>>
{
    static void writeAll(WebSocketStream<WebSocket>& stream, const Bytes& bytes) { stream.writeMessage(bytes); }
};

// What the plain and the TLS connection share: the address text as given, the port, and the open.
template <class WebSocket> class WebSocketConnectionOf : public Connection_Impl<WebSocketStream<WebSocket>>
{
protected:
    WebSocketConnectionOf(const std::string& address, std::uint16_t port)
        : Connection_Impl<WebSocketStream<WebSocket>>(Connection::webSocket), m_address(address), m_port(port)
    {
    }

    // open(I/O context, address, port) returns the opened web socket or throws Error_InvalidTcpServer.
    template <class Open> void open(const std::string& prefix, Open open)
    {
        std::lock_guard lock(this->m_stateMutex);
        if (this->connected())
            return;
        try
        {
            this->m_ioContext = std::make_unique<boost::asio::io_context>();
            const auto address = WebSocketLink::splitAddress(m_address, prefix);
            this->m_stream = std::make_unique<WebSocketStream<WebSocket>>(open(*this->m_ioContext, address, m_port));
            this->startCommunication();
        }
        catch (const Error&)
        {
            this->disconnect();
            throw;
        }
    }

private:
    const std::string m_address;
    const std::uint16_t m_port;
};

class WebSocketConnection : public WebSocketConnectionOf<WebSocketLink::PlainStream>
{
public:
    // Connects at once; throws Error_InvalidTcpServer when the address lacks "ws://" or the link cannot be
    // opened. The port never comes from the address text.
    WebSocketConnection(const std::string& address, std::uint16_t port);
    ~WebSocketConnection() override;

    void establishConnection() override;
    std::string description() override { return "WebSocket"; }
};

} // namespace vexa
