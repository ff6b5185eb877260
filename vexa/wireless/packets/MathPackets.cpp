/*
 * Decodes and checks derived channel values for four packet classes that differ only in a small
 * layout record and the packet type. A payload holds a rate word, a tick, an optional time, a list
 * of algorithm and channel mask entries, and then the values. The entry list fixes the size and
 * order of a sweep, so it is read before any value. The check works from the same offsets but is
 * not called by the decoder, so it has to be run beforehand.
 */
#include "vexa/wireless/packets/MathPackets.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessTypes.h"

#include <map>

namespace vexa
{

namespace
{

constexpr MathLayout ldc{1, false};
constexpr MathLayout sync{1, true};
constexpr MathLayout ldc_aspp3{5, false};
constexpr MathLayout sync_aspp3{5, true};

constexpr uint32_t hertzBit = 0x80000000u;
constexpr uint32_t valueBytes = 4;

// Three bytes in the payload: the algorithm id, then a 16-bit mask of source channels.
struct Entry
{
    uint8_t algorithm;
    ChannelMask channels;
};

// Where the entry count sits: after the rate word, the tick and, when timed, the 64-bit time.
uint32_t entryCountAt(const MathLayout& layout)
{
    // The 6 is a 4-byte rate word and a 2-byte tick. The count therefore sits at 7 or 15 in the
    // first framing and at 11 or 19 in the third.
    return layout.rateAt + 6 + (layout.timed ? 8 : 0);
}

std::vector<Entry> readEntries(const ByteStream& payload, uint32_t countAt)
{
    const uint8_t count = payload.read_uint8(countAt);
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t i = 0, at = countAt + 1; i < count; ++i, at += 3)
        entries.push_back({payload.read_uint8(at), ChannelMask(payload.read_uint16(at + 1))});
    return entries;
}

// What a math value carries: the channel it came from and the algorithm. The same few pairs recur in every
// packet, so each thread makes each map once and its points share it.
SharedChannelProperties mathProperties(uint8_t algorithm, uint8_t channel)
{
    thread_local std::map<uint16_t, SharedChannelProperties> made;
    // The key packs both bytes: algorithm 3 on channel 2 is 0x0302, and its mask is 1 << 1.
    // Channels count from 1; a 0 would make the shift below negative. A new key starts as a null
    // pointer, which triggers the single construction.
    SharedChannelProperties& properties = made[static_cast<uint16_t>(algorithm << 8 | channel)];
    if (!properties)
        properties = std::make_shared<const ChannelProperties>(ChannelProperties{
            {channelPropertyId_sourceChannels, Value(ChannelMask(static_cast<uint16_t>(1u << (channel - 1))))},
            {channelPropertyId_derivedAlgorithm, Value(algorithm)}});
    return properties;
}

} // namespace

SampleRate derivedRate(uint32_t word)
{
    // 0x8000000A is 10 hertz, while 0x0000000A is one sample every 10 seconds.
    if (word & hertzBit)
        return SampleRate(SampleRate::rateType_hertz, word & ~hertzBit);
    return SampleRate(SampleRate::rateType_seconds, word);
}

