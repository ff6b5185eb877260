// Aiding measurement inputs: the parameter list each measurement sends, and filling one back from it.
#include "vexa/inertial/AidingMeasurementInput.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace
{

using Values = AidingMeasurementInput::Values;

// Each value's type and its text, so lists compare whole.
std::vector<std::string> describe(const Values& values)
{
    std::vector<std::string> described;
    for (const Value& value : values)
    {
        // Floating values need their own conversion, because reading them as integers would lose
        // the fraction.
        const bool floating = value.storedAs() == valueType_float || value.storedAs() == valueType_double;
        // The type goes in as its enum number, so an equal number stored under another type still
        // differs. std::to_string prints six decimals, which turns 1.5 into 1.500000 and hides
        // smaller differences.
        described.push_back(std::to_string(value.storedAs()) + ":" +
                            (floating ? std::to_string(value.as_double()) : std::to_string(value.as_uint64())));
    }
    return described;
}

std::string f64(double value)
{
    return std::to_string(valueType_double) + ":" + std::to_string(value);
}
// Takes a double, as std::to_string would widen a float anyway; 0.5 gives the same text by either
// route.
std::string f32(double value)
{
    return std::to_string(valueType_float) + ":" + std::to_string(value);
}
template <typename T> std::string integer(ValueType type, T value)
{
    return std::to_string(type) + ":" + std::to_string(value);
}

} // namespace

TEST(AidingMeasurementInput, PositionGivesElevenValuesInCommandOrder)
{
    AidingMeasurementPosition position;
    position.position = {1.5, -2.25, 100.125};
    position.uncertainty = {0.5f, 0.5f, 2.0f};
    position.frameId = 1;
    position.validFlags = 0x0007;
    position.time = Timestamp(123, Timestamp::EPOCH_UNIX);

    // Four leading values come first, with the 123 nanoseconds third among them. Three coordinates
    // as doubles, three uncertainties as floats and the valid flags follow, which makes 4 + 3 + 3
    // + 1 = 11.
    EXPECT_EQ(
        describe(position.toValues()),
        (std::vector<std::string>{integer(valueType_uint8, 5), integer(valueType_uint8, 1),
                                  integer(valueType_uint64, 123), integer(valueType_uint8, 1), f64(1.5), f64(-2.25),
                                  f64(100.125), f32(0.5), f32(0.5), f32(2.0), integer(valueType_uint16, 7)}));
}

TEST(AidingMeasurementInput, DefaultsAreThoseTheConfigurationRoutesStartFrom)
{
    const AidingMeasurementPosition position;
    // Asking in the time's own epoch keeps any offset between epochs out of the result, so zero
    // means zero as stored.
    EXPECT_EQ(position.time.nanoseconds(position.time.epoch()), 0u);
    EXPECT_EQ(position.time.epoch(), Timestamp::EPOCH_UNIX);
    EXPECT_EQ(position.frameId, 0);
    EXPECT_EQ(position.validFlags, 0xFFFF);
    EXPECT_EQ(position.referenceFrame, 2u);
    EXPECT_EQ(position.position, (std::array<double, 3>{0, 0, 0}));
    // The default reference frame depends on the measurement: 1 for velocity, 2 for position.
    EXPECT_EQ(AidingMeasurementVelocity().referenceFrame, 1u);
}

