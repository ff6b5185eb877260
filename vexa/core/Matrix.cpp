/*
 * Reads single elements out of a flat byte stream as if it were a table, and renders the whole
 * table as bracketed text. The constructors fix the element size from the type, and offsetOf uses
 * it to turn a row and column into a byte position. The two typed readers check the indexes first,
 * because offsetOf alone would carry an excessive column into the next row. str keeps its indexes
 * in range by its loop bounds and goes to offsetOf directly.
 */
#include "vexa/core/Matrix.h"

#include <sstream>
#include <stdexcept>
#include <utility>

namespace vexa
{

Matrix::Matrix(uint16_t rows, uint16_t columns, ValueType type, const ByteStream& data)
    : m_rows(rows), m_columns(columns), m_valueType(type), m_elementSize(valueTypeSize(type)), m_data(data)
{
}

Matrix::Matrix(uint16_t rows, uint16_t columns, ValueType type, ByteStream&& data)
    : m_rows(rows), m_columns(columns), m_valueType(type), m_elementSize(valueTypeSize(type)), m_data(std::move(data))
{
}

void Matrix::checkIndex(uint16_t row, uint16_t column) const
{
    if (row >= m_rows)
        throw std::out_of_range("The row index is out of range");
    if (column >= m_columns)
        throw std::out_of_range("The column index is out of range");
}

uint32_t Matrix::offsetOf(uint16_t row, uint16_t column) const
{
    // With 3 columns and elements of 4 bytes, row 1, column 2 gives (2 + 1 * 3) * 4 = byte 20.
    return (static_cast<uint32_t>(column) + static_cast<uint32_t>(row) * m_columns) * m_elementSize;
}

float Matrix::as_floatAt(uint16_t row, uint16_t column) const
{
    checkIndex(row, column);
    return m_data.read_float(offsetOf(row, column));
}

uint16_t Matrix::as_uint16At(uint16_t row, uint16_t column) const
{
    checkIndex(row, column);
    return m_data.read_uint16(offsetOf(row, column));
}

std::string Matrix::str() const
{
    std::ostringstream text;
    // A matrix without rows gives an empty string; one row without columns gives "[]".
    if (m_rows > 1)
        text << "[";
    for (uint16_t row = 0; row < m_rows; ++row)
    {
        if (row > 0)
            text << ",";
        text << "[";
        for (uint16_t column = 0; column < m_columns; ++column)
        {
            if (column > 0)
                text << ",";
            const uint32_t offset = offsetOf(row, column);
            switch (m_valueType)
            {
            case valueType_float:
                text << m_data.read_float(offset);
                break;
            case valueType_double:
                text << m_data.read_double(offset);
                break;
            case valueType_uint8:
                // The cast prints the byte as a character, not as a number: 65 comes out as "A".
                text << static_cast<char>(m_data.read_uint8(offset));
                break;
            case valueType_uint16:
                text << m_data.read_uint16(offset);
                break;
            default:
                break;
            }
        }
        text << "]";
    }
    if (m_rows > 1)
        text << "]";
    return text.str();
}

} // namespace vexa
