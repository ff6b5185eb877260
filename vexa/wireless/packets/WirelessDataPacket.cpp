/*
 * Shared decoding for the data packet classes. A derived constructor calls copyReceived, reads a
 * header with one of the readHeader functions and passes it to decodeChannelData, which records
 * the data type, sweep size and data offset, settles the first time and builds the sweeps.
 * makeSweep walks the enabled channels and addDataPoint finds each value from those recorded
 * members, so they must be set first. Finished sweeps are then handed out one by one through
 * takeNextSweep.
 */
#include "vexa/wireless/packets/WirelessDataPacket.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessTypes.h"

#include <array>

namespace vexa
{

namespace
{

constexpr uint64_t oneHourNs = 3'600'000'000'000ull;
constexpr uint64_t nanosecondsPerSecond = 1'000'000'000ull;

// First id of each derived algorithm's sixteen channels.
constexpr std::array<WirelessChannel::ChannelId, 6> mathChannelBase{
    WirelessChannel::channel_1_rms,         WirelessChannel::channel_1_peakToPeak, WirelessChannel::channel_1_ips,
    WirelessChannel::channel_1_crestFactor, WirelessChannel::channel_1_mean,       WirelessChannel::channel_1_mmps};

} // namespace

bool WirelessDataPacket::takeNextSweep(std::vector<DataSweep>& out)
{
    if (m_nextSweep >= m_sweeps.size())
        return false;
    // The entry stays in m_sweeps in its moved-from state and only the index advances, so sweeps()
    // keeps its size but no longer has usable contents for sweeps already handed out.
    out.push_back(std::move(m_sweeps[m_nextSweep++]));
    return true;
}

// std::any keeps the exact C++ type, so the casts matter: the shift in case 1 yields an int and
// must go back to uint16_t. Scaled types are expanded here: a raw 1000 is 4000 for type 10, -3 is
// -192 for type 12 and 255 is 25.5 for type 15. Types without a case are read as a plain 16-bit
// word.
std::any WirelessDataPacket::readStored(uint32_t position) const
{
    const ByteStream& bytes = payload();
    switch (m_dataType)
    {
    case 1:
        return static_cast<uint16_t>(bytes.read_uint16(position) >> 1);
    case 2:
    case 8:
        return bytes.read_float(position);
    case 4:
        return bytes.read_uint32(position);
    case 9:
    case 13:
        return bytes.read_uint24(position);
    case 10:
        return static_cast<uint32_t>(bytes.read_uint16(position)) * 4u;
    case 11:
        return bytes.read_int24(position);
    case 12:
        return static_cast<int32_t>(bytes.read_int16(position)) * 64;
    case 14:
        return static_cast<uint32_t>(bytes.read_uint16(position)) * 256u;
    case 15:
        return static_cast<float>(bytes.read_int16(position)) / 10.0f;
    default:
        return bytes.read_uint16(position);
    }
}

Value WirelessDataPacket::readValue(uint32_t position) const
{
    return Value(WirelessTypes::dataTypeToValueType(m_dataType), readStored(position));
}

void WirelessDataPacket::addDataPoint(DataSweep::ChannelData& points, uint8_t channelNumber, uint32_t channelIndex,
                                      uint32_t sweepIndex, WirelessChannel::ChannelId channelId) const
{
    // channelIndex counts enabled channels from 0 and is not the channel number. With data at 14,
    // two-byte values and 6-byte sweeps, index 2 of sweep 1 lies at 14 + 6 + 4 = 24.
    const uint32_t position =
        m_channelDataOffset + sweepIndex * m_sweepSize + channelIndex * WirelessTypes::dataTypeSize(m_dataType);
    points.emplace_back(channelId, channelNumber, WirelessTypes::dataTypeToValueType(m_dataType), readStored(position));
}

WirelessChannel::ChannelId WirelessDataPacket::getMathChannelId(uint8_t algorithmId, uint8_t channelNumber)
{
    if (channelNumber < 1 || channelNumber > 16)
        throw Error("Invalid channel number");
    if (algorithmId >= mathChannelBase.size())
        throw Error("Invalid Algorithm Id");
    // Relies on each algorithm's sixteen ids being consecutive: algorithm 1 with channel 3 gives
    // channel_1_peakToPeak + 2.
    return mathChannelBase[algorithmId] + channelNumber - 1;
}

bool WirelessDataPacket::timestampWithinRange(const Timestamp& time)
{
    const uint64_t now = Utils::getCurrentSystemTime();
    // There is no lower limit, so old times pass. Adding the hour to the host's clock, instead of
    // subtracting the clock from the time, keeps past times from wrapping around as unsigned
    // values.
    return time.nanoseconds() < now + oneHourNs;
}

WirelessDataPacket::ChannelDataHeader WirelessDataPacket::readHeader_v1(const ByteStream& payload)
{
    ChannelDataHeader header;
    header.mode = payload.read_uint8(0);
    header.channels = ChannelMask(payload.read_uint8(1));
    header.sampleRateCode = payload.read_uint8(2);
    header.dataType = payload.read_uint8(3);
    header.tick = payload.read_uint16(4);
    return header;
}

WirelessDataPacket::ChannelDataHeader WirelessDataPacket::readHeader_v2(const ByteStream& payload)
{
    ChannelDataHeader header;
    header.channels = ChannelMask(payload.read_uint16(0));
    header.sampleRateCode = payload.read_uint8(2);
    const uint8_t packed = payload.read_uint8(3);
    header.mode = static_cast<uint8_t>(packed >> 4);
    header.dataType = static_cast<uint8_t>(packed & 0x0F);
    header.tick = payload.read_uint16(4);
    return header;
}

// Leaves mode at 0, as none is read from this layout.
WirelessDataPacket::ChannelDataHeader WirelessDataPacket::readHeader_aspp3(const ByteStream& payload)
{
    ChannelDataHeader header;
    header.channels = ChannelMask(payload.read_uint16(4));
    header.sampleRateCode = payload.read_uint8(6);
    header.dataType = payload.read_uint8(7);
    header.tick = payload.read_uint16(8);
    return header;
}

// Comes first in a constructor, because payload() and the sweep builders read what is stored here.
// Without keepNodeRssi the node RSSI becomes unknownRssi and passes into the sweeps as such.
void WirelessDataPacket::copyReceived(const WirelessPacket& packet, bool keepNodeRssi)
{
    asppVersion(packet.asppVersion());
    nodeAddress(packet.nodeAddress());
    deliveryStopFlags(packet.deliveryStopFlags());
    type(packet.type());
    baseRssi(packet.baseRssi());
    nodeRssi(keepNodeRssi ? packet.nodeRssi() : unknownRssi);
    frequency(packet.frequency());
    payload(packet.payload());
}

uint32_t WirelessDataPacket::sweepSizeOf(const ChannelDataHeader& header)
{
    return header.channels.count() * WirelessTypes::dataTypeSize(header.dataType);
}

bool WirelessDataPacket::holdsWholeSweeps(const ByteStream& payload, uint32_t headerBytes, uint32_t sweepSize)
{
    // The order matters: a mask with no channels gives size 0 and must be ruled out before the
    // remainder, and the length test keeps the subtraction from going below zero.
    return sweepSize != 0 && payload.size() > headerBytes && (payload.size() - headerBytes) % sweepSize == 0;
}

void WirelessDataPacket::decodeChannelData(const ChannelDataHeader& header, uint16_t headerBytes, SweepTime sweepTime,
                                           DataSweep::SamplingType samplingType)
{
    m_dataType = header.dataType;
    m_sweepSize = sweepSizeOf(header);
    m_channelDataOffset = headerBytes;

    uint64_t startTime = 0;
    if (sweepTime == SweepTime::carried)
        startTime = checkedTime(payload().read_uint32(6), payload().read_uint32(10));
    else if (sweepTime == SweepTime::carriedNanoseconds)
        startTime = checkedTime(payload().read_uint64(10));
    else
        startTime = Utils::getCurrentSystemTime();

    // Division drops a partial sweep at the end: 30 bytes with a 14-byte header and 6-byte sweeps
    // give 16 / 6 = 2. A sweep size of 0 leaves the count at one.
    m_sweepCount = 1;
    if (sweepTime != SweepTime::hostClock && m_sweepSize != 0)
        m_sweepCount = (payload().size() - headerBytes) / m_sweepSize;
    if (m_sweepCount == 0)
        throw Error("Invalid Packet");

    const SampleRate rate =
        SampleRate::fromWirelessSampleRate(static_cast<WirelessTypes::WirelessSampleRate>(header.sampleRateCode));
    SweepClock clock(rate, startTime);
    if (sweepTime == SweepTime::hostClockCountedBack)
        clock.reverse(m_sweepCount - 1);

    m_sweeps.reserve(m_sweepCount);
    for (uint32_t i = 0; i < m_sweepCount; ++i)
    {
        DataSweep sweep = makeSweep(header.channels, i, rate);
        // The cast makes the tick wrap: after 65535 comes 0.
        sweep.tick(static_cast<uint16_t>(header.tick + i));
        sweep.timestamp(Timestamp(clock.time(), Timestamp::EPOCH_UNIX));
        // Advanced after the timestamp is taken, so sweep 0 has the start time itself.
        clock.advance();
        sweep.samplingType(samplingType);
        m_sweeps.push_back(std::move(sweep));
    }
}

uint64_t WirelessDataPacket::checkedTime(uint64_t seconds, uint64_t nanoseconds)
{
    // 2 seconds and 500 nanoseconds become 2000000500.
    return checkedTime(seconds * nanosecondsPerSecond + nanoseconds);
}

uint64_t WirelessDataPacket::checkedTime(uint64_t nanoseconds)
{
    if (!timestampWithinRange(Timestamp(nanoseconds, Timestamp::EPOCH_UNIX)))
        throw Error("Timestamp is out of range");
    return nanoseconds;
}

DataSweep WirelessDataPacket::emptySweep() const
{
    DataSweep sweep;
    sweep.nodeAddress(nodeAddress());
    sweep.nodeRssi(nodeRssi());
    sweep.baseRssi(baseRssi());
    sweep.frequency(static_cast<uint32_t>(frequency()));
    return sweep;
}

DataSweep WirelessDataPacket::makeSweep(const ChannelMask& channels, uint32_t sweepIndex, const SampleRate& rate) const
{
    DataSweep sweep;
    sweep.nodeAddress(nodeAddress());
    sweep.nodeRssi(nodeRssi());
    sweep.baseRssi(baseRssi());
    sweep.frequency(static_cast<uint32_t>(frequency()));
    sweep.sampleRate(rate);
    sweep.calApplied(WirelessTypes::dataTypeInfo(m_dataType).calibrated);

    DataSweep::ChannelData& points = sweep.data();
    points.reserve(channels.count());
    const uint8_t last = channels.lastChEnabled();
    uint32_t index = 0;
    for (uint8_t channel = 1; channel <= last; ++channel)
    {
        if (!channels.enabled(channel))
            continue;
        // index grows for enabled channels only, because disabled ones take no room in the
        // payload: with channels 1 and 3 enabled, channel 3 is the second value. The channel
        // number also serves as the channel id.
        addDataPoint(points, channel, index++, sweepIndex, channel);
    }
    return sweep;
}

} // namespace vexa
