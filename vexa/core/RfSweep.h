// The result of a base station's RF sweep: signal strength (dBm) per frequency, ascending by frequency.
#pragma once

#include <cstdint>
#include <map>

namespace vexa
{

using RfSweep = std::map<uint32_t, int16_t>;

} // namespace vexa
