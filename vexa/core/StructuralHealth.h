// The structural-health report of a wireless node: angle, counter, damage figure and the histogram of the
// angle's load cycles.
#pragma once

#include "vexa/core/Histogram.h"
#include "vexa/wireless/SampleRate.h"

#include <cstdint>

namespace vexa
{

struct StructuralHealth
{
    // Degrees, 0 to 360.
    float angle = 0;
    uint32_t counter = 0;
    float damage = 0;
    // Rate reported with the histogram.
    SampleRate rate{};
    Histogram histogram{Value(0.0f), Value(0.0f)};
};

} // namespace vexa
