// The settings, system and GNSS commands byte for byte, one table per family: the packets each form
// writes, what each command's reply pattern expects, and what the readers make of reply data.
#include "vexa/core/Error.h"
#include "vexa/inertial/FilterSettingsCommands.h"
#include "vexa/inertial/GnssSettingsCommands.h"
#include "vexa/inertial/SensorSettingsCommands.h"
#include "vexa/inertial/SystemCommands.h"
#include "vexa/inertial/ValueCommands.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <limits>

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
    // Six bytes lie outside the payload: two sync bytes, the descriptor set, the payload length
    // and two checksum bytes. A bare read such as 0C37: 02 has a payload of 3 and a size of 9.
    EXPECT_EQ(packet.size(), packet[3] + 6u);
    // The field length counts its own byte and the field descriptor. It equals the payload length
    // just when a single field fills the packet.
    EXPECT_EQ(packet[4], packet[3]);
    // The checksum sits in the last two bytes and covers what comes before them.
    EXPECT_EQ(packet.read_uint16(packet.size() - 2), packet.fletcherChecksum(packet.size() - 3));
    // Four hex digits and the terminator, with room to spare.
    char id[8];
    std::snprintf(id, sizeof id, "%02X%02X", packet[2], packet[5]);
    // Drops the six bytes up to and including the field descriptor, and the checksum at the end.
    // The packet must have at least eight bytes; with exactly eight the text after the colon is
    // empty, as for the device status flags.
    return std::string(id) + ": " + toHex(Bytes(packet.data().begin() + 6, packet.data().end() - 2));
}

// Serializing may throw for values that cannot be sent, and the exception reaches the calling
// test.
std::string describe(const GyxCommand& command)
{
    ByteStream packet;
    command.serialize(packet);
    return describe(packet);
}

// Stands in for a device's answer, so readers can be tried on short, long or odd data. The text
// holds the data bytes alone, without lengths or descriptors.
GenericGyxCmdResponse reply(const std::string& data)
{
    return GenericGyxCmdResponse::successResult(stream(data), "");
}

// A command object's packet and the reply it waits for.
struct CommandCase
{
    // Text in the form describe gives, such as 0C40: 02.
    std::string packet;
    std::string name;
    // The descriptor of the data field in the reply, which is not the command's own. Commands
    // without one have 0x00 here.
    uint8_t replyDescriptor;
    // True for the read forms and for a command like CaptureGyroBias that answers with data; false
    // where an acknowledgement is enough.
    bool dataExpected;
};

// Takes down what matters about the command as plain values, so a temporary can be passed and a
// table can compare it later.
CommandCase caseOf(const GyxCommand& command)
{
    return {describe(command), command.commandName(), command.fieldDataByte(), command.responseExpected()};
}

// Non-fatal checks, so one wrong row does not hide the rows after it. The expected packet is the
// label, because several rows share a command name.
void expectCommands(const std::vector<std::pair<CommandCase, CommandCase>>& cases)
{
    for (const auto& [actual, expected] : cases)
    {
        EXPECT_EQ(actual.packet, expected.packet);
        EXPECT_EQ(actual.name, expected.name) << expected.packet;
        EXPECT_EQ(actual.replyDescriptor, expected.replyDescriptor) << expected.packet;
        EXPECT_EQ(actual.dataExpected, expected.dataExpected) << expected.packet;
    }
}

// The error of a float read that finds fewer than four bytes left. Several readers below fail with
// it on short data.
const std::string noFloat = "No data to read in buffer (read_float)";

// n zero bytes as hex text.
std::string zeroBytes(std::size_t n)
{
    // Each byte ends with a space, so further hex text can be appended directly, as in
    // zeroBytes(32) followed by 3F 80 00 00.
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += "00 ";
    return text;
}

} // namespace

