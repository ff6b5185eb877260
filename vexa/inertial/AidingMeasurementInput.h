// Measurements other equipment feeds into an inertial device's estimation filter: a position, a height,
// a velocity, a heading, a magnetic field or a pressure, each with a time, an aiding reference frame and
// one valid bit per component. Each turns into the parameter list of its aiding command (0x1321 to
// 0x1333) and can be filled back from one:
//
//   [0] epoch code (u8)  [1] 1 (u8)  [2] nanoseconds in that epoch (u64)  [3] frame id (u8)
//   [4 ..] the measurement, then its uncertainty (doubles for a position, floats otherwise)
//   [last] valid flags (u16)
//
// The reference frame of a position or velocity chooses the command and is not in the list.
#pragma once

#include "vexa/core/Timestamp.h"
#include "vexa/core/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa
{

class AidingMeasurementInput
{
public:
    using Values = std::vector<Value>;

    virtual ~AidingMeasurementInput() = default;

    // Fills the object from a parameter list. A list too short for the measurement, or an element that
    // does not convert, throws vexa::Error_BadDataType.
    virtual void fromValues(const Values& values);
    // Appends the measurement and its uncertainty, in the order sent.
    virtual void appendValues(Values& values) const = 0;
    // The whole parameter list of the object's aiding command.
    Values toValues() const;

    // 0 ns on the 1970 epoch, frame 0, every component valid.
    Timestamp time{0, Timestamp::EPOCH_UNIX};
    uint8_t frameId = 0;
    uint16_t validFlags = 0xFFFF;

protected:
    AidingMeasurementInput() = default;
    AidingMeasurementInput(const AidingMeasurementInput&) = default;
    AidingMeasurementInput& operator=(const AidingMeasurementInput&) = default;

    // Measurement element `index` (0 is the first after the frame id); the list's last element is the
    // valid flags, so an index reaching it means the list is too short.
    static const Value& measurementValue(const Values& values, std::size_t index);
    // The members from measurement element 0 on, in the order they are sent.
    template <typename... Members> static void readAll(const Values& values, Members&... members)
    {
        std::size_t index = 0;
        (read(values, index, members), ...);
    }

private:
    static void read(const Values& values, std::size_t& index, float& member);
    static void read(const Values& values, std::size_t& index, double& member);
    template <typename T, std::size_t N>
    static void read(const Values& values, std::size_t& index, std::array<T, N>& members)
    {
        for (T& member : members)
            read(values, index, member);
    }
};

// Position: ECEF or LLH by the reference frame; three doubles and three float uncertainties.
class AidingMeasurementPosition : public AidingMeasurementInput
{
public:
    void fromValues(const Values& values) override;
    void appendValues(Values& values) const override;

    uint32_t referenceFrame = 2; // 1 ECEF, 2 LLH
    std::array<double, 3> position{};
    std::array<float, 3> uncertainty{};
};

// Height above the ellipsoid.
class AidingMeasurementHeight : public AidingMeasurementInput
{
public:
    void fromValues(const Values& values) override;
    void appendValues(Values& values) const override;

    float height = 0.0f;
    float uncertainty = 0.0f;
};

// Velocity: ECEF, NED or body frame by the reference frame.
class AidingMeasurementVelocity : public AidingMeasurementInput
{
public:
    void fromValues(const Values& values) override;
    void appendValues(Values& values) const override;

    uint32_t referenceFrame = 1; // 1 ECEF, 2 NED, 4 body frame
    std::array<float, 3> velocity{};
    std::array<float, 3> uncertainty{};
};

// True heading.
class AidingMeasurementHeading : public AidingMeasurementInput
{
public:
    void fromValues(const Values& values) override;
    void appendValues(Values& values) const override;

    float heading = 0.0f;
    float uncertainty = 0.0f;
};

class AidingMeasurementMagneticField : public AidingMeasurementInput
{
public:
    void fromValues(const Values& values) override;
    void appendValues(Values& values) const override;

    std::array<float, 3> field{};
    std::array<float, 3> uncertainty{};
};

// Same shape as the heading.
class AidingMeasurementPressure : public AidingMeasurementInput
{
public:
    void fromValues(const Values& values) override;
    void appendValues(Values& values) const override;

    float pressure = 0.0f;
    float uncertainty = 0.0f;
};

} // namespace vexa
