#include "vexa/core/Timestamp.h"

#include "vexa/core/Utils.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vexa
{

namespace
{

constexpr uint64_t NS_PER_SECOND = 1000000000ull;

} // namespace

Timestamp::Timestamp() : m_nanoseconds(Utils::getCurrentSystemTime()), m_epoch(EPOCH_UNIX) {}

Timestamp::Timestamp(uint64_t nanoseconds, int32_t epoch) : m_nanoseconds(nanoseconds), m_epoch(epoch) {}

Timestamp::Timestamp(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                     uint32_t milliseconds)
    : m_epoch(EPOCH_UNIX)
{
    // The date library checks the year, month and day and throws its own std::out_of_range kinds.
    const boost::gregorian::date date(year, month, day);
    const int64_t days = (date - boost::gregorian::date(1970, 1, 1)).days();
    const int64_t seconds = days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + int64_t(second);
    m_nanoseconds = static_cast<uint64_t>((seconds * 1000000 + int64_t(milliseconds) * 1000) * 1000);
}

bool Timestamp::operator==(const Timestamp& other) const
{
    return m_nanoseconds == other.m_nanoseconds;
}

bool Timestamp::operator!=(const Timestamp& other) const
{
    return m_nanoseconds != other.m_nanoseconds;
}

bool Timestamp::operator<(const Timestamp& other) const
{
    return m_nanoseconds < other.m_nanoseconds;
}

bool Timestamp::operator<=(const Timestamp& other) const
{
    return m_nanoseconds <= other.m_nanoseconds;
}

bool Timestamp::operator>(const Timestamp& other) const
{
    return m_nanoseconds > other.m_nanoseconds;
}

bool Timestamp::operator>=(const Timestamp& other) const
{
    return m_nanoseconds >= other.m_nanoseconds;
}

uint64_t Timestamp::nanoseconds(int32_t epoch) const
{
    if (epoch == m_epoch)
        return m_nanoseconds;
    if (m_epoch == EPOCH_UNIX && epoch == EPOCH_GPS)
        return m_nanoseconds - GPS_EPOCH_OFFSET_NS;
    if (m_epoch == EPOCH_GPS && epoch == EPOCH_UNIX)
        return m_nanoseconds + GPS_EPOCH_OFFSET_NS;
    return m_nanoseconds;
}

std::string Timestamp::str() const
{
    const time_t seconds = static_cast<time_t>(m_nanoseconds / NS_PER_SECOND);
    tm calendar{};
    gmtime_r(&seconds, &calendar);
    char text[100];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &calendar);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09llu", static_cast<unsigned long long>(m_nanoseconds % NS_PER_SECOND));
    return std::string(text, length) + fraction;
}

uint64_t Timestamp::gpsTimeToUtcTime(uint16_t week, double secondsOfWeek)
{
    // The bytes of a device: a time of week that is no number, or beyond any whole second a double still
    // tells apart, names no time; the 1970 epoch is far from any time a check would take for the device's.
    if (!(std::fabs(secondsOfWeek) < 0x1p52))
        return 0;
    double whole = 0;
    const double fraction = std::modf(secondsOfWeek, &whole);
    const int64_t fractionNs = std::llround(fraction * 1e9);
    const int64_t wholeSeconds = int64_t(week) * 604800 + 315964800 + static_cast<int64_t>(whole);
    // Modulo 2^64, as the result holds it: the last weeks (after the year 2554) and negative times wrap
    // instead of overflowing.
    return static_cast<uint64_t>(wholeSeconds) * NS_PER_SECOND + static_cast<uint64_t>(fractionNs) - 18000000000ull;
}

} // namespace vexa
