// Decoding of the math, third-framing, report, angle-strain, roller, event, structural-health and bearing
// packets: one table per packet family, payloads built field by field by the small encoder below.
#include "support/PacketPayloads.h"
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessPacketRegistry.h"
#include "vexa/wireless/packets/AngleStrainPackets.h"
#include "vexa/wireless/packets/AsyncDigitalPackets.h"
#include "vexa/wireless/packets/BearingPackets.h"
#include "vexa/wireless/packets/ChannelDataPacket_aspp3.h"
#include "vexa/wireless/packets/MathPackets.h"
#include "vexa/wireless/packets/NimboPacket.h"
#include "vexa/wireless/packets/StatusPackets.h"
#include "vexa/wireless/packets/SyncSamplingPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace vexa;
using namespace wirelesstest;

namespace
{

// Builds packets in memory, without a connection, and checks what the registry and the packet
// classes make of them. The received helpers wrap a payload in a packet with fixed address and
// signal readings; isValid then tells whether the payload is accepted, and the packet class or
// WirelessPacketRegistry::decode turns it into sweeps. Each test pairs well-formed payloads with
// ones that are cut, lengthened or altered, to pin down where the limits lie. Some faults are
// caught by the validity check and others only when decoding, and the tests keep the two apart.
constexpr uint64_t second = 1'000'000'000ull;

// The two signal readings differ on purpose, so a test can tell which one reached a sweep and
// where the decoder put 999 instead. flag0 is on by default because the math check refuses a
// packet without it.
WirelessPacket received(int type, const Bytes& payload, WirelessPacket::AsppVersion version = WirelessPacket::aspp_v2,
                        bool flag0 = true)
{
    WirelessPacket packet;
    packet.asppVersion(version);
    packet.type(static_cast<WirelessPacket::PacketType>(type));
    packet.deliveryStopFlags(DeliveryStopFlags{flag0, false, false, false});
    packet.nodeAddress(300);
    packet.nodeRssi(-40);
    packet.baseRssi(-60);
    packet.frequency(18);
    packet.payload(ByteStream(payload));
    return packet;
}

// The framing is part of how a packet class is picked, so the same type and bytes can decode
// differently here than through received.
WirelessPacket received3(int type, const Bytes& payload)
{
    return received(type, payload, WirelessPacket::aspp_v3);
}

// The decoding error's text, "" when the packet decodes.
std::string decodeError(const WirelessPacket& packet)
{
    try
    {
        WirelessPacketRegistry::decode(packet);
        return "";
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
}

// Cut to whole seconds by the integer division, which is fine for a limit tested hours away.
uint32_t nowSeconds()
{
    return static_cast<uint32_t>(Utils::getCurrentSystemTime() / second);
}

TEST(DataPacketTypesTest, MathPackets)
{
    // Algorithm 0 runs on channels 1 and 3 (mask 0x0005) and algorithm 4 on channel 2. The size is
    // an 8 byte header, two algorithm entries of 3 bytes and three floats: 8 + 6 + 12 = 26.
    const Bytes ldc = math(derivedHertz | 1, 7, {{0, 0x0005}, {4, 0x0002}}, {1.5f, 2.5f, 3.5f});
    ASSERT_EQ(ldc.size(), 26u);
    const WirelessPacket ldcPacket = received(0x15, ldc);
    ASSERT_TRUE(LdcMathPacket::integrityCheck(ldcPacket));
    const LdcMathPacket decoded(ldcPacket);
    ASSERT_EQ(decoded.sweeps().size(), 1u);
    const DataSweep& sweep = decoded.sweeps()[0];
    EXPECT_EQ(sweep.tick(), 7u);
    EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_nonSync);
    EXPECT_EQ(sweep.sampleRate(), SampleRate(SampleRate::rateType_hertz, 1));
    // Not the -40 set by received: this packet type reports 999 for the node's reading, while the
    // synchronised type below keeps -40.
    EXPECT_EQ(sweep.nodeRssi(), 999);
    EXPECT_TRUE(sweep.calApplied());
    // Values are stored algorithm by algorithm, with the channels of each mask in rising order.
    // That is why channel 3 comes before channel 2.
    const struct
    {
        const char* name;
        uint8_t number;
        float value;
    } points[] = {{"ch1_rms", 1, 1.5f}, {"ch3_rms", 3, 2.5f}, {"ch2_mean", 2, 3.5f}};
    ASSERT_EQ(sweep.data().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sweep.data()[i].channelName(), points[i].name);
        EXPECT_EQ(sweep.data()[i].channelNumber(), points[i].number);
        EXPECT_FLOAT_EQ(sweep.data()[i].as_float(), points[i].value);
    }
    // A derived point still tells where it came from: the mask of its source channels and the
    // number of the algorithm.
    EXPECT_EQ(sweep.data()[2].channelProperty(channelPropertyId_sourceChannels).as_ChannelMask(), ChannelMask(0x0002));
    EXPECT_EQ(sweep.data()[2].channelProperty(channelPropertyId_derivedAlgorithm).as_uint8(), 4);

