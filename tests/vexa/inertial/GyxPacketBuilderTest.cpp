/*
 * Checks the packet format from both sides: command packets are built and compared byte by byte,
 * and a packet of several fields is taken apart again by the splitter. Malformed payloads then
 * show where splitting stops. No device or connection is involved.
 */
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/GyxPacket.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

using namespace vexa;
using gyxtest::hex;
using gyxtest::stream;
using gyxtest::toHex;

TEST(GyxPacketBuilder, BuildsFramedCommandPackets)
{
    // After 75 65 come the descriptor set, the payload length, the field length and the field
    // descriptor. The running sum of these six bytes ends in E0 and the sum of those sums in C6,
    // both modulo 256.
    EXPECT_EQ(toHex(GyxPacketBuilder::buildCommand(0x0101).data()), "75 65 01 02 02 01 E0 C6");

    const ByteStream poll = GyxPacketBuilder::buildCommand(0x0C01, stream("00 01 04 00 00"));
    EXPECT_EQ(poll[2], 0x0C);
    EXPECT_EQ(poll[3], 7);    // payload length
    EXPECT_EQ(poll[4], 7);    // field length = data + 2
    EXPECT_EQ(poll[5], 0x01); // field descriptor
    EXPECT_EQ(poll.size(), 13u);
    // The checksum follows 4 header and 7 payload bytes, so it starts at 11 and covers everything
    // up to index 10.
    EXPECT_EQ(poll.read_uint16(11), poll.fletcherChecksum(10));

    EXPECT_EQ(GyxPacketBuilder::buildCommand(0x0C, 0x01, stream("00 01 04 00 00")), poll);
    EXPECT_EQ(GyxPacketBuilder::buildCommand72(stream("01 02")),
              GyxPacketBuilder::buildCommand(0x0172, stream("01 02")));

    ByteStream out(hex("AA"));
    GyxPacketBuilder::buildCommand(out, 0x0101, ByteStream());
    EXPECT_EQ(toHex(out.data()), "AA 75 65 01 02 02 01 E0 C6");
}

TEST(GyxPacketBuilder, BuildsManyFieldsAndSplitsThemBack)
{
    const std::vector<GyxDataField> fields{GyxDataField(0x0CF1, stream("11 00")), GyxDataField(0x0C8F, ByteStream()),
                                           GyxDataField(0x0C85, stream("01 01 00"))};
    const ByteStream packet = GyxPacketBuilder::buildPacket(0x0C, fields);
    // Each field adds two bytes to its data, so 2, 0 and 3 data bytes take 4, 2 and 5.
    EXPECT_EQ(packet[3], 4 + 2 + 5);

    const ByteStream payload(Bytes(packet.data().begin() + 4, packet.data().end() - 2));
    const auto split = splitGyxFields(0x0C, payload);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].fieldId(), 0x0CF1);
    EXPECT_EQ(split[1].fieldData().size(), 0u);
    EXPECT_EQ(split[2].fieldData(), stream("01 01 00"));
}

TEST(GyxPacket, SplitStopsAtAFieldThatDoesNotFit)
{
    struct Case
    {
        const char* payload;
        std::size_t fields;
    };
    // A field's length counts its own two leading bytes, so 04 F1 01 00 is one whole field. It is
    // kept even when the next one is malformed.
    const Case cases[] = {
        {"04 F1 01 00 03 81 AA", 2},
        {"04 F1 01 00 01 81", 1},       // length below 2
        {"04 F1 01 00 09 81 AA BB", 1}, // longer than what is left
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitGyxFields(0x01, stream(c.payload)).size(), c.fields) << c.payload;
}

TEST(GyxPacket, DataDescriptorSets)
{
    std::vector<int> data;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int set = 0; set < 256; ++set)
        if (isGyxDataDescriptorSet(static_cast<uint8_t>(set)))
            data.push_back(set);
    EXPECT_EQ(data, (std::vector<int>{0x80, 0x81, 0x82, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0}));
}
