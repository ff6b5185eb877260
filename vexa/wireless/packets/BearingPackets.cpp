/*
 * Turns two kinds of bearing payload, both with their readings after a 13-byte header, into sweeps
 * of channel points. Each static check looks at the stop flag, type and size without decoding; the
 * constructors do not call it, so it belongs before construction. A constructor first copies the
 * packet in and then reads from its own payload. The calibrated form walks fixed-size sweeps and
 * scales each reading through a table, while the raw form builds a single sweep whose channels
 * depend on the layout byte.
 */
#include "vexa/wireless/packets/BearingPackets.h"

#include "vexa/core/Error.h"

#include <array>

namespace vexa
{

namespace
{

constexpr uint32_t sweepsAt = 13;
// Fourteen 16-bit readings and a final single byte: 14 * 2 + 1.
constexpr uint32_t calibratedSweepBytes = 29;
// The header and one whole sweep: 13 + 29.
constexpr uint32_t calibratedMinimum = 42;
// Exact payload sizes, indexed by layout: 13 + 2 + 24 * 2 + 3 * 4 = 75, 13 + 36 * 2 = 85 and 13 +
// 8 * 2 + 3 * 4 = 41. A new layout needs an entry here and its own branch in the constructor,
// whose last else takes every layout other than 0 and 1.
constexpr std::array<uint32_t, 3> rawLayoutBytes{75, 85, 41};

// How a calibrated reading is turned into its value.
enum class Scale : uint8_t
{
    none,
    times10,
    thousandths,
    signedByte,
};

// Indexed by position in the sweep: entry i belongs to channel 126 + i and is read at offset 2 *
// i. The one-byte reading has to stay last, because that offset assumes two bytes for everything
// before it.
constexpr std::array<Scale, 15> calibratedScales{
    Scale::none,        Scale::none,        Scale::times10,     Scale::none,        Scale::none,
    Scale::none,        Scale::thousandths, Scale::thousandths, Scale::thousandths, Scale::thousandths,
    Scale::thousandths, Scale::thousandths, Scale::none,        Scale::none,        Scale::signedByte};

constexpr WirelessChannel::ChannelId firstCalibratedChannel = 126;
constexpr WirelessChannel::ChannelId firstMagnetometerChannel = 34;
constexpr WirelessChannel::ChannelId firstStrainChannel = 62;
constexpr WirelessChannel::ChannelId firstAccelerometerChannel = 98;

struct Header
{
    SampleRate rate;
    uint16_t tick;
    uint64_t time;
};

// The rate code is at byte 2, the tick at 3 and the time in two 32-bit words at 5 and 9, which the
// passed function turns into one value.
Header readHeader(const WirelessDataPacket& packet, uint64_t (*checked)(uint64_t, uint64_t))
{
    const ByteStream& bytes = packet.payload();
    return {SampleRate::fromWirelessSampleRate(static_cast<WirelessTypes::WirelessSampleRate>(bytes.read_uint8(2))),
            bytes.read_uint16(3), checked(bytes.read_uint32(5), bytes.read_uint32(9))};
}

} // namespace

QeltBearing_CalPacket::QeltBearing_CalPacket(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    channelDataOffset(0);
    const ByteStream& bytes = payload();
    const Header header = readHeader(*this, &checkedTime);
    // The size test keeps the subtraction from wrapping on a short payload. Bytes after the last
    // whole sweep are ignored: 80 bytes give (80 - 13) / 29 = 2 sweeps and leave 9 unread.
    const uint32_t count = bytes.size() < sweepsAt ? 0 : (bytes.size() - sweepsAt) / calibratedSweepBytes;
    sweepSize(calibratedSweepBytes);
    sweepCount(count);
    if (count == 0)
        throw Error("Invalid Packet");
    reserveSweeps(count);

    SweepClock clock(header.rate, header.time);
    for (uint32_t k = 0; k < count; ++k)
    {
        DataSweep sweep = emptySweep();
        // Only the first sweep's tick is in the packet; later ones are counted up and wrap from
        // 65535 to 0.
        sweep.tick(static_cast<uint16_t>(header.tick + k));
        // Read before the clock advances, so the first sweep gets the header's own time.
        sweep.timestamp(Timestamp(clock.time(), Timestamp::EPOCH_UNIX));
        clock.advance();
        sweep.sampleRate(header.rate);
        sweep.samplingType(DataSweep::samplingType_sync);
        sweep.calApplied(true);
        DataSweep::ChannelData& points = sweep.data();
        points.reserve(calibratedScales.size());
        const uint32_t base = sweepsAt + k * calibratedSweepBytes;
        for (uint8_t i = 0; i < calibratedScales.size(); ++i)
        {
            const WirelessChannel::ChannelId id = firstCalibratedChannel + i;
            const uint8_t number = static_cast<uint8_t>(i + 1);
            const uint32_t at = base + 2u * i;
            switch (calibratedScales[i])
            {
            case Scale::none:
                points.emplace_back(id, number, valueType_int16, bytes.read_int16(at));
                break;
            case Scale::times10:
                // A float, since ten times a 16-bit reading can leave the 16-bit range: 4000
                // becomes 40000.
                points.emplace_back(id, number, valueType_float, static_cast<float>(bytes.read_int16(at) * 10.0));
                break;
            case Scale::thousandths:
                points.emplace_back(id, number, valueType_float, static_cast<float>(bytes.read_int16(at) / 1000.0));
                break;
            case Scale::signedByte:
                // The step through int8_t keeps the sign: 0xFF becomes -1, not 255.
                points.emplace_back(id, number, valueType_int16,
                                    static_cast<int16_t>(static_cast<int8_t>(bytes.read_uint8(at))));
                break;
            }
        }
        addSweep(std::move(sweep));
    }
}

bool QeltBearing_CalPacket::integrityCheck(const WirelessPacket& packet)
{
    return packet.deliveryStopFlags().flag0 && packet.type() == packetType_QeltBearing_cal &&
           packet.payload().size() >= calibratedMinimum;
}

QeltBearing_RawPacket::QeltBearing_RawPacket(const WirelessPacket& packet)
{
    copyReceived(packet, true);
    channelDataOffset(0);
    const ByteStream& bytes = payload();
    const uint8_t layout = bytes.read_uint8(0);
    if (layout >= rawLayoutBytes.size())
        return; // no sweep
    const Header header = readHeader(*this, &checkedTime);

    DataSweep sweep = emptySweep();
    sweep.tick(header.tick);
    sweep.timestamp(Timestamp(header.time, Timestamp::EPOCH_UNIX));
    sweep.sampleRate(header.rate);
    sweep.samplingType(DataSweep::samplingType_sync);
    sweep.calApplied(true);
    DataSweep::ChannelData& points = sweep.data();
    // Shared by both lambdas and the magnetometer loop, so numbering runs on through the sweep: in
    // layout 0 the magnetometers take 1 to 24 and the floats 25 to 27.
    uint8_t number = 1;
    const auto addFloats = [&](WirelessChannel::ChannelId first, uint32_t at)
    {
        for (uint32_t i = 0; i < 3; ++i, at += 4)
            points.emplace_back(first + i, number++, valueType_float, bytes.read_float(at));
    };
    const auto addWords = [&](WirelessChannel::ChannelId first, uint32_t count)
    {
        for (uint32_t i = 0, at = sweepsAt; i < count; ++i, at += 2)
            points.emplace_back(first + i, number++, valueType_uint16, bytes.read_uint16(at));
    };

    if (layout == 0)
    {
        m_magnetometerScale = static_cast<float>(bytes.read_uint16(sweepsAt));
        // Every reading divided by a zero scale would be infinite or not a number.
        if (m_magnetometerScale == 0)
            throw Error("Invalid Packet");
        points.reserve(27);
        // The 24 readings start after the scale word and end at byte 63, where the floats begin.
        // With a scale of 150 a raw -300 becomes -2.0.
        for (uint32_t i = 0, at = 15; i < 24; ++i, at += 2)
            points.emplace_back(firstMagnetometerChannel + i, number++, valueType_float,
                                static_cast<float>(bytes.read_int16(at)) / m_magnetometerScale);
        addFloats(58, 63);
    }
    else if (layout == 1)
    {
        points.reserve(36);
        addWords(firstStrainChannel, 36);
    }
    else
    {
        points.reserve(11);
        addWords(firstAccelerometerChannel, 8);
        addFloats(106, 29);
    }
    sweepCount(1);
    addSweep(std::move(sweep));
}

bool QeltBearing_RawPacket::integrityCheck(const WirelessPacket& packet)
{
    const ByteStream& bytes = packet.payload();
    if (!packet.deliveryStopFlags().flag0 || packet.type() != packetType_QeltBearing_raw || bytes.size() <= 3)
        return false;
    const uint8_t layout = bytes.read_uint8(0);
    // The range test has to come first because it guards the array index.
    return layout < rawLayoutBytes.size() && bytes.size() == rawLayoutBytes[layout];
}

} // namespace vexa
