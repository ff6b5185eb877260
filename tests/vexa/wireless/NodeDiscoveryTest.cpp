// Node announcements: the checks the parser runs and what each of the five forms decodes to.
#include "vexa/wireless/NodeDiscovery.h"
#include "support/WirelessFrames.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessModels.h"
#include "vexa/wireless/WirelessParser.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace wirelesstest;

namespace
{

// The stop flags are part of what makes an announcement valid. In the table of Checks the first
// form (0x07) passes with all four flags set and fails with flag0 alone, while the later forms
// pass with flag0 alone.
const DeliveryStopFlags flag0Alone{true, false, false, false};
const DeliveryStopFlags allFlags{true, true, true, true};

// Takes the type as a plain int so that a test can pair a payload with a type it does not belong
// to. Address and RSSI are set on the packet, not in the payload, so they can be checked even when
// the payload is not decoded.
WirelessPacket announcement(int type, const Bytes& payload, DeliveryStopFlags flags = flag0Alone)
{
    WirelessPacket packet;
    packet.type(static_cast<WirelessPacket::PacketType>(type));
    packet.deliveryStopFlags(flags);
    packet.nodeAddress(4321);
    packet.baseRssi(-61);
    packet.payload(ByteStream(payload));
    return packet;
}

// Frequency, network id, model, option, serial, then the rest.
Bytes identity(uint8_t frequency, uint16_t model, uint16_t option, uint32_t serial, const Bytes& rest)
{
    // The fixed part is 1 + 2 + 2 + 2 + 4 = 11 bytes, so the length of rest decides which form the
    // payload fits: 4 more bytes for the third form, 6 for the fourth, 10 for the second.
    Bytes out{frequency};
    put16(out, 0x00AB);
    put16(out, model);
    put16(out, option);
    put32(out, serial);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(NodeDiscoveryTest, Checks)
{
    // 11 + 6 = 17 bytes. Cutting this to 15 drops the trailing 0x0006, the default mode, and
    // leaves a valid third form.
    const Bytes v4 = identity(15, 2090, 8, 1, bytesOf({0x0A, 0x01, 0x75, 0x78, 0x00, 0x06}));
    // The fifth form puts two bytes ahead of the identity: the layout number, 5, and the
    // communication protocol, 1.
    Bytes v5 = bytesOf({5, 1});
    const Bytes v5rest = identity(11, 2090, 8, 1, bytesOf({0x0A, 0x01, 0, 0, 1, 0, 2, 0, 0, 6, 0, 0, 0, 0}));
    v5.insert(v5.end(), v5rest.begin(), v5rest.end());
    // 2 + 11 + 14 bytes. A wrong length here would make the fifth-form rows fail for a reason
    // other than the one they name.
    ASSERT_EQ(v5.size(), 27u);
    Bytes v5wrongChannel = v5;
    // The frequency is at index 2, behind the two leading bytes. 27 is one above the highest
    // accepted channel.
    v5wrongChannel[2] = 27;

    // Rejected rows mostly differ from an accepted one in a single respect: type, length, flags or
    // channel. Channels 10, 11, 26 and 27 pin both ends of the accepted range, 11 to 26. The last
    // row shows that a well-formed payload does not help a packet of another type.
    const struct
    {
        const char* name;
        WirelessPacket packet;
        bool valid;
    } cases[] = {
        {"first form", announcement(0x07, bytesOf({0x0F, 0x12, 0x34}), allFlags), true},
        {"first form, channel 27", announcement(0x07, bytesOf({0x1B, 0x12, 0x34}), allFlags), false},
        {"first form, channel 10", announcement(0x07, bytesOf({0x0A, 0x12, 0x34}), allFlags), false},
        {"first form, channel 11", announcement(0x07, bytesOf({0x0B, 0x12, 0x34}), allFlags), true},
        {"first form, channel 26", announcement(0x07, bytesOf({0x1A, 0x12, 0x34}), allFlags), true},
        {"first form, four bytes", announcement(0x07, bytesOf({0x0F, 0x12, 0x34, 0x00}), allFlags), false},
        {"first form, flag0 only", announcement(0x07, bytesOf({0x0F, 0x12, 0x34}), flag0Alone), false},
        {"fourth form", announcement(0x18, v4), true},
        {"fourth form as the third", announcement(0x17, v4), false},
        {"third form", announcement(0x17, Bytes(v4.begin(), v4.begin() + 15)), true},
        {"third form, two flags", announcement(0x17, Bytes(v4.begin(), v4.begin() + 15), {true, true, false, false}),
         false},
        {"second form, 15 bytes", announcement(0x16, Bytes(v4.begin(), v4.begin() + 15)), false},
        {"fifth form", announcement(0x1C, v5), true},
        {"fifth form, flag1 too", announcement(0x1C, v5, {true, true, false, false}), false},
        {"fifth form, channel 27", announcement(0x1C, v5wrongChannel), false},
        {"not a discovery", announcement(0x04, v5), false},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(NodeDiscovery::integrityCheck(c.packet), c.valid) << c.name;
}

TEST(NodeDiscoveryTest, FirstFormArrivesAsANodeCommandAndKeepsAnUnknownLegacyModel)
{
    WirelessPacketCollector collector;
    RawBytePacketCollector raw;
    WirelessParser parser(collector, std::weak_ptr<ResponseCollector>(), raw);
    // The payload is the three-byte first form, but the frame is built with type 0x00, so the
    // parser has to recognise the announcement itself. The last byte, 0xC4, is the base RSSI as a
    // signed byte: 196 - 256 = -60.
    DataBuffer buffer(frame_v1(0x00, 0x00, 4321, bytesOf({0x0F, 0x12, 0x34}), 0xCE, 0xC4));
    parser.parse(buffer, 15);

    const std::vector<NodeDiscovery> found = collector.getNodeDiscoveries();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nodeAddress(), 4321u);
    EXPECT_EQ(found[0].frequency(), 15u);
    // 0x1234 = 4660 is not a known legacy number and is kept as it came, both as the model and in
    // word 112. 999 is the default mode reported when the form carries none.
    EXPECT_EQ(found[0].model(), 4660u);
    EXPECT_EQ(found[0].baseRssi(), -60);
    EXPECT_EQ(found[0].defaultMode(), 999u);
    EXPECT_EQ(found[0].eepromValues(), (std::map<uint16_t, uint16_t>{{90, 15}, {112, 4660}}));

    // A known legacy number is translated to the model's constant instead of being kept.
    const NodeDiscovery legacy(announcement(0x07, bytesOf({0x0F, 0x04, 0xB1}), allFlags)); // 1201
    EXPECT_EQ(legacy.model(), WirelessModels::ostrel);
}

TEST(NodeDiscoveryTest, ThirdAndFourthForms)
{
    const NodeDiscovery third(announcement(0x17, identity(14, 1, 10, 74565, bytesOf({0x0A, 0x01, 0xFF, 0xFF}))));
    // The model number is model x 10000 + option: 1 x 10000 + 10 = 10010.
    EXPECT_EQ(third.model(), 10010u);
    EXPECT_EQ(third.serialNumber(), 74565u);
    EXPECT_EQ(third.networkId(), 0x00AB);
    // This form holds the version as one byte each for major and minor, 0x0A and 0x01. The two
    // 0xFF bytes behind them show up neither in the version nor in the EEPROM values.
    EXPECT_EQ(third.firmwareVersion(), Version(10, 1, 0));
    EXPECT_EQ(third.defaultMode(), 999u);
    EXPECT_EQ(third.eepromValues(),
              (std::map<uint16_t, uint16_t>{{20, 0x0001}, {22, 0x2345}, {46, 1}, {48, 10}, {90, 14}, {108, 0x0A01}}));

    const NodeDiscovery fourth(
        announcement(0x18, identity(15, 2090, 8, 74565, bytesOf({0x0A, 0x01, 0x75, 0x78, 0x00, 0x06}))));
    EXPECT_EQ(fourth.model(), 20900008u);
    // Here the minor number takes three bytes: 0x017578 = 65536 + 30072 = 95608. The same four
    // bytes fill words 108 and 110, so the low byte of 108 is the top of the minor number.
    EXPECT_EQ(fourth.firmwareVersion(), Version(10, 95608, 0));
    EXPECT_EQ(fourth.defaultMode(), 6u);
    EXPECT_EQ(fourth.extendedInfo(), 0u);
    EXPECT_EQ(fourth.eepromValues().at(108), 0x0A01);
    EXPECT_EQ(fourth.eepromValues().at(110), 0x7578);
    EXPECT_EQ(fourth.eepromValues().at(18), 6);
    // Words 18, 20, 22, 46, 48, 90, 108 and 110. The network id is not among them.
    EXPECT_EQ(fourth.eepromValues().size(), 8u);

    // The second form is the fourth with four more bytes at its end, which become the extended
    // info.
    const NodeDiscovery second(announcement(
        0x16, identity(15, 2090, 8, 1, bytesOf({0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF}))));
    EXPECT_EQ(second.extendedInfo(), 0xDEADBEEFu);
    EXPECT_EQ(second.firmwareVersion(), Version(1, 2, 0));
}

TEST(NodeDiscoveryTest, FifthForm)
{
    Bytes payload = bytesOf({5, 1});
    // Behind the identity come the firmware version (0x0B, then 0x000007), the two protocol
    // versions as major and minor bytes, and the default mode 0x0004. The protocol versions also
    // land in words 124 and 126, the communication protocol in 1024.
    const Bytes rest = identity(
        20, 2100, 3, 99, bytesOf({0x0B, 0x00, 0x00, 0x07, 0x02, 0x05, 0x01, 0x03, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}));
    payload.insert(payload.end(), rest.begin(), rest.end());
    const NodeDiscovery discovery(announcement(0x1C, payload));
    EXPECT_EQ(discovery.commProtocol(), 1u);
    EXPECT_EQ(discovery.frequency(), 20u);
    EXPECT_EQ(discovery.model(), 21000003u);
    EXPECT_EQ(discovery.firmwareVersion(), Version(11, 7, 0));
    EXPECT_EQ(discovery.zyntProtocolVersion(), Version(2, 5, 0));
    EXPECT_EQ(discovery.zyntPlusProtocolVersion(), Version(1, 3, 0));
    EXPECT_EQ(discovery.defaultMode(), 4u);
    EXPECT_EQ(discovery.eepromValues(), (std::map<uint16_t, uint16_t>{{18, 4},
                                                                      {20, 0},
                                                                      {22, 99},
                                                                      {46, 2100},
                                                                      {48, 3},
                                                                      {90, 20},
                                                                      {108, 0x0B00},
                                                                      {110, 0x0007},
                                                                      {124, 0x0205},
                                                                      {126, 0x0103},
                                                                      {1024, 1}}));

    // An unknown layout number still passes the integrity check, so the packet counts as a
    // discovery, but its payload is not decoded: the fields checked below keep their defaults. The
    // node address survives because it comes from the packet.
    payload[0] = 4;
    const WirelessPacket unknownLayout = announcement(0x1C, payload);
    EXPECT_TRUE(NodeDiscovery::integrityCheck(unknownLayout));
    const NodeDiscovery defaults(unknownLayout);
    EXPECT_EQ(defaults.frequency(), 0u);
    EXPECT_EQ(defaults.defaultMode(), 999u);
    EXPECT_TRUE(defaults.eepromValues().empty());
    EXPECT_EQ(defaults.nodeAddress(), 4321u);
}

} // namespace
