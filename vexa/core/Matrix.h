// Matrices and vectors of one numeric element type, elements row after row, each most significant byte first.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Value.h"

#include <cstdint>
#include <string>

namespace vexa
{

class Matrix
{
public:
    // The element size comes from the type, so a type without a size fails here.
    Matrix(uint16_t rows, uint16_t columns, ValueType type, const ByteStream& data);
    Matrix(uint16_t rows, uint16_t columns, ValueType type, ByteStream&& data);
    virtual ~Matrix() = default;

    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;

    uint16_t rows() const { return m_rows; }
    uint16_t columns() const { return m_columns; }
    ValueType valueType() const { return m_valueType; }
    uint32_t elementSize() const { return m_elementSize; }
    const ByteStream& data() const { return m_data; }

    // std::out_of_range for a row, then a column, outside the matrix.
    void checkIndex(uint16_t row, uint16_t column) const;
    float as_floatAt(uint16_t row, uint16_t column) const;
    uint16_t as_uint16At(uint16_t row, uint16_t column) const;

    // "[1,2.5,3]" for one row, "[[1,2],[3,4]]" for more.
    std::string str() const;

private:
    uint32_t offsetOf(uint16_t row, uint16_t column) const;

    uint16_t m_rows;
    uint16_t m_columns;
    ValueType m_valueType;
    uint32_t m_elementSize;
    ByteStream m_data;
};

// A one-row kind of matrix (quaternions, coefficient lists), stored under a type code of its own.
class Vector : public Matrix
{
public:
    using Matrix::Matrix;
};

} // namespace vexa
