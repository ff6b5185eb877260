/*
 * Decodes single-sweep and synchronised channel data that share one header reader but differ in
 * header length and in where the time comes from. Each constructor copies the packet and hands the
 * parsed header to decodeChannelData; integrityCheck is a separate step for the caller to run
 * first.
 */
#include "vexa/wireless/packets/ChannelDataPacket_aspp3.h"

#include "vexa/wireless/WirelessTypes.h"

namespace vexa
{

namespace
{

constexpr uint16_t ldcHeaderBytes = 10;
// The ten bytes of the short header plus the 64-bit time.
constexpr uint16_t syncHeaderBytes = 18;

// The type fills a whole byte in this framing, so codes above 15 can occur and both bounds are
// needed.
bool knownDataType(uint8_t code)
{
    return code >= 1 && code <= 15;
}

} // namespace

LdcPacket_v2_aspp3::LdcPacket_v2_aspp3(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    decodeChannelData(readHeader_aspp3(payload()), ldcHeaderBytes, SweepTime::hostClock,
                      DataSweep::samplingType_nonSync);
}

bool LdcPacket_v2_aspp3::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < ldcHeaderBytes || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_aspp3(payload);
    // LdcPacket_v2 tests for the same packet type, so the type alone does not tell the framings
    // apart; the caller has to know which one applies.
    if (!knownDataType(header.dataType) || packet.type() != packetType_LDC_v2)
        return false;
    if (header.channels.count() < 1)
        return false;
    // Exactly one sweep and nothing after it: a 12-byte sweep needs a 22-byte payload.
    return payload.size() == ldcHeaderBytes + sweepSizeOf(header);
}

SyncSamplingPacket_v2_aspp3::SyncSamplingPacket_v2_aspp3(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    decodeChannelData(readHeader_aspp3(payload()), syncHeaderBytes, SweepTime::carriedNanoseconds,
                      DataSweep::samplingType_sync);
}

bool SyncSamplingPacket_v2_aspp3::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (payload.size() < syncHeaderBytes || !packet.deliveryStopFlags().flag0)
        return false;
    const ChannelDataHeader header = readHeader_aspp3(payload);
    if (!knownDataType(header.dataType) || packet.type() != packetType_syncSampling_v2)
        return false;
    return holdsWholeSweeps(payload, syncHeaderBytes, sweepSizeOf(header));
}

} // namespace vexa
