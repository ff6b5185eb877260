// The node link commands byte for byte, against frames this test encodes itself, their reply patterns
// against replies in every framing, the page download's byte collection, the base station's notice and
// the flag helpers.
#include "support/ParsedPacket.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessFlags.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/BatchEepromRead.h"
#include "vexa/wireless/commands/LongPing.h"
#include "vexa/wireless/commands/PageDownload.h"
#include "vexa/wireless/commands/ReadEeprom.h"
#include "vexa/wireless/commands/Reset.h"
#include "vexa/wireless/commands/Sleep.h"
#include "vexa/wireless/commands/TestNodeCommProtocol.h"
#include "vexa/wireless/commands/WriteEeprom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace vexa;
using namespace wirelesstest;

namespace
{

constexpr auto v1 = WirelessPacket::aspp_v1;
constexpr auto v3 = WirelessPacket::aspp_v3;
// 100 is 0x64 in the frames written out below. Node 101 serves as the other node whose answers
// must be refused.
constexpr uint32_t node = 100;

// A node command as the computer sends it: flags byte 0x05 on the wire, no signal bytes.
Bytes nodeFirst(uint16_t address, const Bytes& payload)
{
    // The length byte and the checksum depend on the payload, so only the first three bytes are
    // fixed here. The one-byte length limits this encoder to payloads of at most 255 bytes; a
    // longer one would be cut without warning.
    Bytes out{0xAA, 0x05, 0x00};
    put16(out, address);
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    uint32_t sum = 0;
    // The sum starts at index 1 because the start byte 0xAA is not part of it. For the read of
    // location 12, 05 + 64 + 04 + 07 + 0C gives 0x80, which goes out as 00 80.
    for (std::size_t i = 1; i < out.size(); ++i)
        sum += out[i];
    put16(out, sum & 0xFFFF);
    return out;
}

// Third framing: flags 0x04, 7F 7F, CRC-32.
Bytes nodeThird(uint32_t address, const Bytes& payload)
{
    // Unlike the first framing, the address takes four bytes and the length two, so an address
    // above 65535 can be encoded.
    Bytes out{0xAC, 0x04, 0x00};
    put32(out, address);
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(0x7F);
    out.push_back(0x7F);
    // The CRC covers everything before it, including the start byte 0xAC and the two 7F bytes. It
    // is computed before put32 appends, so its own bytes are not part of it.
    put32(out, bitwiseCrc32(out));
    return out;
}

Bytes baseFirst(const Bytes& payload)
{
    // Commands to the base station carry flags 0x0E and type 0x30 and go to the fixed address
    // 0x1234. The node that is meant appears only inside the payload.
    Bytes out{0xAA, 0x0E, 0x30, 0x12, 0x34, static_cast<uint8_t>(payload.size())};
    out.insert(out.end(), payload.begin(), payload.end());
    uint32_t sum = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        sum += out[i];
    put16(out, sum & 0xFFFF);
    return out;
}

Bytes baseThird(const Bytes& payload)
{
    // The same fixed address 0x1234 widened to four bytes, with flags 0x01 in place of the first
    // framing's 0x0E.
    Bytes out{0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34};
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(0x7F);
    out.push_back(0x7F);
    put32(out, bitwiseCrc32(out));
    return out;
}

TEST(NodeCommandsTest, FixedBytes)
{
    // These frames are literals, not results of the encoders above. A mistake shared by an encoder
    // and the library would otherwise go unnoticed.
    const Bytes readFirst = bytesOf({0xAA, 0x05, 0x00, 0x00, 0x64, 0x04, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x80});
    const Bytes readThird = bytesOf({0xAC, 0x04, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x04, 0x00, 0x07, 0x00, 0x0C, 0x7F,
                                     0x7F, 0x6B, 0x2F, 0x33, 0x66});
    const Bytes batch = bytesOf({0xAC, 0x04, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x7F,
                                 0x7F, 0x9A, 0xA5, 0x0E, 0xB3});
    EXPECT_EQ(ReadEeprom_v2::buildCommand(v1, node, 12).data(), readFirst);
    EXPECT_EQ(ReadEeprom_v2::buildCommand(v3, node, 12).data(), readThird);
    EXPECT_EQ(BatchEepromRead::buildCommand(node, 0).data(), batch);
    // The page request is a bare five bytes: 05, the node address and the page number, with no
    // start byte, length or checksum.
    EXPECT_EQ(ReadPage::buildCommand(100, 2).data(), bytesOf({0x05, 0x00, 0x64, 0x00, 0x02}));
    // Six header bytes, four payload bytes and two checksum bytes make 12. The write adds a
    // two-byte value and so comes to 14.
    EXPECT_EQ(ReadEeprom::buildCommand(100, 12).size(), 12u);
    EXPECT_EQ(WriteEeprom::buildCommand(100, 12, 1).size(), 14u);
    // The test's own encoders agree with the fixed bytes, so the table below checks real layouts.
    EXPECT_EQ(nodeFirst(100, bytesOf({0x00, 0x07, 0x00, 0x0C})), readFirst);
    EXPECT_EQ(nodeThird(100, bytesOf({0x00, 0x07, 0x00, 0x0C})), readThird);
    EXPECT_EQ(nodeThird(100, bytesOf({0x00, 0x0A, 0x00, 0x00})), batch);
}

TEST(NodeCommandsTest, EveryCommandByteForByte)
{
    // The builders run while the table is initialised, so an exception from one of them ends the
    // whole test before a name is reported. A wrong byte, in contrast, fails only its own row.
    struct Case
    {
        const char* name;
        ByteStream built;
        Bytes expected;
    };
    // Node 70000 is 0x00011170, which does not fit 16 bits, so the third-framing ping proves that
    // the whole address is sent. The value 0x0102 has two different bytes, so a swapped byte order
    // would show. The second framing gets the same bytes as the first.
    const Case cases[] = {
        {"ping, first", LongPing::buildCommand(v1, node), nodeFirst(100, bytesOf({0x00, 0x02}))},
        {"ping, second is sent as first", LongPing::buildCommand(WirelessPacket::aspp_v2, node),
         nodeFirst(100, bytesOf({0x00, 0x02}))},
        {"ping, third", LongPing::buildCommand(v3, 70000), nodeThird(70000, bytesOf({0x00, 0x02}))},
        {"cycle power", Reset_v2::buildCommand(node, Reset_v2::resetType_cyclePower),
         nodeThird(100, bytesOf({0x00, 0x31, 0x01}))},
        {"reset radio", Reset_v2::buildCommand(node, Reset_v2::resetType_resetRadio),
         nodeThird(100, bytesOf({0x00, 0x31, 0x02}))},
        {"legacy sleep", Sleep::buildCommand(100), bytesOf({0x32, 0x00, 0x64})},
        {"sleep, first", Sleep_v2::buildCommand(v1, node), nodeFirst(100, bytesOf({0x00, 0x32}))},
        {"sleep, third", Sleep_v2::buildCommand(v3, node), nodeThird(100, bytesOf({0x00, 0x32}))},
        {"legacy read", ReadEeprom::buildCommand(100, 12), nodeFirst(100, bytesOf({0x00, 0x03, 0x00, 0x0C}))},
        {"legacy write", WriteEeprom::buildCommand(100, 12, 0x0102),
         nodeFirst(100, bytesOf({0x00, 0x04, 0x00, 0x0C, 0x01, 0x02}))},
        {"write, first", WriteEeprom_v2::buildCommand(v1, node, 12, 0x0102),
         nodeFirst(100, bytesOf({0x00, 0x08, 0x00, 0x0C, 0x01, 0x02}))},
        {"write, third", WriteEeprom_v2::buildCommand(v3, node, 12, 0x0102),
         nodeThird(100, bytesOf({0x00, 0x08, 0x00, 0x0C, 0x01, 0x02}))},
        {"protocol test, first", TestNodeCommProtocol::buildCommand(v1, node, WirelessTypes::commProtocol_zyntPlus),
         baseFirst(bytesOf({0x00, 0x13, 0x00, 0x64, 0x00, 0x01}))},
        {"protocol test, third", TestNodeCommProtocol::buildCommand(v3, node, WirelessTypes::commProtocol_zyntPlus),
         baseThird(bytesOf({0x00, 0x13, 0x00, 0x00, 0x00, 0x64, 0x00, 0x01}))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.data(), c.expected) << c.name;
    // This ties the base station encoder to literal bytes too: 0E + 30 + 12 + 34 + 06 + 13 + 64 +
    // 01 is 0x102, sent as 01 02.
    EXPECT_EQ(baseFirst(bytesOf({0x00, 0x13, 0x00, 0x64, 0x00, 0x01})),
              bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x06, 0x00, 0x13, 0x00, 0x64, 0x00, 0x01, 0x01, 0x02}));
}