    // One byte more than the three floats need, so the values no longer fill the payload exactly.
    Bytes longer = ldc;
    longer.push_back(0);
    const Bytes algorithm6 = math(derivedHertz | 1, 7, {{6, 0x0005}, {4, 0x0002}}, {1.5f, 2.5f, 3.5f});
    // A mask of 0 leaves a sweep without any values, so the number of sweeps could not be worked
    // out from the payload size.
    const Bytes noChannel = math(derivedHertz | 1, 7, {{0, 0}}, {}, 5 * second);
    // Two channels and six floats make three sweeps. The first tick is the highest 16 bit value,
    // so the second sweep has to wrap. The size has 8 bytes more in its header than the packet
    // above, for the time.
    const Bytes syncTwo = math(derivedHertz | 2, 0xFFFF, {{0, 0x0003}}, {1, 2, 3, 4, 5, 6}, 5 * second);
    ASSERT_EQ(syncTwo.size(), 16u + 3 + 24);
    const struct
    {
        const char* name;
        bool (*check)(const WirelessPacket&);
        WirelessPacket packet;
        bool valid;
    } checks[] = {
        {"ldc n 26", &LdcMathPacket::integrityCheck, received(0x15, ldc), true},
        {"ldc n 27", &LdcMathPacket::integrityCheck, received(0x15, longer), false},
        {"ldc algorithm 6", &LdcMathPacket::integrityCheck, received(0x15, algorithm6), false},
        {"ldc without flag0", &LdcMathPacket::integrityCheck, received(0x15, ldc, WirelessPacket::aspp_v2, false),
         false},
        {"ldc as sync type", &LdcMathPacket::integrityCheck, received(0x1B, ldc), false},
        {"sync", &SyncSamplingMathPacket::integrityCheck, received(0x1B, syncTwo), true},
        {"sync no channel", &SyncSamplingMathPacket::integrityCheck, received(0x1B, noChannel), false},
    };
    // A valid case must pass both the registry, which picks the class by type and framing, and the
    // class's own check. For an invalid case one refusal is enough.
    for (const auto& c : checks)
        EXPECT_EQ(WirelessPacketRegistry::isValid(c.packet) && c.check(c.packet), c.valid) << c.name;

    const SyncSamplingMathPacket sync(received(0x1B, syncTwo));
    ASSERT_EQ(sync.sweeps().size(), 3u);
    // At 2 Hz the sweeps lie half a second apart: 5 s, 5.5 s and 6 s. Their ticks are 65535, 0 and
    // 1, and the second channel reads 2, 4 and 6.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const DataSweep& s = sync.sweeps()[i];
        EXPECT_EQ(s.timestamp().nanoseconds(), 5 * second + i * second / 2);
        EXPECT_EQ(s.tick(), (0xFFFFu + i) & 0xFFFF);
        EXPECT_EQ(s.samplingType(), DataSweep::samplingType_sync);
        EXPECT_EQ(s.nodeRssi(), -40);
        EXPECT_FLOAT_EQ(s.data()[1].as_float(), static_cast<float>(2 * i + 2));
        EXPECT_EQ(s.data()[1].channelName(), "ch2_rms");
    }

    // The derivedHertz bit decides the unit: 60 alone means one sweep every 60 seconds, and with
    // the bit set it means 60 per second.
    EXPECT_EQ(derivedRate(60), SampleRate(SampleRate::rateType_seconds, 60));
    EXPECT_EQ(derivedRate(derivedHertz | 60), SampleRate(SampleRate::rateType_hertz, 60));
    EXPECT_EQ(derivedRate(derivedHertz | 4), SampleRate(SampleRate::rateType_hertz, 4));
    // Two hours ahead of the clock is refused. The packets above, timed 5 s after the epoch,
    // decode, so an old time is no error.
    const uint64_t ahead = (static_cast<uint64_t>(nowSeconds()) + 7200) * second;
    EXPECT_EQ(decodeError(received(0x1B, math(derivedHertz | 2, 1, {{0, 1}}, {1}, ahead))),
              "Timestamp is out of range");
}

