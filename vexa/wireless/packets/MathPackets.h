// Derived (math) channel data: values a node computes over a processing window, one 4-byte float per
// enabled channel of each (algorithm, channel mask) entry. Type 0x15 is one sweep stamped with the host's
// clock; type 0x1B is any number of sweeps of a synchronised network, timed from the packet. The third
// framing's forms carry four more header bytes in front.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

namespace vexa
{

// Layout shared by the four classes: where the derived-rate word starts and whether the sweeps carry
// their time.
struct MathLayout
{
    uint32_t rateAt;
    bool timed;
};

// What the math packets have in common.
class MathDataPacket : public WirelessDataPacket
{
protected:
    void decodeMath(const WirelessPacket& packet, const MathLayout& layout, bool keepNodeRssi);
    static bool checkMath(const WirelessPacket& packet, const MathLayout& layout, WirelessPacket::PacketType type);
};

class LdcMathPacket : public MathDataPacket
{
public:
    explicit LdcMathPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class SyncSamplingMathPacket : public MathDataPacket
{
public:
    explicit SyncSamplingMathPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class LdcMathPacket_aspp3 : public MathDataPacket
{
public:
    explicit LdcMathPacket_aspp3(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

class SyncSamplingMathPacket_aspp3 : public MathDataPacket
{
public:
    explicit SyncSamplingMathPacket_aspp3(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

// The derived-rate word: top bit set, the other 31 bits are hertz; clear, seconds between samples.
SampleRate derivedRate(uint32_t word);

} // namespace vexa
