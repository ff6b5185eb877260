// A stream's sample rate: how often a channel was sampled (its kind and value), and whether the data
// were transmitted while sampling or downloaded from a device's log. Partitions are keyed by it.
#pragma once

#include "vexa/wireless/SampleRate.h"

#include <cstdint>

namespace Quennix
{

class SampleRate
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

    SampleRate(std::uint32_t rateType, std::uint32_t value, std::int32_t partitionType = standard)
        : rateType(rateType), value(value), partitionType(partitionType)
    {
    }
    virtual ~SampleRate() = default;

    std::uint32_t rateType;
    std::uint32_t value;
    std::int32_t partitionType;
};

} // namespace Quennix
