// What the library knows about each packet type in each framing: the integrity check the parser runs
// before routing, where the unique id of the duplicate filter sits, and the class that decodes a data
// packet. A (framing, type) pair without a row is invalid. New packet classes add their rows to the
// table in WirelessPacketRegistry.cpp.
#pragma once

#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <cstdint>
#include <optional>

namespace vexa
{

struct WirelessPacketClass
{
    using IntegrityCheck = bool (*)(const WirelessPacket&);
    using Decoder = WirelessDataPacket (*)(const WirelessPacket&);

    // Framings the row applies to, one bit per AsppVersion (1 << version).
    uint8_t framings;
    int32_t type;
    // Null: passes unchecked (replies, which the waiting command's pattern checks).
    IntegrityCheck integrityCheck;
    // Payload offset of the 16-bit unique id; -1 for types that are never duplicates.
    int32_t uniqueIdOffset;
    // Data classes only.
    Decoder decode;
};

namespace WirelessPacketRegistry
{

constexpr uint8_t framing_v1 = 1u << WirelessPacket::aspp_v1;
constexpr uint8_t framing_v2 = 1u << WirelessPacket::aspp_v2;
constexpr uint8_t framing_v3 = 1u << WirelessPacket::aspp_v3;
constexpr uint8_t framing_v1v2 = framing_v1 | framing_v2;
constexpr uint8_t framing_all = framing_v1 | framing_v2 | framing_v3;

// Null when the type has no row in the packet's framing.
const WirelessPacketClass* find(WirelessPacket::AsppVersion version, int32_t type);

// The integrity check of the packet's framing and type; false without a row or when the check throws.
bool isValid(const WirelessPacket& packet);
// Nothing for types that are never duplicates; std::out_of_range when the payload is too short.
std::optional<uint16_t> uniqueId(const WirelessPacket& packet);
// Builds the packet's class, which decodes its sweeps; vexa::Error "Unknown Packet Type" without one.
WirelessDataPacket decode(const WirelessPacket& packet);

} // namespace WirelessPacketRegistry

} // namespace vexa
