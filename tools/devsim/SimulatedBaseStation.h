// The simulated base station's own state and the commands addressed to it. A command arrives framed
// (type 0x30, address 0x1234, the command id in the first payload word) or as the bare bytes of a
// legacy command; each is answered from a table keyed by command id, so more commands are rows.
// Replies to framed commands go out in the framing the command came in.
#pragma once

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/WirelessFraming.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace devsim
{

class SimulatedBaseStation
{
public:
    explicit SimulatedBaseStation(const BaseStationSettings& settings);

    // Whole replies, ready to write (framed replies already encoded).
    std::vector<Bytes> handle(const ComputerMessage& message);

    const BaseStationSettings& settings() const { return m_settings; }

private:
    using FramedCommand = std::function<std::vector<WirelessFrame>(const WirelessFrame& command)>;
    using LegacyCommand = std::function<Bytes(const Bytes& command)>;

    WirelessFrame reply(const WirelessFrame& command, std::uint8_t type, Bytes payload) const;

    BaseStationSettings m_settings;
    std::map<std::uint16_t, FramedCommand> m_framedCommands;
    std::map<std::uint8_t, LegacyCommand> m_legacyCommands;
};

} // namespace devsim
