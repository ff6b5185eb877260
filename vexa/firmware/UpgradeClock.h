// The time source and the sleeps of the inertial upgrade. Every sleep is a thread interruption point,
// so that cancelling an upgrade (interrupting its thread) ends a wait of seconds at once; tests put in
// a clock whose sleeps pass at once and are counted.
#pragma once

#include <chrono>

class UpgradeClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~UpgradeClock() = default;

    virtual TimePoint now() = 0;
    // Leaves by boost::thread_interrupted when the thread is interrupted before or during the sleep.
    virtual void sleep(std::chrono::milliseconds duration) = 0;

    // The steady clock with boost's interruptible sleep.
    static UpgradeClock& system();
};