// ---- replies -------------------------------------------------------------------------------------------

// Canonical flags bytes and how the first framing puts them on the wire (low nibble complemented).
constexpr int flag0 = 0x08;
// With all four flags set the wire nibble is 0x00, while flag0 alone gives 0x07.
constexpr int allFlags = 0x0F;

int wire(int canonical)
{
    // The mask is needed because ~ works on a whole int and would set all the upper bits. 0x0C
    // becomes 0x03, and applying the function twice gives the low nibble back.
    return ~canonical & 0x0F;
}

using Pattern = std::unique_ptr<WirelessResponsePattern>;
using Check = std::function<void(WirelessResponsePattern&)>;

template <typename T> T& as(WirelessResponsePattern& pattern)
{
    // Casting to a reference throws std::bad_cast when a check is paired with the wrong kind of
    // pattern, so such a mistake in the table fails the test instead of reading another object's
    // members.
    return dynamic_cast<T&>(pattern);
}

// One row of the reply table: which pattern to build, which frame to offer it, and the state
// expected afterwards.
struct ReplyCase
{
    const char* name;
    // A factory rather than a finished pattern, because matching changes the pattern's state. Each
    // row must start with a fresh one.
    std::function<Pattern()> make;
    Bytes bytes;
    // Matching and success are separate: an answer that refuses the command still belongs to it,
    // so such rows expect a match without success.
    bool matches;
    bool success;
    // May be left empty; the loop then tests only the match and success states.
    Check check;
};

