/*
 * Turns angle-strain and roller packets into sweeps. The angle-strain constructor copies the
 * packet, reads the mode byte and picks a decoder; both decoders gather angles, either listed or
 * computed by angleRange(), and pass each reading to appendReading(). That checks the angle and
 * makes it part of the channel's name and properties. The integrity checks test type, flag and
 * size, and leave modes and counts to the decoders.
 */
#include "vexa/wireless/packets/AngleStrainPackets.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"

#include <cmath>
#include <cstdio>

namespace vexa
{

namespace
{

constexpr uint8_t modeList = 0;
constexpr uint8_t modeRange = 1;
constexpr uint8_t modeTimedList = 16;
constexpr uint8_t modeTimedRange = 17;
constexpr uint32_t floatDataType = 2;
constexpr uint32_t rollerBytes = 5;
constexpr uint32_t rollerSeconds = 900;

// fmod keeps the sign of its first argument, so negative angles need the extra turn: 725 gives 5,
// 360 gives 0 and -30 gives 330. Not-a-number passes through unchanged.
float wrapped(float degrees)
{
    float angle = std::fmod(degrees, 360.0f);
    if (angle < 0)
        angle += 360.0f;
    return angle;
}

} // namespace

void checkAngle(float degrees)
{
    // Negated because every comparison with not-a-number is false; testing for below 0 or above
    // 360 would let it through.
    if (!(degrees >= 0.0f && degrees <= 360.0f))
        throw Error("Angle is out of range");
}

// Angles that agree to two decimals get the same name: 45.001 and 45.004 both end in
// "_angle45.00".
std::string angleName(WirelessChannel::ChannelId channel, float degrees)
{
    char text[32];
    std::snprintf(text, sizeof text, "_angle%.2f", static_cast<double>(degrees));
    return WirelessChannel::channelName(channel) + text;
}

// Both ends are included, so the step divides by count - 1, and a count of 1 must leave before
// that. Four angles from 300 to 60: the end becomes 420, the step is 40, and the result is 300,
// 340, 20, 60. Five angles from 0 to 360 give 0, 90, 180, 270 and 0 again.
std::vector<float> RawAngleStrainPacket::angleRange(uint8_t count, float lower, float upper)
{
    std::vector<float> angles;
    if (count < 2)
        return angles;
    const float start = wrapped(lower);
    float end = wrapped(upper);
    if (end <= start)
        end += 360.0f;
    const float step = (end - start) / static_cast<float>(count - 1);
    angles.reserve(count);
    for (uint8_t i = 0; i < count; ++i)
        angles.push_back(wrapped(static_cast<float>(i) * step + start));
    return angles;
}

std::string RawAngleStrainPacket::angleChannelName(float angle)
{
    return angleName(WirelessChannel::channel_rawAngleStrain, angle);
}

// The copy comes first because everything after it reads payload(). A mode other than 16 and 17
// goes to the first-generation decoder, unknown ones included.
RawAngleStrainPacket::RawAngleStrainPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    dataType(floatDataType);
    const uint8_t mode = payload().read_uint8(0);
    if (mode == modeTimedList || mode == modeTimedRange)
        decodeSecondGeneration();
    else
        decodeFirstGeneration();
}

namespace
{

// An angle out of range throws and so ends the construction of the whole packet. The lambda holds
// the angle by value, because the name may be asked for after this call has returned. The property
// keeps the unrounded angle.
void appendReading(DataSweep::ChannelData& points, uint8_t index, float angle, float reading)
{
    checkAngle(angle);
    points.emplace_back(
        WirelessChannel::channel_rawAngleStrain, index,
        [angle] { return RawAngleStrainPacket::angleChannelName(angle); }, valueType_float, reading,
        ChannelProperties{{channelPropertyId_angle, Value(angle)}});
}

} // namespace

// Mode, rate and tick fill the first four bytes. A list then has its count at 4 and pairs of angle
// and reading, eight bytes each, from 5. A range has its ends at 4 and 8, its count at 12 and bare
// readings from 13. No time is sent, so the host clock supplies it.
void RawAngleStrainPacket::decodeFirstGeneration()
{
    const ByteStream& bytes = payload();
    const uint8_t mode = bytes.read_uint8(0);
    const SampleRate rate =
        SampleRate::fromWirelessSampleRate(static_cast<WirelessTypes::WirelessSampleRate>(bytes.read_uint8(1)));
    DataSweep sweep = emptySweep();
    sweep.tick(bytes.read_uint16(2));
    sweep.sampleRate(rate);
    sweep.samplingType(DataSweep::samplingType_nonSync);
    sweep.timestamp(Timestamp(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX));
    sweep.calApplied(true);
    DataSweep::ChannelData& points = sweep.data();
    // With another mode, or a range of fewer than two angles, the sweep is still added but holds
    // no points.
    if (mode == modeList)
    {
        const uint8_t count = bytes.read_uint8(4);
        points.reserve(count);
        for (uint32_t i = 0, at = 5; i < count; ++i, at += 8)
            appendReading(points, static_cast<uint8_t>(i), bytes.read_float(at), bytes.read_float(at + 4));
    }
    else if (mode == modeRange)
    {
        const std::vector<float> angles = angleRange(bytes.read_uint8(12), bytes.read_float(4), bytes.read_float(8));
        points.reserve(angles.size());
        for (uint32_t i = 0, at = 13; i < angles.size(); ++i, at += 4)
            appendReading(points, static_cast<uint8_t>(i), angles[i], bytes.read_float(at));
    }
    addSweep(std::move(sweep));
    sweepCount(1);
}

