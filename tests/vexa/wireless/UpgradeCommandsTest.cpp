// The firmware upgrade commands of base stations and nodes byte for byte, and their replies: only the
// answer to that very command is taken, and refusals end the wait as failures.
#include "support/ParsedPacket.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessPacketCollector.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/BaseStation_Upgrade.h"
#include "vexa/wireless/commands/NodeUpgrade.h"
#include "vexa/wireless/commands/PageDownload.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexa;
using namespace wirelesstest;

namespace
{

// Canonical flags and how the first framing puts them on the wire (low nibble complemented).
constexpr int flag0 = 0x08;
// wire() turns this into 0x0B, which the reply cases use as the flag a reply must not match on.
constexpr int flag1 = 0x04;
// Node replies are built for this address. The command frames carry it as 0x00, 0x64, and the
// reply of another node uses node + 1.
constexpr uint16_t node = 100;

// Complementing an int sets its upper bits too, so the mask keeps the low nibble: 0x08 becomes
// 0x07 and 0x04 becomes 0x0B.
int wire(int canonical)
{
    return ~canonical & 0x0F;
}

// Appends the first framing's checksum, high byte first, to a copy of the frame. The sum starts at
// index 1 because the start byte 0xAA is not covered. For the base arm frame the bytes after 0xAA
// add up to 491, which goes out as 0x01, 0xEB.
Bytes withSum(Bytes frame)
{
    uint32_t sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        sum += frame[i];
    put16(frame, sum & 0xFFFF);
    return frame;
}

// Fills a page with 1, 2, 3 and so on, so that a shifted or swapped byte changes the comparison.
// The values wrap after 255, which the page sizes used here stay below.
Bytes counting(std::size_t count)
{
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(i + 1);
    return out;
}

// The fixed frames give their checksum as literal bytes, and the page frames get theirs from
// withSum(). The bare page read has no start byte and no checksum: 0x05, the node and the page,
// where 7390 is 0x1CDE.
TEST(UpgradeCommandsTest, EveryCommandByteForByte)
{
    const Bytes page88 = counting(88);
    struct Case
    {
        const char* name;
        // Built while the table is initialised, so a builder that throws ends the test before any
        // case is compared.
        ByteStream built;
        Bytes expected;
    };
    // The sixth byte is the payload length. Base pages and the second node form carry eight bytes
    // before the data (id, page, offset or zero word, count), so 88 bytes give 96 or 0x60. The
    // first node form has no count and carries six, so 3 bytes give 9. A base page of 1 byte is
    // filled with 0xFF up to 9, and the count field then says 9, giving a length of 17 or 0x11.
    const Case cases[] = {
        {"base arm", BaseStation_ArmUpgrade::buildCommand(),
         bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x02, 0xB2, 0xB3, 0x01, 0xEB})},
        {"base finalize", BaseStation_FinalizeUpgrade::buildCommand(),
         bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x02, 0xB2, 0xB4, 0x01, 0xEC})},
        {"base page of 88 bytes: L = 0x60", BaseStation_WritePage::buildCommand(3, page88),
         withSum(join({bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x60, 0xB2, 0xB2, 0x00, 0x03, 0x00, 0x00, 0x00, 0x58}),
                       page88}))},
        {"base page of 1 byte padded to 9", BaseStation_WritePage::buildCommand(0x0102, bytesOf({0x7E})),
         withSum(bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x11, 0xB2, 0xB2, 0x01, 0x02, 0x00, 0x00, 0x00, 0x09, 0x7E,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))},
        {"base page of 9 bytes is not padded", BaseStation_WritePage::buildCommand(0, counting(9)),
         withSum(join({bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x11, 0xB2, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09}),
                       counting(9)}))},
        {"node 1 arm", ArmUpgrade::buildCommand(1), bytesOf({0xAA, 0x05, 0x00, 0x00, 0x01, 0x02, 0xB2, 0xB3, 0x01, 0x6D})},
        {"node 1 finalize", FinalizeUpgrade::buildCommand(1),
         bytesOf({0xAA, 0x05, 0x00, 0x00, 0x01, 0x02, 0xB2, 0xB4, 0x01, 0x6E})},
        {"node page, second form, 88 bytes at 176 of 7390", WritePage_v2::buildCommand(0x1234, 7390, page88, 176),
         withSum(join({bytesOf({0xAA, 0x05, 0x00, 0x12, 0x34, 0x60, 0xB2, 0xB2, 0x1C, 0xDE, 0x00, 0xB0, 0x00, 0x58}),
                       page88}))},
        {"node page, first form: no count, L = n + 6", WritePage_v1::buildCommand(100, 2, counting(3), 264),
         withSum(bytesOf({0xAA, 0x05, 0x00, 0x00, 0x64, 0x09, 0xB2, 0xB2, 0x00, 0x02, 0x01, 0x08, 0x01, 0x02, 0x03}))},
        {"node page, first form, unpadded single byte", WritePage_v1::buildCommand(100, 0, bytesOf({0x00}), 0),
         withSum(bytesOf({0xAA, 0x05, 0x00, 0x00, 0x64, 0x07, 0xB2, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x00}))},
        {"read page", ReadPage::buildCommand(100, 7390), bytesOf({0x05, 0x00, 0x64, 0x1C, 0xDE})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.data(), c.expected) << c.name;
}

