#include "vexa/wireless/WirelessResponsePattern.h"

#include "vexa/wireless/WirelessPacket.h"

#include <cmath>
#include <utility>

namespace vexa
{

WirelessResponsePattern::WirelessResponsePattern(uint16_t command, uint32_t nodeAddress)
    : m_command(command), m_nodeAddress(nodeAddress)
{
}

WirelessResponsePattern::WirelessResponsePattern(std::weak_ptr<ResponseCollector> collector, uint16_t command,
                                                 uint32_t nodeAddress)
    : ResponsePattern(std::move(collector)), m_command(command), m_nodeAddress(nodeAddress)
{
}

WirelessResponsePattern::~WirelessResponsePattern()
{
    deactivate();
}

// Runs under the match mutex (the dispatcher holds it).
bool WirelessResponsePattern::match_baseReceived(const WirelessPacket& packet)
{
    if (!packet.deliveryStopFlags().flag0 || packet.type() != WirelessPacket::packetType_baseNodeReply ||
        packet.nodeAddress() != WirelessPacket::baseStationAddress)
        return false;

    const ByteStream& payload = packet.payload();
    const bool wideAddress = packet.asppVersion() == WirelessPacket::aspp_v3;
    if (payload.size() != (wideAddress ? 11u : 9u))
        return false;
    if (payload.read_uint16(0) != m_command)
        return false;
    const uint32_t address = wideAddress ? payload.read_uint32(7) : payload.read_uint16(7);
    if (address != m_nodeAddress)
        return false;

    m_baseReceived = true;
    // Seconds from the device, which a caller will wait: a corrupt notice must not block it for hours, so
    // anything above ten minutes (or not finite) counts as ten minutes, and a negative time as none.
    const double milliseconds = static_cast<double>(payload.read_float(3)) * 1000;
    if (!std::isfinite(milliseconds) || milliseconds > longestAnnouncedWait)
        m_timeUntilCompletion = longestAnnouncedWait;
    else
        m_timeUntilCompletion = milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0;
    return true;
}

bool WirelessResponsePattern::baseReceived() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_baseReceived;
}

uint64_t WirelessResponsePattern::timeUntilCompletion() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_timeUntilCompletion;
}

} // namespace vexa
