/*
 * Builds outgoing frames by appending field after field to one ByteStream. The order of the
 * appends is the wire layout, and the checksum comes last because it is computed over the bytes
 * already in the stream.
 */
#include "vexa/wireless/WirelessFraming.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/WirelessFlags.h"

#include <string>

namespace vexa::WirelessFraming
{

uint16_t firstFramingAddress(uint32_t nodeAddress)
{
    // The widest address accepted is 65535; 65536 would be cut to 0.
    if (nodeAddress > 0xFFFFu)
        throw Error("The node address " + std::to_string(nodeAddress) + " does not fit a 16-bit frame.");
    return static_cast<uint16_t>(nodeAddress);
}

ByteStream buildFrame(WirelessPacket::AsppVersion version, const DeliveryStopFlags& flags, uint8_t type,
                      uint32_t nodeAddress, const ByteStream& payload, uint8_t nodeRssiByte, uint8_t baseRssiByte)
{
    ByteStream frame;
    if (version == WirelessPacket::aspp_v1)
    {
        const uint16_t address = firstFramingAddress(nodeAddress);
        frame.append_uint8(startByte_v1);
        frame.append_uint8(wirelessFlagsToMask(flags.bitField()));
        frame.append_uint8(type);
        frame.append_uint16(address);
        frame.append_uint8(static_cast<uint8_t>(payload.size()));
        frame.appendBytes(payload);
        // Starting at 1 leaves out the start byte. With an empty payload the frame holds 6 bytes
        // here, so bytes 1 to 5 are summed.
        frame.append_uint16(frame.checksum16(1, frame.size() - 1));
        return frame;
    }

    frame.append_uint8(version == WirelessPacket::aspp_v2 ? startByte_v2 : startByte_v3);
    frame.append_uint8(flags.toByte());
    frame.append_uint8(type);
    frame.append_uint32(nodeAddress);
    frame.append_uint16(static_cast<uint16_t>(payload.size()));
    frame.appendBytes(payload);
    frame.append_uint8(nodeRssiByte);
    frame.append_uint8(baseRssiByte);
    // An empty payload gives 11 bytes up to here, so the last index covered is 10; the checksum
    // brings the frame to 13 bytes, the CRC-32 to 15.
    if (version == WirelessPacket::aspp_v2)
        frame.append_uint16(frame.fletcherChecksum(frame.size() - 1));
    else
        frame.append_uint32(frame.crc32(frame.size() - 1));
    return frame;
}

} // namespace vexa::WirelessFraming
