// The inertial value types: the two layouts of the RTK status word, the option sets, NMEA rates and
// formats, the geometric values and rotations, the GPIO, odometer and event records, GNSS receiver
// descriptions and decimations of a base rate.
#include "vexa/core/Error.h"
#include "vexa/inertial/GeometricValues.h"
#include "vexa/inertial/GyxCapabilities.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/NmeaMessageFormat.h"
#include "vexa/inertial/RTKDeviceStatusFlags.h"
#include "vexa/inertial/Rotation.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace vexa;
using gyxtest::errorOf;
using Types = InertialTypes;

namespace
{

// Packs a value into the bits of a mask.
uint32_t at(uint32_t mask, uint32_t value)
{
    // The mask's trailing zeros give the shift: with mask 0xF0, value 7 becomes 0x70. Bits that do
    // not fit are cut off, so they cannot spill into a neighbouring field. The mask must not be
    // zero, as the shift would then be 32, which is undefined for a 32-bit value.
    return (value << std::countr_zero(mask)) & mask;
}

// Turns a flag enumerator into the plain integer that at() needs; single-bit flags are put into
// the word with it directly.
template <typename E> uint32_t mask(E flag)
{
    return inertialValue(flag);
}

SampleRate hertz(uint32_t value)
{
    return SampleRate(SampleRate::rateType_hertz, value);
}

SampleRate seconds(uint32_t value)
{
    return SampleRate(SampleRate::rateType_seconds, value);
}

} // namespace

TEST(RtkStatusFlags, SecondLayoutFieldsReadWhatWasPacked)
{
    using F = Types::RtkStatusFlags;
    // The multi-bit fields get different values, so a getter reading the wrong mask would not
    // match. Three of the single-bit flags are set and two, server timeout and device out of
    // range, stay clear to show that they are not read from a neighbour.
    const uint32_t word = at(Types::rtkStatusVersionMask, 1) | at(mask(F::MODEM_STATE), 7) |
                          at(mask(F::CONNECTION_TYPE), 4) | at(mask(F::RSSI), 85) | at(mask(F::SIGNAL_QUALITY), 9) |
                          at(mask(F::TOWER_CHANGE_INDICATOR), 11) | mask(F::NMEA_TIMEOUT) | mask(F::RTCM_TIMEOUT) |
                          mask(F::CORRECTIONS_UNAVAILABLE);
    const RTKDeviceStatusFlags flags(word);
    EXPECT_EQ(flags.version(), 1);
    EXPECT_EQ(flags.modemState(), inertialValue(Types::RtkModemState::CONNECTED_AND_IDLE));
    EXPECT_EQ(flags.connectionType(), inertialValue(Types::RtkConnectionType::CONNECTION_4G));
    // The word holds the strength as a positive number, and the getter returns it negated.
    EXPECT_EQ(flags.rssi(), -85);
    EXPECT_EQ(flags.signalQuality(), 9);
    EXPECT_EQ(flags.towerChangeIndicator(), 11);
    EXPECT_EQ(flags.nmeaTimeout(), 1);
    EXPECT_EQ(flags.serverTimeout(), 0);
    EXPECT_EQ(flags.rtcmTimeout(), 1);
    EXPECT_EQ(flags.deviceOutOfRange(), 0);
    EXPECT_EQ(flags.correctionsUnavailable(), 1);

    // These words leave the version bits at 0, so the strength is read the same way whatever the
    // version says. Zero stays zero.
    EXPECT_EQ(RTKDeviceStatusFlags(at(mask(F::RSSI), 113)).rssi(), -113);
    EXPECT_EQ(RTKDeviceStatusFlags(0).rssi(), 0);
}

TEST(RtkStatusFlags, FirstLayoutIsVersionZero)
{
    using F = Types::RtkStatusFlags_v1;
    // No version bits are packed, and that alone makes the version 0. The numbers are the raw
    // codes of the enumerators expected below, such as 12 for SERVICE_CONNECTED.
    const uint32_t word = at(mask(F::CONTROLLER_STATE), 4) | at(mask(F::PLATFORM_STATE), 12) |
                          at(mask(F::CONTROLLER_STATUS_CODE), 3) | at(mask(F::PLATFORM_STATUS_CODE), 6) |
                          at(mask(F::RESET_REASON), 2) | at(mask(F::SIGNAL_QUALITY), 7);
    const RTKDeviceStatusFlags_v1 flags(word);
    EXPECT_EQ(flags.version(), 0);
    EXPECT_EQ(flags.platformState(), inertialValue(Types::RtkPlatformState_v1::SERVICE_CONNECTED));
    EXPECT_EQ(flags.controllerStatusCode(), inertialValue(Types::RtkControllerStatusCode_v1::RTK_UNAVAILABLE));
    EXPECT_EQ(flags.platformStatusCode(), inertialValue(Types::RtkPlatformStatusCode_v1::CELL_CONNECTION_DROPPED));
    EXPECT_EQ(flags.signalQuality(), 7);
}

