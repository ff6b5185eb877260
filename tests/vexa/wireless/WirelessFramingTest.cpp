// The three framings byte by byte: frames the library builds, frames it reads, and what each checksum
// covers.
#include "vexa/wireless/WirelessFraming.h"
#include "support/WirelessFrames.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/AutoBalance.h"
#include "vexa/wireless/commands/NodeSampling.h"
#include "vexa/wireless/commands/NodeUpgrade.h"
#include "vexa/wireless/commands/PageDownload.h"
#include "vexa/wireless/commands/ReadEeprom.h"
#include "vexa/wireless/commands/ReadSingleSensor.h"
#include "vexa/wireless/commands/SetToIdle.h"
#include "vexa/wireless/commands/Sleep.h"
#include "vexa/wireless/commands/TestNodeCommProtocol.h"
#include "vexa/wireless/commands/WriteEeprom.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace vexa;
using namespace wirelesstest;

namespace
{

// Runs single frames through a real parser, calling the packet stage directly. Result and packet
// go straight back to the test, with no waiting response involved.
class FrameReader
{
public:
    // The buffer is new on each call, so one reader can take several frames without leftovers from
    // the one before. The last argument is the frequency to be stamped on the packet, which the
    // received-frames test reads back as 15.
    WirelessParser::ParsePacketResult read(const Bytes& bytes)
    {
        DataBuffer buffer(bytes);
        return m_parser.parseAsPacket(buffer, packet, 15);
    }

    // Filled by read() and overwritten by the next one, so check it right after a complete packet
    // was reported.
    WirelessPacket packet;

private:
    // The two collectors must stay declared before the parser. Members are initialised in
    // declaration order, and the parser's initialiser uses both of them.
    WirelessPacketCollector m_collector;
    RawBytePacketCollector m_raw;
    WirelessParser m_parser{m_collector, std::weak_ptr<ResponseCollector>(), m_raw};
};

// Its two bytes differ, so a payload read in the wrong order or from the wrong place does not
// compare equal.
const Bytes pingPayload = bytesOf({0x00, 0x01});

// The same command in two framings. The canonical flag byte 0x01 goes out complemented as 0x0E in
// the first and unchanged in the third, which also widens the address to four bytes and the length
// to two. The first framing's sum is 0x0E + 0x30 + 0x12 + 0x34 + 0x02 + 0x00 + 0x01 = 135, or
// 0x0087.
TEST(WirelessFramingTest, BaseStationPingFramesByteForByte)
{
    const DeliveryStopFlags baseCommand{false, false, false, true};
    const ByteStream v1 =
        WirelessFraming::buildFrame(WirelessPacket::aspp_v1, baseCommand, 0x30, 0x1234, ByteStream(pingPayload));
    EXPECT_EQ(v1.data(), bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x02, 0x00, 0x01, 0x00, 0x87}));

    // The frame up to its checksum. The two 0x7F bytes stand where a received frame has its signal
    // strengths.
    Bytes v3 = bytesOf({0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34, 0x00, 0x02, 0x00, 0x01, 0x7F, 0x7F});
    // The CRC runs over all 13 bytes so far, the start byte included, unlike the first framing's
    // sum. Its four bytes bring the frame to 17.
    put32(v3, bitwiseCrc32(v3));
    EXPECT_EQ(
        WirelessFraming::buildFrame(WirelessPacket::aspp_v3, baseCommand, 0x30, 0x1234, ByteStream(pingPayload)).data(),
        v3);
    EXPECT_EQ(v3.size(), 17u);
}

TEST(WirelessFramingTest, AnAddressWiderThanTheFirstFramingIsRefusedNotCut)
{
    // As a byte these flags are 0x0A, which the first framing complements to 0x05.
    const DeliveryStopFlags nodeCommand{true, false, true, false};
    // 70000 cut to 16 bits would be node 4464.
    EXPECT_THROW(WirelessFraming::buildFrame(WirelessPacket::aspp_v1, nodeCommand, 0x00, 70000, ByteStream(pingPayload)),
                 Error);
    // The highest address that fits in two bytes still has to pass, so the refusal starts at
    // 0x10000.
    EXPECT_NO_THROW(
        WirelessFraming::buildFrame(WirelessPacket::aspp_v1, nodeCommand, 0x00, 0xFFFF, ByteStream(pingPayload)));
    const ByteStream wide =
        WirelessFraming::buildFrame(WirelessPacket::aspp_v3, nodeCommand, 0x00, 70000, ByteStream(pingPayload));
    // The third framing puts its four address bytes after the start byte, the flags and the type,
    // hence offset 3.
    EXPECT_EQ(wide.read_uint32(3), 70000u);
}

