/*
 * Tracks a node command that is answered in two steps, a started reply and a later result. The
 * match function replaces the one-step handling of the base class and takes the match mutex
 * itself, then leaves the result's layout to the subclass.
 */
#include "vexa/wireless/commands/LongRunningNodeResponse.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>

namespace vexa
{

namespace
{

// Id (2), status (1) and a float (4), at offsets 0, 2 and 3.
constexpr uint32_t startedSize = 7;

} // namespace

namespace NodeStartedReply
{

bool matches(const WirelessPacket& packet, uint32_t nodeAddress, uint16_t command)
{
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeResult, nodeAddress, startedSize, command);
}

bool refused(const WirelessPacket& packet)
{
    // Valid only for a packet that matches has accepted, as the size is not tested again; the same
    // holds for seconds.
    return packet.payload().read_uint8(2) != 0;
}

float seconds(const WirelessPacket& packet)
{
    return packet.payload().read_float(3);
}

} // namespace NodeStartedReply

LongRunningNodeResponse::LongRunningNodeResponse(std::weak_ptr<ResponseCollector> collector, uint16_t command,
                                                 uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), command, nodeAddress)
{
}

bool LongRunningNodeResponse::match(const WirelessPacket& packet)
{
    // Held while match_success runs. The mutex is not recursive, so a subclass's match_success
    // must not call started or secondsUntilCompletion.
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // Done: the collector drops a complete pattern, and nothing may change its result afterwards.
    if (m_fullyMatched)
        return false;
    // Once started, a further started reply is no longer taken here and goes to match_success like
    // any other packet.
    if (!m_started && NodeStartedReply::matches(packet, nodeAddress(), command()))
    {
        if (NodeStartedReply::refused(packet))
            m_fullyMatched = true;
        else
        {
            m_started = true;
            m_secondsUntilCompletion = NodeStartedReply::seconds(packet);
        }
        // Notifies on a start too, although the pattern is still open, so a wake-up alone does not
        // mean completion.
        m_event.notify();
        return true;
    }
    if (!match_success(packet))
        return false;
    m_fullyMatched = true;
    m_success = true;
    m_event.notify();
    return true;
}

bool LongRunningNodeResponse::started() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_started;
}

float LongRunningNodeResponse::secondsUntilCompletion() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_secondsUntilCompletion;
}

} // namespace vexa
