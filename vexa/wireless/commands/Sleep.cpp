/*
 * Builds the raw and the framed sleep command and recognises the success reply to the framed one.
 * Only Sleep_v2 has a Response, because nothing answers the raw bytes.
 */
#include "vexa/wireless/commands/Sleep.h"

#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/commands/NodeCommand.h"

#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t legacySleepByte = 0x32;

} // namespace

ByteStream Sleep::buildCommand(uint32_t nodeAddress)
{
    ByteStream command;
    command.append_uint8(legacySleepByte);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    return command;
}

ByteStream Sleep_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return NodeCommand::build(version, nodeAddress, payload);
}

Sleep_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

// Deactivates here, while the match_success override is still part of the object.
Sleep_v2::Response::~Response()
{
    deactivate();
}

// The payload must be exactly two bytes, the echoed id, and come from the node addressed.
bool Sleep_v2::Response::match_success(const WirelessPacket& packet)
{
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), 2, commandId);
}

} // namespace vexa
