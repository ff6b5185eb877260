// A point in time as nanoseconds counted from an epoch, with the code that names the epoch:
// 5 is 1970-01-01 00:00:00 UTC, 4 the GPS epoch. Other codes are carried unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace vexa
{

class Timestamp
{
public:
    enum Epoch : int32_t
    {
        EPOCH_GPS = 4,
        EPOCH_UNIX = 5,
    };

    // The GPS epoch lies this far after the 1970 epoch (the calendar distance less 18 leap seconds).
    static constexpr uint64_t GPS_EPOCH_OFFSET_NS = 315964782000000000ull;

    // Now, on the 1970 epoch.
    Timestamp();
    Timestamp(uint64_t nanoseconds, int32_t epoch);
    // UTC calendar time; throws std::out_of_range for an invalid date. Hour, minute, second and
    // milliseconds add as durations, so second 60 rolls into the next minute.
    Timestamp(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
              uint32_t milliseconds);
    virtual ~Timestamp() = default;

    Timestamp(const Timestamp&) = default;
    Timestamp& operator=(const Timestamp&) = default;

    // Comparisons look at the raw counts only, not at the epochs.
    virtual bool operator==(const Timestamp& other) const;
    virtual bool operator!=(const Timestamp& other) const;
    virtual bool operator<(const Timestamp& other) const;
    virtual bool operator<=(const Timestamp& other) const;
    virtual bool operator>(const Timestamp& other) const;
    virtual bool operator>=(const Timestamp& other) const;

    // The count expressed from the given epoch; only codes 4 and 5 convert into each other.
    uint64_t nanoseconds(int32_t epoch = EPOCH_UNIX) const;
    int32_t epoch() const { return m_epoch; }

    // "YYYY-MM-DD HH:MM:SS.nnnnnnnnn", the count read as time since 1970 whatever the epoch.
    std::string str() const;

    // GPS week and seconds of the week to nanoseconds on the 1970 epoch.
    static uint64_t gpsTimeToUtcTime(uint16_t week, double secondsOfWeek);
    static uint64_t fromSeconds(uint16_t week, double secondsOfWeek) { return gpsTimeToUtcTime(week, secondsOfWeek); }

private:
    uint64_t m_nanoseconds;
    int32_t m_epoch;
};

} // namespace vexa
