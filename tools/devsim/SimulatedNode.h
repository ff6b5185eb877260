// A wireless node behind the simulated base station that samples on its own and sends its data: low-
// duty-cycle packets (one sweep each, no time), synchronised-sampling packets (several sweeps with the
// time of the first), or buffered low-duty-cycle packets (several sweeps, no time). The report and
// special-sensor modes, and the third-framing forms, are made by NodeReports.h.
//
// Values are predictable, so a client can check what it decoded: sample k of channel c is
// c x 1000 + k (modulo 65536 as a 16-bit word; exact as a float), and a packet's tick is k of its first
// sweep modulo 65536.
#pragma once

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/Simulator.h"
#include "tools/devsim/SyncSlots.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace devsim
{

// Where a synchronized node's first sample falls: the first whole second of the computer's clock after the
// start, as nanoseconds since 1970 and on the simulator's clock.
struct GridStart
{
    std::int64_t wallNs;
    Clock::time_point at;

    static GridStart after(Clock::time_point now);
};

class SimulatedNode
{
public:
    SimulatedNode(const NodeSettings& settings, Clock::time_point start);
    // Sampling on the beacon's grid from `grid` on, sending in the node's TDMA blocks when it has them.
    SimulatedNode(const NodeSettings& settings, const GridStart& grid, std::optional<TdmaSlots> slots);

    // Data frames due by `now` (payload, type and address; the base station frames them).
    std::vector<WirelessFrame> due(Clock::time_point now);
    Clock::time_point nextDue() const { return m_nextDue; }
    const NodeSettings& settings() const { return m_settings; }
    const std::optional<TdmaSlots>& slots() const { return m_slots; }
    // The (second, slot) of each block used since the last call.
    std::vector<std::pair<std::int64_t, std::uint16_t>> takeTransmissions()
    {
        return std::exchange(m_transmissions, {});
    }
    // Sweeps in each of its data frames.
    std::size_t sweepsPerPacket() const;

private:
    WirelessFrame packet(std::size_t sweeps);
    void putValue(Bytes& out, unsigned channel, std::uint64_t sample) const;
    // When the next packet leaves on the beacon's grid: once its last sweep is taken, in the next free block.
    Clock::time_point nextGridSend();

    NodeSettings m_settings;
    std::chrono::nanoseconds m_period;
    Clock::time_point m_start;
    std::chrono::system_clock::time_point m_wallStart;
    Clock::time_point m_nextDue;
    std::uint64_t m_sample = 0;  // samples sent so far
    std::uint64_t m_packets = 0; // packets sent so far
    bool m_onGrid = false;
    std::optional<TdmaSlots> m_slots;
    std::int64_t m_gridStartNs = 0;  // the first sample, in nanoseconds since 1970
    std::int64_t m_lastBlockNs = -1; // the block last sent in
    std::uint16_t m_nextSlot = 0;
    std::vector<std::pair<std::int64_t, std::uint16_t>> m_transmissions;
};

} // namespace devsim
