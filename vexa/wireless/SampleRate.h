// A sample rate: how often a channel is sampled, as hertz, seconds between samples, a decimation of
// a base rate, or on events. Also the conversion from the wireless protocol's one-byte rate codes.
#pragma once

#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <string>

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
    // The number the kind gives meaning to: hertz, seconds, or the decimation.
    uint32_t samples() const { return m_samples; }

    // Nanoseconds between samples (hertz rounds down); Error_UnknownSampleRate for event and decimation.
    uint64_t samplePeriod() const;
    // Seconds: 1 / value (0 for 0 seconds); hertz: value; Error_UnknownSampleRate for event and decimation.
    double samplesPerSecond() const;
    // By sample period; Error_UnknownSampleRate when either rate is event or decimation.
    bool notFasterThan(const SampleRate& other) const;
    bool notSlowerThan(const SampleRate& other) const;

    // Key form: "256-hertz", "2-seconds", "10-decimation", "Event".
    std::string str() const;
    // Display form: "887Hz", "1.024kHz", "Every 1.5 min", "Every 4 samples".
    std::string prettyStr() const;

    // Error_UnknownSampleRate for a code that stands for no rate.
    static SampleRate fromWirelessSampleRate(WirelessTypes::WirelessSampleRate code);
    // A base rate in hertz divided by a decimation (0 counts as 1): hertz when at least one sample a
    // second remains, else seconds between samples; a base of 0 gives the decimation itself.
    static SampleRate fromBaseRateAndDecimation(uint16_t baseRate, uint16_t decimation);

    bool operator==(const SampleRate& other) const = default;

private:
    RateType m_rateType = rateType_hertz;
    uint32_t m_samples = 0;
};

} // namespace vexa
