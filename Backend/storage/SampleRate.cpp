/*
 * Builds the text of a sample rate and derives identity from it. The base str() puts a
 * partition-type prefix before the device library's text, and the histogram and matrix overrides
 * append their shape. hash(), equals() and PartitionKey start from that text, while operator==
 * compares sample periods instead.
 */
#include "Backend/storage/SampleRate.h"

#include "vexa/core/Error.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace Quennix
{

namespace
{

const std::map<std::int32_t, std::string>& partitionTypePrefixes()
{
    static const std::map<std::int32_t, std::string> prefixes{
        {SampleRate::standard, ""},
        {SampleRate::logged, "l-"},
    };
    return prefixes;
}

bool hasNoPeriod(const vexa::SampleRate& rate)
{
    return rate.rateType() == vexa::SampleRate::rateType_event ||
           rate.rateType() == vexa::SampleRate::rateType_decimation;
}

} // namespace

std::uint32_t fnv1a(const std::string& text)
{
    std::uint32_t hash = 0x811C9DC5u;
    for (const char c : text)
    {
        // The cast keeps a byte of 0x80 or above from sign-extending into the upper bits of the
        // hash where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

SampleRate::SampleRate(std::uint32_t rateType, std::uint32_t value, std::int32_t partitionType)
    : vexa::SampleRate(static_cast<vexa::SampleRate::RateType>(rateType), value), partitionType(partitionType)
{
}

SampleRate::SampleRate(const vexa::SampleRate& rate, std::int32_t partitionType)
    : vexa::SampleRate(rate), partitionType(partitionType)
{
}

std::string SampleRate::str() const
{
    const auto& prefixes = partitionTypePrefixes();
    const auto found = prefixes.find(partitionType);
    // An unknown partition type stops here, so hash(), equals() and building a PartitionKey throw
    // as well.
    if (found == prefixes.end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second + vexa::SampleRate::str();
}

std::uint32_t SampleRate::hash() const
{
    return fnv1a(str());
}

bool SampleRate::equals(const SampleRate& other) const
{
    return str() == other.str();
}

bool SampleRate::operator==(const SampleRate& other) const
{
    try
    {
        // partitionType takes no part, so a standard and a logged rate of one period are equal.
        return samplePeriod() == other.samplePeriod();
    }
    catch (const vexa::Error_UnknownSampleRate&)
    {
        // One side without a period is enough: event against 100 hertz gives false by type instead
        // of throwing.
        if (hasNoPeriod(*this) || hasNoPeriod(other))
            return rateType() == other.rateType() && samples() == other.samples();
        throw;
    }
}

std::string exponentText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%e", value);
    std::string out(text);
    const std::size_t e = out.find('e');
    if (e == std::string::npos)
        return out; // inf, nan
    char exponent[16];
    // For 10.5, "%e" may give "1.050000e+01"; atoi reads "+01" as 1 and "%+d" writes "+1".
    std::snprintf(exponent, sizeof exponent, "%+d", std::atoi(out.c_str() + e + 1));
    return out.substr(0, e + 1) + exponent;
}

std::string HistogramSampleRate::str() const
{
    return SampleRate::str() + "-" + std::to_string(numBins) + "-" + exponentText(binsStart) + "-" +
           exponentText(binsSize);
}

std::string MatrixSampleRate::str() const
{
    return SampleRate::str() + "/" + std::to_string(rows) + "x" + std::to_string(columns);
}

// The text comes from the argument's virtual str(), so it keeps a derived shape that the copy in
// rate_ drops. hash_ reads text_, which must stay declared before it.
PartitionKey::PartitionKey(const SampleRate& rate, std::uint16_t format)
    : rate_(rate), format_(format), text_(rate.str()), hash_(fnv1a(text_) + format)
{
}

} // namespace Quennix
