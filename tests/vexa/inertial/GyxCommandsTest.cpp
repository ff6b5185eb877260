// The fixed GYX commands: their bytes, how their reply patterns take fields, and their readers.
#include "vexa/core/Error.h"
#include "vexa/core/GyxDataField.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/DataStreamCommands.h"
#include "vexa/inertial/FilterCommands.h"
#include "vexa/inertial/GyxCommand.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::hex;
using gyxtest::stream;
using gyxtest::toHex;

namespace
{

// "id: field data" of a one-field command packet, checking its framing on the way.
std::string describe(const ByteStream& packet)
{
    // The payload length at index 3 leaves out four header bytes and two checksum bytes. A ping
    // has payload length 2, so its packet has 8 bytes.
    EXPECT_EQ(packet.size(), packet[3] + 6u);
    // The field's own length equals the payload's only when the packet holds a single field, so a
    // packet with more fields can't go through this helper.
    EXPECT_EQ(packet[4], packet[3]);
    // fletcherChecksum takes the index of the last byte it covers. For the 8-byte ping that is 5,
    // and the checksum itself is read at 6.
    EXPECT_EQ(packet.read_uint16(packet.size() - 2), packet.fletcherChecksum(packet.size() - 3));
    char id[8];
    std::snprintf(id, sizeof id, "%02X%02X", packet[2], packet[5]);
    return std::string(id) + ": " + toHex(Bytes(packet.data().begin() + 6, packet.data().end() - 2));
}

GenericGyxCmdResponse reply(const std::string& data)
{
    return GenericGyxCmdResponse::successResult(stream(data), "");
}

using Made = std::shared_ptr<GenericGyxCommand::Response>;

GyxDataField field(uint16_t id, const std::string& data)
{
    return GyxDataField(id, stream(data));
}

std::string spaced(const std::string& text)
{
    // Fills up on the left to 16 characters, the width of one text field in the device info. The
    // text may not be longer than that, or the unsigned difference would wrap.
    return std::string(16 - text.size(), ' ') + text;
}

} // namespace