TEST(OptionSets, HeadingUpdateAndEstimationControl)
{
    // 5 is binary 101, so two of the three options are on and the middle one, the magnetometer, is
    // off. Three options give ids 0 to 7, which is why 8 is refused.
    const HeadingUpdateOptions five(5);
    EXPECT_FALSE(five.magnetometer);
    EXPECT_TRUE(five.gnss);
    EXPECT_TRUE(five.external);
    EXPECT_EQ(five.asOptionId(), 5);
    for (uint8_t id = 0; id <= 7; ++id)
        EXPECT_EQ(HeadingUpdateOptions(id).asOptionId(), id);
    EXPECT_EQ(errorOf([] { HeadingUpdateOptions(8); }),
              "An invalid option value was passed in to HeadingUpdateOptions.");

    // 0x45 is binary 1000101: bits 0, 2 and 6, each at the array index of its bit number. There
    // are seven flags, so the top bit of 0xFF is dropped and 0x7F comes back.
    const EstimationControlOptions some(0x45);
    EXPECT_EQ(some.flags, (std::array<bool, 7>{true, false, true, false, false, false, true}));
    EXPECT_EQ(some.asFlags(), 0x45);
    EXPECT_EQ(EstimationControlOptions(0xFF).asFlags(), 0x7F);
}

TEST(DecimatedRate, SampleRateOfBaseAndDecimation)
{
    struct Case
    {
        uint16_t base;
        uint16_t decimation;
        SampleRate expected;
    };
    // Rates below 1 Hz turn into seconds: 4 / 8 is half a sample per second, so one every 2 s. 4 /
    // 3 is cut down to 1 Hz. A decimation of 0 counts as 1, and without a base rate the result can
    // only be a decimation.
    for (const Case& c : {Case{100, 4, hertz(25)}, Case{4, 8, seconds(2)}, Case{4, 3, hertz(1)},
                          Case{0, 0, SampleRate(SampleRate::rateType_decimation, 1)}, Case{500, 0, hertz(500)}})
        EXPECT_EQ(DecimatedRate(c.base, c.decimation).sampleRate(), c.expected) << c.base << "/" << c.decimation;
}

TEST(DecimatedRate, SetKeepsNmeaSentencesAtOrBelowTenHertzAndTheBaseRate)
{
    struct Case
    {
        uint16_t base;
        SampleRate::RateType type;
        uint32_t value;
        uint16_t decimation;
    };
    // With a 100 Hz base, 20 Hz would need decimation 5, but the ceiling makes it 100 / 10 = 10.
    // Seconds multiply instead: every 5 s at 4 Hz is 20.
    for (const Case& c : {
             Case{100, SampleRate::rateType_hertz, 20, 10}, // the 10 Hz ceiling
             Case{4, SampleRate::rateType_hertz, 1, 4}, Case{4, SampleRate::rateType_seconds, 5, 20},
             Case{4, SampleRate::rateType_decimation, 4, 4},
             Case{4, SampleRate::rateType_hertz, 100, 1}, // never faster than the base rate
             Case{100, SampleRate::rateType_seconds, 75, 7500},
             Case{100, SampleRate::rateType_hertz, 0, 10}, // no rate at all: the ceiling
         })
    {
        DecimatedRate rate;
        rate.set(c.type, c.value, c.base);
        EXPECT_EQ(rate.decimation(), c.decimation) << c.base << " " << c.type << " " << c.value;
        EXPECT_EQ(rate.baseRate(), c.base);
    }

    // With no base rate given or stored there is nothing to divide, so the number is kept as the
    // decimation.
    DecimatedRate unknownBase;
    unknownBase.set(SampleRate::rateType_hertz, 7, 0);
    EXPECT_EQ(unknownBase.decimation(), 7);

    DecimatedRate keeps;
    keeps.set(SampleRate::rateType_hertz, 1, 4);
    // A base of 0 means "not given", so the stored 4 Hz is used and 4 / 2 gives 2.
    keeps.set(SampleRate::rateType_hertz, 2, 0); // the stored base rate stays
    EXPECT_EQ(keeps.decimation(), 2);

    DecimatedRate event;
    event.set(SampleRate::rateType_hertz, 1, 4);
    // The refused call has already stored the new base rate of 10 when it throws, while the
    // decimation keeps its earlier 4. A caller that catches the error goes on with this mixture.
    EXPECT_THROW(event.set(SampleRate::rateType_event, 1, 10), Error_UnknownSampleRate);
    EXPECT_EQ(event.baseRate(), 10);
    EXPECT_EQ(event.decimation(), 4);

    DecimatedRate tooSlow;
    // 1000 s at 100 Hz is 100000 samples, more than the 16-bit decimation can hold.
    EXPECT_THROW(tooSlow.set(SampleRate::rateType_seconds, 1000, 100), Error);
}

