// Every get and set of the sensor, estimation-filter, aiding and GNSS settings against canned replies:
// the field data the device receives (from the function selector on) and the value read from the
// reply. The bytes come from the protocol's layouts; floats are IEEE singles, doubles IEEE doubles,
// big-endian.
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxNodeFeatures.h"

#include "vexa/inertial/CannedGyxNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace
{

using namespace gyxtest;
using vexa::EulerAngles;
using vexa::GeometricVector;
using vexa::GyxNode_Impl;
using vexa::Matrix3x3;
using vexa::Quaternion;

// 1.0 to 9.0, 0.5, 0.25, 0.125 and 25.0 as singles; 1.0 to 3.0 as doubles.
const std::string F1 = "3F800000 ", F2 = "40000000 ", F3 = "40400000 ", F4 = "40800000 ", F5 = "40A00000 ",
                  F6 = "40C00000 ", F7 = "40E00000 ", F8 = "41000000 ", F9 = "41100000 ", FH = "3F000000 ",
                  FQ = "3E800000 ", FE = "3E000000 ", F25 = "41C80000 ", F0 = "00000000 ";
const std::string D1 = "3FF0000000000000 ", D2 = "4000000000000000 ", D3 = "4008000000000000 ";
// 1.0 to 9.0 in row order, 36 bytes: the wire form of m19. The soft iron, rotation and transform
// matrix rows use it both as the data sent and as the reply, and each reading must come back as "1
// 2 3 4 5 6 7 8 9".
const std::string NINE = F1 + F2 + F3 + F4 + F5 + F6 + F7 + F8 + F9;

// The argument counts bytes, and a byte is two hex digits: zeros(8) gives sixteen '0' characters,
// the width of one double or of an eight-byte time.
std::string zeros(std::size_t bytes)
{
    return std::string(bytes * 2, '0');
}

// Values separated by blanks, in the stream's shortest form.
template <typename... T> std::string text(const T&... values)
{
    // Each value is written with a blank after it, and the last blank is dropped, so text(1.0f,
    // 0.5f) gives "1 0.5". The stream has default flags: a bool prints as 0 or 1 and a float with
    // up to six significant digits. A uint8_t would print as a character, which is why callers
    // convert such fields with int() first.
    std::ostringstream out;
    ((out << values << ' '), ...);
    std::string result = out.str();
    // With no arguments the string stays empty, and pop_back on an empty string is undefined.
    if (!result.empty())
        result.pop_back();
    return result;
}

// The overloads for whole types are plain functions, so they win over the variadic template for a
// single argument of their type. The template itself only streams its values, so a vector passed
// along with other values would not reach this overload; callers join such parts by hand.
std::string text(const GeometricVector& v)
{
    return text(v.x(), v.y(), v.z());
}

std::string text(const EulerAngles& a)
{
    return text(a.roll(), a.pitch(), a.yaw());
}

// The scalar part q0 comes first, the order in which the quaternion rows list their floats: 1,
// 0.5, 0.25, 0.125.
std::string text(const Quaternion& q)
{
    return text(q.q0(), q.q1(), q.q2(), q.q3());
}

std::string text(const Matrix3x3& m)
{
    // Elements follow the order of elements(), parted by single blanks. The blank goes in front of
    // every element but the first, so the result has none at either end and compares directly with
    // a row's expected text.
    std::string out;
    for (float element : m.elements())
        out += (out.empty() ? "" : " ") + text(element);
    return out;
}

// The reference code is printed after the coordinates, although the offset rows show it has no
// place of its own after the three floats. The lever arm reading "4 5 6 1" therefore pins both the
// floats and the code the node fills in.
std::string text(const vexa::PositionOffset& o)
{
    return text(o.x, o.y, o.z, o.referenceCode);
}

// Gives the tracking flag, translation, reference code and rotation format, then a bar and the
// rotation's values. The fourth value is read only when the rotation has more than three columns:
// Euler angles end as "| 0.5 0.25 0.125", a quaternion as "| 0.5 0.25 0.125 9".
std::string text(const vexa::AidingFrameConfig& c)
{
    return text(c.trackingEnabled, c.translation.x, c.translation.y, c.translation.z, c.translation.referenceCode,
                static_cast<int>(c.rotation.format())) +
           " | " + text(c.rotation.at(0), c.rotation.at(1), c.rotation.at(2)) +
           (c.rotation.columns() > 3 ? " " + text(c.rotation.at(3)) : "");
}

// Fields are printed in the order the full write has them on the wire, so the reply "02" with 1,
// 2, 3, 4, 0.5, 0.25 must read "2 1 2 3 4 0.5 0.25".
std::string text(const vexa::AdaptiveMeasurementSettings& s)
{
    return text(s.mode, s.lowPassFilterCutoff, s.lowLimit, s.highLimit, s.lowUncertainty, s.highUncertainty,
                s.minUncertainty);
}

std::string text(const vexa::GeographicSourceConfig& s)
{
    return text(s.source, s.fixed);
}

using Call = std::function<std::string(GyxNode_Impl&)>;

// A write: runs it and reads nothing back.
template <typename F> Call set(F f)
{
    // The callable is captured by value because the Call outlives the rows() invocation that made
    // it. The empty string returned matches the empty result column of the write rows; if the
    // write throws, the test loop puts the error text there instead and the comparison fails.
    return [f](GyxNode_Impl& node)
    {
        f(node);
        return std::string();
    };
}

// One operation and its single canned exchange. The table test arms the link with the reply, runs
// the call, and compares the value as text and the last packet as hex. Hex strings may hold blanks
// anywhere between bytes, since both sides are parsed before they are compared.
struct Row
{
    // The part and the name only label a failure in the trace; they have no effect on what is run.
    const char* part;
    const char* name;
    uint16_t command;        // the command the device must receive
    std::string sent;        // its field data from the selector on
    uint8_t replyDescriptor; // 0: an ACK only
    std::string reply;
    Call call;
    std::string result; // the value read, or "error: " and the text thrown
};

const vexa::GeometricVector v123(1, 2, 3);

// A measurement's time (epoch 5, 0 ns) and frame id 0, as default inputs have them.
const std::string aidingHeader = "05 01 " + zeros(8) + " 00 ";

// The frame picks the command: 1 goes out as 0x1321 and 2 as 0x1322, while 3 is refused. The
// coordinates travel as doubles and the uncertainties as singles, hence D1 to D3 followed by FH,
// FQ and FE in the rows. The time and frame id keep their defaults, which aidingHeader spells out.
vexa::AidingMeasurementPosition position(uint32_t frame)
{
    vexa::AidingMeasurementPosition input;
    input.referenceFrame = frame;
    input.position = {1, 2, 3};
    input.uncertainty = {0.5f, 0.25f, 0.125f};
    return input;
}

// Frames 1, 2 and 4 select 0x1328, 0x1329 and 0x132A; 3 is refused. Unlike a position, the three
// velocity components are sent as singles.
vexa::AidingMeasurementVelocity velocity(uint32_t frame)
{
    vexa::AidingMeasurementVelocity input;
    input.referenceFrame = frame;
    input.velocity = {1, 2, 3};
    input.uncertainty = {0.5f, 0.25f, 0.125f};
    return input;
}
const vexa::Matrix3x3 m19({1, 2, 3, 4, 5, 6, 7, 8, 9});

// Builds the whole table anew on each call. The inputs that take several statements are made first
// and captured by value in the lambdas, so a row stays valid after this function returns and no
// row can change the input of another.
std::vector<Row> rows()
{
    using N = GyxNode_Impl;
    // The set row expects the descriptor as two bytes, then both flags as 01, then 25.0 as a
    // single: "8005 01 01 41C80000".
    vexa::LowPassFilterConfig manual25;
    manual25.dataDescriptor = 0x8005;
    manual25.manualBandwidthConfig = 1;
    manual25.applyLowPassFilter = true;
    manual25.cutoffFrequency = 25;
    // The struct pairs each flag with its time, but the wire has both flags first and then both
    // times. The different flags and times show a swap: the bytes must be 01 00, then 1.0, then
    // 2.0.
    vexa::ComplementaryFilterData complementary{true, 1.0f, false, 2.0f};
    // Each float differs from the others, so a field written in the wrong place shows up. The full
    // command sends all six floats; the dip angle command leaves out lowLimit (2) and
    // lowUncertainty (4) and sends 1, 3, 0.5 and 0.25.
    vexa::AdaptiveMeasurementSettings fixedAdaptive;
    fixedAdaptive.mode = 1;
    fixedAdaptive.lowPassFilterCutoff = 1;
    fixedAdaptive.lowLimit = 2;
    fixedAdaptive.highLimit = 3;
    fixedAdaptive.lowUncertainty = 4;
    fixedAdaptive.highUncertainty = 0.5f;
    fixedAdaptive.minUncertainty = 0.25f;
    // Left at its defaults, this is the disabled mode: the write must be the selector and one zero
    // mode byte, with none of the six floats after it.
    vexa::AdaptiveMeasurementSettings disabledAdaptive;
    // Only the enable byte and three doubles are on the wire. The frame 2 that the matching get
    // row expects has no byte in the reply; it comes with the object the node returns.
    vexa::FixedReferencePosition fixedPosition;
    fixedPosition.enabled = true;
    fixedPosition.position.x = 1;
    fixedPosition.position.y = 2;
    fixedPosition.position.z = 3;
    // The automatic flag and the source byte run opposite ways: automatic true is sent as source
    // 0, and a reply with source 1 reads as automatic false. The frame byte follows the source, so
    // the write starts "01 00 01".
    vexa::RelativePositionReference automaticEcef;
    automaticEcef.automatic = true;
    automaticEcef.referenceFrame = 1;
    automaticEcef.position[0] = 1;
    automaticEcef.position[1] = 2;
    automaticEcef.position[2] = 3;
    // On the wire: 20 channels as 0014, a count of 01, then id 00, enabled 01, 4 reserved
    // channels, 16 at most as 10, and the option as 0001. The count is taken from the list's size,
    // so adding an entry here changes that byte as well as the tail.
    vexa::ConstellationSettingsData constellations;
    constellations.maxChannelsToUse = 20;
    constellations.constellations.push_back({0, true, 4, 16, true});
    // The three options become bits from the lowest up: true, false, true gives 1 + 4 = 0005. The
    // satellites follow as a count byte and one uint16 each, so 131 and 133 are 0083 and 0085.
    vexa::SbasSettingsData sbas;
    sbas.enabled = true;
    sbas.options = {true, false, true};
    sbas.satellitePrns = {131, 133};
    // The fourth group is not set and goes out as 00. The write then ends with four more zero
    // bytes, which the reply in the get row does not have.
    vexa::GnssSignalConfiguration signals;
    signals.gpsSignals = vexa::Bitfield(3);
    signals.glonassSignals = vexa::Bitfield(1);
    signals.galileoSignals = vexa::Bitfield(2);
    // This command has no function selector: its data begins directly with the time as a double,
    // then the week as 0005. The fields left at their defaults make up the 60 zero bytes that
    // follow.
    vexa::ExternalGNSSUpdateData gnssUpdate;
    gnssUpdate.time = 1.0;
    gnssUpdate.week = 5;
    // Euler angles are format 1 and fill three of the four rotation floats, so the write is padded
    // with a final 0.0. Tracking is left at its default and must go out as 00.
    const vexa::AidingFrameConfig eulerFrame(GeometricVector(1, 2, 3),
                                             vexa::Rotation(EulerAngles(0.5f, 0.25f, 0.125f)));
    // A quaternion is format 2 and uses all four rotation floats, so no padding is added.
    vexa::AidingFrameConfig quaternionFrame(GeometricVector(1, 2, 3),
                                            vexa::Rotation(Quaternion(1, 0.5f, 0.25f, 0.125f)));
    quaternionFrame.trackingEnabled = true;
    // Three translation floats and four rotation floats, with 9.0 last as a marker. Read as Euler
    // angles the 9 must be ignored; read as a quaternion it must appear as the fourth value. A
    // reply with only six floats is refused as too short.
    const std::string frameReply = F1 + F2 + F3 + FH + FQ + FE + F9;

    // Columns are part, name, command, data sent, reply descriptor, reply, call and result. For a
    // get of the gyro bias, 0x0C38 goes out with data 02 and a reply of 3.0, 2.0, 1.0 under 0x9B
    // must read "3 2 1". Commands without a selector list their bare parameters: the bias capture
    // sends 500 as 01F4.
    return {
        // Sensor settings.
        {"sensor", "accel bias set", 0x0C37, "01 " + F1 + F2 + F3, 0, "", set([](N& n) { n.setAccelBias(v123); }), ""},
        {"sensor", "accel bias get", 0x0C37, "02", 0x9A, F1 + F2 + F3, [](N& n) { return text(n.getAccelBias()); },
         "1 2 3"},
        {"sensor", "gyro bias set", 0x0C38, "01 " + F1 + F2 + F3, 0, "", set([](N& n) { n.setGyroBias(v123); }), ""},
        {"sensor", "gyro bias get", 0x0C38, "02", 0x9B, F3 + F2 + F1, [](N& n) { return text(n.getGyroBias()); },
         "3 2 1"},
        {"sensor", "gyro bias capture", 0x0C39, "01F4", 0x9B, F1 + FH + FQ,
         [](N& n) { return text(n.captureGyroBias(500)); }, "1 0.5 0.25"},
        {"sensor", "hard iron set", 0x0C3A, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setMagnetometerHardIronOffset(v123); }), ""},
        {"sensor", "hard iron get", 0x0C3A, "02", 0x9C, F4 + F5 + F6,
         [](N& n) { return text(n.getMagnetometerHardIronOffset()); }, "4 5 6"},
        {"sensor", "soft iron set", 0x0C3B, "01 " + NINE, 0, "",
         set([](N& n) { n.setMagnetometerSoftIronMatrix(m19); }), ""},
        {"sensor", "soft iron get", 0x0C3B, "02", 0x9D, NINE,
         [](N& n) { return text(n.getMagnetometerSoftIronMatrix()); }, "1 2 3 4 5 6 7 8 9"},
        {"sensor", "mag auto-calibration capture", 0x0D27, "01", 0, "",
         set([](N& n) { n.captureMagnetometerAutoCalibration(); }), ""},
        {"sensor", "coning and sculling set", 0x0C3E, "01 01", 0, "",
         set([](N& n) { n.setConingAndScullingEnable(true); }), ""},
        {"sensor", "coning and sculling get, any non-zero byte", 0x0C3E, "02", 0x9E, "02",
         [](N& n) { return text(n.getConingAndScullingEnable()); }, "1"},
        {"sensor", "signal conditioning get", 0x0C35, "02", 0x86, "0001 0002 03 04 0005 0006 07",
         [](N& n)
         {
             // The reply's fields are 2, 2, 1, 1, 2, 2 and 1 bytes wide and hold 1 to 7, so a
             // wrong width anywhere shifts all later values. The one-byte values are converted to
             // int to print as numbers.
             const vexa::SignalConditioningValues v = n.getSignalConditioningSettings();
             return text(v.value1, v.value2, int(v.value3), int(v.value4), v.value5, v.value6, int(v.value7));
         },
         "1 2 3 4 5 6 7"},
        {"sensor", "complementary filter set", 0x0C51, "01 01 00 " + F1 + F2, 0, "",
         set([complementary](N& n) { n.setComplementaryFilterSettings(complementary); }), ""},
        {"sensor", "complementary filter get", 0x0C51, "02", 0x97, "01 00 " + F1 + F2,
         [](N& n)
         {
             // The reply has both flags before both times, while the text here alternates them: 01
             // 00 with 1.0 and 2.0 must print as "1 1 0 2".
             const vexa::ComplementaryFilterData d = n.getComplementaryFilterSettings();
             return text(d.upEnabled, d.upSeconds, d.northEnabled, d.northSeconds);
         },
         "1 1 0 2"},
        {"sensor", "low-pass set, anti-aliasing command", 0x0C54, "01 8005 01 01 " + F25, 0, "",
         set([manual25](N& n) { n.setLowPassFilterSettings({manual25}); }), ""},
        {"sensor", "low-pass get, anti-aliasing command", 0x0C54, "02 8005", 0xD4, "8005 01 00 " + F25,
         [](N& n)
         {
             // The reply's two flag bytes differ on purpose: 01 is the apply flag and the 00 after
             // it is the manual bandwidth flag, so the text has 0 before 1. The descriptor 0x8005
             // prints as 32773. The call takes a list of fields and returns one filter for each,
             // here a single one.
             const vexa::LowPassFilterConfig f = n.getLowPassFilterSettings({0x8005}).at(0);
             return text(f.dataDescriptor, f.manualBandwidthConfig, f.applyLowPassFilter, f.cutoffFrequency);
         },
         "32773 0 1 25"},
        {"sensor", "sensor range set", 0x0C52, "01 01 03", 0, "", set([](N& n) { n.setSensorRange(1, 3); }), ""},
        {"sensor", "sensor range get, type without ranges", 0x0C52, "02 01", 0xD2, "01 03",
         [](N& n) { return text(n.getSensorRange(1).range); },
         "error: Sensor Range Type (1) not supported on this device."},
        {"sensor", "uint8 setting", 0x0C34, "02", 0x92, "03",
         [](N& n) { return text(int(n.getUint8Setting(0x0C34).at(0))); }, "3"},
        {"sensor", "uint8 setting with specifier", 0x0C60, "02 02", 0x88, "02 01",
         [](N& n)
         {
             // The specifier 2 follows the selector in the request and is echoed in the reply. The
             // returned bytes keep the echo, so the value itself is at index 1.
             const std::vector<uint8_t> bytes = n.getUint8SettingFor(0x0C60, {2});
             return text(int(bytes.at(0)), int(bytes.at(1)));
         },
         "2 1"},
        {"sensor", "uint16 setting", 0x0D41, "02", 0xB0, "0102",
         [](N& n) { return text(n.getUint16Setting(0x0D41).at(0)); }, "258"},

        // Estimation filter control, mounting and noise.
        {"filter", "vector list set", 0x0D1C, "01 " + F1 + F2 + F3 + F4 + F5 + F6, 0, "",
         set(
             [](N& n) {
                 // The two vectors go out back to back as six floats, with no count between the
                 // selector and the first of them.
                 n.setGeometricVector(0x0D1C, {v123, GeometricVector(4, 5, 6)});
             }),
         ""},
        {"filter", "matrix list set", 0x0D2C, "01 " + NINE, 0, "",
         set([](N& n) { n.setMatrix3x3Setting(0x0D2C, {m19}); }), ""},
        {"filter", "float list set", 0x0D29, "01 " + F2, 0, "", set([](N& n) { n.setFloatSetting(0x0D29, {2.0f}); }),
         ""},
        {"filter", "reset", 0x0D01, "", 0, "", set([](N& n) { n.resetFilter(); }), ""},
        {"filter", "initial attitude", 0x0D02, F1 + F2 + F3, 0, "",
         set([](N& n) { n.setInitialAttitude(EulerAngles(1, 2, 3)); }), ""},
        {"filter", "initial heading", 0x0D03, FH, 0, "", set([](N& n) { n.setInitialHeading(0.5f); }), ""},
        {"filter", "run", 0x0D05, "", 0, "", set([](N& n) { n.runEstimationFilter(); }), ""},
        {"filter", "tare, third axis only", 0x0D21, "01 04", 0, "",
         set(
             [](N& n) {
                 // Each axis is one bit, the first axis the lowest: false, false, true gives 4.
                 // This row fixes the bit order, which the row with all axes (1 + 2 + 4 = 7)
                 // cannot show.
                 n.tareOrientation({false, false, true});
             }),
         ""},
        {"filter", "tare, all axes", 0x0D21, "01 07", 0, "",
         set(
             [](N& n) {
                 n.tareOrientation({true, true, true});
             }),
         ""},
        {"filter", "auto-initialisation set", 0x0D19, "01 01", 0, "", set([](N& n) { n.setAutoInitialization(true); }),
         ""},
        {"filter", "auto-initialisation get", 0x0D19, "02", 0x88, "01",
         [](N& n) { return text(n.getAutoInitialization()); }, "1"},
        {"filter", "auto-initialisation get, byte 2", 0x0D19, "02", 0x88, "02",
         [](N& n) { return text(n.getAutoInitialization()); }, "0"},
        {"filter", "altitude aiding set", 0x0D47, "01 00", 0, "", set([](N& n) { n.setAltitudeAidingControl(false); }),
         ""},
        {"filter", "altitude aiding get", 0x0D47, "02", 0xB7, "01",
         [](N& n) { return text(n.getAltitudeAidingControl()); }, "1"},
        {"filter", "pitch/roll aiding set", 0x0D4B, "01 01", 0, "",
         set([](N& n) { n.setPitchRollAidingControl(true); }), ""},
        {"filter", "pitch/roll aiding get", 0x0D4B, "02", 0xBB, "00",
         [](N& n) { return text(n.getPitchRollAidingControl()); }, "0"},
        {"filter", "zero velocity set", 0x0D1E, "01 01 " + FH, 0, "",
         set(
             [](N& n) {
                 n.setVelocityZuptControl({true, 0.5f});
             }),
         ""},
        {"filter", "zero velocity get, enable byte 2", 0x0D1E, "02", 0x8D, "02 " + FH,
         [](N& n)
         {
             // Enable byte 02 must read as not enabled here, and the auto-initialisation row
             // expects the same. Coning and sculling differs: there the reply 02 reads as enabled.
             // The threshold is read whatever the enable byte says.
             const vexa::ZuptSettings z = n.getVelocityZuptControl();
             return text(z.enabled, z.threshold);
         },
         "0 0.5"},
        {"filter", "zero angular rate set", 0x0D20, "01 00 " + FQ, 0, "",
         set(
             [](N& n) {
                 n.setAngularRateZuptControl({false, 0.25f});
             }),
         ""},
        {"filter", "zero angular rate get", 0x0D20, "02", 0x8E, "01 " + FQ,
         [](N& n)
         {
             const vexa::ZuptSettings z = n.getAngularRateZuptControl();
             return text(z.enabled, z.threshold);
         },
         "1 0.25"},
        {"filter", "vehicle dynamics set", 0x0D10, "01 02", 0, "", set([](N& n) { n.setVehicleDynamicsMode(2); }), ""},
        {"filter", "vehicle dynamics get", 0x0D10, "02", 0x80, "03",
         [](N& n) { return text(int(n.getVehicleDynamicsMode())); }, "3"},
        {"filter", "estimation control set", 0x0D14, "01 0005", 0, "",
         set([](N& n) { n.setEstimationControlFlags(vexa::EstimationControlOptions(5)); }), ""},
        {"filter", "estimation control get", 0x0D14, "02", 0x84, "0042",
         [](N& n) { return text(n.getEstimationControlFlags().asFlags()); }, "66"},
        {"filter", "heading update set", 0x0D18, "01 03", 0, "",
         set([](N& n) { n.setHeadingUpdateControl(vexa::HeadingUpdateOptions(uint8_t(3))); }), ""},
        {"filter", "heading update get", 0x0D18, "02", 0x87, "05",
         [](N& n) { return text(int(n.getHeadingUpdateControl().asOptionId())); }, "5"},
        {"filter", "initialization set", 0x0D52, "01 00 00 00 " + zeros(36) + " 02", 0, "",
         set([](N& n) { n.setFilterInitializationConfig({}); }), ""},
        {"filter", "initialization get", 0x0D52, "02", 0xD2, "00 00 02 " + zeros(36) + " 02",
         [](N& n)
         {
             // The first two reply bytes are 0 and yet autoInitialize must be true, so that flag
             // is not a plain copy of a non-zero byte. The third byte, 02, is the alignment
             // method. The frame is the last byte, after 36 bytes of initial values, so a wrong
             // size for that block would misplace it.
             const vexa::FilterInitializationConfiguration c = n.getFilterInitializationConfig();
             return text(c.autoInitialize, int(c.autoHeadingAlignmentMethod), c.referenceFrame);
         },
         "1 2 2"},
        {"filter", "rotation Euler set", 0x0D11, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setSensorToVehicleRotationEuler(EulerAngles(1, 2, 3)); }), ""},
        {"filter", "rotation Euler get", 0x0D11, "02", 0x81, F1 + F2 + F3,
         [](N& n) { return text(n.getSensorToVehicleRotationEuler()); }, "1 2 3"},
        {"filter", "rotation matrix set", 0x0D4E, "01 " + NINE, 0, "",
         set([](N& n) { n.setSensorToVehicleRotationDcm(m19); }), ""},
        {"filter", "rotation matrix get", 0x0D4E, "02", 0xBE, NINE,
         [](N& n) { return text(n.getSensorToVehicleRotationDcm()); }, "1 2 3 4 5 6 7 8 9"},
        {"filter", "rotation quaternion get", 0x0D4F, "02", 0xBF, F1 + FH + FQ + FE,
         [](N& n) { return text(n.getSensorToVehicleRotationQuaternion()); }, "1 0.5 0.25 0.125"},
        {"filter", "transform Euler set", 0x0C31, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setSensorToVehicleTransformEuler(EulerAngles(1, 2, 3)); }), ""},
        {"filter", "transform Euler get, roll pitch yaw", 0x0C31, "02", 0xB1, F3 + F2 + F1,
         [](N& n) { return text(n.getSensorToVehicleTransformEuler()); }, "3 2 1"},
        {"filter", "transform matrix set", 0x0C33, "01 " + NINE, 0, "",
         set([](N& n) { n.setSensorToVehicleTransformDcm(m19); }), ""},
        {"filter", "transform matrix get", 0x0C33, "02", 0xB3, NINE,
         [](N& n) { return text(n.getSensorToVehicleTransformDcm()); }, "1 2 3 4 5 6 7 8 9"},
        {"filter", "transform quaternion get", 0x0C32, "02", 0xB2, F1 + FH + FQ + FE,
         [](N& n) { return text(n.getSensorToVehicleTransformQuaternion()); }, "1 0.5 0.25 0.125"},
        {"filter", "vehicle offset set", 0x0D12, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setSensorToVehicleOffset(v123); }), ""},
        {"filter", "vehicle offset get", 0x0D12, "02", 0x82, F4 + F5 + F6,
         [](N& n) { return text(n.getSensorToVehicleOffset()); }, "4 5 6"},
        {"filter", "antenna offset set", 0x0D13, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setAntennaOffset(v123); }), ""},
        {"filter", "antenna offset get", 0x0D13, "02", 0x83, F7 + F8 + F9,
         [](N& n) { return text(n.getAntennaOffset()); }, "7 8 9"},
        {"filter", "accel noise set, exactly three floats", 0x0D1A, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setAccelNoiseStandardDeviation(v123); }), ""},
        {"filter", "accel noise get", 0x0D1A, "02", 0x89, F1 + F2 + F3,
         [](N& n) { return text(n.getAccelNoiseStandardDeviation()); }, "1 2 3"},
        {"filter", "accel noise get, short reply", 0x0D1A, "02", 0x89, F1 + F2,
         [](N& n) { return text(n.getAccelNoiseStandardDeviation()); },
         "error: The AccelerometerNoiseStandardDeviation reply holds fewer values than expected."},
        {"filter", "gyro noise set", 0x0D1B, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setGyroNoiseStandardDeviation(v123); }), ""},
        {"filter", "gyro noise get", 0x0D1B, "02", 0x8A, F4 + F5 + F6,
         [](N& n) { return text(n.getGyroNoiseStandardDeviation()); }, "4 5 6"},
        {"filter", "accel bias model get, two vectors", 0x0D1C, "02", 0x8B, F1 + F2 + F3 + F4 + F5 + F6,
         [](N& n)
         {
             // The six floats are cut into vectors of three in reply order. at() throws if the
             // second vector is absent, and the test loop then reports the exception text instead
             // of a value.
             const std::vector<GeometricVector> v = n.getAccelBiasModelParams();
             return text(v.at(0)) + " | " + text(v.at(1));
         },
         "1 2 3 | 4 5 6"},
        {"filter", "gyro bias model get", 0x0D1D, "02", 0x8C, F6 + F5 + F4 + F3 + F2 + F1,
         [](N& n) { return text(n.getGyroBiasModelParams().at(1)); }, "3 2 1"},
        {"filter", "gravity noise set", 0x0D28, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setGravNoiseStandardDeviation(v123); }), ""},
        {"filter", "gravity noise get", 0x0D28, "02", 0x93, F1 + F2 + F3,
         [](N& n) { return text(n.getGravNoiseStandardDeviation()); }, "1 2 3"},
        {"filter", "pressure altitude noise set", 0x0D29, "01 " + FH, 0, "",
         set([](N& n) { n.setPressureAltNoiseStandardDeviation(0.5f); }), ""},
        {"filter", "pressure altitude noise get", 0x0D29, "02", 0x94, FQ,
         [](N& n) { return text(n.getPressureAltNoiseStandardDeviation()); }, "0.25"},
        {"filter", "hard iron process noise set", 0x0D2B, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setHardIronOffsetProcessNoise(v123); }), ""},
        {"filter", "hard iron process noise get", 0x0D2B, "02", 0x96, F1 + F2 + F3,
         [](N& n) { return text(n.getHardIronOffsetProcessNoise()); }, "1 2 3"},
        {"filter", "soft iron process noise set", 0x0D2C, "01 " + NINE, 0, "",
         set([](N& n) { n.setSoftIronMatrixProcessNoise(m19); }), ""},
        {"filter", "soft iron process noise get", 0x0D2C, "02", 0x97, NINE,
         [](N& n) { return text(n.getSoftIronMatrixProcessNoise()); }, "1 2 3 4 5 6 7 8 9"},
        {"filter", "mag noise set", 0x0D42, "01 " + F1 + F2 + F3, 0, "",
         set([](N& n) { n.setMagNoiseStandardDeviation(v123); }), ""},
        {"filter", "mag noise get", 0x0D42, "02", 0xB1, F1 + F2 + F3,
         [](N& n) { return text(n.getMagNoiseStandardDeviation()); }, "1 2 3"},

        // Estimation filter aiding and reference settings.
        {"aiding", "gravity adaptive set, fixed", 0x0D44, "01 01 " + F1 + F2 + F3 + F4 + FH + FQ, 0, "",
         set([fixedAdaptive](N& n) { n.setGravityErrorAdaptiveMeasurement(fixedAdaptive); }), ""},
        {"aiding", "magnitude adaptive set, disabled", 0x0D45, "01 00", 0, "",
         set([disabledAdaptive](N& n) { n.setMagnetometerErrorAdaptiveMeasurement(disabledAdaptive); }), ""},
        {"aiding", "dip angle adaptive set, without the lows", 0x0D46, "01 01 " + F1 + F3 + FH + FQ, 0, "",
         set([fixedAdaptive](N& n) { n.setMagDipAngleErrorAdaptiveMeasurement(fixedAdaptive); }), ""},
        {"aiding", "adaptive get", 0x0D44, "02", 0xB3, "02 " + F1 + F2 + F3 + F4 + FH + FQ,
         [](N& n) { return text(n.getAdaptiveMeasurement(0x0D44)); }, "2 1 2 3 4 0.5 0.25"},
        {"aiding", "declination set", 0x0D43, "01 03 " + FH, 0, "",
         set(
             [](N& n) {
                 n.setDeclinationSource({3, 0.5f});
             }),
         ""},
        {"aiding", "declination get", 0x0D43, "02", 0xB2, "02 " + F1,
         [](N& n) { return text(n.getDeclinationSource()); }, "2 1"},
        {"aiding", "inclination set", 0x0D4C, "01 01 " + F0, 0, "",
         set(
             [](N& n) {
                 // The value is sent even when it is 0.0: the source byte is followed by four zero
                 // bytes, so the write has the same length for each source tried here.
                 n.setInclinationSource({1, 0.0f});
             }),
         ""},
        {"aiding", "inclination get", 0x0D4C, "02", 0xBC, "03 " + FQ,
         [](N& n) { return text(n.getInclinationSource()); }, "3 0.25"},
        {"aiding", "field magnitude set", 0x0D4D, "01 03 " + F2, 0, "",
         set(
             [](N& n) {
                 n.setMagneticFieldMagnitudeSource({3, 2.0f});
             }),
         ""},
        {"aiding", "field magnitude get", 0x0D4D, "02", 0xBD, "02 " + F0,
         [](N& n) { return text(n.getMagneticFieldMagnitudeSource()); }, "2 0"},
        {"aiding", "fixed reference position set", 0x0D26, "01 01 " + D1 + D2 + D3, 0, "",
         set([fixedPosition](N& n) { n.setFixedReferencePosition(fixedPosition); }), ""},
        {"aiding", "fixed reference position get", 0x0D26, "02", 0x90, "01 " + D1 + D2 + D3,
         [](N& n)
         {
             // The frame is printed although the reply has only the enable byte and the three
             // doubles, which pins the frame the node reports for this position.
             const vexa::FixedReferencePosition p = n.getFixedReferencePosition();
             return text(p.enabled, p.position.x, p.position.y, p.position.z, p.position.referenceFrame);
         },
         "1 1 2 3 2"},
        {"aiding", "adaptive filter options set", 0x0D53, "01 02 012C", 0, "",
         set(
             [](N& n) {
                 // The level is one byte and the time limit two: 300 is sent as 012C, and the
                 // reply 0064 in the next row reads as 100.
                 n.setAdaptiveFilterOptions({2, 300});
             }),
         ""},
        {"aiding", "adaptive filter options get", 0x0D53, "02", 0xD3, "03 0064",
         [](N& n)
         {
             const vexa::AdaptiveFilterOptions o = n.getAdaptiveFilterOptions();
             return text(int(o.level), o.timeLimit);
         },
         "3 100"},
        {"aiding", "vertical gyro set", 0x0D62, "01 01", 0, "", set([](N& n) { n.setVerticalGyroConstraint(true); }),
         ""},
        {"aiding", "vertical gyro get", 0x0D62, "02", 0xE2, "01",
         [](N& n) { return text(n.getVerticalGyroConstraint()); }, "1"},
        {"aiding", "wheeled vehicle set", 0x0D63, "01 00", 0, "",
         set([](N& n) { n.setWheeledVehicleConstraint(false); }), ""},
        {"aiding", "wheeled vehicle get", 0x0D63, "02", 0xE3, "00",
         [](N& n) { return text(n.getWheeledVehicleConstraint()); }, "0"},
        {"aiding", "aiding source 8 enabled, two-byte specifier", 0x0D50, "02 0008", 0xD0, "0008 01",
         [](N& n) { return text(n.getAidingMeasurementEnabled(8)); }, "1"},
        {"aiding", "aiding source disable", 0x0D50, "01 0002 00", 0, "",
         set([](N& n) { n.enableDisableAidingMeasurement(2, false); }), ""},
        {"aiding", "relative reference set, automatic sends source 0", 0x0D55, "01 00 01 " + D1 + D2 + D3, 0, "",
         set([automaticEcef](N& n) { n.setRelativePositionReference(automaticEcef); }), ""},
        {"aiding", "relative reference get, source 1 is manual", 0x0D55, "02", 0xD5, "01 02 " + D1 + D2 + D3,
         [](N& n)
         {
             // The source byte 01 must read as automatic 0, and the frame byte 02 is passed on
             // unchanged. The coordinates arrive as doubles.
             const vexa::RelativePositionReference r = n.getRelativePositionReference();
             return text(r.automatic, r.referenceFrame, r.position[0], r.position[1], r.position[2]);
         },
         "0 2 1 2 3"},
        {"aiding", "lever arm set", 0x0D56, "01 01 " + F1 + F2 + F3, 0, "",
         set(
             [](N& n) {
                 // The reference code 7 must not reach the device: the byte after the selector is
                 // the specifier 01, and the three floats end the data.
                 n.setLeverArmReferenceOffset({1, 2, 3, 7});
             }),
         ""},
        {"aiding", "lever arm get, specifier 1", 0x0D56, "02 01", 0xD6, "01 " + F4 + F5 + F6,
         [](N& n) { return text(n.getLeverArmReferenceOffset()); }, "4 5 6 1"},
        {"aiding", "speed offset set", 0x0D61, "01 01 " + F1 + F2 + F3, 0, "",
         set(
             [](N& n) {
                 n.setSpeedMeasurementOffset({1, 2, 3, 1});
             }),
         ""},
        {"aiding", "speed offset get", 0x0D61, "02 01", 0xE1, "01 " + F1 + F2 + F3,
         [](N& n) { return text(n.getSpeedMeasurementOffset()); }, "1 2 3 1"},
        {"aiding", "multi-antenna get, receiver specifier", 0x0D54, "02 02", 0xD4, "02 " + F1 + F2 + F3,
         [](N& n) { return text(n.getMultiAntennaOffset(2)); }, "1 2 3 1"},
        {"aiding", "multi-antenna set", 0x0D54, "01 02 " + F1 + F2 + F3, 0, "",
         set(
             [](N& n) {
                 // The receiver number, 2, is the specifier byte. The fourth value of the offset
                 // has no byte in the packet, just as the get row's trailing 1 has none in the
                 // reply.
                 n.setMultiAntennaOffset(2, {1, 2, 3, 1});
             }),
         ""},
        {"aiding", "antenna calibration set, enable byte 1", 0x0D64, "01 01 " + FH, 0, "",
         set(
             [](N& n) {
                 n.setGnssAntennaCalControl({true, 0.5f});
             }),
         ""},
        {"aiding", "antenna calibration get", 0x0D64, "02", 0xE4, "01 " + FQ,
         [](N& n)
         {
             const vexa::AntennaCalibration c = n.getGnssAntennaCalControl();
             return text(c.enabled, c.maximumOffset);
         },
         "1 0.25"},

        // GNSS settings and aiding frames.
        {"gnss", "constellations set", 0x0C21, "01 0014 01 00 01 04 10 0001", 0, "",
         set([constellations](N& n) { n.setGnssConstellationSettings(constellations); }), ""},
        {"gnss", "constellations get", 0x0C21, "02", 0xA0, "0020 0014 01 00 01 04 10 0001",
         [](N& n)
         {
             // The reply begins with the supported channel count, 0020 or 32, which the write does
             // not have; the rest has the layout of the write. The count byte 01 says that one
             // constellation follows.
             const vexa::ConstellationSettingsData d = n.getGnssConstellationSettings();
             const auto& c = d.constellations.at(0);
             return text(d.supportedChannels, d.maxChannelsToUse, int(c.constellationId), c.enabled,
                         int(c.reservedChannels), int(c.maxChannels), c.option);
         },
         "32 20 0 1 4 16 1"},
        {"gnss", "SBAS set", 0x0C22, "01 01 0005 02 0083 0085", 0, "", set([sbas](N& n) { n.setSbasSettings(sbas); }),
         ""},
        {"gnss", "SBAS get", 0x0C22, "02", 0xA1, "01 0005 02 0083 0085",
         [](N& n)
         {
             // Options 0005 must unpack to the first and third flags, the reverse of the set row.
             // Both satellites are read through at(), so a list that comes back too short turns
             // into an error text.
             const vexa::SbasSettingsData d = n.getSbasSettings();
             return text(d.enabled, d.options[0], d.options[1], d.options[2], d.satellitePrns.at(0),
                         d.satellitePrns.at(1));
         },
         "1 1 0 1 131 133"},
        {"gnss", "assisted fix set", 0x0C23, "01 01 FF", 0, "", set([](N& n) { n.setGnssAssistedFixControl(true); }),
         ""},
        {"gnss", "assisted fix get", 0x0C23, "02", 0xA2, "01", [](N& n) { return text(n.getGnssAssistedFixControl()); },
         "1"},
        {"gnss", "assisted fix get, byte 5", 0x0C23, "02", 0xA2, "05",
         [](N& n) { return text(n.getGnssAssistedFixControl()); }, "error: The Inertial command has failed."},
        {"gnss", "GPS time update, seconds", 0x0172, "01 02 00000064", 0, "",
         set([](N& n) { n.sendGpsTimeUpdate(true, 100); }), ""},
        {"gnss", "GNSS source set", 0x0D15, "01 03", 0, "", set([](N& n) { n.setGnssSourceControl(3); }), ""},
        {"gnss", "GNSS source get", 0x0D15, "02", 0x86, "02", [](N& n) { return text(int(n.getGnssSourceControl())); },
         "2"},
        {"gnss", "external GNSS update", 0x0D16, D1 + "0005" + zeros(60), 0, "",
         set([gnssUpdate](N& n) { n.sendExternalGnssUpdate(gnssUpdate); }), ""},
        {"gnss", "signals set", 0x0E02, "01 03 01 02 00 00000000", 0, "",
         set([signals](N& n) { n.setGnssSignalConfig(signals); }), ""},
        {"gnss", "signals get", 0x0E02, "02", 0x82, "03 01 02 00",
         [](N& n)
         {
             // Each signal group is one byte in the order printed. The reply stops after four of
             // them and must still be accepted.
             const vexa::GnssSignalConfiguration c = n.getGnssSignalConfig();
             return text(c.gpsSignals.value, c.glonassSignals.value, c.galileoSignals.value, c.beidouSignals.value);
         },
         "3 1 2 0"},
        {"gnss", "RTK dongle set", 0x0E10, "01 01 00 00 00", 0, "", set([](N& n) { n.setRtkDongleConfig(true); }), ""},
        {"gnss", "RTK dongle get", 0x0E10, "02", 0x90, "01", [](N& n) { return text(n.getRtkDongleConfig()); }, "1"},
        {"gnss", "PPS source set", 0x0C28, "01 03", 0, "", set([](N& n) { n.setPpsSource(3); }), ""},
        {"gnss", "PPS source get", 0x0C28, "02", 0xA8, "04", [](N& n) { return text(int(n.getPpsSource())); }, "4"},
        {"gnss", "aiding frame get, Euler angles from the first three", 0x1301, "02 01 01", 0x81,
         "01 01 01 " + frameReply, [](N& n) { return text(n.getAidingFrameConfig(1, 1)); },
         "1 1 2 3 4 1 | 0.5 0.25 0.125"},
        {"gnss", "aiding frame get, quaternion from the last four", 0x1301, "02 01 02", 0x81, "01 02 00 " + frameReply,
         [](N& n) { return text(n.getAidingFrameConfig(1, 2)); }, "0 1 2 3 4 2 | 0.5 0.25 0.125 9"},
        {"gnss", "aiding frame get, nine values", 0x1301, "02 01 02", 0x81, "01 02 00 " + F1 + F2 + F3 + FH + FQ + FE,
         [](N& n) { return text(n.getAidingFrameConfig(1, 2)); },
         "error: The AidingMeasurementReferenceFrameConfig reply holds fewer values than expected."},
        {"gnss", "aiding frame set, Euler angles and a 0.0", 0x1301, "01 03 01 00 " + F1 + F2 + F3 + FH + FQ + FE + F0,
         0, "", set([eulerFrame](N& n) { n.setAidingFrameConfig(3, eulerFrame); }), ""},
        {"gnss", "aiding frame set, quaternion", 0x1301, "01 03 02 01 " + F1 + F2 + F3 + F1 + FH + FQ + FE, 0, "",
         set([quaternionFrame](N& n) { n.setAidingFrameConfig(3, quaternionFrame); }), ""},
        {"gnss", "aiding response mode set", 0x131F, "01 01", 0, "",
         set([](N& n) { n.setAidingMeasurementResponseMode(1); }), ""},
        {"gnss", "aiding response mode get", 0x131F, "02", 0x9F, "02",
         [](N& n) { return text(int(n.getAidingMeasurementResponseMode())); }, "2"},
        {"gnss", "aiding position, LLH", 0x1322, aidingHeader + D1 + D2 + D3 + FH + FQ + FE + "FFFF", 0, "",
         set([](N& n) { n.sendAidingPosition(position(2)); }), ""},
        {"gnss", "aiding position, ECEF", 0x1321, aidingHeader + D1 + D2 + D3 + FH + FQ + FE + "FFFF", 0, "",
         set([](N& n) { n.sendAidingPosition(position(1)); }), ""},
        {"gnss", "aiding height", 0x1323, aidingHeader + F2 + FH + "FFFF", 0, "",
         set(
             [](N& n)
             {
                 // A height is sent as a single, not as a double like the coordinates of a
                 // position: 2.0 is 40000000, followed by the uncertainty. The two bytes FFFF that
                 // close the data come from the input's defaults, as in the other aiding rows.
                 vexa::AidingMeasurementHeight height;
                 height.height = 2;
                 height.uncertainty = 0.5f;
                 n.sendAidingHeight(height);
             }),
         ""},
        {"gnss", "aiding velocity, ECEF", 0x1328, aidingHeader + F1 + F2 + F3 + FH + FQ + FE + "FFFF", 0, "",
         set([](N& n) { n.sendAidingVelocity(velocity(1)); }), ""},
        {"gnss", "aiding velocity, NED", 0x1329, aidingHeader + F1 + F2 + F3 + FH + FQ + FE + "FFFF", 0, "",
         set([](N& n) { n.sendAidingVelocity(velocity(2)); }), ""},
        {"gnss", "aiding velocity, body frame", 0x132A, aidingHeader + F1 + F2 + F3 + FH + FQ + FE + "FFFF", 0, "",
         set([](N& n) { n.sendAidingVelocity(velocity(4)); }), ""},
        {"gnss", "aiding heading", 0x1331, aidingHeader + F1 + FQ + "FFFF", 0, "",
         set(
             [](N& n)
             {
                 vexa::AidingMeasurementHeading heading;
                 heading.heading = 1;
                 heading.uncertainty = 0.25f;
                 n.sendAidingHeading(heading);
             }),
         ""},
        {"gnss", "aiding magnetic field", 0x1332, aidingHeader + F1 + F2 + F3 + FH + FQ + FE + "FFFF", 0, "",
         set(
             [](N& n)
             {
                 vexa::AidingMeasurementMagneticField field;
                 field.field = {1, 2, 3};
                 field.uncertainty = {0.5f, 0.25f, 0.125f};
                 n.sendAidingMagneticField(field);
             }),
         ""},
        {"gnss", "aiding pressure", 0x1333, aidingHeader + F9 + FE + "FFFF", 0, "",
         set(
             [](N& n)
             {
                 vexa::AidingMeasurementPressure pressure;
                 pressure.pressure = 9;
                 pressure.uncertainty = 0.125f;
                 n.sendAidingPressure(pressure);
             }),
         ""},
    };
}