TEST(GyxCommands, BuildersWriteTheirBytes)
{
    struct Case
    {
        ByteStream packet;
        const char* expected;
    };
    // Poll commands write 00, the field count, and each field's low byte with two zero bytes. A
    // message format divides the base rate by a rate in hertz: 1000 / 100 is 00 0A and 1000 / 50
    // is 00 14. Seconds multiply instead, 2 * 500 = 1000 = 03 E8, while decimation and event
    // numbers go out as given. Stream classes are mapped, 0x81 to 02, 0x82 to 03 and 0x90 to 00.
    // Tare packs its three flags into bits, so true, false, true is 05.
    const Case cases[] = {
        {Ping::buildCommand(), "0101: "},
        {Gyx_SetToIdle::buildCommand(), "0102: "},
        {Resume::buildCommand(), "0106: "},
        {CyclePower::buildCommand(), "017E: "},
        {GetDeviceInfo::buildCommand(), "0103: "},
        {GetDeviceDescriptorSets::buildCommand(), "0104: "},
        {GetExtendedDeviceDescriptorSets::buildCommand(), "0107: "},
        {DeviceStartupSettings::buildSaveCommand(), "0C30: 03"},
        {DeviceStartupSettings::buildLoadCommand(), "0C30: 04"},
        {DeviceStartupSettings::buildDefaultCommand(), "0C30: 05"},
        {PollImuData::buildCommand({0x8004, 0x8005}), "0C01: 00 02 04 00 00 05 00 00"},
        {PollGnssData::buildCommand({0x8103}), "0C02: 00 01 03 00 00"},
        {PollEstFilterData::buildCommand({}), "0C03: 00 00"},
        {GetSensorDataRateBase::buildCommand(), "0C06: "},
        {GetGnssDataRateBase::buildCommand(), "0C07: "},
        {GetEstFilterDataRateBase::buildCommand(), "0C0B: "},
        {SensorMessageFormat::buildGetCommand(), "0C08: 02 00"},
        {GnssMessageFormat::buildSaveCommand(), "0C09: 03 00"},
        {SensorMessageFormat::buildSetCommand({GyxChannel(0x80D1, SampleRate(SampleRate::rateType_hertz, 100)),
                                               GyxChannel(0x80D2, SampleRate(SampleRate::rateType_hertz, 50))},
                                              1000),
         "0C08: 01 02 D1 00 0A D2 00 14"},
        {EstFilterMessageFormat::buildSetCommand({GyxChannel(0x8211, SampleRate(SampleRate::rateType_seconds, 2)),
                                                  GyxChannel(0x8205, SampleRate(SampleRate::rateType_decimation, 7)),
                                                  GyxChannel(0x8206, SampleRate(SampleRate::rateType_event, 3))},
                                                 500),
         "0C0A: 01 03 11 03 E8 05 00 07 06 00 03"},
        {ContinuousDataStream::buildGetCommand(0x81), "0C11: 02 02 00"},
        {ContinuousDataStream::buildSetCommand(true, 0x82), "0C11: 01 03 01"},
        {ContinuousDataStream::buildSetCommand(false, 0x90), "0C11: 01 00 00"},
        {ResetFilter::buildCommand(), "0D01: "},
        {SetInitialAttitude::buildCommand(EulerAngles(1.0f, 2.0f, -1.0f)), "0D02: 3F 80 00 00 40 00 00 00 BF 80 00 00"},
        {SetInitialHeading::buildCommand(0.5f), "0D03: 3F 00 00 00"},
        {AutoInitializeControl::buildGetCommand(), "0D19: 02"},
        {AutoInitializeControl::buildSetCommand(true), "0D19: 01 01"},
        {AltitudeAidControl::buildSetCommand(false), "0D47: 01 00"},
        {PitchRollAidControl::buildGetCommand(), "0D4B: 02"},
        {VelocityZUPTControl::buildSetCommand(ZUPTSettings{true, 0.5f}), "0D1E: 01 01 3F 00 00 00"},
        {AngularRateZUPTControl::buildGetCommand(), "0D20: 02"},
        {TareOrientation::buildSetCommand(true, false, true), "0D21: 01 05"},
        {SensorToVehicFrameTrans::buildSetCommand(EulerAngles(0, 0, 2.0f)),
         "0D11: 01 00 00 00 00 00 00 00 00 40 00 00 00"},
        {SensorToVehicFrameOffset::buildGetCommand(), "0D12: 02"},
        {AntennaOffset::buildSetCommand(GeometricVector(1.0f, 0, 0)), "0D13: 01 3F 80 00 00 00 00 00 00 00 00 00 00"},
        {GNSS_AssistedFixControl::buildSetCommand(true), "0C23: 01 01 FF"},
        {GNSS_AssistedFixControl::buildGetCommand(), "0C23: 02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(c.packet), c.expected);
    // The cases above compare the checksum with the result of fletcherChecksum; this fixed packet
    // also pins the first two bytes and the checksum's actual value.
    EXPECT_EQ(toHex(Ping::buildCommand().data()), "75 65 01 02 02 01 E0 C6");
}

TEST(GyxCommands, BuildersRefuseFieldsOfAnotherDataClass)
{
    EXPECT_EQ(errorOf(
                  [] {
                      // 0x8004 fits and 0x8104 doesn't: one field of another class is enough to
                      // refuse the whole command.
                      PollImuData::buildCommand({0x8004, 0x8104});
                  }),
              "Invalid Gyx ChannelField used in the Poll IMU Data command. Be sure to only send fields that are part "
              "of the AHRS/IMU DataClass.");
    EXPECT_EQ(errorOf([] { PollEstFilterData::buildCommand({0x8004}); }),
              "Invalid Gyx ChannelField used in the Poll Estimation Filter Data command. Be sure to only send fields "
              "that are part of the Estimation Filter DataClass.");
    EXPECT_THROW(PollGnssData::buildCommand({0x8204}), Error_NotSupported);
    EXPECT_EQ(errorOf(
                  [] {
                      GnssMessageFormat::buildSetCommand(
                          {GyxChannel(0x8004, SampleRate(SampleRate::rateType_hertz, 1))}, 4);
                  }),
              "GyxChannel (32772) is not in the GNSS descriptor set");
}

TEST(GyxCommands, ReplyPatternsTakeOnlyTheirFields)
{
    struct Offer
    {
        GyxDataField field;
        bool taken;
    };
    struct Case
    {
        const char* name;
        // A factory instead of an object, because a pattern remembers what it has matched and each
        // case needs a fresh one.
        std::function<Made()> make;
        std::vector<Offer> offers;
        // 3 is success and 2 a refusal by the device; 0 is this test's own mark and is turned into
        // TIMED_OUT before the comparison.
        int32_t state; // after the offers; 0 still waiting
        int32_t code;
        const char* data;
    };
    // Two digits make one byte, so 164 zeros are 82 bytes; 81 and 83 test just below and above the
    // length the reply must have.
    const std::string info82(164, '0');
    const std::string info81(162, '0');
    const std::string info83(166, '0');
    // An ACK field has the low byte F1 and carries the low byte of the command it answers, then an
    // error code: 01 00 accepts a ping, and 01 03 refuses it with code 3. A pattern that wants
    // data as well isn't complete after code 0, but a refusal ends it at once. A stream reply
    // starts with the mapped class, so the read of class 0x81 passes over 01 01 and takes 02 01.
    const Case cases[] = {
        {"ping ACK",
         []() -> Made { return std::make_shared<Ping::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x01F1, "01 00"), true}},
         3,
         0,
         ""},
        {"ping NACK",
         []() -> Made { return std::make_shared<Ping::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x01F1, "01 03"), true}},
         2,
         3,
         ""},
        {"ping ignores another command's ACK and other sets",
         []() -> Made { return std::make_shared<Ping::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x01F1, "02 00"), false}, {field(0x0CF1, "01 00"), false}, {field(0x01F1, "01"), false}},
         0,
         0,
         ""},
        {"stream read of class 0x81",
         []
         { return std::make_shared<ContinuousDataStream::Response>(std::weak_ptr<ResponseCollector>(), true, 0x81); },
         {{field(0x0CF1, "11 00"), true}, {field(0x0C85, "01 01"), false}, {field(0x0C85, "02 01"), true}},
         3,
         0,
         "02 01"},
        {"device info of 81 or 83 bytes is refused",
         []() -> Made { return std::make_shared<GetDeviceInfo::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x01F1, "03 00"), true}, {field(0x0181, info81), false}, {field(0x0181, info83), false}},
         0,
         0,
         ""},
        {"device info of 82 bytes",
         []() -> Made { return std::make_shared<GetDeviceInfo::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x01F1, "03 00"), true}, {field(0x0181, info82), true}},
         3,
         0,
         nullptr},
        {"descriptor list needs two bytes",
         []() -> Made
         { return std::make_shared<GetDeviceDescriptorSets::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x0182, "01"), false}, {field(0x0182, "01 01"), true}},
         3,
         0,
         "01 01"},
        {"NACK ends a data command",
         []() -> Made { return std::make_shared<GetSensorDataRateBase::Response>(std::weak_ptr<ResponseCollector>()); },
         {{field(0x0CF1, "06 05"), true}},
         2,
         5,
         ""},
        {"data field in another set is not taken",
         []() -> Made
         { return std::make_shared<SensorMessageFormat::Response>(std::weak_ptr<ResponseCollector>(), true); },
         {{field(0x8080, "00"), false}, {field(0x0C80, "00"), true}},
         3,
         0,
         "00"},
        {"assisted fix without ACK",
         []() -> Made {
             // The two flags say that no ACK is awaited but data is, so the ACK field is passed
             // over and the data field alone completes the pattern.
             return std::make_shared<GNSS_AssistedFixControl::Response>(std::weak_ptr<ResponseCollector>(), false,
                                                                        true);
         },
         {{field(0x0CF1, "23 00"), false}, {field(0x0CA2, "01"), true}},
         3,
         0,
         "01"},
        {"generic command with an echo check",
         []() -> Made { return GyxCommand(0x0C0F, 2, {Value(uint8_t(0x80))}).createResponse(nullptr); },
         {{field(0x0CF1, "0F 00"), true}, {field(0x0C8F, "81 00"), false}, {field(0x0C8F, "80 00"), true}},
         3,
         0,
         "80 00"},
        {"uint16 echo check at position 0",
         []
         {
             // The check compares two bytes, high byte first, so 01 03 fails against 0x0102. A
             // field too short to hold the value is refused and raises no error, and bytes after
             // the checked ones don't matter.
             return std::make_shared<GenericGyxCommand::Response>(
                 0x0C0E, true, true, "x", 0x8E, GenericGyxCommand::Response::MatchValues{{0, Value(uint16_t(0x0102))}},
                 std::weak_ptr<ResponseCollector>());
         },
         {{field(0x0C8E, "01 03"), false}, {field(0x0C8E, "01"), false}, {field(0x0C8E, "01 02 00"), true}},
         3,
         0,
         "01 02 00"},
        {"no ACK expected ignores ACK fields",
         []
         {
             // Even a refusal in an ACK field doesn't end this pattern, since it takes no ACK; it
             // goes on waiting for 0x0C8E.
             return std::make_shared<GenericGyxCommand::Response>(0x0C0E, false, true, "x", 0x8E,
                                                                  std::weak_ptr<ResponseCollector>());
         },
         {{field(0x0CF1, "0E 03"), false}},
         0,
         0,
         ""},
    };
    for (const Case& c : cases)
    {
        auto pattern = c.make();
        for (std::size_t i = 0; i < c.offers.size(); ++i)
            EXPECT_EQ(pattern->match(c.offers[i].field), c.offers[i].taken) << c.name << ", offer " << i;
        // Fully matched means finished, not successful: a refused command counts as well.
        EXPECT_EQ(pattern->fullyMatched(), c.state != 0) << c.name;
        // A timeout of 0 only asks for the state reached so far, so the waiting cases don't hold
        // up the test. The result is read after the wait.
        const bool completed = pattern->wait(0);
        EXPECT_EQ(completed, c.state != 0) << c.name;
        const GenericGyxCmdResponse result = pattern->result();
        EXPECT_EQ(result.state(), c.state == 0 ? int32_t(GyxCmdResponse::TIMED_OUT) : c.state) << c.name;
        EXPECT_EQ(result.errorCode(), c.code) << c.name;
        EXPECT_EQ(result.success(), c.state == 3) << c.name;
        if (c.data)
        {
            EXPECT_EQ(toHex(result.data().data()), c.data) << c.name;
        }
    }
}

