// The simulator's kinds of device that speak the inertial protocol: the inertial device, and the RTK
// correction device and displacement sensor built on it. A kind gives what the device reports about
// itself unless the command line says otherwise, and the descriptor sets it lists and answers (the
// others it treats as unknown commands and never streams).
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

namespace devsim
{

struct GyxKind
{
    std::string_view name;
    std::string_view modelName;
    std::string_view model;                // a name of the model table
    std::set<std::uint8_t> descriptorSets; // empty: every set
};

// The kind of that name, or null for a kind that does not speak the inertial protocol.
const GyxKind* findGyxKind(std::string_view name);

} // namespace devsim
