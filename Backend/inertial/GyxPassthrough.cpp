/*
 * Moves bytes from a second connection to the device and keeps a copy for display. startSerial and
 * startTcp close the old connection first, and open publishes the new one only once it is in
 * raw-byte mode. forwardOnce takes its own reference to the connection, reads one chunk, queues
 * it, then writes it to the device. takeDisplayJson drains that queue into JSON. connectionMutex_
 * guards only the pointer and queueLock_ only the queue, so neither lock is held during a read, a
 * write or a disconnect.
 */
#include "Backend/inertial/GyxPassthrough.h"

namespace Quennix
{

namespace
{

// One chunk as a JSON string whose characters are the bytes' codes.
void appendByteString(std::string& json, const vexa::Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    json += '"';
    for (const std::uint8_t byte : bytes)
    {
        if (byte == '"' || byte == '\\')
        {
            json += '\\';
            json += static_cast<char>(byte);
        }
        else if (byte < 0x20 || byte >= 0x7F)
        {
            // The byte's high and low halves pick the two hex digits: 0xE9 gives digits 14 and 9,
            // so "e9".
            json += "\\u00";
            json += digits[byte >> 4];
            json += digits[byte & 15];
        }
        else
            json += static_cast<char>(byte);
    }
    json += '"';
}

} // namespace

void GyxPassthrough::startSerial(const std::string& port, std::uint32_t baudRate)
{
    stop();
    open(vexa::Connection::Serial(port, baudRate));
}

void GyxPassthrough::startTcp(const std::string& host, std::uint16_t port)
{
    stop();
    open(vexa::Connection::TcpIp(host, port, ""));
}

void GyxPassthrough::open(vexa::Connection connection)
{
    try
    {
        connection.rawByteMode(true);
    }
    catch (...)
    {
        connection.disconnect();
        throw;
    }
    std::lock_guard lock(connectionMutex_);
    connection_ = std::make_shared<vexa::Connection>(std::move(connection));
}

void GyxPassthrough::stop()
{
    // Swapping under the lock and disconnecting after it keeps isOpen and forwardOnce from waiting
    // for the close.
    std::shared_ptr<vexa::Connection> connection;
    {
        std::lock_guard lock(connectionMutex_);
        connection.swap(connection_);
    }
    if (connection)
        connection->disconnect();
}

bool GyxPassthrough::isOpen() const
{
    std::lock_guard lock(connectionMutex_);
    return connection_ != nullptr;
}

bool GyxPassthrough::forwardOnce(vexa::Connection& device, std::uint32_t waitMs)
{
    std::shared_ptr<vexa::Connection> connection;
    {
        std::lock_guard lock(connectionMutex_);
        // The shared copy keeps the connection object alive when stop clears the member during the
        // wait below.
        connection = connection_;
    }
    if (!connection)
        return false;
    connection->throwIfError();
    const vexa::Bytes bytes = connection->getRawBytes(waitMs);
    if (bytes.empty())
        return false;
    {
        std::lock_guard lock(queueLock_);
        displayQueue_.push_back(bytes);
    }
    device.write(bytes);
    return true;
}

std::string GyxPassthrough::takeDisplayJson()
{
    std::vector<vexa::Bytes> chunks;
    {
        std::lock_guard lock(queueLock_);
        chunks.swap(displayQueue_);
    }
    if (chunks.empty())
        return "";
    std::string json = "{\"data\":[";
    for (std::size_t i = 0; i < chunks.size(); ++i)
    {
        if (i > 0)
            json += ',';
        appendByteString(json, chunks[i]);
    }
    return json + "]}";
}

} // namespace Quennix
