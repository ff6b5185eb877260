// The node calibration and query commands byte for byte, their reply patterns against replies of every
// kind (short, long, of another node, out of order), and the records their results are read into.
#include "support/ParsedPacket.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/inertial/RawBytePacketCollector.h"
#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/NodeModelGroups.h"
#include "vexa/wireless/NodeOptions.h"
#include "vexa/wireless/WirelessPacketCollector.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/AutoBalance.h"
#include "vexa/wireless/commands/AutoCal.h"
#include "vexa/wireless/commands/GetDiagnosticInfo.h"
#include "vexa/wireless/commands/Poll.h"
#include "vexa/wireless/commands/ReadSingleSensor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace vexa;
using namespace wirelesstest;
using namespace vexa::WirelessModels;

namespace
{

constexpr auto v1 = WirelessPacket::aspp_v1;
constexpr auto v3 = WirelessPacket::aspp_v3;
constexpr uint32_t node = 5;
// The flag bit as the third framing carries it. Frames of the first framing need it passed through
// wire() first.
constexpr int flag0 = 0x08;

// The first framing sends the four flag bits inverted, so 0x08 becomes 0x07. Bits above the low
// four are cleared, and applying the function twice gives the low four bits back.
int wire(int canonical)
{
    return ~canonical & 0x0F;
}

// Builds the expected first framing independently of the library: start byte, two fixed bytes, a
// two-byte address, a one-byte length, the payload and a two-byte sum. The length byte limits the
// payload to 255 bytes.
Bytes nodeFirst(uint16_t address, const Bytes& payload)
{
    Bytes out{0xAA, 0x05, 0x00};
    put16(out, address);
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // The sum starts at index 1, leaving out the start byte. For node 5 and the payload 00 64 it
    // is 05 + 05 + 02 + 64 = 0x70 in hex, sent as 00 70. Its low 16 bits are kept.
    uint32_t sum = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        sum += out[i];
    put16(out, sum & 0xFFFF);
    return out;
}

// The third framing has a four-byte address and a two-byte length, and ends in a four-byte CRC
// where the first framing has a sum.
Bytes nodeThird(uint32_t address, const Bytes& payload)
{
    Bytes out{0xAC, 0x04, 0x00};
    put32(out, address);
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // The two 0x7F bytes come after the payload. They aren't counted in the length written above
    // but are covered by the CRC.
    out.push_back(0x7F);
    out.push_back(0x7F);
    // The CRC is computed as an argument, before put32 appends anything, so it covers all the
    // bytes from the start byte to the second 0x7F.
    put32(out, bitwiseCrc32(out));
    return out;
}

// The bits go out as an integer, high byte first: 50.0f is 0x42480000 and becomes 42 48 00 00, as
// in the auto-balance command below.
void putFloat(Bytes& out, float value)
{
    put32(out, std::bit_cast<uint32_t>(value));
}

Bytes floats(std::initializer_list<float> values)
{
    Bytes out;
    for (float value : values)
        putFloat(out, value);
    return out;
}

// Fills the details with one fixed set of values, so that the tests vary just the model, the
// firmware and the use of the voltage. shuntPayload spells out the same values as bytes, so a
// change here has to be repeated there.
AutoCalCmdDetails shuntDetails(NodeModel model, const Version& firmware, bool useExcitation)
{
    AutoCalCmdDetails details;
    details.nodeAddress = node;
    details.commandInfo.useInternalShunt = true;
    details.commandInfo.numActiveGauges = 4;
    details.commandInfo.gaugeResistance = 350;
    details.commandInfo.shuntResistance = 499000;
    details.commandInfo.gaugeFactor = 2.0f;
    // At 2500 mV the bridge models' code 5; without the voltage their default map has no such range.
    details.commandInfo.inputRange = useExcitation ? WirelessTypes::range_78_125mV : WirelessTypes::range_125mV;
    details.commandInfo.hardwareOffset = 0x1234;
    details.chNum = 2;
    details.nodeType = model;
    details.chType = WirelessTypes::chType_fullDifferential;
    details.firmwareVersion = firmware;
    // The voltage is set even when useExcitation is false. The command without it then proves that
    // the flag decides and not a voltage of zero.
    details.excitationVoltage = 2500;
    details.useExcitationVoltage = useExcitation;
    return details;
}

// The first eight bytes are the command id 00 64, channel 2, the internal shunt flag, the range
// code, the hardware offset 12 34 and the four gauges. With the resistances (2 and 4 bytes) and
// the gauge factor (4 bytes) that makes 18 bytes; the voltage adds two for 20.
Bytes shuntPayload(uint8_t rangeCode, bool withExcitation)
{
    Bytes out{0x00, 0x64, 0x02, 0x01, rangeCode, 0x12, 0x34, 0x04};
    put16(out, 350);
    put32(out, 499000);
    putFloat(out, 2.0f);
    if (withExcitation)
        put16(out, 2500);
    return out;
}

TEST(NodeCalibrationCommandsTest, EveryCommandByteForByte)
{
    // range_125mV is the first range of the fallback map, hence code 0.
    const uint8_t plainCode = 0;
    // 78.125 mV is 2500 mV divided by a gain of 32, and 32 is the sixth gain of the doubling
    // series 1, 2, 4, so the code is 5.
    const uint8_t codeAt2500 = 5;
    struct Case
    {
        const char* name;
        ByteStream built;
        Bytes expected;
    };
    // Firmware 12.42247.0 gets the 18-byte form and 12.42247.1 the 20-byte form. On the older one
    // the voltage still picks range code 5 although it isn't sent. In the poll mask bit 0 is
    // channel 1, so 0x0005 asks for channels 1 and 3. Address 70000 doesn't fit in 16 bits and so
    // needs the third framing. The legacy auto-balance and the single sensor read are bare bytes
    // without a frame.
    const Case cases[] = {
        {"framed auto-balance, first framing, target 50", AutoBalance_v2::buildCommand(v1, node, 1, 50.0f),
         bytesOf({0xAA, 0x05, 0x00, 0x00, 0x05, 0x07, 0x00, 0x65, 0x01, 0x42, 0x48, 0x00, 0x00, 0x01, 0x01})},
        {"framed auto-balance, third framing", AutoBalance_v2::buildCommand(v3, 70000, 3, 50.0f),
         nodeThird(70000, bytesOf({0x00, 0x65, 0x03, 0x42, 0x48, 0x00, 0x00}))},
        {"legacy auto-balance", AutoBalance::buildCommand(5, 1, 2048), bytesOf({0x62, 0x00, 0x05, 0x01, 0x08, 0x00})},
        {"auto-calibration", AutoCal::buildCommand(v1, node), nodeFirst(5, bytesOf({0x00, 0x64}))},
        {"auto-calibration, third framing", AutoCal::buildCommand(v3, node), nodeThird(5, bytesOf({0x00, 0x64}))},
        {"shunt calibration at 12.42247.0: 18 bytes",
         AutoCal::buildShuntCalCommand(v1, node, shuntDetails(kestro200, Version(12, 42247, 0), true)),
         nodeFirst(5, shuntPayload(codeAt2500, false))},
        {"shunt calibration at 12.42247.1 with the excitation voltage: 20 bytes",
         AutoCal::buildShuntCalCommand(v1, node, shuntDetails(kestro200, Version(12, 42247, 1), true)),
         nodeFirst(5, shuntPayload(codeAt2500, true))},
        {"shunt calibration at 12.42247.1 without the excitation voltage: 18 bytes",
         AutoCal::buildShuntCalCommand(v1, node, shuntDetails(kestro200, Version(12, 42247, 1), false)),
         nodeFirst(5, shuntPayload(plainCode, false))},
        {"shunt calibration of a yarvik200 on new firmware",
         AutoCal::buildShuntCalCommand(v3, node, shuntDetails(yarvik200, Version(13, 0, 0), true)),
         nodeThird(5, shuntPayload(codeAt2500, true))},
        {"poll of channels 1 and 3", Poll::buildCommand(v1, node, ChannelMask(0x0005)),
         nodeFirst(5, bytesOf({0xDA, 0x7A, 0x00, 0x05}))},
        {"poll, third framing", Poll::buildCommand(v3, node, ChannelMask(0x0102)),
         nodeThird(5, bytesOf({0xDA, 0x7A, 0x01, 0x02}))},
        {"diagnostic info", GetDiagnosticInfo::buildCommand(v1, node), nodeFirst(5, bytesOf({0x00, 0x09}))},
        {"read single sensor", ReadSingleSensor::buildCommand(5, 2), bytesOf({0x03, 0x00, 0x05, 0x01, 0x02})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.data(), c.expected) << c.name;
    // The first case writes its frame out by hand. Comparing the helper with the same command ties
    // nodeFirst to those literal bytes, so the cases built with it don't rest on the helper alone.
    EXPECT_EQ(nodeFirst(5, bytesOf({0x00, 0x65, 0x01, 0x42, 0x48, 0x00, 0x00})),
              AutoBalance_v2::buildCommand(v1, node, 1, 50.0f).data());
}

TEST(NodeCalibrationCommandsTest, ShuntCalibrationOfARangeWithoutCodeIsNotBuilt)
{
    AutoCalCmdDetails details = shuntDetails(kestro200, Version(12, 42247, 1), false);
    // The default map of the model has no such range. The lookup of the range code throws while
    // the command is being built, so no half-filled command is returned.
    details.commandInfo.inputRange = WirelessTypes::range_14_545mV;
    try
    {
        AutoCal::buildShuntCalCommand(v1, node, details);
        FAIL() << "a range the model lacks has no code";
    }
    catch (const Error_NotSupported& error)
    {
        EXPECT_STREQ(error.what(), "Invalid Input Range Value");
    }
}

TEST(NodeCalibrationCommandsTest, TheExtendedShuntCalibrationBelongsToTheConfigurableExcitationModels)
{
    // The firmware is past 12.42247.1, so the model alone decides the outcome for the whole
    // family.
    for (NodeModel model : kestro200Family)
        EXPECT_TRUE(AutoCal::usesExtendedShuntCal(shuntDetails(model, Version(12, 42248, 0), true))) << model;
    EXPECT_TRUE(AutoCal::usesExtendedShuntCal(shuntDetails(yarvik200_3ch, Version(12, 42248, 0), true)));
    // Fixing the size makes a change to the family visible here, since each added model would also
    // start to receive the longer command.
    EXPECT_EQ(kestro200Family.size(), 21u);
    // Firmware 13.0.0 is new enough, so these are refused for their model. yarvik200_3ch_s is
    // among them although yarvik200_3ch is accepted: its input range doesn't depend on the
    // voltage.
    for (NodeModel model : {yarvik200_3ch_s, darvo200, nimbo201, kestro})
        EXPECT_FALSE(AutoCal::usesExtendedShuntCal(shuntDetails(model, Version(13, 0, 0), true))) << model;
}

// ---- replies -------------------------------------------------------------------------------------------

using Pattern = std::unique_ptr<ResponsePattern>;
using Check = std::function<void(ResponsePattern&)>;

// A cast to a reference throws std::bad_cast when the pattern has another type, so a check paired
// with the wrong pattern fails and never reads through a null pointer.
template <typename T> T& as(ResponsePattern& pattern)
{
    return dynamic_cast<T&>(pattern);
}

// A started reply is seven bytes: the command id, a status and the seconds until completion.
// Status 0 means that the node has begun; the cases below use 1 for a refusal, which ends the
// exchange without success.
Bytes started(uint16_t command, uint8_t status, float seconds)
{
    Bytes out;
    put16(out, command);
    out.push_back(status);
    putFloat(out, seconds);
    return out;
}

// The reply echoes the channel and the target of the command, which is how the pattern recognises
// its own answer. The whole payload is 16 bytes, and the cases cut or extend it by one byte to
// show that the length must be exact.
Bytes balanceReply(uint8_t channel, float target, uint8_t flag, float achieved, uint32_t offset)
{
    Bytes out{0x00, 0x65, channel};
    putFloat(out, target);
    out.push_back(flag);
    putFloat(out, achieved);
    put32(out, offset);
    return out;
}

// The completion flag follows the command id. The rest is the info block, whose length depends on
// the kind of calibration: 19 bytes for NimboResponse, 31 for Nimbo201Response and 34 for
// ShuntCalResponse.
Bytes calReply(uint8_t flag, const Bytes& info)
{
    return join({bytesOf({0x00, 0x64, flag}), info});
}

// The channel, the error flag and the slope take six bytes, and zeros fill the block up to 34.
// That is the exact length the shunt result needs: two bytes and eight floats.
Bytes shuntInfo(uint8_t channel, uint8_t errorFlag, float slope)
{
    Bytes out{channel, errorFlag};
    putFloat(out, slope);
    out.resize(34, 0);
    return out;
}

// One exchange: the frames are fed in order to a single pattern, and the state is examined after
// the last one.
struct ReplyCase
{
    const char* name;
    // A factory and not a pattern, because a pattern remembers what it has matched; each case
    // needs a fresh one.
    std::function<Pattern()> make;
    std::vector<Bytes> frames;
    // One expected result per frame. A frame can be refused while the pattern stays open for a
    // later one.
    std::vector<bool> matches;
    // Kept apart from success because an exchange can be complete and still have failed, such as a
    // refused poll or a balance with flag 4.
    bool fullyMatched;
    bool success;
    // May be left empty for cases where a refused frame leaves nothing worth reading.
    Check check;
};

TEST(NodeCalibrationCommandsTest, RepliesMatchOnlyTheirOwnAnswer)
{
    // An empty weak pointer: the patterns run without a collector, and the test hands them the
    // frames itself through match().
    const std::weak_ptr<ResponseCollector> none;
    // The target 2.50001 is close to 2.5 but not equal as a float. A reply that echoes 2.5 is thus
    // refused, which shows how closely the target has to agree; a NaN target is refused too.
    const auto balance = [none] { return std::make_unique<AutoBalance_v2::Response>(none, node, 1, 2.50001f); };
    const auto nimbo = [none] { return std::make_unique<AutoCal::NimboResponse>(none, node); };
    const auto nimbo201 = [none] { return std::make_unique<AutoCal::Nimbo201Response>(none, node); };
    // This pattern is bound to channel 2. The channel is the first byte of the info block, so a
    // reply with the right length but channel 3 is no match.
    const auto shunt = [none] { return std::make_unique<AutoCal::ShuntCalResponse>(none, node, 2); };
    const auto poll = [none] { return std::make_unique<Poll::Response>(none, node); };
    const auto diagnostics = [none] { return std::make_unique<GetDiagnosticInfo::Response>(none, node); };

    // Returns a check that holds its own copy of the flag, so it stays valid when the case runs
    // later. Flags 0 and 1 count as success and 4 doesn't, yet in all three cases the achieved
    // percentage and the offset are read from the reply.
    const auto balanced = [](WirelessTypes::AutoBalanceErrorFlag flag) -> Check
    {
        return [flag](ResponsePattern& p)
        {
            const AutoBalanceResult result = as<AutoBalance_v2::Response>(p).result();
            EXPECT_EQ(result.errorCode(), flag);
            EXPECT_FLOAT_EQ(result.percentAchieved(), 48.5f);
            EXPECT_EQ(result.hardwareOffset(), 0x0456);
        };
    };
    // The size of the info block tells whether a result was stored. After a started reply with
    // status 1 it is 0 and the flag is still notComplete, even though a well-formed result
    // follows.
    const auto calibrated = [](WirelessTypes::AutoCalCompletionFlag flag, std::size_t infoSize) -> Check
    {
        return [flag, infoSize](ResponsePattern& p)
        {
            auto& response = as<AutoCal::Response>(p);
            EXPECT_EQ(response.completionFlag(), flag);
            EXPECT_EQ(response.infoBytes().size(), infoSize);
        };
    };
    // The time comes from the first started reply. The case with a second one, which is refused,
    // uses this check too and shows that it leaves the pattern as it was.
    const Check startedFor2s = [](ResponsePattern& p)
    {
        auto& response = as<AutoCal::Response>(p);
        EXPECT_TRUE(response.started());
        EXPECT_FLOAT_EQ(response.secondsUntilCompletion(), 2.0f);
    };
    // The values are keyed by channel number starting at 1. The comparison covers the whole map,
    // so a channel that wasn't in the reply's mask would show up as a difference.
    const auto polled = [](std::map<uint8_t, float> expected) -> Check
    { return [expected](ResponsePattern& p) { EXPECT_EQ(as<Poll::Response>(p).values(), expected); }; };
    // The count is 0 both for a reply that holds just the command id, which is valid, and for a
    // malformed one; the matches column tells these apart.
    const auto diagnosed = [](std::size_t count) -> Check
    { return [count](ResponsePattern& p) { EXPECT_EQ(as<GetDiagnosticInfo::Response>(p).result().size(), count); }; };

    // The offset field has 32 bits, but the result is 0x0456: the upper half 0xABCD must not reach
    // the 16-bit hardware offset.
    const Bytes ok = balanceReply(1, 2.50001f, 0, 48.5f, 0xABCD0456);
    const Bytes pollStarted = started(0xDA7A, 0, 1.0f);
    // Type 0x20 carries the started replies and 0x22 the results. A result is accepted even if no
    // started reply came before it. A poll reply needs four bytes per set mask bit, so mask 5
    // takes exactly 8; after one with 4 bytes the pattern stays open and takes the next whole
    // reply, without keeping the 9.0. A diagnostic item's length counts its id and value but not
    // itself, so 02 00 05 is one whole item, while a length of 0, or one past the end, refuses the
    // reply.
    const ReplyCase cases[] = {
        {"balance, flag 0",
         balance,
         {frame_v1(wire(flag0), 0x22, node, ok)},
         {true},
         true,
         true,
         balanced(WirelessTypes::autoBalanceError_success)},
        {"balance, flag 1 completes with success",
         balance,
         {frame_v3(flag0, 0x22, node, balanceReply(1, 2.50001f, 1, 48.5f, 0x0456))},
         {true},
         true,
         true,
         balanced(WirelessTypes::autoBalanceError_maybeInvalid)},
        {"balance, flag 4 completes without",
         balance,
         {frame_v3(flag0, 0x22, node, balanceReply(1, 2.50001f, 4, 48.5f, 0x0456))},
         {true},
         true,
         false,
         balanced(WirelessTypes::autoBalanceError_targetOutOfRange)},
        {"balance, target 2.5 for 2.50001",
         balance,
         {frame_v3(flag0, 0x22, node, balanceReply(1, 2.5f, 0, 48.5f, 0))},
         {false},
         false,
         false,
         {}},
        {"balance, target NaN",
         balance,
         {frame_v3(flag0, 0x22, node, balanceReply(1, std::numeric_limits<float>::quiet_NaN(), 0, 48.5f, 0))},
         {false},
         false,
         false,
         {}},
        {"balance, other channel",
         balance,
         {frame_v3(flag0, 0x22, node, balanceReply(2, 2.50001f, 0, 1, 0))},
         {false},
         false,
         false,
         {}},
        {"balance, short",
         balance,
         {frame_v3(flag0, 0x22, node, Bytes(ok.begin(), ok.end() - 1))},
         {false},
         false,
         false,
         {}},
        {"balance, long", balance, {frame_v3(flag0, 0x22, node, join({ok, bytesOf({0})}))}, {false}, false, false, {}},
        {"balance, other node", balance, {frame_v3(flag0, 0x22, 6, ok)}, {false}, false, false, {}},
        {"balance, without flag0", balance, {frame_v3(0x04, 0x22, node, ok)}, {false}, false, false, {}},

        {"calibration: started, then the result",
         nimbo,
         {frame_v3(flag0, 0x20, node, started(0x64, 0, 2.0f)), frame_v3(flag0, 0x22, node, calReply(1, Bytes(19, 0)))},
         {true, true},
         true,
         true,
         calibrated(WirelessTypes::autoCalCompletion_maybeInvalid_applied, 19)},
        {"calibration: started stays open",
         nimbo,
         {frame_v3(flag0, 0x20, node, started(0x64, 0, 2.0f))},
         {true},
         false,
         false,
         startedFor2s},
        {"calibration: status 1 ends it",
         nimbo,
         {frame_v3(flag0, 0x20, node, started(0x64, 1, 2.0f)), frame_v3(flag0, 0x22, node, calReply(0, Bytes(19, 0)))},
         {true, false},
         true,
         false,
         calibrated(WirelessTypes::autoCalCompletion_notComplete, 0)},
        {"calibration: a result before the started reply",
         nimbo201,
         {frame_v1(wire(flag0), 0x22, node, calReply(2, Bytes(31, 0)))},
         {true},
         true,
         true,
         calibrated(WirelessTypes::autoCalCompletion_maybeInvalid_notApplied, 31)},
        {"calibration: a 201 result for the first model",
         nimbo,
         {frame_v3(flag0, 0x22, node, calReply(0, Bytes(31, 0)))},
         {false},
         false,
         false,
         {}},
        {"calibration: short result",
         nimbo,
         {frame_v3(flag0, 0x22, node, calReply(0, Bytes(18, 0)))},
         {false},
         false,
         false,
         {}},
        {"calibration: started of another node",
         nimbo,
         {frame_v3(flag0, 0x20, 6, started(0x64, 0, 2.0f))},
         {false},
         false,
         false,
         {}},
        {"calibration: started a byte long",
         nimbo,
         {frame_v3(flag0, 0x20, node, join({started(0x64, 0, 2.0f), bytesOf({0})}))},
         {false},
         false,
         false,
         {}},
        {"calibration: a second started reply is no match",
         nimbo,
         {frame_v3(flag0, 0x20, node, started(0x64, 0, 2.0f)), frame_v3(flag0, 0x20, node, started(0x64, 1, 2.0f))},
         {true, false},
         false,
         false,
         startedFor2s},
        {"shunt: result of its channel",
         shunt,
         {frame_v3(flag0, 0x22, node, calReply(0, shuntInfo(2, 0, 1.5f)))},
         {true},
         true,
         true,
         calibrated(WirelessTypes::autoCalCompletion_success, 34)},
        {"shunt: result of another channel",
         shunt,
         {frame_v3(flag0, 0x22, node, calReply(0, shuntInfo(3, 0, 1.5f)))},
         {false},
         false,
         false,
         {}},

        {"poll: mask 5 with 8 bytes",
         poll,
         {frame_v3(flag0, 0x20, node, pollStarted),
          frame_v3(flag0, 0x22, node, join({bytesOf({0xDA, 0x7A, 0x00, 0x05}), floats({1.5f, 3.5f})}))},
         {true, true},
         true,
         true,
         polled({{1, 1.5f}, {3, 3.5f}})},
        {"poll: mask 5 with 4 bytes, then a whole reply",
         poll,
         {frame_v3(flag0, 0x22, node, join({bytesOf({0xDA, 0x7A, 0x00, 0x05}), floats({9.0f})})),
          frame_v3(flag0, 0x22, node, join({bytesOf({0xDA, 0x7A, 0x00, 0x02}), floats({2.5f})}))},
         {false, true},
         true,
         true,
         polled({{2, 2.5f}})},
        {"poll: mask 5 with 12 bytes",
         poll,
         {frame_v3(flag0, 0x22, node, join({bytesOf({0xDA, 0x7A, 0x00, 0x05}), floats({1, 2, 3})}))},
         {false},
         false,
         false,
         polled({})},
        {"poll: refused",
         poll,
         {frame_v3(flag0, 0x20, node, started(0xDA7A, 1, 1.0f))},
         {true},
         true,
         false,
         polled({})},
        {"poll: another node's values",
         poll,
         {frame_v3(flag0, 0x22, 6, join({bytesOf({0xDA, 0x7A, 0x00, 0x01}), floats({1})}))},
         {false},
         false,
         false,
         polled({})},

        {"diagnostics: one item",
         diagnostics,
         {frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x09, 0x02, 0x00, 0x05}))},
         {true},
         true,
         true,
         diagnosed(1)},
        {"diagnostics: an item past the end",
         diagnostics,
         {frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x09, 0x03, 0x00, 0x05}))},
         {false},
         false,
         false,
         diagnosed(0)},
        {"diagnostics: a zero length",
         diagnostics,
         {frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x09, 0x00, 0x02, 0x00, 0x05}))},
         {false},
         false,
         false,
         diagnosed(0)},
        {"diagnostics: the id alone",
         diagnostics,
         {frame_v1(wire(flag0), 0x22, node, bytesOf({0x00, 0x09}))},
         {true},
         true,
         true,
         diagnosed(0)},
        {"diagnostics: an item shorter than its value",
         diagnostics,
         {frame_v3(flag0, 0x22, node, bytesOf({0x00, 0x09, 0x02, 0x02, 0x05}))},
         {false},
         false,
         false,
         diagnosed(0)},
        {"diagnostics: another node",
         diagnostics,
         {frame_v3(flag0, 0x22, 6, bytesOf({0x00, 0x09}))},
         {false},
         false,
         false,
         diagnosed(0)},
    };

    for (const ReplyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pattern pattern = c.make();
        // The results are indexed along with the frames, so lists of unequal length would read
        // past the end of the shorter one.
        ASSERT_EQ(c.frames.size(), c.matches.size());
        // Frames are fed in even after the pattern is complete. This is how the case with status 1
        // shows that a finished pattern takes no further reply.
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(pattern->match(packetOf(c.frames[i])), c.matches[i]) << "frame " << i;
        EXPECT_EQ(pattern->fullyMatched(), c.fullyMatched);
        EXPECT_EQ(pattern->success(), c.success);
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.check)
            c.check(*pattern);
    }
}

