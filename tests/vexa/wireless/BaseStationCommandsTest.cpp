// The base-station commands byte for byte, against frames this test encodes itself, and their reply
// patterns against replies in every framing: what matches, what is kept, and what is left alone.
#include "support/ParsedPacket.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/BaseStation_Beacon.h"
#include "vexa/wireless/commands/BaseStation_Ping.h"
#include "vexa/wireless/commands/BaseStation_ReadEeprom.h"
#include "vexa/wireless/commands/BaseStation_Reset.h"
#include "vexa/wireless/commands/BaseStation_RfSweepStart.h"
#include "vexa/wireless/commands/BaseStation_WriteEeprom.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexa;
using namespace wirelesstest;

namespace
{

constexpr auto v1 = WirelessPacket::aspp_v1;
constexpr auto v2 = WirelessPacket::aspp_v2;
constexpr auto v3 = WirelessPacket::aspp_v3;

// A command to the base station as the computer sends it: first framing without signal bytes.
Bytes firstFramingCommand(const Bytes& payload)
{
    // The length field is a single byte, so a payload has to stay under 256 bytes to be described
    // correctly.
    Bytes out{0xAA, 0x0E, 0x30, 0x12, 0x34, static_cast<uint8_t>(payload.size())};
    out.insert(out.end(), payload.begin(), payload.end());
    uint32_t sum = 0;
    // The sum starts at index 1 and so leaves out the leading 0xAA, but takes in the header and
    // length. For the payload 00 73 00 5A the header part gives 0x88 and the payload 0xCD,
    // together 0x155, sent as 01 55.
    for (std::size_t i = 1; i < out.size(); ++i)
        sum += out[i];
    put16(out, sum & 0xFFFF);
    return out;
}

// Third framing with the command's 7F 7F signal bytes.
Bytes thirdFramingCommand(const Bytes& payload)
{
    Bytes out{0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34};
    // Here the length takes two bytes and counts the payload alone: four payload bytes give 00 04,
    // without the two 7F bytes that follow.
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(0x7F);
    out.push_back(0x7F);
    // The checksum is worked out before put32 appends anything, so it covers everything from the
    // leading 0xAC through the second 7F. The signal bytes must therefore already be in place.
    put32(out, bitwiseCrc32(out));
    return out;
}

// Pins the read of location 90 (0x5A) to literal bytes in the legacy, first and third framings,
// then holds the test's own encoders to the same literals. The legacy form ends in a sum that
// skips the command byte: 00 + 5A gives 00 5A.
TEST(BaseStationCommandsTest, EepromReadOfFrequencyInEveryForm)
{
    EXPECT_EQ(BaseStation_ReadEeprom::buildCommand(90).data(), bytesOf({0x73, 0x00, 0x5A, 0x00, 0x5A}));
    const Bytes first = bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x04, 0x00, 0x73, 0x00, 0x5A, 0x01, 0x55});
    const Bytes third = bytesOf({0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34, 0x00, 0x04, 0x00, 0x73, 0x00, 0x5A, 0x7F,
                                 0x7F, 0xDD, 0x9F, 0xB4, 0x8A});
    EXPECT_EQ(BaseStation_ReadEeprom_v2::buildCommand(v1, 90).data(), first);
    EXPECT_EQ(BaseStation_ReadEeprom_v2::buildCommand(v3, 90).data(), third);
    // The test's own encoder agrees with the fixed bytes, so the table below checks real layouts.
    EXPECT_EQ(firstFramingCommand(bytesOf({0x00, 0x73, 0x00, 0x5A})), first);
    EXPECT_EQ(thirdFramingCommand(bytesOf({0x00, 0x73, 0x00, 0x5A})), third);
}

