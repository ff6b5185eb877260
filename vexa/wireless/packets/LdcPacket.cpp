/*
 * Decodes packets holding a single sweep of channel data, in two header forms. Each constructor
 * copies the packet, parses the header with its form's reader and passes both to
 * decodeChannelData. It does not test the payload itself, so integrityCheck should come first.
 */
#include "vexa/wireless/packets/LdcPacket.h"

namespace vexa
{

namespace
{

constexpr uint16_t headerBytes = 6;

} // namespace

LdcPacket::LdcPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    decodeChannelData(readHeader_v1(payload()), headerBytes, SweepTime::hostClock, DataSweep::samplingType_nonSync);
}

bool LdcPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < headerBytes)
        return false;
    if (payload[0] != 0x02 || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_v1(payload);
    if (header.dataType < 1 || header.dataType > 15 || packet.type() != packetType_LDC)
        return false;
    // With an empty mask, a payload of nothing but a header could otherwise match the size test
    // below.
    if (header.channels.count() < 1)
        return false;
    return payload.size() == headerBytes + sweepSizeOf(header);
}

LdcPacket_v2::LdcPacket_v2(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    decodeChannelData(readHeader_v2(payload()), headerBytes, SweepTime::hostClock, DataSweep::samplingType_nonSync);
}

bool LdcPacket_v2::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < headerBytes || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_v2(payload);
    // The type is a nibble in this form, so only zero needs excluding, where the first form tests
    // both ends.
    if (header.dataType == 0 || packet.type() != packetType_LDC_v2)
        return false;
    if (header.channels.count() < 1)
        return false;
    // Exact, so trailing bytes fail as well as missing ones: an 8-byte sweep needs 14 bytes.
    return payload.size() == headerBytes + sweepSizeOf(header);
}

} // namespace vexa
