// The output rate of an NMEA sentence as a base rate and a decimation (DecimatedRate), one configured
// sentence (NmeaMessageFormat, command 0x0C0C), and the decimation of a base rate that gives a sample
// rate, which message formats share.
#pragma once

#include "vexa/core/Value.h"
#include "vexa/wireless/SampleRate.h"

#include <cstdint>
#include <vector>

namespace vexa
{

// The decimation of `baseRate` hertz that gives `rate`: event and decimation rates are their own
// value, hertz base / rate, seconds base x rate, in whole numbers. vexa::Error for a rate of 0 hertz
// or 0 seconds and for a decimation beyond 16 bits.
uint16_t decimationFor(uint16_t baseRate, const SampleRate& rate);

class DecimatedRate
{
public:
    DecimatedRate() = default;
    // As the device holds it: no ceiling is applied.
    DecimatedRate(uint16_t baseRate, uint16_t decimation) : m_baseRate(baseRate), m_decimation(decimation) {}

    uint16_t baseRate() const { return m_baseRate; }
    uint16_t decimation() const { return m_decimation; }

    // Base 0: {decimation, d}; base below the decimation: seconds; otherwise hertz (rounded).
    SampleRate sampleRate() const;
    // A base rate of 0 keeps the stored one. Without a base rate the value becomes the decimation;
    // with one, the rate of type `rateType` and `value` (a decimation of the base for type 3), but no
    // faster than the base rate nor than 10 Hz. An event rate throws vexa::Error_UnknownSampleRate
    // with the decimation unchanged.
    void set(SampleRate::RateType rateType, uint32_t value, uint16_t baseRate);

    bool operator==(const DecimatedRate&) const = default;

private:
    uint16_t m_baseRate = 0;
    uint16_t m_decimation = 1;
};

struct NmeaMessageFormat
{
    using Values = std::vector<Value>;
    using Formats = std::vector<NmeaMessageFormat>;

    // Count, then per sentence: type, talker, source class (uint8) and decimation (uint16). Each rate
    // keeps base rate 0 until the caller fills it in. A short list throws std::out_of_range.
    static Formats fromValues(const Values& values);
    static Values toValues(const Formats& formats);
    void appendValues(Values& values) const;

    uint8_t sentenceType = 0;    // InertialTypes::NmeaSentenceType
    uint8_t talkerId = 0;        // InertialTypes::NmeaTalkerId
    uint8_t sourceDataClass = 0; // GyxTypes::DataClass
    DecimatedRate rate;

    bool operator==(const NmeaMessageFormat&) const = default;
};

} // namespace vexa
