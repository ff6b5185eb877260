// The basestation kind of quennix-devsim: a base station with simulated nodes behind it. It reads
// what the computer sends, lets the base station answer its own commands and passes node commands on to
// the node addressed (first announcing each with the 0x34 notice when asked to, the node then answering
// that much later), and frames the nodes' data in the chosen framings, adding the base station's signal
// strength as a real one does. A node that sleeps or restarts sends no data. With a log file, every
// received command is written there as one line of hex bytes, flushed at once, so a test can count
// what reached the device.
#pragma once

#include "tools/devsim/MicroBootloader.h"
#include "tools/devsim/NodeResponder.h"
#include "tools/devsim/SimulatedBaseStation.h"
#include "tools/devsim/SimulatedNode.h"
#include "tools/devsim/Simulator.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    // Forgets half-received bytes; the nodes announce themselves soon after.
    void newClient() override;
    void clientBaudRate(std::uint32_t baud) override { m_baud = baud; }
    Bytes noise() const override;

private:
    Framing nextDataFraming();
    // A node's data frame as it goes out (framing, beacon time, damage), or nothing when it is not sent.
    std::optional<Bytes> nodeFrame(WirelessFrame frame, const NodeSettings& node);
    void log(const Bytes& command);
    // A command for a node: passed on while the base station listens; answers now or, after a notice, later.
    void relayToNode(const ComputerMessage& message, Clock::time_point now, std::vector<Bytes>& replies);
    static bool isNodeCommand(const ComputerMessage& message);
    NodeResponder* responder(std::uint32_t address);
    // A ping of the base station's own that --drop-pings leaves unanswered.
    bool dropsPing(const ComputerMessage& message);
    // A read of a node word named by --drop-reads that still has answers to leave out.
    bool dropsRead(const ComputerMessage& message);
    // The node's newest discovery form, from its EEPROM words.
    Bytes announcement(const NodeResponder& node) const;
    void announce(Clock::time_point now, std::vector<Bytes>& packets);

    // Set to idle, run by the base station until the node is idle (NodeLogCommands are the node's side).
    struct IdleRequest
    {
        std::uint32_t node;
        std::optional<WirelessFrame> framed; // the framed command, answered with 0x31; legacy: raw 90 01
        Clock::time_point due;
    };
    // True when the message was a set to idle or its stop byte (and is dealt with).
    bool handleIdle(const ComputerMessage& message, Clock::time_point now, std::vector<Bytes>& replies);
    void goIdle(std::uint32_t node);
    // A node that has been told to sample starts from its EEPROM words.
    void startSampling(std::uint32_t node, Clock::time_point now);
    // A node sampling with a logging collection method logs its sweeps as they are taken, until idle.
    struct LoggingNode
    {
        Clock::time_point start;
        std::chrono::nanoseconds period;
        std::uint64_t taken = 0;
    };
    void logNodeSweeps(Clock::time_point now);
    // A node with a logging collection method opens a session whose first sweep is at `start` (`wallNs` on
    // the computer's clock); one logging already goes on with it.
    void startLogging(std::uint32_t address, Clock::time_point start, std::int64_t wallNs);
    // A synchronized node samples on the beacon's grid, and waits for the beacon when it is off
    // (BaseStationSync.cpp).
    void startOnBeacon(const NodeSettings& settings, Clock::time_point now);
    void startNodesAwaitingBeacon(Clock::time_point now);
    // Starts the node's sampling (and logging) on the beacon's grid.
    void sampleOnGrid(const NodeSettings& settings, Clock::time_point now);
    // The node's due frames; the TDMA blocks they went in are written to the log.
    std::vector<WirelessFrame> dueWithSlots(SimulatedNode& node, Clock::time_point now);
    // Every reply leaves no faster than the link rate allows.
    void pace(std::vector<Bytes>& replies, Clock::time_point now);
    // The node listens on the base station's radio channel (a node without a valid "Frequency" word on
    // the one the base station started on).
    bool hears(const NodeResponder& node) const;
    // The sampling nodes' data frames due by `now`, until --data-seconds; then the "sent" lines, once.
    void nodeData(Clock::time_point now, std::vector<Bytes>& packets);

    // The raw stream of one node's first active channel (BaseStationStream.cpp): records `FF hi lo sum` at
    // the node's rate from 0x38 on, in the form its words set when the stream started.
    struct RawStream
    {
        std::uint32_t node;
        std::uint16_t channel;
        std::chrono::nanoseconds period;
        Clock::time_point next;
        std::optional<std::uint64_t> sweeps; // none: continuous, until the computer's next message
        bool internalShunt;                  // the node switches its own shunt on this channel
        bool doubled;                        // firmware before 7.15.0 sends each reading shifted left
        std::uint64_t sample = 0;
    };
    // True when the message started or ended the stream (and is dealt with).
    bool handleStream(const ComputerMessage& message, Clock::time_point now, std::vector<Bytes>& replies);
    void streamRecords(Clock::time_point now, std::vector<Bytes>& packets);

    BaseStationOptions m_options;
    std::map<std::uint32_t, NodeResponder> m_responders;
    SimulatedBaseStation m_base;
    std::vector<SimulatedNode> m_nodes;
    std::vector<NodeSettings> m_awaitingBeacon;
    SlotLog m_slotLog;
    std::multimap<Clock::time_point, Bytes> m_later; // node answers that follow a notice, stalled answers
    // Until when answers to the --stall command are held, once the first has come.
    std::optional<Clock::time_point> m_stallEnd;
    // The time until which this message's answers are held (--stall), if they are.
    std::optional<Clock::time_point> stalled(const ComputerMessage& message, Clock::time_point now);
    CommandReader m_reader;
    std::size_t m_framingTurn = 0;
    std::map<std::uint32_t, std::uint64_t> m_framesSent; // by node: data frames sent, damaged ones included
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_log{nullptr, &std::fclose};
    std::optional<IdleRequest> m_idleRequest;
    std::set<std::uint32_t> m_idleNodes;                 // stopped sampling
    std::map<std::uint32_t, std::uint64_t> m_commandsTo; // by node: commands received, for dropped answers
    std::map<std::uint32_t, std::map<std::uint16_t, std::uint32_t>> m_readsDropped; // by node and word
    Clock::time_point m_linkFree{};
    unsigned m_pingsToDrop = 0;
    std::optional<Clock::time_point> m_announceAt;       // every node announces itself then
    std::map<std::uint32_t, bool> m_listening;           // by node: listening at the last look (restart ends)
    std::optional<Clock::time_point> m_dataEnd;          // --data-seconds after the start
    bool m_dataReported = false;                         // the "sent" lines are out
    std::map<std::uint32_t, std::uint64_t> m_sweepsSent; // by node: sweeps of the data frames written
    std::optional<RawStream> m_stream;
    std::map<std::uint32_t, LoggingNode> m_loggingNodes;

    // A HEX model with a known Microcontroller word has a bootloader that may hold the port.
    std::optional<MicroBootloader> m_boot;
    std::optional<Clock::time_point> m_bootRestart; // the base station's restart the bootloader was told of
    std::optional<std::uint32_t> m_baud;
    // Bytes for the bootloader, when it holds the port or they enter it; else nothing.
    std::optional<std::vector<Bytes>> toBootloader(const std::uint8_t* bytes, std::size_t count, Clock::time_point now);
    // The application started from the written flash: new firmware, the flash to --image-out.
    void bootloaderDone(Clock::time_point now);
};

} // namespace devsim