TEST(GyxCommands, ReadersTurnReplyBytesIntoValues)
{
    // Five text fields of 16 characters each, 80 bytes in all. With the two version bytes in front
    // that makes the 82 bytes the device info pattern asks for.
    const std::string texts =
        spaced("") + "  abcdef        " + std::string(16, ' ') + "LOT-7           " + "\t\n opts         ";
    ByteStream info(hex("04 51"));
    for (char c : texts)
        info.append_uint8(static_cast<uint8_t>(c));
    const GyxDeviceInfo device = GetDeviceInfo::readDeviceInfo(GenericGyxCmdResponse::successResult(info, ""));
    EXPECT_EQ(device.fwVersion.majorPart(), 1);
    EXPECT_EQ(device.fwVersion.minorPart(), 1);
    EXPECT_EQ(device.fwVersion.patchPart(), 5);
    // Whitespace is cut from the front only, tabs and line ends included; a field of blanks
    // becomes empty, and blanks at the end stay.
    EXPECT_EQ(device.modelName, "");
    EXPECT_EQ(device.modelNumber, "abcdef        ");
    EXPECT_EQ(device.serialNumber, "");
    EXPECT_EQ(device.lotNumber, "LOT-7           ");
    EXPECT_EQ(device.deviceOptions, "opts         ");

    // The version is one number split by its decimal digits: the last two are the patch, the one
    // before is the minor and the rest is the major. 0x0451 is 1105, so 1.1.5, and 0xFFFF is
    // 65535, so 65.5.35.
    for (auto [number, major, minor, patch] :
         {std::tuple{"00 00", 0, 0, 0}, std::tuple{"FF FF", 65, 5, 35}, std::tuple{"04 51", 1, 1, 5}})
    {
        ByteStream data(hex(number));
        data.appendBytes(Bytes(80, ' '));
        const auto version = GetDeviceInfo::readDeviceInfo(GenericGyxCmdResponse::successResult(data, "")).fwVersion;
        EXPECT_EQ(version.majorPart(), major) << number;
        EXPECT_EQ(version.minorPart(), minor) << number;
        EXPECT_EQ(version.patchPart(), patch) << number;
    }

    // The bytes are read in pairs as uint16, so an odd count has half an entry at its end and is
    // an error, not a shorter list.
    EXPECT_EQ(GetDeviceDescriptorSets::getResponseResult(reply("01 01 01 03 0C 0F")),
              (std::vector<uint16_t>{0x0101, 0x0103, 0x0C0F}));
    EXPECT_EQ(errorOf([] { GetDeviceDescriptorSets::getResponseResult(reply("01 01 01")); }),
              "The requested position is out of range");
    EXPECT_EQ(GetDataRateBase::getResponseResult(reply("03 E8 FF")), 1000);
    EXPECT_TRUE(AutoInitializeControl::getResponseResult(reply("01")));
    // 02 reads as false here, so this reader doesn't take just any nonzero byte as on, unlike a
    // flag in a generic layout, where 05 is true.
    EXPECT_FALSE(AltitudeAidControl::getResponseResult(reply("02")));
    // The first byte repeats the stream class; the on or off state is the second, so a reply of
    // one byte fails.
    EXPECT_TRUE(ContinuousDataStream::getResponseResult(reply("02 01")));
    EXPECT_EQ(errorOf([] { ContinuousDataStream::getResponseResult(reply("02")); }),
              "The requested position is out of range");

    const ZUPTSettings zupt = VelocityZUPTControl::getResponseResult(reply("01 3F 00 00 00"));
    EXPECT_TRUE(zupt.enabled);
    EXPECT_EQ(zupt.threshold, 0.5f);
    EXPECT_EQ(errorOf([] { AngularRateZUPTControl::getResponseResult(reply("01 3F")); }),
              "No data to read in buffer (read_float)");

    const EulerAngles angles = SensorToVehicFrameTrans::getResponseResult(reply("3F 80 00 00 40 00 00 00 BF 80 00 00"));
    EXPECT_EQ(angles.roll(), 1.0f);
    EXPECT_EQ(angles.pitch(), 2.0f);
    EXPECT_EQ(angles.yaw(), -1.0f);
    const GeometricVector offset = AntennaOffset::getResponseResult(reply("3F 80 00 00 40 00 00 00 BF 80 00 00"));
    EXPECT_EQ(offset.z(), -1.0f);
    // The twelve bytes are used up by the three coordinates, so the frame is 1 without being read
    // from the reply.
    EXPECT_EQ(offset.referenceFrame(), 1);
}

