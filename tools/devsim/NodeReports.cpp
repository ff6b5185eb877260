/*
 * Builds the packets of the report and special-sensor modes, filling them with values computed
 * from the sample index so that a receiver can recompute what it should have decoded.
 * reportSweepsPerPacket sizes a packet from the node's rate and sweepLayout; reportPacket then
 * picks the frame type from modeInfo and hands the payload to one writer per mode family. The byte
 * counts in sweepLayout and valueBytes must stay in step with what those writers and putValue
 * append. Nothing here keeps state: sample index, packet index and start time come from the
 * caller. encodeDamaged takes a finished frame and spoils it on purpose.
 */
#include "tools/devsim/NodeReports.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace devsim
{

namespace
{

using Mode = NodeSettings::Mode;

// In bytes. Only reportSweepsPerPacket applies this limit; the writers append whatever sweep count
// they are given, so a caller that passes more gets a longer payload.
constexpr std::size_t maxPayload = 96;
// Target for fast nodes: sweeps are grouped so that a packet covers about an eighth of a second.
constexpr double packetsPerSecond = 8;
constexpr std::uint32_t hertzBit = 0x80000000u;
constexpr std::uint8_t rmsAlgorithm = 0;
constexpr std::uint8_t meanAlgorithm = 4;
constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000ull;

struct ModeInfo
{
    Mode mode;
    std::uint8_t type;
    bool thirdForm;
};

// infoOf indexes this table by the enumerator's value and never compares the mode member, so the
// rows must stand in the order of NodeSettings::Mode, with none left out. A type may repeat: both
// angle-strain modes share 0xA3 and both shm modes 0xA0.
constexpr std::array<ModeInfo, 19> modeInfo{{
    {Mode::ldc, 0x04, false},        {Mode::ldc2, 0x14, true},        {Mode::sync, 0x0A, false},
    {Mode::sync2, 0x1A, true},       {Mode::buffered, 0x0D, false},   {Mode::buffered2, 0x1D, false},
    {Mode::math, 0x15, true},        {Mode::syncmath, 0x1B, true},    {Mode::diagnostic, 0x11, true},
    {Mode::beaconecho, 0x10, true},  {Mode::anglestrain, 0xA3, true}, {Mode::anglestrain2, 0xA3, true},
    {Mode::roller, 0xA4, false},     {Mode::digital, 0x0E, false},    {Mode::digitalanalog, 0x0F, false},
    {Mode::shm, 0xA0, false},        {Mode::shm2, 0xA0, true},        {Mode::bearing, 0xA1, false},
    {Mode::bearingraw, 0xA2, false},
}};

// There is no bounds check: the mode must be one of the enumerators the table has a row for.
const ModeInfo& infoOf(Mode mode)
{
    return modeInfo[static_cast<std::size_t>(mode)];
}

// Must agree with the number of bytes putValue appends for the same type, because sweepLayout uses
// it to work out how many sweeps fit.
std::size_t valueBytes(std::uint8_t dataType)
{
    switch (dataType)
    {
    case 2:
    case 4:
    case 8:
        return 4;
    case 9:
    case 11:
    case 13:
        return 3;
    default:
        return 2;
    }
}

// The time is computed from the start on each call rather than by adding up periods, so rounding
// does not accumulate over a long run. The result is nanoseconds since the system clock's epoch,
// cut to that clock's own resolution.
std::uint64_t nanosecondsAt(const SweepTimes& times, std::uint64_t sample)
{
    const auto time = times.start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        times.period * static_cast<std::int64_t>(sample));
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

void putSecondsAndNanoseconds(Bytes& out, std::uint64_t ns)
{
    putU32(out, static_cast<std::uint32_t>(ns / nanosecondsPerSecond));
    putU32(out, static_cast<std::uint32_t>(ns % nanosecondsPerSecond));
}

// The derived-rate word of the node's rate: hertz with the top bit, else seconds between samples.
std::uint32_t derivedRateWord(const NodeSettings& settings)
{
    // At 1 or more the value is a rate in hertz; below that it is taken as the negated number of
    // seconds between samples. So 2 gives 0x80000002, and -60 gives 60 with the top bit clear.
    const double perSecond = samplesPerSecondOfCode(settings.sampleRate);
    if (perSecond >= 1)
        return hertzBit | static_cast<std::uint32_t>(perSecond);
    return static_cast<std::uint32_t>(-perSecond);
}

// Channel 2 at k = 1234 gives 2234. Even channel 16 peaks at 16999, so the value fits a 16-bit
// word and is exact as a float.
std::uint16_t channelValue(unsigned channel, std::uint64_t k)
{
    return static_cast<std::uint16_t>(channel * 1000 + k % 1000);
}

// The header is 22 bytes when timed, or 26 in the third framing with its four extra leading zeros;
// sweepLayout relies on both figures.
void mathPayload(Bytes& out, const NodeSettings& settings, std::uint64_t first, std::size_t sweeps,
                 const SweepTimes& times, bool timed, bool third)
{
    out.insert(out.end(), third ? 5 : 1, 0);
    putU32(out, derivedRateWord(settings));
    // The tick is the low 16 bits of the sample index, so it wraps to 0 after 65535.
    putU16(out, static_cast<std::uint16_t>(first));
    if (timed)
        putU64(out, nanosecondsAt(times, first));
    // Two entries follow, each an algorithm byte and a channel mask. Their order and masks fix the
    // sweep below: two rms floats for channels 1 and 2, then one mean float for channel 1, 12
    // bytes in all.
    out.push_back(2);
    out.push_back(rmsAlgorithm);
    putU16(out, 0x0003);
    out.push_back(meanAlgorithm);
    putU16(out, 0x0001);
    for (std::size_t s = 0; s < sweeps; ++s)
    {
        const std::uint64_t k = first + s;
        putFloat(out, static_cast<float>(channelValue(1, k)));
        putFloat(out, static_cast<float>(channelValue(2, k)));
        putFloat(out, static_cast<float>(channelValue(1, k)) + 1.0f);
    }
}

void diagnosticPayload(Bytes& out, const SweepTimes& times, std::uint64_t k)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(times.period).count();
    // A period under a second truncates to 0 and is raised to 1; a very long one stops at 65535
    // instead of wrapping.
    putU16(out, static_cast<std::uint16_t>(std::clamp<std::int64_t>(seconds, 1, 65535)));
    // Runs from 1 to 65535 and is never 0: k = 65534 gives 65535, and k = 65535 gives 1 again.
    putU16(out, static_cast<std::uint16_t>(k % 65535 + 1));
    const auto item = [&out](std::uint8_t id, const Bytes& value)
    {
        // The length counts the id byte as well as the value, so a four-word item of 16 bytes is
        // announced as 17.
        out.push_back(static_cast<std::uint8_t>(value.size() + 1));
        out.push_back(id);
        out.insert(out.end(), value.begin(), value.end());
    };
    const auto words = [](std::initializer_list<std::uint32_t> values)
    {
        Bytes bytes;
        for (std::uint32_t value : values)
            putU32(bytes, value);
        return bytes;
    };
    item(0, {2});
    item(1, words({11, 12, 13, 14}));
    item(2, {static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k)});
    item(3, {0});
    item(4, words({static_cast<std::uint32_t>(k), 4}));
    item(5, words({51, 52, 53}));
    item(6, words({0}));
    item(7, {0, 7});
    item(8, {1});
    // 0xF6 is -10 as a signed byte. Items 11 and 12 are signed words in hundredths: 0xFC18 is
    // -1000, or -10.00, and 0x1F40 is 8000, or 80.00.
    item(9, {0xF6});
    item(10, words({101, 102, 103}));
    item(11, {0xFC, 0x18});
    item(12, {0x1F, 0x40});
}