// Every command of the rows, so that the support check passes; 0x0C54 and not 0x0C50.
std::vector<uint16_t> listedCommands()
{
    // Commands with several rows appear several times, in row order. The list is passed to the
    // node as it stands, as the device's supported commands.
    std::vector<uint16_t> ids;
    for (const Row& row : rows())
        ids.push_back(row.command);
    return ids;
}

// A device that reports two accelerometer ranges (ids 1 and 2) and nothing for other sensors.
void reportAccelerometerRanges(CannedLink& link)
{
    // This reply is computed from the request's data, unlike the fixed entries in link.replies,
    // because it has to differ by sensor type. The handler captures nothing, so it may outlive
    // this function.
    link.answers[0x0C53] = [](const vexa::Bytes& data)
    {
        // The reply is sensor type 1, a count of 2, then an id and a single for each range: id 1
        // is 2.0 and id 2 is 4.0.
        if (data == vexa::Bytes{1}) // the query carries the sensor type alone
            return CannedLink::Reply{0xD3, hex("01 02 01 40000000 02 40800000")};
        // A reply with no descriptor and no data but a non-zero third member is a refusal, so
        // other sensor types end up without ranges.
        return CannedLink::Reply{0, {}, 3};
    };
}

// The device reports a range as an id only, and the node looks up its value in the ranges it
// queried. Id 2 is in the reported list and gives 4.0; id 5 is not and must give -1 instead of an
// error, with the id itself kept.
TEST(SettingsSurface, SensorRangeIdsReadAsTheirRangeOrAsMinusOne)
{
    for (const auto& [setting, range] : std::vector<std::pair<std::string, float>>{{"01 02", 4.0f}, {"01 05", -1.0f}})
    {
        // A new link and node for each case, so nothing the node learned about the device's ranges
        // carries over.
        auto link = std::make_shared<CannedLink>();
        CannedGyxNode node(link, vexa::GyxModel("9990-0001"), {0x0C52, 0x0C53});
        reportAccelerometerRanges(*link);
        link->replies[0x0C52] = CannedLink::Reply{0xD2, hex(setting)};
        const vexa::SensorRange read = node.getSensorRange(1);
        EXPECT_EQ(read.range, range) << setting;
        // The second byte of the setting is the range id, here 2 or 5. It must be returned as
        // received even when no range matches it.
        EXPECT_EQ(read.id, hex(setting)[1]);
        EXPECT_EQ(read.sensorType, 1);
    }
}