// A bootloader frame is a three-byte address with the high byte first, a kind (0x01 erase, 0x02
// row), a count of the bytes that follow, the row data if there is any, and a last byte that
// brings the sum of the whole frame to zero modulo 256. Erasing at 0x40 gives 0x40 + 0x01 + 0x01 +
// 0xBE = 0x100.
TEST(UpgradeCommandsTest, BootloaderFramesSumToZero)
{
    // row() receives a bare pointer and the frame holds 64 data bytes, so this buffer must not be
    // made shorter.
    const Bytes row = counting(64);
    struct Case
    {
        const char* name;
        Bytes built;
        // The expected start of the frame. Where it stops before the last byte, that byte is
        // checked through the sum alone.
        Bytes head;
    };
    const Case cases[] = {
        {"erase at 0", BaseStation_BootloaderFrame::erase(0), bytesOf({0x00, 0x00, 0x00, 0x01, 0x01, 0xFE})},
        {"erase at 0x40", BaseStation_BootloaderFrame::erase(0x40), bytesOf({0x00, 0x00, 0x40, 0x01, 0x01, 0xBE})},
        {"erase above 64 KB", BaseStation_BootloaderFrame::erase(0x1FE80), bytesOf({0x01, 0xFE, 0x80, 0x01, 0x01})},
        {"row at 0x1FEC0", BaseStation_BootloaderFrame::row(0x1FEC0, row.data()),
         join({bytesOf({0x01, 0xFE, 0xC0, 0x02, 0x41}), row})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(c.built.begin(), c.built.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head);
        // The kind byte selects the size: five header bytes and the check byte make 6 for an
        // erase, and 64 data bytes more make 70 for a row.
        EXPECT_EQ(c.built.size(), c.built[3] == 0x01 ? 6u : 70u);
        // Eight bits wide on purpose, because the zero is reached by wrapping and a wider sum
        // would end at a multiple of 256.
        uint8_t sum = 0;
        for (uint8_t byte : c.built)
            sum = static_cast<uint8_t>(sum + byte);
        EXPECT_EQ(sum, 0);
    }
}

// The length byte holds at most 255. Less the eight bytes before the data that leaves 247 for a
// base page and the second node form, and less six it leaves 249 for the first node form.
TEST(UpgradeCommandsTest, PiecesLongerThanTheLengthByteAreRefused)
{
    struct Case
    {
        const char* name;
        // A function rather than a finished frame, so that the refusal is thrown inside
        // EXPECT_THROW and not while the table is being filled.
        std::function<ByteStream(std::size_t)> build;
        std::size_t longest;
    };
    const Case cases[] = {
        {"base page", [](std::size_t n) { return BaseStation_WritePage::buildCommand(0, Bytes(n)); }, 247},
        {"node page, first form", [](std::size_t n) { return WritePage_v1::buildCommand(1, 0, Bytes(n), 0); }, 249},
        {"node page, second form", [](std::size_t n) { return WritePage_v2::buildCommand(1, 0, Bytes(n), 0); }, 247},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At the limit the length byte is exactly full. One data byte more would need 0x100, which
        // has to be refused because a cut length of 0x00 would describe an empty payload.
        EXPECT_EQ(c.build(c.longest).read_uint8(5), 0xFF);
        EXPECT_THROW(c.build(c.longest + 1), Error);
    }
}

// ---- replies -------------------------------------------------------------------------------------------

using Pattern = std::unique_ptr<WirelessResponsePattern>;

// One received frame put before one waiting response. A refusal has matches true and success
// false, because it ends the wait as a failure. A frame that is not the answer has both false.
struct ReplyCase
{
    const char* name;
    // A factory, because a response keeps its matched state: one shared between cases would carry
    // the result of an earlier frame into the next.
    std::function<Pattern()> make;
    Bytes bytes;
    bool matches;
    bool success;
};

TEST(UpgradeCommandsTest, RepliesMatchOnlyTheirOwnAnswer)
{
    // An empty weak pointer, so no collector takes part and the test hands the packets to match()
    // itself.
    const std::weak_ptr<ResponseCollector> none;
    const auto baseArm = [none] { return std::make_unique<BaseStation_ArmUpgrade::Response>(none); };
    const auto baseFinalize = [none] { return std::make_unique<BaseStation_FinalizeUpgrade::Response>(none); };
    // Page 3 of 9 bytes (a shorter page padded).
    const auto basePage = [none] { return std::make_unique<BaseStation_WritePage::Response>(none, 3, 9); };
    // The two arm responses wait for different answers to the same command: the first takes type
    // 0x00 with three bytes, the second type 0x22 with exactly two.
    const auto armV1 = [none] { return std::make_unique<ArmUpgrade_v1::Response>(none, node); };
    const auto armV2 = [none] { return std::make_unique<ArmUpgrade_v2::Response>(none, node); };
    const auto finalize = [none] { return std::make_unique<FinalizeUpgrade::Response>(none, node); };
    // This reply does not name the page it belongs to, so the response is given just the node and
    // accepts a zero word as the acknowledgement.
    const auto pageV1 = [none] { return std::make_unique<WritePage_v1::Response>(none, node); };
    // Page, offset and count are what the reply must echo: 7390, 176 and 88 appear in it as
    // 0x1CDE, 0x00B0 and 0x0058.
    const auto pageV2 = [none] { return std::make_unique<WritePage_v2::Response>(none, node, 7390, 176, 88); };

    // The reply repeats the eight bytes that stand before the data in the command: id, page 3, a
    // zero word and the padded count 9. With type 0x31 it means taken. With type 0x32 and one byte
    // more it means refused.
    const Bytes pageEcho = bytesOf({0xB2, 0xB2, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09});
    const Bytes nodeEcho = bytesOf({0xB2, 0xB2, 0x1C, 0xDE, 0x00, 0xB0, 0x00, 0x58});
    // The mismatches mostly change a single part of a good reply, such as the flag, the address,
    // the length or one echoed field, so that a check dropped from a response shows up under its
    // own name.
    const ReplyCase cases[] = {
        {"base arm taken", baseArm, frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0xB2, 0xB3})), true, true},
        {"base arm refused", baseArm, frame_v1(wire(flag0), 0x32, 0x1234, bytesOf({0xB2, 0xB3, 0x01})), true, false},
        {"base arm refusal of two bytes", baseArm, frame_v1(wire(flag0), 0x32, 0x1234, bytesOf({0xB2, 0xB3})), false,
         false},
        {"base arm without the host's flag", baseArm, frame_v1(wire(flag1), 0x31, 0x1234, bytesOf({0xB2, 0xB3})),
         false, false},
        {"base arm from a node's address", baseArm, frame_v1(wire(flag0), 0x31, 0x1235, bytesOf({0xB2, 0xB3})), false,
         false},
        {"base arm, third framing", baseArm, frame_v3(flag0, 0x31, 0x1234, bytesOf({0xB2, 0xB3})), true, true},
        {"finalize's answer is not the arm's", baseArm, frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0xB2, 0xB4})),
         false, false},
        {"base finalize taken", baseFinalize, frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0xB2, 0xB4})), true, true},
        {"base finalize has no refusal", baseFinalize, frame_v1(wire(flag0), 0x32, 0x1234, bytesOf({0xB2, 0xB4, 0x01})),
         false, false},
        {"base page taken", basePage, frame_v1(wire(flag0), 0x31, 0x1234, pageEcho), true, true},
        {"base page refused, ninth byte unread", basePage,
         frame_v1(wire(flag0), 0x32, 0x1234, join({pageEcho, bytesOf({0x77})})), true, false},
        {"base page of another index", basePage,
         frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0xB2, 0xB2, 0x00, 0x04, 0x00, 0x00, 0x00, 0x09})), false, false},
        {"base page of another length", basePage,
         frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0xB2, 0xB2, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01})), false, false},
        {"base page with a non-zero word", basePage,
         frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0xB2, 0xB2, 0x00, 0x03, 0x00, 0x01, 0x00, 0x09})), false, false},
        {"base page refusal of another index", basePage,
         frame_v1(wire(flag0), 0x32, 0x1234, bytesOf({0xB2, 0xB2, 0x00, 0x02, 0x00, 0x00, 0x00, 0x09, 0x00})), false,
         false},
        {"node arm, first reply: three bytes", armV1, frame_v1(wire(flag0), 0x00, node, bytesOf({0xB2, 0xB3, 0x00})),
         true, true},
        {"node arm, first reply of two bytes", armV1, frame_v1(wire(flag0), 0x00, node, bytesOf({0xB2, 0xB3})), false,
         false},
        {"node arm, first reply of another node", armV1,
         frame_v1(wire(flag0), 0x00, node + 1, bytesOf({0xB2, 0xB3, 0x00})), false, false},
        {"node arm, second reply", armV2, frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB3})), true, true},
        {"node arm, second reply with a byte more", armV2,
         frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB3, 0x00})), false, false},
        {"node arm, second reply without the host's flag", armV2,
         frame_v1(wire(flag1), 0x22, node, bytesOf({0xB2, 0xB3})), false, false},
        {"node finalize", finalize, frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB4})), true, true},
        {"node finalize of another id", finalize, frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB3})), false,
         false},
        {"node page, first form: zero word", pageV1, frame_v1(wire(flag0), 0x02, node, bytesOf({0x00, 0x00})), true,
         true},
        {"node page, first form: another word", pageV1, frame_v1(wire(flag0), 0x02, node, bytesOf({0x00, 0x01})), false,
         false},
        {"node page, second form", pageV2, frame_v1(wire(flag0), 0x22, node, nodeEcho), true, true},
        {"node page, second form at another offset", pageV2,
         frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB2, 0x1C, 0xDE, 0x00, 0x00, 0x00, 0x58})), false, false},
        {"node page, second form of another page", pageV2,
         frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB2, 0x1C, 0xDF, 0x00, 0xB0, 0x00, 0x58})), false, false},
        {"node page, second form of another length", pageV2,
         frame_v1(wire(flag0), 0x22, node, bytesOf({0xB2, 0xB2, 0x1C, 0xDE, 0x00, 0xB0, 0x00, 0x57})), false, false},
    };
    for (const ReplyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pattern pattern = c.make();
        EXPECT_EQ(pattern->match(packetOf(c.bytes)), c.matches);
        // A single frame settles these responses, so the lasting state has to agree with what
        // match() returned.
        EXPECT_EQ(pattern->fullyMatched(), c.matches);
        // A frame that was passed over must leave success false as well, or a stray packet would
        // count as the answer.
        EXPECT_EQ(pattern->success(), c.success);
    }
}

// The failure reply to a page read is a bare byte without framing, so its length is part of the
// test: the '!' must be all that the buffer holds. An empty buffer has to be turned down without
// reading from it.
TEST(UpgradeCommandsTest, TheReadPageReplyTakesALoneRefusalByteOnly)
{
    const std::weak_ptr<ResponseCollector> none;
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool taken;
    };
    const Case cases[] = {
        {"a lone '!'", bytesOf({'!'}), true},
        {"'!' with more behind it", bytesOf({'!', 0x00}), false},
        {"another byte", bytesOf({0x05}), false},
        {"nothing", Bytes{}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReadPage::Response response(none);
        DataBuffer data(c.bytes);
        EXPECT_EQ(response.match_fail(data), c.taken);
        // A taken byte is consumed. Otherwise the read position must be back at 0, so that the
        // same bytes can still be read as something else.
        EXPECT_EQ(data.readPosition(), c.taken ? 1u : 0u);
        // Taking the refusal byte ends the wait without making it a success, so this holds for
        // taken and untaken bytes alike.
        EXPECT_FALSE(response.success());
    }
}

} // namespace