constexpr std::array<float, 4> angles{0, 90, 180, 270};

void angleStrainPayload(Bytes& out, const NodeSettings& settings, std::uint64_t first, std::size_t sweeps,
                        const SweepTimes& times, bool timed, std::uint64_t packetIndex)
{
    // The form alternates by packet index, not by sample index: with four sweeps to a packet the
    // first sample would stay a multiple of four and the range form would not appear.
    const bool list = packetIndex % 2 == 0;
    // Gives 0 or 1 for the untimed list and range forms, 16 or 17 for the timed ones.
    out.push_back(static_cast<std::uint8_t>((timed ? 16 : 0) + (list ? 0 : 1)));
    out.push_back(settings.sampleRate);
    putU16(out, static_cast<std::uint16_t>(first));
    if (timed)
        putU64(out, nanosecondsAt(times, first));
    const auto reading = [](std::size_t i, std::uint64_t k) { return static_cast<float>((i + 1) * 1000 + k % 1000); };
    // Only the untimed list pairs each angle with its reading; the other forms send the angles
    // first and the readings after them, which is why this branch returns early.
    if (!timed && list)
    {
        out.push_back(static_cast<std::uint8_t>(angles.size()));
        for (std::size_t i = 0; i < angles.size(); ++i)
        {
            putFloat(out, angles[i]);
            putFloat(out, reading(i, first));
        }
        return;
    }
    if (list)
    {
        out.push_back(static_cast<std::uint8_t>(angles.size()));
        for (float angle : angles)
            putFloat(out, angle);
    }
    else
    {
        // The range form names just the first and last angle and the count, leaving the receiver
        // to space the angles evenly: 0, 270 and 4 give steps of 90.
        putFloat(out, angles.front());
        putFloat(out, angles.back());
        out.push_back(static_cast<std::uint8_t>(angles.size()));
    }
    // The untimed form has room for one sweep only, so the sweep count is ignored there.
    for (std::size_t s = 0; s < (timed ? sweeps : 1); ++s)
        for (std::size_t i = 0; i < angles.size(); ++i)
            putFloat(out, reading(i, first + s));
}

