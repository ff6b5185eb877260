// Channel data of the third framing (types 0x14 and 0x1A): four header bytes the receiver does not
// read, the data type as a whole byte at 7, the tick at 8 and, in the synchronised form, the first
// sweep's time as one 64-bit nanosecond count at 10. No burst form.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class LdcPacket_v2_aspp3 : public WirelessDataPacket
{
public:
    explicit LdcPacket_v2_aspp3(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

class SyncSamplingPacket_v2_aspp3 : public WirelessDataPacket
{
public:
    explicit SyncSamplingPacket_v2_aspp3(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

} // namespace vexa