TEST(DataPacketTypesTest, ThirdFramingPackets)
{
    Payload ldc;
    // Four leading bytes, then the mask, rate, data type, tick and one reading for each of the two
    // channels: 4 + 2 + 1 + 1 + 2 + 4 = 14.
    ldc.u32(0xFFFFFFFF).u16(0x0003).u8(rateCode1Hz).u8(3).u16(9).u16(0x0102).u16(0x0304);
    ASSERT_EQ(ldc.bytes().size(), 14u);
    const WirelessPacket ldcPacket = received3(0x14, ldc);
    ASSERT_TRUE(WirelessPacketRegistry::isValid(ldcPacket));
    // The tick serves as the packet's unique id, here 9.
    EXPECT_EQ(WirelessPacketRegistry::uniqueId(ldcPacket), 9);
    const LdcPacket_v2_aspp3 ldcDecoded(ldcPacket);
    ASSERT_EQ(ldcDecoded.sweeps().at(0).data().size(), 2u);
    EXPECT_EQ(ldcDecoded.sweeps()[0].data()[1].as_uint16(), 0x0304);
    EXPECT_EQ(ldcDecoded.sweeps()[0].samplingType(), DataSweep::samplingType_nonSync);

    // One channel and three readings, so each reading becomes a sweep of its own.
    const Bytes sync = sync3(0x0001, rateCode2Hz, 3, 4, 5 * second, {1, 2, 3});
    const SyncSamplingPacket_v2_aspp3 syncDecoded(received3(0x1A, sync));
    ASSERT_EQ(syncDecoded.sweeps().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(syncDecoded.sweeps()[i].timestamp().nanoseconds(), 5 * second + i * second / 2);
        EXPECT_EQ(syncDecoded.sweeps()[i].samplingType(), DataSweep::samplingType_sync);
        EXPECT_EQ(syncDecoded.sweeps()[i].data()[0].as_uint16(), i + 1);
    }
    // The framing picks the class: as a second-framing 0x1A the same bytes pass the twin's check (its
    // header is the four leading bytes), and its time, read from the rate and tick bytes, lies years ahead.
    const WirelessPacket twin = received(0x1A, sync);
    ASSERT_TRUE(WirelessPacketRegistry::isValid(twin));
    EXPECT_EQ(decodeError(twin), "Timestamp is out of range");

    // One algorithm on one channel with two values gives two sweeps. The registry has to find the
    // third-framing class by itself, as no class is named when decoding.
    const Bytes math3 = math(derivedHertz | 2, 3, {{5, 0x0001}}, {1, 2}, 5 * second, 5);
    const WirelessPacket mathPacket = received3(0x1B, math3);
    ASSERT_TRUE(WirelessPacketRegistry::isValid(mathPacket));
    EXPECT_EQ(WirelessPacketRegistry::uniqueId(mathPacket), 3);
    const WirelessDataPacket mathDecoded = WirelessPacketRegistry::decode(mathPacket);
    ASSERT_EQ(mathDecoded.sweeps().size(), 2u);
    EXPECT_EQ(mathDecoded.sweeps()[1].data()[0].channelName(), "ch1_mmps");
    EXPECT_EQ(mathDecoded.sweeps()[1].timestamp().nanoseconds(), 5 * second + second / 2);
    // The rate 60 has no derivedHertz bit, and {} stands where the synchronised payload has its
    // time.
    const WirelessPacket ldcMath3 = received3(0x15, math(60, 8, {{0, 0x0001}}, {4.0f}, {}, 5));
    ASSERT_TRUE(WirelessPacketRegistry::isValid(ldcMath3));
    EXPECT_EQ(WirelessPacketRegistry::uniqueId(ldcMath3), 8);
    EXPECT_FLOAT_EQ(WirelessPacketRegistry::decode(ldcMath3).sweeps()[0].data()[0].as_float(), 4.0f);

    // The number of bins follows from the size: 19 fixed bytes, then 4 bytes per bin. (103 - 19) /
    // 4 = 21 and (107 - 19) / 4 = 22. At 21 bytes the two left over do not fill a bin, and at 19
    // bytes the packet is valid with an empty histogram.
    const struct
    {
        std::size_t size;
        uint32_t bins;
    } healths[] = {{103, 21}, {107, 22}, {21, 0}, {19, 0}};
    for (const auto& h : healths)
    {
        // Built with 30 bins and then cut to the size under test, so the header is the same in all
        // four cases.
        Bytes bytes = health2(rateCode1Hz, rateCode4Hz, 5, 45.0f, 0.5f, 100, 10, 30);
        bytes.resize(h.size);
        const WirelessPacket packet = received3(0xA0, bytes);
        ASSERT_TRUE(WirelessPacketRegistry::isValid(packet)) << h.size;
        const NimboPacket_v2_aspp3 decoded(packet);
        EXPECT_EQ(decoded.binCount(), h.bins);
        const StructuralHealth health = decoded.sweeps().at(0).data().at(0).as_StructuralHealth();
        ASSERT_EQ(health.histogram.bins().size(), h.bins);
        EXPECT_EQ(health.rate, SampleRate(SampleRate::rateType_hertz, 4));
        EXPECT_EQ(decoded.sweeps()[0].data()[0].channelName(), "structuralHealth_angle45.00");
        if (h.bins > 21)
        {
            // Bins are 10 wide and start at 100, so the bin at index 21 starts at 100 + 21 * 10 =
            // 310.
            EXPECT_EQ(health.histogram.bins()[21].start().as_uint32(), 310u);
        }
    }
    // 0xA0 as first byte marks the other layout, which is accepted under the second framing but
    // not under the third.
    Bytes firstLayout = health2(rateCode1Hz, rateCode4Hz, 5, 45.0f, 0.5f, 100, 10, 21);
    firstLayout[0] = 0xA0;
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received3(0xA0, firstLayout)));
    // One byte below the smallest size accepted above.
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received3(0xA0, Bytes(18, 0))));

    // Types without a third-framing form.
    for (int type : {0x04, 0x0A, 0x0E, 0x0F, 0xA1, 0xA2, 0xA4})
        EXPECT_EQ(WirelessPacketRegistry::find(WirelessPacket::aspp_v3, type), nullptr) << type;
}

