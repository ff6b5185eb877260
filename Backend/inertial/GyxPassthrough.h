// The port passthrough of an inertial-protocol device: a second serial or TCP connection on this
// computer whose incoming bytes are written to the device, with a copy of each chunk kept for the page's
// passthrough display until the next page push.
//
// States: closed --startSerial/startTcp--> open --stop (or the next start)--> closed. The display queue
// survives closing. Thread-safe: the passthrough thread forwards while routes start and stop it and the
// page-update thread takes the display copy.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Connection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quennix
{

class GyxPassthrough
{
public:
    // Closes what is open, then opens the port in raw-byte mode; opening errors pass to the caller and
    // leave the passthrough closed.
    void startSerial(const std::string& port, std::uint32_t baudRate);
    void startTcp(const std::string& host, std::uint16_t port);
    // Closes the connection, if any.
    void stop();
    bool isOpen() const;

    // Waits up to `waitMs` for bytes on the passthrough port, then writes what came to the device and
    // queues a copy for display. False when nothing came (or nothing is open: then it returns at once).
    // A failed passthrough port throws its connection error; a failed write, the device's.
    bool forwardOnce(vexa::Connection& device, std::uint32_t waitMs);

    // {"data":["...",...]}: the queued chunks, oldest first, each byte the character of its code
    // (U+0000-U+00FF, escaped as JSON needs and from 0x7F up); "" when none is queued. Empties the queue.
    std::string takeDisplayJson();

private:
    void open(vexa::Connection connection);

    mutable std::mutex connectionMutex_;
    std::shared_ptr<vexa::Connection> connection_;
    std::recursive_mutex queueLock_;
    std::vector<vexa::Bytes> displayQueue_;
};

} // namespace Quennix
