#include "Backend/FloatFields.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Quennix
{

namespace
{

// The shortest text that reads back as the value: 3.5e+38, not 350000000000000000000000000000000000000.000000.
std::string numberText(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string problemOf(double value, const std::string& field, std::optional<FieldRange> range, double typeLimit,
                      const char* typeName)
{
    const std::string start = field + " " + numberText(value);
    if (!std::isfinite(value))
        return start + " is not a finite number";
    if (std::fabs(value) > typeLimit)
        return start + " is beyond the range of a " + typeName;
    if (range && !(value >= range->low && value <= range->high))
        return start + " is outside " + numberText(range->low) + " to " + numberText(range->high);
    return {};
}

} // namespace

std::string floatFieldProblem(double value, const std::string& field, std::optional<FieldRange> range)
{
    return problemOf(value, field, range, std::numeric_limits<float>::max(), "float");
}

std::string doubleFieldProblem(double value, const std::string& field, std::optional<FieldRange> range)
{
    return problemOf(value, field, range, std::numeric_limits<double>::max(), "double");
}

} // namespace Quennix
