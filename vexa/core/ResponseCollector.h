// The registry of expected replies of one device: the data thread offers it received bytes,
// wireless packets and GYX data fields, and it hands each to the first waiting pattern, in
// registration order, that recognises it.
//
// Lock order: collector mutex, then a pattern's match mutex, then the pattern's wait event.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/core/DataBuffer.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

namespace vexa
{

class GyxDataField;
class ResponsePattern;
class WirelessPacket;

class ResponseCollector
{
public:
    ResponseCollector() = default;
    explicit ResponseCollector(const Connection& connection);

    // The connection whose receive buffer the collector serves.
    void setConnection(const Connection& connection);

    // Registered at the connection's current append position: a pattern never sees bytes that were
    // already received when it registered.
    void registerResponse(ResponsePattern* pattern);
    void unregisterResponse(ResponsePattern* pattern);
    // After the owner dropped count bytes from the front of the receive buffer.
    void adjustMinBytePositions(uint32_t count);
    bool waitingForResponse() const;
    // The connection is gone: every registered pattern's wait ends without a reply, so that no command
    // waits out its time-out for an answer that cannot come.
    void endWaits();

    // On a match the read position ends after the matched reply (skipped bytes before it are consumed);
    // without one it is left where it was. A reply may start only before `before`.
    bool matchExpected(DataBuffer& data, uint32_t before = UINT32_MAX);
    // packetStart: buffer position of the packet's first byte.
    bool matchExpected(const WirelessPacket& packet, uint32_t packetStart);
    bool matchExpected(const GyxDataField& field);

private:
    struct Entry
    {
        ResponsePattern* pattern;
        uint32_t minBytePosition;
    };

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
    std::optional<Connection> m_connection;
};

} // namespace vexa
