// The one check of a float or double that a route passes on to a device or a stored setting.
#include "Backend/FloatFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Quennix;

namespace
{

// Kept as a double, the type the checks take; each float has an exact double, so the limit reaches
// them unrounded.
constexpr double largestFloat = std::numeric_limits<float>::max();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The refusal's code and text, or "" when the value was taken.
template <typename Refusal, typename Check> std::string refusalOf(Check check)
{
    // Only Refusal and classes derived from it are caught. Another exception leaves this function
    // and fails the test, so the template argument checks the error's class as well as its text.
    try
    {
        check();
    }
    catch (const Refusal& refusal)
    {
        return refusal.errorCode() + " " + refusal.what();
    }
    // Reached only when the check returned normally. A refusal can't look like this result, since
    // the joined text holds at least the space between code and message.
    return "";
}

} // namespace

TEST(FloatFields, AFloatFieldTakesOnlyFiniteNormalNumbersWithinAFloatAndItsOwnRange)
{
    const std::optional<FieldRange> none;
    // Both ends belong to the range: 0 and 3.3 are taken below, while -0.001 and 3.31 are refused.
    const FieldRange volts{0.0, 3.3};
    const struct
    {
        const char* what;
        double value;
        std::optional<FieldRange> range;
        const char* refusal; // "" when taken
    } cases[] = {
        {"NaN", notANumber, none, "400-007 Invalid XDR Data: gain nan is not a finite number."},
        {"+infinity", infinity, none, "400-007 Invalid XDR Data: gain inf is not a finite number."},
        {"-infinity", -infinity, none, "400-007 Invalid XDR Data: gain -inf is not a finite number."},
        {"a double beyond a float", 3.5e38, none,
         "400-007 Invalid XDR Data: gain 3.5e+38 is beyond the range of a float."},
        {"a negative double beyond a float", -3.5e38, none,
         "400-007 Invalid XDR Data: gain -3.5e+38 is beyond the range of a float."},
        {"the largest float", largestFloat, none, ""},
        {"the most negative float", -largestFloat, none, ""},
        {"the smallest normal float", std::numeric_limits<float>::min(), none, ""},
        {"the most negative normal float nearest zero", -std::numeric_limits<float>::min(), none, ""},
        {"zero", 0.0, none, ""},
        {"minus zero", -0.0, none, ""},
        // A float would keep these as denormals, with digits lost, or as zero.
        {"the smallest denormal float", std::numeric_limits<float>::denorm_min(), none,
         "400-007 Invalid XDR Data: gain 1.401298464324817e-45 is too small for a float (nearer to zero than "
         "1.1754943508222875e-38)."},
        {"a negative denormal float", -1e-40, none,
         "400-007 Invalid XDR Data: gain -1e-40 is too small for a float (nearer to zero than "
         "1.1754943508222875e-38)."},
        {"a double a float holds as zero", 1e-50, none,
         "400-007 Invalid XDR Data: gain 1e-50 is too small for a float (nearer to zero than "
         "1.1754943508222875e-38)."},
        {"a double a float holds as zero within a range", 1e-50, volts,
         "400-007 Invalid XDR Data: gain 1e-50 is too small for a float (nearer to zero than "
         "1.1754943508222875e-38)."},
        {"the field's low end", 0.0, volts, ""},
        {"the field's high end", 3.3, volts, ""},
        {"below the field's range", -0.001, volts, "400-007 Invalid XDR Data: gain -0.001 is outside 0 to 3.3."},
        {"above the field's range", 3.31, volts, "400-007 Invalid XDR Data: gain 3.31 is outside 0 to 3.3."},
        {"NaN within a range", notANumber, volts, "400-007 Invalid XDR Data: gain nan is not a finite number."},
    };
    // The rows also fix which refusal wins when several could apply. NaN with a range is reported
    // as not finite, and 1e-50 with the range 0 to 3.3 as too small for a float, although it lies
    // between the two ends.
    for (const auto& c : cases)
    {
        // All rows share one expectation, so without this label a failure wouldn't show which row
        // it came from.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOf<ApiCallHandler::Error_InvalidXdrData>([&] { checkedFloat(c.value, "gain", c.range); }),
                  c.refusal);
    }
    // The table drops the returned number, so this line checks that a taken value comes back
    // unchanged. The range may be left out.
    EXPECT_EQ(checkedFloat(largestFloat, "gain"), std::numeric_limits<float>::max());
}

TEST(FloatFields, ADoubleFieldTakesEveryFiniteNormalNumber)
{
    // 1e300 is far beyond a float, so the float limit must not apply here. Unlike checkedFloat,
    // this function returns the problem as text, and an empty text means the value is taken.
    EXPECT_EQ(doubleFieldProblem(1e300, "latitude"), "");
    EXPECT_EQ(doubleFieldProblem(-std::numeric_limits<double>::max(), "latitude"), "");
    // Only the field's name is looked for here; the full wording for a value that isn't finite is
    // compared once, just below.
    for (const double value : {notANumber, infinity, -infinity})
        EXPECT_NE(doubleFieldProblem(value, "latitude").find("latitude"), std::string::npos) << value;
    EXPECT_EQ(doubleFieldProblem(notANumber, "time"), "time nan is not a finite number");
    // The text has no error code, lead-in or closing full stop. Those come from the error class
    // that a route wraps around it.
    EXPECT_EQ(doubleFieldProblem(91.0, "latitude", {{-90, 90}}), "latitude 91 is outside -90 to 90");
    // A double's own denormals lose digits as a float's do; its smallest normal number and zero are taken.
    EXPECT_EQ(doubleFieldProblem(std::numeric_limits<double>::min(), "latitude"), "");
    EXPECT_EQ(doubleFieldProblem(0.0, "latitude"), "");
    EXPECT_EQ(doubleFieldProblem(1e-320, "latitude"),
              "latitude 1e-320 is too small for a double (nearer to zero than 2.2250738585072014e-308)");
    // Far below a float and still a double's.
    EXPECT_EQ(doubleFieldProblem(1e-50, "latitude"), "");
}

TEST(FloatFields, BodyReadsRefuseInTheRoutesOwnErrorClass)
{
    // The three numbers are read back from one body in the order they were written. A refused read
    // must still move past its number: if it didn't, "time" would see the infinity again instead
    // of NaN, and "offset" would never reach 1.5.
    Xdr encoded;
    encoded.writeRaw32(std::numeric_limits<float>::infinity());
    encoded.writeRaw32(std::numeric_limits<float>::quiet_NaN());
    encoded.writeRaw32(1.5f);
    Xdr body(std::vector<Xdr::Bytes>{Xdr::Bytes(encoded)});
    // The template argument picks the error class, whose own wording then surrounds the problem
    // text: this one adds "parameter not specified." Without the argument, as in the next check,
    // the refusal is an Error_InvalidXdrData.
    EXPECT_EQ(refusalOf<ApiCallHandler::Error_MissingInputParameter>(
                  [&] { readFloatField<ApiCallHandler::Error_MissingInputParameter>(body, "<slope>"); }),
              "400-001 <slope> inf is not a finite number parameter not specified.");
    EXPECT_EQ(refusalOf<ApiCallHandler::Error_InvalidXdrData>([&] { readFloatField(body, "time"); }),
              "400-007 Invalid XDR Data: time nan is not a finite number.");
    // Exact comparison is fine here, because 1.5 has an exact binary form.
    EXPECT_EQ(readFloatField(body, "offset"), 1.5f);
}
