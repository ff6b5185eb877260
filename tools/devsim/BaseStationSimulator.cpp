/*
 * Plays a base station and the nodes behind it for one client. Bytes from the client go into
 * receive, which returns the immediate replies; whatever arises with time comes out of due, and
 * nextDue tells when to call it again. A command is logged, offered to the stream, ping and idle
 * handling, and then goes to the base station model or, through relayToNode, to the addressed
 * node's responder. Answers held back wait in m_later, keyed by the time they go out. Where the
 * model has a bootloader, it gets the bytes before the command reader does.
 */
#include "tools/devsim/BaseStationSimulator.h"

#include "tools/devsim/NodeReports.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

namespace devsim
{

namespace
{

constexpr std::uint8_t nodeCommandType = 0x00;
// First bytes of the unframed commands meant for a node. isNodeCommand has to list each of them;
// one left out there would go to the base station model instead.
constexpr std::uint8_t rawPage = 0x05;
constexpr std::uint8_t rawSleep = 0x32;
constexpr std::uint8_t rawAutoBalance = 0x62;
constexpr std::uint8_t rawSingleSensor = 0x03;
constexpr std::uint8_t rawErase = 0x06;
constexpr std::uint8_t ownCommandFrameType = 0x30;
constexpr std::uint16_t ownPingCommandId = 0x0001;
constexpr std::uint8_t legacyPingByte = 0x01;
constexpr std::uint8_t discoveryFifthFormType = 0x1C;
constexpr std::uint16_t microcontrollerWord = 120;
constexpr std::uint8_t discoveryLayoutVersion = 5;
// A node announces itself this long after a client connects, as after power-on.
constexpr auto announceDelay = std::chrono::milliseconds(500);

// Reads the big-endian address in bytes 1 and 2: 05 01 2C gives 300. at() throws std::out_of_range
// on a shorter command.
std::uint32_t rawNodeAddress(const Bytes& raw)
{
    return static_cast<std::uint32_t>((raw.at(1) << 8) | raw.at(2));
}

} // namespace

// Builds the responders first, because the datalog and failed-read options below look their nodes
// up. The callback given to m_base tells whether a node can be reached: it exists, is listening,
// and shares the base station's channel and protocol. The callback holds this, so the simulator
// must stay at one address.
BaseStationSimulator::BaseStationSimulator(const BaseStationOptions& options, Clock::time_point start)
    : m_options(options),
      m_base(options.base, [this](std::uint32_t node, std::uint16_t, Clock::time_point now)
             { return responder(node) && responder(node)->listening(now) && hears(*responder(node)); })
{
    if (options.dataSeconds)
        m_dataEnd = start + std::chrono::seconds(*options.dataSeconds);
    // Taken by copy, so that the strength given for all nodes can replace the node's own without
    // touching the options.
    for (NodeSettings node : options.nodes)
    {
        if (options.base.nodeRssi)
            node.rssi = *options.base.nodeRssi;
        const auto eeprom = options.nodeEeproms.find(node.address);
        // try_emplace leaves an existing entry alone, so an address given twice keeps its first
        // responder.
        m_responders.try_emplace(node.address, node.address,
                                 eeprom == options.nodeEeproms.end() ? NodeEepromSettings{} : eeprom->second, node.rssi,
                                 options.base.rssi, options.base.restartMs, options.base.batchWords);
        // The first framing has no room for an address above 65535, such as 70000. Since the
        // framings are used in turn, a single first framing in the list is enough to refuse the
        // node.
        if (node.address > 0xFFFF)
            for (Framing framing : options.dataFramings)
                if (framing == Framing::first)
                    throw std::invalid_argument("node " + std::to_string(node.address) +
                                                " needs 32-bit addresses: use --framing 2");
        if (node.samples)
            m_nodes.emplace_back(node, start);
    }
    for (const auto& [address, settings] : options.log.datalogs)
    {
        NodeResponder* node = responder(address);
        if (!node)
            throw std::invalid_argument("node " + std::to_string(address) + " has a datalog but no --node");
        const auto eeprom = options.nodeEeproms.find(address);
        // The fallback repeats the default firmware in NodeEepromSettings; change both together,
        // or the datalog and the node's EEPROM words will disagree.
        const FirmwareVersion firmware =
            eeprom == options.nodeEeproms.end() ? FirmwareVersion{10, 33392, 0} : eeprom->second.firmware;
        // Firmware below 10.31758 gets the paged form: 9.40000 and 10.31757 do, the default
        // 10.33392 does not.
        const bool paged = firmware.major < 10 || (firmware.major == 10 && firmware.minor < 31758);
        // Word 72 is 16 bits wide but a rate code is one byte, so anything above 255, the unset
        // 0xFFFF included, becomes code 108. An unset word 12 becomes 0x0001 in the same way.
        const std::uint16_t rate = node->word(72);
        node->setDatalog(NodeDatalog(settings, paged, rate <= 0xFF ? static_cast<std::uint8_t>(rate) : 108,
                                     node->word(12) == 0xFFFF ? 0x0001 : node->word(12)),
                         options.log.loggedChunk.value_or(0));
    }
    for (const auto& [address, runs] : options.log.failLoggedReads)
    {
        NodeResponder* node = responder(address);
        if (!node)
            throw std::invalid_argument("node " + std::to_string(address) + " has failing logged reads but no --node");
        node->failLoggedReads(runs);
    }
    // Options for an address without a node would otherwise have no effect and go unnoticed, so
    // they are refused.
    for (const auto& [address, eeprom] : options.nodeEeproms)
        if (!m_responders.contains(address))
            throw std::invalid_argument("node " + std::to_string(address) +
                                        " has EEPROM or firmware options but no --node");
    // Read from the model rather than from the options, so it is the word the base station really
    // holds. Without a hex model and one of these three values m_boot stays empty, and
    // toBootloader then passes all bytes on.
    const std::uint16_t microcontroller = m_base.word(microcontrollerWord);
    if (isHexModel(options.base.model) && (microcontroller == 32 || microcontroller == 33 || microcontroller == 34))
        m_boot.emplace(microcontroller, options.base.restartMs, options.base.powerCutAfter, options.base.bootRefusals);
    if (!options.base.logPath.empty())
    {
        // Opened for appending, so lines from earlier runs stay.
        m_log.reset(std::fopen(options.base.logPath.c_str(), "a"));
        if (!m_log)
            throw std::invalid_argument("cannot open the log file " + options.base.logPath);
    }
}

// Writes one line of hex per command, such as "01 AB". The flush after each line lets another
// program follow the log while the simulator runs.
void BaseStationSimulator::log(const Bytes& command)
{
    if (!m_log)
        return;
    std::string line;
    for (std::uint8_t byte : command)
    {
        // Holds a space, two digits and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, line.empty() ? "%02X" : " %02X", byte);
        line += hex;
    }
    line += '\n';
    std::fputs(line.c_str(), m_log.get());
    std::fflush(m_log.get());
}

// A new reader drops any half-received command of the client before, which would otherwise be
// joined to the first bytes of this one. The count of unanswered pings starts again, too.
void BaseStationSimulator::newClient()
{
    m_reader = CommandReader();
    m_pingsToDrop = m_options.base.dropPings;
    m_announceAt = Clock::now() + announceDelay;
}

// Recognises a ping in either form: a frame to the base station whose payload is just the two-byte
// ping id, or an unframed command starting with 0x01. With dropPings at 2 the first two pings
// after a connect get no reply and the third is answered; other commands do not use up the count.
bool BaseStationSimulator::dropsPing(const ComputerMessage& message)
{
    const bool ping = message.frame
                          ? message.frame->type == ownCommandFrameType &&
                                message.frame->address == baseStationAddress && message.frame->payload.size() == 2 &&
                                (message.frame->payload[0] << 8 | message.frame->payload[1]) == ownPingCommandId
                          : !message.raw.empty() && message.raw[0] == legacyPingByte;
    if (!ping || m_pingsToDrop == 0)
        return false;
    --m_pingsToDrop;
    return true;
}

Bytes BaseStationSimulator::announcement(const NodeResponder& node) const
{
    // 0xFFFF is an unset EEPROM word, which the announcement replaces with a usable value.
    const auto wordOr = [&](std::uint16_t location, std::uint16_t unset)
    {
        const std::uint16_t word = node.word(location);
        return word == 0xFFFF ? unset : word;
    };
    // An unset or out-of-range channel is replaced by the base station's configured one, the same
    // fallback as in hears.
    std::uint16_t frequency = wordOr(90, m_options.base.frequency);
    if (frequency < 11 || frequency > 26)
        frequency = m_options.base.frequency;
    // The order of the fields below is the packet layout; the receiver finds them by position.
    Bytes payload{discoveryLayoutVersion, static_cast<std::uint8_t>(node.secondProtocol() ? 1 : 0),
                  static_cast<std::uint8_t>(frequency)};
    putU16(payload, 0); // network id
    putU16(payload, wordOr(46, 0));
    putU16(payload, wordOr(48, 0));
    putU16(payload, wordOr(20, 0));
    // Only the low 16 bits fit here: for node 70000 the fallback is 4464. The full address is in
    // the frame itself.
    putU16(payload, wordOr(22, static_cast<std::uint16_t>(node.address())));
    putU16(payload, node.word(108));
    putU16(payload, node.word(110));
    putU16(payload, wordOr(124, 0));
    putU16(payload, wordOr(126, 0));
    putU16(payload, wordOr(18, 0));
    putU32(payload, 0);
    WirelessFrame frame;
    // An address above 65535 does not fit the first framing.
    frame.framing = node.address() > 0xFFFF ? Framing::second : Framing::first;
    frame.flags = flag0;
    frame.type = discoveryFifthFormType;
    frame.address = node.address();
    frame.payload = std::move(payload);
    frame.nodeRssi = -40;
    frame.baseRssi = m_options.base.rssi;
    return encodeToComputer(frame);
}

// Announces all listening nodes once the delay after a connect has passed, and a single node when
// it is back from a restart. An announcement that falls due while the base station relays nothing
// is not made up later.
void BaseStationSimulator::announce(Clock::time_point now, std::vector<Bytes>& packets)
{
    const bool announceAll = m_announceAt && *m_announceAt <= now;
    if (announceAll)
        m_announceAt.reset();
    for (const auto& [address, node] : m_responders)
    {
        const bool listening = node.listening(now);
        // The first look at a node stores its present state, so a node seen for the first time
        // does not count as restarted.
        bool& was = m_listening.try_emplace(address, listening).first->second;
        // A node back from a restart announces itself, as after power-on.
        const bool restarted = listening && !was;
        was = listening;
        if ((announceAll || restarted) && listening && m_base.relaysNodeData(now))
            packets.push_back(announcement(node));
    }
}

// An empty optional means the bytes are for the application and the caller must handle them. An
// empty list means the bootloader took them and has nothing to say.
std::optional<std::vector<Bytes>> BaseStationSimulator::toBootloader(const std::uint8_t* bytes, std::size_t count,
                                                                     Clock::time_point now)
{
    if (!m_boot)
        return std::nullopt;
    // Tells the bootloader of each restart once; m_bootRestart remembers the last one passed on,
    // and receive compares with it as well.
    if (m_base.restartedAt() != m_bootRestart)
    {
        m_bootRestart = m_base.restartedAt();
        if (m_bootRestart)
            m_boot->restarted(*m_bootRestart);
    }
    // Entering is tried only while the bootloader does not already hold the port.
    if (!m_boot->holdsPort(now) && !m_boot->enters(bytes, count, m_baud, now))
        return std::nullopt;
    std::vector<Bytes> frames;
    Bytes answer = m_boot->receive(bytes, count, now, frames);
    for (const Bytes& frame : frames)
        log(frame);
    std::vector<Bytes> replies;
    if (!answer.empty())
        replies.push_back(std::move(answer));
    return replies;
}

// Hands a newly written image over to the base station once the bootloader has started the
// application. Both receive and due call this first, so that nothing is answered with the old
// firmware after that. If nothing was written, the base station keeps the firmware it had.
void BaseStationSimulator::bootloaderDone(Clock::time_point now)
{
    if (!m_boot || !m_boot->applicationStarted(now))
        return;
    const Bytes& flash = m_boot->flash();
    if (!m_boot->written())
        return;
    m_base.startApplication(firmwareInImage(flash));
    if (!m_options.base.imageOut.empty())
    {
        std::ofstream out(m_options.base.imageOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
    }
}

// Handles all complete commands in the bytes; an incomplete one stays in the reader for the next
// call. Replies that have to wait go to m_later and come out of due.
std::vector<Bytes> BaseStationSimulator::receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point now)
{
    bootloaderDone(now);
    if (std::optional<std::vector<Bytes>> answers = toBootloader(bytes, count, now))
        return *answers;
    // What logging nodes sampled is in their flash before any command reads it.
    logNodeSweeps(now);
    m_reader.feed(bytes, count);
    std::vector<Bytes> replies;
    while (std::optional<ComputerMessage> message = m_reader.next())
    {
        log(message->wire);
        // Marks where this command's replies begin, so that hold moves only these and leaves those
        // of earlier commands in the same read.
        const std::size_t before = replies.size();
        const std::optional<Clock::time_point> heldUntil = stalled(*message, now);
        const auto hold = [&]
        {
            if (!heldUntil)
                return;
            for (std::size_t i = before; i < replies.size(); ++i)
                m_later.emplace(*heldUntil, std::move(replies[i]));
            replies.resize(before);
        };
        // The order matters: a command the stream takes is not counted as a dropped ping, and a
        // dropped ping never reaches the idle handling or the base station.
        if (handleStream(*message, now, replies) || dropsPing(*message) || handleIdle(*message, now, replies))
        {
            hold();
            continue;
        }
        if (isNodeCommand(*message))
            relayToNode(*message, now, replies);
        else
            for (Bytes& reply : m_base.handle(*message, now))
                replies.push_back(std::move(reply));
        hold();
        if (isNodeCommand(*message))
            continue;
        // What came after a restart in the same read may be for the bootloader.
        if (m_boot && m_base.restartedAt() != m_bootRestart)
        {
            // The reader may already hold bytes beyond the command that caused the restart. They
            // are taken out and offered to the bootloader, and fed back below if it does not want
            // them.
            const Bytes rest = m_reader.takeRest();
            if (std::optional<std::vector<Bytes>> answers = toBootloader(rest.data(), rest.size(), now))
            {
                // Done before the bootloader's answers are added, so that pacing applies to the
                // application's replies only.
                pace(replies, now);
                for (Bytes& answer : *answers)
                    replies.push_back(std::move(answer));
                return replies;
            }
            m_reader.feed(rest.data(), rest.size());
        }
    }
    pace(replies, now);
    return replies;
}

// Gives the time until which this command's answer is held, or nothing. The first frame with the
// chosen id fixes the end, which is never moved, so the stall happens once. With 2000 ms, frames
// arriving at 0 and at 500 ms are both answered at 2000 ms, and one at 2500 ms at once. Unframed
// commands carry no id and are not held.
std::optional<Clock::time_point> BaseStationSimulator::stalled(const ComputerMessage& message, Clock::time_point now)
{
    const auto& stall = m_options.base.stall;
    if (!stall || !message.frame || message.frame->payload.size() < 2 ||
        ((message.frame->payload[0] << 8) | message.frame->payload[1]) != stall->first)
        return std::nullopt;
    if (!m_stallEnd)
        m_stallEnd = now + std::chrono::milliseconds(stall->second);
    if (now >= *m_stallEnd)
        return std::nullopt;
    return m_stallEnd;
}

// A frame is for a node by its type and address, an unframed command by its first byte alone.
bool BaseStationSimulator::isNodeCommand(const ComputerMessage& message)
{
    if (message.frame)
        return message.frame->type == nodeCommandType && message.frame->address != baseStationAddress;
    const std::uint8_t first = message.raw.at(0);
    return first == rawPage || first == rawSleep || first == rawAutoBalance || first == rawSingleSensor ||
           first == rawErase;
}

NodeResponder* BaseStationSimulator::responder(std::uint32_t address)
{
    const auto found = m_responders.find(address);
    return found == m_responders.end() ? nullptr : &found->second;
}

// Compares the node's channel with the base station's current word 90, so writing that word can
// cut off nodes left on the old channel. The protocols have to match only for a node set to hear
// just its own.
bool BaseStationSimulator::hears(const NodeResponder& node) const
{
    std::uint16_t channel = node.radioChannel();
    if (channel < 11 || channel > 26)
        channel = m_options.base.frequency;
    if (channel != m_base.word(90))
        return false;
    // The base station's word 1024 of 1 or 2 is the second protocol from its firmware 5 on (the major
    // version in word 108); anything else, unset included, the first.
    const std::uint16_t base = m_base.word(1024);
    const bool baseSecond = (m_base.word(108) >> 8) >= 5 && (base == 1 || base == 2);
    return !node.oneProtocol() || node.secondProtocol() == baseSecond;
}

// Tells whether this read goes unanswered because it covers a location whose reads are to be
// dropped. Each location has its own count, and one read uses up one drop of one location.
bool BaseStationSimulator::dropsRead(const ComputerMessage& message)
{
    const std::uint32_t address = message.frame ? message.frame->address : rawNodeAddress(message.raw);
    const auto node = m_options.log.dropReads.find(address);
    if (node == m_options.log.dropReads.end())
        return false;
    // The words the answer would hold, [first, end).
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    if (message.frame)
    {
        const Bytes& payload = message.frame->payload;
        if (payload.size() != 4)
            return false;
        const std::uint16_t id = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
        first = static_cast<std::uint32_t>((payload[2] << 8) | payload[3]);
        // A single read covers two byte locations, so one at 100 covers 100 and 101. A batch of 32
        // words from 100 covers 100 to 163. For other ids end stays 0, the range is empty and
        // nothing is dropped.
        if (id == 0x0003 || id == 0x0007)
            end = first + 2;
        else if (id == 0x000A)
            end = first + 2u * m_options.base.batchWords;
    }
    else if (message.raw.size() >= 5 && message.raw[0] == rawPage)
    {
        // A page is 264 bytes: page 2 covers locations 528 to 791.
        first = static_cast<std::uint32_t>((message.raw[3] << 8) | message.raw[4]) * 264u;
        end = first + 264u;
    }
    for (const auto& [location, count] : node->second)
        if (location >= first && location < end)
        {
            std::uint32_t& dropped = m_readsDropped[address][location];
            if (dropped < count)
            {
                ++dropped;
                return true;
            }
        }
    return false;
}

void BaseStationSimulator::relayToNode(const ComputerMessage& message, Clock::time_point now,
                                       std::vector<Bytes>& replies)
{
    if (!m_base.forwardsNodeCommand(now))
        return;
    const std::uint32_t address = message.frame ? message.frame->address : rawNodeAddress(message.raw);
    // With 3 set for a node, its 3rd, 6th and 9th commands are lost. The return comes before the
    // node is asked, so it does not act on them either, and no notice is sent.
    if (const auto drop = m_options.log.dropAnswers.find(address); drop != m_options.log.dropAnswers.end())
        if (++m_commandsTo[address] % drop->second == 0)
            return;
    if (dropsRead(message))
        return;
    std::vector<Bytes> answers;
    if (message.frame)
    {
        // The notice goes out whether or not a node will answer, since it comes from the base
        // station.
        if (m_options.base.baseReceivedMs)
            replies.push_back(
                encodeToComputer(m_base.nodeCommandNotice(*message.frame, *m_options.base.baseReceivedMs)));
        if (NodeResponder* node = responder(message.frame->address); node && hears(*node))
        {
            for (const WirelessFrame& frame : node->answer(*message.frame, now))
                answers.push_back(encodeToComputer(frame));
            // Collected right after answer, which produces them. They carry their own times and
            // are not shifted by the delay of the notice.
            for (auto& [when, frame] : node->takeDelayed())
                m_later.emplace(when, encodeToComputer(frame));
            if (node->takeSamplingStart())
                startSampling(node->address(), now);
        }
    }
    else if (NodeResponder* node = responder(rawNodeAddress(message.raw)); node && hears(*node))
    {
        if (Bytes answer = node->answerRaw(message.raw, now); !answer.empty())
            answers.push_back(std::move(answer));
    }

    if (!message.frame || !m_options.base.baseReceivedMs)
    {
        for (Bytes& answer : answers)
            replies.push_back(std::move(answer));
        return;
    }
    // With 200 ms announced and baseAnswerMs at 50, the notice promises 200 but the answer comes
    // after 50. Without baseAnswerMs it comes at the announced time.
    const Clock::time_point later =
        now + std::chrono::milliseconds(m_options.base.baseAnswerMs.value_or(*m_options.base.baseReceivedMs));
    for (Bytes& answer : answers)
        m_later.emplace(later, std::move(answer));
}

std::vector<Bytes> BaseStationSimulator::due(Clock::time_point now)
{
    bootloaderDone(now);
    // While the bootloader holds the port nothing else may be sent. Held answers stay in m_later
    // and go out afterwards.
    if (m_boot && m_boot->holdsPort(now))
        return {};
    logNodeSweeps(now);
    std::vector<Bytes> packets = m_base.due(now);
    if (m_idleRequest && m_idleRequest->due <= now)
    {
        // The request is cleared as it is taken, so it is completed only once.
        const IdleRequest request = *std::exchange(m_idleRequest, std::nullopt);
        goIdle(request.node);
        // A framed request is answered with its own payload and a status byte after it, an
        // unframed one with two bytes.
        if (request.framed)
        {
            WirelessFrame done;
            done.framing = request.framed->framing;
            done.flags = flag0;
            done.type = 0x31;
            done.address = baseStationAddress;
            done.payload = request.framed->payload;
            done.payload.push_back(0); // idle
            done.nodeRssi = done.baseRssi = m_base.settings().rssi;
            packets.push_back(encodeToComputer(done));
        }
        else
            packets.push_back(Bytes{0x90, 0x01});
    }
    announce(now, packets);
    while (!m_later.empty() && m_later.begin()->first <= now)
    {
        packets.push_back(std::move(m_later.begin()->second));
        m_later.erase(m_later.begin());
    }
    startNodesAwaitingBeacon(now);
    nodeData(now, packets);
    streamRecords(now, packets);
    return packets;
}

// Sends the data frames that have come due. Frames of idle or silent nodes are taken from the node
// and discarded, so they do not pile up and burst out later.
void BaseStationSimulator::nodeData(Clock::time_point now, std::vector<Bytes>& packets)
{
    const bool relay = m_base.relaysNodeData(now);
    // Stops at the end of the data time even when called late: with the end at 10 s and a call at
    // 10.3 s, frames up to 10 s still go out.
    const Clock::time_point until = m_dataEnd ? std::min(now, *m_dataEnd) : now;
    for (SimulatedNode& node : m_nodes)
        for (WirelessFrame& frame : dueWithSlots(node, until))
        {
            if (m_idleNodes.contains(node.settings().address))
                continue;
            // The constructor gives every sampling node a responder, so this lookup finds one.
            if (!relay || !responder(node.settings().address)->listening(now))
                continue; // sampled on, but the base station is not listening or the node is not sending
            if (std::optional<Bytes> bytes = nodeFrame(std::move(frame), node.settings()))
            {
                packets.push_back(std::move(*bytes));
                // Counts only what was really sent, damaged frames included, for the report below.
                m_sweepsSent[node.settings().address] += node.sweepsPerPacket();
            }
        }
    // Comes after the loop, so the last frames are in the totals. m_dataReported keeps the report
    // to one.
    if (!m_dataEnd || now < *m_dataEnd || m_dataReported)
        return;
    m_dataReported = true;
    for (const SimulatedNode& node : m_nodes)
        std::printf("sent %u %llu\n", static_cast<unsigned>(node.settings().address),
                    static_cast<unsigned long long>(m_sweepsSent[node.settings().address]));
    std::fflush(stdout);
}

// Gives the earliest time at which due has something to do, or nothing. While the bootloader holds
// the port only its own time counts, as due sends nothing else then.
std::optional<Clock::time_point> BaseStationSimulator::nextDue() const
{
    if (m_boot && m_boot->holding())
        return m_boot->nextDue();
    std::optional<Clock::time_point> next = m_base.nextDue();
    // The largest time point marks a request that has no end yet; it must not be taken for a time
    // to wake at.
    if (m_idleRequest && m_idleRequest->due != Clock::time_point::max() && (!next || m_idleRequest->due < *next))
        next = m_idleRequest->due;
    if (m_announceAt && (!next || *m_announceAt < *next))
        next = m_announceAt;
    if (!m_later.empty() && (!next || m_later.begin()->first < *next))
        next = m_later.begin()->first;
    for (const SimulatedNode& node : m_nodes)
    {
        // After --data-seconds nothing more, but the report.
        Clock::time_point due = node.nextDue();
        // A node's next frame after the end is replaced by the end itself, which wakes the caller
        // for the report. Once that is printed the node is skipped, or the past time would be
        // returned again and again.
        if (m_dataEnd && due > *m_dataEnd)
        {
            if (m_dataReported)
                continue;
            due = *m_dataEnd;
        }
        if (!next || due < *next)
            next = due;
    }
    if (m_stream && (!next || m_stream->next < *next))
        next = m_stream->next;
    // Nodes waiting for the beacon look again soon.
    if (!m_awaitingBeacon.empty())
    {
        const auto soon = Clock::now() + std::chrono::milliseconds(10);
        if (!next || soon < *next)
            next = soon;
    }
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
    // An exclusive or with a nonzero value changes the byte whatever it was, so the checksum
    // cannot come out right by chance.
    bad.back() ^= 0x5A;
    junk.insert(junk.end(), bad.begin(), bad.end());
    junk.insert(junk.end(), {0xAB, 0x08, 0x31, 0x00, 0x00});
    return junk;
}

// Turns a node's frame into the bytes for the client, or nothing for a beacon echo while the
// beacon is off. That check comes first, so an unsent echo uses up neither a framing turn nor a
// frame number.
std::optional<Bytes> BaseStationSimulator::nodeFrame(WirelessFrame frame, const NodeSettings& node)
{
    if (node.mode == NodeSettings::Mode::beaconecho)
    {
        if (!m_base.beaconOn())
            return std::nullopt;
        // The beacon's time is the base station's clock, as its status reports it.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        // Keeps the first two bytes of the payload and puts the current time after them.
        frame.payload.resize(2);
        putU32(frame.payload, static_cast<std::uint32_t>(seconds.count()));
    }
    // A node with its own framing leaves the common turn where it is.
    frame.framing = node.framing ? *node.framing : nextDataFraming();
    frame.baseRssi = m_base.settings().rssi;
    const std::uint64_t index = m_framesSent[node.address]++;
    // In the first framing, structural-health reports of the first layout also travel as type 0x04.
    if (node.mode == NodeSettings::Mode::shm && frame.framing == Framing::first && index % 2 == 1)
        frame.type = 0x04;
    // The index starts at 0, so with bad at 3 the frames 2, 5 and 8 are damaged. They are passed
    // on as damages number 0, 1 and 2.
    if (node.bad == 0 || (index + 1) % node.bad != 0)
        return encodeToComputer(frame);
    const char* what = "";
    Bytes damaged = encodeDamaged(frame, (index + 1) / node.bad - 1, what);
    if (m_log)
    {
        // The leading # sets this line apart from the hex lines of the commands.
        std::fprintf(m_log.get(), "# damaged node %u frame %llu type 0x%02X: %s\n", static_cast<unsigned>(node.address),
                     static_cast<unsigned long long>(index), static_cast<unsigned>(frame.type), what);
        std::fflush(m_log.get());
    }
    return damaged;
}

// The turn is shared by all nodes: with two framings and two nodes sending alternately, each node
// keeps to one of them. The list must not be empty, as its size is the divisor.
Framing BaseStationSimulator::nextDataFraming()
{
    const Framing framing = m_options.dataFramings[m_framingTurn % m_options.dataFramings.size()];
    ++m_framingTurn;
    return framing;
}

} // namespace devsim