void MathDataPacket::decodeMath(const WirelessPacket& packet, const MathLayout& layout, bool keepNodeRssi)
{
    // Has to come first, because everything below reads this object's own payload rather than the
    // argument's.
    copyReceived(packet, keepNodeRssi);
    const ByteStream& bytes = payload();
    const SampleRate rate = derivedRate(bytes.read_uint32(layout.rateAt));
    const uint16_t tick = bytes.read_uint16(layout.rateAt + 4);
    const uint64_t start =
        layout.timed ? checkedTime(bytes.read_uint64(layout.rateAt + 6)) : Utils::getCurrentSystemTime();
    const uint32_t countAt = entryCountAt(layout);
    const std::vector<Entry> entries = readEntries(bytes, countAt);

    uint32_t valuesPerSweep = 0;
    for (const Entry& entry : entries)
        valuesPerSweep += entry.channels.count();
    // Values start after the count byte and the three-byte entries.
    const uint32_t first = countAt + 1 + 3 * static_cast<uint32_t>(entries.size());
    const uint32_t sweepBytes = valuesPerSweep * valueBytes;
    uint32_t sweeps = 1;
    // The guards prevent a division by zero when no channel is enabled and a wrapped subtraction
    // when the entries overrun the payload. With one entry of two channels at count offset 15,
    // first is 19 and a sweep is 8 bytes, so 35 bytes hold 2 sweeps.
    if (layout.timed)
        sweeps = sweepBytes == 0 || bytes.size() < first ? 0 : (bytes.size() - first) / sweepBytes;
    sweepSize(sweepBytes);
    sweepCount(sweeps);
    reserveSweeps(sweeps);

    SweepClock clock(rate, start);
    // Runs on through all sweeps and is not reset, as the values are contiguous.
    uint32_t at = first;
    for (uint32_t i = 0; i < sweeps; ++i)
    {
        DataSweep sweep = emptySweep();
        sweep.tick(static_cast<uint16_t>(tick + i));
        sweep.timestamp(Timestamp(clock.time(), Timestamp::EPOCH_UNIX));
        clock.advance();
        sweep.sampleRate(rate);
        sweep.samplingType(layout.timed ? DataSweep::samplingType_sync : DataSweep::samplingType_nonSync);
        sweep.calApplied(true);
        DataSweep::ChannelData& points = sweep.data();
        points.reserve(valuesPerSweep);
        // Values follow the entry order and, within an entry, rising channel numbers. A disabled
        // channel takes no bytes, so it must not move the read position.
        for (const Entry& entry : entries)
        {
            const uint8_t last = entry.channels.lastChEnabled();
            for (uint8_t channel = 1; channel <= last; ++channel)
            {
                if (!entry.channels.enabled(channel))
                    continue;
                const WirelessChannel::ChannelId id = getMathChannelId(entry.algorithm, channel);
                points.emplace_back(id, channel, valueType_float, bytes.read_float(at),
                                    mathProperties(entry.algorithm, channel));
                at += valueBytes;
            }
        }
        addSweep(std::move(sweep));
    }
}

bool MathDataPacket::checkMath(const WirelessPacket& packet, const MathLayout& layout, WirelessPacket::PacketType type)
{
    const ByteStream& bytes = packet.payload();
    const uint32_t countAt = entryCountAt(layout);
    // The count byte, three entry bytes and four value bytes make up the 8.
    const uint32_t minimum = countAt + 8; // one entry and one value
    if (bytes.size() < minimum || !packet.deliveryStopFlags().flag0 || packet.type() != type)
        return false;
    const uint32_t entries = bytes.read_uint8(countAt);
    const uint32_t first = countAt + 1 + 3 * entries;
    // Keeps the entry loop inside the payload and the subtraction for values from wrapping.
    if (first > bytes.size())
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0, at = countAt + 1; i < entries; ++i, at += 3)
        total += static_cast<uint64_t>(WirelessTypes::derivedChannelBytes(bytes.read_uint8(at))) *
                 ChannelMask(bytes.read_uint16(at + 1)).count(); // an unknown id throws: a failed check
    const uint64_t values = bytes.size() - first;
    // An empty entry list fails here too: its total is 0, yet the minimum size leaves at least 7
    // bytes after the count.
    if (!layout.timed)
        return values == total;
    // The zero test also protects the modulo. With 8 bytes per sweep, 16 value bytes pass and 20
    // do not.
    return total != 0 && values % total == 0;
}

LdcMathPacket::LdcMathPacket(const WirelessPacket& packet)
{
    decodeMath(packet, ldc, false);
}

bool LdcMathPacket::integrityCheck(const WirelessPacket& packet)
{
    return checkMath(packet, ldc, packetType_LDC_math);
}

SyncSamplingMathPacket::SyncSamplingMathPacket(const WirelessPacket& packet)
{
    decodeMath(packet, sync, true);
}

bool SyncSamplingMathPacket::integrityCheck(const WirelessPacket& packet)
{
    return checkMath(packet, sync, packetType_syncSampling_math);
}

LdcMathPacket_aspp3::LdcMathPacket_aspp3(const WirelessPacket& packet)
{
    decodeMath(packet, ldc_aspp3, false);
}

bool LdcMathPacket_aspp3::integrityCheck(const WirelessPacket& packet)
{
    // Same packet type as LdcMathPacket; only the offsets differ, so the caller must already know
    // the framing.
    return checkMath(packet, ldc_aspp3, packetType_LDC_math);
}

SyncSamplingMathPacket_aspp3::SyncSamplingMathPacket_aspp3(const WirelessPacket& packet)
{
    decodeMath(packet, sync_aspp3, true);
}

bool SyncSamplingMathPacket_aspp3::integrityCheck(const WirelessPacket& packet)
{
    return checkMath(packet, sync_aspp3, packetType_syncSampling_math);
}

} // namespace vexa
