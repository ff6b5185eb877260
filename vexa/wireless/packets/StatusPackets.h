// Reports rather than sampled channels, each one sweep stamped with the host's clock when decoded: a
// node's periodic diagnostics (type 0x11), a base station's RF sweep (0x33, one signal strength per
// frequency) and the beacon time a node echoes (0x10, or a beacon conflict). Same payloads in every
// framing.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class DiagnosticPacket : public WirelessDataPacket
{
public:
    explicit DiagnosticPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class RfSweepPacket : public WirelessDataPacket
{
public:
    explicit RfSweepPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class BeaconEchoPacket : public WirelessDataPacket
{
public:
    explicit BeaconEchoPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

} // namespace vexa
