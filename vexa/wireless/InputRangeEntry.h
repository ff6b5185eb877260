// One selectable input range of a node channel: the range a gain code stands for, with the channel
// amplifier's gain at that setting when the front end has one. The page shows both.
#pragma once

#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vexa
{

struct InputRangeEntry
{
    WirelessTypes::InputRange range = WirelessTypes::range_invalid;
    // Absent for ranges without a programmable amplifier gain.
    std::optional<float> gain;

    bool operator==(const InputRangeEntry&) const = default;
};

// Gain code (the EEPROM word) to entry, in ascending code order.
using InputRangeMap = std::map<uint16_t, InputRangeEntry>;
using InputRangeEntries = std::vector<InputRangeEntry>;

} // namespace vexa