// In most of these packets the first data byte is the function selector, 01 to write and 02 to
// read, and the values follow it.
TEST(SensorSettingsCommands, Packets)
{
    const SignalConditioningValues conditioning{1, 2, 3, 4, 5, 6, 7};
    // The second member is the manual bandwidth flag. With it at 0 the cutoff of 25.7 is left out
    // and zeros go in its place.
    LowPassFilterData lowPass{0x8005, 0, true, 25.7f};
    LowPassFilterData manual = lowPass;
    // Now the cutoff counts and goes out as the integer 00 19, which is 25. The flag and the
    // cutoff are the only differences between the two packets.
    manual.manualBandwidthConfig = 1;
    // CaptureGyroBias has no selector: its data is just 10000 as 27 10. It answers with data under
    // 0x9B, the descriptor the GyroBias replies use. A write ends the low-pass packet with an
    // extra zero byte that the replies do not have.
    expectCommands({
        {caseOf(AccelBias()), {"0C37: 02", "AccelBias", 0x9A, true}},
        {caseOf(AccelBias(GeometricVector(1.0f, 0.0f, -1.0f))),
         {"0C37: 01 3F 80 00 00 00 00 00 00 BF 80 00 00", "AccelBias", 0x9A, false}},
        {caseOf(GyroBias(GeometricVector(1.0f, 2.0f, 3.0f))),
         {"0C38: 01 3F 80 00 00 40 00 00 00 40 40 00 00", "GyroBias", 0x9B, false}},
        {caseOf(MagnetometerHardIronOffset()), {"0C3A: 02", "MagnetometerHardIronOffset", 0x9C, true}},
        {caseOf(CaptureGyroBias(10000)), {"0C39: 27 10", "CaptureGyroBias", 0x9B, true}},
        {caseOf(SignalConditioningSettings(conditioning)),
         {"0C35: 01 00 01 00 02 03 04 00 05 00 06 07 00 00", "AHRSSignalConditioningSettings", 0x86, false}},
        {caseOf(SignalConditioningSettings()), {"0C35: 02", "AHRSSignalConditioningSettings", 0x86, true}},
        {caseOf(MagnetometerSoftIronMatrix(Matrix3x3({1, 0, 0, 0, 2, 0, 0, 0, -1}))),
         {"0C3B: 01 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
          "BF 80 00 00",
          "MagnetometerSoftIronMatrix", 0x9D, false}},
        {caseOf(ConingAndScullingEnable(true)), {"0C3E: 01 01", "ConingAndScullingEnable", 0x9E, false}},
        {caseOf(UARTBaudRate(115200u)), {"0C40: 01 00 01 C2 00", "UARTBaudRate", 0x87, false}},
        {caseOf(UARTBaudRate()), {"0C40: 02", "UARTBaudRate", 0x87, true}},
        {caseOf(AdvancedLowPassFilterSettings(2, 0x8004)),
         {"0C50: 02 04", "AdvancedLowPassFilterSettings", 0x8B, true}},
        {caseOf(AdvancedLowPassFilterSettings(lowPass)),
         {"0C50: 01 05 01 00 00 00 00", "AdvancedLowPassFilterSettings", 0x8B, false}},
        {caseOf(AdvancedLowPassFilterSettings(manual)),
         {"0C50: 01 05 01 01 00 19 00", "AdvancedLowPassFilterSettings", 0x8B, false}},
        {caseOf(ComplementaryFilterSettings(ComplementaryFilterData{true, 5.0f, false, 12.0f})),
         {"0C51: 01 01 00 40 A0 00 00 41 40 00 00", "ComplementaryFilterSettings", 0x97, false}},
    });
}

// Readers take the bytes they need from the front and ignore the rest; too few bytes are an error,
// never a partly filled result.
TEST(SensorSettingsCommands, RepliesAndTheirErrors)
{
    // Three floats and one byte too many. The trailing FF must not disturb the result.
    const GeometricVector bias = AccelBias::getResponseResult(reply("3F 80 00 00 00 00 00 00 BF 80 00 00 FF"));
    EXPECT_EQ(bias.x(), 1.0f);
    EXPECT_EQ(bias.z(), -1.0f);
    // The reply carries no frame, so the reader's vector has this one.
    EXPECT_EQ(bias.referenceFrame(), GeometricVector::ECEF);

    // Without the reserved word.
    const SignalConditioningValues values =
        SignalConditioningSettings::getResponseResult(reply("00 01 00 02 03 04 00 05 00 06 07"));
    EXPECT_EQ(values.value1, 1);
    // Value 5 is the first two-byte value after the single bytes 03 and 04, so it goes wrong if
    // either is read too wide.
    EXPECT_EQ(values.value5, 5);
    EXPECT_EQ(values.value7, 7);

    const LowPassFilterData lowPass = AdvancedLowPassFilterSettings::getResponseResult(reply("05 01 01 00 19"));
    // The reply holds 05 alone; the reader adds the 0x80 in the high byte.
    EXPECT_EQ(lowPass.dataDescriptor, 0x8005);
    EXPECT_TRUE(lowPass.applyLowPassFilter);
    EXPECT_EQ(lowPass.manualBandwidthConfig, 1u);
    EXPECT_EQ(lowPass.cutoffFrequency, 25.0f);
    // The apply flag is true for exactly 1, so 2 reads as off.
    EXPECT_FALSE(AdvancedLowPassFilterSettings::getResponseResult(reply("05 02 00 00 00")).applyLowPassFilter);

    // Both flags come first and then both times, although the struct pairs each flag with its
    // time.
    const ComplementaryFilterData complementary =
        ComplementaryFilterSettings::getResponseResult(reply("01 02 40 A0 00 00 41 40 00 00"));
    EXPECT_TRUE(complementary.upEnabled);
    EXPECT_FALSE(complementary.northEnabled); // 2 is not 1
    EXPECT_EQ(complementary.upSeconds, 5.0f);
    EXPECT_EQ(complementary.northSeconds, 12.0f);

    EXPECT_TRUE(ConingAndScullingEnable::getResponseResult(reply("01")));
    // As with the filter flags, a nonzero byte other than 1 does not count as enabled.
    EXPECT_FALSE(ConingAndScullingEnable::getResponseResult(reply("02")));
    EXPECT_EQ(UARTBaudRate::getResponseResult(reply("00 0E 10 00")), 921600u);
    // Thirty-two zero bytes are the first eight floats, so the 1.0 is the ninth. The matrix is
    // read row by row, which puts it at row 2, column 2.
    EXPECT_EQ(MagnetometerSoftIronMatrix::getResponseResult(reply(zeroBytes(32) + "3F 80 00 00")).at(2, 2), 1.0f);
    // Thirty-five bytes hold eight floats and leave three, one short of the ninth.
    EXPECT_EQ(errorOf([] { MagnetometerSoftIronMatrix::getResponseResult(reply(zeroBytes(35))); }), noFloat);
    // The first float can be read, the second has nothing left, and no partly read vector comes
    // back.
    EXPECT_EQ(errorOf([] { AccelBias::getResponseResult(reply("3F 80 00 00")); }), noFloat);

    // Function 1 is a write, but this constructor takes just a descriptor and has no settings to
    // send. It throws on construction, before there is a command to serialize.
    EXPECT_EQ(errorOf([] { AdvancedLowPassFilterSettings(1, 0x8004); }), "Data must be passed in for a set command.");
    EXPECT_THROW(AdvancedLowPassFilterSettings(1, 0x8004), Error_NoData);
}

