// The outcome of pinging a node: whether it answered, and how strongly each side heard the other (dBm;
// WirelessPacket::unknownRssi, 999, when no answer came).
#pragma once

#include "vexa/wireless/WirelessPacket.h"

#include <cstdint>

namespace vexa
{

class PingResponse
{
public:
    PingResponse() = default;
    PingResponse(bool success, int16_t nodeRssi, int16_t baseRssi)
        : m_success(success), m_nodeRssi(nodeRssi), m_baseRssi(baseRssi)
    {
    }

    bool success() const { return m_success; }
    // As the node heard the base station.
    int16_t nodeRssi() const { return m_nodeRssi; }
    // As the base station heard the node.
    int16_t baseRssi() const { return m_baseRssi; }

private:
    bool m_success = false;
    int16_t m_nodeRssi = WirelessPacket::unknownRssi;
    int16_t m_baseRssi = WirelessPacket::unknownRssi;
};

} // namespace vexa
