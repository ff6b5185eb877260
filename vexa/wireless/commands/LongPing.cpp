/*
 * Pings a node and keeps the signal strengths of its answer. The framing of the arriving packet,
 * not that of the command sent, decides which form of answer is expected.
 */
#include "vexa/wireless/commands/LongPing.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

// What first- and second-framing nodes put in their ping answer instead of the id.
constexpr uint16_t legacyAnswer = 0x0000;

} // namespace

ByteStream LongPing::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return NodeCommand::build(version, nodeAddress, payload);
}

LongPing::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

LongPing::Response::~Response()
{
    deactivate();
}

bool LongPing::Response::match_success(const WirelessPacket& packet)
{
    // The response is not told the command's version, so it goes by the packet. A third-framing
    // reply must carry 0x0002 in a success type; in the other framings the type otherwise used for
    // errors, with 0x0000, is the successful answer.
    const bool third = packet.asppVersion() == WirelessPacket::aspp_v3;
    const bool matches = third ? NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply,
                                                          nodeAddress(), 2, commandId)
                               : NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply,
                                                          nodeAddress(), 2, legacyAnswer);
    if (!matches)
        return false;
    // Both strengths come from the packet's own fields, since the two payload bytes only identify
    // the reply.
    m_result = PingResponse(true, packet.nodeRssi(), packet.baseRssi());
    return true;
}

PingResponse LongPing::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_result;
}

} // namespace vexa
