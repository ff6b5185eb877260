#include "tools/devsim/SimulatedBaseStation.h"

namespace devsim
{

namespace
{

constexpr std::uint8_t baseCommandType = 0x30;
constexpr std::uint8_t baseSuccessType = 0x31;
constexpr std::uint16_t pingCommand = 0x0001;
constexpr std::uint8_t legacyPing = 0x01;

} // namespace

SimulatedBaseStation::SimulatedBaseStation(const BaseStationSettings& settings) : m_settings(settings)
{
    m_framedCommands[pingCommand] = [this](const WirelessFrame& command)
    {
        if (command.payload.size() != 2)
            return std::vector<WirelessFrame>{};
        return std::vector<WirelessFrame>{reply(command, baseSuccessType, {0x00, 0x01})};
    };
    m_legacyCommands[legacyPing] = [](const Bytes&) { return Bytes{legacyPing}; };
}

std::vector<Bytes> SimulatedBaseStation::handle(const ComputerMessage& message)
{
    std::vector<Bytes> out;
    if (!message.frame)
    {
        const auto found = m_legacyCommands.find(message.raw.at(0));
        if (found != m_legacyCommands.end())
            out.push_back(found->second(message.raw));
        return out;
    }
    const WirelessFrame& command = *message.frame;
    if (command.type != baseCommandType || command.address != baseStationAddress || command.payload.size() < 2)
        return out; // node commands come with later simulator work
    const std::uint16_t id = static_cast<std::uint16_t>((command.payload[0] << 8) | command.payload[1]);
    const auto found = m_framedCommands.find(id);
    if (found == m_framedCommands.end())
        return out;
    for (const WirelessFrame& frame : found->second(command))
        out.push_back(encodeToComputer(frame));
    return out;
}

WirelessFrame SimulatedBaseStation::reply(const WirelessFrame& command, std::uint8_t type, Bytes payload) const
{
    WirelessFrame frame;
    frame.framing = command.framing;
    frame.flags = flag0;
    frame.type = type;
    frame.address = baseStationAddress;
    frame.payload = std::move(payload);
    frame.nodeRssi = m_settings.rssi;
    frame.baseRssi = m_settings.rssi;
    return frame;
}

} // namespace devsim
