/*
 * A thin handle over a shared link object. The factories pick the implementation class for the
 * link kind, and the other methods forward to it, a few with fixed arguments. Copies hold the same
 * pointer, so a disconnect, a mode change or a registered parser on one copy takes effect for all
 * of them.
 */
#include "vexa/core/Connection.h"

#include "vexa/core/Connection_Impl_Base.h"
#include "vexa/core/Error.h"
#include "vexa/core/SerialConnection.h"
#include "vexa/core/TcpIpConnection.h"
#include "vexa/core/WebSocketConnection.h"
#include "vexa/core/WebSocketSecureConnection.h"

namespace vexa
{

Connection Connection::Serial(const std::string& port, uint32_t baudRate)
{
    return Connection(std::make_shared<SerialConnection>(port, baudRate));
}

Connection Connection::TcpIp(const std::string& server, uint16_t port, const std::string& localInterface)
{
    return Connection(std::make_shared<TcpIpConnection>(server, port, localInterface));
}

Connection Connection::WebSocket(const std::string& address, uint16_t port)
{
    if (address.rfind("ws://", 0) == 0)
        return Connection(std::make_shared<WebSocketConnection>(address, port));
    if (address.rfind("wss://", 0) == 0)
        return Connection(std::make_shared<WebSocketSecureConnection>(address, port));
    throw Error_InvalidTcpServer(0, "The web socket host name is invalid.");
}

// impl must not be null, because the forwarding methods dereference it without a check.
Connection::Connection(std::shared_ptr<Connection_Impl_Base> impl) : m_impl(std::move(impl)) {}

std::string Connection::description() const
{
    return m_impl->description();
}

std::string Connection::port() const
{
    return m_impl->port();
}

Connection::Type Connection::type() const
{
    return m_impl->type();
}

void Connection::disconnect()
{
    // The link object itself stays alive in m_impl, which is what lets reconnect() open it again
    // later.
    m_impl->disconnect();
}

void Connection::reconnect()
{
    m_impl->reconnect();
}

void Connection::registerParser(ParseFunction parser)
{
    m_impl->registerParser(std::move(parser));
}

void Connection::unregisterParser()
{
    m_impl->unregisterParser();
}

void Connection::throwIfError()
{
    m_impl->throwIfError();
}

void Connection::write(const Bytes& bytes)
{
    m_impl->write(bytes);
}

void Connection::write(const ByteStream& bytes)
{
    m_impl->write(bytes);
}

void Connection::drainOutput()
{
    m_impl->drainOutput();
}

void Connection::clearBuffer()
{
    m_impl->clearBuffer();
}

uint32_t Connection::byteReadPos()
{
    return m_impl->byteReadPos();
}

uint32_t Connection::byteAppendPos()
{
    return m_impl->byteAppendPos();
}

bool Connection::isRawByteMode() const
{
    return m_impl->isRawByteMode();
}

void Connection::rawByteMode(bool on)
{
    m_impl->rawByteMode(on);
}

Bytes Connection::getRawBytes(uint32_t timeout, uint32_t maximumBytes)
{
    return m_impl->getRawBytes(timeout, maximumBytes, 0);
}

std::string Connection::getRawBytesStr(uint32_t maximumBytes)
{
    // The time-out is 0, so unlike getRawBytes this call offers no way to wait for bytes.
    const Bytes bytes = m_impl->getRawBytes(0, maximumBytes, 0);
    // Built from the iterator range, so zero bytes are kept and the string is as long as the byte
    // block.
    return std::string(bytes.begin(), bytes.end());
}

Bytes Connection::getRawBytesWithPattern(const Bytes& pattern, uint32_t timeout)
{
    // Passes a pointer into the caller's vector, so the pattern must stay unchanged until this
    // call returns, which may take the whole time-out.
    return m_impl->getRawBytesWithPattern(pattern.data(), pattern.size(), timeout);
}

void Connection::pauseDataThread()
{
    // Raw-byte mode has to be on first: rawByteMode(true), pauseDataThread(), the exchanges, then
    // resumeDataThread().
    m_impl->pauseDataThread();
}

void Connection::resumeDataThread()
{
    m_impl->resumeDataThread();
}

bool Connection::isDebugMode() const
{
    return m_impl->isDebugMode();
}

void Connection::debugMode(bool on)
{
    m_impl->debugMode(on);
}

std::vector<ConnectionDebugData> Connection::getDebugData()
{
    return m_impl->getDebugData(10);
}

void Connection::updateBaudRate(uint32_t baudRate)
{
    m_impl->updateBaudRate(baudRate);
}

} // namespace vexa
