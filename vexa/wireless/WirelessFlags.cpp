/*
 * Compares and converts delivery-stop flag bytes bit by bit.
 */
#include "vexa/wireless/WirelessFlags.h"

namespace vexa
{

bool lowFourFlagsDiffer(uint8_t flags, uint8_t other)
{
    return ((flags ^ other) & 0x0F) != 0;
}

uint8_t wirelessFlagsToMask(uint8_t flags)
{
    uint8_t mask = 0;
    // For 0x01, clear bits 1, 2 and 3 set result bits 2, 1 and 0: 0x07.
    for (int bit = 0; bit < 4; ++bit)
        if ((flags & (1u << bit)) == 0)
            mask = static_cast<uint8_t>(mask | (1u << (3 - bit)));
    return mask;
}

} // namespace vexa
