/*
 * Checks and decodes synchronised-sampling packets in two header forms. Both constructors copy the
 * packet, read their header from the copy and leave the sweeps to decodeChannelData; they differ
 * just in the header reader.
 */
#include "vexa/wireless/packets/SyncSamplingPacket.h"

namespace vexa
{

namespace
{

// Both forms end with seconds at 6 and nanoseconds at 10, four bytes each, so channel data starts
// at 14.
constexpr uint16_t headerBytes = 14;
constexpr uint8_t burstMode = 1;

DataSweep::SamplingType samplingTypeOf(uint8_t mode)
{
    return mode == burstMode ? DataSweep::samplingType_syncBurst : DataSweep::samplingType_sync;
}

} // namespace

SyncSamplingPacket::SyncSamplingPacket(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    const ChannelDataHeader header = readHeader_v1(payload());
    decodeChannelData(header, headerBytes, SweepTime::carried, samplingTypeOf(header.mode));
}

bool SyncSamplingPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < headerBytes)
        return false;
    if (payload[0] > 2 || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_v1(payload);
    // Tested before sweepSizeOf, which looks up the value size by data type.
    if (header.dataType < 1 || header.dataType > 15 || packet.type() != packetType_syncSampling)
        return false;
    return holdsWholeSweeps(payload, headerBytes, sweepSizeOf(header));
}

SyncSamplingPacket_v2::SyncSamplingPacket_v2(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    const ChannelDataHeader header = readHeader_v2(payload());
    decodeChannelData(header, headerBytes, SweepTime::carried, samplingTypeOf(header.mode));
}

bool SyncSamplingPacket_v2::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < headerBytes)
        return false;
    // Limits the mode in the high nibble to 0, 1 or 2, as the first form does: 0x25 is mode 2 with
    // data type 5 and passes, 0x35 does not.
    if (payload[3] >= 0x30 || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_v2(payload);
    if (header.dataType == 0 || packet.type() != packetType_syncSampling_v2)
        return false;
    return holdsWholeSweeps(payload, headerBytes, sweepSizeOf(header));
}

} // namespace vexa
