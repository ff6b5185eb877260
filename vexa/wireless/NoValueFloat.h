// The float that stands for "no value" in wireless settings, such as the output range of a base
// station's analog pairing that carries none. It is a NaN, so it never equals anything, itself included:
// test for it with std::isnan.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace vexa
{

// Bytes 7F FF FF FF from the lowest address up, whatever the machine's byte order.
inline constexpr float noValueFloat = std::bit_cast<float>(std::array<uint8_t, 4>{0x7F, 0xFF, 0xFF, 0xFF});

} // namespace vexa
