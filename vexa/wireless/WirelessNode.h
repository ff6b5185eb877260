// A wireless sensor node reached through a base station: the device name under which the backend keeps
// each node.
#pragma once

#include <cstdint>
#include <string>

namespace vexa
{

class WirelessNode
{
public:
    // The address in decimal, made safe as a device name (Utils::sanitizeName).
    static std::string nameFromAddress(std::uint32_t nodeAddress);
};

} // namespace vexa
