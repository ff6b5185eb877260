// The channel-data packet classes: values of every data type, sweeps, times and the integrity checks.
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessPacketRegistry.h"
#include "vexa/wireless/packets/BufferedLdcPacket.h"
#include "vexa/wireless/packets/LdcPacket.h"
#include "vexa/wireless/packets/SyncSamplingPacket.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace wirelesstest;

namespace
{

// Nanoseconds in one second, the unit in which the tests compare timestamps.
constexpr uint64_t second = 1'000'000'000ull;
// Rate codes as they stand in a payload. Sweeps sent with code 111 come out 250 ms apart, and code
// 113 decodes to a SampleRate of 1 hertz.
constexpr uint8_t rate4Hz = 111;
constexpr uint8_t rate1Hz = 113;

// Builds the packet as if a base station had just delivered it. The two RSSI values differ on
// purpose (-40 and -60), so a test can tell which one a sweep carries. flag0 defaults to true
// because the LDC integrity check refuses a packet without it.
WirelessPacket received(int type, const Bytes& payload, bool flag0 = true)
{
    WirelessPacket packet;
    packet.type(static_cast<WirelessPacket::PacketType>(type));
    packet.deliveryStopFlags(DeliveryStopFlags{flag0, false, false, false});
    packet.nodeAddress(300);
    packet.nodeRssi(-40);
    packet.baseRssi(-60);
    packet.frequency(18);
    packet.payload(ByteStream(payload));
    return packet;
}

// The header is taken by value, so a caller can extend a shared payload such as `good` and still
// use the original afterwards.
Bytes withData(Bytes header, const Bytes& data)
{
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

// An LDC payload of one channel with the given data type and value bytes.
Bytes oneChannel(uint8_t dataType, const Bytes& value)
{
    // Six header bytes come before the value: the marker 0x02, the channel mask 0x01, the rate
    // code, the data type and a two-byte tick of 1. The value therefore starts at offset 6, which
    // the readValue expectation below relies on.
    return withData(bytesOf({0x02, 0x01, rate1Hz, dataType, 0x00, 0x01}), value);
}

TEST(ChannelDataPacketTest, LowDutyCycleSweep)
{
    // Mask 0x05 has bits 0 and 2 set, so the two values belong to channels 1 and 3, not 1 and 2.
    // Values are big-endian: 0x0102 is 258 and 0x0304 is 772.
    const LdcPacket packet(received(0x04, ldcPayload(0x05, rate1Hz, 3, 77, {0x0102, 0x0304})));
    // Six header bytes plus two values of two bytes.
    ASSERT_EQ(packet.payload().size(), 10u);
    ASSERT_EQ(packet.sweeps().size(), 1u);
    const DataSweep& sweep = packet.sweeps()[0];
    ASSERT_EQ(sweep.data().size(), 2u);
    EXPECT_EQ(sweep.data()[0].channelId(), 1u);
    EXPECT_EQ(sweep.data()[0].channelNumber(), 1);
    EXPECT_EQ(sweep.data()[0].storedAs(), valueType_uint16);
    EXPECT_EQ(sweep.data()[0].as_uint16(), 258);
    EXPECT_EQ(sweep.data()[1].channelId(), 3u);
    EXPECT_EQ(sweep.data()[1].channelName(), "ch3");
    EXPECT_EQ(sweep.data()[1].as_uint16(), 772);
    EXPECT_FALSE(sweep.calApplied());
    // A non-synchronised sweep reports 999 here and not the packet's -40, while the base RSSI
    // passes through unchanged. Synchronised sweeps do carry the node RSSI, as a later test shows.
    EXPECT_EQ(sweep.nodeRssi(), 999);
    EXPECT_EQ(sweep.baseRssi(), -60);
    EXPECT_EQ(sweep.frequency(), 18u);
    EXPECT_EQ(sweep.nodeAddress(), 300u);
    EXPECT_EQ(sweep.tick(), 77u);
    EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_nonSync);
    EXPECT_EQ(sweep.sampleRate(), SampleRate(SampleRate::rateType_hertz, 1));
    // An LDC payload has no time of its own, so the sweep is stamped when it is decoded. The clock
    // is read after decoding to make it an upper bound; the five seconds leave room for a slow
    // run.
    const uint64_t now = Utils::getCurrentSystemTime();
    EXPECT_LE(sweep.timestamp().nanoseconds(), now);
    EXPECT_GT(sweep.timestamp().nanoseconds(), now - 5 * second);

    // Data type 2 stores four-byte floats, giving 6 + 2 * 4 = 14 bytes. Unlike type 3 above, it
    // marks the sweep as having its calibration applied.
    Bytes floats = bytesOf({0x02, 0x05, rate1Hz, 2, 0x00, 0x01});
    for (float value : {1.5f, -2.25f})
    {
        ByteStream bytes;
        bytes.append_float(value);
        floats = withData(floats, bytes.data());
    }
    const LdcPacket calibrated(received(0x04, floats));
    EXPECT_EQ(calibrated.payload().size(), 14u);
    EXPECT_TRUE(calibrated.sweeps()[0].calApplied());
    EXPECT_FLOAT_EQ(calibrated.sweeps()[0].data()[1].as_float(), -2.25f);

    // Type 15 is a signed 16-bit count of tenths: 0xFFF6 is -10 and becomes -1.0, 0x0064 is 100
    // and becomes 10.0. It too counts as calibrated.
    const LdcPacket tenths(received(0x04, ldcPayload(0x05, rate1Hz, 15, 1, {0xFFF6, 0x0064})));
    EXPECT_TRUE(tenths.sweeps()[0].calApplied());
    EXPECT_FLOAT_EQ(tenths.sweeps()[0].data()[0].as_float(), -1.0f);
    EXPECT_FLOAT_EQ(tenths.sweeps()[0].data()[1].as_float(), 10.0f);
}

TEST(ChannelDataPacketTest, ValuesOfEveryDataType)
{
    // Several rows show a conversion, not a plain read. Type 1 turns 3 into 1, losing the low bit.
    // Type 10 turns 0x4000 (16384) into 65536, four times as much; type 12 turns -1 into -64; type
    // 14 turns 2 into 512. Type 11 extends the sign of a 24-bit value, so 0xFFFFFE is -2, while
    // type 13 reads 24 bits as unsigned.
    const struct
    {
        uint8_t dataType;
        Bytes bytes;
        ValueType type;
        // A double holds every 32-bit integer exactly, so one column serves the signed, unsigned
        // and float rows.
        double value;
    } cases[] = {
        {1, bytesOf({0x00, 0x03}), valueType_uint16, 1},
        {3, bytesOf({0x80, 0x01}), valueType_uint16, 32769},
        {4, bytesOf({0x00, 0x01, 0x00, 0x00}), valueType_uint32, 65536},
        {7, bytesOf({0xFF, 0xFF}), valueType_uint16, 65535},
        {9, bytesOf({0x01, 0x00, 0x00}), valueType_uint32, 65536},
        {10, bytesOf({0x40, 0x00}), valueType_uint32, 65536},
        {11, bytesOf({0xFF, 0xFF, 0xFE}), valueType_int32, -2},
        {12, bytesOf({0xFF, 0xFF}), valueType_int32, -64},
        {13, bytesOf({0xFF, 0xFF, 0xFF}), valueType_uint32, 16777215},
        {14, bytesOf({0x00, 0x02}), valueType_uint32, 512},
        {15, bytesOf({0x00, 0x05}), valueType_float, 0.5},
    };
    for (const auto& c : cases)
    {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(static_cast<int>(c.dataType));
        const WirelessPacket packet = received(0x04, oneChannel(c.dataType, c.bytes));
        // A failed ASSERT leaves the test function, so the constructor below is not reached with a
        // refused packet and the remaining rows do not run.
        ASSERT_TRUE(LdcPacket::integrityCheck(packet));
        const LdcPacket ldc(packet);
        const WirelessDataPoint& point = ldc.sweeps().at(0).data().at(0);
        EXPECT_EQ(point.storedAs(), c.type);
        EXPECT_DOUBLE_EQ(point.as_double(), c.value);
        // This offset is the payload's last byte. Every type in the table needs at least two
        // bytes, so a read from there runs past the end: a two-byte value gives an 8-byte payload
        // and a read at offset 7.
        EXPECT_THROW(ldc.readValue(6 + static_cast<uint32_t>(c.bytes.size()) - 1), std::out_of_range);
    }
}

TEST(ChannelDataPacketTest, IntegrityChecks)
{
    // Two channels with two bytes each, ten bytes in total. The variants below change one thing at
    // a time, so a refusal can be put down to that change.
    const Bytes good = ldcPayload(0x03, rate1Hz, 3, 1, {1, 2});
    Bytes longer = good;
    longer.push_back(0);
    Bytes marker = good;
    marker[0] = 0x01;
    // Two 16-bit values, which make exactly one sweep for the mask 0x03 used in the sync rows.
    const Bytes syncData = bytesOf({0, 1, 0, 2});
    // The v2 rows pack two fields into one byte: 0x23 is mode or marker 2 in the high half and
    // data type 3 in the low half, so 0x30 means data type 0. "Half a sweep" has three values for
    // two channels, one and a half sweeps. A rate code of 59 passes the check because the rate is
    // refused later, by the constructor.
    const struct
    {
        const char* name;
        // The checks are static and share one signature, so a single table can cover six packet
        // classes without constructing any of them.
        bool (*check)(const WirelessPacket&);
        WirelessPacket packet;
        bool valid;
    } cases[] = {
        {"ldc", &LdcPacket::integrityCheck, received(0x04, good), true},
        {"ldc one byte long", &LdcPacket::integrityCheck, received(0x04, longer), false},
        {"ldc wrong marker", &LdcPacket::integrityCheck, received(0x04, marker), false},
        {"ldc no channel", &LdcPacket::integrityCheck, received(0x04, ldcPayload(0x00, rate1Hz, 3, 1, {})), false},
        {"ldc without flag0", &LdcPacket::integrityCheck, received(0x04, good, false), false},
        {"ldc data type 0", &LdcPacket::integrityCheck, received(0x04, ldcPayload(0x01, rate1Hz, 0, 1, {1})), false},
        {"ldc wrong type", &LdcPacket::integrityCheck, received(0x0D, good), false},
        {"ldc unknown rate passes", &LdcPacket::integrityCheck, received(0x04, ldcPayload(0x01, 59, 3, 1, {1})), true},
        {"sync continuous", &SyncSamplingPacket::integrityCheck,
         received(0x0A, syncPayload(0, 0x03, rate4Hz, 3, 1, 10, 0, syncData)), true},
        {"sync burst", &SyncSamplingPacket::integrityCheck,
         received(0x0A, syncPayload(1, 0x03, rate4Hz, 3, 1, 10, 0, syncData)), true},
        {"sync mode 3", &SyncSamplingPacket::integrityCheck,
         received(0x0A, syncPayload(3, 0x03, rate4Hz, 3, 1, 10, 0, syncData)), false},
        {"sync no sweep", &SyncSamplingPacket::integrityCheck,
         received(0x0A, syncPayload(0, 0x03, rate4Hz, 3, 1, 10, 0, {})), false},
        {"sync half a sweep", &SyncSamplingPacket::integrityCheck,
         received(0x0A, syncPayload(0, 0x03, rate4Hz, 3, 1, 10, 0, bytesOf({0, 1, 0, 2, 0, 3}))), false},
        {"sync v2 mode 2", &SyncSamplingPacket_v2::integrityCheck,
         received(0x1A, syncPayload(0x00, 0x03, rate4Hz, 0x23, 1, 10, 0, syncData)), true},
        {"sync v2 mode 3", &SyncSamplingPacket_v2::integrityCheck,
         received(0x1A, syncPayload(0x00, 0x03, rate4Hz, 0x33, 1, 10, 0, syncData)), false},
        {"ldc v2", &LdcPacket_v2::integrityCheck, received(0x14, bytesOf({0x00, 0x01, rate1Hz, 0x03, 0, 1, 0, 9})),
         true},
        {"ldc v2 data type 0", &LdcPacket_v2::integrityCheck,
         received(0x14, bytesOf({0x00, 0x01, rate1Hz, 0x30, 0, 1, 0, 9})), false},
        {"buffered", &BufferedLdcPacket::integrityCheck, received(0x0D, withData(good, bytesOf({0, 3, 0, 4}))), true},
        {"buffered v2 marker 1", &BufferedLdcPacket_v2::integrityCheck,
         received(0x1D, bytesOf({0x00, 0x01, rate1Hz, 0x13, 0, 1, 0, 9})), false},
        {"buffered v2 marker 2", &BufferedLdcPacket_v2::integrityCheck,
         received(0x1D, bytesOf({0x00, 0x01, rate1Hz, 0x23, 0, 1, 0, 9})), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.check(c.packet), c.valid) << c.name;
}

TEST(ChannelDataPacketTest, SynchronisedSweepsTakeThePacketsTime)
{
    // With one channel in the mask, each of these six values becomes a sweep of its own.
    Bytes data;
    for (int value = 1; value <= 6; ++value)
        put16(data, static_cast<uint32_t>(value));
    // The tick starts at its highest value, 0xFFFF, so that the second sweep has to wrap.
    const SyncSamplingPacket packet(received(0x0A, syncPayload(0, 0x01, rate4Hz, 3, 0xFFFF, 10, 0, data)));
    ASSERT_EQ(packet.sweeps().size(), 6u);
    // The packet's time, 10 s, belongs to the first sweep, and later ones add 250 ms each. This is
    // the reverse of buffered packets, where the last sweep is the anchor.
    const uint64_t expected[] = {10 * second,    10'250'000'000, 10'500'000'000,
                                 10'750'000'000, 11 * second,    11'250'000'000};
    for (std::size_t i = 0; i < 6; ++i)
    {
        const DataSweep& sweep = packet.sweeps()[i];
        EXPECT_EQ(sweep.timestamp().nanoseconds(), expected[i]);
        // The sum is masked to 16 bits: sweep 0 has 65535, sweep 1 has 0, sweep 2 has 1.
        EXPECT_EQ(sweep.tick(), (0xFFFFu + i) & 0xFFFF);
        EXPECT_EQ(sweep.samplingType(), DataSweep::samplingType_sync);
        EXPECT_EQ(sweep.nodeRssi(), -40);
        EXPECT_EQ(sweep.data().at(0).as_uint16(), i + 1);
    }

    const SyncSamplingPacket burst(received(0x0A, syncPayload(1, 0x01, rate4Hz, 3, 1, 10, 0, bytesOf({0, 1}))));
    EXPECT_EQ(burst.sweeps()[0].samplingType(), DataSweep::samplingType_syncBurst);
    // Here the mode shares a byte with the data type, 0x13 being mode 1 and type 3. The extra 500
    // checks that the nanosecond field is added to the seconds.
    const SyncSamplingPacket_v2 v2(
        received(0x1A, syncPayload(0x00, 0x03, rate4Hz, 0x13, 1, 10, 500, bytesOf({0, 1, 0, 2}))));
    EXPECT_EQ(v2.sweeps()[0].samplingType(), DataSweep::samplingType_syncBurst);
    EXPECT_EQ(v2.sweeps()[0].timestamp().nanoseconds(), 10 * second + 500);
    EXPECT_EQ(v2.sweeps()[0].data().size(), 2u);
}

TEST(ChannelDataPacketTest, SynchronisedTimesAnHourAheadAreRefused)
{
    // Whole seconds, rounded down, so the true time can be up to a second later than this value.
    const uint32_t now = static_cast<uint32_t>(Utils::getCurrentSystemTime() / second);
    const SyncSamplingPacket close(
        received(0x0A, syncPayload(0, 0x01, rate4Hz, 3, 1, now + 59 * 60, 0, bytesOf({0, 1}))));
    EXPECT_EQ(close.sweeps().size(), 1u);
    try
    {
        // The additional second makes up for the fraction lost in rounding `now` down. With
        // exactly an hour, the time could fall just inside the limit.
        SyncSamplingPacket(received(0x0A, syncPayload(0, 0x01, rate4Hz, 3, 1, now + 60 * 60 + 1, 0, bytesOf({0, 1}))));
        // Reached only when the constructor did not throw. A try block is used because the message
        // is compared too.
        ADD_FAILURE();
    }
    catch (const Error& error)
    {
        EXPECT_STREQ(error.what(), "Timestamp is out of range");
    }
    // The limit applies to the future: a time at the very start of the Unix epoch is still in
    // range.
    EXPECT_TRUE(WirelessDataPacket::timestampWithinRange(Timestamp(0, Timestamp::EPOCH_UNIX)));
}

TEST(ChannelDataPacketTest, BufferedSweepsCountBackFromArrival)
{
    // The clock readings before and after decoding enclose the arrival time, so the test needs no
    // tolerance.
    const uint64_t before = Utils::getCurrentSystemTime();
    // The LDC payload holds the first sweep, and the appended bytes add two more of one channel
    // each, with the values 2 and 3.
    const BufferedLdcPacket packet(
        received(0x0D, withData(ldcPayload(0x01, rate1Hz, 3, 10, {1}), bytesOf({0, 2, 0, 3}))));
    const uint64_t after = Utils::getCurrentSystemTime();
    ASSERT_EQ(packet.sweeps().size(), 3u);
    const uint64_t last = packet.sweeps()[2].timestamp().nanoseconds();
    EXPECT_GE(last, before);
    EXPECT_LE(last, after);
    // Times run backwards from the last sweep, one second per step at 1 hertz, while ticks run
    // forwards from the packet's 10 to 12.
    EXPECT_EQ(packet.sweeps()[1].timestamp().nanoseconds(), last - second);
    EXPECT_EQ(packet.sweeps()[0].timestamp().nanoseconds(), last - 2 * second);
    EXPECT_EQ(packet.sweeps()[2].tick(), 12u);
    EXPECT_EQ(packet.sweeps()[2].data()[0].as_uint16(), 3);
    EXPECT_EQ(packet.sweeps()[0].samplingType(), DataSweep::samplingType_nonSyncBuffered);
    EXPECT_EQ(packet.sweeps()[0].nodeRssi(), 999);
}

TEST(ChannelDataPacketTest, UnknownRatesAndMathChannelIds)
{
    // The same rate code passes the integrity check above, so callers must expect the constructor
    // to throw even for a packet that was checked.
    EXPECT_THROW(LdcPacket(received(0x04, ldcPayload(0x01, 59, 3, 1, {1}))), Error_UnknownSampleRate);

    // Algorithms 4 and 5 lie 16 ids apart for the same channel, but the ids are not one even run
    // from 143: that would put algorithm 4, channel 16 at 143 + 4 * 16 + 15 = 222, not 226.
    EXPECT_EQ(WirelessDataPacket::getMathChannelId(0, 1), 143u);
    EXPECT_EQ(WirelessDataPacket::getMathChannelId(4, 16), 226u);
    EXPECT_EQ(WirelessDataPacket::getMathChannelId(5, 16), 242u);
    // One step beyond each limit: algorithms end at 5, channels run from 1 to 16. The entries
    // match `texts` by index.
    const std::pair<int, int> refused[] = {{6, 1}, {0, 0}, {0, 17}};
    const char* texts[] = {"Invalid Algorithm Id", "Invalid channel number", "Invalid channel number"};
    for (std::size_t i = 0; i < std::size(refused); ++i)
    {
        try
        {
            WirelessDataPacket::getMathChannelId(static_cast<uint8_t>(refused[i].first),
                                                 static_cast<uint8_t>(refused[i].second));
            ADD_FAILURE();
        }
        catch (const Error& error)
        {
            EXPECT_STREQ(error.what(), texts[i]);
        }
    }
}

TEST(WirelessPacketRegistryTest, UnknownPairsAreInvalidAndUniqueIdsFollowTheFraming)
{
    // The tick has two different bytes, so a swapped byte order in the unique id would show.
    WirelessPacket packet = received(0x04, ldcPayload(0x01, rate1Hz, 3, 0x0102, {1}));
    EXPECT_TRUE(WirelessPacketRegistry::isValid(packet));
    EXPECT_EQ(WirelessPacketRegistry::uniqueId(packet), 0x0102);
    // Types are looked up together with the framing version, so the very same packet becomes
    // unknown under the third framing, and decode throws instead of returning an empty result.
    packet.asppVersion(WirelessPacket::aspp_v3);
    EXPECT_FALSE(WirelessPacketRegistry::isValid(packet));
    EXPECT_THROW(WirelessPacketRegistry::decode(packet), Error);

    for (int type : {0x09, 0x55, 0xFF})
        EXPECT_EQ(WirelessPacketRegistry::find(WirelessPacket::aspp_v1, type), nullptr) << type;
    // A known type may have an empty payload and no unique id. The id is optional, so its absence
    // cannot be confused with an id of 0.
    const WirelessPacket reply = received(0x31, {});
    EXPECT_TRUE(WirelessPacketRegistry::isValid(reply));
    EXPECT_FALSE(WirelessPacketRegistry::uniqueId(reply).has_value());
}

} // namespace
