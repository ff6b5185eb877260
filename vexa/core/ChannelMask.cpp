/*
 * Translates between channel numbers, which start at 1, and bit positions, which start at 0, on
 * top of a BitMask. Comparisons, counting and mask conversion pass straight through to it.
 */
#include "vexa/core/ChannelMask.h"

namespace vexa
{

ChannelMask::ChannelMask(uint16_t mask) : m_mask(mask) {}

bool ChannelMask::operator==(const ChannelMask& other) const
{
    return m_mask == other.m_mask;
}

bool ChannelMask::operator!=(const ChannelMask& other) const
{
    return m_mask != other.m_mask;
}

bool ChannelMask::operator<(const ChannelMask& other) const
{
    return m_mask < other.m_mask;
}

bool ChannelMask::operator>(const ChannelMask& other) const
{
    return m_mask > other.m_mask;
}

bool ChannelMask::enabled(uint8_t channel) const
{
    return m_mask.enabled(static_cast<uint8_t>(channel - 1));
}

uint8_t ChannelMask::count() const
{
    return m_mask.enabledCount();
}

uint8_t ChannelMask::lastChEnabled() const
{
    // Bit 3 as the highest set bit gives channel 4. The 0 for an empty mask depends on
    // lastBitEnabled() returning a value that wraps to 0 here.
    return static_cast<uint8_t>(m_mask.lastBitEnabled() + 1);
}

uint16_t ChannelMask::toMask() const
{
    return m_mask.toMask();
}

void ChannelMask::fromMask(uint16_t mask)
{
    m_mask.fromMask(mask);
}

} // namespace vexa