// At even k the odd channels are on, at odd k the even ones, so each channel toggles with every
// sample.
bool stateOf(unsigned channel, std::uint64_t k)
{
    return (k + channel) % 2 == 1;
}

// Bit 0 is channel 1. Channels missing from the node's mask stay 0 whatever stateOf says.
std::uint16_t statesOf(const NodeSettings& settings, std::uint64_t k)
{
    std::uint16_t states = 0;
    for (unsigned channel = 1; channel <= 16; ++channel)
        if ((settings.channels & (1u << (channel - 1))) && stateOf(channel, k))
            states = static_cast<std::uint16_t>(states | (1u << (channel - 1)));
    return states;
}

void eventsPayload(Bytes& out, const NodeSettings& settings, std::uint64_t first, std::size_t events,
                   const SweepTimes& times, bool analog)
{
    putU16(out, settings.channels);
    if (analog)
        out.push_back(settings.dataType);
    putU16(out, static_cast<std::uint16_t>(first));
    // The reference and the event times go through the same function, so the first event's offset
    // is exactly 0.
    const std::uint64_t reference = nanosecondsAt(times, first);
    putSecondsAndNanoseconds(out, reference);
    for (std::size_t e = 0; e < events; ++e)
    {
        const std::uint64_t k = first + e;
        // Offsets count 1/32768 s: an event half a second after the reference gives 16384. The
        // word wraps at two seconds, so a packet must span less; the sweep count from
        // reportSweepsPerPacket keeps it within about an eighth of a second.
        const std::uint64_t offset = (nanosecondsAt(times, k) - reference) * 32768 / nanosecondsPerSecond;
        putU16(out, static_cast<std::uint16_t>(offset));
        const std::uint16_t states = statesOf(settings, k);
        putU16(out, states);
        // Readings follow only for channels whose state is 1, in rising channel order, so an
        // event's length varies and the receiver needs the state word to split it.
        if (analog)
            for (unsigned channel = 1; channel <= 16; ++channel)
                if (states & (1u << (channel - 1)))
                    putValue(out, settings.dataType, channelValue(channel, k));
    }
}

void healthPayload(Bytes& out, const NodeSettings& settings, std::uint64_t k, bool secondLayout, std::uint32_t bins)
{
    const float degrees = static_cast<float>((k * 10) % 360);
    // Wraps after 100000 samples, which keeps the value below 25000, where a float holds quarters
    // exactly.
    const float damage = static_cast<float>(k % 100000) / 4.0f;
    if (secondLayout)
    {
        // The two layouts share a frame type but start differently, with 0 here and 0xA0 in the
        // other. They also swap the two bin words and give the angle in degrees here, in radians
        // there.
        out.push_back(0);
        out.push_back(settings.sampleRate);
        out.push_back(settings.sampleRate);
        putU32(out, static_cast<std::uint32_t>(k));
        putFloat(out, degrees);
        putFloat(out, damage);
        putU16(out, 100);
        putU16(out, 10);
    }
    else
    {
        out.push_back(0xA0);
        putU16(out, 0);
        putU16(out, 10);
        putU16(out, 100);
        putU16(out, static_cast<std::uint16_t>(k));
        putU32(out, static_cast<std::uint32_t>(k));
        putFloat(out, static_cast<float>(degrees * std::numbers::pi / 180.0));
        putFloat(out, damage);
    }
    for (std::uint32_t i = 0; i < bins; ++i)
        putU32(out, static_cast<std::uint32_t>(k + i));
}

// Writes 13 bytes, the header size sweepLayout gives for the bearing mode.
void bearingHeader(Bytes& out, const NodeSettings& settings, std::uint8_t layout, std::uint64_t first,
                   const SweepTimes& times)
{
    out.push_back(layout);
    out.push_back(0);
    out.push_back(settings.sampleRate);
    putU16(out, static_cast<std::uint16_t>(first));
    putSecondsAndNanoseconds(out, nanosecondsAt(times, first));
}

