#include "tools/devsim/BaseStationSimulator.h"

#include <stdexcept>
#include <string>

namespace devsim
{

BaseStationSimulator::BaseStationSimulator(const BaseStationOptions& options, Clock::time_point start)
    : m_options(options), m_base(options.base)
{
    for (const NodeSettings& node : options.nodes)
    {
        if (node.address > 0xFFFF)
            for (Framing framing : options.dataFramings)
                if (framing == Framing::first)
                    throw std::invalid_argument("node " + std::to_string(node.address) +
                                                " needs 32-bit addresses: use --framing 2");
        m_nodes.emplace_back(node, start);
    }
    if (!options.base.logPath.empty())
    {
        m_log.reset(std::fopen(options.base.logPath.c_str(), "a"));
        if (!m_log)
            throw std::invalid_argument("cannot open the log file " + options.base.logPath);
    }
}

void BaseStationSimulator::log(const Bytes& command)
{
    if (!m_log)
        return;
    std::string line;
    for (std::uint8_t byte : command)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, line.empty() ? "%02X" : " %02X", byte);
        line += hex;
    }
    line += '\n';
    std::fputs(line.c_str(), m_log.get());
    std::fflush(m_log.get());
}

std::vector<Bytes> BaseStationSimulator::receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now)
{
    m_reader.feed(bytes, count);
    std::vector<Bytes> replies;
    while (std::optional<ComputerMessage> message = m_reader.next())
    {
        log(message->wire);
        for (Bytes& reply : m_base.handle(*message, now))
            replies.push_back(std::move(reply));
    }
    return replies;
}

std::vector<Bytes> BaseStationSimulator::due(Clock::time_point now)
{
    std::vector<Bytes> packets = m_base.due(now);
    const bool relay = m_base.relaysNodeData(now);
    for (SimulatedNode& node : m_nodes)
        for (WirelessFrame& frame : node.due(now))
        {
            if (!relay)
                continue; // sampled on, but the base station is not listening
            frame.framing = nextDataFraming();
            frame.baseRssi = m_base.settings().rssi;
            packets.push_back(encodeToComputer(frame));
        }
    return packets;
}

std::optional<Clock::time_point> BaseStationSimulator::nextDue() const
{
    std::optional<Clock::time_point> next = m_base.nextDue();
    for (const SimulatedNode& node : m_nodes)
        if (!next || node.nextDue() < *next)
            next = node.nextDue();
    return next;
}

Bytes BaseStationSimulator::noise() const
{
    // Stray bytes; a ping reply whose checksum is wrong (taking it would complete a waiting ping); a start
    // byte whose length promises more bytes than follow.
    Bytes junk{0x00, 0x13, 0x75, 0x12};
    WirelessFrame badReply;
    badReply.flags = flag0;
    badReply.type = 0x31;
    badReply.address = baseStationAddress;
    badReply.payload = {0x00, 0x01};
    Bytes bad = encodeToComputer(badReply);
    bad.back() ^= 0x5A;
    junk.insert(junk.end(), bad.begin(), bad.end());
    junk.insert(junk.end(), {0xAB, 0x08, 0x31, 0x00, 0x00});
    return junk;
}

Framing BaseStationSimulator::nextDataFraming()
{
    const Framing framing = m_options.dataFramings[m_framingTurn % m_options.dataFramings.size()];
    ++m_framingTurn;
    return framing;
}

} // namespace devsim
