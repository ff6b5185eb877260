// Refusing a number outside the range a field can carry, before anything is sent.
#pragma once

#include <stdexcept>
#include <string>

namespace vexa
{

// The value when minimum <= value <= maximum; otherwise std::out_of_range with the text
// name + " must be in the range [" + minimum + "," + maximum + "]".
template <typename T> T checkRange(T value, const std::string& name, T minimum, T maximum)
{
    if (value < minimum || value > maximum)
        throw std::out_of_range(name + " must be in the range [" + std::to_string(minimum) + "," +
                                std::to_string(maximum) + "]");
    return value;
}

} // namespace vexa
