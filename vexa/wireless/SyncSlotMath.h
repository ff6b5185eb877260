// Radio-time arithmetic of the synchronized sampling network: one second holds 1024 slots, and a node's
// packets take slot blocks at a fixed period.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>

namespace vexa::SyncSlotMath
{

// The raw bytes a continuous node plans to put in one packet.
uint32_t maxBytesPerPacket(const SampleRate& rate, bool lossless, bool optimized, uint8_t syncSamplingVersion,
                           WirelessTypes::CommProtocol protocol);
// How many more transmissions a continuous node asks for than its packets need (room for retransmission).
float slotDemandFactor(bool lossless, bool optimized, bool diagnostics, const SampleRate& rate,
                       uint8_t syncSamplingVersion);
// Transmissions per second a burst node needs: a power of two from 1 to 64; 64 when the time between
// bursts leaves no room to send the burst.
uint32_t burstTransmissionsPerGroup(uint32_t packetsPerBurst, uint32_t secondsBetweenBursts, double burstSeconds,
                                    bool lossless);
// Whether a legacy node's first slot must keep clear of the moment it samples.
bool needsSampleDelayCheck(WirelessTypes::SamplingMode mode, const SampleRate& rate, WirelessModels::NodeModel model);
// Whether the model may take the first slot of the second.
bool firstSlotAllowed(WirelessModels::NodeModel model);

// The shortest pause a burst node needs between bursts to sample the burst, send all of its raw and
// derived packets and settle, in whole seconds.
TimeSpan minTimeBetweenBursts(uint32_t rawBytesPerSweep, uint32_t derivedBytesPerSweep, const SampleRate& rate,
                              uint32_t sweeps, WirelessTypes::CommProtocol protocol);

} // namespace vexa::SyncSlotMath
