// Gives the consecutive sweeps of one packet, or of one downloaded log, their times: a base time in
// nanoseconds plus a count of samples at the sweep's rate. At hertz rates the base moves in whole
// seconds and the count restarts, so long runs accumulate no rounding error.
#pragma once

#include "vexa/wireless/SampleRate.h"

#include <cstdint>

namespace vexa
{

class SweepClock
{
public:
    SweepClock(const SampleRate& rate, uint64_t startNanoseconds);

    // Nanoseconds since 1970 of the current sample.
    uint64_t time() const;
    void advance();
    // n samples back; vexa::Error (and the clock unchanged) when that goes before time zero.
    void reverse(uint32_t samples);

private:
    SampleRate m_rate;
    uint64_t m_baseTime;
    uint32_t m_counter = 0; // samples since the base time, hertz rates only
};

} // namespace vexa
