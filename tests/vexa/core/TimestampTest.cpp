/*
 * Checks time stamps held as an unsigned nanosecond count plus an epoch code, and the clock that
 * supplies the current time. The cases cover text output, conversion between codes 4 and 5,
 * comparison, GPS week input and calendar input, including values that wrap or are rejected. The
 * clock tests replace both time sources with lambdas to show how they combine, then check the
 * process-wide clock against the system's.
 */
#include "vexa/core/Timestamp.h"
#include "vexa/core/TimeBase.h"
#include "vexa/core/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

namespace
{

using vexa::Timestamp;
// Distance between the two epochs: code 5 counts from 1970, code 4 from the start of GPS week 0.
constexpr uint64_t D = Timestamp::GPS_EPOCH_OFFSET_NS;

TEST(TimestampTest, TextForm)
{
    EXPECT_EQ(Timestamp(1500000000000000123ull, 5).str(), "2017-07-14 02:40:00.000000123");
    EXPECT_EQ(Timestamp(0, 5).str(), "1970-01-01 00:00:00.000000000");
    // Read as time since 1970 whatever the epoch code.
    EXPECT_EQ(Timestamp(999999999, 4).str(), "1970-01-01 00:00:00.999999999");
}

TEST(TimestampTest, EpochConversions)
{
    struct Case
    {
        uint64_t count;
        int32_t epoch, target;
        uint64_t expected;
    };
    // Going from 5 to 4 subtracts D and going from 4 to 5 adds it, so D + 7 becomes 7 and back.
    // Equal codes, or a code other than these two on either side, leave the count as it is: 42
    // stays 42.
    const Case cases[] = {
        {D + 7, 5, 4, 7}, {7, 4, 5, D + 7}, {0, 5, 4, 0 - D}, // wraps, as unsigned arithmetic does
        {D, 4, 5, 2 * D}, {42, 5, 5, 42},   {42, 4, 4, 42},   {42, 3, 4, 42},
        {42, 3, 5, 42},   {42, 5, 3, 42},   {42, 4, 9, 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Timestamp(c.count, c.epoch).nanoseconds(c.target), c.expected)
            << c.count << " " << c.epoch << "->" << c.target;
}

TEST(TimestampTest, ComparisonsIgnoreEpochs)
{
    // These two stamps lie D nanoseconds apart in real time and still compare equal, because just
    // the counts are compared. Stamps of mixed epochs have to be converted before their order
    // means anything.
    EXPECT_TRUE(Timestamp(100, 4) == Timestamp(100, 5));
    EXPECT_TRUE(Timestamp(99, 5) < Timestamp(100, 4));
    EXPECT_TRUE(Timestamp(99, 5) <= Timestamp(99, 4));
    EXPECT_TRUE(Timestamp(101, 5) > Timestamp(100, 4));
    EXPECT_TRUE(Timestamp(100, 5) >= Timestamp(100, 4));
    EXPECT_TRUE(Timestamp(100, 5) != Timestamp(101, 5));
}

TEST(TimestampTest, GpsWeekAndTimeOfWeek)
{
    // GPS time began 315964800 seconds after 1970 began; 18 leap seconds are taken off, which
    // leaves 315964782. Converting that back to code 4 gives zero, so the offset constant contains
    // the same 18 seconds.
    EXPECT_EQ(Timestamp::gpsTimeToUtcTime(0, 0.0), 315964782000000000ull);
    EXPECT_EQ(Timestamp(Timestamp::gpsTimeToUtcTime(0, 0.0), 5).nanoseconds(4), 0u);
    // The fraction rounds to the nearest nanosecond.
    const uint64_t week2000 = Timestamp(Timestamp::gpsTimeToUtcTime(2000, 1.0000000005), 5).nanoseconds(4);
    // Half a nanosecond past one second rounds up, so the part within the week is 1000000001. Each
    // week adds 604800 seconds.
    EXPECT_EQ(week2000, 2000ull * 604800 * 1000000000 + 1000000001);
    EXPECT_EQ(Timestamp(Timestamp::gpsTimeToUtcTime(2100, 345600.25), 5).nanoseconds(4),
              (2100ull * 604800 + 345600) * 1000000000 + 250000000);
    EXPECT_EQ(Timestamp::fromSeconds(3, 1.5), Timestamp::gpsTimeToUtcTime(3, 1.5));
}

TEST(TimestampTest, GpsTimesADeviceCannotMeanStayDefined)
{
    // Beyond 2^64 ns the time wraps, as unsigned arithmetic gives it.
    const uint64_t seconds = 65535ull * 604800 + 604799 + 315964800;
    // The total is about 39.95 billion seconds, while 64 bits of nanoseconds hold about 18.45
    // billion, so the count wraps twice. The expected value is computed in uint64_t and wraps the
    // same way.
    EXPECT_EQ(Timestamp::gpsTimeToUtcTime(65535, 604799.0), seconds * 1000000000 - 18000000000ull);
    EXPECT_EQ(Timestamp::gpsTimeToUtcTime(0, -315964782.0), 0u);
    // One second before 1970 is 2^64 - 1000000000, which is the maximum less 999999999.
    EXPECT_EQ(Timestamp::gpsTimeToUtcTime(0, -315964783.0), std::numeric_limits<uint64_t>::max() - 999999999);
    // No number, or too large to count seconds in: the 1970 epoch.
    const double infinity = std::numeric_limits<double>::infinity();
    // Week 2300 alone would give a large count, so a zero shows that the whole input was rejected
    // and not merely the seconds taken as 0.
    for (const double secondsOfWeek : {std::nan(""), infinity, -infinity, 1e300, -0x1p53})
        EXPECT_EQ(Timestamp::gpsTimeToUtcTime(2300, secondsOfWeek), 0u) << secondsOfWeek;
}

TEST(TimestampTest, CalendarConstructor)
{
    EXPECT_EQ(Timestamp(1970, 1, 1, 0, 0, 0, 0).nanoseconds(), 0u);
    // The seventh argument is in milliseconds: 5 shows up as .005 in the text.
    EXPECT_EQ(Timestamp(2017, 7, 14, 2, 40, 0, 5).str(), "2017-07-14 02:40:00.005000000");
    EXPECT_EQ(Timestamp(2017, 7, 14, 2, 40, 0, 5).epoch(), 5);
    // A leap second adds as a duration and rolls into the next day.
    EXPECT_EQ(Timestamp(2020, 2, 29, 23, 59, 60, 0), Timestamp(2020, 3, 1, 0, 0, 0, 0));

    struct Bad
    {
        uint16_t year, month, day;
        const char* text;
    };
    // Each rejected part has its own message. Day 30 passes the 1..31 check and fails on the
    // length of February, while day 32 fails the range check itself.
    const Bad bad[] = {
        {2020, 2, 30, "Day of month is not valid for year"},
        {2021, 2, 29, "Day of month is not valid for year"},
        {2020, 13, 1, "Month number is out of range 1..12"},
        {2020, 0, 1, "Month number is out of range 1..12"},
        {1399, 1, 1, "Year is out of valid range: 1400..9999"},
        {2020, 1, 32, "Day of month value is out of range 1..31"},
    };
    for (const auto& b : bad)
    {
        try
        {
            Timestamp(b.year, b.month, b.day, 0, 0, 0, 0);
            ADD_FAILURE() << "accepted " << b.year << "-" << b.month << "-" << b.day;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), b.text);
        }
    }
}