// This reply has no frame and no node address. It is recognised by its first byte 0x03 and by a
// sum over the two value bytes, so the pattern works on the raw buffer and not on a parsed packet.
TEST(NodeCalibrationCommandsTest, ASingleSensorReadingIsFiveRawBytesWithTheSumOfTheValue)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool matches;
        uint16_t value;
    };
    // For 2048 the bytes 08 and 00 add up to 0x0008. For 0xFFFF the sum is FF + FF = 0x01FE,
    // whereas repeating the value itself would give 0xFFFF. The first case has a sixth byte that
    // doesn't belong to the reply.
    const Case cases[] = {
        {"2048", bytesOf({0x03, 0x08, 0x00, 0x00, 0x08, 0xFF}), true, 2048},
        {"0xFFFF: the sum of the bytes, not of the value", bytesOf({0x03, 0xFF, 0xFF, 0x01, 0xFE}), true, 0xFFFF},
        {"wrong sum", bytesOf({0x03, 0x08, 0x00, 0x00, 0x09}), false, 0},
        {"four bytes", bytesOf({0x03, 0x08, 0x00, 0x00}), false, 0},
        {"another first byte", bytesOf({0x04, 0x08, 0x00, 0x00, 0x08}), false, 0},
    };
    for (const Case& c : cases)
    {
        // Braces are needed: with parentheses this line would declare a function.
        ReadSingleSensor::Response response{std::weak_ptr<ResponseCollector>()};
        DataBuffer buffer(c.bytes);
        EXPECT_EQ(response.match(buffer), c.matches) << c.name;
        // A match consumes exactly five bytes and leaves the extra 0xFF for whoever reads next. A
        // mismatch puts the position back to 0, so the bytes remain available to other readers.
        EXPECT_EQ(buffer.readPosition(), c.matches ? 5u : 0u) << c.name;
        EXPECT_EQ(response.sensorValue(), c.value) << c.name;
    }
}