TEST(NodeCommandsTest, RepliesMatchOnlyTheirOwnAnswer)
{
    // An empty weak pointer, so the patterns have no collector behind them and the test hands them
    // each packet directly.
    const std::weak_ptr<ResponseCollector> none;
    const auto ping = [none] { return std::make_unique<LongPing::Response>(none, node); };
    const auto reset = [none]
    { return std::make_unique<Reset_v2::Response>(none, node, Reset_v2::resetType_resetRadio); };
    const auto sleep = [none] { return std::make_unique<Sleep_v2::Response>(none, node); };
    // The legacy read answer holds nothing but the value, so this pattern is given no location to
    // compare. The newer read and write are told theirs, because their answers echo it.
    const auto legacyRead = [none] { return std::make_unique<ReadEeprom::Response>(none, node); };
    const auto read12 = [none] { return std::make_unique<ReadEeprom_v2::Response>(none, node, 12); };
    const auto legacyWrite = [none] { return std::make_unique<WriteEeprom::Response>(none, node); };
    const auto write12 = [none] { return std::make_unique<WriteEeprom_v2::Response>(none, node, 12, 0x0102); };
    const auto batch = [none] { return std::make_unique<BatchEepromRead::Response>(none, node); };
    const auto protocol = [none]
    { return std::make_unique<TestNodeCommProtocol::Response>(none, node, WirelessTypes::commProtocol_zyntPlus); };

    // The two signal strengths differ so that swapping node and base would be noticed. The first
    // framing sends them as signed bytes, D8 for -40 and CE for -50; the third adds 205, giving
    // 165 and 155.
    const Check pingedAt40And50 = [](WirelessResponsePattern& p)
    {
        const PingResponse result = as<LongPing::Response>(p).result();
        EXPECT_TRUE(result.success());
        EXPECT_EQ(result.nodeRssi(), -40);
        EXPECT_EQ(result.baseRssi(), -50);
    };
    // 999 is what both signal strengths report as long as no answer has been accepted.
    const Check notPinged = [](WirelessResponsePattern& p)
    {
        const PingResponse result = as<LongPing::Response>(p).result();
        EXPECT_FALSE(result.success());
        EXPECT_EQ(result.nodeRssi(), 999);
        EXPECT_EQ(result.baseRssi(), 999);
    };
    const Check reads0102 = [](WirelessResponsePattern& p)
    {
        EXPECT_EQ(as<ReadEeprom_v2::Response>(p).result(), 0x0102);
        EXPECT_EQ(as<ReadEeprom_v2::Response>(p).errorCode(), 0);
    };
    // The error code stays readable after a refusal, but asking for the value throws. Callers must
    // therefore look at success or the code first, or be ready to catch.
    const Check readRefusedWith3 = [](WirelessResponsePattern& p)
    {
        auto& response = as<ReadEeprom_v2::Response>(p);
        EXPECT_EQ(response.errorCode(), 3);
        try
        {
            // Without the failure on the next line, a result that came back normally would pass
            // unnoticed, since the catch block would never run.
            response.result();
            ADD_FAILURE() << "a refused read has no result";
        }
        catch (const Error& error)
        {
            EXPECT_STREQ(error.what(), "The Read Node EEPROM command has failed.");
        }
    };
    // The expected map is copied into the returned check, which runs long after this call has
    // ended.
    const auto words = [](std::map<uint16_t, uint16_t> expected) -> Check {
        return [expected](WirelessResponsePattern& p)
        { EXPECT_EQ(as<BatchEepromRead::Response>(p).result(), expected); };
    };

    // Command id 0x0007, location 12 and value 0x0102, each as two bytes with the high byte first.
    const Bytes readReply = bytesOf({0x00, 0x07, 0x00, 0x0C, 0x01, 0x02});
    // The command id is left out because the rows put different ids in front of it.
    const Bytes writeEcho = bytesOf({0x00, 0x0C, 0x01, 0x02});
    // Several rows pin down pairings that are easy to break. A first-framing write is accepted
    // with id 0x0008 under flag0 alone but with 0x0007 under all flags, and flags 0x03 let even id
    // 0x1234 through. The newer read takes flag0 or all flags but not 0x0C. A batch is cut into
    // four-byte pairs, so 00 64 00 05 means location 100 holds 5, and three leftover bytes refuse
    // the whole answer. Protocol test answers come from 0x1234 and name the node in the payload.
    const ReplyCase cases[] = {
        {"ping, first framing: type 0x02, payload 0000", ping,
         bytesOf({0xAA, 0x07, 0x02, 0x00, 0x64, 0x02, 0x00, 0x00, 0xD8, 0xCE, 0x00, 0x6F}), true, true,
         pingedAt40And50},
        {"ping, third framing: type 0x22 and the id", ping,
         frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x02}), 205 - 40, 205 - 50), true, true, pingedAt40And50},
        {"ping, third framing: type 0x02 refused", ping, frame_v3(flag0, 0x02, node, bytesOf({0x00, 0x00})), false,
         false, notPinged},
        {"ping, first framing: type 0x22 refused", ping, frame_v1(wire(flag0), 0x22, node, bytesOf({0x00, 0x02})),
         false, false, notPinged},
        {"ping answer of another node", ping, frame_v3(flag0, 0x22, 101, bytesOf({0x00, 0x02})), false, false,
         notPinged},
        {"reset with exactly flag0", reset, frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x31, 0x02})), true, true, {}},
        {"reset with flags 0x09", reset, frame_v3(0x09, 0x22, node, bytesOf({0x00, 0x31, 0x02})), false, false, {}},
        {"reset of the other kind", reset, frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x31, 0x01})), false, false, {}},
        {"sleep, first framing", sleep, frame_v1(wire(flag0), 0x22, node, bytesOf({0x00, 0x32})), true, true, {}},
        {"sleep with a byte more", sleep, frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x32, 0x00})), false, false, {}},
        {"legacy read, all flags", legacyRead, frame_v1(wire(allFlags), 0x00, node, bytesOf({0x01, 0x02})), true, true,
         [](WirelessResponsePattern& p) { EXPECT_EQ(as<ReadEeprom::Response>(p).result(), 0x0102); }},
        {"legacy read, canonical flags 0x0E",
         legacyRead,
         frame_v1(wire(0x0E), 0x00, node, bytesOf({0x01, 0x02})),
         false,
         false,
         {}},
        {"read, first framing, exactly flag0", read12, frame_v1(wire(flag0), 0x00, node, readReply), true, true,
         reads0102},
        {"read, first framing, all flags", read12, frame_v1(wire(allFlags), 0x00, node, readReply), true, true,
         reads0102},
        {"read, first framing, flags 0x0C", read12, frame_v1(wire(0x0C), 0x00, node, readReply), false, false, {}},
        {"read, third framing", read12, frame_v3(flag0, 0x22, node, readReply), true, true, reads0102},
        {"read, third framing, type 0x00", read12, frame_v3(flag0, 0x00, node, readReply), false, false, {}},
        {"read of another location",
         read12,
         frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x07, 0x00, 0x0E, 0x01, 0x02})),
         false,
         false,
         {}},
        {"read refused: the code is kept", read12,
         frame_v1(wire(flag0), 0x02, node, bytesOf({0x00, 0x07, 0x00, 0x0C, 0x03})), true, false, readRefusedWith3},
        {"legacy write", legacyWrite, frame_v1(wire(allFlags), 0x00, node, bytesOf({0x00, 0x04})), true, true, {}},
        {"legacy write answered with flag0",
         legacyWrite,
         frame_v1(wire(flag0), 0x00, node, bytesOf({0x00, 0x04})),
         false,
         false,
         {}},
        {"write, exactly flag0 and id 0x0008",
         write12,
         frame_v1(wire(flag0), 0x00, node, join({bytesOf({0x00, 0x08}), writeEcho})),
         true,
         true,
         {}},
        {"write, exactly flag0 and id 0x0007",
         write12,
         frame_v1(wire(flag0), 0x00, node, join({bytesOf({0x00, 0x07}), writeEcho})),
         false,
         false,
         {}},
        {"write, all flags and id 0x0007",
         write12,
         frame_v1(wire(allFlags), 0x00, node, join({bytesOf({0x00, 0x07}), writeEcho})),
         true,
         true,
         {}},
        {"write, all flags and id 0x0008",
         write12,
         frame_v1(wire(allFlags), 0x00, node, join({bytesOf({0x00, 0x08}), writeEcho})),
         false,
         false,
         {}},
        {"write, flags 0x03 and id 0x1234",
         write12,
         frame_v1(wire(0x03), 0x00, node, join({bytesOf({0x12, 0x34}), writeEcho})),
         true,
         true,
         {}},
        {"write, third framing",
         write12,
         frame_v3(flag0, 0x22, node, join({bytesOf({0x00, 0x08}), writeEcho})),
         true,
         true,
         {}},
        {"write echoing another value",
         write12,
         frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x08, 0x00, 0x0C, 0x01, 0x03})),
         false,
         false,
         {}},
        {"write refused: the code is kept", write12,
         frame_v3(flag0, 0x02, node, join({bytesOf({0x00, 0x08}), writeEcho, bytesOf({0x02})})), true, false,
         [](WirelessResponsePattern& p) { EXPECT_EQ(as<WriteEeprom_v2::Response>(p).errorCode(), 2); }},
        {"batch of two pairs", batch,
         frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x0A, 0x00, 0x64, 0x00, 0x05, 0x00, 0x66, 0x00, 0x07})), true, true,
         words({{100, 5}, {102, 7}})},
        {"batch without pairs", batch, frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x0A})), true, true, words({})},
        {"batch with three bytes over", batch, frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x0A, 0x00, 0x64, 0x00})),
         false, false, words({})},
        {"protocol test passed, first framing",
         protocol,
         frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0x00, 0x13, 0x00, 0x64, 0x00, 0x01})),
         true,
         true,
         {}},
        {"protocol test passed, third framing",
         protocol,
         frame_v3(flag0, 0x31, 0x1234, bytesOf({0x00, 0x13, 0x00, 0x00, 0x00, 0x64, 0x00, 0x01})),
         true,
         true,
         {}},
        {"protocol test failed, first framing",
         protocol,
         frame_v1(wire(flag0), 0x32, 0x1234, bytesOf({0x00, 0x13, 0x00, 0x64, 0x00, 0x01})),
         true,
         false,
         {}},
        {"protocol test failed with 7 bytes, first framing",
         protocol,
         frame_v1(wire(flag0), 0x32, 0x1234, bytesOf({0x00, 0x13, 0x00, 0x64, 0x00, 0x01, 0x00})),
         false,
         false,
         {}},
        {"protocol test failed, third framing",
         protocol,
         frame_v3(flag0, 0x32, 0x1234, bytesOf({0x00, 0x13, 0x00, 0x00, 0x00, 0x64, 0x00, 0x01, 0x05})),
         true,
         false,
         {}},
        {"protocol test of the other protocol",
         protocol,
         frame_v1(wire(flag0), 0x31, 0x1234, bytesOf({0x00, 0x13, 0x00, 0x64, 0x00, 0x00})),
         false,
         false,
         {}},
    };

    for (const ReplyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pattern pattern = c.make();
        // Refused rows matter as much as accepted ones here: a pattern that takes a foreign packet
        // would finish its command with somebody else's answer.
        EXPECT_EQ(pattern->match(packetOf(c.bytes)), c.matches);
        // For these answers one packet completes the command, so both calls must agree. The base
        // station's notice further down is the exception, where a match leaves the command open.
        EXPECT_EQ(pattern->fullyMatched(), c.matches);
        EXPECT_EQ(pattern->success(), c.success);
        if (c.check)
            c.check(*pattern);
    }
}

