// A sample rate: how often a channel is sampled, as hertz, seconds between samples, a decimation of
// a base rate, or on events.
#pragma once

#include <cstdint>

namespace vexa
{

class SampleRate
{
public:
    enum RateType : uint32_t
    {
        rateType_seconds = 0,
        rateType_hertz = 1,
        rateType_event = 2,
        rateType_decimation = 3
    };

    SampleRate() = default;
    SampleRate(RateType type, uint32_t samples) : m_rateType(type), m_samples(samples) {}

    RateType rateType() const { return m_rateType; }
    uint32_t samples() const { return m_samples; }
    // Seconds: 1 / value; hertz: value; event and decimation have no rate of their own (0).
    double samplesPerSecond() const;

    bool operator==(const SampleRate& other) const = default;

private:
    RateType m_rateType = rateType_hertz;
    uint32_t m_samples = 0;
};

} // namespace vexa