// ---- the records -----------------------------------------------------------------------------------------

TEST(NodeCalibrationCommandsTest, CalibrationInfoBytesFillTheirResults)
{
    // Error flag 2 for channel 1, followed by 41 20 00 00, which is 10.0f. The zeros up to 19
    // bytes make channel 2 free of errors with an offset of 0.
    Bytes shorted = bytesOf({0x02, 0x41, 0x20, 0x00, 0x00});
    shorted.resize(19, 0);
    AutoCalResult_nimbo nimbo;
    nimbo.parse(ByteStream(shorted));
    EXPECT_EQ(nimbo.errorFlagCh1(), WirelessTypes::autoCalError_sensorShorted);
    EXPECT_FLOAT_EQ(nimbo.offsetCh1(), 10.0f);
    EXPECT_EQ(nimbo.errorFlagCh2(), WirelessTypes::autoCalError_none);
    EXPECT_FLOAT_EQ(nimbo.offsetCh2(), 0.0f);
    EXPECT_FLOAT_EQ(nimbo.temperature(), 0.0f);

    AutoCalResult_nimbo tooShort;
    // With one byte missing nothing is taken over, not even the first channel, whose bytes are all
    // present. The record keeps its defaults, so a short block can't leave it half filled.
    tooShort.parse(ByteStream(Bytes(shorted.begin(), shorted.end() - 1)));
    EXPECT_EQ(tooShort.errorFlagCh1(), WirelessTypes::autoCalError_none);
    EXPECT_FLOAT_EQ(tooShort.offsetCh1(), 0.0f);

    // Each channel has a flag, a slope and an offset, nine bytes in all, and the temperature
    // closes the block: 3 * 9 + 4 = 31 bytes. The 0x0A at channel 2 is the timeout flag.
    Bytes info201 = join({bytesOf({0x01}), floats({2.0f, 3.0f}), bytesOf({0x0A}), floats({4, 5}), bytesOf({0x00}),
                          floats({6, 7, 25.5f})});
    AutoCalResult_nimbo201 n201;
    n201.parse(ByteStream(info201));
    EXPECT_EQ(n201.errorFlagCh1(), WirelessTypes::autoCalError_sensorDetached);
    EXPECT_FLOAT_EQ(n201.slopeCh1(), 2.0f);
    EXPECT_FLOAT_EQ(n201.offsetCh1(), 3.0f);
    EXPECT_EQ(n201.errorFlagCh2(), WirelessTypes::autoCalError_timeout);
    EXPECT_FLOAT_EQ(n201.offsetCh3(), 7.0f);
    EXPECT_FLOAT_EQ(n201.temperature(), 25.5f);

    // One byte less and one byte more than the required 34. Both are ignored, so the slope stays
    // at its default 1.0 and not 2.5, and the error flag 3 isn't taken over.
    for (std::size_t size : {33u, 35u})
    {
        Bytes info = shuntInfo(2, 3, 2.5f);
        info.resize(size, 0);
        AutoShuntCalResult result;
        result.parse(ByteStream(info));
        EXPECT_FLOAT_EQ(result.slope(), 1.0f) << size;
        EXPECT_EQ(result.errorFlag(), WirelessTypes::autoCalError_none) << size;
    }
    // The first byte is the channel, the second the error flag. Distinct values make a swap of two
    // fields visible: the third float, 10, is the base minimum, and the last, 35, is the shunt
    // median.
    Bytes exact = join({bytesOf({2, 3}), floats({2.5f, -1, 10, 20, 15, 30, 40, 35})});
    AutoShuntCalResult result;
    result.parse(ByteStream(exact));
    EXPECT_EQ(result.errorFlag(), WirelessTypes::autoCalError_unsupportedChannel);
    EXPECT_FLOAT_EQ(result.slope(), 2.5f);
    EXPECT_FLOAT_EQ(result.offset(), -1.0f);
    EXPECT_FLOAT_EQ(result.baseMin(), 10.0f);
    EXPECT_FLOAT_EQ(result.shuntMedian(), 35.0f);
}

