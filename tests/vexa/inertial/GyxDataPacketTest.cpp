#include "vexa/inertial/GyxDataPacket.h"
#include "vexa/core/Error.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

using namespace vexa;
using gyxtest::join;
using Q = GyxTypes::ChannelQualifier;

namespace
{

Bytes field(uint8_t descriptor, const Bytes& data)
{
    Bytes out{static_cast<uint8_t>(data.size() + 2), descriptor};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A packet decoded as if it arrived at `collectedNs` (the current time by default).
GyxDataPacket decode(uint8_t set, const Bytes& payload, uint64_t collectedNs = 0)
{
    if (collectedNs == 0)
        return GyxDataPacket(GyxPacket{set, ByteStream(payload)});
    GyxDataPacket packet;
    packet.decode(GyxPacket{set, ByteStream(payload)}, collectedNs);
    return packet;
}

Bytes floats(std::initializer_list<float> values)
{
    ByteStream out;
    for (float value : values)
        out.append_float(value);
    return out.data();
}

std::vector<uint16_t> fieldsOf(const GyxDataPoints& points)
{
    std::vector<uint16_t> fields;
    for (const auto point : points)
        fields.push_back(point.field());
    return fields;
}

constexpr uint64_t collected = 1'700'000'000'000'000'000ull;

} // namespace

TEST(GyxDataPacket, TakesTheDeviceTimeFromTheFirstTimeFieldOfAnySet)
{
    struct Case
    {
        uint8_t set;
        uint8_t timeDescriptor;
        uint16_t flags;
    };
    // GPS correlation 0x8012, shared 0xD3 in every set, GNSS 0x09 in 0x81 and the receiver sets, filter 0x8211.
    const Case cases[] = {{0x80, 0x12, 4}, {0x80, 0xD3, 3}, {0x82, 0xD3, 1}, {0xA0, 0xD3, 2},
                          {0x81, 0x09, 3}, {0x92, 0x09, 3}, {0x95, 0xD3, 0}, {0x82, 0x11, 1}};
    for (const Case& c : cases)
    {
        const GyxDataPacket packet = decode(
            c.set, join({field(0x04, Bytes(12, 0)), field(c.timeDescriptor, gyxtest::gpsTime(0.5, 2300, c.flags)),
                         field(0xD3, gyxtest::gpsTime(9.0, 2301))}));
        SCOPED_TRACE(testing::Message() << std::hex << int(c.set) << " " << int(c.timeDescriptor));
        ASSERT_TRUE(packet.hasUtcTime());
        EXPECT_EQ(packet.utcTime().nanoseconds(), Timestamp::gpsTimeToUtcTime(2300, 0.5));
        EXPECT_EQ(packet.utcTime().epoch(), Timestamp::EPOCH_UNIX);
        EXPECT_EQ(packet.utcTimeFlags(), c.flags);
        EXPECT_EQ(packet.fieldCount(), 3u);
        // The time field is decoded into points as well.
        bool timePoint = false;
        for (const auto point : packet.points())
            timePoint = timePoint ||
                        (point.field() == ((c.set << 8) | c.timeDescriptor) && point.qualifier() == Q::TIME_OF_WEEK);
        EXPECT_TRUE(timePoint);
    }
    // A set-0x90 field 0x09 and a field 0x8009 are no time fields.
    EXPECT_FALSE(decode(0x80, field(0x09, gyxtest::gpsTime(0.5, 2300))).hasUtcTime());
}

TEST(GyxDataPacket, DeviceTimeIsBelievedWithinAnHourOfTheCollectedTime)
{
    const uint16_t week = 2300;
    const double timeOfWeek = 100000.0;
    const uint64_t arrival = Timestamp::gpsTimeToUtcTime(week, timeOfWeek);
    struct Case
    {
        double offsetSeconds;
        bool valid;
    };
    for (const Case& c : {Case{0, true}, Case{59 * 60, true}, Case{-59 * 60, true}, Case{3599.999, true},
                          Case{60 * 60, false}, Case{-60 * 60, false}, Case{86400, false}})
    {
        const GyxDataPacket packet =
            decode(0x80, field(0xD3, gyxtest::gpsTime(timeOfWeek + c.offsetSeconds, week, 3)), arrival);
        ASSERT_TRUE(packet.hasUtcTime());
        EXPECT_EQ(packet.utcTimeValid(), c.valid) << c.offsetSeconds;
        EXPECT_EQ(packet.collectedTime().nanoseconds(), arrival);
    }
}

TEST(GyxDataPacket, DisplacementTimeSetsTheDeviceTimeAndIsNoPoint)
{
    for (uint8_t status : {1, 2})
    {
        ByteStream time;
        time.append_uint8(status);
        time.append_uint64(1'700'000'000'123'456'789ull);
        const GyxDataPacket packet = decode(0x90, join({field(0x04, time.data()), field(0x02, floats({1.5f}))}));
        ASSERT_TRUE(packet.hasUtcTime());
        EXPECT_EQ(packet.utcTimeValid(), status == 1);
        EXPECT_EQ(packet.utcTimeFlags(), status);
        EXPECT_EQ(packet.utcTime().nanoseconds(), 1'700'000'000'123'456'789ull);
        ASSERT_EQ(packet.points().size(), 1u);
        EXPECT_EQ(packet.points()[0].field(), 0x9002);
        EXPECT_FLOAT_EQ(packet.points()[0].as_float(), 1.5f);
    }
}

TEST(GyxDataPacket, SplitsFieldsByTheirLengthBytes)
{
    // Length 2 (and below) gives a field without data; an unknown id of it is one empty bytes point.
    const GyxDataPacket empty =
        decode(0x80, join({field(0xFE, {}), Bytes{0x01, 0xFD}, field(0x04, floats({1, 2, 3}))}));
    ASSERT_EQ(empty.fieldCount(), 3u);
    EXPECT_EQ(empty.field(1).id, 0x80FD);
    EXPECT_EQ(empty.field(1).size, 0u);
    EXPECT_EQ(fieldsOf(empty.points()), (std::vector<uint16_t>{0x80FE, 0x80FD, 0x8004, 0x8004, 0x8004}));
    EXPECT_TRUE(empty.points()[0].as_bytes().empty());

    // A length past the end of the payload ends the split; the fields before it stay.
    const GyxDataPacket cut = decode(0x80, join({field(0x04, floats({1, 2, 3})), Bytes{0x20, 0x05, 0x00}}));
    EXPECT_EQ(cut.fieldCount(), 1u);
    EXPECT_EQ(cut.points().size(), 3u);
    // A lone length byte at the end is no field either.
    EXPECT_EQ(decode(0x80, join({field(0x04, floats({1, 2, 3})), Bytes{0x05}})).fieldCount(), 1u);

    const std::vector<GyxDataField> copies = cut.fields();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].fieldId(), 0x8004);
    EXPECT_EQ(copies[0].data().data(), floats({1, 2, 3}));
}

