/*
 * Extracts masked bits from a 64-bit word, using the mask's lowest set bit as the shift.
 */
#include "vexa/inertial/Bitfield.h"

#include "vexa/core/Error.h"

#include <bit>

namespace vexa
{

uint64_t Bitfield::get(uint64_t mask) const
{
    // With value 0x12345678 and mask 0x00FFFF00, 0x00345600 is shifted down by 8 to 0x3456.
    return (value & mask) >> lowestSetBit(mask);
}

uint8_t Bitfield::lowestSetBit(uint64_t mask)
{
    // countr_zero(0) is 64, and shifting a 64-bit value by 64 is undefined, so an empty mask must
    // stop here.
    if (mask == 0)
        throw Error_NoData("The bitfield mask is unset");
    return static_cast<uint8_t>(std::countr_zero(mask));
}

} // namespace vexa