std::uint16_t bearingWord(std::size_t number, std::uint64_t k)
{
    return static_cast<std::uint16_t>(number * 100 + k % 100);
}

void bearingPayload(Bytes& out, const NodeSettings& settings, std::uint64_t first, std::size_t sweeps,
                    const SweepTimes& times)
{
    bearingHeader(out, settings, 0, first, times);
    for (std::size_t s = 0; s < sweeps; ++s)
    {
        const std::uint64_t k = first + s;
        for (std::size_t n = 1; n <= 14; ++n)
            putU16(out, bearingWord(n, k));
        // Runs from -50 to 49 and is sent as two's complement: k = 30 gives -20, byte 0xEC.
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(k % 100) - 50));
    }
}

void rawBearingPayload(Bytes& out, const NodeSettings& settings, std::uint64_t k, const SweepTimes& times,
                       std::uint64_t packetIndex)
{
    const auto layout = static_cast<std::uint8_t>(packetIndex % 3);
    bearingHeader(out, settings, layout, k, times);
    // One counter runs through both the words and the floats, since the lambda captures it by
    // reference. Layout 0 therefore sends words 1 to 24 and floats 25 to 27, layout 2 words 1 to 8
    // and floats 9 to 11.
    std::size_t number = 1;
    const auto floats = [&]
    {
        for (int i = 0; i < 3; ++i, ++number)
            putFloat(out, static_cast<float>(bearingWord(number, k)));
    };
    if (layout == 0)
    {
        putU16(out, 2);
        for (; number <= 24; ++number)
            putU16(out, bearingWord(number, k));
        floats();
    }
    else if (layout == 1)
        for (; number <= 36; ++number)
            putU16(out, bearingWord(number, k));
    else
    {
        for (; number <= 8; ++number)
            putU16(out, bearingWord(number, k));
        floats();
    }
}

// Third-framing channel data: four bytes not read, mask, rate, data type as a whole byte, tick, and in
// the synchronised form the first sweep's time in nanoseconds.
void channelDataPayload(Bytes& out, const NodeSettings& settings, std::uint64_t first, std::size_t sweeps,
                        const SweepTimes& times, bool timed)
{
    putU32(out, 0);
    putU16(out, settings.channels);
    out.push_back(settings.sampleRate);
    out.push_back(settings.dataType);
    putU16(out, static_cast<std::uint16_t>(first));
    if (timed)
        putU64(out, nanosecondsAt(times, first));
    // Unlike channelValue, the sample index is not reduced modulo 1000: channel 2 at sample 5000
    // sends 7000. Types narrower than the value keep its low bits, as putValue cuts them.
    for (std::size_t s = 0; s < sweeps; ++s)
        for (unsigned channel = 1; channel <= 16; ++channel)
            if (settings.channels & (1u << (channel - 1)))
                putValue(out, settings.dataType, channel * 1000ull + first + s);
}

// Bytes in front of the sweeps and bytes per sweep of the modes that carry several.
std::pair<std::size_t, std::size_t> sweepLayout(const NodeSettings& settings)
{
    // For digitalanalog this is the worst case, every active channel being on, so the computed fit
    // holds whatever the states are.
    const auto channels = static_cast<std::size_t>(std::popcount(settings.channels));
    const bool third = settings.framing == Framing::third;
    switch (settings.mode)
    {
    case Mode::syncmath:
        return {third ? 26 : 22, 12};
    case Mode::anglestrain2:
        // Sized for the list form, 29 bytes with its four angles; the range form needs only 21.
        return {13 + 4 * angles.size(), 4 * angles.size()};
    case Mode::digital:
        return {12, 4};
    case Mode::digitalanalog:
        return {13, 4 + channels * valueBytes(settings.dataType)};
    case Mode::bearing:
        return {13, 29};
    case Mode::sync2:
        return {18, channels * valueBytes(settings.dataType)};
    default:
        // Zero bytes per sweep tells reportSweepsPerPacket that the mode carries one sweep to a
        // packet.
        return {0, 0};
    }
}

} // namespace

// Depends on the enumerators' order, with math as the first report mode. ldc2 and sync2 come
// before it and are not report modes, although reportPacket builds them too.
bool isReportMode(Mode mode)
{
    return static_cast<std::size_t>(mode) >= static_cast<std::size_t>(Mode::math);
}

bool hasThirdFramingForm(Mode mode)
{
    return infoOf(mode).thirdForm;
}

