// The data packet collector: decodes every framed data packet on the data thread, smooths its
// collected time against the device's own clock, and keeps it until a consumer drains it. A packet is
// decoded in its place in the queue, whose storage is kept, so the data thread allocates nothing for it.
#pragma once

#include "vexa/inertial/GyxDataPacket.h"
#include "vexa/inertial/GyxPacket.h"
#include "vexa/inertial/PacketRing.h"

#include <functional>
#include <vector>

namespace vexa
{

class GyxPacketCollector
{
public:
    GyxPacketCollector() = default;
    ~GyxPacketCollector();

    GyxPacketCollector(const GyxPacketCollector&) = delete;
    GyxPacketCollector& operator=(const GyxPacketCollector&) = delete;

    // Runs under the collector's mutex for every stored packet, which it may mark.
    void setCallback(std::function<void(GyxDataPacket&)> callback) { m_ring.setCallback(std::move(callback)); }

    // Data thread only. The packet is collected now, or at the given time (nanoseconds since 1970) when
    // the caller read it earlier.
    void addDataPacket(const GyxPacket& packet);
    void addDataPacket(const GyxPacket& packet, uint64_t collectedNs);
    // Moves every buffered packet out, oldest first; when none is buffered, first waits once for at
    // most 10 ms. A caller that passes the same emptied list each time costs no allocation.
    void getDataPackets(std::vector<GyxDataPacket>& packets);

    // While the device clock and the arrival times agree within 0.5 s, a packet's collected time is
    // the previous packet's plus the device's time step, drawn 0.1 % toward its own arrival time.
    // Data thread only (the per-set reference is not locked).
    void adjustCollectedTime(GyxDataPacket& packet);

private:
    // What smoothing needs of the last packet of a data class that carried a device time.
    struct TimeReference
    {
        uint64_t collectedNs = 0;
        uint64_t utcNs = 0;
        bool present = false;
    };

    PacketRing<GyxDataPacket> m_ring;
    TimeReference m_lastPacketBySet[256];
};

} // namespace vexa
