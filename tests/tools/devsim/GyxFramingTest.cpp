/*
 * Checks packet framing against a fixed ping command: encoding must give its exact bytes, and the
 * deframer must find it again in a byte stream. Bytes go in through feed() and packets come out of
 * next() one at a time. Most cases put bad bytes before a good ping, to show that the deframer
 * recovers and goes on.
 */
#include "tools/devsim/GyxFraming.h"

#include <gtest/gtest.h>

using namespace devsim;

namespace
{

// Two sync bytes, descriptor set 0x01, payload length 2, then one field without data: its length 2
// counts its own two header bytes. The last two bytes are the checksum.
const Bytes pingCommand{0x75, 0x65, 0x01, 0x02, 0x02, 0x01, 0xE0, 0xC6};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<GyxPacket> frameAll(const Bytes& bytes)
{
    GyxDeframer deframer;
    deframer.feed(bytes.data(), bytes.size());
    std::vector<GyxPacket> packets;
    while (auto packet = deframer.next())
        packets.push_back(*packet);
    return packets;
}

} // namespace

TEST(DevsimGyxFraming, EncodesPingWithChecksum)
{
    EXPECT_EQ(encodeGyx(GyxPacket{0x01, {GyxField{0x01, {}}}}), pingCommand);
    EXPECT_EQ(gyxChecksum(pingCommand.data(), 6), 0xE0C6);
}

TEST(DevsimGyxFraming, FramesOnlyWholeCheckedPackets)
{
    Bytes badChecksum = pingCommand;
    badChecksum.back() ^= 1;
    // Payload of 4 bytes whose single field claims 3: the chain does not fill the payload.
    Bytes shortChain = encodeGyx(GyxPacket{0x01, {GyxField{0xF1, {0x01, 0x00}}}});
    // Byte 4 is the field's own length; 3 instead of 4 leaves one payload byte outside the field.
    shortChain[4] = 3;
    // The checksum is made anew over the changed bytes, so that only the field chain can be the
    // reason to reject the packet.
    const Bytes resummed = [&]
    {
        Bytes b(shortChain.begin(), shortChain.end() - 2);
        putU16(b, gyxChecksum(b.data(), b.size()));
        return b;
    }();

    struct Case
    {
        const char* name;
        Bytes bytes;
        std::size_t packets;
    };
    const Case cases[] = {
        {"stray bytes first", join({{0x00, 0x13}, pingCommand}), 1},
        {"sync byte without partner", join({{0x75, 0x12}, pingCommand}), 1},
        {"bad checksum", join({badChecksum, pingCommand}), 1},
        {"field chain shorter than payload", join({resummed, pingCommand}), 1},
        {"two packets back to back", join({pingCommand, pingCommand}), 2},
        {"empty payload", Bytes{0x75, 0x65, 0x01, 0x00, 0xDB, 0x05}, 1},
    };
    for (const Case& c : cases)
    {
        const auto packets = frameAll(c.bytes);
        ASSERT_EQ(packets.size(), c.packets) << c.name;
        EXPECT_EQ(packets.back().descriptorSet, 0x01) << c.name;
    }
}

TEST(DevsimGyxFraming, WaitsForTheRestOfASplitPacket)
{
    GyxDeframer deframer;
    // One deframer serves the cuts 1 to 7, so a byte left over from one round would upset the
    // next.
    for (std::size_t cut = 1; cut < pingCommand.size(); ++cut)
    {
        deframer.feed(pingCommand.data(), cut);
        EXPECT_FALSE(deframer.next()) << cut;
        deframer.feed(pingCommand.data() + cut, pingCommand.size() - cut);
        auto packet = deframer.next();
        ASSERT_TRUE(packet) << cut;
        ASSERT_EQ(packet->fields.size(), 1u);
        EXPECT_EQ(packet->fields[0].descriptor, 0x01);
        EXPECT_TRUE(packet->fields[0].data.empty());
    }
}

TEST(DevsimGyxFraming, TruncatedCandidateWaitsUnlessAWholePacketFollows)
{
    // Length 0x20 announces 4 + 32 + 2 = 38 bytes. Even with the ping only 14 are there, so the
    // ping must be found while the candidate is still incomplete.
    const Bytes truncated{0x75, 0x65, 0x01, 0x20, 0x04, 0xF1};
    GyxDeframer deframer;
    deframer.feed(truncated.data(), truncated.size());
    EXPECT_FALSE(deframer.next());
    EXPECT_EQ(deframer.pendingBytes(), truncated.size()); // it may still complete
    deframer.feed(pingCommand.data(), pingCommand.size());
    auto packet = deframer.next();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->fields.at(0).descriptor, 0x01);
    EXPECT_EQ(deframer.skippedBytes(), truncated.size());
}
