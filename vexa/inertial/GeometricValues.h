// The geometric values of inertial settings: vectors, Euler angles and quaternions (one row of 32-bit
// floats in a vexa::Matrix, read through the matrix's checked access), and the plain 3 x 3 matrix.
// Plain values, copied where they are needed.
#pragma once

#include "vexa/core/Matrix.h"
#include "vexa/core/Value.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vexa
{

// One row of floats; element i is element (0, i) of the matrix.
class GeometricValue
{
public:
    virtual ~GeometricValue() = default;

    uint16_t columns() const { return m_matrix.columns(); }
    // An index beyond the columns throws the matrix's std::out_of_range.
    float at(uint16_t index) const { return m_matrix.as_floatAt(0, index); }
    const Matrix& matrix() const { return m_matrix; }
    // Every element as a float value, in order.
    std::vector<Value> asValues() const;

    bool operator==(const GeometricValue& other) const;

protected:
    explicit GeometricValue(std::initializer_list<float> elements);
    // `count` consecutive values from `start`, each read as a float; a short list throws std::out_of_range.
    GeometricValue(const std::vector<Value>& values, std::size_t start, uint16_t count);

private:
    Matrix m_matrix;
};

class GeometricVector : public GeometricValue
{
public:
    enum ReferenceFrame : uint8_t
    {
        ECEF = 1,
        LLH_NED = 2,
        LOCAL = 3
    };

    GeometricVector(float x, float y, float z, uint8_t referenceFrame = LOCAL);
    // Three values from `start`, each read as a float.
    GeometricVector(const std::vector<Value>& values, std::size_t start, uint8_t referenceFrame = LOCAL);

    float x() const { return at(0); }
    float y() const { return at(1); }
    float z() const { return at(2); }
    // Which frame the three values are in; never sent, the command fixes it.
    uint8_t referenceFrame() const { return m_referenceFrame; }

private:
    uint8_t m_referenceFrame;
};

class EulerAngles : public GeometricValue
{
public:
    EulerAngles(float roll, float pitch, float yaw);
    // Three values from `start`, each read as a float.
    EulerAngles(const std::vector<Value>& values, std::size_t start);

    float roll() const { return at(0); }
    float pitch() const { return at(1); }
    float yaw() const { return at(2); }
};

class Quaternion : public GeometricValue
{
public:
    Quaternion(float q0, float q1, float q2, float q3);
    // Four values from `start`, each read as a float.
    Quaternion(const std::vector<Value>& values, uint8_t start);

    float q0() const { return at(0); }
    float q1() const { return at(1); }
    float q2() const { return at(2); }
    float q3() const { return at(3); }
};

// Three rows of three floats; element (row, column).
class Matrix3x3
{
public:
    Matrix3x3() = default;
    // Nine floats, row by row.
    explicit Matrix3x3(const std::array<float, 9>& elements);
    // Nine values, each read as a float, row by row; a short list throws std::out_of_range.
    explicit Matrix3x3(std::vector<Value> values);

    // Row or column above 2 throws std::out_of_range "invalid array<T, N> subscript".
    float at(uint8_t row, uint8_t column) const;
    void set(uint8_t row, uint8_t column, float value);
    // The nine elements, row by row.
    std::array<float, 9> elements() const;
    std::vector<Value> asValues() const;

    bool operator==(const Matrix3x3&) const = default;

private:
    std::array<std::array<float, 3>, 3> m_rows{};
};

} // namespace vexa