// The cutoff travels in 16 bits. Checking the range first keeps 70000 from being cut down to a
// different, valid-looking frequency.
TEST(SensorSettingsCommands, ALowPassCutoffBeyondSixteenBitsIsRefusedBeforeSending)
{
    LowPassFilterData data{0x8004, 1, true, 70000.0f};
    ByteStream packet;
    EXPECT_EQ(errorOf([&] { AdvancedLowPassFilterSettings(data).serialize(packet); }),
              "Low-pass filter cutoff frequency must be in the range [0,65535]");
    // The check comes before the first byte is appended, so a caller's stream is left as it was.
    EXPECT_TRUE(packet.empty());
    // The edges of the range: -0.5 would turn into 0 if the fraction were dropped first, 65536 is
    // the first whole number too large, and NaN fails ordinary comparisons, so a test for too
    // small or too large alone would let it through.
    for (float refused : {-0.5f, 65536.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        data.cutoffFrequency = refused;
        EXPECT_THROW(AdvancedLowPassFilterSettings(data).serialize(packet), std::out_of_range) << refused;
    }
    // The fraction is dropped after the check, so this value is accepted and goes out as FF FF.
    // The largest accepted cutoff thus lies just below 65536.
    data.cutoffFrequency = 65535.9f;
    EXPECT_EQ(describe(AdvancedLowPassFilterSettings(data)), "0C50: 01 04 01 01 FF FF 00");
    data.manualBandwidthConfig = 0; // not sent, so not checked
    data.cutoffFrequency = 70000.0f;
    EXPECT_EQ(describe(AdvancedLowPassFilterSettings(data)), "0C50: 01 04 01 00 00 00 00");
}

// Covers packets whose layout differs from the order or type of the struct members, above all the
// external update and the filter initialization.
TEST(FilterSettingsCommands, Packets)
{
    // The time and the position go as doubles, the week as 16 bits between them, and the
    // velocities and uncertainties as floats: 8 + 2 + 24 + 36 = 70 bytes. The numbers are exact in
    // binary, so the expected hex has no rounding in it.
    ExternalGNSSUpdateData update;
    update.time = 1.0;
    update.week = 2200;
    update.latitude = 2.0;
    update.longitude = -2.0;
    update.altitude = 0.5;
    update.northVelocity = 1.0f;
    update.eastVelocity = 2.0f;
    update.downVelocity = 3.0f;
    update.latUnc = 0.5f;
    update.longUnc = 0.25f;
    update.altUnc = 4.0f;
    update.northUnc = 5.0f;
    update.eastUnc = 6.0f;
    update.downUnc = 7.0f;

    FilterInitializationValues init;
    init.autoInitialize = true;
    init.initialValueSource = 2;
    init.autoHeadingAlignmentMethod = FilterInitializationValues::Magnetometer;
    init.initialAttitude = EulerAngles(1.0f, 2.0f, 3.0f);
    init.initialPosition = Position{GeometricVector::LLH_NED, 12.5, 1.0, 2.0};
    init.initialVelocity = GeometricVector(0.5f, 0.25f, 4.0f);
    init.referenceFrame = GeometricVector::LLH_NED;
    FilterInitializationValues manualInit = init;
    // Differs from init in this flag alone. The byte after the selector is then 01 instead of 00,
    // because the flag is sent inverted.
    manualInit.autoInitialize = false;

    // GNSS with the external source is heading id 05. The external update has no selector, so its
    // data begins with the time. The calibration capture is a bare 01 and expects no data back,
    // though it has a descriptor.
    expectCommands({
        {caseOf(VehicleDynamicsMode(uint8_t(2))), {"0D10: 01 02", "VehicleDynamicsMode", 0x80, false}},
        {caseOf(VehicleDynamicsMode()), {"0D10: 02", "VehicleDynamicsMode", 0x80, true}},
        {caseOf(EstimationControlFlags(uint16_t(0x0045))), {"0D14: 01 00 45", "EstimationControlFlags", 0x84, false}},
        {caseOf(GNSS_SourceControl(uint8_t(1))), {"0D15: 01 01", "GNSS_SourceControl", 0x86, false}},
        {caseOf(GNSS_SourceControl()), {"0D15: 02", "GNSS_SourceControl", 0x86, true}},
        {caseOf(ExternalGNSSUpdate(update)),
         {"0D16: 3F F0 00 00 00 00 00 00 08 98 40 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 00 3F E0 00 00 00 00 00 00 "
          "3F 80 00 00 40 00 00 00 40 40 00 00 3F 00 00 00 3E 80 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00 40 E0 00 00",
          "ExternalGNSSUpdate", 0x00, false}},
        {caseOf(HeadingUpdateControl(HeadingUpdateOptions(false, true, true))),
         {"0D18: 01 05", "HeadingUpdateControl", 0x87, false}},
        {caseOf(SetReferencePosition(FixedReferencePositionData{true, Position{3, 12.5, -1.0, 100.0}})),
         {"0D26: 01 01 40 29 00 00 00 00 00 00 BF F0 00 00 00 00 00 00 40 59 00 00 00 00 00 00", "SetReferencePosition",
          0x90, false}},
        {caseOf(MagnetometerCaptureAutoCalibration()), {"0D27: 01", "MagnetometerCaptureAutoCalibration", 0xF1, false}},
        // The attitude goes heading, pitch, roll; the position as floats.
        {caseOf(FilterInitializationConfig(init)),
         {"0D52: 01 00 02 04 40 40 00 00 40 00 00 00 3F 80 00 00 41 48 00 00 3F 80 00 00 40 00 00 00 3F 00 00 00 3E 80 "
          "00 00 40 80 00 00 02",
          "FilterInitializationConfig", 0xD2, false}},
        {caseOf(FilterInitializationConfig(manualInit)),
         {"0D52: 01 01 02 04 40 40 00 00 40 00 00 00 3F 80 00 00 41 48 00 00 3F 80 00 00 40 00 00 00 3F 00 00 00 3E 80 "
          "00 00 40 80 00 00 02",
          "FilterInitializationConfig", 0xD2, false}},
        {caseOf(FilterInitializationConfig()), {"0D52: 02", "FilterInitializationConfig", 0xD2, true}},
        {caseOf(InclinationSource::makeGetCommand()), {"0D4C: 02", "InclinationSource", 0xBC, true}},
        {caseOf(InclinationSource::makeSetCommand(GeographicSourceOptions{GeographicSourceOptions::MANUAL, 1.5f})),
         {"0D4C: 01 03 3F C0 00 00", "InclinationSource", 0xBC, false}},
        {caseOf(DeclinationSource::makeSetCommand(GeographicSourceOptions{GeographicSourceOptions::NONE, 0.0f})),
         {"0D43: 01 01 00 00 00 00", "DeclinationSource", 0xB2, false}},
        {caseOf(MagneticFieldMagnitudeSource::makeGetCommand()),
         {"0D4D: 02", "MagneticFieldMagnitudeSource", 0xBD, true}},
    });

    // A plain copy of a subclass behaves as the subclass.
    const GeographicSource copy = MagneticFieldMagnitudeSource(
        GyxTypes::USE_NEW_SETTINGS, GeographicSourceOptions{GeographicSourceOptions::MANUAL, 2.0f});
    // Copying into the base type slices the object. The id, name and reply descriptor survive, so
    // they must not depend on anything kept in the subclass.
    expectCommands({{caseOf(copy), {"0D4D: 01 03 40 00 00 00", "MagneticFieldMagnitudeSource", 0xBD, false}}});
}

TEST(FilterSettingsCommands, RepliesAndTheirErrors)
{
    // One byte is the whole value; the FF after it is ignored.
    EXPECT_EQ(VehicleDynamicsMode::getResponseResult(reply("03 FF")), 3);
    // The reply is a 16-bit word with its low eight bits set, and the options have seven flags.
    const EstimationControlOptions flags = EstimationControlFlags::getResponseResult(reply("00 FF"));
    for (bool flag : flags.flags)
        EXPECT_TRUE(flag);
    EXPECT_EQ(flags.asFlags(), 0x7F); // bit 7 dropped
    // The value 0x45 sets bits 0, 2 and 6 and comes back unchanged, so each flag keeps its own bit
    // in both directions.
    EXPECT_EQ(EstimationControlOptions(0x45).asFlags(), 0x45);

    // The id 5 is looked up as a combination: GNSS and external on, magnetometer off.
    const HeadingUpdateOptions options = HeadingUpdateControl::getResponseResult(reply("05"));
    EXPECT_FALSE(options.magnetometer);
    EXPECT_TRUE(options.gnss);
    EXPECT_TRUE(options.external);
    EXPECT_EQ(options.asOptionId(), 5);
    // An unknown id throws instead of being read as some mixture of sources.
    EXPECT_EQ(errorOf([] { HeadingUpdateControl::getResponseResult(reply("08")); }),
              "An invalid option value was passed in to HeadingUpdateOptions.");

    // One flag byte and three doubles, 25 bytes in all.
    const FixedReferencePositionData position = SetReferencePosition::getResponseResult(
        reply("01 40 29 00 00 00 00 00 00 BF F0 00 00 00 00 00 00 40 59 00 00 00 00 00 00"));
    EXPECT_TRUE(position.enabled);
    EXPECT_EQ(position.position.referenceFrame, GeometricVector::LLH_NED); // whatever was set
    EXPECT_EQ(position.position.x, 12.5);
    EXPECT_EQ(position.position.z, 100.0);

    // Three single bytes, nine floats and one frame byte make 40 bytes. The floats are heading,
    // pitch, roll, then position, then velocity.
    const FilterInitializationValues init = FilterInitializationConfig::getResponseResult(reply(
        "00 02 04 40 40 00 00 40 00 00 00 3F 80 00 00 41 48 00 00 3F 80 00 00 40 00 00 00 3F 00 00 00 3E 80 00 00 "
        "40 80 00 00 02"));
    // The leading 00 means automatic initialization is on.
    EXPECT_TRUE(init.autoInitialize);
    EXPECT_EQ(init.initialValueSource, 2u);
    EXPECT_EQ(init.autoHeadingAlignmentMethod, 4);
    // Roll is the third float on the wire, after 3.0 and 2.0, so the reader has to turn the order
    // round.
    EXPECT_EQ(init.initialAttitude.roll(), 1.0f);
    EXPECT_EQ(init.initialAttitude.pitch(), 2.0f);
    EXPECT_EQ(init.initialAttitude.yaw(), 3.0f);
    EXPECT_EQ(init.initialPosition.x, 12.5);
    EXPECT_EQ(init.initialVelocity.z(), 4.0f);
    // The one frame byte at the end is given to the settings, the position and the velocity alike.
    // It comes after the values it belongs to.
    EXPECT_EQ(init.referenceFrame, 2u);
    EXPECT_EQ(init.initialPosition.referenceFrame, 2u);
    EXPECT_EQ(init.initialVelocity.referenceFrame(), 2);
    // Again 40 bytes: 01, 38 zeros and the frame. A leading 01 switches automatic initialization
    // off.
    EXPECT_FALSE(FilterInitializationConfig::getResponseResult(reply("01" + zeroBytes(38) + " 01")).autoInitialize);

    // The reader belongs to the base class, because the three sources share this layout of one
    // byte and a float.
    const GeographicSourceOptions source = GeographicSource::getResponseResult(reply("03 3F C0 00 00"));
    EXPECT_EQ(source.source, GeographicSourceOptions::MANUAL);
    EXPECT_EQ(source.fixed, 1.5f);
    // The source byte can be read, but two of the float's four bytes are missing.
    EXPECT_EQ(errorOf([] { GeographicSource::getResponseResult(reply("03 3F C0")); }), noFloat);
}

// One class serves many ids here, so the id picks the name, the reply descriptor and, for the
// adaptive measurements, the layout as well.
TEST(ValueCommands, Packets)
{
    // Cutoff 0.5, limits 2.0 and 10.0, uncertainties 0.25 and 1.0, minimum 0.125. For 0x0D46 the
    // 2.0 and the 0.25 are left out, so four floats are sent instead of six.
    AdaptiveMeasurementData fixed{AdaptiveMeasurementData::ENABLE_FIXED, 0.5f, 2.0f, 10.0f, 0.25f, 1.0f, 0.125f};
    AdaptiveMeasurementData automatic = fixed;
    // The numbers are still in the struct, but in this mode the packet ends after the mode byte:
    // 01 02.
    automatic.mode = AdaptiveMeasurementData::ENABLE_AUTO;
    // Two vectors go into one packet, one after the other, six floats in all.
    const std::vector<GeometricVector> betaAndNoise{GeometricVector(1, 2, 3), GeometricVector(4, 5, 6)};
    // A read made with readWith puts the given values after the selector, so 02 01 asks for
    // instance 1. A plain read sends 02 alone. Lists of several values are written in the order
    // given.
    expectCommands({
        {caseOf(GeometricVectorCommand(0x0D1C, betaAndNoise)),
         {"0D1C: 01 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00",
          "AccelerometerBiasModelParameters", 0x8B, false}},
        {caseOf(GeometricVectorCommand(0x0D42)), {"0D42: 02", "MagnetometerNoiseStandardDeviation", 0xB1, true}},
        {caseOf(AdaptiveMeasurement(0x0D46, fixed)),
         {"0D46: 01 01 3F 00 00 00 41 20 00 00 3F 80 00 00 3E 00 00 00", "MagnetometerDipAngleErrorAdaptiveMeasurement",
          0xB5, false}},
        {caseOf(AdaptiveMeasurement(0x0D46, automatic)),
         {"0D46: 01 02", "MagnetometerDipAngleErrorAdaptiveMeasurement", 0xB5, false}},
        {caseOf(AdaptiveMeasurement(0x0D44, fixed)),
         {"0D44: 01 01 3F 00 00 00 40 00 00 00 41 20 00 00 3E 80 00 00 3F 80 00 00 3E 00 00 00",
          "GravityMagnitudeErrorAdaptiveMeasurement", 0xB3, false}},
        {caseOf(AdaptiveMeasurement(0x0D45)),
         {"0D45: 02", "MagnetometerMagnitudeErrorAdaptiveMeasurement", 0xB4, true}},
        {caseOf(Uint8Command::readWith(0x0C61, {1})), {"0C61: 02 01", "DevicePowerStates", 0x89, true}},
        {caseOf(Uint8Command(0x0C60, {2, 7})), {"0C60: 01 02 07", "DeviceDataStreamFormat", 0x88, false}},
        {caseOf(Uint8Command(0x0C34)), {"0C34: 02", "GPSDynamicsMode", 0x92, true}},
        {caseOf(Uint16Command(0x0D41, {0x0001, 0x8000})),
         {"0D41: 01 00 01 80 00", "EnableDisableMeasurements", 0xB0, false}},
        {caseOf(FloatCommand(0x0D29, {0.5f})),
         {"0D29: 01 3F 00 00 00", "PressureAltitudeNoiseStandardDeviation", 0x94, false}},
        {caseOf(Matrix3x3Command(0x0D2C, {Matrix3x3({1, 2, 3, 4, 5, 6, 7, 8, 9})})),
         {"0D2C: 01 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00 40 E0 00 00 41 00 00 00 41 "
          "10 00 00",
          "SoftIronMatrixProcessNoise", 0x97, false}},
        // Ids outside a class's own list: no name, descriptor 0, sent all the same.
        {caseOf(FloatCommand(0x0D2A, {1.0f})), {"0D2A: 01 3F 80 00 00", "", 0x00, false}},
        {caseOf(Uint8Command(0x0C99, {1})), {"0C99: 01 01", "", 0x00, false}},
    });
}

TEST(ValueCommands, RepliesAndTheirErrors)
{
    // Twenty-four bytes, enough for two vectors.
    const std::string two = "3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00";
    EXPECT_EQ(GeometricVectorCommand(0x0D1D).getResponseResult(reply(two)).size(), 2u);
    // The same data under an id that holds one vector: the reader takes the first twelve bytes and
    // leaves the rest. The count comes from the id, not from the length of the reply.
    const auto one = GeometricVectorCommand(0x0D1A).getResponseResult(reply(two));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].y(), 2.0f);
    EXPECT_EQ(one[0].referenceFrame(), GeometricVector::ECEF);
    // Twelve bytes are a whole vector, but this id needs two, so a short reply is an error and not
    // a shorter list.
    EXPECT_EQ(
        errorOf([] { GeometricVectorCommand(0x0D1C).getResponseResult(reply("3F 80 00 00 40 00 00 00 40 40 00 00")); }),
        noFloat);

    // The four floats are cutoff, high limit, high uncertainty and minimum uncertainty. The last,
    // 3D CC CC CD, is the float nearest to 0.1, so comparing with 0.1f is exact.
    const AdaptiveMeasurementData dip =
        AdaptiveMeasurement(0x0D46).getResponseResult(reply("01 3F 00 00 00 41 20 00 00 3F 80 00 00 3D CC CC CD"));
    EXPECT_EQ(dip.mode, 1u);
    EXPECT_EQ(dip.lowPassFilterCutoff, 0.5f);
    EXPECT_EQ(dip.highLimit, 10.0f);
    EXPECT_EQ(dip.highUncertainty, 1.0f);
    EXPECT_EQ(dip.minUncertainty, 0.1f);
    // This form has no low limit and no low uncertainty, so both are zero in the result.
    EXPECT_EQ(dip.lowLimit, 0.0f);
    EXPECT_EQ(dip.lowUncertainty, 0.0f);
    // All floats whatever the mode.
    EXPECT_EQ(
        AdaptiveMeasurement(0x0D44)
            .getResponseResult(reply("00 3F 00 00 00 40 00 00 00 41 20 00 00 3E 80 00 00 3F 80 00 00 3E 00 00 00"))
            .lowUncertainty,
        0.25f);

    // The reader is static and does not know the id, so it takes one value and leaves the second
    // byte unread.
    EXPECT_EQ(Uint8Command::getResponseResult(reply("01 03")), std::vector<uint8_t>{1});
    // The first two bytes make 0x1234; the odd third byte is ignored.
    EXPECT_EQ(Uint16Command::getResponseResult(reply("12 34 56")), std::vector<uint16_t>{0x1234});
    // One byte cannot fill a 16-bit value.
    EXPECT_EQ(errorOf([] { Uint16Command::getResponseResult(reply("12")); }),
              "No data to read in buffer (read_uint16)");
    EXPECT_EQ(FloatCommand::getResponseResult(reply("3F 00 00 00")), std::vector<float>{0.5f});
    // The result is a list with one matrix, and the ninth float is again its last element.
    EXPECT_EQ(Matrix3x3Command::getResponseResult(reply(zeroBytes(32) + "3F 80 00 00"))[0].at(2, 2), 1.0f);
    // Rows and columns run from 0 to 2, and an index outside that throws instead of reading a
    // neighbouring element.
    EXPECT_EQ(errorOf([] { Matrix3x3().at(3, 0); }), "invalid array<T, N> subscript");
}

