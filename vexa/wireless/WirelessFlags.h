// Two bit helpers over a record of the four delivery-stop flags held as a bit-field byte (flag0 in bit 0
// .. flag3 in bit 3, DeliveryStopFlags::bitField): reply checks compare two records, and the first framing
// sends a record as its four-bit mask.
#pragma once

#include <cstdint>

namespace vexa
{

// True when the two records differ in any of bits 0 to 3; bits 4 to 7 are ignored.
bool lowFourFlagsDiffer(uint8_t flags, uint8_t other);

// The record reversed and inverted: bit 3 of the result is the inverse of bit 0, bit 2 of bit 1, bit 1 of
// bit 2 and bit 0 of bit 3 (flag3 alone gives 0x0E, the first-framing flags byte of a base-station command).
uint8_t wirelessFlagsToMask(uint8_t flags);

} // namespace vexa
