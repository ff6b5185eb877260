// The process's time base: the wall clock read once, advanced by a monotonic clock, so "now" never
// goes backwards when the wall clock is set back while the program runs.
#pragma once

#include <cstdint>
#include <functional>

namespace vexa
{

class TimeBase
{
public:
    using Clock = std::function<uint64_t()>;

    // Both clocks are read once here; afterwards only the steady clock is read.
    TimeBase(Clock steadyNanoseconds, Clock wallNanoseconds);

    // Nanoseconds since 1970.
    uint64_t now() const;

    // The one time base of the process, captured on first use (CLOCK_MONOTONIC and CLOCK_REALTIME).
    static const TimeBase& process();

private:
    Clock m_steady;
    uint64_t m_steadyAtStart;
    uint64_t m_wallAtStart;
};

} // namespace vexa