TEST(GyxDataPacket, AFailingFieldGivesNoPointsAndTheFieldsAfterItAreStillDecoded)
{
    // A too-short vector, a too-short time field, then a good field.
    const GyxDataPacket packet =
        decode(0x80, join({field(0x04, {1, 2, 3}), field(0x12, {0, 0, 0}), field(0x05, floats({4, 5, 6})),
                           field(0xD3, gyxtest::gpsTime(7, 2300))}));
    EXPECT_EQ(packet.fieldCount(), 4u);
    EXPECT_EQ(fieldsOf(packet.points()), (std::vector<uint16_t>{0x8005, 0x8005, 0x8005, 0x80D3, 0x80D3}));
    // The short time field set nothing; the later one did.
    ASSERT_TRUE(packet.hasUtcTime());
    EXPECT_EQ(packet.utcTime().nanoseconds(), Timestamp::gpsTimeToUtcTime(2300, 7));
}

TEST(GyxDataPacket, AReceiverWithoutTimeYetLosesOnlyItsUtcField)
{
    // Zeros in the UTC field (no date yet), then the GPS time and the fix information.
    const GyxDataPacket packet = decode(
        0x81,
        join({field(0x08, Bytes(13, 0)), field(0x09, gyxtest::gpsTime(42, 2300, 3)), field(0x0B, {3, 9, 0, 0, 0, 7})}));
    const GyxDataPoints& points = packet.points();
    ASSERT_EQ(points.size(), 2u + 2u + 3u);
    EXPECT_EQ(points[0].qualifier(), Q::TIMESTAMP);
    EXPECT_TRUE(points[0].hasValidFlag());
    EXPECT_FALSE(points[0].valid());
    EXPECT_EQ(points[1].qualifier(), Q::FLAGS);
    EXPECT_EQ(points[1].as_uint16(), 0);
    EXPECT_EQ(points[2].qualifier(), Q::TIME_OF_WEEK);
    EXPECT_EQ(points[6].qualifier(), Q::FLAGS);
    EXPECT_TRUE(packet.hasUtcTime());
}