TEST(DataPacketTypesTest, DiagnosticPackets)
{
    // Rate 60 and tick 5 as 16 bit numbers, then one item: length 2, id 0, value 1. The length
    // counts the id and the value but not itself.
    const Bytes state = bytesOf({0x00, 0x3C, 0x00, 0x05, 0x02, 0x00, 0x01});
    ASSERT_EQ(diagnostic(60, 5, {bytesOf({0, 1})}).bytes(), state);
    const DiagnosticPacket packet(received(0x11, state));
    const DataSweep& sweep = packet.sweeps().at(0);
    EXPECT_EQ(sweep.tick(), 5u);
    EXPECT_EQ(sweep.sampleRate(), SampleRate(SampleRate::rateType_seconds, 60));
    EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_diagnostic);
    EXPECT_EQ(sweep.nodeRssi(), 999);
    EXPECT_EQ(sweep.baseRssi(), -60);
    ASSERT_EQ(sweep.data().size(), 1u);
    EXPECT_EQ(sweep.data()[0].channelName(), "diagnostic_state");
    EXPECT_EQ(sweep.data()[0].storedAs(), valueType_uint8);
    EXPECT_EQ(sweep.data()[0].as_uint8(), 1);

    // The items form a chain in which each length leads to the next item. A length of 0 would
    // never move on, and one past the end would read outside the payload, so both are refused. A
    // known id needs at least the bytes of its value; further bytes are allowed, so an item may
    // grow.
    const struct
    {
        const char* name;
        Bytes payload;
        bool valid;
    } checks[] = {
        {"state", state, true},
        {"tick 0", diagnostic(60, 0, {bytesOf({0, 1})}), false},
        {"zero length", join({diagnostic(60, 5, {bytesOf({0, 1})}), bytesOf({0})}), false},
        {"length past the end", join({diagnostic(60, 5, {bytesOf({0, 1})}), bytesOf({3, 0, 1})}), false},
        {"six bytes", bytesOf({0, 60, 0, 5, 1, 0}), false},
        {"known id shorter than its value", diagnostic(60, 5, {bytesOf({2, 0})}), false},
        {"known id longer than its value", diagnostic(60, 5, {bytesOf({2, 0, 7, 0xEE})}), true},
    };
    for (const auto& c : checks)
        EXPECT_EQ(WirelessPacketRegistry::isValid(received(0x11, c.payload)), c.valid) << c.name;

    // Items after an unknown one and after a longer known one are still read at their own place.
    const Bytes items = diagnostic(0, 9,
                                   {bytesOf({9, 0xF6}), bytesOf({0x40, 1, 2, 3, 4}), bytesOf({11, 0xFC, 0x18}),
                                    bytesOf({2, 0, 7, 0xEE}), bytesOf({12, 0x1F, 0x40}),
                                    bytesOf({5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3})});
    const DiagnosticPacket decoded(received(0x11, items));
    const DataSweep::ChannelData& points = decoded.sweeps().at(0).data();
    ASSERT_EQ(points.size(), 7u);
    EXPECT_EQ(points[0].channelName(), "diagnostic_internalTemp");
    EXPECT_EQ(points[0].storedAs(), valueType_int16);
    // Stored as a single byte, 0xF6, and widened with its sign to int16.
    EXPECT_EQ(points[0].as_int16(), -10);
    EXPECT_EQ(points[1].storedAs(), valueType_float);
    // 0xFC18 is -1000 as a signed 16 bit number, in hundredths: -10.0. The memory value below
    // works the same way, 0x1F40 = 8000 giving 80.0.
    EXPECT_FLOAT_EQ(points[1].as_float(), -10.0f);
    EXPECT_EQ(points[2].channelName(), "diagnostic_resetCounter");
    // Only the first two value bytes count; the trailing 0xEE of this item is ignored.
    EXPECT_EQ(points[2].as_uint16(), 7);
    EXPECT_EQ(points[3].channelName(), "diagnostic_memoryFull");
    EXPECT_FLOAT_EQ(points[3].as_float(), 80.0f);
    EXPECT_EQ(points[6].channelName(), "diagnostic_totalDroppedPackets");
    EXPECT_EQ(points[6].as_uint32(), 3u);
    // A rate of 0 is taken as it is and does not make the packet invalid.
    EXPECT_EQ(decoded.sweeps()[0].sampleRate(), SampleRate(SampleRate::rateType_seconds, 0));
}

TEST(DataPacketTypesTest, RfSweepAndBeaconEchoPackets)
{
    Payload rf;
    // First frequency, last frequency and step, then one byte per reading, which is negated. The
    // number of readings decides how far the sweep goes: three of them end at 2404, well short of
    // 2480.
    rf.u8(0).u32(2400).u32(2480).u32(2).u8(50).u8(60).u8(70);
    const RfSweepPacket sweep(received(0x33, rf));
    const WirelessDataPoint& point = sweep.sweeps().at(0).data().at(0);
    EXPECT_EQ(point.channelName(), "rfSweep");
    EXPECT_EQ(point.as_RfSweep(), (RfSweep{{2400, -50}, {2402, -60}, {2404, -70}}));
    EXPECT_EQ(sweep.sweeps()[0].samplingType(), DataSweep::samplingType_rfSweep);
    EXPECT_EQ(sweep.sweeps()[0].baseRssi(), 999);
    // With a step of 0 all three readings fall on 2400. The frequency is the key, so one entry
    // remains and the last reading, -70, wins.
    Payload sameFrequency;
    sameFrequency.u8(0).u32(2400).u32(2480).u32(0).u8(50).u8(60).u8(70);
    EXPECT_EQ(RfSweepPacket(received(0x33, sameFrequency)).sweeps()[0].data()[0].as_RfSweep(), (RfSweep{{2400, -70}}));
    // 13 bytes are only the header, with no reading behind it.
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0x33, Bytes(13, 0))));

    // The two payloads differ only in the second byte, which marks the conflict. The last four
    // bytes are the time in seconds: 0x5F5E1000 = 1,600,000,000.
    const Bytes conflict = bytesOf({0x00, 0x01, 0x5F, 0x5E, 0x10, 0x00});
    const Bytes echo = bytesOf({0x00, 0x00, 0x5F, 0x5E, 0x10, 0x00});
    // The plain echo is decoded again after the conflict, so a name kept over from the packet
    // before would show.
    const struct
    {
        Bytes payload;
        const char* name;
    } echoes[] = {{echo, "beaconEcho"}, {conflict, "beaconConflict"}, {echo, "beaconEcho"}};
    for (const auto& e : echoes)
    {
        const BeaconEchoPacket packet(received3(0x10, e.payload));
        const WirelessDataPoint& p = packet.sweeps().at(0).data().at(0);
        EXPECT_EQ(p.channelName(), e.name);
        EXPECT_EQ(p.as_Timestamp().nanoseconds(), 1'600'000'000ull * second);
        EXPECT_EQ(packet.sweeps()[0].samplingType(), DataSweep::samplingType_beaconEcho);
    }
    // The size must match exactly: a seventh byte is refused.
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0x10, join({echo, bytesOf({0})}))));
}

