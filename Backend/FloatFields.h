// Floats and doubles that a route passes on to a device or keeps as a stored setting. A device field or a
// stored column holds only a finite number, a float field only one within a float's range, and a field with a
// range of its own only one within that: anything else is refused with a 400 error that names the field, never
// sent on as an infinity, a NaN or a clamped value. A number other than zero that lies nearer to zero than the
// type's smallest normal number is refused too: the type would keep it as a denormal or as 0. `Refusal` is the
// error class the route refuses its other bad values with (Error_InvalidXdrData for a body item,
// Error_MissingInputParameter for a parameter).
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/Xdr.h"

#include <optional>
#include <string>

namespace Quennix
{

// The values a field allows besides its type's, both ends included.
struct FieldRange
{
    double low;
    double high;
};

// Why `value` cannot go to the float field `field`: "" when it can.
std::string floatFieldProblem(double value, const std::string& field, std::optional<FieldRange> range = {});
// Why `value` cannot go to the double field `field`: "" when it can.
std::string doubleFieldProblem(double value, const std::string& field, std::optional<FieldRange> range = {});

// `value` as the float field `field` holds it; a double that does not fit is refused, never rounded to infinity.
template <typename Refusal = ApiCallHandler::Error_InvalidXdrData>
float checkedFloat(double value, const std::string& field, std::optional<FieldRange> range = {})
{
    if (const std::string problem = floatFieldProblem(value, field, range); !problem.empty())
        throw Refusal(problem);
    return static_cast<float>(value);
}

// The next XDR float of a body, checked as above.
template <typename Refusal = ApiCallHandler::Error_InvalidXdrData>
float readFloatField(Xdr& body, const std::string& field, std::optional<FieldRange> range = {})
{
    return checkedFloat<Refusal>(body.readFloat(), field, range);
}

} // namespace Quennix
