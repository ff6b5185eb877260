/*
 * Frames the commands sent to nodes and tests the packets that come back. The command classes hand
 * build a payload that begins with their id and later use isNodeReply to recognise the answer by
 * type, address, size and id.
 */
#include "vexa/wireless/commands/NodeCommand.h"

#include "vexa/wireless/WirelessFlags.h"
#include "vexa/wireless/WirelessFraming.h"

namespace vexa::NodeCommand
{

namespace
{

// The node commands' flags: on the wire 0x05 in the first framing (low nibble complemented), 0x04 in the
// third.
constexpr DeliveryStopFlags firstFramingFlags{true, false, true, false};
constexpr DeliveryStopFlags thirdFramingFlags{false, true, false, false};
constexpr DeliveryStopFlags onlyFlag0{true, false, false, false};
constexpr DeliveryStopFlags allFlags{true, true, true, true};

} // namespace

ByteStream build(WirelessPacket::AsppVersion version, uint32_t nodeAddress, const ByteStream& payload)
{
    // Every version other than aspp_v3, aspp_v2 included, ends in the first framing.
    if (version == WirelessPacket::aspp_v3)
        return WirelessFraming::buildFrame(WirelessPacket::aspp_v3, thirdFramingFlags,
                                           WirelessPacket::packetType_nodeCommand, nodeAddress, payload);
    return WirelessFraming::buildFrame(WirelessPacket::aspp_v1, firstFramingFlags,
                                       WirelessPacket::packetType_nodeCommand, nodeAddress, payload);
}

bool flagsExactlyFlag0(const WirelessPacket& packet)
{
    return !lowFourFlagsDiffer(packet.deliveryStopFlags().bitField(), onlyFlag0.bitField());
}

bool allFlagsSet(const WirelessPacket& packet)
{
    return !lowFourFlagsDiffer(packet.deliveryStopFlags().bitField(), allFlags.bitField());
}

bool isNodeReply(const WirelessPacket& packet, WirelessPacket::PacketType type, uint32_t nodeAddress, uint32_t size,
                 uint16_t command)
{
    // The size comparison must stay ahead of the id read. Callers pass a size of at least 2,
    // without which the two id bytes would not be covered. Of the flags only flag0 counts here; a
    // caller that needs the others clear also calls flagsExactlyFlag0.
    return packet.deliveryStopFlags().flag0 && packet.type() == type && packet.nodeAddress() == nodeAddress &&
           packet.payload().size() == size && packet.payload().read_uint16(0) == command;
}

} // namespace vexa::NodeCommand