// Each builder is called with two addresses that fit and one that does not. A new command with a
// two-byte address belongs in this table, since a silently cut address would command a different
// node.
TEST(WirelessFramingTest, EveryCommandWithASixteenBitAddressRefusesAWiderOne)
{
    using Build = std::function<ByteStream(uint32_t)>;
    const auto v1 = WirelessPacket::aspp_v1;
    // Each builder with where its frame carries the address.
    const struct
    {
        const char* name;
        Build build;
        // Bare commands have the address behind a one-byte opcode, at 1. Framed node commands have
        // it behind start, flags and type, at 3. The commands sent through the base station carry
        // the node two bytes into their payload: 6 + 2 = 8 in the first framing and 9 + 2 = 11 in
        // the third.
        std::size_t at;
    } builders[] = {
        {"sleep", [](uint32_t a) { return Sleep::buildCommand(a); }, 1},
        {"EEPROM read", [](uint32_t a) { return ReadEeprom::buildCommand(a, 100); }, 3},
        {"EEPROM write", [](uint32_t a) { return WriteEeprom::buildCommand(a, 100, 7); }, 3},
        {"page read", [](uint32_t a) { return ReadPage::buildCommand(a, 2); }, 1},
        {"auto-balance", [](uint32_t a) { return AutoBalance::buildCommand(a, 1, 2048); }, 1},
        {"single sensor read", [](uint32_t a) { return ReadSingleSensor::buildCommand(a, 1); }, 1},
        {"synchronized start", [v1](uint32_t a) { return StartSyncSampling::buildCommand(v1, a); }, 3},
        {"non-synchronized start", [](uint32_t a) { return StartNonSyncSampling::buildCommand(a); }, 3},
        {"streaming start", [](uint32_t a) { return Node_StartStreaming::buildCommand(a); }, 1},
        {"erase", [](uint32_t a) { return Erase::buildCommand(a); }, 1},
        {"arm for datalogging", [](uint32_t a) { return ArmForDatalogging::buildCommand(a, "x"); }, 3},
        {"set to idle", [](uint32_t a) { return SetToIdle::buildCommand(a); }, 3},
        {"set to idle, framed", [v1](uint32_t a) { return SetToIdle_v2::buildCommand(v1, a); }, 8},
        {"protocol test", [v1](uint32_t a)
         { return TestNodeCommProtocol::buildCommand(v1, a, WirelessTypes::commProtocol_zynt); }, 8},
        {"upgrade arm", [](uint32_t a) { return ArmUpgrade::buildCommand(a); }, 3},
    };
    for (const auto& [name, build, at] : builders)
    {
        // The two bytes of 0xABCD differ, so a swapped byte order would be noticed. 0xFFFF is the
        // last address allowed.
        EXPECT_EQ(build(0xABCD).read_uint16(at), 0xABCD) << name;
        EXPECT_EQ(build(0xFFFF).read_uint16(at), 0xFFFF) << name;
        // 0x1ABCD cut to 16 bits would reach node 0xABCD.
        EXPECT_THROW(build(0x1ABCD), Error) << name;
    }
    // The third framing carries the whole address.
    EXPECT_EQ(SetToIdle_v2::buildCommand(WirelessPacket::aspp_v3, 0x1ABCD).read_uint32(11), 0x1ABCDu);
}