TEST(DecimationOfABaseRate, WholeNumbersAndRefusals)
{
    // One sample every 75 s of a 100 Hz base: exactly 7500, not 7499.
    EXPECT_EQ(decimationFor(100, seconds(75)), 7500);
    EXPECT_EQ(decimationFor(1000, hertz(100)), 10);
    EXPECT_EQ(decimationFor(1000, seconds(2)), 2000);
    // 500 / 3 is 166.67 and is cut, not rounded, so the device samples slightly faster than asked.
    EXPECT_EQ(decimationFor(500, hertz(3)), 166);
    // Decimation and event rates pass their number through without using the base. Here an event
    // rate is accepted, unlike in DecimatedRate::set().
    EXPECT_EQ(decimationFor(100, SampleRate(SampleRate::rateType_decimation, 9)), 9);
    EXPECT_EQ(decimationFor(100, SampleRate(SampleRate::rateType_event, 3)), 3);
    // Zero is an error here, while DecimatedRate::set() takes it as a request for the ceiling.
    EXPECT_THROW(decimationFor(100, hertz(0)), Error);
    EXPECT_THROW(decimationFor(100, seconds(0)), Error);
    EXPECT_THROW(decimationFor(1000, seconds(66)), Error); // 66000 does not fit 16 bits
    // The 16-bit limit also holds for a decimation given directly, so 70000 is refused and not
    // wrapped.
    EXPECT_THROW(decimationFor(100, SampleRate(SampleRate::rateType_decimation, 70000)), Error);
}

TEST(NmeaMessageFormat, ValuesBothWays)
{
    // The first value is the count, 2, and four values follow for each format: sentence type, a
    // further byte, source data class and a 16-bit decimation. That makes 1 + 2 * 4 = 9 values.
    const std::vector<Value> values{Value(uint8_t(2)),    Value(uint8_t(1)),    Value(uint8_t(2)),
                                    Value(uint8_t(0x91)), Value(uint16_t(4)),   Value(uint8_t(129)),
                                    Value(uint8_t(1)),    Value(uint8_t(0x82)), Value(uint16_t(50))};
    const auto formats = NmeaMessageFormat::fromValues(values);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[1].sentenceType, 129);
    EXPECT_EQ(formats[1].sourceDataClass, 0x82);
    // The values carry no base rate, so it reads as 0 and the decimation alone is known.
    EXPECT_EQ(formats[1].rate, DecimatedRate(0, 50));
    const auto back = NmeaMessageFormat::toValues(formats);
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // The stored type is compared as well as the number, since a decimation returned as one
        // byte would change the layout of the message.
        EXPECT_EQ(back[i].storedAs(), values[i].storedAs()) << i;
        EXPECT_EQ(back[i].as_uint32(), values[i].as_uint32()) << i;
    }
    EXPECT_TRUE(NmeaMessageFormat::fromValues({Value(uint8_t(0))}).empty());
    // The count promises one format, but just one of its four values follows.
    EXPECT_THROW(NmeaMessageFormat::fromValues({Value(uint8_t(1)), Value(uint8_t(1))}), std::out_of_range);
}