// Reads the angle from the point's property and not from its name, so the two can be checked
// separately.
std::vector<float> anglesOf(const DataSweep& sweep)
{
    std::vector<float> angles;
    for (const WirelessDataPoint& point : sweep.data())
        angles.push_back(point.channelProperty(channelPropertyId_angle).as_float());
    return angles;
}

TEST(DataPacketTypesTest, AngleStrainAndRollerPackets)
{
    // The step is the span divided by the number of angles less one: 360 / 4 = 90, with the
    // closing 360 folded back to 0.
    EXPECT_EQ(RawAngleStrainPacket::angleRange(5, 0, 360), (std::vector<float>{0, 90, 180, 270, 0}));
    // The range may pass through 0: from 300 up to 60 is a span of 120, so the step is 60.
    EXPECT_EQ(RawAngleStrainPacket::angleRange(3, 300, 60), (std::vector<float>{300, 0, 60}));
    // A single angle leaves no step to divide the span by, so the result is empty.
    EXPECT_TRUE(RawAngleStrainPacket::angleRange(1, 0, 90).empty());

    Payload list;
    // The first byte selects the form. Form 0 has a count followed by pairs of angle and value.
    list.u8(0).u8(rateCode1Hz).u16(3).u8(2).f32(0).f32(1.5f).f32(90).f32(2.5f);
    const RawAngleStrainPacket listed(received(0xA3, list));
    const DataSweep& sweep = listed.sweeps().at(0);
    ASSERT_EQ(sweep.data().size(), 2u);
    EXPECT_EQ(sweep.data()[0].channelName(), "rawAngleStrain_angle0.00");
    EXPECT_EQ(sweep.data()[1].channelName(), "rawAngleStrain_angle90.00");
    EXPECT_EQ(sweep.data()[1].channelNumber(), 1);
    EXPECT_FLOAT_EQ(sweep.data()[1].as_float(), 2.5f);
    EXPECT_EQ(anglesOf(sweep), (std::vector<float>{0, 90}));
    EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_nonSync);

    Payload range;
    // Form 1 carries only the two ends and a count. The angles come from angleRange, and the
    // values follow without angles of their own.
    range.u8(1).u8(rateCode1Hz).u16(3).f32(300).f32(60).u8(3).f32(1).f32(2).f32(3);
    EXPECT_EQ(anglesOf(RawAngleStrainPacket(received(0xA3, range)).sweeps().at(0)), (std::vector<float>{300, 0, 60}));
    // One angle in a range gives no angles at all, so the packet still decodes but its sweep has
    // no points.
    Payload oneAngle;
    oneAngle.u8(1).u8(rateCode1Hz).u16(3).f32(0).f32(90).u8(1).f32(1);
    EXPECT_TRUE(RawAngleStrainPacket(received(0xA3, oneAngle)).sweeps().at(0).data().empty());
    // An unknown form also decodes to a sweep without points and raises no error.
    Payload mode5;
    mode5.u8(5).u8(rateCode1Hz).u16(3).fill(9);
    EXPECT_TRUE(RawAngleStrainPacket(received(0xA3, mode5)).sweeps().at(0).data().empty());

    // 360 itself is still allowed. The error comes from decoding, and the three filler bytes after
    // the pair do no harm.
    const struct
    {
        float angle;
        const char* error;
    } angles[] = {{360.0f, ""}, {360.01f, "Angle is out of range"}, {-0.5f, "Angle is out of range"}};
    for (const auto& a : angles)
    {
        Payload p;
        p.u8(0).u8(rateCode1Hz).u16(3).u8(1).f32(a.angle).f32(1).fill(3);
        EXPECT_EQ(decodeError(received(0xA3, p)), a.error) << a.angle;
    }

    const uint64_t t = 100 * second;
    Payload timedList;
    // Form 16 adds a start time and lists the angles once, followed by the values of all sweeps.
    // Four values for two angles make two sweeps, 0 and 1, then 2 and 3. The size is 13 + 8 + 16 =
    // 37.
    timedList.u8(16).u8(rateCode4Hz).u16(0xFFFF).u64(t).u8(2).f32(10).f32(20);
    for (int i = 0; i < 4; ++i)
        timedList.f32(static_cast<float>(i));
    ASSERT_EQ(timedList.bytes().size(), 37u);
    const RawAngleStrainPacket timed(received3(0xA3, timedList));
    ASSERT_EQ(timed.sweeps().size(), 2u);
    EXPECT_EQ(timed.sweeps()[0].tick(), 0xFFFFu);
    // The tick wraps at 16 bits inside the packet, while the time goes on by a quarter of a
    // second.
    EXPECT_EQ(timed.sweeps()[1].tick(), 0u);
    EXPECT_EQ(timed.sweeps()[1].timestamp().nanoseconds(), t + second / 4);
    EXPECT_EQ(timed.sweeps()[1].samplingType(), DataSweep::samplingType_sync);
    EXPECT_FLOAT_EQ(timed.sweeps()[1].data()[1].as_float(), 3.0f);
    EXPECT_EQ(timed.sweeps()[1].data()[1].channelName(), "rawAngleStrain_angle20.00");

    Payload wide;
    // 64 angles take 256 bytes and one sweep of values another 256, which with the 13 byte header
    // makes 525.
    wide.u8(16).u8(rateCode4Hz).u16(1).u64(t).u8(64);
    for (int i = 0; i < 64; ++i)
        wide.f32(static_cast<float>(i));
    wide.fill(256);
    ASSERT_EQ(wide.bytes().size(), 525u);
    EXPECT_EQ(RawAngleStrainPacket(received(0xA3, wide)).sweeps().size(), 1u);

    // One value for two angles cannot fill a sweep. The list form treats this as an error, while
    // the range form below decodes to no sweeps at all.
    Payload shortList;
    shortList.u8(16).u8(rateCode4Hz).u16(1).u64(t).u8(2).f32(10).f32(20).f32(1);
    EXPECT_EQ(decodeError(received(0xA3, shortList)), "Invalid Packet");
    Payload shortRange;
    shortRange.u8(17).u8(rateCode4Hz).u16(1).u64(t).f32(0).f32(90).u8(2).f32(1);
    EXPECT_EQ(decodeError(received(0xA3, shortRange)), "");
    EXPECT_TRUE(RawAngleStrainPacket(received(0xA3, shortRange)).sweeps().empty());

    // Tick 7, then 0x01F4 = 500 as an unsigned reading, then one signed byte, 0xFF = -1.
    const Bytes roller = bytesOf({0x00, 0x07, 0x01, 0xF4, 0xFF});
    const WirelessPacket rollerPacket = received(0xA4, roller);
    ASSERT_TRUE(WirelessPacketRegistry::isValid(rollerPacket));
    EXPECT_EQ(WirelessPacketRegistry::uniqueId(rollerPacket), 7);
    const RollerPacket decoded(rollerPacket);
    const DataSweep& r = decoded.sweeps().at(0);
    EXPECT_EQ(r.tick(), 7u);
    EXPECT_EQ(r.data().at(0).channelName(), "ch1");
    EXPECT_EQ(r.data()[0].as_uint16(), 500);
    EXPECT_EQ(r.data()[1].channelName(), "ch2");
    EXPECT_EQ(r.data()[1].as_int16(), -1);
    // The five bytes hold no rate, so 900 seconds is a fixed value of the class.
    EXPECT_EQ(r.sampleRate(), SampleRate(SampleRate::rateType_seconds, 900));
}

