/*
 * Checks the command that is built from an id, a selector and parameters, from its packet to the
 * parsed reply. One half looks at what goes out: whether the selector byte is written, how
 * parameters become bytes, and which reply field and echo are then expected. The other half feeds
 * reply bytes through getResponseResult, which reads them by the layout of the command id. Helpers
 * cut the packet down to its field data and print values as type number and text, so a case can be
 * one line.
 */
#include "vexa/inertial/GyxCommand.h"
#include "vexa/core/Error.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

using namespace vexa;
using gyxtest::hex;
using gyxtest::toHex;

namespace
{

// The field data of the command's packet (after length and descriptor, before the checksum).
std::string fieldData(const GyxCommand& command)
{
    ByteStream packet;
    command.serialize(packet);
    EXPECT_EQ(packet[2], command.commandType() >> 8);
    EXPECT_EQ(packet[5], command.commandType() & 0xFF);
    // Six bytes stand before the data and two checksum bytes after it. Of the six, index 2 is the
    // high byte of the command id and index 5 the low byte.
    return toHex(Bytes(packet.data().begin() + 6, packet.data().end() - 2));
}

std::string describe(const GyxCommand::Values& values)
{
    std::string text;
    for (const Value& value : values)
    {
        if (!text.empty())
            text += ", ";
        // The stored type goes in front, so that a uint8 1 (2:1) and a true (7:1) stay apart.
        text += std::to_string(value.storedAs()) + ":" + value.as_string();
    }
    return text;
}

GyxCommand::Values parse(uint16_t id, const std::string& bytes)
{
    return GyxCommand(id, 2).getResponseResult(
        GenericGyxCmdResponse::successResult(gyxtest::stream(bytes), GyxCommand::commandNameOf(id)));
}

} // namespace

TEST(GyxCommand, WritesTheSelectorOnlyWhereItBelongs)
{
    struct Case
    {
        uint16_t id;
        uint8_t selector;
        GyxCommand::Values parameters;
        const char* data;
    };
    // A selector the command doesn't accept is left out without an error, and the parameters
    // follow at once: 0x0C42 with 3 gives just 01. Numbers go out high byte first, 0x1234 as 12
    // 34, and text as its bare characters, with no length or terminator.
    const Case cases[] = {
        {0x0C11, 2, {Value(uint8_t(1))}, "02 01"},
        {0x0D50, 3, {}, "03"},
        {0x0C42, 3, {Value(uint8_t(1))}, "01"}, // accepts 1 and 2 only
        {0x0C42, 2, {Value(uint8_t(1))}, "02 01"},
        {0x0C99, 1, {}, "01"}, // unnamed: any selector but 0
        {0x0C99, 0, {}, ""},
        {0x1321, 0, {Value(uint8_t(1))}, "01"}, // named, selector not accepted
        {0x0D53,
         1,
         {Value(float(1.0f)), Value(double(-2.0)), Value(uint16_t(0x1234)), Value(uint32_t(0xA0B0C0D0)), Value(true),
          Value(false), Value(int8_t(-1)), Value(uint64_t(0x0102030405060708ull)), Value("ab")},
         "01 3F 80 00 00 C0 00 00 00 00 00 00 00 12 34 A0 B0 C0 D0 01 00 FF 01 02 03 04 05 06 07 08 61 62"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldData(GyxCommand(c.id, c.selector, c.parameters)), c.data) << std::hex << c.id;
}

TEST(GyxCommand, RefusesAParameterWithoutAWireForm)
{
    // The uint8 has a wire form but the int16_t has none; the packet must stay empty rather than
    // hold the part before it.
    const GyxCommand command(0x0D53, 1, {Value(uint8_t(1)), Value(int16_t(5))});
    ByteStream packet;
    EXPECT_THROW(command.serialize(packet), Error_BadDataType);
    EXPECT_TRUE(packet.empty());
}

TEST(GyxCommand, ReplyDescriptorsNamesAndExpectations)
{
    struct Case
    {
        uint16_t id;
        uint8_t replyDescriptor;
        const char* name;
    };
    const Case cases[] = {
        {0x0C11, 0x85, "ContinuousDataStream"},
        {0x0C2A, 0xB4, "EventSupport"},
        {0x0C2F, 0xB9, "EventActionConfiguration"},
        {0x0D4E, 0xBE, "SensorToVehicleFrameRotationDCM"},
        {0x0D4F, 0xBF, "SensorToVehicleFrameRotationQuaternion"},
        {0x0C0F, 0x8F, "MessageFormat"},
        {0x1301, 0x81, "AidingMeasurementReferenceFrameConfig"},
        {0x7F10, 0x90, ""},
        {0x0C99, 0x00, ""},
        {0x132A, 0xAA, "AidingMeasurementVehicelFrameVelocity"},
    };
    for (const Case& c : cases)
    {
        const GyxCommand command(c.id, 1);
        EXPECT_EQ(command.fieldDataByte(), c.replyDescriptor) << std::hex << c.id;
        EXPECT_EQ(command.commandName(), c.name) << std::hex << c.id;
    }
    // Selector 2 expects reply data by itself; selector 1 does so here only when the fourth
    // argument asks for it.
    EXPECT_TRUE(GyxCommand(0x0C11, 2).responseExpected());
    EXPECT_FALSE(GyxCommand(0x0C11, 1).responseExpected());
    EXPECT_TRUE(GyxCommand(0x0C11, 1, {}, true).responseExpected());
}

TEST(GyxCommand, EchoChecks)
{
    const GyxCommand::Values four{Value(uint8_t(1)), Value(uint8_t(2)), Value(uint64_t(3)), Value(uint8_t(7))};
    auto checks = GyxCommand::responseMatchValues(0x0C11, {Value(uint8_t(1))});
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks.at(0).as_uint8(), 1);
    checks = GyxCommand::responseMatchValues(0x1329, four);
    ASSERT_EQ(checks.size(), 1u);
    // The key is a byte position in the reply, not a parameter index: 1 + 1 + 8 bytes come before
    // the fourth value, which gives 10.
    EXPECT_EQ(checks.at(10).as_uint8(), 7);
    EXPECT_TRUE(GyxCommand::responseMatchValues(0x0C11, {}).empty());
    EXPECT_TRUE(GyxCommand::responseMatchValues(0x0D53, four).empty());
}