// ---- page download ---------------------------------------------------------------------------------------

Bytes pageReply(const Bytes& page, uint16_t checksum)
{
    Bytes out = page;
    // The checksum follows the page with its high byte first, so a reply is always two bytes
    // longer than the page given.
    put16(out, checksum);
    return out;
}

TEST(NodeCommandsTest, ThePageComesAfterItsAcknowledgementInAnyChunks)
{
    const std::weak_ptr<ResponseCollector> none;
    PageDownload::Response response(none);

    // A first byte other than 0x05 is neither taken nor an acknowledgement.
    DataBuffer stray(bytesOf({0x06, 0x05}));
    // The 0x05 in second place must not be found either: the pattern looks only at the byte at the
    // read position and does not search ahead.
    EXPECT_FALSE(response.match(stray));
    EXPECT_EQ(stray.readPosition(), 0u);
    EXPECT_FALSE(response.ackReceived());

    DataBuffer ack(bytesOf({0x05}));
    // The acknowledgement counts as a match although the command goes on waiting for the page, so
    // true from this call does not mean that the download is done.
    EXPECT_TRUE(response.match(ack));
    EXPECT_TRUE(response.ackReceived());
    EXPECT_FALSE(response.fullyMatched());

    // 264 bytes of 0x01 carry the sum 0x0108; 100 bytes, then the other 166.
    const Bytes whole = pageReply(Bytes(264, 0x01), 0x0108);
    // A full reply is 264 page bytes and two checksum bytes, 266 in all. The cut after 100 leaves
    // the checksum in the second buffer.
    DataBuffer first(Bytes(whole.begin(), whole.begin() + 100));
    // False here means only that the page is not complete. The bytes have been consumed, as the
    // read position shows, so the pattern must keep them itself until the rest arrives.
    EXPECT_FALSE(response.match(first));
    EXPECT_EQ(first.readPosition(), 100u);
    EXPECT_FALSE(response.fullyMatched());
    // The extra 0xAA stands for the start of whatever comes next on the line. Swallowing it would
    // damage the following packet.
    DataBuffer rest(join({Bytes(whole.begin() + 100, whole.end()), bytesOf({0xAA})}));
    EXPECT_TRUE(response.match(rest));
    EXPECT_EQ(rest.readPosition(), 166u); // what follows the page is left
    EXPECT_TRUE(response.success());
    // The stored page holds the 264 data bytes without the checksum.
    EXPECT_EQ(response.data().data(), Bytes(264, 0x01));
}

