// What one analog output port of a base station follows: a node's channel, and the channel values the port
// outputs as 0 V and as 3 V.
#pragma once

#include <cstdint>

namespace vexa
{

class BaseStationAnalogPair
{
public:
    // The channel number of a port that follows no channel.
    static constexpr uint8_t noChannel = 255;

    BaseStationAnalogPair() = default;
    BaseStationAnalogPair(uint16_t nodeAddress, uint8_t nodeChannel, float output0v, float output3v)
        : m_nodeAddress(nodeAddress), m_nodeChannel(nodeChannel), m_output0v(output0v), m_output3v(output3v)
    {
    }

    uint16_t nodeAddress() const { return m_nodeAddress; }
    uint8_t nodeChannel() const { return m_nodeChannel; }
    float output0v() const { return m_output0v; }
    float output3v() const { return m_output3v; }

    bool operator==(const BaseStationAnalogPair&) const = default;

private:
    uint16_t m_nodeAddress = 0;
    uint8_t m_nodeChannel = noChannel;
    float m_output0v = 0;
    float m_output3v = 0;
};

} // namespace vexa
