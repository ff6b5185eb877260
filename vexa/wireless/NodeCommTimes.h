// Process-wide record of when each wireless node address was last heard from and in which state it
// was last known, shared by every base station. Entries are never removed. Safe from any thread: the
// data threads of all base stations write it while request threads read it.
#pragma once

#include "vexa/core/DeviceState.h"
#include "vexa/core/Timestamp.h"

#include <cstdint>

namespace vexa::NodeCommTimes
{

// Now (host clock, 1970 epoch) as the node's last communication.
void updateCommTime(uint32_t nodeAddress);
// vexa::Error_NoData "The Node has not yet been communicated with." for a node never heard from.
Timestamp getLastCommTime(uint32_t nodeAddress);

void updateDeviceState(uint32_t nodeAddress, DeviceState state);
// DeviceState::unknown for a node without a recorded state.
DeviceState getDeviceState(uint32_t nodeAddress);

} // namespace vexa::NodeCommTimes