TEST(GyxDataPacket, SharedFieldsAreFiledUnderTheirSensorSetIds)
{
    const GyxDataPacket packet =
        decode(0x82, join({field(0xD3, gyxtest::gpsTime(5, 2300, 3)), field(0xD0, {3}),
                           field(0xD3, gyxtest::gpsTime(6, 2301, 3)), field(0x05, floats({1, 2, 3}))}));
    // Asked under any set, found under 0x80D3; the first field of a pair wins.
    for (uint16_t asked : {0x80D3, 0x82D3, 0x92D3})
    {
        const GyxDataPoint week = packet.sharedDataPoint(asked, Q::WEEK_NUMBER);
        EXPECT_EQ(week.field(), 0x82D3);
        EXPECT_EQ(week.as_uint16(), 2300);
    }
    EXPECT_DOUBLE_EQ(packet.sharedDataPoint(0x80D3, Q::TIME_OF_WEEK).as_double(), 5.0);
    // A field that gave one point returns it whatever qualifier is asked.
    EXPECT_EQ(packet.sharedDataPoint(0x80D0, Q::X).as_uint8(), 3);
    EXPECT_EQ(packet.eventSourceOrNone(), 3);

    EXPECT_EQ(gyxtest::errorOf([&] { packet.sharedDataPoint(0x80D5, Q::NANOSECONDS); }),
              "Could not find the specified shared data field");
    EXPECT_EQ(gyxtest::errorOf([&] { packet.sharedDataPoint(0x80D3, Q::X); }),
              "Could not find the specified shared data qualifier");
    EXPECT_THROW(packet.sharedDataPoint(0x8205, Q::ROLL), Error_NoData);
}

TEST(GyxDataPacket, EventSourceIsNoneWithoutAUsableEventField)
{
    EXPECT_EQ(decode(0x80, field(0x04, floats({1, 2, 3}))).eventSourceOrNone(), 255);
    // The displacement set has no shared parsers: its 0xD0 is a bytes point, not a number.
    EXPECT_EQ(decode(0x90, field(0xD0, {4})).eventSourceOrNone(), 255);
    EXPECT_EQ(decode(0xA0, field(0xD0, {0})).eventSourceOrNone(), 0);
}

TEST(GyxDataPacket, EmptyAndCopiedPackets)
{
    const GyxDataPacket empty;
    EXPECT_EQ(empty.descriptorSet(), 0);
    EXPECT_EQ(empty.fieldCount(), 0u);
    EXPECT_TRUE(empty.points().empty());
    EXPECT_EQ(empty.collectedTime().nanoseconds(), 0u);
    EXPECT_FALSE(empty.hasUtcTime());

    const GyxDataPacket original = decode(
        0x81, join({field(0x0C, {1, 17, 0, 40, 0, 90, 0, 45, 0, 1, 0, 0x3F}), field(0x03, Bytes(42, 0))}), collected);
    GyxDataPacket copy = original;
    const GyxDataPacket moved = std::move(copy);
    for (const GyxDataPacket* packet : {&original, &moved})
    {
        ASSERT_EQ(packet->points().size(), 11u);
        EXPECT_EQ(packet->points()[0].identifiers().size(), 1u);
        EXPECT_EQ(packet->points()[0].identifiers()[0],
                  AdditionalIdentifier(GyxTypes::AdditionalIdentifiers::GNSS_SATELLITE_ID, 17));
        EXPECT_EQ(packet->points()[4].as_uint16(), 1);
        EXPECT_EQ(packet->payload().size(), 14u + 44u);
        EXPECT_EQ(packet->collectedTime().nanoseconds(), collected);
    }
}

TEST(GyxDataPacket, LargePacketsSpillToTheHeapAndStayWhole)
{
    // Sixteen satellites: more points and identifiers than a packet holds inline.
    Bytes payload;
    for (uint8_t satellite = 1; satellite <= 16; ++satellite)
    {
        const Bytes info = field(0x0C, {satellite, satellite, 0, 40, 0, 90, 0, 45, 0, 1, 0, 0x3F});
        payload.insert(payload.end(), info.begin(), info.end());
    }
    const GyxDataPacket packet = decode(0x91, payload);
    EXPECT_TRUE(packet.onHeap());
    const GyxDataPacket copy = packet;
    ASSERT_EQ(copy.points().size(), 16u * 5u);
    EXPECT_EQ(copy.points()[79].identifiers()[0].value, 16u);
    EXPECT_EQ(copy.points()[79].field(), 0x910C);
    EXPECT_EQ(copy.points()[79].channelName(), "gnss1_svi_flags_sat_16");
}
