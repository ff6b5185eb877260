#include "vexa/inertial/AidingMeasurementInput.h"

#include "vexa/core/Error.h"

namespace vexa
{

namespace
{

constexpr std::size_t firstMeasurementIndex = 4;

template <typename T, std::size_t N> void appendAll(AidingMeasurementInput::Values& values, const std::array<T, N>& items)
{
    for (const T item : items)
        values.emplace_back(item);
}

// Reads `into` from measurement element `first` on, as doubles or floats; returns the next index.
template <std::size_t N>
std::size_t readAll(const AidingMeasurementInput::Values& values, std::size_t first, std::array<double, N>& into,
                    const Value& (*element)(const AidingMeasurementInput::Values&, std::size_t))
{
    for (std::size_t i = 0; i < N; ++i)
        into[i] = element(values, first + i).as_double();
    return first + N;
}

template <std::size_t N>
std::size_t readAll(const AidingMeasurementInput::Values& values, std::size_t first, std::array<float, N>& into,
                    const Value& (*element)(const AidingMeasurementInput::Values&, std::size_t))
{
    for (std::size_t i = 0; i < N; ++i)
        into[i] = element(values, first + i).as_float();
    return first + N;
}

} // namespace

AidingMeasurementInput::Values AidingMeasurementInput::toValues() const
{
    Values values;
    values.emplace_back(static_cast<uint8_t>(time.epoch()));
    values.emplace_back(uint8_t{1});
    values.emplace_back(time.nanoseconds(time.epoch()));
    values.emplace_back(frameId);
    appendValues(values);
    values.emplace_back(validFlags);
    return values;
}

const Value& AidingMeasurementInput::measurementValue(const Values& values, std::size_t index)
{
    const std::size_t position = firstMeasurementIndex + index;
    if (position + 1 >= values.size())
        throw Error_BadDataType();
    return values[position];
}

void AidingMeasurementInput::fromValues(const Values& values)
{
    if (values.size() <= firstMeasurementIndex)
        throw Error_BadDataType();
    time = Timestamp(values[2].as_uint64(), values[0].as_uint8());
    frameId = values[3].as_uint8();
    validFlags = values.back().as_uint16();
}

void AidingMeasurementPosition::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, readAll(values, 0, position, &measurementValue), uncertainty, &measurementValue);
}

void AidingMeasurementPosition::appendValues(Values& values) const
{
    appendAll(values, position);
    appendAll(values, uncertainty);
}

void AidingMeasurementHeight::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    height = measurementValue(values, 0).as_float();
    uncertainty = measurementValue(values, 1).as_float();
}

void AidingMeasurementHeight::appendValues(Values& values) const
{
    values.emplace_back(height);
    values.emplace_back(uncertainty);
}

void AidingMeasurementVelocity::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, readAll(values, 0, velocity, &measurementValue), uncertainty, &measurementValue);
}

void AidingMeasurementVelocity::appendValues(Values& values) const
{
    appendAll(values, velocity);
    appendAll(values, uncertainty);
}

void AidingMeasurementHeading::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    heading = measurementValue(values, 0).as_float();
    uncertainty = measurementValue(values, 1).as_float();
}

void AidingMeasurementHeading::appendValues(Values& values) const
{
    values.emplace_back(heading);
    values.emplace_back(uncertainty);
}

void AidingMeasurementMagneticField::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    readAll(values, readAll(values, 0, field, &measurementValue), uncertainty, &measurementValue);
}

void AidingMeasurementMagneticField::appendValues(Values& values) const
{
    appendAll(values, field);
    appendAll(values, uncertainty);
}

void AidingMeasurementPressure::fromValues(const Values& values)
{
    AidingMeasurementInput::fromValues(values);
    pressure = measurementValue(values, 0).as_float();
    uncertainty = measurementValue(values, 1).as_float();
}

void AidingMeasurementPressure::appendValues(Values& values) const
{
    values.emplace_back(pressure);
    values.emplace_back(uncertainty);
}

} // namespace vexa