// Runs the table: each row gets its own link and node, the canned reply is armed before the call,
// and then the value, the command id and the field data are compared.
TEST(SettingsSurface, EachOperationSendsItsFieldDataAndReadsItsReply)
{
    // Collected once outside the loop, because listedCommands() rebuilds the whole table. Every
    // node lists all commands, so no row fails merely because its command is unsupported.
    const std::vector<uint16_t> listed = listedCommands();
    for (const Row& row : rows())
    {
        SCOPED_TRACE(std::string(row.part) + ": " + row.name);
        auto link = std::make_shared<CannedLink>();
        CannedGyxNode node(link, vexa::GyxModel("9990-0001"), listed);
        // With descriptor 0 no reply is registered, and the link is left to its plain
        // acknowledgement.
        if (row.replyDescriptor != 0)
            link->replies[row.command] = CannedLink::Reply{row.replyDescriptor, hex(row.reply)};
        std::string result;
        try
        {
            // An exception is turned into text and compared like a value. Rows that expect a
            // failure thus need no code of their own, and an unexpected one shows its message next
            // to the row's trace.
            result = row.call(node);
        }
        catch (const std::exception& error)
        {
            result = std::string("error: ") + error.what();
        }
        EXPECT_EQ(result, row.result);
        // This has to stop the test: back() on an empty vector is undefined.
        ASSERT_FALSE(link->written.empty());
        // The last packet is the one compared, so an operation may ask the device something else
        // first without breaking its row.
        const vexa::Bytes& packet = link->written.back();
        // Byte 2 is the descriptor set and byte 5 the field descriptor, which together form the
        // command id: 0x0C and 0x37 give 0x0C37.
        EXPECT_EQ((packet[2] << 8) | packet[5], row.command);
        // The expected text is parsed and printed again so that its spacing matches: "01 8005" and
        // "01 80 05" compare equal. This check also holds for rows that end in an error, since
        // their request was sent before the reply was judged.
        EXPECT_EQ(toHex(node.lastFieldData()), toHex(hex(row.sent)));
    }
}

