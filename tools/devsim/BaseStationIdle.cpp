// The simulated base station's set to idle (legacy and framed, with the stop byte that cancels it), the
// sampling starts that end a node's idle, and the link's pacing.
#include "tools/devsim/BaseStationSimulator.h"

#include <chrono>

namespace devsim
{

namespace
{

constexpr std::uint8_t nodeCommandType = 0x00;
constexpr std::uint8_t baseCommandType = 0x30;
constexpr std::uint8_t nodeNoticeType = 0x34;
// The two idle forms differ in shape: the legacy one is a node command whose payload is just its
// word, the framed one goes to the base station and carries the node's address behind its word.
constexpr std::uint16_t legacyIdleCommand = 0x0090;
constexpr std::uint16_t idleCommand = 0x0091;
constexpr std::uint8_t stopByte = 0x01;
constexpr std::uint32_t everyNode16 = 0xFFFF;
constexpr std::uint32_t everyNode32 = 0xFFFFFFFF;

// High byte first. No bounds are checked here, so handleIdle compares the payload size before it
// reads.
std::uint16_t word16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t word32(const Bytes& bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(word16(bytes, at)) << 16) | word16(bytes, at + 2);
}

} // namespace

// True means the message was taken, even if nothing is answered; false leaves it to the caller.
bool BaseStationSimulator::handleIdle(const ComputerMessage& message, Clock::time_point now,
                                      std::vector<Bytes>& replies)
{
    if (!message.frame)
    {
        // A lone stop byte counts only while an idle request is pending; with none it is not taken
        // here.
        if (message.raw.size() != 1 || message.raw[0] != stopByte || !m_idleRequest)
            return false;
        m_idleRequest.reset();
        replies.push_back(Bytes{0x21, 0x01});
        return true;
    }
    const WirelessFrame& frame = *message.frame;
    const bool third = frame.framing == Framing::third;
    const bool legacy =
        frame.type == nodeCommandType && frame.payload.size() == 2 && word16(frame.payload, 0) == legacyIdleCommand;
    // Two bytes of command word plus the address: four bytes in the third framing, two in the
    // others.
    const bool framed = frame.type == baseCommandType && frame.address == baseStationAddress &&
                        frame.payload.size() == (third ? 6u : 4u) && word16(frame.payload, 0) == idleCommand;
    if (!legacy && !framed)
        return false;
    // A recognised idle that is not forwarded now is swallowed without reply and leaves any
    // pending request as it was.
    if (!m_base.forwardsNodeCommand(now))
        return true;

    const std::uint32_t node = legacy ? frame.address : (third ? word32(frame.payload, 2) : word16(frame.payload, 2));
    if (framed)
    {
        WirelessFrame notice;
        notice.framing = frame.framing;
        notice.flags = flag0;
        notice.type = nodeNoticeType;
        notice.address = baseStationAddress;
        putU16(notice.payload, idleCommand);
        notice.payload.push_back(0);
        putU32(notice.payload, 0x7F800000); // +infinity: until the node is idle
        if (third)
            putU32(notice.payload, node);
        else
            putU16(notice.payload, static_cast<std::uint16_t>(node));
        notice.nodeRssi = notice.baseRssi = m_base.settings().rssi;
        replies.push_back(encodeToComputer(notice));
    }
    // The all-ones address of either width means every node, whichever framing carried it.
    const bool everyNode = node == everyNode16 || node == everyNode32;
    NodeResponder* target = responder(node);
    // Only a framed request keeps its frame; a legacy one holds no value there. There is one
    // request slot, so a newer idle replaces a pending one.
    IdleRequest request{node, framed ? std::optional<WirelessFrame>(frame) : std::nullopt,
                        now + std::chrono::milliseconds(m_options.log.idleMs)};
    // A node that is not there, or not on the base station's channel, never goes idle: the request stays
    // until it is cancelled.
    if (!everyNode && !(target && target->listening(now) && hears(*target)))
        request.due = Clock::time_point::max();
    m_idleRequest = request;
    return true;
}

