// The structural-health report of a wireless node: angle, counter and damage figure.
#pragma once

#include <cstdint>

namespace vexa
{

struct StructuralHealth
{
    // Degrees, 0 to 360.
    float angle = 0;
    uint32_t counter = 0;
    float damage = 0;
};

} // namespace vexa
