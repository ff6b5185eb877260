/*
 * Stores either kind of orientation as one row of floats and remembers the kind in m_format. The
 * constructors fix format and element count together, three for Euler angles and four for a
 * quaternion. The typed readers check the format before they index, and nothing here converts one
 * kind into the other.
 */
#include "vexa/inertial/Rotation.h"

#include "vexa/core/Error.h"

namespace vexa
{

Rotation::Rotation(const EulerAngles& angles)
    : GeometricValue({angles.roll(), angles.pitch(), angles.yaw()}),
      m_format(InertialTypes::RotationFormat::EULER_ANGLES)
{
}

Rotation::Rotation(const Quaternion& quaternion)
    : GeometricValue({quaternion.q0(), quaternion.q1(), quaternion.q2(), quaternion.q3()}),
      m_format(InertialTypes::RotationFormat::QUATERNION)
{
}

EulerAngles Rotation::asEulerAngles() const
{
    if (m_format != InertialTypes::RotationFormat::EULER_ANGLES)
        throw Error_BadDataType();
    return EulerAngles(at(0), at(1), at(2));
}

Quaternion Rotation::asQuaternion() const
{
    if (m_format != InertialTypes::RotationFormat::QUATERNION)
        throw Error_BadDataType();
    return Quaternion(at(0), at(1), at(2), at(3));
}

void Rotation::appendValues(std::vector<Value>& values) const
{
    values.emplace_back(static_cast<uint8_t>(inertialValue(m_format)));
    // columns() is 3 or 4 here, so the padding below brings both formats to four floats.
    for (uint16_t i = 0; i < columns(); ++i)
        values.emplace_back(at(i));
    if (m_format == InertialTypes::RotationFormat::EULER_ANGLES)
        values.emplace_back(0.0f);
}

} // namespace vexa
