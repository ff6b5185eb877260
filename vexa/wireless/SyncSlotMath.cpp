#include "vexa/wireless/SyncSlotMath.h"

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

} // namespace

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