TEST(NmeaMessageFormat, DataClassesOfEachSentence)
{
    using S = Types::NmeaSentenceType;
    // The comparisons are of whole vectors, so the order of the classes counts too.
    const std::vector<uint8_t> position{0x82, 0x91, 0x92};
    for (S sentence : {S::GGA, S::GLL, S::RMC, S::VTG, S::HDT})
        EXPECT_EQ(GyxTypes::descriptorSetsFor(inertialValue(sentence)), position);
    EXPECT_EQ(GyxTypes::descriptorSetsFor(inertialValue(S::GSV)), (std::vector<uint8_t>{0x91, 0x92}));
    EXPECT_EQ(GyxTypes::descriptorSetsFor(inertialValue(S::ZDA)), (std::vector<uint8_t>{0x91, 0x92}));
    EXPECT_EQ(GyxTypes::descriptorSetsFor(inertialValue(S::KVRA)), (std::vector<uint8_t>{0x82}));
    EXPECT_EQ(GyxTypes::descriptorSetsFor(inertialValue(S::KVRR)), (std::vector<uint8_t>{0x80}));
    // A sentence type that is not known gets every class named above, with 0x80 last.
    EXPECT_EQ(GyxTypes::descriptorSetsFor(200), (std::vector<uint8_t>{0x82, 0x91, 0x92, 0x80}));
}

TEST(GeometricValues, ElementsAndTheirChecks)
{
    const GeometricVector vector(1, 2, 3, GeometricVector::ECEF);
    EXPECT_EQ(vector.z(), 3.0f);
    EXPECT_EQ(vector.referenceFrame(), GeometricVector::ECEF);
    EXPECT_THROW(vector.at(3), std::out_of_range);

    // Reading starts at the given index, so 1 skips the leading 0.0. The byte and the double are
    // converted to float. From index 2 just two values remain for three angles, and that throws.
    const std::vector<Value> values{Value(0.0f), Value(uint8_t(1)), Value(2.5f), Value(3.0)};
    const EulerAngles fromValues(values, 1);
    EXPECT_EQ(fromValues.roll(), 1.0f);
    EXPECT_EQ(fromValues.pitch(), 2.5f);
    EXPECT_EQ(fromValues.yaw(), 3.0f);
    EXPECT_THROW(EulerAngles(values, 2), std::out_of_range);
    // There are enough values here, but text cannot become a number, so the error is about the
    // type and not the range.
    EXPECT_THROW(Quaternion(std::vector<Value>{Value("x"), Value(1.0f), Value(1.0f), Value(1.0f)}, 0),
                 Error_BadDataType);

    const Quaternion quaternion(0.5f, 0.25f, 0.125f, 1.0f);
    const auto asValues = quaternion.asValues();
    ASSERT_EQ(asValues.size(), 4u);
    EXPECT_EQ(asValues[0].as_float(), 0.5f);

    Matrix3x3 matrix(std::vector<Value>{Value(1.0f), Value(2.0f), Value(3.0f), Value(4.0f), Value(5.0f), Value(6.0f),
                                        Value(7.0f), Value(8.0f), Value(9.0f)});
    // Values are filled row by row: row 1, column 2 is index 1 * 3 + 2 = 5, the sixth value.
    EXPECT_EQ(matrix.at(1, 2), 6.0f);
    EXPECT_EQ(matrix.asValues()[8].as_float(), 9.0f);
    EXPECT_THROW(matrix.at(3, 0), std::out_of_range);
    // Column 3 of row 0 would be index 3, still inside the nine values, so the column needs its
    // own check besides the total.
    EXPECT_THROW(matrix.at(0, 3), std::out_of_range);
}

TEST(Rotation, AlwaysFiveValuesOnTheWire)
{
    std::vector<Value> euler;
    // A leading byte gives the kind, 1 for Euler angles and 2 for a quaternion. Three angles leave
    // one place free, which is filled with 0 so that both forms have the same length.
    Rotation(EulerAngles(1, 2, 3)).appendValues(euler);
    ASSERT_EQ(euler.size(), 5u);
    EXPECT_EQ(euler[0].storedAs(), valueType_uint8);
    EXPECT_EQ(euler[0].as_uint8(), 1);
    EXPECT_EQ(euler[3].as_float(), 3.0f);
    EXPECT_EQ(euler[4].as_float(), 0.0f);

    std::vector<Value> quaternion;
    Rotation::fromQuaternion(Quaternion(0.5f, 0.5f, 0.5f, 0.5f)).appendValues(quaternion);
    ASSERT_EQ(quaternion.size(), 5u);
    EXPECT_EQ(quaternion[0].as_uint8(), 2);
    EXPECT_EQ(quaternion[4].as_float(), 0.5f);

    const Rotation rotation = Rotation::fromEulerAngles(EulerAngles(1, 2, 3));
    EXPECT_EQ(rotation.asEulerAngles().yaw(), 3.0f);
    // A rotation is not converted between its forms: asking for the one it does not hold throws.
    EXPECT_THROW(rotation.asQuaternion(), Error_BadDataType);
    EXPECT_THROW(Rotation(Quaternion(1, 0, 0, 0)).asEulerAngles(), Error_BadDataType);
}

