// The simulated device's own clock: UTC nanoseconds since 1970 that run with the simulator's steady
// clock from wherever they were last set, and the GPS week and time of week derived from them.
#pragma once

#include <chrono>
#include <cstdint>

namespace devsim
{

class DeviceClock
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint64_t secondsPerWeek = 604800;
    // GPS time began 1980-01-06; it has since run ahead of UTC by the leap seconds.
    static constexpr std::uint64_t gpsEpochUnixSeconds = 315964800;
    static constexpr std::uint64_t leapSeconds = 18;

    struct GpsTime
    {
        std::uint32_t week = 0;
        double secondsOfWeek = 0.0;
    };

    // The device time at `now` is `unixNanoseconds`.
    DeviceClock(std::uint64_t unixNanoseconds, Clock::time_point now);

    std::uint64_t unixNanoseconds(Clock::time_point now) const;
    GpsTime gpsTime(Clock::time_point now) const;

    void setUnixNanoseconds(std::uint64_t unixNanoseconds, Clock::time_point now);
    // Keep the time of week and change the week, or keep the week and change the whole seconds.
    void setGpsWeek(std::uint32_t week, Clock::time_point now);
    void setGpsSecondsOfWeek(std::uint32_t seconds, Clock::time_point now);

private:
    std::uint64_t gpsNanoseconds(Clock::time_point now) const;
    void setGpsNanoseconds(std::uint64_t gpsNanoseconds, Clock::time_point now);

    std::uint64_t m_unixNanoseconds;
    Clock::time_point m_setAt;
};

// The computer's clock, nanoseconds since 1970.
std::uint64_t systemUnixNanoseconds();

} // namespace devsim
