/*
 * Converts aiding measurements to and from a flat parameter list. toValues() writes the shared
 * head, lets the derived class add its members through appendValues(), and closes with the flags.
 * Going back, each derived fromValues() first calls the base one for the shared elements and then
 * readAll() for its own. Both directions must name the members in the same order, since the list
 * carries no labels.
 */
#include "vexa/inertial/AidingMeasurementInput.h"

#include "vexa/core/Error.h"

namespace vexa
{

namespace
{

constexpr std::size_t firstMeasurementIndex = 4;

void append(AidingMeasurementInput::Values& values, float item)
{
    values.emplace_back(item);
}
void append(AidingMeasurementInput::Values& values, double item)
{
    values.emplace_back(item);
}
template <typename T, std::size_t N> void append(AidingMeasurementInput::Values& values, const std::array<T, N>& items)
{
    for (const T item : items)
        append(values, item);
}

// The members in the order they are sent.
template <typename... Members> void appendAll(AidingMeasurementInput::Values& values, const Members&... members)
{
    (append(values, members), ...);
}

} // namespace

AidingMeasurementInput::Values AidingMeasurementInput::toValues() const
{
    Values values;
    values.emplace_back(static_cast<uint8_t>(time.epoch()));
    values.emplace_back(uint8_t{1});
    // Must be taken on the same epoch as the code in element 0, because fromValues() rebuilds the
    // time from this pair.
    values.emplace_back(time.nanoseconds(time.epoch()));
    values.emplace_back(frameId);
    appendValues(values);
    values.emplace_back(validFlags);
    return values;
}

const Value& AidingMeasurementInput::measurementValue(const Values& values, std::size_t index)
{
    // The flags' place at the end is excluded too. A heading list has 4 + 2 + 1 = 7 elements:
    // indexes 0 and 1 read positions 4 and 5, while index 2 would reach the flags at 6 and throws.
    const std::size_t position = firstMeasurementIndex + index;
    if (position + 1 >= values.size())
        throw Error_BadDataType();
    return values[position];
}

void AidingMeasurementInput::read(const Values& values, std::size_t& index, float& member)
{
    // Advancing the caller's index here lets readAll() walk through scalars and arrays with one
    // running position.
    member = measurementValue(values, index++).as_float();
}

void AidingMeasurementInput::read(const Values& values, std::size_t& index, double& member)
{
    member = measurementValue(values, index++).as_double();
}

void AidingMeasurementInput::fromValues(const Values& values)
{
    // Guards only the shared elements. A list of five passes here, and then a derived class throws
    // on its first measurement, with time, frameId and validFlags already overwritten.
    if (values.size() <= firstMeasurementIndex)
        throw Error_BadDataType();
    time = Timestamp(values[2].as_uint64(), values[0].as_uint8());
    frameId = values[3].as_uint8();
    validFlags = values.back().as_uint16();
}

void AidingMeasurementPosition::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    // referenceFrame keeps its value, so the caller has to set it from the command.
    readAll(values, position, uncertainty);
}

void AidingMeasurementPosition::appendValues(Values& values) const
{
    appendAll(values, position, uncertainty);
}

void AidingMeasurementHeight::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, height, uncertainty);
}

void AidingMeasurementHeight::appendValues(Values& values) const
{
    appendAll(values, height, uncertainty);
}

void AidingMeasurementVelocity::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, velocity, uncertainty);
}

void AidingMeasurementVelocity::appendValues(Values& values) const
{
    appendAll(values, velocity, uncertainty);
}

void AidingMeasurementHeading::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, heading, uncertainty);
}

void AidingMeasurementHeading::appendValues(Values& values) const
{
    appendAll(values, heading, uncertainty);
}

void AidingMeasurementMagneticField::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, field, uncertainty);
}

void AidingMeasurementMagneticField::appendValues(Values& values) const
{
    appendAll(values, field, uncertainty);
}

void AidingMeasurementPressure::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, pressure, uncertainty);
}

void AidingMeasurementPressure::appendValues(Values& values) const
{
    appendAll(values, pressure, uncertainty);
}

} // namespace vexa
