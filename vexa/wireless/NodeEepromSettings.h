// How a node's EEPROM is read: whether one group read (a batch or a whole page) may fill the cache, how often
// a failed device access is tried again, and whether the cache answers reads and skips unchanged writes.
#pragma once

#include <cstdint>

namespace vexa
{

struct NodeEepromSettings
{
    bool useGroupRead = true;
    uint8_t numRetries = 3;
    bool useEepromCache = true;

    bool operator==(const NodeEepromSettings&) const = default;
};

} // namespace vexa
