// The basestation kind of quennix-devsim: a base station with simulated nodes behind it. It reads
// what the computer sends, lets the base station answer, and frames the nodes' data in the chosen
// framings, adding the base station's signal strength as a real one does. With a log file, every
// received command is written there as one line of hex bytes, flushed at once, so a test can count
// what reached the device.
#pragma once

#include "tools/devsim/SimulatedBaseStation.h"
#include "tools/devsim/SimulatedNode.h"
#include "tools/devsim/Simulator.h"

#include <cstdio>
#include <memory>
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
    void log(const Bytes& command);

    BaseStationOptions m_options;
    SimulatedBaseStation m_base;
    std::vector<SimulatedNode> m_nodes;
    CommandReader m_reader;
    std::size_t m_framingTurn = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_log{nullptr, &std::fclose};
};

} // namespace devsim
