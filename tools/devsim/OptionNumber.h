// The number an option's value gives: decimal, 0x hexadecimal or 0 octal, whole, within [min, max].
#pragma once

#include <stdexcept>
#include <string>

namespace devsim
{

inline unsigned long parseOptionNumber(const std::string& text, const std::string& option, unsigned long max,
                                       unsigned long min = 0)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try
    {
        value = std::stoul(text, &used, 0);
    }
    catch (const std::exception&)
    {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < min || value > max)
        throw std::invalid_argument("bad value for " + option + ": " + text);
    return value;
}

} // namespace devsim
