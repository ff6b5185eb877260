/*
 * Turns requested NMEA output rates into whole-number decimations and moves sentence settings to
 * and from a flat value list. fromValues() stores the decimations as received, through
 * DecimatedRate::set() with base rate 0; a later set() with a real base rate applies the ceiling
 * and goes through decimationFor(). appendValues() writes the decimation but not the base rate, so
 * a round trip loses the latter.
 */
#include "vexa/inertial/NmeaMessageFormat.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/InertialTypes.h"

#include <limits>
#include <string>

namespace vexa
{

namespace
{

// An NMEA sentence is never produced faster than this.
constexpr uint32_t nmeaCeilingHz = 10;

uint16_t checkedDecimation(uint64_t decimation, const SampleRate& rate)
{
    if (decimation > std::numeric_limits<uint16_t>::max())
        throw Error("The sample rate " + rate.str() + " needs a decimation beyond 65535 of the base rate.");
    return static_cast<uint16_t>(decimation);
}

} // namespace

uint16_t decimationFor(uint16_t baseRate, const SampleRate& rate)
{
    switch (rate.rateType())
    {
    case SampleRate::rateType_hertz:
        if (rate.samples() == 0)
            throw Error("A sample rate of 0 Hz has no decimation.");
        // Whole-number division rounds down: base 1000 at 300 Hz gives 3, about 333 Hz. The
        // quotient can't exceed the 16-bit base, so it needs no range check.
        return static_cast<uint16_t>(baseRate / rate.samples());
    case SampleRate::rateType_seconds:
        if (rate.samples() == 0)
            throw Error("A sample rate of every 0 seconds has no decimation.");
        // Widened before multiplying, so that the check sees the full product: base 1000 passes at
        // 65 seconds (65000) and throws at 66 (66000).
        return checkedDecimation(static_cast<uint64_t>(baseRate) * rate.samples(), rate);
    default:
        return checkedDecimation(rate.samples(), rate);
    }
}

SampleRate DecimatedRate::sampleRate() const
{
    return SampleRate::fromBaseRateAndDecimation(m_baseRate, m_decimation);
}

void DecimatedRate::set(SampleRate::RateType rateType, uint32_t value, uint16_t baseRate)
{
    if (baseRate != 0)
        m_baseRate = baseRate;
    if (m_baseRate == 0)
    {
        m_decimation = static_cast<uint16_t>(value);
        return;
    }
    const SampleRate requested = rateType == SampleRate::rateType_decimation
                                     ? SampleRate::fromBaseRateAndDecimation(m_baseRate, static_cast<uint16_t>(value))
                                     : SampleRate(rateType, value);
    const SampleRate base(SampleRate::rateType_hertz, m_baseRate);
    const SampleRate tenHertz(SampleRate::rateType_hertz, nmeaCeilingHz);
    // The longer period is the slower rate. A 4 Hz base (250 ms) is its own ceiling; a 500 Hz base
    // is held to 10 Hz.
    const SampleRate ceiling = base.samplePeriod() > tenHertz.samplePeriod() ? base : tenHertz;
    const SampleRate chosen = requested.samplePeriod() >= ceiling.samplePeriod() ? requested : ceiling;
    // Assigned last, so a throw above leaves the old decimation, though a new base rate is already
    // stored. With base 500, decimation 10 means 50 Hz, which is too fast, and becomes 50.
    m_decimation = decimationFor(m_baseRate, chosen);
}

NmeaMessageFormat::Formats NmeaMessageFormat::fromValues(const Values& values)
{
    Formats formats;
    const uint8_t count = values.at(0).as_uint8();
    for (std::size_t i = 0; i < count; ++i)
    {
        NmeaMessageFormat format;
        format.sentenceType = values.at(4 * i + 1).as_uint8();
        format.talkerId = values.at(4 * i + 2).as_uint8();
        format.sourceDataClass = values.at(4 * i + 3).as_uint8();
        format.rate.set(SampleRate::rateType_decimation, values.at(4 * i + 4).as_uint16(), 0);
        formats.push_back(format);
    }
    return formats;
}

void NmeaMessageFormat::appendValues(Values& values) const
{
    // The order and integer widths must match what fromValues() reads.
    values.emplace_back(sentenceType);
    values.emplace_back(talkerId);
    values.emplace_back(sourceDataClass);
    values.emplace_back(rate.decimation());
}

NmeaMessageFormat::Values NmeaMessageFormat::toValues(const Formats& formats)
{
    Values values{Value(static_cast<uint8_t>(formats.size()))};
    for (const NmeaMessageFormat& format : formats)
        format.appendValues(values);
    return values;
}

std::vector<uint8_t> GyxTypes::descriptorSetsFor(uint8_t nmeaSentenceType)
{
    using Sentence = InertialTypes::NmeaSentenceType;
    switch (static_cast<Sentence>(nmeaSentenceType))
    {
    case Sentence::GGA:
    case Sentence::GLL:
    case Sentence::RMC:
    case Sentence::VTG:
    case Sentence::HDT:
        return {CLASS_ESTFILTER, CLASS_GNSS1, CLASS_GNSS2};
    case Sentence::GSV:
    case Sentence::ZDA:
        return {CLASS_GNSS1, CLASS_GNSS2};
    case Sentence::KVRA:
        return {CLASS_ESTFILTER};
    case Sentence::KVRR:
        return {CLASS_AHRS_IMU};
    default:
        // An unlisted type, such as 0, gets the union of the sets above, not an error.
        return {CLASS_ESTFILTER, CLASS_GNSS1, CLASS_GNSS2, CLASS_AHRS_IMU};
    }
}

} // namespace vexa
