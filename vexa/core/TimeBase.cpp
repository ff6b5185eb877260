/*
 * Adds the steady time elapsed since construction to one wall-clock reading: with 1000 and 50 read
 * at the start, a steady reading of 80 gives 1030.
 */
#include "vexa/core/TimeBase.h"

#include <ctime>
#include <utility>

namespace vexa
{

namespace
{

uint64_t readClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace

// m_steady is declared first, so it is ready when m_steadyAtStart calls it.
TimeBase::TimeBase(Clock steadyNanoseconds, Clock wallNanoseconds)
    : m_steady(std::move(steadyNanoseconds)), m_steadyAtStart(m_steady()), m_wallAtStart(wallNanoseconds())
{
}

uint64_t TimeBase::now() const
{
    return m_wallAtStart + (m_steady() - m_steadyAtStart);
}

const TimeBase& TimeBase::process()
{
    static const TimeBase base([] { return readClock(CLOCK_MONOTONIC); }, [] { return readClock(CLOCK_REALTIME); });
    return base;
}

} // namespace vexa
