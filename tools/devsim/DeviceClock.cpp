/*
 * Keeps a device time as one pair, the Unix nanoseconds last set and the steady time of that
 * moment, and computes every reading from it. The GPS functions convert to and from that pair by a
 * constant offset, so setting the week or the seconds also moves the UTC time.
 */
#include "tools/devsim/DeviceClock.h"

namespace devsim
{

namespace
{

constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000ull;
// The leap seconds shorten the offset because GPS time is ahead: Unix second 315964800 becomes GPS
// second 18.
constexpr std::uint64_t gpsOffsetNanoseconds =
    (DeviceClock::gpsEpochUnixSeconds - DeviceClock::leapSeconds) * nanosecondsPerSecond;
constexpr std::uint64_t weekNanoseconds = DeviceClock::secondsPerWeek * nanosecondsPerSecond;

} // namespace

DeviceClock::DeviceClock(std::uint64_t unixNanoseconds, Clock::time_point now)
    : m_unixNanoseconds(unixNanoseconds), m_setAt(now)
{
}

std::uint64_t DeviceClock::unixNanoseconds(Clock::time_point now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_setAt).count();
    // `now` may lie before the moment of setting. A step back past 1970 gives 0; a smaller one
    // works in the unsigned sum below, which wraps to the right result.
    if (elapsed < 0 && static_cast<std::uint64_t>(-elapsed) > m_unixNanoseconds)
        return 0;
    return m_unixNanoseconds + elapsed;
}

std::uint64_t DeviceClock::gpsNanoseconds(Clock::time_point now) const
{
    const std::uint64_t unix = unixNanoseconds(now);
    return unix > gpsOffsetNanoseconds ? unix - gpsOffsetNanoseconds : 0;
}

void DeviceClock::setGpsNanoseconds(std::uint64_t gpsNanoseconds, Clock::time_point now)
{
    setUnixNanoseconds(gpsNanoseconds + gpsOffsetNanoseconds, now);
}

DeviceClock::GpsTime DeviceClock::gpsTime(Clock::time_point now) const
{
    const std::uint64_t gps = gpsNanoseconds(now);
    return GpsTime{static_cast<std::uint32_t>(gps / weekNanoseconds),
                   static_cast<double>(gps % weekNanoseconds) / nanosecondsPerSecond};
}

void DeviceClock::setUnixNanoseconds(std::uint64_t unixNanoseconds, Clock::time_point now)
{
    m_unixNanoseconds = unixNanoseconds;
    m_setAt = now;
}

void DeviceClock::setGpsWeek(std::uint32_t week, Clock::time_point now)
{
    // The old time of week is read before the new pair is stored.
    setGpsNanoseconds(week * weekNanoseconds + gpsNanoseconds(now) % weekNanoseconds, now);
}

void DeviceClock::setGpsSecondsOfWeek(std::uint32_t seconds, Clock::time_point now)
{
    const std::uint64_t week = gpsNanoseconds(now) / weekNanoseconds;
    // The fraction of a second is dropped: 100.5 set to 200 reads exactly 200.0. A value of 604800
    // or more carries into the following weeks.
    setGpsNanoseconds(week * weekNanoseconds + seconds * nanosecondsPerSecond, now);
}

std::uint64_t systemUnixNanoseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

} // namespace devsim