std::size_t reportSweepsPerPacket(const NodeSettings& settings, double samplesPerSecond)
{
    const auto [header, sweepBytes] = sweepLayout(settings);
    if (sweepBytes == 0)
        return 1;
    // The inner min keeps the unsigned subtraction from wrapping, and the outer max lets a sweep
    // too big for the limit still go out alone. For digital this is (96 - 12) / 4 = 21 events.
    const std::size_t fit = std::max<std::size_t>(1, (maxPayload - std::min(header, maxPayload)) / sweepBytes);
    // At 64 Hz this asks for 8 sweeps; at 256 Hz for 32, which digital cuts to 21. Rates of 8 or
    // less, including negative ones, take the 1 and never reach the cast to an unsigned type.
    const std::size_t wanted =
        samplesPerSecond > packetsPerSecond ? static_cast<std::size_t>(samplesPerSecond / packetsPerSecond) : 1;
    return std::min(fit, wanted);
}

WirelessFrame reportPacket(const NodeSettings& settings, std::uint64_t first, std::size_t sweeps,
                           const SweepTimes& times, std::uint64_t packetIndex)
{
    WirelessFrame frame;
    frame.flags = flag0;
    frame.type = infoOf(settings.mode).type;
    frame.address = settings.address;
    frame.nodeRssi = settings.rssi;
    const bool third = settings.framing == Framing::third;
    Bytes& out = frame.payload;
    switch (settings.mode)
    {
    case Mode::ldc2:
    case Mode::sync2:
        channelDataPayload(out, settings, first, sweeps, times, settings.mode == Mode::sync2);
        break;
    case Mode::math:
    case Mode::syncmath:
        mathPayload(out, settings, first, sweeps, times, settings.mode == Mode::syncmath, third);
        break;
    case Mode::diagnostic:
        diagnosticPayload(out, times, first);
        break;
    case Mode::beaconecho:
        putU16(out, settings.conflict ? 1 : 0);
        putU32(out, 0); // the base station fills in its beacon's time
        break;
    case Mode::anglestrain:
    case Mode::anglestrain2:
        angleStrainPayload(out, settings, first, sweeps, times, settings.mode == Mode::anglestrain2, packetIndex);
        break;
    case Mode::roller:
        putU16(out, static_cast<std::uint16_t>(first));
        putU16(out, channelValue(1, first));
        // The cast may wrap for remainders above 127, but the arithmetic comes out right modulo
        // 256: 150 becomes -106, then -206, whose low byte is 50.
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(first % 200) - 100));
        break;
    case Mode::digital:
    case Mode::digitalanalog:
        eventsPayload(out, settings, first, sweeps, times, settings.mode == Mode::digitalanalog);
        break;
    case Mode::shm:
    case Mode::shm2:
        // Outside the third framing the bin count is fixed at 21 and the node's own setting is not
        // used.
        healthPayload(out, settings, first, settings.mode == Mode::shm2, third ? settings.bins : 21);
        break;
    case Mode::bearing:
        bearingPayload(out, settings, first, sweeps, times);
        break;
    case Mode::bearingraw:
        rawBearingPayload(out, settings, first, times, packetIndex);
        break;
    default:
        // Modes without a writer here leave with the frame's type and address set and an empty
        // payload.
        break;
    }
    return frame;
}

// The frame is taken by value, so the caller's copy stays intact. Changing the payload before
// encoding is what gives the first two forms a matching checksum.
Bytes encodeDamaged(WirelessFrame frame, std::uint64_t turn, const char*& what)
{
    switch (turn % 3)
    {
    case 0:
        what = "one byte short";
        // Calling pop_back on an empty container is undefined behaviour.
        if (!frame.payload.empty())
            frame.payload.pop_back();
        return encodeToComputer(frame);
    case 1:
        what = "one byte long";
        frame.payload.push_back(0);
        return encodeToComputer(frame);
    default:
    {
        what = "wrong checksum";
        Bytes bytes = encodeToComputer(frame);
        // XOR with a nonzero constant always changes the last byte, so the checksum cannot match
        // by chance.
        bytes.back() ^= 0x5A;
        return bytes;
    }
    }
}

void putValue(Bytes& out, std::uint8_t dataType, std::uint64_t value)
{
    switch (dataType)
    {
    case 2:
    case 8:
        putFloat(out, static_cast<float>(value));
        break;
    case 4:
        putU32(out, static_cast<std::uint32_t>(value));
        break;
    case 9:
    case 11:
    case 13:
        // 24-bit types send the top byte and then the low word: 0x012345 goes out as 01 23 45.
        // Higher bits are dropped.
        out.push_back(static_cast<std::uint8_t>(value >> 16));
        putU16(out, static_cast<std::uint16_t>(value));
        break;
    default:
        putU16(out, static_cast<std::uint16_t>(value));
    }
}

} // namespace devsim
