// A 64-bit word read by masks, for built-in-test words and signal configurations.
#pragma once

#include <cstdint>

namespace vexa
{

class Bitfield
{
public:
    Bitfield() = default;
    explicit Bitfield(uint64_t value) : value(value) {}
    virtual ~Bitfield() = default;

    // The bits under the mask, shifted down so the mask's lowest set bit is bit 0.
    // A mask of 0 throws vexa::Error_NoData.
    uint64_t get(uint64_t mask) const;
    static uint8_t lowestSetBit(uint64_t mask);

    uint64_t value = 0;
};

} // namespace vexa
