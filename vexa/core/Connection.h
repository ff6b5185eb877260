// A device connection: the link through which a device object talks to its device (serial port,
// TCP socket, web socket). Copies share one link, which closes when the last copy goes.
//
// Use: create (the factories return a connected link or throw), register a parser, write commands and
// wait for replies through the parser's collectors; or switch raw-byte mode on and drain raw bytes.
// disconnect() and later reconnect() re-open the same link.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/ConnectionDebugData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexa
{

class Connection_Impl_Base;
class DataBuffer;

class Connection
{
public:
    // The link kind; the page receives the same numbers. No link here reports unixSocket.
    enum Type : std::uint32_t
    {
        serial = 0,
        tcp = 1,
        webSocket = 2,
        unixSocket = 3
    };

    // Runs on the connection's data thread with the receive buffer each time bytes arrived.
    using ParseFunction = std::function<void(DataBuffer&)>;

    // A port name that is not an absolute path is looked up under /dev.
    static Connection Serial(const std::string& port, uint32_t baudRate);
    // localInterface: local address to bind before connecting, "" for none.
    static Connection TcpIp(const std::string& server, uint16_t port, const std::string& localInterface = "");
    // "ws://host/path" or "wss://host/path"; anything else throws Error_InvalidTcpServer (code 0).
    // Defined with the web-socket link kinds.
    static Connection WebSocket(const std::string& address, uint16_t port);

    explicit Connection(std::shared_ptr<Connection_Impl_Base> impl);

    std::string description() const;
    std::string port() const;
    Type type() const;

    void disconnect();
    void reconnect();

    // One parser per connection: a second one throws Error_Connection "The Connection is already in use.".
    void registerParser(ParseFunction parser);
    void unregisterParser();

    // Throws the failure that ended the data thread (or a failed write), if any.
    void throwIfError();
    void write(const Bytes& bytes);
    void write(const ByteStream& bytes);
    // Returns once the written bytes have left the port (serial); at once for other links.
    void drainOutput();
    void clearBuffer();
    uint32_t byteReadPos();
    uint32_t byteAppendPos();

    // Raw-byte mode diverts received bytes from the parser to a collector drained below.
    bool isRawByteMode() const;
    void rawByteMode(bool on);
    // Waits up to timeout for bytes; returns at most maximumBytes of them (0: all).
    Bytes getRawBytes(uint32_t timeout = 0, uint32_t maximumBytes = 0);
    std::string getRawBytesStr(uint32_t maximumBytes = 0);
    // Everything up to and including the first occurrence of the pattern; nothing when it does not
    // come within the time-out.
    Bytes getRawBytesWithPattern(const Bytes& pattern, uint32_t timeout);
    // For a run of short request-and-answer exchanges in raw-byte mode: the data thread stops, and the
    // two calls above read on the caller's thread, which saves a thread hand-off per answer. Bytes come
    // in only while they wait. Throws Error_Connection when not in raw-byte mode or the link cannot be
    // read so. resumeDataThread starts the data thread again (a failed link stays stopped).
    void pauseDataThread();
    void resumeDataThread();

    // Debug mode records every read and write with its direction and time.
    bool isDebugMode() const;
    void debugMode(bool on);
    std::vector<ConnectionDebugData> getDebugData();

    void updateBaudRate(uint32_t baudRate);

    bool operator==(const Connection& other) const { return m_impl == other.m_impl; }

private:
    std::shared_ptr<Connection_Impl_Base> m_impl;
};

} // namespace vexa
