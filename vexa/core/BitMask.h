// A small set of bits (16 of them) behind every channel set of the wireless devices.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa
{

class BitMask
{
public:
    BitMask();
    explicit BitMask(uint16_t mask);
    virtual ~BitMask() = default;

    BitMask(const BitMask&) = default;
    BitMask& operator=(const BitMask&) = default;

    // A mask of no bits equals anything: only this mask's bit indices are compared.
    virtual bool operator==(const BitMask& other) const;
    virtual bool operator!=(const BitMask& other) const;
    // Masks order by their 16-bit value.
    virtual bool operator<(const BitMask& other) const;
    virtual bool operator>(const BitMask& other) const;

    virtual void fromMask(uint16_t mask);
    virtual uint16_t toMask() const;
    virtual uint8_t enabledCount() const;
    // Out-of-range bit indices read as clear and are ignored when written.
    virtual bool enabled(uint8_t bit) const;
    virtual void enable(uint8_t bit, bool on = true);
    // Index of the highest set bit, -1 when none is set.
    virtual int16_t lastBitEnabled() const;

private:
    uint8_t m_numBits;
    std::vector<bool> m_bits;
};

} // namespace vexa
