// Turns the bytes an inertial device sends into framed GYX packets (framing in GyxPacket.h). Runs on
// the connection's data thread: data packets go to the data packet collector, the fields of every
// other packet to the waiting reply patterns, and every byte run, packet or not, to the raw byte
// collector with its classification. Holds no state between calls: an incomplete packet stays in
// the buffer (the read position stops at its first byte) until more bytes arrive.
#pragma once

#include "vexa/core/DataBuffer.h"
#include "vexa/inertial/GyxPacket.h"
#include "vexa/inertial/GyxPacketCollector.h"
#include "vexa/inertial/RawBytePacketCollector.h"

#include <memory>

namespace vexa
{

class ResponseCollector;

enum class GyxParseResult
{
    OK = 0,
    INVALID = 1,
    BAD_CHECKSUM = 2,
    NOT_ENOUGH_DATA = 3
};

class GyxParser
{
public:
    GyxParser(GyxPacketCollector& packetCollector, std::weak_ptr<ResponseCollector> responseCollector,
              RawBytePacketCollector& rawBytePacketCollector);

    // Consumes from the read position up to the append position, leaving the read position after the
    // last byte consumed.
    void parse(DataBuffer& data);

    // Frames the packet at the read position. On OK fills `packet` and moves the read position past
    // the checksum; otherwise leaves both alone.
    static GyxParseResult parseAsPacket(DataBuffer& data, GyxPacket& packet);

    // Routes one framed packet: data to the data packet collector, anything else to the replies.
    void processPacket(const GyxPacket& packet);
    // The same for a packet read at the given time (nanoseconds since 1970).
    void processPacket(const GyxPacket& packet, uint64_t readNs);

private:
    void processResponsePacket(const GyxPacket& packet);
    void reportRawBytes(const uint8_t* bytes, uint32_t count, bool isPacket, bool wasCandidate);
    // Frames the first packet after the read position into `packet` and leaves the read position after
    // it; the caller processes it, so its bytes are reported before a waiting command sees its reply.
    bool findPacketAhead(DataBuffer& data, GyxPacket& packet);

    GyxPacketCollector& m_packetCollector;
    std::weak_ptr<ResponseCollector> m_responseCollector;
    RawBytePacketCollector& m_rawBytePacketCollector;
    GyxPacket m_packet; // reused by every parse, so its storage is kept
};

} // namespace vexa
