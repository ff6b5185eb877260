// Low-duty-cycle channel data (types 0x04 and 0x14): one sweep per packet, stamped with the host's
// clock when it is decoded. The second form carries a 16-bit channel mask and packs the data type in
// the low nibble of byte 3.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class LdcPacket : public WirelessDataPacket
{
public:
    explicit LdcPacket(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

class LdcPacket_v2 : public WirelessDataPacket
{
public:
    explicit LdcPacket_v2(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

} // namespace vexa
