#include "vexa/inertial/GyxDataPacket.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

using namespace vexa;
using gyxtest::join;

namespace
{

GyxDataPacket decode(uint8_t set, const Bytes& payload)
{
    return GyxDataPacket(GyxPacket{set, ByteStream(payload)});
}

Bytes field(uint8_t descriptor, const Bytes& data)
{
    Bytes out{static_cast<uint8_t>(data.size() + 2), descriptor};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

TEST(GyxDataPacket, TakesTheDeviceTimeFromTheFirstTimeField)
{
    const Bytes now = gyxtest::gpsTime(0.5, 2300);
    const GyxDataPacket packet =
        decode(0x80, join({field(0x04, Bytes(12, 0)), field(0x12, now), field(0xD3, gyxtest::gpsTime(9.0, 2300))}));
    ASSERT_TRUE(packet.hasUtcTime());
    EXPECT_EQ(packet.utcTime().nanoseconds(), Timestamp::gpsTimeToUtcTime(2300, 0.5));
    EXPECT_EQ(packet.utcTime().epoch(), Timestamp::EPOCH_UNIX);
    EXPECT_EQ(packet.utcTimeFlags(), 4);
    EXPECT_EQ(packet.fields().size(), 3u);
    EXPECT_EQ(packet.data().size(), 3u); // no parsers registered here: one bytes point per field
}

TEST(GyxDataPacket, DisplacementTimeIsNotAPoint)
{
    ByteStream time;
    time.append_uint8(1);
    time.append_uint64(1'700'000'000'000'000'000ull);
    const GyxDataPacket packet = decode(0x90, join({field(0x04, time.data()), field(0x01, {1, 2})}));
    ASSERT_TRUE(packet.hasUtcTime());
    EXPECT_TRUE(packet.utcTimeValid());
    EXPECT_EQ(packet.utcTime().nanoseconds(), 1'700'000'000'000'000'000ull);
    ASSERT_EQ(packet.data().size(), 1u);
    EXPECT_EQ(packet.data()[0].field(), 0x9001);
}

TEST(GyxDataPacket, ATimeFieldTooShortEndsTheDecodingKeepingWhatCameBefore)
{
    const GyxDataPacket packet =
        decode(0x80, join({field(0x04, {1, 2, 3}), field(0x12, {0, 0, 0}), field(0x05, {4, 5, 6})}));
    EXPECT_FALSE(packet.hasUtcTime());
    ASSERT_EQ(packet.data().size(), 1u);
    EXPECT_EQ(packet.data()[0].field(), 0x8004);
    EXPECT_EQ(packet.fields().size(), 2u);
}
