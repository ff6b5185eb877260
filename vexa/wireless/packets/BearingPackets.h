// Bearing sensor sets. Calibrated (type 0xA1): sweeps of 15 fixed channels, timed from the packet.
// Raw (type 0xA2): one sweep in one of three layouts chosen by the first byte (magnetometers and
// gyroscope, strain gauges, accelerometers and gyroscope).
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class QeltBearing_CalPacket : public WirelessDataPacket
{
public:
    explicit QeltBearing_CalPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class QeltBearing_RawPacket : public WirelessDataPacket
{
public:
    explicit QeltBearing_RawPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);

    float magnetometerScale() const { return m_magnetometerScale; }

private:
    float m_magnetometerScale = 0;
};

} // namespace vexa
