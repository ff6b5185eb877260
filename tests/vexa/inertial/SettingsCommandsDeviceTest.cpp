// The settings and GNSS commands against the simulated device, over TCP and a pseudo-terminal: what a
// set form writes, a read form brings back byte for byte, and the readers make of it; the save, load and
// default selectors; and what the device refuses.
#include "vexa/core/Error.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/FilterSettingsCommands.h"
#include "vexa/inertial/GnssSettingsCommands.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/SensorSettingsCommands.h"
#include "vexa/inertial/ValueCommands.h"

#include "support/DevsimProcess.h"
#include "vexa/inertial/GyxSimulatorLink.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::Link;
using gyxtest::toHex;
using testsupport::DevsimProcess;

namespace
{

using Command = std::shared_ptr<const GyxCommand>;

// Write with `set`, read with `read`: the reply's data bytes must be `data`.
struct RoundTrip
{
    // The write form of a setting. Pointers to the common base let one table mix command classes
    // without slicing, and shared ones can be copied out of the braced list that fills the vector.
    Command set;
    Command read;
    // Upper-case hex with single spaces, the form toHex gives, since the comparison is between
    // texts. It covers the data of the reply field, not its length, descriptor or checksum.
    const char* data;
};

// For commands built straight from constructor arguments. A bare braced list cannot be deduced
// through this template, so the tables below spell out the vector or struct type.
template <typename T, typename... Args> Command make(Args&&... args)
{
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// For commands that a static factory such as makeSetCommand or readWith has already built by
// value. T is the factory's own return type, so the heap copy keeps the full class.
template <typename T> Command copy(T command)
{
    return std::make_shared<T>(std::move(command));
}

class SettingsAgainstSimulator : public ::testing::TestWithParam<Link>
{
protected:
    // The order matters: the simulator must be running before the link can connect, and the node
    // is built on that link. The test framework makes a new fixture for each test, so a setting
    // changed in one test is not seen by the next.
    void SetUp() override
    {
        m_sim = std::make_unique<DevsimProcess>(gyxtest::simArgs(GetParam(), {}));
        m_link.emplace(gyxtest::connect(GetParam(), *m_sim));
        m_node = std::make_unique<InertialNode>(*m_link);
        m_node->setTimeout(2000); // a loaded machine must not turn this into a timing test
    }

    InertialNode& node() { return *m_node; }

    // Compares raw bytes rather than parsed values, so a reader that mirrors a mistake in the
    // writer cannot hide it. A refused read throws and fails the test.
    std::string readBack(const GyxCommand& read) { return toHex(node().runCommand(read).data().data()); }

    // Runs the rows in order on one device, so a row may build on what an earlier one left there,
    // as the last adaptive measurement row does. A failed write ends this helper but not the
    // calling test.
    void expectRoundTrips(const std::vector<RoundTrip>& trips)
    {
        for (const RoundTrip& trip : trips)
        {
            // Serialized here just to label failures with the bytes of the write; runCommand is
            // handed the command itself.
            ByteStream packet;
            trip.set->serialize(packet);
            const std::string what = toHex(packet.data());
            ASSERT_TRUE(node().runCommand(*trip.set).success()) << what;
            EXPECT_EQ(readBack(*trip.read), trip.data) << what;
        }
    }

    // The device's error code for the command.
    int32_t refusal(const GyxCommand& command)
    {
        // Catches the device's refusal alone. Any other exception, a timeout for example, passes
        // through and fails the test instead of being taken for an error code.
        try
        {
            node().runCommand(command);
        }
        catch (const Error_GyxCmdFailed& error)
        {
            return error.code();
        }
        // The device accepted the command. Zero differs from the code the refusal test expects, so
        // an unexpected acceptance shows up as a mismatch.
        return 0;
    }

    // Members are destroyed in reverse order, so the node and the link are gone before the
    // simulator they talk to is stopped.
    std::unique_ptr<DevsimProcess> m_sim;
    std::optional<Connection> m_link; // the node's own, shared
    std::unique_ptr<InertialNode> m_node;
};

// Roll, pitch and yaw differ from one another, so a swapped order shows in the bytes. The numbers
// are exact as floats, which lets 12.5 go out as a float and still compare equal as a double.
FilterInitializationValues filterInit()
{
    FilterInitializationValues init;
    init.autoInitialize = false;
    init.initialValueSource = 3;
    init.autoHeadingAlignmentMethod = FilterInitializationValues::GNSS_Kinematic;
    init.initialAttitude = EulerAngles(1.0f, 2.0f, 3.0f);
    init.initialPosition = Position{GeometricVector::LLH_NED, 12.5, 1.0, 2.0};
    init.initialVelocity = GeometricVector(0.5f, 0.25f, 4.0f);
    init.referenceFrame = GeometricVector::LLH_NED;
    return init;
}

} // namespace

// Writes each setting, checks the stored bytes, then covers what a table row cannot: the typed
// readers, the captured bias and the change of baud rate. The rate comes last because it changes
// how the link itself runs.
TEST_P(SettingsAgainstSimulator, SensorSettingsReadBackWhatWasWritten)
{
    // The fields are descriptor, manual bandwidth flag, apply flag and cutoff. On the wire the
    // apply flag precedes the manual one and the cutoff is a 16-bit integer, so 25.7 is stored as
    // 00 19, which is 25.
    const LowPassFilterData lowPass{0x8005, 1, true, 25.7f};
    // In the conditioning reply values 1, 2, 5 and 6 take two bytes, values 3, 4 and 7 take one,
    // and a zero word follows. The complementary filter sends both flags before both times: 01 00,
    // then 5.0 and 12.0.
    expectRoundTrips({
        {make<AccelBias>(GeometricVector(1.0f, 0.0f, -1.0f)), make<AccelBias>(), "3F 80 00 00 00 00 00 00 BF 80 00 00"},
        {make<GyroBias>(GeometricVector(1.0f, 2.0f, 3.0f)), make<GyroBias>(), "3F 80 00 00 40 00 00 00 40 40 00 00"},
        {make<MagnetometerHardIronOffset>(GeometricVector(0.5f, 0.25f, 4.0f)), make<MagnetometerHardIronOffset>(),
         "3F 00 00 00 3E 80 00 00 40 80 00 00"},
        {make<MagnetometerSoftIronMatrix>(Matrix3x3({1, 0, 0, 0, 2, 0, 0, 0, -1})), make<MagnetometerSoftIronMatrix>(),
         "3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 BF 80 00 00"},
        {make<SignalConditioningSettings>(SignalConditioningValues{1, 2, 3, 4, 5, 6, 7}),
         make<SignalConditioningSettings>(), "00 01 00 02 03 04 00 05 00 06 07 00 00"},
        {make<ConingAndScullingEnable>(false), make<ConingAndScullingEnable>(), "00"},
        {make<AdvancedLowPassFilterSettings>(lowPass),
         make<AdvancedLowPassFilterSettings>(uint8_t(2), uint16_t(0x8005)), "05 01 01 00 19"},
        {make<ComplementaryFilterSettings>(ComplementaryFilterData{true, 5.0f, false, 12.0f}),
         make<ComplementaryFilterSettings>(), "01 00 40 A0 00 00 41 40 00 00"},
    });

    // The readers make the written values of it again.
    const LowPassFilterData read =
        AdvancedLowPassFilterSettings::getResponseResult(node().runCommand(AdvancedLowPassFilterSettings(2, 0x8005)));
    // Just the low byte 05 travels; the reader puts the 0x80 back in front.
    EXPECT_EQ(read.dataDescriptor, 0x8005);
    EXPECT_EQ(read.cutoffFrequency, 25.0f);
    EXPECT_EQ(AccelBias::getResponseResult(node().runCommand(AccelBias())).z(), -1.0f);
    // Other filtered fields kept their own settings.
    EXPECT_EQ(readBack(AdvancedLowPassFilterSettings(2, 0x8004)), "04 00 00 00 00");

    // The captured bias comes back in the reply and becomes the gyro bias.
    const GenericGyxCmdResponse captured = node().runCommand(CaptureGyroBias(100));
    // Three floats of four bytes. The values are the device's own, so the test can check their
    // size but not predict them.
    EXPECT_EQ(captured.data().size(), 12u);
    EXPECT_EQ(readBack(GyroBias()), toHex(captured.data().data()));

    // A new UART rate is answered at the old one, and a serial device switches a moment later: this end
    // follows at once, so the read-back is heard whether it comes before the switch or after it.
    ASSERT_TRUE(node().runCommand(UARTBaudRate(921600u)).success());
    // The node shares this link, so the new rate applies to its next command as well. The reply
    // below is 0x000E1000, which is 921600.
    m_link->updateBaudRate(921600u);
    EXPECT_EQ(readBack(UARTBaudRate()), "00 0E 10 00");
}

// Bytes first, then the typed readers for the two settings whose wire form differs most from their
// struct, and last two commands that are checked for acceptance alone.
TEST_P(SettingsAgainstSimulator, FilterSettingsReadBackWhatWasWritten)
{
    // Heading options travel as an id, not as a bit per source: magnetometer with GNSS is 04. The
    // reference position goes as doubles without its frame number, while the initial position in
    // the filter setup goes as floats.
    expectRoundTrips({
        {make<VehicleDynamicsMode>(uint8_t(2)), make<VehicleDynamicsMode>(), "02"},
        {make<EstimationControlFlags>(uint16_t(0x0045)), make<EstimationControlFlags>(), "00 45"},
        {make<GNSS_SourceControl>(uint8_t(3)), make<GNSS_SourceControl>(), "03"},
        {make<HeadingUpdateControl>(HeadingUpdateOptions(true, true, false)), make<HeadingUpdateControl>(), "04"},
        {make<SetReferencePosition>(FixedReferencePositionData{true, Position{3, 12.5, -1.0, 100.0}}),
         make<SetReferencePosition>(), "01 40 29 00 00 00 00 00 00 BF F0 00 00 00 00 00 00 40 59 00 00 00 00 00 00"},
        {make<FilterInitializationConfig>(filterInit()), make<FilterInitializationConfig>(),
         "01 03 02 40 40 00 00 40 00 00 00 3F 80 00 00 41 48 00 00 3F 80 00 00 40 00 00 00 3F 00 00 00 3E 80 00 00 40 "
         "80 00 00 02"},
        {copy(DeclinationSource::makeSetCommand({GeographicSourceOptions::MANUAL, 1.5f})),
         copy(DeclinationSource::makeGetCommand()), "03 3F C0 00 00"},
        {copy(InclinationSource::makeSetCommand({GeographicSourceOptions::NONE, 0.0f})),
         copy(InclinationSource::makeGetCommand()), "01 00 00 00 00"},
        {copy(MagneticFieldMagnitudeSource::makeSetCommand({GeographicSourceOptions::WORLD_MAGNETIC_MODEL, 0.5f})),
         copy(MagneticFieldMagnitudeSource::makeGetCommand()), "02 3F 00 00 00"},
    });

    // The attitude went heading first and comes back as it was given.
    const FilterInitializationValues init =
        FilterInitializationConfig::getResponseResult(node().runCommand(FilterInitializationConfig()));
    // The flag is inverted on the wire: the leading 01 of the reply means that automatic
    // initialization is off.
    EXPECT_FALSE(init.autoInitialize);
    EXPECT_EQ(init.initialAttitude.roll(), 1.0f);
    EXPECT_EQ(init.initialAttitude.yaw(), 3.0f);
    EXPECT_EQ(init.initialPosition.x, 12.5);
    // Reads the 04 written in the table, which stands for magnetometer and GNSS together.
    EXPECT_EQ(HeadingUpdateControl::getResponseResult(node().runCommand(HeadingUpdateControl())).gnss, true);

    // The other fields keep their defaults; the test asks whether the device takes a packet of
    // this shape, not what it does with the position.
    ExternalGNSSUpdateData update;
    update.week = 2200;
    EXPECT_TRUE(node().runCommand(ExternalGNSSUpdate(update)).success());
    EXPECT_TRUE(node().runCommand(MagnetometerCaptureAutoCalibration()).success());
}

TEST_P(SettingsAgainstSimulator, ValueShapedSettingsReadBackWhatWasWritten)
{
    // After the mode come the filter cutoff, low limit, high limit, low uncertainty, high
    // uncertainty and minimum uncertainty. Each number is different, so a misplaced field is
    // visible in the bytes.
    const AdaptiveMeasurementData fixed{AdaptiveMeasurementData::ENABLE_FIXED, 0.5f, 2.0f, 10.0f, 0.25f, 1.0f, 0.125f};
    AdaptiveMeasurementData automatic = fixed;
    automatic.mode = AdaptiveMeasurementData::ENABLE_AUTO;
    // 0x0C61 holds one value per instance: the first byte picks the instance, the read has to name
    // it, and the reply repeats it. Instance 1 keeps 3 while instance 2 gets 5. The two 0x0D44
    // rows must stay in this order.
    expectRoundTrips({
        {make<Uint8Command>(uint16_t(0x0C34), std::vector<uint8_t>{4}), make<Uint8Command>(uint16_t(0x0C34)), "04"},
        {make<Uint8Command>(uint16_t(0x0C61), std::vector<uint8_t>{1, 3}), copy(Uint8Command::readWith(0x0C61, {1})),
         "01 03"},
        {make<Uint8Command>(uint16_t(0x0C61), std::vector<uint8_t>{2, 5}), copy(Uint8Command::readWith(0x0C61, {2})),
         "02 05"},
        {make<Uint16Command>(uint16_t(0x0D41), std::vector<uint16_t>{0x8001}), make<Uint16Command>(uint16_t(0x0D41)),
         "80 01"},
        {make<FloatCommand>(uint16_t(0x0D29), std::vector<float>{0.5f}), make<FloatCommand>(uint16_t(0x0D29)),
         "3F 00 00 00"},
        {make<GeometricVectorCommand>(uint16_t(0x0D1C),
                                      std::vector<GeometricVector>{GeometricVector(1, 2, 3), GeometricVector(4, 5, 6)}),
         make<GeometricVectorCommand>(uint16_t(0x0D1C)),
         "3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00"},
        {make<GeometricVectorCommand>(uint16_t(0x0D42), std::vector<GeometricVector>{GeometricVector(0.5f, 0, 0)}),
         make<GeometricVectorCommand>(uint16_t(0x0D42)), "3F 00 00 00 00 00 00 00 00 00 00 00"},
        {make<Matrix3x3Command>(uint16_t(0x0D2C), std::vector<Matrix3x3>{Matrix3x3({1, 0, 0, 0, 1, 0, 0, 0, 1})}),
         make<Matrix3x3Command>(uint16_t(0x0D2C)),
         "3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3F 80 00 00"},
        {make<AdaptiveMeasurement>(uint16_t(0x0D46), fixed), make<AdaptiveMeasurement>(uint16_t(0x0D46)),
         "01 3F 00 00 00 41 20 00 00 3F 80 00 00 3E 00 00 00"},
        {make<AdaptiveMeasurement>(uint16_t(0x0D44), fixed), make<AdaptiveMeasurement>(uint16_t(0x0D44)),
         "01 3F 00 00 00 40 00 00 00 41 20 00 00 3E 80 00 00 3F 80 00 00 3E 00 00 00"},
        // Another mode sends the mode alone; the device keeps the limits it had.
        {make<AdaptiveMeasurement>(uint16_t(0x0D44), automatic), make<AdaptiveMeasurement>(uint16_t(0x0D44)),
         "02 3F 00 00 00 40 00 00 00 41 20 00 00 3E 80 00 00 3F 80 00 00 3E 00 00 00"},
    });
    // The reader is called on an object because the id decides how many vectors the reply holds;
    // 0x0D1C has two.
    const auto vectors =
        GeometricVectorCommand(0x0D1C).getResponseResult(node().runCommand(GeometricVectorCommand(0x0D1C)));
    // Stops here on a wrong count, since the next line indexes the second vector.
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_EQ(vectors[1].z(), 6.0f);
    // The 0x0D46 form has no low limit or low uncertainty. The 2.0 given in the struct was
    // therefore never sent, and the reader reports zero for it.
    const AdaptiveMeasurementData dip =
        AdaptiveMeasurement(0x0D46).getResponseResult(node().runCommand(AdaptiveMeasurement(0x0D46)));
    EXPECT_EQ(dip.highLimit, 10.0f);
    EXPECT_EQ(dip.lowLimit, 0.0f);
}

TEST_P(SettingsAgainstSimulator, GnssConstellationsAndSbasReadBackWhatWasWritten)
{
    // An entry is six bytes: id, enabled, two channel counts and a 16-bit option word. The first
    // one below becomes 00 01 08 10 00 01.
    ConstellationSettingsData constellations;
    constellations.maxChannelsToUse = 20;
    constellations.constellations = {{0, true, 8, 16, true}, {2, false, 0, 0, false}};
    SbasSettingsData sbas;
    sbas.enabled = true;
    // Each option is one bit, the first being bit 0, so true, false, true is sent as 00 05.
    sbas.options = {true, false, true};
    sbas.satellitePrns = {131, 133};
    expectRoundTrips({
        // The reply puts the receiver's channel count (32) in front; GLONASS, which the write leaves out, stays.
        {make<GNSS_ConstellationSettings>(constellations), make<GNSS_ConstellationSettings>(),
         "00 20 00 14 03 00 01 08 10 00 01 02 00 00 00 00 00 06 01 04 10 00 00"},
        {make<SBASSettings>(sbas), make<SBASSettings>(), "01 00 05 02 00 83 00 85"},
    });
    const ConstellationSettingsData read =
        GNSS_ConstellationSettings::getResponseResult(node().runCommand(GNSS_ConstellationSettings()));
    EXPECT_EQ(read.supportedChannels, 32);
    // Two entries were written and three come back, the third being the one the device already
    // had.
    ASSERT_EQ(read.constellations.size(), 3u);
    EXPECT_TRUE(read.constellations[0].option);
    EXPECT_EQ(SBASSettings::getResponseResult(node().runCommand(SBASSettings())).satellitePrns,
              (std::vector<uint16_t>{131, 133}));

    // 256 PRNs are refused before anything is sent.
    SbasSettingsData tooMany;
    // The list is preceded by a one-byte count, and 256 does not fit in it.
    tooMany.satellitePrns.assign(256, 120);
    // The result is dropped on purpose. The commands above have sent packets of their own, which
    // must not count against the refused one.
    node().getDebugData(0);
    EXPECT_EQ(errorOf([&] { node().runCommand(SBASSettings(tooMany)); }),
              "number of Satellite PRNs must be in the range [0,255]");
    for (const RawBytePacket& packet : node().getDebugData(0))
        EXPECT_NE(packet.source, FROM_SEND) << toHex(packet.payload.data());
}

TEST_P(SettingsAgainstSimulator, SaveLoadAndDefaultSelectors)
{
    // A bare function code on the accelerometer bias field, without data, so one helper covers
    // save, load and reset.
    const auto selector = [](uint8_t code) { return GyxCommand(GyxTypes::ACCEL_BIAS, code); };
    node().runCommand(AccelBias(GeometricVector(1.0f, 1.0f, 1.0f)));
    node().runCommand(selector(GyxTypes::SAVE_CURRENT_SETTINGS));
    node().runCommand(AccelBias(GeometricVector(2.0f, 2.0f, 2.0f)));
    // Confirms that the current value has moved away from the saved one; otherwise the load that
    // follows would prove nothing.
    EXPECT_EQ(readBack(AccelBias()), "40 00 00 00 40 00 00 00 40 00 00 00");
    node().runCommand(selector(GyxTypes::LOAD_STARTUP_SETTINGS));
    EXPECT_EQ(readBack(AccelBias()), "3F 80 00 00 3F 80 00 00 3F 80 00 00");
    node().runCommand(selector(GyxTypes::RESET_TO_DEFAULT));
    EXPECT_EQ(readBack(AccelBias()), "00 00 00 00 00 00 00 00 00 00 00 00");

    // The device-wide save covers these settings too, and a power cycle comes back with it. (Not shown with
    // the UART rate: a serial device would switch to each new rate, and this end could not follow a power
    // cycle's switch in step.)
    node().runCommand(GyroBias(GeometricVector(1.0f, 2.0f, 3.0f)));
    // The response object is given an empty collector reference and is there just to be passed to
    // doCommand; the test does not look at it.
    DeviceStartupSettings::Response save{std::weak_ptr<ResponseCollector>()};
    node().doCommand(save, DeviceStartupSettings::buildSaveCommand(), false);
    // Overwrites the bias after the save, so that finding 1, 2, 3 after the power cycle can only
    // come from the stored settings.
    node().runCommand(GyroBias(GeometricVector(4.0f, 4.0f, 4.0f)));
    EXPECT_TRUE(node().cyclePower());
    EXPECT_EQ(readBack(GyroBias()), "3F 80 00 00 40 00 00 00 40 40 00 00");
}

TEST_P(SettingsAgainstSimulator, TheDeviceRefusesWhatItCannotTake)
{
    // The same number appears in the failure messages checked below.
    constexpr int32_t invalidParameter = 3;
    ConstellationSettingsData wide;
    wide.maxChannelsToUse = 300; // sent as its 16 bits; more than the receiver has
    EXPECT_EQ(refusal(UARTBaudRate(12345u)), invalidParameter);
    EXPECT_EQ(refusal(AdvancedLowPassFilterSettings(2, 0x8099)), invalidParameter); // no such filtered field
    // The named sources written in this suite are 1, 2 and 3; zero is none of them.
    EXPECT_EQ(refusal(DeclinationSource::makeSetCommand({0, 0.0f})), invalidParameter);
    EXPECT_EQ(refusal(GNSS_ConstellationSettings(wide)), invalidParameter);
    EXPECT_EQ(refusal(CaptureGyroBias(0)), invalidParameter);
    EXPECT_EQ(refusal(Uint8Command::readWith(0x0C61, {3})), invalidParameter); // instances 1 and 2 only
    // Built as a raw command because HeadingUpdateOptions is made from three flags and has no
    // combination for id 8.
    EXPECT_EQ(refusal(GyxCommand(GyxTypes::EF_HEADING_UPDATE_CTRL, 1, {Value(uint8_t(8))})), invalidParameter);
    EXPECT_EQ(errorOf([&] { node().runCommand(UARTBaudRate(12345u)); }),
              "The UARTBaudRate command has failed. (Error Code: 3)");
    // The external GNSS update is exactly 70 bytes.
    EXPECT_EQ(errorOf([&] { node().doCommandForData(0x0D, 0x16, ByteStream(Bytes(69, 0)), true, false, 0); }),
              "The  command has failed. (Error Code: 3)");
    // Refused writes change nothing.
    EXPECT_EQ(UARTBaudRate::getResponseResult(node().runCommand(UARTBaudRate())), 115200u);
}

// Runs each test of the suite once per link, with the link's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Links, SettingsAgainstSimulator, ::testing::Values(Link::tcp, Link::pty),
                         [](const auto& info) { return gyxtest::linkName(info.param); });
