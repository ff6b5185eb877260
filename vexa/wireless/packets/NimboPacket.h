// Structural-health reports (type 0xA0): an angle, a damage figure and the histogram of the angle's load
// cycles, one point holding a vexa::StructuralHealth named after the angle. The first layout carries
// the angle in radians and 21 bins; the second (first byte 0) degrees, rates and a 32-bit counter as
// tick. The third framing's form is the second layout with as many bins as the payload holds.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <string>

namespace vexa
{

class NimboPacket : public WirelessDataPacket
{
public:
    explicit NimboPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);

    uint32_t binCount() const { return m_binCount; }

private:
    uint32_t m_binCount = 21;
};

class NimboPacket_v2_aspp3 : public WirelessDataPacket
{
public:
    explicit NimboPacket_v2_aspp3(const WirelessPacket& packet);
    ~NimboPacket_v2_aspp3() override = default;
    NimboPacket_v2_aspp3(const NimboPacket_v2_aspp3&) = default;
    NimboPacket_v2_aspp3& operator=(const NimboPacket_v2_aspp3&) = default;

    static bool integrityCheck(const WirelessPacket& packet);
    // "structuralHealth_angle45.00".
    static std::string angleChannelName(float angle);

    uint32_t binCount() const { return m_binCount; }

private:
    uint32_t m_binCount = 0;
};

} // namespace vexa
