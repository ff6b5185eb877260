/*
 * Decodes buffered channel data in two header forms that differ in how the header is read and how
 * the form is recognised. Each constructor copies the packet, parses the header and leaves the
 * sweeps to the shared decodeChannelData. The constructors repeat none of the tests in
 * integrityCheck, so that check belongs before them.
 */
#include "vexa/wireless/packets/BufferedLdcPacket.h"

namespace vexa
{

namespace
{

constexpr uint16_t headerBytes = 6;
constexpr uint8_t bufferedFormMarker = 2;

} // namespace

BufferedLdcPacket::BufferedLdcPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    decodeChannelData(readHeader_v1(payload()), headerBytes, SweepTime::hostClockCountedBack,
                      DataSweep::samplingType_nonSyncBuffered);
}

bool BufferedLdcPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    // Has to precede the header reads below, which rely on these six bytes being present.
    if (payload.size() < headerBytes)
        return false;
    if (payload[0] != 0x02 || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_v1(payload);
    if (header.dataType < 1 || header.dataType > 15 || packet.type() != packetType_bufferedLDC)
        return false;
    return holdsWholeSweeps(payload, headerBytes, sweepSizeOf(header));
}

BufferedLdcPacket_v2::BufferedLdcPacket_v2(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    decodeChannelData(readHeader_v2(payload()), headerBytes, SweepTime::hostClockCountedBack,
                      DataSweep::samplingType_nonSyncBuffered);
}

bool BufferedLdcPacket_v2::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < headerBytes)
        return false;
    const ChannelDataHeader header = readHeader_v2(payload);
    if (header.mode != bufferedFormMarker || !packet.deliveryStopFlags().flag0)
        return false;
    // Zero is the only type code to exclude here: the field is a nibble, so it cannot exceed 15.
    if (header.dataType == 0 || packet.type() != packetType_bufferedLDC_v2)
        return false;
    return holdsWholeSweeps(payload, headerBytes, sweepSizeOf(header));
}

} // namespace vexa
