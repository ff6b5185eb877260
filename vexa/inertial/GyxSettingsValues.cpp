#include "vexa/inertial/GyxSettingsValues.h"

#include "vexa/core/Error.h"

#include <stdexcept>

namespace vexa
{

namespace
{

// Option id -> (magnetometer, GNSS, external).
constexpr std::array<std::array<bool, 3>, 8> headingOptions{{
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, true},
    {true, true, false},
    {false, true, true},
    {true, false, true},
    {true, true, true},
}};

void checkIndex(uint8_t row, uint8_t column)
{
    if (row > 2 || column > 2)
        throw std::out_of_range("invalid array<T, N> subscript");
}

} // namespace

Matrix3x3::Matrix3x3(const std::array<float, 9>& elements)
{
    for (uint8_t i = 0; i < 9; ++i)
        m_rows[i / 3][i % 3] = elements[i];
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

HeadingUpdateOptions::HeadingUpdateOptions(uint8_t optionId)
{
    if (optionId >= headingOptions.size())
        throw Error_GyxCmdFailed("An invalid option value was passed in to HeadingUpdateOptions.");
    magnetometer = headingOptions[optionId][0];
    gnss = headingOptions[optionId][1];
    external = headingOptions[optionId][2];
}

uint8_t HeadingUpdateOptions::asOptionId() const
{
    for (uint8_t id = 0; id < headingOptions.size(); ++id)
        if (headingOptions[id] == std::array<bool, 3>{magnetometer, gnss, external})
            return id;
    return 0; // every combination has a row
}

EstimationControlOptions::EstimationControlOptions(uint16_t word)
{
    for (std::size_t bit = 0; bit < flags.size(); ++bit)
        flags[bit] = ((word >> bit) & 1) != 0;
}

uint16_t EstimationControlOptions::asFlags() const
{
    uint16_t word = 0;
    for (std::size_t bit = 0; bit < flags.size(); ++bit)
        if (flags[bit])
            word = static_cast<uint16_t>(word | (1u << bit));
    return word;
}

} // namespace vexa