// Frame 3 belongs to neither command family: positions take 1 and 2, velocities 1, 2 and 4. All
// the aiding commands are listed as supported, so the refusal can only come from the frame, and it
// must come before anything is written to the link.
TEST(SettingsSurface, PositionAndVelocityInAnotherFrameAreRefusedBeforeSending)
{
    auto link = std::make_shared<CannedLink>();
    CannedGyxNode node(link, vexa::GyxModel("9990-0001"), listedCommands());
    EXPECT_EQ(errorOf([&] { node.sendAidingPosition(position(3)); }), "The specified reference frame is not supported");
    EXPECT_EQ(errorOf([&] { node.sendAidingVelocity(velocity(3)); }), "The specified reference frame is not supported");
    EXPECT_TRUE(link->written.empty());
}

// Builds a complete command packet. The field data starts at the function selector; an empty
// string gives a command with no data at all.
vexa::ByteStream settingPacket(uint16_t id, const std::string& fieldData)
{
    return vexa::GyxPacketBuilder::buildCommand(id, stream(fieldData));
}

// A replayed document holds nothing but the writes an export makes; anything else marks its record and
// sends none of it.
TEST(SettingsSurface, ReplaySendsOnlyWhatAnExportMakes)
{
    const vexa::ByteStream mode = settingPacket(0x0D10, "01 02");
    // The first field alone would be an acceptable write for the record 0x0D10, so this packet is
    // only refused if the node also looks for what follows the first field.
    vexa::ByteStream twoFields = vexa::GyxPacketBuilder::buildPacket(
        0x0D, {vexa::GyxDataField(0x0D10, stream("01 02")), vexa::GyxDataField(0x0D01, vexa::ByteStream())});
    // The record is the id the document claims, while the packets carry ids and selectors of their
    // own; the node must compare the two. When sent is false, no packet of the record may go out.
    struct Case
    {
        const char* name;
        uint16_t record;
        std::vector<vexa::ByteStream> packets;
        bool sent;
    };
    // Beyond the two good writes, each case breaks one rule: a single field per packet, the same
    // id as the record, selector 01, and a command that really is a setting. The last case has a
    // good packet first, which must be held back because of the second.
    const std::vector<Case> cases{
        {"an exported write", 0x0D10, {mode}, true},
        {"a generic setting", 0x0D53, {settingPacket(0x0D53, "01 02 0010")}, true},
        {"two fields in one packet", 0x0D10, {twoFields}, false},
        {"another command under the id", 0x0D10, {settingPacket(0x0D01, "")}, false},
        {"set to idle under the id", 0x0D10, {settingPacket(0x0102, "")}, false},
        {"a read", 0x0D10, {settingPacket(0x0D10, "02")}, false},
        {"a save", 0x0D53, {settingPacket(0x0D53, "03")}, false},
        {"a command that is no setting", 0x017E, {settingPacket(0x017E, "01")}, false},
        {"a filter reset", 0x0D01, {settingPacket(0x0D01, "01")}, false},
        {"a good packet and a bad one", 0x0D10, {mode, settingPacket(0x0D10, "05 02")}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto link = std::make_shared<CannedLink>();
        // All ids used in the cases are listed as supported, so a refusal is due to the packet and
        // not to an unknown command.
        CannedGyxNode node(link, vexa::GyxModel("9990-0001"), {0x0D10, 0x0D53, 0x0D01, 0x0102, 0x017E});
        // The constructor takes one packet, so the record is made with an empty one and its list
        // is then replaced by the case's packets.
        std::vector<vexa::SettingCommandBytes> document{vexa::SettingCommandBytes(c.record, vexa::ByteStream())};
        document[0].commands = c.packets;
        // The document is changed in place: the call reports a refused record through sendFailed
        // and does not throw, so later records can still be sent.
        node.sendCommandBytes(document);
        EXPECT_EQ(document[0].sendFailed, !c.sent);
        // Counts packets on the link, not records. For the mixed case the count must be 0 and not
        // 1, which requires checking the whole record before its first packet is written.
        EXPECT_EQ(link->written.size(), c.sent ? c.packets.size() : 0u);
    }
}

// A new baud rate can cut the connection the replay runs over, so these writes must wait until the
// other settings are through. The others keep their document order (0x0D10, 0x0C37); then comes
// 0x0109, and last 0x0C40, although it stands first in the document.
TEST(SettingsSurface, ReplaySendsTheBaudRatesLast)
{
    auto link = std::make_shared<CannedLink>();
    CannedGyxNode node(link, vexa::GyxModel("9990-0001"), {0x0109, 0x0C40, 0x0D10, 0x0C37});
    // In the 0x0109 record the byte 12 after the selector names the port, and the rate is a
    // four-byte integer. The 0x0C40 record has no port byte; sent through 0x0109 it gains 01 for
    // the main port.
    std::vector<vexa::SettingCommandBytes> document{
        {0x0C40, settingPacket(0x0C40, "01 000E1000")}, // 921,600 on the port of the link
        {0x0D10, settingPacket(0x0D10, "01 02")},
        {0x0109, settingPacket(0x0109, "01 12 00038400")}, // 230,400 on UART 2
        {0x0C37, settingPacket(0x0C37, "01 " + F1 + F2 + F3)},
    };
    node.sendCommandBytes(document);
    // Each packet is shown as its descriptor set, a colon, then the field descriptor and data. The
    // two length bytes at 3 and 4 and the two checksum bytes at the end are left out.
    std::vector<std::string> written;
    for (const vexa::Bytes& packet : link->written)
        written.push_back(toHex(vexa::Bytes(packet.begin() + 2, packet.begin() + 3)) + ":" +
                          toHex(vexa::Bytes(packet.begin() + 5, packet.end() - 2)));
    // The node sets every baud rate through 0x0109 when the device lists it.
    EXPECT_EQ(written, (std::vector<std::string>{"0D:10 01 02", "0C:37 01 3F 80 00 00 40 00 00 00 40 40 00 00",
                                                 "01:09 01 12 00 03 84 00", "01:09 01 01 00 0E 10 00"}));
    // Rewriting 0x0C40 as 0x0109 must still count as success for the original record.
    for (const vexa::SettingCommandBytes& setting : document)
        EXPECT_FALSE(setting.sendFailed) << setting.commandId;
}

// A device whose event support, receivers and sensor ranges are fixed: three trigger and two action
// instances, receivers 1 and 2, accelerometer and gyroscope ranges.
class InstanceDevice : public CannedGyxNode
{
public:
    using CannedGyxNode::CannedGyxNode;

    // Every query other than the trigger one gets 2. The two counts differ so that a setting that
    // uses the wrong one yields the wrong number of instances: 0x0C2E must give 01 to 03 and
    // 0x0C2F only 01 and 02.
    vexa::EventSupportInfo getEventSupportInfo(vexa::EventSupportInfo::Query query) override
    {
        vexa::EventSupportInfo info;
        info.maxInstances = query == vexa::EventSupportInfo::TRIGGERS ? 3 : 2;
        return info;
    }
    // The receiver ids 1 and 2 are what the antenna offset command 0x0D54 must list as its
    // instances.
    vexa::GnssReceivers getGnssReceiverInfo() override
    {
        return {vexa::GnssReceiverInfo(1, 0x91, "A, 1.0"), vexa::GnssReceiverInfo(2, 0x92, "B, 1.0")};
    }
    // Keyed by sensor type, with one range each. Only the keys matter for the parameter sets:
    // types 1 and 2 become "0C52:01 | 0C52:02".
    vexa::SupportedSensorRanges getSupportedSensorRanges() override
    {
        return {{1, {vexa::SensorRange{1, 2.0f, 1}}}, {2, {vexa::SensorRange{2, 250.0f, 1}}}};
    }
};

// "id:values" per pair, a uint16 as four hex digits and anything else as two.
std::string pairsText(const std::vector<GyxNode_Impl::CommandParameterSet>& sets)
{
    // Sets are joined by " | ", and the values of one set run together: frame 1 with format 2
    // under 0x1301 gives "1301:0102". A command without parameters keeps its colon, as in "0C35:".
    std::string out;
    for (const auto& [id, values] : sets)
    {
        // Four hex digits, the colon and the terminator take six characters, so eight are enough
        // for a 16-bit id.
        char head[8];
        std::snprintf(head, sizeof head, "%04X:", id);
        out += (out.empty() ? "" : " | ") + std::string(head);
        for (const vexa::Value& value : values)
        {
            char digits[8];
            // The digit count shows how the value is stored, so a parameter of the wrong width
            // fails the comparison: all instances are "00" for 0x0C50 but "0000" for 0x0C54, whose
            // descriptors are two bytes.
            if (value.storedAs() == vexa::valueType_uint16)
                std::snprintf(digits, sizeof digits, "%04X", value.as_uint16());
            else
                std::snprintf(digits, sizeof digits, "%02X", value.as_uint8());
            out += digits;
        }
    }
    return out;
}

std::string pairText(uint16_t id, vexa::GyxValues values)
{
    // Runs a single pair through pairsText, so that lists built by hand are formatted exactly like
    // those of the node.
    return pairsText(std::vector<GyxNode_Impl::CommandParameterSet>{{id, std::move(values)}});
}

// Checks which parameters a command is given for each of its instances. The same list serves reads
// and saves, except that a newer device can save all instances of many settings with one wildcard.
// The answer depends on the listed descriptors, the fixed values of InstanceDevice and the model's
// feature tables.
TEST(SettingsSurface, CommandParameterSetsFollowTheInstancesOfEachSetting)
{
    // The last three entries are data fields, not commands. They supply instances: sets 0x80 and
    // 0x82 for the stream commands, the full ids for 0x0C54, and the low bytes 04 and 05 for
    // 0x0C50, which covers set 0x80 alone and so leaves out 0x820D.
    const std::vector<uint16_t> listed{0x0109, 0x0C0F, 0x0C11, 0x0C2B, 0x0C2E, 0x0C2F, 0x0C41,
                                       0x0C50, 0x0C52, 0x0C54, 0x0C60, 0x0C61, 0x0D50, 0x0D54,
                                       0x0D56, 0x0D61, 0x1301, 0x0C35, 0x8004, 0x8005, 0x820D};
    // The older device has one column because saving makes no difference there: it names each
    // instance either way. The newer one needs two, since a save may shrink to a single wildcard.
    struct Case
    {
        uint16_t id;
        std::string legacy;    // a device of generation 5, saving or not
        std::string newer;     // a newer device, not saving
        std::string newerSave; // a newer device, saving
    };
    // Rows whose instances come from the feature tables (ports, pins, aiding sources, frames) are
    // checked against those lists below.
    const std::vector<Case> cases{
        {0x0C0F, "0C0F:80 | 0C0F:82", "0C0F:80 | 0C0F:82", "0C0F:80 | 0C0F:82"},
        {0x0C11, "0C11:01 | 0C11:03", "0C11:80 | 0C11:82", "0C11:00"},
        {0x0C2B, "0C2B:01 | 0C2B:02 | 0C2B:03", "0C2B:01 | 0C2B:02 | 0C2B:03", "0C2B:00"},
        {0x0C2E, "0C2E:01 | 0C2E:02 | 0C2E:03", "0C2E:01 | 0C2E:02 | 0C2E:03", "0C2E:00"},
        {0x0C2F, "0C2F:01 | 0C2F:02", "0C2F:01 | 0C2F:02", "0C2F:00"},
        {0x0C50, "0C50:04 | 0C50:05", "0C50:04 | 0C50:05", "0C50:00"},
        {0x0C52, "0C52:01 | 0C52:02", "0C52:01 | 0C52:02", "0C52:00"},
        {0x0C54, "0C54:8004 | 0C54:8005 | 0C54:820D", "0C54:8004 | 0C54:8005 | 0C54:820D", "0C54:0000"},
        {0x0C60, "0C60:01 | 0C60:02", "0C60:01 | 0C60:02", "0C60:01 | 0C60:02"},
        {0x0C61, "0C61:01 | 0C61:02", "0C61:01 | 0C61:02", "0C61:01 | 0C61:02"},
        {0x0D54, "0D54:01 | 0D54:02", "0D54:01 | 0D54:02", "0D54:01 | 0D54:02"},
        {0x0D56, "0D56:01", "0D56:01", "0D56:01"},
        {0x0D61, "0D61:01", "0D61:01", "0D61:01"},
        {0x0C35, "0C35:", "0C35:", "0C35:"},
    };
    // Each device gets a link of its own; the descriptor list is shared, so differences between
    // the columns come from the model.
    auto device = [&](const vexa::GyxModel& model)
    { return std::make_unique<InstanceDevice>(std::make_shared<CannedLink>(), model, listed); };
    const auto legacy = device(vexa::GyxModel::model_opx_kt5_25);
    const auto newer = device(vexa::GyxModel::model_opx_pw7_gnss_ins);
    // The expected columns rest on this difference between the models: the older one numbers its
    // streams 01 and 03 where the newer one uses the descriptor sets 80 and 82. If the models
    // changed sides, the rows below would fail in confusing ways.
    ASSERT_TRUE(legacy->features().legacyDataStreamControl());
    ASSERT_FALSE(newer->features().legacyDataStreamControl());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // The second argument tells whether the sets are for a save. Both values are tried on the
        // older device against the same text.
        EXPECT_EQ(pairsText(legacy->commandParameterSets({c.id}, true)), c.legacy);
        EXPECT_EQ(pairsText(legacy->commandParameterSets({c.id}, false)), c.legacy);
        EXPECT_EQ(pairsText(newer->commandParameterSets({c.id}, false)), c.newer);
        EXPECT_EQ(pairsText(newer->commandParameterSets({c.id}, true)), c.newerSave);
    }

    // One pair per port (type x 16 + id), pin, aiding source and aiding frame (with the quaternion format).
    vexa::GyxNodeFeatures& features = newer->features();
    // These lists are built from the feature tables in the tables' own order, so the node must
    // keep that order too. Every pair ends with a blank, including the last.
    std::string ports, pins, sources, frames;
    // A USB port has no speed: only the others are read and saved.
    for (const auto& port : features.supportedCommPorts())
        if (port.type != vexa::InertialTypes::CommPortType::USB)
            ports += pairText(0x0109, {vexa::Value(uint8_t(static_cast<unsigned>(port.type) * 16 + port.id))}) + " ";
    for (const auto& pin : features.supportedGpioConfigurations())
        pins += pairText(0x0C41, {vexa::Value(pin.first)}) + " ";
    // Aiding sources are sent as uint16, so the value is converted to that width before it is
    // wrapped; with uint8_t it would print two digits and not match.
    for (auto source : features.supportedAidingMeasurementSources())
        sources += pairText(0x0D50, {vexa::Value(static_cast<uint16_t>(source))}) + " ";
    // Frames are numbered from 1, so the count itself is included. Reading a frame takes two
    // parameters, its number and the rotation format.
    for (unsigned frame = 1; frame <= features.aidingFrameCount(); ++frame)
        frames += pairText(0x1301, {vexa::Value(uint8_t(frame)), vexa::Value(uint8_t(2))}) + " ";
    // Brings the output of pairsText into the form of the lists above: "A | B" becomes "A B " with
    // a blank at the end. Each replacement removes one bar, so the loop ends.
    auto spaced = [](std::string text)
    {
        for (std::size_t at; (at = text.find(" | ")) != std::string::npos;)
            text.replace(at, 3, " ");
        return text + " ";
    };
    // The port speeds are compared for a save on the newer device: even then each port is named,
    // with no wildcard.
    EXPECT_EQ(spaced(pairsText(newer->commandParameterSets({0x0109}, true))), ports);
    EXPECT_EQ(spaced(pairsText(newer->commandParameterSets({0x0C41}, false))), pins);
    EXPECT_EQ(spaced(pairsText(newer->commandParameterSets({0x0D50}, false))), sources);
    EXPECT_EQ(spaced(pairsText(newer->commandParameterSets({0x1301}, false))), frames);
    // The wildcard has the width of the instance it replaces: 00 for pins and frames, FFFF for the
    // two-byte aiding sources. A frame save also drops the format parameter that a read needs.
    EXPECT_EQ(pairsText(newer->commandParameterSets({0x0C41, 0x0D50, 0x1301}, true)), "0C41:00 | 0D50:FFFF | 1301:00");
    // Pins the list to real content, since two empty lists would compare equal: this model has
    // three frames, each with format 2.
    EXPECT_EQ(frames, "1301:0102 1301:0202 1301:0302 ");
}

