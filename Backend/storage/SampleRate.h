// A stream's sample rate: how often a channel was sampled (its kind and value), and whether the data
// were transmitted while sampling or downloaded from a device's log. Partitions are keyed by it, and
// its text names their folders and routes ("100-hertz", "l-100-hertz", "Event").
#pragma once

#include "vexa/wireless/SampleRate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Quennix
{

// 32-bit FNV-1a over the bytes of the text.
std::uint32_t fnv1a(const std::string& text);

class SampleRate : public vexa::SampleRate
{
public:
    // Numbered as the device library numbers them.
    enum RateType : std::uint32_t
    {
        seconds = vexa::SampleRate::rateType_seconds,       // value: seconds between samples
        hertz = vexa::SampleRate::rateType_hertz,           // value: samples per second
        event = vexa::SampleRate::rateType_event,           // event-driven data; value unused
        decimation = vexa::SampleRate::rateType_decimation, // value: the decimation factor
    };

    // The kind of data a partition holds.
    enum PartitionType : std::int32_t
    {
        standard = 0, // transmitted while sampling
        logged = 1,   // downloaded from a device's log
    };

    SampleRate(std::uint32_t rateType, std::uint32_t value, std::int32_t partitionType = standard);
    SampleRate(const vexa::SampleRate& rate, std::int32_t partitionType);
    SampleRate(const SampleRate&) = default;
    SampleRate& operator=(const SampleRate&) = default;
    virtual ~SampleRate() = default;

    // The partition-type prefix ("" or "l-") and the device library's text ("100-hertz", "Event"). A
    // partition type other than standard or logged throws std::out_of_range.
    virtual std::string str() const;
    // FNV-1a of str().
    virtual std::uint32_t hash() const;
    // Equal texts.
    virtual bool equals(const SampleRate& other) const;
    // Equal sample periods: 1 hertz equals 1 seconds. Where a period cannot be computed, an event or
    // decimation rate equals a rate of the same type and value; any other pair throws
    // vexa::Error_UnknownSampleRate. Partition keys do not use it (they compare texts).
    bool operator==(const SampleRate& other) const;

    std::uint32_t value() const { return samples(); }

    std::int32_t partitionType;
};

// The shape of a histogram.
class HistogramParameters
{
public:
    HistogramParameters() = default;
    HistogramParameters(std::uint16_t numBins, double binsStart, double binsSize)
        : numBins(numBins), binsStart(binsStart), binsSize(binsSize)
    {
    }
    virtual ~HistogramParameters() = default;

    std::uint16_t numBins = 0;
    double binsStart = 0; // start of the first bin
    double binsSize = 0;  // width of a bin
};

// The shape of a matrix.
class MatrixParameters
{
public:
    MatrixParameters() = default;
    MatrixParameters(std::uint16_t rows, std::uint16_t columns) : rows(rows), columns(columns) {}
    virtual ~MatrixParameters() = default;

    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
};

// "100-hertz-20-0.000000e+0-5.000000e+1": the rate, the bin count, the start and the width of the bins,
// each number in "%e" form with its exponent written without leading zeros.
class HistogramSampleRate : public HistogramParameters, public SampleRate
{
public:
    HistogramSampleRate(const SampleRate& rate, const HistogramParameters& parameters)
        : HistogramParameters(parameters), SampleRate(rate)
    {
    }
    std::string str() const override;
};

// "100-hertz/3x3": the folder of a matrix partition nests one level deeper than the others.
class MatrixSampleRate : public MatrixParameters, public SampleRate
{
public:
    MatrixSampleRate(const SampleRate& rate, const MatrixParameters& parameters)
        : MatrixParameters(parameters), SampleRate(rate)
    {
    }
    std::string str() const override;
};

// "%e" of the value with the exponent as a signed decimal without leading zeros: 10.5 is "1.050000e+1".
std::string exponentText(double value);

// A time-series partition's key: its rate and its value format. Keys compare and hash by the rate's text
// (and the format), so that equal keys always hash alike; the text is made once, with the key.
class PartitionKey
{
public:
    PartitionKey(const SampleRate& rate, std::uint16_t format);

    const SampleRate& rate() const { return rate_; }
    std::uint16_t format() const { return format_; }
    const std::string& text() const { return text_; }
    // The rate's hash plus the format, modulo 2^32.
    std::uint32_t hash() const { return hash_; }

    bool operator==(const PartitionKey& other) const { return format_ == other.format_ && text_ == other.text_; }

private:
    SampleRate rate_;
    std::uint16_t format_;
    std::string text_;
    std::uint32_t hash_;
};

struct PartitionKeyHash
{
    std::size_t operator()(const PartitionKey& key) const { return key.hash(); }
};

} // namespace Quennix
