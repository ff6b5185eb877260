// Keeps every classified byte run received or sent on a connection until the debug view drains it.
#pragma once

#include "vexa/inertial/PacketRing.h"
#include "vexa/inertial/RawBytePacket.h"

#include <functional>
#include <vector>

namespace vexa
{

class RawBytePacketCollector
{
public:
    RawBytePacketCollector() = default;
    ~RawBytePacketCollector();

    RawBytePacketCollector(const RawBytePacketCollector&) = delete;
    RawBytePacketCollector& operator=(const RawBytePacketCollector&) = delete;

    void setCallback(std::function<void()> callback) { m_ring.setCallback(std::move(callback)); }
    void addRawBytePacket(RawBytePacket packet);
    // Moves every stored entry into `packets`; when none is stored and timeoutMs is above 0, waits once
    // for at most that long first. The count is accepted for callers that pass one and not used.
    void getRawBytePackets(std::vector<RawBytePacket>& packets, uint32_t timeoutMs = 0, uint32_t maxPackets = 0);

private:
    PacketRing<RawBytePacket> m_ring;
};

} // namespace vexa
