// The state of a device (wireless node, inertial device) as the library last
// knew it; the page receives the same numbers.
#pragma once

#include <cstdint>

namespace vexa
{

enum class DeviceState : std::uint32_t
{
    idle = 0,
    sleep = 1,
    sampling = 2,
    sampling_lostBeacon = 3,
    sampling_inactive = 4,
    unknown = 255
};

} // namespace vexa