// Compares each builder's output with a literal payload wrapped by the encoders above. Multi-byte
// values travel high byte first, so 0x1234 becomes 12 34. The legacy write again sums only what
// follows its command byte: 5A + 12 + 34 = A0. The reset builder takes no framing argument and is
// expected in the third framing.
TEST(BaseStationCommandsTest, EveryCommandByteForByte)
{
    // The options 0x0102 are the last argument of the builder but come right after the command id
    // on the wire, ahead of the three four-byte values 1, 2 and 3. Distinct values make a swapped
    // pair show up.
    const Bytes sweep =
        bytesOf({0x00, 0xED, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03});
    struct Case
    {
        const char* name;
        // The commands are built while the table is being initialised, so a builder that throws
        // ends the test before any row is compared.
        ByteStream built;
        Bytes expected;
    };
    const Case cases[] = {
        {"legacy ping", BaseStation_Ping::buildCommand(), bytesOf({0x01})},
        {"ping, first framing", BaseStation_Ping_v2::buildCommand(v1), firstFramingCommand(bytesOf({0x00, 0x01}))},
        {"ping, second is sent as first", BaseStation_Ping_v2::buildCommand(v2),
         firstFramingCommand(bytesOf({0x00, 0x01}))},
        {"ping, third framing", BaseStation_Ping_v2::buildCommand(v3), thirdFramingCommand(bytesOf({0x00, 0x01}))},
        {"cycle power", BaseStation_Reset_v2::buildCommand(BaseStation_Reset_v2::resetType_cyclePower),
         thirdFramingCommand(bytesOf({0x00, 0x30, 0x01}))},
        {"reset radio", BaseStation_Reset_v2::buildCommand(BaseStation_Reset_v2::resetType_resetRadio),
         thirdFramingCommand(bytesOf({0x00, 0x30, 0x02}))},
        {"legacy write", BaseStation_WriteEeprom::buildCommand(90, 0x1234),
         bytesOf({0x78, 0x00, 0x5A, 0x12, 0x34, 0x00, 0xA0})},
        {"write, first framing", BaseStation_WriteEeprom_v2::buildCommand(v1, 90, 0x1234),
         firstFramingCommand(bytesOf({0x00, 0x78, 0x00, 0x5A, 0x12, 0x34}))},
        {"write, third framing", BaseStation_WriteEeprom_v2::buildCommand(v3, 90, 0x1234),
         thirdFramingCommand(bytesOf({0x00, 0x78, 0x00, 0x5A, 0x12, 0x34}))},
        {"legacy beacon", BaseStation_SetBeacon::buildCommand(0x01020304),
         bytesOf({0xBE, 0xAC, 0x01, 0x02, 0x03, 0x04})},
        {"beacon off, first framing", BaseStation_SetBeacon_v2::buildCommand(v1, BaseStation_SetBeacon::beaconOff),
         firstFramingCommand(bytesOf({0xBE, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF}))},
        {"beacon status, third framing", BaseStation_BeaconStatus::buildCommand(v3),
         thirdFramingCommand(bytesOf({0xBE, 0xAD}))},
        {"RF sweep: options first", BaseStation_RfSweepStart::buildCommand(v1, 1, 2, 3, 0x0102),
         firstFramingCommand(sweep)},
        {"RF sweep, third framing", BaseStation_RfSweepStart::buildCommand(v3, 1, 2, 3, 0x0102),
         thirdFramingCommand(sweep)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.data(), c.expected) << c.name;
}

// ---- replies -------------------------------------------------------------------------------------------

// Base-station replies: flag0 (on the wire 0x07 in the first framing, 0x08 in the others), address 0x1234.
Bytes reply_v1(int type, const Bytes& payload)
{
    return frame_v1(0x07, type, 0x1234, payload);
}

Bytes reply_v2(int type, const Bytes& payload)
{
    return frame_v2(0x08, type, 0x1234, payload);
}

// The flags can be overridden so that a row can send a reply that differs from a good one in its
// flags alone, as the 0x09 reset row does.
Bytes reply_v3(int type, const Bytes& payload, int flags = 0x08)
{
    return frame_v3(flags, type, 0x1234, payload);
}

using Pattern = std::unique_ptr<WirelessResponsePattern>;
using Check = std::function<void(WirelessResponsePattern&)>;

// The cast is to a reference, so a row whose check names the wrong response type throws
// std::bad_cast instead of reading an unrelated object.
template <typename T> T& as(WirelessResponsePattern& pattern)
{
    return dynamic_cast<T&>(pattern);
}

// One row of the reply table: a pattern to build, the bytes to offer it and the outcome expected.
// A refusal is a match without success, because the pattern has received its answer and the answer
// is no. A reply meant for something else is neither.
struct ReplyCase
{
    const char* name;
    // A factory rather than a finished pattern, since matching changes the pattern's state and
    // each row has to start from an unmatched one.
    std::function<Pattern()> make;
    Bytes bytes;
    bool raw; // offered as received bytes rather than as a packet
    bool matches;
    bool success;
    // Looks at the values the pattern kept from the reply. It may be left empty, and the loop then
    // skips it.
    Check check;
};

// Offers each reply to a fresh pattern and checks the match, the success flag and, where given,
// the decoded values. Most rejected replies differ from an accepted one in a single respect, such
// as location 5C for 5A or value 12 35 for 12 34, so a failing row points at the comparison that
// went wrong.
TEST(BaseStationCommandsTest, RepliesMatchOnlyTheirOwnAnswer)
{
    // An empty weak pointer stands for the collector, so the patterns are driven directly by the
    // test and have none to lock.
    const std::weak_ptr<ResponseCollector> none;
    const auto read90 = [none] { return std::make_unique<BaseStation_ReadEeprom_v2::Response>(none, 90); };
    const auto legacyRead = [none] { return std::make_unique<BaseStation_ReadEeprom::Response>(none); };
    const auto ping = [none] { return std::make_unique<BaseStation_Ping_v2::Response>(none); };
    const auto reset = [none]
    { return std::make_unique<BaseStation_Reset_v2::Response>(none, BaseStation_Reset_v2::resetType_cyclePower); };
    const auto status = [none] { return std::make_unique<BaseStation_BeaconStatus::Response>(none); };
    const auto beacon = [none] { return std::make_unique<BaseStation_SetBeacon_v2::Response>(none, 0x01020304); };
    const auto write90 = [none] { return std::make_unique<BaseStation_WriteEeprom_v2::Response>(none, 0x1234, 90); };
    const auto legacyWrite = [none] { return std::make_unique<BaseStation_WriteEeprom::Response>(none, 0x1234); };
    const auto sweep = [none] { return std::make_unique<BaseStation_RfSweepStart::Response>(none, 1, 2, 3, 0x0102); };

    // Command id 00 73, location 00 5A (90) and value 00 0F (15). The row that is a byte too long
    // is made from this payload, which shows that the length has to be exact and not merely
    // sufficient.
    const Bytes read90Reply = bytesOf({0x00, 0x73, 0x00, 0x5A, 0x00, 0x0F});
    const Check readsFifteen = [](WirelessResponsePattern& p)
    {
        EXPECT_EQ(as<BaseStation_ReadEeprom_v2::Response>(p).result(), 15);
        EXPECT_EQ(as<BaseStation_ReadEeprom_v2::Response>(p).errorCode(), 0);
    };
    const Check readRefusedWith3 = [](WirelessResponsePattern& p)
    {
        auto& response = as<BaseStation_ReadEeprom_v2::Response>(p);
        EXPECT_EQ(response.errorCode(), 3);
        // ADD_FAILURE records the failure without throwing, so if result() returns, the test fails
        // and the catch block is not entered. The text is compared as well, since the handler
        // would accept any Error.
        try
        {
            response.result();
            ADD_FAILURE() << "a refused read has no result";
        }
        catch (const Error& error)
        {
            EXPECT_STREQ(error.what(), "The Read BaseStation EEPROM command has failed.");
        }
    };
    const Check beaconOff = [](WirelessResponsePattern& p)
    { EXPECT_FALSE(as<BaseStation_BeaconStatus::Response>(p).beaconStatus().enabled()); };
    const Check beaconOnAt = [](WirelessResponsePattern& p)
    {
        const BeaconStatus status = as<BaseStation_BeaconStatus::Response>(p).beaconStatus();
        EXPECT_TRUE(status.enabled());
        // The seconds and nanoseconds of the reply are joined into one count: 100 seconds and 5
        // nanoseconds make 100000000005. The ull suffixes keep the product in 64 bits.
        EXPECT_EQ(status.timestamp().nanoseconds(), 100ull * 1000000000ull + 5);
        EXPECT_EQ(status.timestamp().epoch(), Timestamp::EPOCH_UNIX);
    };
    // Builds the status reply from its enabled byte, followed by four bytes of seconds (0x64 =
    // 100) and four of nanoseconds (5). The time is filled in even when the beacon is off, and
    // only a byte of 1 is expected to read as on; 2 reads as off.
    const auto statusPayload = [](int enabled) {
        return bytesOf({0xBE, 0xAD, enabled, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x05});
    };

    // Type 0x31 carries an answer and 0x32 a refusal. A refusal repeats the identifying bytes of
    // the command and adds one code byte, as in 00 73 00 5A 03 for code 3. In the raw rows a sum
    // closes the reply: 12 + 34 = 46. The legacy write that echoes 12 35 has the correct sum 47,
    // so it is the value that rules it out.
    const ReplyCase cases[] = {
        {"read reply, first framing", read90, reply_v1(0x31, read90Reply), false, true, true, readsFifteen},
        {"read reply, third framing", read90, reply_v3(0x31, read90Reply), false, true, true, readsFifteen},
        {"read reply a byte long",
         read90,
         reply_v1(0x31, join({read90Reply, bytesOf({0x00})})),
         false,
         false,
         false,
         {}},
        {"read reply a byte short",
         read90,
         reply_v1(0x31, bytesOf({0x00, 0x73, 0x00, 0x5A, 0x00})),
         false,
         false,
         false,
         {}},
        {"read reply for another location",
         read90,
         reply_v1(0x31, bytesOf({0x00, 0x73, 0x00, 0x5C, 0x00, 0x0F})),
         false,
         false,
         false,
         {}},
        {"read refused: the code is kept", read90, reply_v1(0x32, bytesOf({0x00, 0x73, 0x00, 0x5A, 0x03})), false, true,
         false, readRefusedWith3},
        {"write acknowledged",
         write90,
         reply_v3(0x31, bytesOf({0x00, 0x78, 0x00, 0x5A, 0x12, 0x34})),
         false,
         true,
         true,
         {}},
        {"write acknowledged with another value",
         write90,
         reply_v3(0x31, bytesOf({0x00, 0x78, 0x00, 0x5A, 0x12, 0x35})),
         false,
         false,
         false,
         {}},
        {"write refused: the code is kept", write90,
         reply_v1(0x32, bytesOf({0x00, 0x78, 0x00, 0x5A, 0x12, 0x34, 0x07})), false, true, false,
         [](WirelessResponsePattern& p) { EXPECT_EQ(as<BaseStation_WriteEeprom_v2::Response>(p).errorCode(), 7); }},
        {"ping, second framing", ping, reply_v2(0x31, bytesOf({0x00, 0x01})), false, true, true, {}},
        {"ping answered with another id", ping, reply_v2(0x31, bytesOf({0x00, 0x02})), false, false, false, {}},
        {"ping answer from a node", ping, frame_v2(0x08, 0x31, 100, bytesOf({0x00, 0x01})), false, false, false, {}},
        {"reset with exactly flag0", reset, reply_v3(0x31, bytesOf({0x00, 0x30, 0x01})), false, true, true, {}},
        {"reset with flags 0x09", reset, reply_v3(0x31, bytesOf({0x00, 0x30, 0x01}), 0x09), false, false, false, {}},
        {"reset of the other kind", reset, reply_v3(0x31, bytesOf({0x00, 0x30, 0x02})), false, false, false, {}},
        {"beacon status, enabled byte 2 is off", status, reply_v1(0x31, statusPayload(2)), false, true, true,
         beaconOff},
        {"beacon status, enabled", status, reply_v3(0x31, statusPayload(1)), false, true, true, beaconOnAt},
        {"beacon status refused", status, reply_v1(0x32, bytesOf({0xBE, 0xAD, 0x01})), false, true, false, {}},
        {"beacon set", beacon, reply_v1(0x31, bytesOf({0xBE, 0xAC, 0x01, 0x02, 0x03, 0x04})), false, true, true,
         [](WirelessResponsePattern& p)
         {
             // The reply's four time bytes are whole seconds. 0x01020304 times a thousand million
             // is far beyond 32 bits, hence the ull operands.
             EXPECT_EQ(as<BaseStation_SetBeacon_v2::Response>(p).beaconStartTime().nanoseconds(),
                       0x01020304ull * 1000000000ull);
         }},
        {"beacon refused",
         beacon,
         reply_v1(0x32, bytesOf({0xBE, 0xAC, 0x01, 0x02, 0x03, 0x04, 0x09})),
         false,
         true,
         false,
         {}},
        {"beacon set for another second",
         beacon,
         reply_v1(0x31, bytesOf({0xBE, 0xAC, 0x01, 0x02, 0x03, 0x05})),
         false,
         false,
         false,
         {}},
        {"RF sweep echoed",
         sweep,
         reply_v1(0x31, bytesOf({0x00, 0xED, 0x01, 0x02, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3})),
         false,
         true,
         true,
         {}},
        {"RF sweep echoed with other options",
         sweep,
         reply_v1(0x31, bytesOf({0x00, 0xED, 0x01, 0x03, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3})),
         false,
         false,
         false,
         {}},
        {"legacy read", legacyRead, bytesOf({0x73, 0x12, 0x34, 0x00, 0x46}), true, true, true,
         [](WirelessResponsePattern& p) { EXPECT_EQ(as<BaseStation_ReadEeprom::Response>(p).result(), 0x1234); }},
        {"legacy read, checksum off by one",
         legacyRead,
         bytesOf({0x73, 0x12, 0x34, 0x00, 0x47}),
         true,
         false,
         false,
         {}},
        {"legacy read, four bytes wait", legacyRead, bytesOf({0x73, 0x12, 0x34, 0x00}), true, false, false, {}},
        {"legacy read refused", legacyRead, bytesOf({0x21}), true, true, false, {}},
        {"legacy write", legacyWrite, bytesOf({0x78, 0x12, 0x34, 0x00, 0x46}), true, true, true, {}},
        {"legacy write echoing another value",
         legacyWrite,
         bytesOf({0x78, 0x12, 0x35, 0x00, 0x47}),
         true,
         false,
         false,
         {}},
    };

    for (const ReplyCase& c : cases)
    {
        // Names the row in each failure below, including those raised inside its check.
        SCOPED_TRACE(c.name);
        Pattern pattern = c.make();
        // Legacy replies have no packet around them, so they are matched against a byte buffer
        // whose read position shows what was taken. Framed replies are parsed into a packet first.
        if (c.raw)
        {
            DataBuffer buffer(c.bytes);
            EXPECT_EQ(pattern->match(buffer), c.matches);
            // A match consumes the reply; anything else leaves the bytes where they were.
            EXPECT_EQ(buffer.readPosition(), c.matches ? c.bytes.size() : 0u);
        }
        else
            EXPECT_EQ(pattern->match(packetOf(c.bytes)), c.matches);
        // The state kept in the pattern has to agree with what match() returned, so a rejected
        // reply must not leave it marked as matched.
        EXPECT_EQ(pattern->fullyMatched(), c.matches);
        // Tested apart from the match: a refused command gives fullyMatched() true and success()
        // false.
        EXPECT_EQ(pattern->success(), c.success);
        if (c.check)
            c.check(*pattern);
    }
}

// The shortest legacy replies carry no checksum and no value: a single 01 for the ping and BE AC
// for the beacon.
TEST(BaseStationCommandsTest, LegacyRepliesAreBareBytes)
{
    const std::weak_ptr<ResponseCollector> none;
    BaseStation_Ping::Response ping(none);
    DataBuffer other(bytesOf({0x02}));
    // The same pattern object is used again below, so a wrong byte must leave it able to match the
    // right one later.
    EXPECT_FALSE(ping.match(other));
    DataBuffer one(bytesOf({0x01}));
    EXPECT_TRUE(ping.match(one));
    EXPECT_TRUE(ping.success());

    BaseStation_SetBeacon::Response beacon(none, 7);
    DataBuffer echo(bytesOf({0xBE, 0xAC}));
    EXPECT_TRUE(beacon.match(echo));
    // The two-byte echo holds no time, so the start time can only come from the 7 given to the
    // constructor, read as seconds.
    EXPECT_EQ(beacon.beaconStartTime().nanoseconds(), 7000000000ull);
}

} // namespace
