// The simulated base station's own state and the commands addressed to it. A command arrives framed
// (type 0x30, address 0x1234, the command id in the first payload word) or as the bare bytes of a
// legacy command; each is answered from a table keyed by command id, so more commands are rows.
// Replies to framed commands go out in the framing the command came in.
//
// Commands for nodes are the simulator's to route (BaseStationSimulator); the protocol test, a base-station
// command about a node, asks the node probe.
//
// State: an EEPROM image of 16-bit words (0xFFFF where unset), the beacon, RF sweep mode and a restart. The
// image starts as a base station leaves the factory (writeFactoryImage), then takes the command line's words.
//   serving     answers every command
//   sweeping    after an RF sweep start: sends sweep results, relays no node data; the next command ends it
//   restarting  after a power-cycle reset or 1 written to word 250, once the reply is out: silent for the
//               restart time, then serving again with the beacon off; a radio reset (kind 2, or 2 written
//               to word 250) is silent for 50 ms at most and keeps the rest of its state
//
// Armed upgrade (BaseStationUpgrade.cpp): arm (refused --arm-refusals times), pages by index, finalize
// (answered only when pages 0 to n-1 all came) takes the image; its first "QNXFW M.m.p" is the firmware
// from the next restart on. Arming and pages are forgotten at a restart; --power-cut-after N restarts the
// base station once, right after the N-th page.
#pragma once

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/WirelessFraming.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace devsim
{

class SimulatedBaseStation
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Whether a node is there to be reached in a radio protocol (for the protocol test command).
    using NodeProbe = std::function<bool(std::uint32_t node, std::uint16_t protocol, TimePoint now)>;

    SimulatedBaseStation(const BaseStationSettings& settings, NodeProbe nodeProbe = {});

    // Whole replies, ready to write (framed replies already encoded).
    std::vector<Bytes> handle(const ComputerMessage& message, TimePoint now);
    // What the base station sends by itself (RF sweep results) that is due.
    std::vector<Bytes> due(TimePoint now);
    std::optional<TimePoint> nextDue() const;
    // Node data goes through only while the base station is neither restarting nor sweeping.
    bool relaysNodeData(TimePoint now) const;
    // A command for a node arrived: false while restarting (nothing goes out); else it ends RF sweep mode
    // as any command does, and the base station passes it on.
    bool forwardsNodeCommand(TimePoint now);
    // The notice that the base station has passed a node command on and expects the answer in `ms`.
    WirelessFrame nodeCommandNotice(const WirelessFrame& command, unsigned ms) const;

    std::uint16_t word(std::uint16_t location) const;
    // The last restart, if any (a HEX model's bootloader listens for a while after it).
    std::optional<TimePoint> restartedAt() const { return m_restartedAt; }
    // The application starts again from flash its bootloader wrote, with that image's firmware if known.
    void startApplication(const std::optional<FirmwareVersion>& firmware);
    bool beaconOn() const { return m_beaconOn; }
    const BaseStationSettings& settings() const { return m_settings; }

private:
    using FramedCommand = std::function<std::vector<WirelessFrame>(const WirelessFrame& command, TimePoint now)>;
    using LegacyCommand = std::function<Bytes(const Bytes& command, TimePoint now)>;

    struct Sweep
    {
        Framing framing;
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t interval;
        TimePoint next;
    };

    void addFramedCommands();
    void addLegacyCommands();
    void addUpgradeCommands();
    void setFirmwareWords(const FirmwareVersion& firmware);
    // The words a configuration screen reads, each holding a value it can show: transmit power, region, radio
    // protocol, and the model's buttons and analog outputs.
    void writeFactoryImage();
    WirelessFrame reply(const WirelessFrame& command, std::uint8_t type, Bytes payload) const;
    // The error code that refuses access to the location, if any.
    std::optional<std::uint8_t> refusal(std::uint16_t location) const;
    std::optional<std::uint8_t> writeRefusal(std::uint16_t location) const;
    // Writes the word; 1 at Cycle Power restarts the base station once the reply is out, 2 its radio.
    void store(std::uint16_t location, std::uint16_t value, TimePoint now);
    void restart(TimePoint now);
    void resetRadio(TimePoint now);
    bool restarting(TimePoint now) const { return now < m_silentUntil; }

    BaseStationSettings m_settings;
    NodeProbe m_nodeProbe;
    std::map<std::uint16_t, FramedCommand> m_framedCommands;
    std::map<std::uint8_t, LegacyCommand> m_legacyCommands;
    std::map<std::uint16_t, std::uint16_t> m_eeprom;
    bool m_beaconOn = false;
    std::optional<Sweep> m_sweep;
    TimePoint m_silentUntil{};
    std::optional<TimePoint> m_restartedAt;

    struct ArmedUpgrade
    {
        unsigned refusalsLeft = 0;
        bool armed = false;
        std::map<std::uint16_t, Bytes> pages;
        unsigned pagesTaken = 0; // since the start, for the power cut
        bool powerCut = false;
        std::optional<FirmwareVersion> pending; // from a taken image, at the next restart
    };
    ArmedUpgrade m_upgrade;
};

// The version of a firmware image: its first text "QNXFW M.m.p".
std::optional<FirmwareVersion> firmwareInImage(const Bytes& image);

} // namespace devsim
