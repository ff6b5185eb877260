// Asynchronous event packets: a reference time and events, each with its own time offset (1/32768 s)
// and the states of the node's digital channels, each event one sweep. Type 0x0E carries the states
// only; type 0x0F also an analog reading of every channel whose state is set in the event.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class AsyncDigitalPacket : public WirelessDataPacket
{
public:
    explicit AsyncDigitalPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class AsyncDigitalAnalogPacket : public WirelessDataPacket
{
public:
    explicit AsyncDigitalAnalogPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

} // namespace vexa
