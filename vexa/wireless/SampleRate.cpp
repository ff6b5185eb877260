/*
 * Translates sample rates between the devices' numeric codes, a pair of rate type and count, and
 * periods, frequencies and text. The count's meaning follows the type: seconds per sample, samples
 * per second, or a decimation factor. Codes are resolved through a sorted table, and base rate and
 * decimation are reduced to the same pair. Comparisons go through the sample period, so they work
 * across hertz and seconds but throw for decimation and event rates, which have no period of their
 * own.
 */
#include "vexa/wireless/SampleRate.h"

#include "vexa/core/Error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace vexa
{

namespace
{

// Kept in 64 bits, since periods soon outgrow 32: 24 hours is 86,400,000,000,000 ns.
constexpr uint64_t nanosecondsPerSecond = 1'000'000'000ull;

// One row of the code table. The value is read through the type, so 30 would mean 30 samples a
// second as hertz but one sample every 30 seconds as seconds; the 60-minute code is stored as 3600
// seconds.
struct RateCode
{
    WirelessTypes::WirelessSampleRate code;
    SampleRate::RateType type;
    uint32_t value;
};

// Sorted by code.
constexpr std::array<RateCode, 54> rateCodes{{
    {WirelessTypes::sampleRate_300Hz, SampleRate::rateType_hertz, 300},
    {WirelessTypes::sampleRate_800Hz, SampleRate::rateType_hertz, 800},
    {WirelessTypes::sampleRate_1600Hz, SampleRate::rateType_hertz, 1600},
    {WirelessTypes::sampleRate_3200Hz, SampleRate::rateType_hertz, 3200},
    {WirelessTypes::sampleRate_12500Hz, SampleRate::rateType_hertz, 12500},
    {WirelessTypes::sampleRate_25000Hz, SampleRate::rateType_hertz, 25000},
    {WirelessTypes::sampleRate_62500Hz, SampleRate::rateType_hertz, 62500},
    {WirelessTypes::sampleRate_78125Hz, SampleRate::rateType_hertz, 78125},
    {WirelessTypes::sampleRate_104170Hz, SampleRate::rateType_hertz, 104170},
    {WirelessTypes::sampleRate_1kHz, SampleRate::rateType_hertz, 1000},
    {WirelessTypes::sampleRate_2kHz, SampleRate::rateType_hertz, 2000},
    {WirelessTypes::sampleRate_3kHz, SampleRate::rateType_hertz, 3000},
    {WirelessTypes::sampleRate_4kHz, SampleRate::rateType_hertz, 4000},
    {WirelessTypes::sampleRate_5kHz, SampleRate::rateType_hertz, 5000},
    {WirelessTypes::sampleRate_6kHz, SampleRate::rateType_hertz, 6000},
    {WirelessTypes::sampleRate_7kHz, SampleRate::rateType_hertz, 7000},
    {WirelessTypes::sampleRate_8kHz, SampleRate::rateType_hertz, 8000},
    {WirelessTypes::sampleRate_9kHz, SampleRate::rateType_hertz, 9000},
    {WirelessTypes::sampleRate_10kHz, SampleRate::rateType_hertz, 10000},
    {WirelessTypes::sampleRate_20kHz, SampleRate::rateType_hertz, 20000},
    {WirelessTypes::sampleRate_30kHz, SampleRate::rateType_hertz, 30000},
    {WirelessTypes::sampleRate_40kHz, SampleRate::rateType_hertz, 40000},
    {WirelessTypes::sampleRate_50kHz, SampleRate::rateType_hertz, 50000},
    {WirelessTypes::sampleRate_60kHz, SampleRate::rateType_hertz, 60000},
    {WirelessTypes::sampleRate_70kHz, SampleRate::rateType_hertz, 70000},
    {WirelessTypes::sampleRate_80kHz, SampleRate::rateType_hertz, 80000},
    {WirelessTypes::sampleRate_90kHz, SampleRate::rateType_hertz, 90000},
    {WirelessTypes::sampleRate_100kHz, SampleRate::rateType_hertz, 100000},
    {WirelessTypes::sampleRate_887Hz, SampleRate::rateType_hertz, 887},
    {WirelessTypes::sampleRate_8192Hz, SampleRate::rateType_hertz, 8192},
    {WirelessTypes::sampleRate_4096Hz, SampleRate::rateType_hertz, 4096},
    {WirelessTypes::sampleRate_2048Hz, SampleRate::rateType_hertz, 2048},
    {WirelessTypes::sampleRate_1024Hz, SampleRate::rateType_hertz, 1024},
    {WirelessTypes::sampleRate_512Hz, SampleRate::rateType_hertz, 512},
    {WirelessTypes::sampleRate_256Hz, SampleRate::rateType_hertz, 256},
    {WirelessTypes::sampleRate_128Hz, SampleRate::rateType_hertz, 128},
    {WirelessTypes::sampleRate_64Hz, SampleRate::rateType_hertz, 64},
    {WirelessTypes::sampleRate_32Hz, SampleRate::rateType_hertz, 32},
    {WirelessTypes::sampleRate_16Hz, SampleRate::rateType_hertz, 16},
    {WirelessTypes::sampleRate_8Hz, SampleRate::rateType_hertz, 8},
    {WirelessTypes::sampleRate_4Hz, SampleRate::rateType_hertz, 4},
    {WirelessTypes::sampleRate_2Hz, SampleRate::rateType_hertz, 2},
    {WirelessTypes::sampleRate_1Hz, SampleRate::rateType_hertz, 1},
    {WirelessTypes::sampleRate_2Sec, SampleRate::rateType_seconds, 2},
    {WirelessTypes::sampleRate_5Sec, SampleRate::rateType_seconds, 5},
    {WirelessTypes::sampleRate_10Sec, SampleRate::rateType_seconds, 10},
    {WirelessTypes::sampleRate_30Sec, SampleRate::rateType_seconds, 30},
    {WirelessTypes::sampleRate_1Min, SampleRate::rateType_seconds, 60},
    {WirelessTypes::sampleRate_2Min, SampleRate::rateType_seconds, 120},
    {WirelessTypes::sampleRate_5Min, SampleRate::rateType_seconds, 300},
    {WirelessTypes::sampleRate_10Min, SampleRate::rateType_seconds, 600},
    {WirelessTypes::sampleRate_30Min, SampleRate::rateType_seconds, 1800},
    {WirelessTypes::sampleRate_60Min, SampleRate::rateType_seconds, 3600},
    {WirelessTypes::sampleRate_24Hours, SampleRate::rateType_seconds, 86400},
}};

// The lookup in fromWirelessSampleRate is a binary search, which would miss entries in an unsorted
// table. This stops the build when a new row is put in the wrong place.
static_assert(std::is_sorted(rateCodes.begin(), rateCodes.end(),
                             [](const RateCode& a, const RateCode& b) { return a.code < b.code; }));

// Six significant digits, no trailing zeros: what a default output stream writes.
std::string shortNumber(double value)
{
    // The stream takes the global locale, so the decimal sign in the text follows it.
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// Nanoseconds between two samples, in whole numbers. Hertz rates that do not divide a second
// evenly are cut down: 300 Hz gives 3,333,333 and 8192 Hz gives 122,070. Use samplesPerSecond when
// the fraction matters.
uint64_t SampleRate::samplePeriod() const
{
    switch (m_rateType)
    {
    case rateType_seconds:
        return static_cast<uint64_t>(m_samples) * nanosecondsPerSecond;
    case rateType_hertz:
        // No rate of this library is 0 hertz; treat it as no period rather than divide by zero.
        return m_samples == 0 ? 0 : nanosecondsPerSecond / m_samples;
    // Decimation and event rates land here, because neither says how much time lies between
    // samples.
    default:
        throw Error_UnknownSampleRate();
    }
}

double SampleRate::samplesPerSecond() const
{
    switch (m_rateType)
    {
    case rateType_seconds:
        // The 1.0 makes this a floating-point division; with integers, one sample every 30 seconds
        // would become 0 instead of about 0.033. A count of 0 gives 0 and not infinity.
        return m_samples == 0 ? 0.0 : 1.0 / m_samples;
    case rateType_hertz:
        return m_samples;
    default:
        throw Error_UnknownSampleRate();
    }
}

// A longer period is a slower rate, hence the >=. One sample every 2 seconds (2,000,000,000 ns) is
// not faster than 1 Hz (1,000,000,000 ns). Throws vexa::Error_UnknownSampleRate when either side
// is a decimation or event rate.
bool SampleRate::notFasterThan(const SampleRate& other) const
{
    return samplePeriod() >= other.samplePeriod();
}

// Not the negation of notFasterThan: for equal periods both return true.
bool SampleRate::notSlowerThan(const SampleRate& other) const
{
    return samplePeriod() <= other.samplePeriod();
}

// The count is written as stored, with no change of unit, so an hour reads "3600-seconds" and 1024
// Hz reads "1024-hertz".
std::string SampleRate::str() const
{
    switch (m_rateType)
    {
    case rateType_seconds:
        return std::to_string(m_samples) + "-seconds";
    case rateType_hertz:
        return std::to_string(m_samples) + "-hertz";
    case rateType_decimation:
        return std::to_string(m_samples) + "-decimation";
    case rateType_event:
        return "Event";
    }
    // A type outside the four cases gets a text here, where the numeric conversions throw.
    return "Unknown";
}

// Text for people, with the unit picked by size. Unlike str(), it may round, so it should not be
// read back as a rate.
std::string SampleRate::prettyStr() const
{
    switch (m_rateType)
    {
    case rateType_seconds:
        if (m_samples < 60)
            return "Every " + std::to_string(m_samples) + " sec";
        // Dividing by 60.0 keeps fractions: 90 seconds reads "Every 1.5 min". Exactly 60 is
        // already shown as "Every 1 min", and 3600 moves on to "Every 1 hr".
        if (m_samples < 3600)
            return "Every " + shortNumber(m_samples / 60.0) + " min";
        return "Every " + shortNumber(m_samples / 3600.0) + " hr";
    case rateType_hertz:
        if (m_samples < 1000)
            return std::to_string(m_samples) + "Hz";
        // 1000 reads "1kHz", 8192 reads "8.192kHz" and 104170 reads "104.17kHz"; 887 stays below
        // the limit as "887Hz".
        return shortNumber(m_samples / 1000.0) + "kHz";
    case rateType_event:
        return "Event";
    case rateType_decimation:
        // Factors 0 and 1 both mean that no sample is left out.
        if (m_samples <= 1)
            return "Every sample";
        return "Every " + std::to_string(m_samples) + " samples";
    }
    return "Unknown";
}

SampleRate SampleRate::fromWirelessSampleRate(WirelessTypes::WirelessSampleRate code)
{
    // Finds the first row whose code is not below the wanted one, which is not yet a match.
    const auto found = std::lower_bound(rateCodes.begin(), rateCodes.end(), code,
                                        [](const RateCode& entry, uint32_t wanted) { return entry.code < wanted; });
    // The end test has to come first, as there is no row to read there. A code that falls between
    // two rows is caught by the comparison and throws as well.
    if (found == rateCodes.end() || found->code != code)
        throw Error_UnknownSampleRate();
    return SampleRate(found->type, found->value);
}

// Gives the rate left after keeping one sample in every decimation samples: 1024 and 4 give 256
// Hz, while 1 and 60 give one sample every 60 seconds. The result is a whole number of hertz or
// seconds, so it can differ from the exact quotient.
SampleRate SampleRate::fromBaseRateAndDecimation(uint16_t baseRate, uint16_t decimation)
{
    // A decimation of 0 counts as 1, which also keeps the division below from dividing by zero.
    const uint16_t d = decimation == 0 ? 1 : decimation;
    // Without a base rate no time can be worked out, so just the factor is kept. This must precede
    // the division by baseRate.
    if (baseRate == 0)
        return SampleRate(rateType_decimation, d);
    // Single precision, rounded half up, as the devices compute it.
    if (d > baseRate)
        return SampleRate(rateType_seconds, static_cast<uint32_t>(std::floor(
                                                static_cast<float>(d) / static_cast<float>(baseRate) + 0.5f)));
    // Reached with d no larger than baseRate, so the quotient is at least 1 and the result is
    // never 0 Hz. 1000 over 3 gives 333; in the seconds case above, 5 over 2 is 2.5 and rounds up
    // to 3.
    return SampleRate(rateType_hertz,
                      static_cast<uint32_t>(std::floor(static_cast<float>(baseRate) / static_cast<float>(d) + 0.5f)));
}

} // namespace vexa