TEST(GyxCommand, ReadsRepliesByLayout)
{
    struct Case
    {
        uint16_t id;
        const char* data;
        const char* values;
    };
    // A group repeats as often as its count byte says, and bytes after the layout are ignored: in
    // 80 00 99 the count is 0, so 99 isn't read. A flag is true for 05 as well as 01. The id
    // 0x0C99 has no layout of its own, and its bytes come back as single uint8 values.
    const Case cases[] = {
        {0x0C0F, "80 02 04 00 0A 05 00 01", "2:128, 2:2, 2:4, 3:10, 2:5, 3:1"},
        {0x0C53, "02 03 10 3F 80 00 00 20 40 00 00 00 30 40 40 00 00",
         "2:2, 2:3, 2:16, 0:1.000000, 2:32, 0:2.000000, 2:48, 0:3.000000"},
        {0x1301, "01 02 01 3F 80 00 00 3F 80 00 00 3F 80 00 00 40 00 00 00 40 40 00 00",
         "2:1, 2:2, 7:1, 0:1.000000, 0:1.000000, 0:1.000000, 0:2.000000, 0:3.000000"},
        {0x0E01, "00 FF", "2:0"},
        {0x0C99, "05 06", "2:5, 2:6"},
        {0x0C11, "01 05", "2:1, 7:1"},
        {0x0C0F, "80 00 99", "2:128, 2:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parse(c.id, c.data)), c.values) << std::hex << c.id;

    const std::string text = "receiver one";
    std::string padded = text + std::string(32 - text.size(), '\0');
    ByteStream reply(hex("01 01 02"));
    for (char ch : padded)
        reply.append_uint8(static_cast<uint8_t>(ch));
    const auto receivers = GyxCommand(0x0E01, 2).getResponseResult(GenericGyxCmdResponse::successResult(reply, ""));
    ASSERT_EQ(receivers.size(), 4u);
    EXPECT_EQ(receivers[3].as_string(), padded);
}

TEST(GyxCommand, ShortReplyFailsWithTheBufferReadError)
{
    try
    {
        // 80 is read as the first value, which leaves one byte where a uint16 needs two.
        parse(0x0C0E, "80 01");
        FAIL() << "no error";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "No data to read in buffer (read_uint16)");
    }
}
