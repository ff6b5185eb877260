// Runs a round of work at a fixed rate on the calling thread, for the repository's UI-update thread:
// after a start delay, one round per period, measured from each round's start. A round that overruns
// its period skips the boundaries that passed during it instead of running late rounds back to back.
// Every wait is a Boost.Thread interruption point; interrupting the thread ends run between rounds.
#pragma once

#include <chrono>
#include <functional>

namespace Quennix
{

class RoundPacer
{
public:
    using Clock = std::chrono::steady_clock;

    RoundPacer(std::chrono::nanoseconds startDelay, std::chrono::nanoseconds period)
        : startDelay_(startDelay), period_(period)
    {
    }

    // The first period boundary after a round that started at `start` and ended at `now`.
    Clock::time_point nextDeadline(Clock::time_point start, Clock::time_point now) const;

    // Runs `round` until the thread is interrupted (boost::thread_interrupted passes out).
    void run(const std::function<void()>& round) const;

private:
    std::chrono::nanoseconds startDelay_;
    std::chrono::nanoseconds period_;
};

} // namespace Quennix
