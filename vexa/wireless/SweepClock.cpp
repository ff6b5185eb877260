/*
 * Computes the sample times of a sweep run: time() reads the clock, advance() steps it one sample
 * forward and reverse() steps it back by a given number of samples.
 */
#include "vexa/wireless/SweepClock.h"

#include "vexa/core/Error.h"

namespace vexa
{

namespace
{

constexpr uint64_t nanosecondsPerSecond = 1'000'000'000ull;

} // namespace

SweepClock::SweepClock(const SampleRate& rate, uint64_t startNanoseconds) : m_rate(rate), m_baseTime(startNanoseconds)
{
}

uint64_t SweepClock::time() const
{
    // Multiplying before dividing keeps the fraction: sample 3 at 256 hertz is 3,000,000,000 / 256
    // = 11,718,750 ns after the base.
    if (m_rate.rateType() == SampleRate::rateType_hertz && m_rate.samples() > 0)
        return m_baseTime + (static_cast<uint64_t>(m_counter) * nanosecondsPerSecond) / m_rate.samples();
    return m_baseTime;
}

void SweepClock::advance()
{
    const uint32_t value = m_rate.samples();
    if (m_rate.rateType() == SampleRate::rateType_hertz)
    {
        ++m_counter;
        if (value > 0 && m_counter >= value)
        {
            m_baseTime += static_cast<uint64_t>(m_counter / value) * nanosecondsPerSecond;
            m_counter %= value;
        }
        return;
    }
    m_baseTime += static_cast<uint64_t>(value) * nanosecondsPerSecond;
}

void SweepClock::reverse(uint32_t samples)
{
    const uint64_t oldBase = m_baseTime;
    const uint32_t oldCounter = m_counter;
    const uint32_t value = m_rate.samples();
    if (m_rate.rateType() == SampleRate::rateType_hertz)
    {
        if (samples > m_counter && value > 0)
        {
            // At 256 hertz with the count at 10, going back 20 gives d = 10: one second off the
            // base and a count of 246.
            const uint32_t d = samples - m_counter;
            m_baseTime -= (static_cast<uint64_t>(d / value) + 1) * nanosecondsPerSecond;
            m_counter = value - (d % value);
        }
        else if (samples <= m_counter)
            m_counter -= samples;
    }
    else
        m_baseTime -= static_cast<uint64_t>(samples) * value * nanosecondsPerSecond;

    // The subtraction is unsigned, so going below zero wraps to a larger number.
    if (m_baseTime > oldBase)
    {
        m_baseTime = oldBase;
        m_counter = oldCounter;
        throw Error("Cannot reverse past the beginning of Unix Epoch!");
    }
}

} // namespace vexa
