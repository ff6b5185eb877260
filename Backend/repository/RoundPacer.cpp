/*
 * Paces a callback on the calling thread: run sleeps once, then alternates the callback with a
 * sleep up to the boundary that nextDeadline computes.
 */
#include "Backend/repository/RoundPacer.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

namespace Quennix
{

namespace
{

void interruptibleSleep(std::chrono::nanoseconds duration)
{
    // Rounds up, so a wait never ends early through truncation: 1500 ns becomes 2 microseconds.
    if (duration.count() > 0)
        // Whole microseconds: Boost.Thread's chrono waits would need one more library.
        boost::this_thread::sleep(boost::posix_time::microseconds((duration.count() + 999) / 1000));
}

} // namespace

RoundPacer::Clock::time_point RoundPacer::nextDeadline(Clock::time_point start, Clock::time_point now) const
{
    // With a 100 ms period, a round from 0 to 250 steps through 100 and 200 to 300; one ending
    // exactly at 200 also gets 300. The period must be positive for the loop to end.
    Clock::time_point deadline = start + period_;
    while (deadline <= now)
        deadline += period_;
    return deadline;
}

void RoundPacer::run(const std::function<void()>& round) const
{
    interruptibleSleep(startDelay_);
    for (;;)
    {
        const Clock::time_point start = Clock::now();
        round();
        const Clock::time_point deadline = nextDeadline(start, Clock::now());
        interruptibleSleep(deadline - Clock::now());
        boost::this_thread::interruption_point();
    }
}

} // namespace Quennix
