#include "Backend/storage/CsvText.h"

#include "Backend/storage/SampleRate.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace Quennix::CsvText
{

std::string dateText(std::uint64_t nanoseconds)
{
    const auto seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000u);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%09u", static_cast<unsigned>(nanoseconds % 1'000'000'000u));
    return text;
}

std::string relativeTimeText(std::uint64_t nanoseconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%09u", static_cast<unsigned long long>(nanoseconds / 1'000'000'000u),
                  static_cast<unsigned>(nanoseconds % 1'000'000'000u));
    return text;
}

std::string exponentText(double value)
{
    return Quennix::exponentText(value);
}

void appendValueText(std::string& out, double value)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    out.append(text, result.ptr);
}

std::string valueText(double value)
{
    std::string text;
    appendValueText(text, value);
    return text;
}

std::string amplitudeText(float value)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
    return std::string(text, result.ptr);
}

std::string stepSizeText(double hertz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6eHz", hertz);
    return text;
}

} // namespace Quennix::CsvText