// Ends logging before marking nodes idle; erase returns the next entry, so the walk survives
// removals.
void BaseStationSimulator::goIdle(std::uint32_t node)
{
    const bool everyNode = node == everyNode16 || node == everyNode32;
    for (auto logging = m_loggingNodes.begin(); logging != m_loggingNodes.end();)
    {
        if (everyNode || logging->first == node)
        {
            responder(logging->first)->stopLogging();
            logging = m_loggingNodes.erase(logging);
        }
        else
            ++logging;
    }
    if (everyNode)
    {
        // Each known node is entered by its own address, because startSampling later erases single
        // addresses; the broadcast address itself is not stored.
        for (const auto& [address, responder] : m_responders)
            m_idleNodes.insert(address);
        return;
    }
    m_idleNodes.insert(node);
}

void BaseStationSimulator::logNodeSweeps(Clock::time_point now)
{
    for (auto& [address, logging] : m_loggingNodes)
    {
        if (now < logging.start)
            continue;
        // The first sweep falls on the start itself, hence the + 1: with a 125 ms period, 1 s
        // after the start gives 8 + 1 = 9 sweeps. Only the difference to those already logged is
        // passed on.
        const std::uint64_t taken = static_cast<std::uint64_t>((now - logging.start) / logging.period) + 1;
        responder(address)->logSweeps(taken - logging.taken);
        logging.taken = taken;
    }
}

void BaseStationSimulator::startLogging(std::uint32_t address, Clock::time_point start, std::int64_t wallNs)
{
    // A node already logging keeps its start and count.
    if (m_loggingNodes.contains(address))
        return;
    if (const auto rateCode = responder(address)->startLogging(static_cast<std::uint64_t>(wallNs)))
        m_loggingNodes[address] = LoggingNode{start, std::chrono::nanoseconds(NodeDatalog::periodNs(*rateCode))};
}

void BaseStationSimulator::startSampling(std::uint32_t address, Clock::time_point now)
{
    m_idleNodes.erase(address);
    NodeResponder& node = *responder(address);
    // A start samples by the node's words from now on, in place of any stream it had.
    std::erase_if(m_nodes, [address](const SimulatedNode& sampling) { return sampling.settings().address == address; });
    std::erase_if(m_awaitingBeacon, [address](const NodeSettings& waiting) { return waiting.address == address; });
    NodeSettings settings;
    settings.address = address;
    settings.samples = true;
    // A damaged link stays one whatever the node samples.
    for (const NodeSettings& given : m_options.nodes)
        if (given.address == address)
            settings.bad = given.bad;
    const std::uint16_t mode = node.word(24);
    // Any other word, an unset 0xFFFF included, samples as ldc.
    settings.mode = mode == 1 || mode == 2 || mode == 5 ? NodeSettings::Mode::sync : NodeSettings::Mode::ldc;
    // A word above one byte, such as 0xFFFF, leaves the default rate in place.
    if (const std::uint16_t rate = node.word(72); rate <= 0xFF)
        settings.sampleRate = static_cast<std::uint8_t>(rate);
    if (const std::uint16_t channels = node.word(12); channels != 0xFFFF && channels != 0)
        settings.channels = channels;
    settings.dataType = node.word(76) == 2 ? 2 : 3;
    // A synchronised node is handed over here, so neither the log nor the stream below starts at
    // this moment.
    if (settings.mode == NodeSettings::Mode::sync)
        return startOnBeacon(settings, now);
    startLogging(address, now,
                 std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                     .count());
    // A node that does not transmit still logs, but gets no data stream.
    if (node.transmits())
        m_nodes.emplace_back(settings, now);
}

void BaseStationSimulator::pace(std::vector<Bytes>& replies, Clock::time_point now)
{
    if (!m_options.log.linkRate || *m_options.log.linkRate == 0)
        return;
    // A reply starts when the link is free and keeps it busy for its bytes' time: on average nothing leaves
    // faster than the rate.
    for (Bytes& reply : replies)
    {
        const auto start = std::max(now, m_linkFree);
        // Bytes over bytes per second, in nanoseconds: 100 bytes at 10000 a second keep the link
        // busy for 10 ms, so the next reply starts 10 ms later.
        m_linkFree = start + std::chrono::nanoseconds(reply.size() * 1000000000ull / *m_options.log.linkRate);
        m_later.emplace(start, std::move(reply));
    }
    // The replies were moved into m_later; what is left are emptied shells that must not be sent.
    replies.clear();
}

} // namespace devsim
