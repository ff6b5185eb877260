// The texts of CSV export cells: dates, relative times, histogram numbers, values, spectrum amplitudes and
// frequency steps.
#pragma once

#include <cstdint>
#include <string>

namespace Quennix::CsvText
{

// "%m/%d/%y %H:%M:%S" of the seconds in UTC, then ".%09d" of the remaining nanoseconds.
std::string dateText(std::uint64_t nanoseconds);
// Seconds since the first row with nine decimals, computed in integers: 1500000000 gives "1.500000000".
std::string relativeTimeText(std::uint64_t nanoseconds);
// "%e" with the exponent written as "%+d": 0.25 gives "2.500000e-1".
std::string exponentText(double value);
// 16 significant digits in the shorter of fixed and scientific notation ("%.16g").
std::string valueText(double value);
void appendValueText(std::string& out, double value);
// 7 significant digits ("%.7g").
std::string amplitudeText(float value);
// "%.6e" and "Hz": 0.25 gives "2.500000e-01Hz".
std::string stepSizeText(double hertz);

} // namespace Quennix::CsvText