// The same fields come out of each framing although they are coded differently. The first holds
// complemented flags and signed signal bytes, so 0xCE is -50. The second and third hold plain
// flags and signal bytes offset by 205, so 0xFF is 50, 0x9B is -50 and 0x00 is -205.
TEST(WirelessFramingTest, ReceivedFramesGiveFlagsAddressesAndSignalStrength)
{
    struct Case
    {
        const char* name;
        Bytes frame;
        WirelessPacket::AsppVersion version;
        // Flags after decoding. The upper nibble of the wire byte is ignored, so 0xF8 in the
        // second framing gives 0x08.
        uint8_t canonicalFlags;
        uint32_t address;
        // Sixteen bits are needed, because -205 does not fit in a signed byte.
        int16_t nodeRssi;
        int16_t baseRssi;
    };
    const Case cases[] = {
        {"first, no flags", frame_v1(0x0F, 0x31, 0x1234, pingPayload, 0xCE, 0xCE), WirelessPacket::aspp_v1, 0x00,
         0x1234, -50, -50},
        {"first, all flags", frame_v1(0x00, 0x31, 0x1234, pingPayload, 0x00, 0x7F), WirelessPacket::aspp_v1, 0x0F,
         0x1234, 0, 127},
        {"first, flag3", frame_v1(0x0E, 0x31, 0xBEEF, pingPayload), WirelessPacket::aspp_v1, 0x01, 0xBEEF, -50, -50},
        {"second, flag3", frame_v2(0x01, 0x31, 0x12345678, pingPayload, 0xCD, 0x00), WirelessPacket::aspp_v2, 0x01,
         0x12345678, 0, -205},
        {"second, flag0", frame_v2(0x08, 0x31, 0x00001234, pingPayload, 0xFF, 0xCD), WirelessPacket::aspp_v2, 0x08,
         0x1234, 50, 0},
        {"second, upper nibble", frame_v2(0xF8, 0x31, 0x1234, pingPayload), WirelessPacket::aspp_v2, 0x08, 0x1234, 0,
         0},
        {"third, flag0", frame_v3(0x08, 0x31, 0xFFFFFFFE, pingPayload, 0xCD, 0x9B), WirelessPacket::aspp_v3, 0x08,
         0xFFFFFFFE, 0, -50},
        {"third, upper nibble", frame_v3(0xF1, 0x31, 7, pingPayload, 0x00, 0x00), WirelessPacket::aspp_v3, 0x01, 7,
         -205, -205},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        // The fields mean nothing unless a complete packet was parsed. A failure here ends the
        // whole test, not just this case.
        ASSERT_EQ(reader.read(c.frame), WirelessParser::parsePacketResult_completePacket);
        EXPECT_EQ(reader.packet.asppVersion(), c.version);
        EXPECT_EQ(reader.packet.deliveryStopFlags().toByte(), c.canonicalFlags);
        EXPECT_EQ(reader.packet.nodeAddress(), c.address);
        EXPECT_EQ(reader.packet.nodeRssi(), c.nodeRssi);
        EXPECT_EQ(reader.packet.baseRssi(), c.baseRssi);
        EXPECT_EQ(reader.packet.type(), WirelessPacket::packetType_baseSuccessReply);
        EXPECT_EQ(reader.packet.payload().data(), pingPayload);
        EXPECT_EQ(reader.packet.frequency(), 15);
    }
}

// In the first framing the signal bytes lie outside the sum, so a change in them goes unnoticed.
// In the other two they are covered by the checksum and the frame is rejected.
TEST(WirelessFramingTest, AChangedSignalByteBreaksOnlyTheSecondAndThirdFramings)
{
    const struct
    {
        Bytes frame;
        std::size_t size;
        std::size_t rssiAt; // node RSSI; the base RSSI follows
        WirelessParser::ParsePacketResult withChangedRssi;
    } cases[] = {
        {frame_v1(0x07, 0x31, 0x1234, {}), 10, 6, WirelessParser::parsePacketResult_completePacket},
        {frame_v2(0x08, 0x31, 0x1234, {}), 13, 9, WirelessParser::parsePacketResult_badChecksum},
        {frame_v3(0x08, 0x31, 0x1234, {}), 15, 9, WirelessParser::parsePacketResult_badChecksum},
    };
    for (const auto& c : cases)
    {
        // The sizes 10, 13 and 15 differ, so the size alone tells which framing failed.
        SCOPED_TRACE(c.size);
        FrameReader reader;
        // With an empty payload the size confirms the layout that rssiAt relies on. Were it
        // different, the loop below would flip some other byte.
        ASSERT_EQ(c.frame.size(), c.size);
        EXPECT_EQ(reader.read(c.frame), WirelessParser::parsePacketResult_completePacket);
        for (std::size_t at : {c.rssiAt, c.rssiAt + 1})
        {
            Bytes changed = c.frame;
            // Flipping one bit is sure to change the byte, and moves a sum by 16, so a covering
            // checksum cannot come out the same by chance.
            changed[at] ^= 0x10;
            EXPECT_EQ(reader.read(changed), c.withChangedRssi);
        }
        // One missing byte must be reported as too little data and not as a bad checksum, so that
        // a frame still arriving can be told from a damaged one.
        Bytes truncated(c.frame.begin(), c.frame.end() - 1);
        EXPECT_EQ(reader.read(truncated), WirelessParser::parsePacketResult_notEnoughData);
    }
}

