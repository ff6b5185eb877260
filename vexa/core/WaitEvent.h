// An auto-reset event: notify wakes one waiter; each signal ends one wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vexa
{

class WaitEvent
{
public:
    void notify();
    // True when signalled before the time-out passed; consumes the signal either way.
    // Early wake-ups without a signal keep waiting until the deadline.
    bool timedWait(uint64_t milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_ready = false;
};

} // namespace vexa
