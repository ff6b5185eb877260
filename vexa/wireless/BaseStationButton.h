// What one press of a base-station button does: a command and the node it is sent to (65535: every node).
#pragma once

#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa
{

class BaseStationButton
{
public:
    BaseStationButton() = default;
    BaseStationButton(WirelessTypes::BaseStationButtonCmd command, uint16_t nodeAddress)
        : m_command(command), m_nodeAddress(nodeAddress)
    {
    }

    WirelessTypes::BaseStationButtonCmd command() const { return m_command; }
    uint16_t nodeAddress() const { return m_nodeAddress; }

    bool operator==(const BaseStationButton&) const = default;

private:
    WirelessTypes::BaseStationButtonCmd m_command = WirelessTypes::button_disabled;
    uint16_t m_nodeAddress = 0;
};

} // namespace vexa
