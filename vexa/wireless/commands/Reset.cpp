/*
 * Builds the node reset command in the third framing and matches the reply that confirms it.
 */
#include "vexa/wireless/commands/Reset.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <utility>

namespace vexa
{

ByteStream Reset_v2::buildCommand(uint32_t nodeAddress, ResetType type)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint8(type);
    return NodeCommand::build(WirelessPacket::aspp_v3, nodeAddress, payload);
}

Reset_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, ResetType type)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_type(type)
{
}

Reset_v2::Response::~Response()
{
    deactivate();
}

bool Reset_v2::Response::match_success(const WirelessPacket& packet)
{
    // The length of 3 is checked before byte 2 is read. The echoed kind must agree, so the reply
    // to a power cycle (1) does not complete a radio reset (2).
    return NodeCommand::flagsExactlyFlag0(packet) &&
           NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), 3, commandId) &&
           packet.payload().read_uint8(2) == m_type;
}

} // namespace vexa