TEST(AidingMeasurementInput, FromValuesOfToValuesGivesTheObjectBackButNotTheReferenceFrame)
{
    AidingMeasurementPosition position;
    position.position = {-33.5, 151.25, 42.0};
    position.uncertainty = {1.0f, 2.0f, 3.0f};
    // Differs from the default of 2 on purpose. If the list carried the frame, the object read
    // back would show 1.
    position.referenceFrame = 1;
    position.frameId = 3;
    position.validFlags = 0x0005;
    // The default epoch is UNIX, so finding GPS in the copy shows that the epoch travels in the
    // list along with the nanoseconds.
    position.time = Timestamp(987654321, Timestamp::EPOCH_GPS);
    // Starts from defaults, so every field that matches a non-default value afterwards must have
    // come from the list.
    AidingMeasurementPosition positionBack;
    positionBack.fromValues(position.toValues());
    EXPECT_EQ(positionBack.position, position.position);
    EXPECT_EQ(positionBack.uncertainty, position.uncertainty);
    EXPECT_EQ(positionBack.frameId, 3);
    EXPECT_EQ(positionBack.validFlags, 0x0005);
    EXPECT_EQ(positionBack.time.nanoseconds(Timestamp::EPOCH_GPS), 987654321u);
    EXPECT_EQ(positionBack.time.epoch(), Timestamp::EPOCH_GPS);
    EXPECT_EQ(positionBack.referenceFrame, 2u) << "the list carries no reference frame";

    AidingMeasurementVelocity velocity;
    velocity.velocity = {0.25f, -0.5f, 9.75f};
    velocity.uncertainty = {0.125f, 0.125f, 0.25f};
    velocity.referenceFrame = 4;
    AidingMeasurementVelocity velocityBack;
    velocityBack.fromValues(velocity.toValues());
    EXPECT_EQ(velocityBack.velocity, velocity.velocity);
    EXPECT_EQ(velocityBack.uncertainty, velocity.uncertainty);
    EXPECT_EQ(velocityBack.referenceFrame, 1u);

    AidingMeasurementMagneticField field;
    field.field = {0.2f, -0.1f, 0.45f};
    field.uncertainty = {0.01f, 0.02f, 0.03f};
    field.frameId = 2;
    AidingMeasurementMagneticField fieldBack;
    fieldBack.fromValues(field.toValues());
    // Exact comparison works even for 0.2f and 0.1f, which binary floats only approximate, because
    // the same float must come back without being recalculated.
    EXPECT_EQ(fieldBack.field, field.field);
    EXPECT_EQ(fieldBack.uncertainty, field.uncertainty);
    EXPECT_EQ(fieldBack.frameId, 2);

    AidingMeasurementHeight height;
    height.height = 512.5f;
    height.uncertainty = 0.75f;
    AidingMeasurementHeight heightBack;
    heightBack.fromValues(height.toValues());
    EXPECT_EQ(heightBack.height, 512.5f);
    EXPECT_EQ(heightBack.uncertainty, 0.75f);
}

TEST(AidingMeasurementInput, HeadingAndPressureWithTheSameNumbersGiveIdenticalLists)
{
    AidingMeasurementHeading heading;
    heading.heading = 1.25f;
    heading.uncertainty = 0.05f;
    heading.frameId = 2;
    heading.validFlags = 0x0001;
    heading.time = Timestamp(55, Timestamp::EPOCH_GPS);
    AidingMeasurementPressure pressure;
    pressure.pressure = 1.25f;
    pressure.uncertainty = 0.05f;
    pressure.frameId = 2;
    pressure.validFlags = 0x0001;
    pressure.time = Timestamp(55, Timestamp::EPOCH_GPS);

    // Nothing in the list says which measurement it describes. The caller has to pair it with the
    // right class.
    EXPECT_EQ(describe(heading.toValues()), describe(pressure.toValues()));
    // Four leading values, the measurement, its uncertainty and the valid flags.
    EXPECT_EQ(heading.toValues().size(), 7u);
    AidingMeasurementHeading headingBack;
    // Filling a heading from a pressure list therefore succeeds without complaint, and 1.25 is
    // taken as the heading.
    headingBack.fromValues(pressure.toValues());
    EXPECT_EQ(headingBack.heading, 1.25f);
    EXPECT_EQ(headingBack.uncertainty, 0.05f);
}

TEST(AidingMeasurementInput, AShortListOrAnUnconvertibleValueThrowsTheConversionError)
{
    AidingMeasurementPosition position;
    const Values whole = position.toValues();
    // Every list shorter than the whole one, down to nothing: never a value read from the wrong slot.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        // A fresh target per length keeps a failed, possibly partial fill from affecting the next
        // round.
        AidingMeasurementPosition target;
        EXPECT_THROW(target.fromValues(Values(whole.begin(), whole.begin() + static_cast<long>(length))),
                     Error_BadDataType)
            << length;
    }
    AidingMeasurementHeight height;
    Values heightValues = height.toValues();
    // Removes a value from the middle, not the end. Those behind it move down one slot, and the
    // list ends one value early, which must raise the error.
    heightValues.erase(heightValues.begin() + 5);
    EXPECT_THROW(height.fromValues(heightValues), Error_BadDataType);

    Values text = AidingMeasurementPressure().toValues();
    // This list keeps its full length, so only the failed conversion of the text to a number can
    // cause the error. A wrong type and a missing value thus reach the caller as the same
    // exception.
    text[4] = Value("not a number");
    AidingMeasurementPressure pressure;
    EXPECT_THROW(pressure.fromValues(text), Error_BadDataType);
}
