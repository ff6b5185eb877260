#include "vexa/wireless/WirelessPacketCollector.h"

#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessPacketRegistry.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace vexa
{

namespace
{

constexpr auto emptyWait = std::chrono::milliseconds(10);

// Reports about the node rather than its sampling: they leave its state alone.
bool leavesStateAlone(int32_t type)
{
    return type == WirelessPacket::packetType_beaconEcho || type == WirelessPacket::packetType_diagnostic ||
           type == WirelessPacket::packetType_rfSweep;
}

} // namespace

std::string packetDescription(const WirelessPacket& packet)
{
    char text[64];
    std::snprintf(text, sizeof text, "type 0x%02X from node %u", static_cast<unsigned>(packet.type() & 0xFF),
                  static_cast<unsigned>(packet.nodeAddress()));
    return text;
}

WirelessPacketCollector::WirelessPacketCollector()
    : m_packets(boost::circular_buffer_space_optimized<WirelessDataPacket>::capacity_type(dataPacketCapacity, 0)),
      m_discoveries(boost::circular_buffer_space_optimized<NodeDiscovery>::capacity_type(discoveryCapacity, 0))
{
}

void WirelessPacketCollector::addDataPacket(const WirelessPacket& packet)
{
    NodeCommTimes::updateCommTime(packet.nodeAddress());
    if (!leavesStateAlone(packet.type()))
        NodeCommTimes::updateDeviceState(packet.nodeAddress(), DeviceState::sampling);

    // Decoded before the lock is taken: readers are not held up while a packet is decoded, and only
    // the connection's thread adds, so the arrival order stays.
    WirelessDataPacket decoded;
    try
    {
        decoded = WirelessPacketRegistry::decode(packet);
    }
    catch (const std::exception& error)
    {
        // Unknown type, invalid payload, time out of range, unknown sample rate.
        m_dropped.count(DropCounter::decodeError, packetDescription(packet) + ": " + error.what());
        return;
    }

    bool overflow = false;
    {
        std::lock_guard<std::mutex> lock(m_packetMutex);
        overflow = m_packets.full();
        m_packets.push_back(std::move(decoded)); // drops the oldest when full
    }
    if (overflow)
        m_dropped.count(DropCounter::bufferOverflow,
                        "the oldest waiting packet, for one of " + packetDescription(packet));
    m_packetsAvailable.notify_one();
}

void WirelessPacketCollector::addNodeDiscovery(const WirelessPacket& packet)
{
    NodeCommTimes::updateCommTime(packet.nodeAddress());
    NodeDiscovery discovery(packet);
    std::lock_guard<std::mutex> lock(m_discoveryMutex);
    m_discoveries.push_back(std::move(discovery));
}

void WirelessPacketCollector::getDataSweeps(std::vector<DataSweep>& sweeps)
{
    std::unique_lock<std::mutex> lock(m_packetMutex);
    bool waited = false;
    std::size_t handedOut = 0;
    while (true)
    {
        while (m_current.takeNextSweep(sweeps))
            ++handedOut;
        if (!m_packets.empty())
        {
            m_current = std::move(m_packets.front());
            m_packets.pop_front();
            continue;
        }
        if (handedOut > 0 || waited)
            return;
        // With a predicate, so a spurious wake-up neither cuts the wait short nor is taken for a packet.
        m_packetsAvailable.wait_for(lock, emptyWait, [this] { return !m_packets.empty(); });
        waited = true;
    }
}

std::vector<NodeDiscovery> WirelessPacketCollector::getNodeDiscoveries()
{
    std::lock_guard<std::mutex> lock(m_discoveryMutex);
    std::vector<NodeDiscovery> discoveries(m_discoveries.begin(), m_discoveries.end());
    m_discoveries.clear();
    return discoveries;
}

} // namespace vexa
