// The set of a wireless node's channels (1 to 16) that a setting, issue or data point applies to.
#pragma once

#include "vexa/core/BitMask.h"

#include <cstdint>

namespace vexa
{

class ChannelMask
{
public:
    ChannelMask() = default;
    // Channel n is enabled when bit n-1 of the mask is set.
    explicit ChannelMask(uint16_t mask);
    virtual ~ChannelMask() = default;

    ChannelMask(const ChannelMask&) = default;
    ChannelMask& operator=(const ChannelMask&) = default;

    virtual bool operator==(const ChannelMask& other) const;
    virtual bool operator!=(const ChannelMask& other) const;
    virtual bool operator<(const ChannelMask& other) const;
    virtual bool operator>(const ChannelMask& other) const;

    // Channel 0 wraps to bit 255 and so reads as not enabled, like channels above 16.
    bool enabled(uint8_t channel) const;
    uint8_t count() const;
    // The highest enabled channel number, 0 when none is enabled.
    uint8_t lastChEnabled() const;
    uint16_t toMask() const;
    void fromMask(uint16_t mask);

private:
    BitMask m_mask;
};

} // namespace vexa