TEST(DataPacketTypesTest, AsyncDigitalPackets)
{
    Payload digital;
    // Mask 0x0005 selects channels 1 and 3. After the tick and the time come pairs of offset and
    // states, one per event. An offset counts 1/32768 s from the packet's time, so 0x4000 is half
    // a second and 0x8000 a full one.
    digital.u16(0x0005).u16(10).u32(100).u32(0).u16(0x4000).u16(0x0001).u16(0x8000).u16(0x0004);
    const AsyncDigitalPacket packet(received(0x0E, digital));
    ASSERT_EQ(packet.sweeps().size(), 2u);
    const struct
    {
        uint64_t time;
        bool first;
        bool third;
    } events[] = {{100 * second + second / 2, true, false}, {101 * second, false, true}};
    for (std::size_t k = 0; k < 2; ++k)
    {
        const DataSweep& sweep = packet.sweeps()[k];
        EXPECT_EQ(sweep.tick(), 10 + k);
        EXPECT_EQ(sweep.timestamp().nanoseconds(), events[k].time);
        EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_asyncDigital);
        ASSERT_EQ(sweep.data().size(), 2u);
        EXPECT_EQ(sweep.data()[0].channelName(), "digital1");
        EXPECT_EQ(sweep.data()[0].as_bool(), events[k].first);
        EXPECT_EQ(sweep.data()[1].channelName(), "digital3");
        EXPECT_EQ(sweep.data()[1].as_bool(), events[k].third);
    }
    Payload latest;
    // The largest offset, 65535 / 32768 s, stays just under two seconds; the fraction of a
    // nanosecond is cut off, not rounded.
    latest.u16(1).u16(1).u32(100).u32(0).u16(0xFFFF).u16(1);
    EXPECT_EQ(AsyncDigitalPacket(received(0x0E, latest)).sweeps()[0].timestamp().nanoseconds(),
              100 * second + 1'999'969'482ull);
    // 12 bytes hold the header but no event, and 14 bytes only half of one.
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0x0E, Bytes(12, 0))));
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0x0E, Bytes(14, 0))));

    Payload analog;
    // Only a channel whose state bit is set brings a reading. States 0x0002 with data type 3 mean
    // one 16 bit reading for channel 2 and nothing for channel 1.
    analog.u16(0x0003).u8(3).u16(4).u32(100).u32(0).u16(0).u16(0x0002).u16(0x0123);
    const AsyncDigitalAnalogPacket withReading(received(0x0F, analog));
    ASSERT_EQ(withReading.sweeps().size(), 1u);
    ASSERT_EQ(withReading.sweeps()[0].data().size(), 1u);
    EXPECT_EQ(withReading.sweeps()[0].data()[0].channelName(), "ch2");
    EXPECT_EQ(withReading.sweeps()[0].data()[0].as_uint16(), 0x0123);
    EXPECT_FALSE(withReading.sweeps()[0].calApplied());
    EXPECT_EQ(withReading.sweeps()[0].samplingType(), DataSweep::samplingType_asyncDigitalAnalog);

    Payload calibrated;
    // Data type 2 makes the readings floats with calibration applied. The second event has no bit
    // set, so it is just 4 bytes long, yet it still makes a sweep with the next tick.
    calibrated.u16(0x0001).u8(2).u16(4).u32(100).u32(0).u16(0).u16(0x0001).f32(2.5f).u16(1).u16(0);
    const AsyncDigitalAnalogPacket floats(received(0x0F, calibrated));
    ASSERT_EQ(floats.sweeps().size(), 2u);
    EXPECT_TRUE(floats.sweeps()[0].calApplied());
    EXPECT_FLOAT_EQ(floats.sweeps()[0].data()[0].as_float(), 2.5f);
    EXPECT_EQ(floats.sweeps()[1].tick(), 5u);

    // Adds an event that sets channel 2 but holds one of its two reading bytes. Events differ in
    // length with their states, so the validity check lets this through and the fault only appears
    // while decoding.
    Bytes cut = analog;
    cut.insert(cut.end(), {0x00, 0x00, 0x00, 0x02, 0x01});
    const WirelessPacket cutPacket = received(0x0F, cut);
    EXPECT_TRUE(WirelessPacketRegistry::isValid(cutPacket));
    EXPECT_NE(decodeError(cutPacket), "");
    Bytes noMask = analog;
    noMask[0] = noMask[1] = 0;
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0x0F, noMask)));
}

