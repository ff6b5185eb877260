// What every command to a node shares: its frame (type 0x00 to the node's address; flags byte 0x05 in
// the first framing, 0x04 in the third) and the tests its replies' flags must pass.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"

#include <cstdint>

namespace vexa::NodeCommand
{

// The whole command frame around the payload (which starts with the command id), in the third framing for
// aspp_v3 and the first for any other version. First-framing addresses are 16 bits.
ByteStream build(WirelessPacket::AsppVersion version, uint32_t nodeAddress, const ByteStream& payload);

// flag0 and none of the other three.
bool flagsExactlyFlag0(const WirelessPacket& packet);
bool allFlagsSet(const WirelessPacket& packet);

// A reply from the node: flag0 set, the given type, the node's address and a payload of exactly `size`
// bytes that begins with the command id.
bool isNodeReply(const WirelessPacket& packet, WirelessPacket::PacketType type, uint32_t nodeAddress, uint32_t size,
                 uint16_t command);

} // namespace vexa::NodeCommand