// These commands are built by static functions that return the packet, so the name and the reply
// descriptor are found in the separate Response classes.
TEST(SystemCommands, PacketsPatternsAndReaders)
{
    // Unlike most reads, this one has a byte after the selector.
    EXPECT_EQ(describe(CommunicationMode::buildGetCommand()), "7F10: 02 00");
    EXPECT_EQ(describe(CommunicationMode::buildSetCommand(2)), "7F10: 01 02");
    EXPECT_EQ(describe(InterfaceControl::buildGetCommand(0x21)), "7F02: 02 21");
    // The port byte is followed by two 32-bit protocol masks, input 1 and then output 3.
    EXPECT_EQ(describe(InterfaceControl::buildSetCommand(0x21, 1, 3)), "7F02: 01 21 00 00 00 01 00 00 00 03");
    // After the write selector a second byte tells week (01) from seconds (02). Both are sent as
    // 32 bits: 2200 is 00 00 08 98 and 345600 is 00 05 46 00.
    EXPECT_EQ(describe(GPSTimeUpdate::buildWeekCommand(2200)), "0172: 01 01 00 00 08 98");
    EXPECT_EQ(describe(GPSTimeUpdate::buildSecondsCommand(345600)), "0172: 01 02 00 05 46 00");
    // The same bytes through the general builder must give the same packet, framing and checksum
    // included.
    EXPECT_EQ(GPSTimeUpdate::buildWeekCommand(2200).data(),
              GyxPacketBuilder::buildCommand72(stream("01 01 00 00 08 98")).data());
    EXPECT_EQ(describe(DisplacementOutputDataRate::buildGetCommand()), "1102: 02");
    // Eight different bytes show that the 64-bit time goes out with its highest byte first.
    EXPECT_EQ(describe(DeviceTime::buildSetCommand(0x0102030405060708ull)), "1104: 01 01 02 03 04 05 06 07 08");
    // The command has no selector and no data, so the field is its length and descriptor alone.
    EXPECT_EQ(describe(DeviceStatusFlags::buildGetCommand()), "0F01: ");

    // Points to no collector. The patterns below are asked about themselves and never wait for a
    // reply.
    const std::weak_ptr<ResponseCollector> none;
    const auto expectPattern =
        [](const GenericGyxCommand::Response& response, uint16_t id, const char* name, uint8_t descriptor)
    {
        EXPECT_EQ(response.commandId(), id);
        EXPECT_EQ(response.commandName(), name);
        EXPECT_EQ(response.dataFieldDescriptor(), descriptor) << name;
    };
    // The descriptor 0x82 serves three of these commands. It identifies a reply only together with
    // the command's descriptor set, which is the high byte of the id.
    expectPattern(InterfaceControl::Response(none, true), 0x7F02, "Interface Control", 0x82);
    expectPattern(CommunicationMode::Response(none, true), 0x7F10, "Communication Mode", 0x90);
    expectPattern(DisplacementOutputDataRate::Response(none, true), 0x1102, "Displacement Output Data Rate", 0x82);
    expectPattern(DeviceTime::Response(none, false), 0x1104, "Device Time", 0x82);
    expectPattern(DeviceStatusFlags::Response(none), 0x0F01, "Get RTK Device Status Flags", 0x81);
    // Here the caller passes the descriptor in, and the name stays the same for either value.
    EXPECT_EQ(GPSTimeUpdate::Response(none, true, false, 0x85).dataFieldDescriptor(), 0x85);
    EXPECT_EQ(GPSTimeUpdate::Response(none, true, false, 0x84).commandName(), "GPSTimeUpdate");

    // The port byte 0x21 combines the type in its high half (2 is USB) with the port number 1 in
    // its low half, and portByte puts them together again.
    const InterfaceControlConfig config = InterfaceControl::getResponseResult(reply("21 00 00 00 01 00 00 00 03"));
    EXPECT_EQ(config.portType, InterfaceControlConfig::USB);
    EXPECT_EQ(config.portNumber, 1);
    EXPECT_EQ(config.inputProtocols, 1u);
    EXPECT_EQ(config.outputProtocols, 3u);
    EXPECT_EQ(config.portByte(), 0x21);
    // The port and the input mask are there, the output mask is missing.
    EXPECT_EQ(errorOf([] { InterfaceControl::getResponseResult(reply("21 00 00 00 01")); }),
              "No data to read in buffer (read_uint32)");
    EXPECT_EQ(CommunicationMode::getResponseResult(reply("03 09")), 3);

    // The value 0x01F4 is 500, taken as a rate in hertz.
    const SampleRate rate = DisplacementOutputDataRate::getResponseResult(reply("00 00 01 F4"));
    EXPECT_EQ(rate.rateType(), SampleRate::rateType_hertz);
    EXPECT_EQ(rate.samples(), 500u);
    const RTKDeviceStatusFlags flags = DeviceStatusFlags::getResponseResult(reply("80 00 00 01"));
    // Four bytes go into a wider value without sign extension: the top bit of the reply does not
    // spread into the upper half.
    EXPECT_EQ(flags.value, 0x80000001ull);
    // The masked bits are shifted down to the bottom, so a single high flag reads as 1 and not as
    // 0x80000000.
    EXPECT_EQ(flags.get(0x80000000), 1u);
    // The reply has 32 bits, so a mask for the upper half finds nothing.
    EXPECT_EQ(flags.get(0xFFFFFFFF00000000ull), 0u);
    // No data at all and half a word fail in the same way. The message is that of a read at a
    // fixed position, not of the running reads used by the settings commands.
    for (const char* shortData : {"", "00 01"})
    {
        EXPECT_EQ(errorOf([&] { DisplacementOutputDataRate::getResponseResult(reply(shortData)); }),
                  "The requested position is out of range");
        EXPECT_EQ(errorOf([&] { DeviceStatusFlags::getResponseResult(reply(shortData)); }),
                  "The requested position is out of range");
    }
    EXPECT_EQ(errorOf([] { CommunicationMode::getResponseResult(reply("")); }),
              "The requested position is out of range");
}