TEST(DataPacketTypesTest, StructuralHealthPackets)
{
    // This layout gives the angle in radians: 1.5707964 becomes 90.00 in the name. The counter,
    // 99, is separate from the tick, 12.
    const Bytes first = health1(1.5707964f, 10, 100, 12, 99);
    ASSERT_EQ(first.size(), 105u);
    const NimboPacket packet(received(0xA0, first));
    const DataSweep& sweep = packet.sweeps().at(0);
    EXPECT_EQ(sweep.tick(), 12u);
    EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_structuralHealth);
    // The sweep's rate and the rate inside the health value are two different fields, here one per
    // 30 seconds and 32 Hz.
    EXPECT_EQ(sweep.sampleRate(), SampleRate(SampleRate::rateType_seconds, 30));
    const WirelessDataPoint& point = sweep.data().at(0);
    EXPECT_EQ(point.channelName(), "structuralHealth_angle90.00");
    const StructuralHealth health = point.as_StructuralHealth();
    EXPECT_EQ(health.counter, 99u);
    EXPECT_FLOAT_EQ(health.damage, 0.25f);
    EXPECT_EQ(health.rate, SampleRate(SampleRate::rateType_hertz, 32));
    const std::vector<Bin> bins = health.histogram.bins();
    ASSERT_EQ(bins.size(), 21u);
    EXPECT_EQ(bins[0].start().as_uint32(), 100u);
    EXPECT_EQ(bins[0].end().as_uint32(), 110u);
    EXPECT_EQ(bins[20].start().as_uint32(), 300u);
    EXPECT_EQ(bins[20].end().as_uint32(), 310u);
    EXPECT_EQ(bins[20].count().as_uint32(), 60u);
    EXPECT_EQ(decodeError(received(0xA0, health1(-0.1f, 10, 100, 12, 99))), "Angle is out of range");

    // From here on second names this payload and hides the constant of the same name, so it cannot
    // be used for times in the rest of this test.
    Bytes second = health2(rateCode1Hz, rateCode4Hz, 0x00010002, 45.0f, 0.5f, 100, 10, 21);
    const NimboPacket layout2(received(0xA0, second));
    // The second layout has a 32 bit tick, 0x00010002 = 65538, which a 16 bit read would turn into
    // 2. The same number also serves as the counter.
    EXPECT_EQ(layout2.sweeps()[0].tick(), 65538u);
    EXPECT_EQ(layout2.sweeps()[0].data()[0].as_StructuralHealth().counter, 65538u);
    EXPECT_EQ(layout2.sweeps()[0].data()[0].as_StructuralHealth().rate, SampleRate(SampleRate::rateType_hertz, 4));

    Bytes layout5 = first;
    layout5[0] = 0x05;
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0xA0, layout5)));
    // A first-framing 0x04 with first byte 0xA0 arrives as structural health.
    WirelessPacket ldc = received(0x04, first, WirelessPacket::aspp_v1);
    ldc.normalizeType();
    EXPECT_EQ(ldc.type(), WirelessPacket::packetType_Nimbo);
    EXPECT_TRUE(WirelessPacketRegistry::isValid(ldc));
}

