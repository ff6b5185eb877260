/*
 * Builds the frames of base-station commands and tests framed replies against one common shape,
 * leaving the command classes to check just the fields they echo.
 */
#include "vexa/wireless/commands/BaseStationCommand.h"

#include "vexa/wireless/WirelessFraming.h"

namespace vexa::BaseStationCommand
{

WirelessPacket::AsppVersion commandFraming(WirelessPacket::AsppVersion version)
{
    return version == WirelessPacket::aspp_v3 ? WirelessPacket::aspp_v3 : WirelessPacket::aspp_v1;
}

ByteStream build(WirelessPacket::AsppVersion version, const ByteStream& payload)
{
    const DeliveryStopFlags flags{false, false, false, true};
    return WirelessFraming::buildFrame(commandFraming(version), flags, WirelessPacket::packetType_baseCommand,
                                       WirelessPacket::baseStationAddress, payload);
}

bool isReply(const WirelessPacket& packet, WirelessPacket::PacketType type, uint32_t size, uint16_t command)
{
    // The order matters: the exact size is tested before the id is read, so a short payload is
    // never read here as long as callers pass a size of at least 2.
    return packet.deliveryStopFlags().flag0 && packet.type() == type &&
           packet.nodeAddress() == WirelessPacket::baseStationAddress && packet.payload().size() == size &&
           packet.payload().read_uint16(0) == command;
}

uint16_t legacyChecksum(uint16_t value)
{
    // The carry out of the low byte is kept: 0xFFFF gives 0xFF + 0xFF = 0x01FE.
    return static_cast<uint16_t>((value >> 8) + (value & 0xFF));
}

} // namespace vexa::BaseStationCommand
