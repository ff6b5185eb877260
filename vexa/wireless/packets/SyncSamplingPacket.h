// Synchronised-sampling channel data (types 0x0A and 0x1A): one or more sweeps stamped from the time
// the packet carries, continuous or burst. The second form carries a 16-bit channel mask and packs the
// sampling mode and data type in byte 3.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

class SyncSamplingPacket : public WirelessDataPacket
{
public:
    explicit SyncSamplingPacket(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

class SyncSamplingPacket_v2 : public WirelessDataPacket
{
public:
    explicit SyncSamplingPacket_v2(const WirelessPacket& packet);

    static bool integrityCheck(const WirelessPacket& packet);
};

} // namespace vexa