// Follows the parameter sets through to the link: each set becomes one save command (selector 03),
// in the order of the ids given, and the first refusal ends the run.
TEST(SettingsSurface, SavingListedCommandsSavesEachInstanceSetUntilOneIsRefused)
{
    const std::vector<uint16_t> listed{0x0C2E, 0x0C35, 0x0D10};
    // Returns the field bytes of every packet written, joined by " | ", with the error text after
    // " / " if the save threw. The refusal is the acknowledgement code for 0x0C2E alone: 0
    // accepts, other values refuse.
    auto savedBy = [&](const vexa::GyxModel& model, uint8_t refusal)
    {
        auto link = std::make_shared<CannedLink>();
        InstanceDevice device(link, model, listed);
        link->replies[0x0C2E] = CannedLink::Reply{0, {}, refusal};
        const std::string error = errorOf([&] { device.saveAsStartup({0x0C2E, 0x0C35, 0x0D10}); });
        std::string written;
        // Byte 4 is the field's length and counts itself, the descriptor and the data. For "2E 03
        // 00" it is 4, so the range from 5 to 4 + 4 = 8 takes exactly these three bytes and leaves
        // the checksum out.
        for (const vexa::Bytes& packet : link->written)
            written +=
                (written.empty() ? "" : " | ") + toHex(vexa::Bytes(packet.begin() + 5, packet.begin() + 4 + packet[4]));
        return error == "no error" ? written : written + " / " + error;
    };
    // A newer device saves every trigger at once; an older one trigger by trigger.
    EXPECT_EQ(savedBy(vexa::GyxModel::model_opx_pw7_gnss_ins, 0), "2E 03 00 | 35 03 | 10 03");
    // 0x0C35 and 0x0D10 have no instances, so their saves are the selector alone on both models.
    EXPECT_EQ(savedBy(vexa::GyxModel::model_opx_kt5_25, 0), "2E 03 01 | 2E 03 02 | 2E 03 03 | 35 03 | 10 03");
    // The device refuses the first trigger's save, so neither the other two triggers nor the
    // commands after them may be sent.
    const std::string refused = savedBy(vexa::GyxModel::model_opx_kt5_25, 3);
    // Compares the packets and leaves the error text open. Had nothing been thrown, find would
    // return npos and the whole list would be compared, which also fails.
    EXPECT_EQ(refused.substr(0, refused.find(" / ")), "2E 03 01");
}

} // namespace
