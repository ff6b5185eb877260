/*
 * Builds the data points of wireless nodes and works out their channel names on demand. The
 * constructors pass type, value and properties on to DataPoint and keep the channel identity, so
 * making a point builds no name text. The first channelName call fills a cache inside the point,
 * and copies made afterwards carry the finished name with them.
 */
#include "vexa/wireless/WirelessDataPoint.h"

namespace vexa
{

WirelessDataPoint::WirelessDataPoint(WirelessChannel::ChannelId channelId, uint8_t channelNumber, ValueType type,
                                     std::any value, ChannelProperties channelProperties)
    : DataPoint(type, std::move(value), std::move(channelProperties)), m_channelId(channelId),
      m_channelNumber(channelNumber)
{
}

WirelessDataPoint::WirelessDataPoint(WirelessChannel::ChannelId channelId, uint8_t channelNumber, ValueType type,
                                     std::any value, SharedChannelProperties channelProperties)
    : DataPoint(type, std::move(value), std::move(channelProperties)), m_channelId(channelId),
      m_channelNumber(channelNumber)
{
}

WirelessDataPoint::WirelessDataPoint(WirelessChannel::ChannelId channelId, uint8_t channelNumber, NameSource nameSource,
                                     ValueType type, std::any value, ChannelProperties channelProperties)
    : DataPoint(type, std::move(value), std::move(channelProperties)), m_channelId(channelId),
      m_channelNumber(channelNumber), m_nameSource(std::move(nameSource))
{
}

const std::string& WirelessDataPoint::channelName() const
{
    if (!m_nameValid)
    {
        // An empty std::function tests false, so a point without its own source takes the table
        // name of its id, for example id 143 (channel_1_rms).
        m_channelName = m_nameSource ? m_nameSource() : WirelessChannel::channelName(m_channelId);
        // Set after the assignment, so a name source that throws leaves the cache unfilled and the
        // next call asks it again.
        m_nameValid = true;
    }
    return m_channelName;
}

} // namespace vexa