TEST(DataPacketTypesTest, BearingPackets)
{
    // A 13 byte header and then 29 bytes per sweep: 14 fields of 16 bits and one of 8. Two sweeps
    // end at byte 71, and the five bytes after them are ignored.
    Bytes cal = bearingHeader(0, 40);
    cal.resize(76, 0);
    for (int k = 0; k < 2; ++k)
    {
        const std::size_t at = 13 + 29 * static_cast<std::size_t>(k);
        // Each sweep gets the same three fields: 0xFFFE = -2 at offset 4, 0x03E8 = 1000 at offset
        // 12 and 0xF6 = -10 in the last byte.
        cal[at + 4] = 0xFF;
        cal[at + 5] = 0xFE;
        cal[at + 12] = 0x03;
        cal[at + 13] = 0xE8;
        cal[at + 28] = 0xF6;
    }
    const WirelessPacket calPacket = received(0xA1, cal);
    ASSERT_TRUE(WirelessPacketRegistry::isValid(calPacket));
    EXPECT_EQ(WirelessPacketRegistry::uniqueId(calPacket), 40);
    const QeltBearing_CalPacket decoded(calPacket);
    ASSERT_EQ(decoded.sweeps().size(), 2u);
    EXPECT_EQ(decoded.sweeps()[1].tick(), 41u);
    EXPECT_EQ(decoded.sweeps()[1].timestamp().nanoseconds(), 101 * second);
    const DataSweep::ChannelData& points = decoded.sweeps()[1].data();
    ASSERT_EQ(points.size(), 15u);
    EXPECT_EQ(points[2].channelName(), "qelt_axialLoadZ");
    // The raw -2 is multiplied by 10, while the flap magnitude below is divided by 1000, so 1000
    // becomes 1.0.
    EXPECT_FLOAT_EQ(points[2].as_float(), -20.0f);
    EXPECT_EQ(points[6].channelName(), "qelt_motionFlap_mag");
    EXPECT_FLOAT_EQ(points[6].as_float(), 1.0f);
    EXPECT_EQ(points[14].channelName(), "qelt_temperature");
    EXPECT_EQ(points[14].storedAs(), valueType_int16);
    EXPECT_EQ(points[14].as_int16(), -10);
    EXPECT_EQ(points[14].channelNumber(), 15);
    Bytes one = cal;
    // 13 + 29 = 42 is the least that holds a whole sweep, and one byte less is refused.
    one.resize(42);
    EXPECT_EQ(QeltBearing_CalPacket(received(0xA1, one)).sweeps().size(), 1u);
    one.resize(41);
    EXPECT_FALSE(WirelessPacketRegistry::isValid(received(0xA1, one)));

    Bytes raw0 = bearingHeader(0, 5);
    raw0.resize(75, 0);
    // The scale is the 16 bit number right behind the header. The first reading, 0xFFFC = -4, is
    // divided by it and gives -2.0.
    raw0[14] = 2; // scale
    raw0[15] = 0xFF;
    raw0[16] = 0xFC;
    const QeltBearing_RawPacket mags(received(0xA2, raw0));
    ASSERT_EQ(mags.sweeps().at(0).data().size(), 27u);
    EXPECT_EQ(mags.sweeps()[0].data()[0].channelName(), "qelt_rawBase_mag1_x");
    EXPECT_FLOAT_EQ(mags.sweeps()[0].data()[0].as_float(), -2.0f);
    EXPECT_EQ(mags.sweeps()[0].data()[26].channelName(), "qelt_rawBase_gyro_z");
    EXPECT_EQ(mags.sweeps()[0].timestamp().nanoseconds(), 100 * second);

    Bytes zeroScale = raw0;
    // A scale of 0 cannot be divided by, so decoding must refuse the packet.
    zeroScale[13] = zeroScale[14] = 0;
    EXPECT_EQ(decodeError(received(0xA2, zeroScale)), "Invalid Packet");

    // Each layout goes with one size in this table. A size that belongs to another layout is
    // refused, as is layout 3 with either size tried.
    const struct
    {
        int layout;
        std::size_t size;
        bool valid;
        std::size_t points;
        const char* last;
    } raws[] = {
        {0, 75, true, 27, "qelt_rawBase_gyro_z"},
        {1, 85, true, 36, "qelt_rawStrain_AR0"},
        {2, 41, true, 11, "qelt_rawInertial_gyroZ"},
        {1, 75, false, 0, ""},
        {3, 75, false, 0, ""},
        {3, 41, false, 0, ""},
    };
    for (const auto& r : raws)
    {
        Bytes bytes = bearingHeader(r.layout, 5);
        // Filled with 1 and not 0, so the scale of layout 0 is not zero and the packet can be
        // decoded.
        bytes.resize(r.size, 1);
        const WirelessPacket p = received(0xA2, bytes);
        ASSERT_EQ(WirelessPacketRegistry::isValid(p), r.valid) << r.layout << " " << r.size;
        if (!r.valid)
            continue;
        const QeltBearing_RawPacket rawDecoded(p);
        ASSERT_EQ(rawDecoded.sweeps().at(0).data().size(), r.points);
        EXPECT_EQ(rawDecoded.sweeps()[0].data().back().channelName(), r.last);
    }
}

} // namespace
