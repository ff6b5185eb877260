// A length of time as a signed count of nanoseconds, made from milliseconds, seconds or minutes.
#pragma once

#include <compare>
#include <cstdint>

namespace vexa
{

class TimeSpan
{
public:
    TimeSpan() = default;

    static constexpr TimeSpan NanoSeconds(int64_t nanoseconds) { return TimeSpan(nanoseconds); }
    static constexpr TimeSpan MilliSeconds(uint64_t milliseconds)
    {
        return TimeSpan(static_cast<int64_t>(milliseconds * 1'000'000ull));
    }
    static constexpr TimeSpan Seconds(uint64_t seconds)
    {
        return TimeSpan(static_cast<int64_t>(seconds * 1'000'000'000ull));
    }
    static constexpr TimeSpan Minutes(int32_t minutes) { return TimeSpan(minutes * int64_t{60'000'000'000}); }

    constexpr int64_t nanoseconds() const { return m_nanoseconds; }
    // Whole seconds, the fraction cut off.
    constexpr int64_t seconds() const { return m_nanoseconds / 1'000'000'000; }

    constexpr auto operator<=>(const TimeSpan&) const = default;

private:
    constexpr explicit TimeSpan(int64_t nanoseconds) : m_nanoseconds(nanoseconds) {}

    int64_t m_nanoseconds = 0;
};

} // namespace vexa
