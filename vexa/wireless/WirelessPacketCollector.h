// Every base station's store of received data: the parser hands it data packets and node discoveries
// on the connection's thread; the base station's owner takes the decoded sweeps, in arrival order, and
// the discoveries from its own threads. Each packet is decoded once, as it arrives.
//
// Bounds: 102,400 data packets and 100 discoveries; when full, the oldest goes. Storage grows only as
// far as packets actually wait.
//
// Locks: the packet mutex guards the packet buffer and the packet being handed out, the discovery
// mutex the discovery buffer; no operation holds both. NodeCommTimes locks itself, taken inside.
#pragma once

#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/DroppedPackets.h"
#include "vexa/wireless/NodeDiscovery.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <boost/circular_buffer.hpp>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vexa
{

class WirelessPacketCollector
{
public:
    static constexpr std::size_t dataPacketCapacity = 102400;
    static constexpr std::size_t discoveryCapacity = 100;

    WirelessPacketCollector();

    WirelessPacketCollector(const WirelessPacketCollector&) = delete;
    WirelessPacketCollector& operator=(const WirelessPacketCollector&) = delete;

    // Records the node as heard from (and, except for beacon echoes, diagnostics and RF sweeps, as
    // sampling), decodes the packet and keeps it. A packet that cannot be decoded is dropped.
    void addDataPacket(const WirelessPacket& packet);
    // Records the node as heard from and keeps its decoded announcement; decoding errors reach the caller.
    void addNodeDiscovery(const WirelessPacket& packet);

    // Appends every sweep available now, oldest first. When there is none, waits once, at most 10 ms,
    // for a packet to arrive.
    void getDataSweeps(std::vector<DataSweep>& sweeps);
    // Every kept discovery, oldest first; never waits.
    std::vector<NodeDiscovery> getNodeDiscoveries();

    // Packets dropped on the way here (the parser counts frames, this collector decoding and overflow).
    DropCounter& dropCounter() { return m_dropped; }
    DroppedPackets droppedPackets() const { return m_dropped.counts(); }

private:
    DropCounter m_dropped;
    std::mutex m_packetMutex;
    std::condition_variable m_packetsAvailable;
    boost::circular_buffer_space_optimized<WirelessDataPacket> m_packets;
    WirelessDataPacket m_current; // the packet whose sweeps are being handed out

    std::mutex m_discoveryMutex;
    boost::circular_buffer_space_optimized<NodeDiscovery> m_discoveries;
};

// "type 0x1B from node 300", for log lines about a packet.
std::string packetDescription(const WirelessPacket& packet);

} // namespace vexa