// Some wire types stand for several packets, and the payload decides between them. The first half
// goes through the parser, the second calls normalizeType() on packets filled by hand.
TEST(WirelessFramingTest, ReceivedTypesAreNormalisedInTheFirstTwoFramings)
{
    FrameReader reader;
    // Type 0x00 with this three-byte payload becomes a node discovery in the first two framings.
    const Bytes discovery = bytesOf({0x0F, 0x12, 0x34});
    ASSERT_EQ(reader.read(frame_v1(0x00, 0x00, 300, discovery)), WirelessParser::parsePacketResult_completePacket);
    EXPECT_EQ(reader.packet.type(), WirelessPacket::packetType_nodeDiscovery);
    ASSERT_EQ(reader.read(frame_v2(0x0F, 0x00, 300, discovery)), WirelessParser::parsePacketResult_completePacket);
    EXPECT_EQ(reader.packet.type(), WirelessPacket::packetType_nodeDiscovery);

    // One byte more and the packet stays a node command, so the length of the payload matters as
    // well as its start.
    ASSERT_EQ(reader.read(frame_v1(0x00, 0x00, 300, bytesOf({0x0F, 0x12, 0x34, 0x00}))),
              WirelessParser::parsePacketResult_completePacket);
    EXPECT_EQ(reader.packet.type(), WirelessPacket::packetType_nodeCommand);
    // The payload that was a discovery above keeps its received type in the third framing.
    ASSERT_EQ(reader.read(frame_v3(0x0F, 0x00, 300, discovery)), WirelessParser::parsePacketResult_completePacket);
    EXPECT_EQ(reader.packet.type(), WirelessPacket::packetType_nodeCommand);

    // normalizeType() works on the type and payload already stored, so both have to be set before
    // it is called.
    WirelessPacket packet;
    packet.type(WirelessPacket::packetType_LDC);
    packet.payload(ByteStream(bytesOf({0xA0, 0x00})));
    packet.normalizeType();
    EXPECT_EQ(packet.type(), WirelessPacket::packetType_Nimbo);
    packet.type(WirelessPacket::packetType_syncSamplingCarrier);
    packet.payload(ByteStream(bytesOf({0x02})));
    packet.normalizeType();
    EXPECT_EQ(packet.type(), WirelessPacket::packetType_syncSampling);
    // The call before replaced the type in place, so the carrier type must be set again. With 0x02
    // in the payload it became sync sampling, and with 0x01 it stays the carrier.
    packet.type(WirelessPacket::packetType_syncSamplingCarrier);
    packet.payload(ByteStream(bytesOf({0x01})));
    packet.normalizeType();
    EXPECT_EQ(packet.type(), WirelessPacket::packetType_syncSamplingCarrier);
}

TEST(WirelessFramingTest, DeliveryStopFlagsAndPacketKinds)
{
    // The first member of the flags is bit 0x08 and the last is 0x01. Bits above the low nibble
    // are dropped when reading a byte.
    EXPECT_EQ(DeliveryStopFlags::fromByte(0xF8), (DeliveryStopFlags{true, false, false, false}));
    EXPECT_EQ(DeliveryStopFlags::fromByte(0x05).toByte(), 0x05);
    EXPECT_EQ((DeliveryStopFlags{false, true, false, true}).toByte(), 0x05);

    // The full lists of what counts as data and as discovery. They share no value, and a newly
    // supported data or discovery type has to be added here too.
    const std::set<int> dataTypes{4, 9, 10, 13, 14, 15, 16, 17, 20, 21, 26, 27, 29, 51, 160, 161, 162, 163, 164};
    const std::set<int> discoveryTypes{7, 22, 23, 24, 28};
    // Running through all 256 values also catches a type that is wrongly accepted, which checking
    // the listed ones would not.
    for (int type = 0; type < 256; ++type)
    {
        EXPECT_EQ(WirelessPacket::isDataPacket(type), dataTypes.count(type) == 1) << type;
        EXPECT_EQ(WirelessPacket::isDiscoveryPacket(type), discoveryTypes.count(type) == 1) << type;
    }
}

} // namespace