TEST(NodeCommandsTest, APageWhoseSumFailsIsDroppedAndTheNextOneTaken)
{
    const std::weak_ptr<ResponseCollector> none;
    PageDownload::Response response(none);
    DataBuffer ack(bytesOf({0x05}));
    // The page is collected only after this acknowledgement; its return value is already tested
    // above.
    response.match(ack);

    Bytes page(264);
    // The values run from 0 to 255 and then from 0 to 7, so a lost or misplaced byte shows, which
    // a page of equal bytes would hide. Their sum is 32640 + 28 = 32668 and fits the 16-bit
    // checksum.
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i);
    uint32_t sum = 0;
    for (uint8_t byte : page)
        sum += byte;
    // Only the checksum is off by one; the page itself is intact. This shows that the sum decides,
    // not the length.
    DataBuffer bad(pageReply(page, static_cast<uint16_t>(sum + 1)));
    EXPECT_FALSE(response.match(bad));
    EXPECT_FALSE(response.fullyMatched());
    // Nothing of the rejected page may remain, or the next one would be appended to it and fail as
    // well.
    EXPECT_TRUE(response.data().data().empty());
    // No second acknowledgement is sent: after a bad page the pattern still counts as acknowledged
    // and starts collecting again.
    DataBuffer good(pageReply(page, static_cast<uint16_t>(sum)));
    EXPECT_TRUE(response.match(good));
    EXPECT_EQ(response.data().data(), page);
}