TEST(TimeBaseTest, WallClockIsReadOnceAndSteadyClockAdvances)
{
    uint64_t steady = 1000;
    uint64_t wall = 1700000000000000000ull;
    int wallReads = 0;
    // The first function is the steady source and the second the wall source. Both read the
    // variables by reference, so the changes below are what the clock would see.
    vexa::TimeBase base([&] { return steady; },
                        [&]
                        {
                            ++wallReads;
                            return wall;
                        });
    EXPECT_EQ(base.now(), 1700000000000000000ull);
    steady += 500;
    wall -= 3600ull * 1000000000; // the wall clock is set back an hour
    // The captured wall time plus the steady advance of 1500 - 1000 = 500. Had the wall clock been
    // read again, the result would be an hour lower.
    EXPECT_EQ(base.now(), 1700000000000000500ull);
    EXPECT_EQ(wallReads, 1);
}

TEST(TimeBaseTest, ProcessTimeNeverGoesBackAndStartsAtTheWallClock)
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const uint64_t wallNow = uint64_t(wall.tv_sec) * 1000000000 + uint64_t(wall.tv_nsec);
    uint64_t previous = vexa::Utils::getCurrentSystemTime();
    // Within a minute of the wall clock (the base may have been captured earlier in this process).
    EXPECT_LT(previous > wallNow ? previous - wallNow : wallNow - previous, 60ull * 1000000000);
    for (int i = 0; i < 10000; ++i)
    {
        const uint64_t now = vexa::Utils::getCurrentSystemTime();
        // Equal readings are allowed, since two calls can fall on the same nanosecond; a smaller
        // one stops the test.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_EQ(Timestamp().epoch(), 5);
    // A default stamp takes the current time from the same kind of 1970 count, so it cannot lie
    // before the last reading of the loop.
    EXPECT_GE(Timestamp().nanoseconds(), previous);
}

} // namespace
