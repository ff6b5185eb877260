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

// The type's largest magnitude, and its smallest above zero that it holds with its full precision: a smaller
// one would be kept as a denormal, or as zero.
struct TypeLimits
{
    double largest;
    double smallest;
    const char* name;
};

std::string problemOf(double value, const std::string& field, std::optional<FieldRange> range,
                      const TypeLimits& type)
{
    const std::string start = field + " " + numberText(value);
    if (!std::isfinite(value))
        return start + " is not a finite number";
    if (std::fabs(value) > type.largest)
        return start + " is beyond the range of a " + type.name;
    if (value != 0.0 && std::fabs(value) < type.smallest)
        return start + " is too small for a " + type.name + " (nearer to zero than " + numberText(type.smallest) +
               ")";
    if (range && !(value >= range->low && value <= range->high))
        return start + " is outside " + numberText(range->low) + " to " + numberText(range->high);
    return {};
}

} // namespace

std::string floatFieldProblem(double value, const std::string& field, std::optional<FieldRange> range)
{
    return problemOf(value, field, range,
                     {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), "float"});
}

std::string doubleFieldProblem(double value, const std::string& field, std::optional<FieldRange> range)
{
    return problemOf(value, field, range,
                     {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), "double"});
}

} // namespace Quennix
