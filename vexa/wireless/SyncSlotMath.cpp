#include "vexa/wireless/SyncSlotMath.h"

#include "vexa/wireless/NodeModelGroups.h"

#include <algorithm>
#include <cmath>

namespace vexa::SyncSlotMath
{

namespace
{

// Seconds of radio time one burst packet takes.
constexpr double secondsPerPacket = 0.03125;
// Time a node needs around every burst.
constexpr double burstOverheadSeconds = 4.0;

bool fastLegacy(uint8_t version, const SampleRate& rate)
{
    return version == 1 && rate.samplesPerSecond() >= 512.0;
}

} // namespace

uint32_t maxBytesPerPacket(const SampleRate& rate, bool lossless, bool optimized, uint8_t syncSamplingVersion,
                           WirelessTypes::CommProtocol protocol)
{
    if (protocol == WirelessTypes::commProtocol_zyntPlus)
        return optimized ? 69 : 138;
    if (optimized)
        return 32;
    if (fastLegacy(syncSamplingVersion, rate))
        return 48;
    return lossless ? 64 : 96;
}

float slotDemandFactor(bool lossless, bool optimized, bool diagnostics, const SampleRate& rate,
                       uint8_t syncSamplingVersion)
{
    if (fastLegacy(syncSamplingVersion, rate) || optimized)
        return 2.0f;
    if (lossless)
        return 1.5f;
    return diagnostics ? 1.05f : 1.0f;
}

uint32_t burstTransmissionsPerGroup(uint32_t packetsPerBurst, uint32_t secondsBetweenBursts, double burstSeconds,
                                    bool lossless)
{
    constexpr uint32_t most = 64;
    // Seconds left to send the burst in after sampling it and the 4 s every burst needs.
    const double room = (static_cast<double>(secondsBetweenBursts) - burstOverheadSeconds) - burstSeconds;
    // Verification refuses such a pause; ask for every transmission there is rather than divide by nothing.
    if (!(room > 0.0))
        return most;
    const double perSecond = packetsPerBurst / room;
    // The power of two at or above the packets a second; 1 for one packet a second or fewer.
    const uint32_t k =
        perSecond <= 1.0 ? 1 : static_cast<uint32_t>(std::min(std::exp2(std::ceil(std::log2(perSecond))), 64.0));
    const double lastPacketDone = static_cast<double>(2 * packetsPerBurst / k) + burstOverheadSeconds + burstSeconds;
    if (lossless && k < most && lastPacketDone > secondsBetweenBursts)
        return 2 * k;
    return k;
}

bool needsSampleDelayCheck(WirelessTypes::SamplingMode mode, const SampleRate& rate, WirelessModels::NodeModel model)
{
    using namespace WirelessModels;
    if (mode == WirelessTypes::samplingMode_syncBurst)
        return false;
    if (inNimboFamily(model))
        return true;
    const double perSecond = rate.samplesPerSecond();
    if (perSecond <= 16.0)
        return true;
    return perSecond >= 32.0 && (model == ombrix_1ch || model == fennow);
}

bool firstSlotAllowed(WirelessModels::NodeModel model)
{
    using namespace WirelessModels;
    switch (model)
    {
    case ombrix_1ch:
    case ombrix_3ch:
    case ombrix_6ch:
    case ombrix_6ch_ip67:
    case fennow:
    case hulvar_mini:
    case hulvar_pro:
        return false;
    default:
        return true;
    }
}

TimeSpan minTimeBetweenBursts(uint32_t rawBytesPerSweep, uint32_t derivedBytesPerSweep, const SampleRate& rate,
                              uint32_t sweeps, WirelessTypes::CommProtocol protocol)
{
    uint64_t rawPackets = 0;
    if (rawBytesPerSweep != 0)
    {
        // A zynt packet carries whole sweeps only, within 80 bytes.
        const uint64_t sweepBytes = std::max<uint32_t>(rawBytesPerSweep, 1);
        const uint64_t perPacket = protocol == WirelessTypes::commProtocol_zyntPlus
                                       ? 207
                                       : std::max<uint64_t>(1, (80 / sweepBytes) * sweepBytes);
        const uint64_t bytes = uint64_t{rawBytesPerSweep} * sweeps;
        rawPackets = (bytes + perPacket - 1) / perPacket;
    }
    const uint64_t derivedPackets = derivedBytesPerSweep == 0 ? 0 : (derivedBytesPerSweep + 95) / 96 * 2;

    const double seconds =
        std::ceil(static_cast<double>(sweeps) / rate.samplesPerSecond() +
                  static_cast<double>(rawPackets + derivedPackets) * secondsPerPacket + burstOverheadSeconds);
    return TimeSpan::Seconds(static_cast<uint32_t>(seconds));
}

} // namespace vexa::SyncSlotMath