TEST(SettingRecords, GpioOdometerAndEventActions)
{
    // Feature and behaviour are the second and third values, and the fourth ends up in the pin
    // mode.
    auto gpio = [](uint8_t feature, uint8_t behavior) {
        return GpioConfiguration({Value(uint8_t(2)), Value(feature), Value(behavior), Value(uint8_t(4))});
    };
    // The UART behaviours differ only in their high four bits: each is read back as it was set.
    for (const uint8_t behavior : {0x21, 0x22, 0x31, 0x32})
        EXPECT_EQ(gpio(inertialValue(Types::GpioFeature::UART_FEATURE), behavior).behavior, behavior);
    // The same number is kept under another feature too, so the behaviour is stored as given and
    // not fitted to the feature.
    EXPECT_EQ(gpio(inertialValue(Types::GpioFeature::GPIO_FEATURE), 0x22).behavior, 0x22);
    EXPECT_EQ(gpio(1, 1).pinMode.value, 4u);

    OdometerConfiguration odometer;
    // Positive infinity is replaced by a fixed value, 0 for the scaling and 0.01 for the
    // uncertainty. The check is for that one value: negative infinity and NaN pass through
    // unchanged below.
    odometer.setScaling(std::numeric_limits<float>::infinity());
    odometer.setUncertainty(std::numeric_limits<float>::infinity());
    EXPECT_EQ(odometer.scaling, 0.0f);
    EXPECT_EQ(odometer.uncertainty, 0.01f);
    odometer.setScaling(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(odometer.scaling, -std::numeric_limits<float>::infinity());
    odometer.setUncertainty(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(odometer.uncertainty));

    EventActionDataConfig action;
    // Only descriptors whose high byte is the given class are taken, so 0x8001 and 0x9101 drop
    // out. The others move up to the front slots, and a slot of 0 is free and not listed.
    action.setDescriptors(0x82, {0x8001, 0x8201, 0x8202, 0x9101});
    EXPECT_EQ(action.slots[0], 0x8201u);
    EXPECT_EQ(action.slots[2], 0u);
    EXPECT_EQ(action.descriptors(), (std::vector<uint32_t>{0x8201, 0x8202}));
    std::vector<uint32_t> fourteen;
    // These are 0x8201 to 0x820E. There are twelve slots, so the last two are left out without an
    // error and 0x820C is the final one.
    for (uint32_t i = 1; i <= 14; ++i)
        fourteen.push_back(0x8200 + i);
    action.setDescriptors(0x82, fourteen);
    EXPECT_EQ(action.descriptors().size(), 12u);
    EXPECT_EQ(action.descriptors().back(), 0x820Cu);

    EventTriggerStatus status;
    status.status.value = 0x03;
    EXPECT_TRUE(status.active());
}

TEST(GnssReceiverInfo, WhatTheDescriptionGives)
{
    struct Case
    {
        const char* description;
        const char* module;
        const char* firmware;
        Version version;
    };
    // The firmware text and the version are found separately, and either can be there without the
    // other: "ROVER" is a firmware text with no version, and ", 4.5" gives version 4.5.0 but no
    // text. An empty part reads as "Not Found".
    for (const Case& c : {
             Case{"SIMRX-A1, 1.2.3 HPG", "SIMRX-A1", "1.2.3", Version(1, 2, 3)},
             Case{"SIMRX-A1,1.2.3", "SIMRX-A1", "Not Found", Version(1, 2, 3)},
             Case{"SIMRX-A1, ROVER", "SIMRX-A1", "ROVER", Version()},
             Case{"SIMRX-A1", "SIMRX-A1", "Not Found", Version()},
             Case{", 4.5", "Not Found", "Not Found", Version(4, 5, 0)},
             Case{"SIMRX-A1,,extra", "SIMRX-A1", "Not Found", Version()},
             Case{"", "Not Found", "Not Found", Version()},
         })
    {
        const GnssReceiverInfo info(1, 0x91, c.description);
        EXPECT_EQ(info.moduleName(), c.module) << c.description;
        EXPECT_EQ(info.firmware(), c.firmware) << c.description;
        EXPECT_EQ(info.firmwareVersion(), c.version) << c.description;
        // The description itself is kept whole, whatever could be read from it.
        EXPECT_EQ(info.description(), c.description);
    }
}
