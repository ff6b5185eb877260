// Synchronized sampling of the simulated nodes: started on the beacon's grid in their TDMA blocks
// (SyncSlots.h), or waiting for the beacon while it is off.
#include "tools/devsim/BaseStationSimulator.h"

#include <algorithm>
#include <utility>

namespace devsim
{

void BaseStationSimulator::startOnBeacon(const NodeSettings& settings, Clock::time_point now)
{
    if (!m_base.beaconOn())
    {
        const bool waiting = std::any_of(m_awaitingBeacon.begin(), m_awaitingBeacon.end(),
                                         [&](const NodeSettings& other) { return other.address == settings.address; });
        if (!waiting)
            m_awaitingBeacon.push_back(settings);
        return;
    }
    sampleOnGrid(settings, now);
}

void BaseStationSimulator::startNodesAwaitingBeacon(Clock::time_point now)
{
    if (m_awaitingBeacon.empty() || !m_base.beaconOn())
        return;
    for (const NodeSettings& settings : std::exchange(m_awaitingBeacon, {}))
        if (!m_idleNodes.contains(settings.address))
            sampleOnGrid(settings, now);
}

void BaseStationSimulator::sampleOnGrid(const NodeSettings& settings, Clock::time_point now)
{
    // What a logging node logs are the sweeps it samples (and sends): the same grid, the same values.
    const GridStart grid = GridStart::after(now);
    startLogging(settings.address, grid.at, grid.wallNs);
    if (responder(settings.address)->transmits())
        m_nodes.emplace_back(settings, grid, TdmaSlots::of(*responder(settings.address)));
}

std::vector<WirelessFrame> BaseStationSimulator::dueWithSlots(SimulatedNode& node, Clock::time_point now)
{
    std::vector<WirelessFrame> frames = node.due(now);
    if (node.slots())
        for (const auto& [second, slot] : node.takeTransmissions())
            m_slotLog.transmitted(m_log.get(), node.settings().address, second, slot, node.slots()->slotSize);
    return frames;
}

} // namespace devsim
