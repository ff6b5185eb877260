// Readings that are not laid out as numbered analog channels. Raw angle-strain (type 0xA3): strain
// readings each taken at an angle, named after the angle so that each angle is a channel of its own;
// the first generation is one sweep stamped on arrival, the second (modes 16 and 17) carries its time
// and any number of sweeps. Roller (type 0xA4): one fixed pair of readings.
#pragma once

#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <string>
#include <vector>

namespace vexa
{

class RawAngleStrainPacket : public WirelessDataPacket
{
public:
    explicit RawAngleStrainPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);

    // `count` angles spread evenly from `lower` to `upper` degrees, wrapping at 360 (equal ends span a
    // full turn); empty below 2.
    static std::vector<float> angleRange(uint8_t count, float lower, float upper);
    // "rawAngleStrain_angle45.00".
    static std::string angleChannelName(float angle);

private:
    void decodeFirstGeneration();
    void decodeSecondGeneration();
};

class RollerPacket : public WirelessDataPacket
{
public:
    explicit RollerPacket(const WirelessPacket& packet);
    static bool integrityCheck(const WirelessPacket& packet);
};

// vexa::Error "Angle is out of range" outside 0..360 degrees (not-a-number included).
void checkAngle(float degrees);
// The channel's name, "_angle" and the angle with two decimals.
std::string angleName(WirelessChannel::ChannelId channel, float degrees);

} // namespace vexa
