// What a node's EEPROM needs of its node: the node's address, the node's command forms for a radio protocol,
// and whether its firmware has the extended EEPROM (locations 1024 and above). The wireless node implements
// it; the EEPROM asks for the protocol before it takes its own mutex, so a node may hold its own mutex while
// it uses the EEPROM (the one lock order: node, then EEPROM).
#pragma once

#include "vexa/wireless/WirelessProtocol.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa
{

class NodeEepromOwner
{
public:
    virtual ~NodeEepromOwner() = default;

    virtual uint32_t nodeAddress() const = 0;
    // The node's table for the radio protocol the base station currently uses.
    virtual WirelessProtocol protocol(WirelessTypes::CommProtocol commProtocol) = 0;
    virtual bool supportsExtendedEeprom() = 0;
};

} // namespace vexa