TEST(GyxCommands, MessageFormatRepliesBecomeRates)
{
    struct Case
    {
        const char* data;
        uint16_t baseRate;
        std::vector<std::tuple<uint16_t, SampleRate::RateType, uint32_t>> channels;
    };
    // Each channel has a decimation after its low byte. 100 / 10 gives 10 Hz, and a decimation of
    // 0 counts as 1, which gives 100 Hz. With a base rate of 0 there is nothing to divide, so the
    // decimation itself is returned. 0x012C is 300, slower than 1 Hz at a base rate of 100, and
    // becomes 300 / 100 = 3 seconds. 100 / 3 is cut to 33.
    const Case cases[] = {
        {"02 04 00 0A 05 00 00",
         100,
         {{0x8004, SampleRate::rateType_hertz, 10}, {0x8005, SampleRate::rateType_hertz, 100}}},
        {"02 04 00 0A 05 00 00",
         0,
         {{0x8004, SampleRate::rateType_decimation, 10}, {0x8005, SampleRate::rateType_decimation, 1}}},
        {"01 04 01 2C", 100, {{0x8004, SampleRate::rateType_seconds, 3}}},
        {"01 04 00 03", 100, {{0x8004, SampleRate::rateType_hertz, 33}}},
        {"00", 100, {}},
    };
    for (const Case& c : cases)
    {
        SensorMessageFormat::Response pattern(std::weak_ptr<ResponseCollector>(), true);
        ASSERT_TRUE(pattern.match(GyxDataField(0x0C80, stream(c.data))));
        // The reply holds only the low bytes; the set 0x80 is put in front to give ids such as
        // 0x8004.
        const GyxChannels channels = pattern.parseData(c.baseRate);
        ASSERT_EQ(channels.size(), c.channels.size()) << c.data;
        for (std::size_t i = 0; i < channels.size(); ++i)
        {
            EXPECT_EQ(channels[i].channelField, std::get<0>(c.channels[i])) << c.data;
            EXPECT_EQ(channels[i].rate, SampleRate(std::get<1>(c.channels[i]), std::get<2>(c.channels[i]))) << c.data;
        }
    }
    // The count says 2 but only one channel follows. The reader fails instead of returning the one
    // it has.
    EXPECT_EQ(errorOf([] { GyxMessageFormat::readChannels(reply("02 04 00 0A"), 0x80, 100); }),
              "No data to read in buffer (read_uint8)");
}

TEST(GyxCommands, AssistedFixReplyIsZeroOrOne)
{
    // 00 and 01 are answers; 02 ends as a failed command although no ACK field refused it, and the
    // error then carries the code -1.
    for (auto [data, expected] :
         {std::pair{"00", "false"}, std::pair{"01", "true"}, std::pair{"02", "The Inertial command has failed."}})
    {
        GNSS_AssistedFixControl::Response pattern(std::weak_ptr<ResponseCollector>(), false, true);
        ASSERT_TRUE(pattern.match(GyxDataField(0x0CA2, stream(data))));
        std::string outcome;
        try
        {
            outcome = pattern.parseData() ? "true" : "false";
        }
        catch (const Error_GyxCmdFailed& error)
        {
            outcome = error.what();
            EXPECT_EQ(error.code(), -1);
        }
        EXPECT_EQ(outcome, expected);
    }
}
