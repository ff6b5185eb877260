// What every command to the base station itself shares: its frame (type 0x30 to address 0x1234 with
// flag3 alone) and the shape of the base station's framed replies. The node commands use the same
// command form with another address, type and flags.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"

#include <cstdint>

namespace vexa::BaseStationCommand
{

// The framing a command is sent in: the third for aspp_v3, the first for any other version.
WirelessPacket::AsppVersion commandFraming(WirelessPacket::AsppVersion version);

// The whole command frame around the payload (which starts with the command id).
ByteStream build(WirelessPacket::AsppVersion version, const ByteStream& payload);

// A framed reply of the base station: flag0 set, the given type, address 0x1234 and a payload of exactly
// `size` bytes that begins with the command id.
bool isReply(const WirelessPacket& packet, WirelessPacket::PacketType type, uint32_t size, uint16_t command);

// The checksum legacy replies carry after a 16-bit value: the sum of the value's two bytes.
uint16_t legacyChecksum(uint16_t value);

// Legacy commands answer a refusal with this one byte.
constexpr uint8_t legacyFailByte = 0x21;

} // namespace vexa::BaseStationCommand
