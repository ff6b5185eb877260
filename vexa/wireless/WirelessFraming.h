// The three wire framings of the wireless protocol. All multi-byte fields are big-endian; n is the
// payload length.
//
//   first  (0xAA): start, flags (low nibble complemented), type, address(2), n(1), payload,
//                  node RSSI, base RSSI, checksum(2) = 16-bit sum of flags .. last payload byte.
//                  Frames the computer sends have no RSSI bytes.              received size n + 10
//   second (0xAB): start, flags, type, address(4), n(2), payload, node RSSI, base RSSI,
//                  checksum(2) = two running 8-bit sums over start .. base RSSI.  size n + 13
//   third  (0xAC): as the second with a CRC-32 over start .. base RSSI.          size n + 15
//
// Second- and third-framing RSSI bytes are dBm + 205; first-framing ones are signed dBm.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/WirelessPacket.h"

#include <cstdint>

namespace vexa::WirelessFraming
{

constexpr uint8_t startByte_v1 = 0xAA;
constexpr uint8_t startByte_v2 = 0xAB;
constexpr uint8_t startByte_v3 = 0xAC;

// Received frames with an empty payload.
constexpr uint32_t minimumSize_v1 = 10;
constexpr uint32_t minimumSize_v2 = 13;
constexpr uint32_t minimumSize_v3 = 15;

constexpr int16_t rssiOffset = 205;
// What commands put in the RSSI bytes of the second and third framings.
constexpr uint8_t commandRssiByte = 0x7F;

// A node address as the first framing and the legacy commands carry it, in 16 bits; a wider one would
// reach another node, so it throws Error instead of being cut.
uint16_t firstFramingAddress(uint32_t nodeAddress);

// A whole frame as the sender writes it: in the first framing without RSSI bytes, in the others with
// the given RSSI bytes; the checksum covers exactly what the receiver checks.
ByteStream buildFrame(WirelessPacket::AsppVersion version, const DeliveryStopFlags& flags, uint8_t type,
                      uint32_t nodeAddress, const ByteStream& payload, uint8_t nodeRssiByte = commandRssiByte,
                      uint8_t baseRssiByte = commandRssiByte);

} // namespace vexa::WirelessFraming
