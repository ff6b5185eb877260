// The orientation of an aiding frame: Euler angles (format 1, roll, pitch, yaw) or a quaternion
// (format 2, q0-q3), one row of floats. On the wire always five values: the format byte and four
// floats, Euler angles padded with 0.0.
#pragma once

#include "vexa/inertial/GeometricValues.h"
#include "vexa/inertial/InertialTypes.h"

#include <vector>

namespace vexa
{

class Rotation : public GeometricValue
{
public:
    explicit Rotation(const EulerAngles& angles);
    explicit Rotation(const Quaternion& quaternion);
    static Rotation fromEulerAngles(const EulerAngles& angles) { return Rotation(angles); }
    static Rotation fromQuaternion(const Quaternion& quaternion) { return Rotation(quaternion); }

    InertialTypes::RotationFormat format() const { return m_format; }
    // The other format throws vexa::Error_BadDataType.
    EulerAngles asEulerAngles() const;
    Quaternion asQuaternion() const;

    // Appends the format as a uint8 value and each element as a float; Euler angles get a trailing 0.0.
    void appendValues(std::vector<Value>& values) const;

private:
    InertialTypes::RotationFormat m_format;
};

} // namespace vexa
