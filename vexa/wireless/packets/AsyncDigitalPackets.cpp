/*
 * Turns packets of digital events into one sweep per event. Both kinds start with a channel mask,
 * a tick and a reference time, and each event adds its own offset to that time and carries a word
 * of channel states. Events of the purely digital kind have a fixed size and are counted
 * beforehand; in the other kind values follow the state word, so the events must be walked to find
 * their number.
 */
#include "vexa/wireless/packets/AsyncDigitalPackets.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/WirelessTypes.h"

namespace vexa
{

namespace
{

constexpr uint16_t digitalEventsAt = 12;
constexpr uint16_t analogEventsAt = 13;
constexpr uint32_t eventBytes = 4;
constexpr uint32_t digitalDataType = 3;
constexpr uint64_t offsetUnitsPerSecond = 32768;
constexpr uint64_t nanosecondsPerSecond = 1'000'000'000ull;

// Offsets count 1/32768 of a second: 16384 adds 500,000,000 ns, and the largest, 65535, just under
// two seconds. Multiplying first keeps the fraction that an earlier division would cut off, and
// the product fits easily in 64 bits.
uint64_t eventTime(uint64_t reference, uint16_t offset)
{
    return reference + offset * nanosecondsPerSecond / offsetUnitsPerSecond;
}

} // namespace

AsyncDigitalPacket::AsyncDigitalPacket(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    channelDataOffset(digitalEventsAt);
    const ByteStream& bytes = payload();
    const ChannelMask channels(bytes.read_uint16(0));
    const uint16_t tick = bytes.read_uint16(2);
    const uint64_t reference = checkedTime(bytes.read_uint32(4), bytes.read_uint32(8));
    // The size test prevents the unsigned subtraction from wrapping. A 20-byte payload holds (20 -
    // 12) / 4 = 2 events.
    const uint32_t events = bytes.size() < digitalEventsAt ? 0 : (bytes.size() - digitalEventsAt) / eventBytes;
    dataType(digitalDataType);
    sweepSize(eventBytes);
    sweepCount(events);
    if (events == 0)
        throw Error("Invalid Packet");

    reserveSweeps(events);
    const uint8_t last = channels.lastChEnabled();
    for (uint32_t k = 0, at = digitalEventsAt; k < events; ++k, at += eventBytes)
    {
        const uint16_t states = bytes.read_uint16(at + 2);
        DataSweep sweep = emptySweep();
        // Later events have no tick of their own, so it is counted up from the packet's, wrapping
        // after 65535.
        sweep.tick(static_cast<uint16_t>(tick + k));
        sweep.timestamp(Timestamp(eventTime(reference, bytes.read_uint16(at)), Timestamp::EPOCH_UNIX));
        sweep.sampleRate(SampleRate(SampleRate::rateType_event, 0));
        sweep.samplingType(DataSweep::samplingType_asyncDigital);
        sweep.calApplied(true);
        // Bit n - 1 is the state of channel n, so 0x0005 means that channels 1 and 3 are on. Each
        // enabled channel gets a point, whether on or off.
        for (uint8_t n = 1; n <= last; ++n)
            if (channels.enabled(n))
                sweep.data().emplace_back(WirelessChannel::channel_digital_1 + n - 1, n, valueType_bool,
                                          ((states >> (n - 1)) & 1) != 0);
        addSweep(std::move(sweep));
    }
}

bool AsyncDigitalPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& bytes = packet.payload();
    if (bytes.size() < digitalEventsAt || !packet.deliveryStopFlags().flag0 || packet.type() != packetType_asyncDigital)
        return false;
    const uint32_t events = bytes.size() - digitalEventsAt;
    // Insists on whole events, where the constructor's division would quietly drop a partial one.
    return events != 0 && events % eventBytes == 0;
}

// The type byte at offset 2 moves the tick to 3, the time to 5 and the first event to 13. One
// type, and so one value width, holds for the whole packet.
AsyncDigitalAnalogPacket::AsyncDigitalAnalogPacket(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    channelDataOffset(analogEventsAt);
    const ByteStream& bytes = payload();
    const ChannelMask channels(bytes.read_uint16(0));
    const uint8_t type = bytes.read_uint8(2);
    const uint16_t tick = bytes.read_uint16(3);
    const uint64_t reference = checkedTime(bytes.read_uint32(5), bytes.read_uint32(9));
    dataType(type);
    if (bytes.size() <= analogEventsAt)
        throw Error("Invalid Packet");

    const uint32_t width = WirelessTypes::dataTypeSize(type);
    const ValueType valueType = WirelessTypes::dataTypeToValueType(type);
    const bool calibrated = type == 2 || type == 15;
    const uint8_t last = channels.lastChEnabled();
    uint32_t at = analogEventsAt;
    // Each turn consumes at least the four bytes of offset and states, so the loop ends even if no
    // channel has a value.
    for (uint32_t k = 0; at < bytes.size(); ++k)
    {
        const uint64_t time = eventTime(reference, bytes.read_uint16(at));
        const uint16_t states = bytes.read_uint16(at + 2);
        at += eventBytes;
        DataSweep sweep = emptySweep();
        sweep.tick(static_cast<uint16_t>(tick + k));
        sweep.timestamp(Timestamp(time, Timestamp::EPOCH_UNIX));
        sweep.sampleRate(SampleRate(SampleRate::rateType_event, 0));
        sweep.samplingType(DataSweep::samplingType_asyncDigitalAnalog);
        sweep.calApplied(calibrated);
        for (uint8_t n = 1; n <= last; ++n)
        {
            // Only channels both enabled and set in the states have a value in the event, and a
            // skipped channel must not move the position. With mask 0x0007, states 0x0005 and
            // four-byte values, the event takes 4 + 2 * 4 = 12 bytes.
            if (!channels.enabled(n) || ((states >> (n - 1)) & 1) == 0)
                continue;
            // Out of range when the event is cut short: the whole packet goes.
            sweep.data().emplace_back(n, n, valueType, readStored(at));
            at += width;
        }
        addSweep(std::move(sweep));
    }
    // Set only now, because the number of events is not known until the last one has been read.
    sweepCount(static_cast<uint32_t>(sweeps().size()));
    if (sweeps().empty())
        throw Error("Invalid Packet");
}

// The 13 bytes required cover the header alone; a packet without events passes here and is refused
// by the constructor.
bool AsyncDigitalAnalogPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& bytes = packet.payload();
    if (bytes.size() <= 12 || !packet.deliveryStopFlags().flag0)
        return false;
    const uint8_t type = bytes.read_uint8(2);
    if (type < 1 || type > 15 || packet.type() != packetType_asyncDigitalAnalog)
        return false;
    return ChannelMask(bytes.read_uint16(0)).count() > 0;
}

} // namespace vexa
