/*
 * Holds vectors, angles and quaternions as one matrix row of floats and the 3 x 3 matrix as a
 * plain array, and converts both to and from value lists. The row types differ in their element
 * count and accessors: their constructors all pass through floatRow, and later reads through the
 * checked at().
 */
#include "vexa/inertial/GeometricValues.h"

#include <stdexcept>

namespace vexa
{

namespace
{

Matrix floatRow(std::initializer_list<float> elements)
{
    // The matrix takes its elements as bytes, so the floats are serialized first; three floats
    // become 12 bytes read as a 1 x 3 matrix.
    ByteStream data;
    for (float element : elements)
        data.append_float(element);
    return Matrix(1, static_cast<uint16_t>(elements.size()), valueType_float, data);
}

Matrix floatRow(const std::vector<Value>& values, std::size_t start, uint16_t count)
{
    ByteStream data;
    // The checked access is what makes a short list throw: start 9 with count 3 reads values 9, 10
    // and 11, so the list needs at least twelve.
    for (uint16_t i = 0; i < count; ++i)
        data.append_float(values.at(start + i).as_float());
    return Matrix(1, count, valueType_float, data);
}

void checkIndex(uint8_t row, uint8_t column)
{
    // The indices are unsigned, so an upper bound is enough; the array access after this check
    // does no checking itself.
    if (row > 2 || column > 2)
        throw std::out_of_range("invalid array<T, N> subscript");
}

} // namespace

GeometricValue::GeometricValue(std::initializer_list<float> elements) : m_matrix(floatRow(elements)) {}

GeometricValue::GeometricValue(const std::vector<Value>& values, std::size_t start, uint16_t count)
    : m_matrix(floatRow(values, start, count))
{
}

std::vector<Value> GeometricValue::asValues() const
{
    std::vector<Value> values;
    for (uint16_t i = 0; i < columns(); ++i)
        values.emplace_back(at(i));
    return values;
}

bool GeometricValue::operator==(const GeometricValue& other) const
{
    // Lengths are compared first, since at() throws beyond the shorter row. Elements must match
    // exactly, and a NaN makes a value unequal even to itself. A vector's reference frame takes no
    // part.
    if (columns() != other.columns())
        return false;
    for (uint16_t i = 0; i < columns(); ++i)
        if (at(i) != other.at(i))
            return false;
    return true;
}

GeometricVector::GeometricVector(float x, float y, float z, uint8_t referenceFrame)
    : GeometricValue({x, y, z}), m_referenceFrame(referenceFrame)
{
}

GeometricVector::GeometricVector(const std::vector<Value>& values, std::size_t start, uint8_t referenceFrame)
    : GeometricValue(values, start, 3), m_referenceFrame(referenceFrame)
{
}

EulerAngles::EulerAngles(float roll, float pitch, float yaw) : GeometricValue({roll, pitch, yaw}) {}

EulerAngles::EulerAngles(const std::vector<Value>& values, std::size_t start) : GeometricValue(values, start, 3) {}

Quaternion::Quaternion(float q0, float q1, float q2, float q3) : GeometricValue({q0, q1, q2, q3}) {}

Quaternion::Quaternion(const std::vector<Value>& values, uint8_t start) : GeometricValue(values, start, 4) {}

Matrix3x3::Matrix3x3(const std::array<float, 9>& elements)
{
    // Row by row: element 5 lands in row 5 / 3 = 1, column 5 % 3 = 2. elements() uses the same
    // mapping, so the two must change together.
    for (uint8_t i = 0; i < 9; ++i)
        m_rows[i / 3][i % 3] = elements[i];
}

Matrix3x3::Matrix3x3(std::vector<Value> values)
{
    // Values after the ninth are ignored.
    for (uint8_t i = 0; i < 9; ++i)
        m_rows[i / 3][i % 3] = values.at(i).as_float();
}

float Matrix3x3::at(uint8_t row, uint8_t column) const
{
    checkIndex(row, column);
    return m_rows[row][column];
}

void Matrix3x3::set(uint8_t row, uint8_t column, float value)
{
    checkIndex(row, column);
    m_rows[row][column] = value;
}

std::array<float, 9> Matrix3x3::elements() const
{
    std::array<float, 9> elements{};
    for (uint8_t i = 0; i < 9; ++i)
        elements[i] = m_rows[i / 3][i % 3];
    return elements;
}

std::vector<Value> Matrix3x3::asValues() const
{
    std::vector<Value> values;
    for (float element : elements())
        values.emplace_back(element);
    return values;
}

} // namespace vexa