// Fixes what a record holds before anything is set or parsed. Code that leaves a field alone gets
// these values, so a changed default changes behaviour without a compile error.
TEST(NodeCalibrationCommandsTest, RecordDefaults)
{
    const FatigueOptions fatigue;
    EXPECT_FLOAT_EQ(fatigue.youngsModulus(), 0.2025f);
    EXPECT_FLOAT_EQ(fatigue.poissonsRatio(), 0.3f);
    EXPECT_EQ(fatigue.peakValleyThreshold(), 0);
    EXPECT_FALSE(fatigue.rawMode());
    EXPECT_TRUE(fatigue.damageAngles().empty());
    EXPECT_TRUE(fatigue.snCurveSegments().empty());
    EXPECT_EQ(fatigue.fatigueMode(), WirelessTypes::fatigueMode_angleStrain);
    EXPECT_FLOAT_EQ(fatigue.distributedAngleMode_upperBound(), 1.0f);
    EXPECT_TRUE(fatigue.histogramEnable());

    const HistogramOptions histogram;
    EXPECT_EQ(histogram.transmitRate(), 117u);
    EXPECT_EQ(histogram.binsStart(), 0);
    EXPECT_EQ(histogram.binsSize(), 5);

    const ActivitySense activity;
    EXPECT_FALSE(activity.enabled());
    EXPECT_FLOAT_EQ(activity.activeThreshold() + activity.inactiveThreshold() + activity.activeTime() +
                        activity.inactiveTimeout(),
                    0.0f);

    const Trigger trigger;
    EXPECT_EQ(trigger.channelNumber(), 1);
    EXPECT_EQ(trigger.triggerType(), WirelessTypes::eventTrigger_floor);

    const AutoBalanceResult balance;
    // The default is notComplete and not success, so a result that was never filled in can't be
    // taken for a good one.
    EXPECT_EQ(balance.errorCode(), WirelessTypes::autoBalanceError_notComplete);
    EXPECT_EQ(AutoShuntCalResult().completionFlag(), WirelessTypes::autoCalCompletion_notComplete);
    // A slope of 1 leaves values unscaled if no calibration was read; LinearEquation below starts
    // with the same slope and an offset of 0.
    EXPECT_FLOAT_EQ(AutoShuntCalResult().slope(), 1.0f);

    const ShuntCalCmdInfo info;
    EXPECT_TRUE(info.useInternalShunt);
    EXPECT_EQ(info.inputRange, 33u);
    EXPECT_EQ(info.excitationVoltage, 1500);
    const AutoCalCmdDetails details;
    EXPECT_EQ(details.chType, 6u);
    // The voltage is left out of the range lookup and of the command unless the caller asks for
    // it.
    EXPECT_FALSE(details.useExcitationVoltage);

    const LinearEquation equation;
    EXPECT_FLOAT_EQ(equation.slope(), 1.0f);
    EXPECT_FLOAT_EQ(equation.offset(), 0.0f);
}

TEST(NodeCalibrationCommandsTest, AMissingTriggerIsNoData)
{
    // Triggers are stored by index. The one at index 0 has channel 2, which differs from the
    // default channel 1, so the check can tell the stored trigger from a new one.
    EventTriggerOptions options;
    options.trigger(0, Trigger(2, WirelessTypes::eventTrigger_ceiling, 5.0f));
    options.trigger(1, Trigger());
    EXPECT_EQ(options.trigger(0).channelNumber(), 2);
    try
    {
        // Reading an index that was never set throws Error_NoData and doesn't hand out a default
        // trigger. A caller has to know which indexes were set or be ready for the error.
        options.trigger(3);
        FAIL() << "trigger 3 was never set";
    }
    catch (const Error_NoData& error)
    {
        EXPECT_STREQ(error.what(), "No Trigger exists for the given triggerIndex.");
    }
}

} // namespace
