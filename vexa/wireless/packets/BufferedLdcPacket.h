// Buffered low-duty-cycle channel data (types 0x0D and 0x1D): several sweeps without a time of their
// own; the last one is stamped with the host's clock at arrival and the others counted back from it.
// The second form carries a 16-bit channel mask and a form marker (2) in the high nibble of byte 3.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class BufferedLdcPacket : public WirelessDataPacket
{
public:
    explicit BufferedLdcPacket(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

class BufferedLdcPacket_v2 : public WirelessDataPacket
{
public:
    explicit BufferedLdcPacket_v2(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

} // namespace vexa
