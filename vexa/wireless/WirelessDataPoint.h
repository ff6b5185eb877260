// One sampled value of a wireless node, with the channel it belongs to. Its channel name comes from the
// channel-name table (WirelessChannel::channelName) unless the packet gives a name source of its own,
// and is worked out on first use only.
#pragma once

#include "vexa/core/DataPoint.h"
#include "vexa/wireless/WirelessChannel.h"

#include <functional>
#include <string>

namespace vexa
{

// Keys of the channel properties that wireless points carry (angle-strain and math channels).
enum WirelessChannelPropertyId : int32_t
{
    channelPropertyId_angle = 0,            // float degrees of an angle-strain reading
    channelPropertyId_sourceChannels = 1,   // ChannelMask of the channel a derived value came from
    channelPropertyId_derivedAlgorithm = 2, // uint8 derived algorithm id
};

class WirelessDataPoint : public DataPoint
{
public:
    using NameSource = std::function<std::string()>;

    WirelessDataPoint(WirelessChannel::ChannelId channelId, uint8_t channelNumber, ValueType type, std::any value,
                      ChannelProperties channelProperties = {});
    WirelessDataPoint(WirelessChannel::ChannelId channelId, uint8_t channelNumber, NameSource nameSource,
                      ValueType type, std::any value, ChannelProperties channelProperties = {});
    WirelessDataPoint(WirelessChannel::ChannelId channelId, uint8_t channelNumber, ValueType type, std::any value,
                      SharedChannelProperties channelProperties);
    ~WirelessDataPoint() override = default;

    WirelessDataPoint(const WirelessDataPoint&) = default;
    WirelessDataPoint(WirelessDataPoint&&) = default;
    WirelessDataPoint& operator=(const WirelessDataPoint&) = default;
    WirelessDataPoint& operator=(WirelessDataPoint&&) = default;

    WirelessChannel::ChannelId channelId() const { return m_channelId; }
    // The node's channel (1..16) the value came from; 0 where none applies.
    uint8_t channelNumber() const { return m_channelNumber; }
    // Runs the name source once and keeps its answer. Not for concurrent use of one point.
    const std::string& channelName() const;

private:
    WirelessChannel::ChannelId m_channelId;
    uint8_t m_channelNumber;
    NameSource m_nameSource; // empty: the channel-name table
    mutable std::string m_channelName;
    mutable bool m_nameValid = false;
};

} // namespace vexa
