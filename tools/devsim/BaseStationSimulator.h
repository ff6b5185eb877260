// The basestation kind of quennix-devsim: a base station with simulated nodes behind it. It reads
// what the computer sends, lets the base station answer, and frames the nodes' data in the chosen
// framings, adding the base station's signal strength as a real one does.
#pragma once

#include "tools/devsim/SimulatedBaseStation.h"
#include "tools/devsim/SimulatedNode.h"
#include "tools/devsim/Simulator.h"

#include <vector>

namespace devsim
{

class BaseStationSimulator : public SimulatedDevice
{
public:
    BaseStationSimulator(const BaseStationOptions& options, Clock::time_point start);

    std::vector<Bytes> receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) override;
    std::vector<Bytes> due(Clock::time_point now) override;
    std::optional<Clock::time_point> nextDue() const override;
    void newClient() override { m_reader = CommandReader(); }
    Bytes noise() const override;

private:
    Framing nextDataFraming();

    BaseStationOptions m_options;
    SimulatedBaseStation m_base;
    std::vector<SimulatedNode> m_nodes;
    CommandReader m_reader;
    std::size_t m_framingTurn = 0;
};

} // namespace devsim