// ---- the base station's notice ---------------------------------------------------------------------------

TEST(NodeCommandsTest, TheNoticeAnnouncesAtMostTenMinutes)
{
    // Builds a notice of nine payload bytes: the command id, a zero byte, the seconds as a float
    // and the node address. The sender is the base station's 0x1234, so the node can be recognised
    // only from the payload.
    const auto noticeOf = [](float seconds, uint16_t command, uint16_t address)
    {
        Bytes payload;
        put16(payload, command);
        payload.push_back(0);
        // The bits of the float are sent unchanged, 0x40400000 for 3.0, which lets infinity and
        // NaN reach the pattern exactly as they are.
        put32(payload, std::bit_cast<uint32_t>(seconds));
        put16(payload, address);
        return packetOf(frame_v1(wire(flag0), 0x34, 0x1234, payload));
    };
    struct Case
    {
        float seconds;
        uint64_t milliseconds;
    };
    // 600 seconds is the limit itself and 601 the first row beyond it. Converting infinity, NaN or
    // an out-of-range float to an integer is undefined in C++, so the limit has to be applied
    // before the conversion. NaN compares false with everything and needs care there; it ends at
    // the maximum, while a negative time ends at zero.
    const Case cases[] = {
        {3.0f, 3000},
        {0.25f, 250},
        {600.0f, 600000},
        {601.0f, 600000},
        {1e9f, 600000},
        {std::numeric_limits<float>::infinity(), 600000},
        {std::numeric_limits<float>::quiet_NaN(), 600000},
        {-2.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // A new pattern for each row, since baseReceived would otherwise still be true from the
        // row before.
        LongPing::Response response(std::weak_ptr<ResponseCollector>(), node);
        EXPECT_TRUE(response.match(noticeOf(c.seconds, LongPing::commandId, node)));
        EXPECT_TRUE(response.baseReceived());
        // The notice says only how long the command may take. The ping stays open until the node's
        // own answer arrives.
        EXPECT_FALSE(response.fullyMatched());
        EXPECT_EQ(response.timeUntilCompletion(), c.milliseconds);
    }
    // A notice about another command or node is not this command's.
    LongPing::Response response(std::weak_ptr<ResponseCollector>(), node);
    // One pattern serves both refusals, because a refused notice must leave no trace; the last
    // check confirms that.
    EXPECT_FALSE(response.match(noticeOf(3.0f, ReadEeprom_v2::commandId, node)));
    EXPECT_FALSE(response.match(noticeOf(3.0f, LongPing::commandId, 101)));
    EXPECT_FALSE(response.baseReceived());
}

// ---- flag helpers ------------------------------------------------------------------------------------------

TEST(NodeCommandsTest, FlagHelpers)
{
    // Only the low nibble is compared: 0x10 and 0x00 differ in a higher bit and count as equal, as
    // do 0xF5 and 0x05.
    EXPECT_FALSE(lowFourFlagsDiffer(0x10, 0x00));
    EXPECT_TRUE(lowFourFlagsDiffer(0x01, 0x00));
    EXPECT_FALSE(lowFourFlagsDiffer(0xF5, 0x05));
    struct Case
    {
        uint8_t flags;
        uint8_t mask;
    };
    // The mask is the low nibble with its bit order reversed and then complemented: 0x01 turns
    // into 0x08 and then 7, and 0x08 into 0x01 and then 14. 0xF8 gives 14 too, so the high nibble
    // is ignored.
    for (const Case& c : {Case{0x00, 15}, Case{0x0F, 0}, Case{0x01, 7}, Case{0x08, 14}, Case{0xF8, 14}})
        EXPECT_EQ(wirelessFlagsToMask(c.flags), c.mask) << int(c.flags);

    // flag3 alone is the first framing's 0x0E of a base-station command; flag0 and flag2 its 0x05 of a node's.
    EXPECT_EQ(wirelessFlagsToMask(DeliveryStopFlags{false, false, false, true}.bitField()), 0x0E);
    EXPECT_EQ(wirelessFlagsToMask(DeliveryStopFlags{true, false, true, false}.bitField()), 0x05);
    // fromByte reads flag0 from bit 0x08, while bitField puts it at 0x01, so the two reversals
    // cancel and only the complement remains. Byte 0x08 becomes bit field 0x01 and then mask 7,
    // the same as wire(flag0). All sixteen nibbles are tried.
    for (int byte = 0; byte < 16; ++byte)
        EXPECT_EQ(wirelessFlagsToMask(DeliveryStopFlags::fromByte(static_cast<uint8_t>(byte)).bitField()),
                  ~byte & 0x0F);
}

} // namespace