// The angles are sent once and serve every sweep; after them come readings only. The time is at
// offset 4. A list has its count at 12 and angles from 13, so three angles make a header of 25
// bytes. A range has its ends at 12 and 16, its count at 20 and a header of 21.
void RawAngleStrainPacket::decodeSecondGeneration()
{
    const ByteStream& bytes = payload();
    const uint8_t mode = bytes.read_uint8(0);
    const SampleRate rate =
        SampleRate::fromWirelessSampleRate(static_cast<WirelessTypes::WirelessSampleRate>(bytes.read_uint8(1)));
    const uint16_t tick = bytes.read_uint16(2);
    const uint64_t start = checkedTime(bytes.read_uint64(4));

    std::vector<float> angles;
    uint32_t headerBytes = 0;
    if (mode == modeTimedList)
    {
        const uint8_t count = bytes.read_uint8(12);
        angles.reserve(count);
        for (uint32_t i = 0, at = 13; i < count; ++i, at += 4)
            angles.push_back(bytes.read_float(at));
        headerBytes = 13 + 4u * count;
    }
    else
    {
        angles = angleRange(bytes.read_uint8(20), bytes.read_float(12), bytes.read_float(16));
        headerBytes = 21;
    }

    const uint32_t size = 4u * static_cast<uint32_t>(angles.size());
    uint32_t count = 1;
    // Without angles the division would be by zero, so the count stays at one empty sweep. Testing
    // the size first keeps the unsigned subtraction from wrapping. Bytes short of a full sweep are
    // dropped: 50 bytes with a 25-byte header and three angles give 25 / 12 = 2 sweeps.
    if (size != 0)
        count = bytes.size() < headerBytes ? 0 : (bytes.size() - headerBytes) / size;
    if (count == 0 && mode == modeTimedList)
        throw Error("Invalid Packet");
    sweepSize(size);
    sweepCount(count);
    channelDataOffset(static_cast<uint16_t>(headerBytes));
    reserveSweeps(count);

    SweepClock clock(rate, start);
    // Runs on across all sweeps and is not reset, since their readings follow one another without
    // gaps.
    uint32_t at = headerBytes;
    for (uint32_t k = 0; k < count; ++k)
    {
        DataSweep sweep = emptySweep();
        sweep.tick(static_cast<uint16_t>(tick + k));
        sweep.timestamp(Timestamp(clock.time(), Timestamp::EPOCH_UNIX));
        // Advanced after the time is taken, so the first sweep bears the time in the packet.
        clock.advance();
        sweep.sampleRate(rate);
        sweep.samplingType(DataSweep::samplingType_sync);
        sweep.calApplied(true);
        DataSweep::ChannelData& points = sweep.data();
        points.reserve(angles.size());
        for (uint32_t i = 0; i < angles.size(); ++i, at += 4)
            appendReading(points, static_cast<uint8_t>(i), angles[i], bytes.read_float(at));
        addSweep(std::move(sweep));
    }
}

// Thirteen bytes are enough to reach the count byte at offset 12, but the size is not compared
// with that count.
bool RawAngleStrainPacket::integrityCheck(const WirelessPacket& packet)
{
    return packet.payload().size() > 12 && packet.deliveryStopFlags().flag0 &&
           packet.type() == packetType_rawAngleStrain;
}

RollerPacket::RollerPacket(const WirelessPacket& packet)
{
    copyReceived(packet, false);
    const ByteStream& bytes = payload();
    DataSweep sweep = emptySweep();
    sweep.tick(bytes.read_uint16(0));
    sweep.sampleRate(SampleRate(SampleRate::rateType_seconds, rollerSeconds));
    sweep.samplingType(DataSweep::samplingType_nonSync);
    sweep.timestamp(Timestamp(Utils::getCurrentSystemTime(), Timestamp::EPOCH_UNIX));
    sweep.calApplied(true);
    sweep.data().emplace_back(WirelessChannel::channel_1, 1, valueType_uint16, bytes.read_uint16(2));
    // The cast to int8_t restores the sign before widening: 0xFF becomes -1, where a direct
    // conversion would give 255.
    sweep.data().emplace_back(WirelessChannel::ChannelId{2}, 2, valueType_int16,
                              static_cast<int16_t>(static_cast<int8_t>(bytes.read_uint8(4))));
    addSweep(std::move(sweep));
    sweepCount(1);
}

// The exact size keeps the constructor's fixed offsets, 0 to 4, within the payload.
bool RollerPacket::integrityCheck(const WirelessPacket& packet)
{
    return packet.payload().size() == rollerBytes && packet.deliveryStopFlags().flag0 &&
           packet.type() == packetType_roller;
}

} // namespace vexa
