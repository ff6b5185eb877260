/*
 * Holds 16 flags in a vector, with bit i of the integer at index i. Both constructors fill it
 * through fromMask, so the indices below m_numBits exist before the checked at() calls use them.
 */
#include "vexa/core/BitMask.h"

#include <cstddef>

namespace vexa
{

BitMask::BitMask() : m_numBits(16)
{
    fromMask(0);
}

BitMask::BitMask(uint16_t mask) : m_numBits(16)
{
    fromMask(mask);
}

bool BitMask::operator==(const BitMask& other) const
{
    for (uint8_t i = 0; i < m_numBits; ++i)
    {
        if (m_bits.at(i) != other.m_bits.at(i))
            return false;
    }
    return true;
}

bool BitMask::operator!=(const BitMask& other) const
{
    return !(*this == other);
}

bool BitMask::operator<(const BitMask& other) const
{
    return toMask() < other.toMask();
}

bool BitMask::operator>(const BitMask& other) const
{
    return toMask() > other.toMask();
}

void BitMask::fromMask(uint16_t mask)
{
    // Without the clear, a second call would append behind the old bits and toMask would still
    // return the old value.
    m_bits.clear();
    // Lowest bit first: 0x0005 sets indices 0 and 2.
    for (uint8_t i = 0; i < m_numBits; ++i)
        m_bits.push_back(((mask >> i) & 1) != 0);
}

uint16_t BitMask::toMask() const
{
    uint16_t result = 0;
    for (std::size_t i = 0; i < m_bits.size() && i < 16; ++i)
    {
        if (m_bits[i])
            result = static_cast<uint16_t>(result | (1u << i));
    }
    return result;
}

uint8_t BitMask::enabledCount() const
{
    uint8_t count = 0;
    for (bool bit : m_bits)
        count = static_cast<uint8_t>(count + (bit ? 1 : 0));
    return count;
}

bool BitMask::enabled(uint8_t bit) const
{
    if (bit >= m_numBits)
        return false;
    return m_bits.at(bit);
}

void BitMask::enable(uint8_t bit, bool on)
{
    if (bit >= m_numBits)
        return;
    m_bits.at(bit) = on;
}

int16_t BitMask::lastBitEnabled() const
{
    // The index is signed so that the loop can end below zero; 0x0012 gives 4.
    for (int i = static_cast<int>(m_bits.size()) - 1; i >= 0; --i)
    {
        if (m_bits[static_cast<std::size_t>(i)])
            return static_cast<int16_t>(i);
    }
    return -1;
}

} // namespace vexa