// Both commands carry a counted list, so the cases turn on the count: an empty list, one longer
// than the count can say, and replies that end before the promised entries do.
TEST(GnssSettingsCommands, PacketsRepliesAndErrors)
{
    ConstellationSettingsData constellations;
    constellations.maxChannelsToUse = 32;
    constellations.constellations = {{0, true, 8, 16, true}, {2, false, 0, 0, false}};
    ConstellationSettingsData wide;
    // The value 300 is 01 2C in 16 bits. It is sent as it is, with a count of 00; judging it is
    // left to the device.
    wide.maxChannelsToUse = 300;
    SbasSettingsData sbas;
    sbas.enabled = true;
    // Bit 0 is the first option, so the word is 00 05.
    sbas.options = {true, false, true};
    sbas.satellitePrns = {131, 133};
    // Enabled without satellites is valid: the options are 00 00 and the count 00 ends the packet.
    SbasSettingsData noPrns;
    noPrns.enabled = true;
    // A write starts with the channel limit, while a reply has the supported channels in front of
    // it, so the two layouts are not interchangeable.
    expectCommands({
        {caseOf(GNSS_ConstellationSettings()), {"0C21: 02", "GNSS_ConstellationSettings", 0xA0, true}},
        {caseOf(GNSS_ConstellationSettings(constellations)),
         {"0C21: 01 00 20 02 00 01 08 10 00 01 02 00 00 00 00 00", "GNSS_ConstellationSettings", 0xA0, false}},
        {caseOf(GNSS_ConstellationSettings(wide)), {"0C21: 01 01 2C 00", "GNSS_ConstellationSettings", 0xA0, false}},
        {caseOf(SBASSettings()), {"0C22: 02", "SBASSettings", 0xA1, true}},
        {caseOf(SBASSettings(sbas)), {"0C22: 01 01 00 05 02 00 83 00 85", "SBASSettings", 0xA1, false}},
        {caseOf(SBASSettings(noPrns)), {"0C22: 01 01 00 00 00", "SBASSettings", 0xA1, false}},
    });

    // The header is 32 supported channels, 16 to use and 2 entries of six bytes. The second entry
    // has 05 as its enable byte and 00 02 as its option word.
    const ConstellationSettingsData read =
        GNSS_ConstellationSettings::getResponseResult(reply("00 20 00 10 02 00 01 08 10 00 01 02 05 00 00 00 02"));
    EXPECT_EQ(read.supportedChannels, 32);
    EXPECT_EQ(read.maxChannelsToUse, 16);
    // The checks below index both entries, so the test must stop here if one is missing.
    ASSERT_EQ(read.constellations.size(), 2u);
    EXPECT_TRUE(read.constellations[0].option);
    EXPECT_EQ(read.constellations[0].maxChannels, 16);
    EXPECT_TRUE(read.constellations[1].enabled); // any byte but 0
    EXPECT_FALSE(read.constellations[1].option); // bit 0 only

    // After the flag and the options comes the count 02, and then that many 16-bit numbers.
    const SbasSettingsData sbasRead = SBASSettings::getResponseResult(reply("01 00 05 02 00 83 00 85"));
    EXPECT_TRUE(sbasRead.enabled);
    EXPECT_EQ(sbasRead.options, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(sbasRead.satellitePrns, (std::vector<uint16_t>{131, 133}));
    // Enabled means exactly 1 here, so 2 is off; the constellation entries above take any nonzero
    // byte.
    EXPECT_FALSE(SBASSettings::getResponseResult(reply("02 00 00 00")).enabled);
    // The count promises two numbers and one is there. The reader trusts the count over the
    // length, and the second read throws.
    EXPECT_EQ(errorOf([] { SBASSettings::getResponseResult(reply("01 00 05 02 00 83")); }),
              "No data to read in buffer (read_uint16)");
    // One entry is promised and just its id and enable byte arrive, so the first channel count
    // cannot be read.
    EXPECT_EQ(errorOf([] { GNSS_ConstellationSettings::getResponseResult(reply("00 20 00 10 01 00 01")); }),
              "No data to read in buffer (read_uint8)");

    SbasSettingsData tooMany;
    tooMany.satellitePrns.assign(256, 120);
    ByteStream packet;
    // The length check runs before the first byte is appended; a one-byte count would turn 256
    // into 0.
    EXPECT_EQ(errorOf([&] { SBASSettings(tooMany).serialize(packet); }),
              "number of Satellite PRNs must be in the range [0,255]");
    EXPECT_TRUE(packet.empty());
}
