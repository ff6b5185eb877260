// Radio-time arithmetic of the synchronized sampling network: one second holds 1024 slots, and a node's
// packets take slot blocks at a fixed period.
#pragma once

#include "vexa/core/TimeSpan.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa::SyncSlotMath
{

// The shortest pause a burst node needs between bursts to sample the burst, send all of its raw and
// derived packets and settle, in whole seconds.
TimeSpan minTimeBetweenBursts(uint32_t rawBytesPerSweep, uint32_t derivedBytesPerSweep, const SampleRate& rate,
                              uint32_t sweeps, WirelessTypes::CommProtocol protocol);

} // namespace vexa::SyncSlotMath
