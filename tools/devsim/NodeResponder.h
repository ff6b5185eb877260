// What a simulated node answers to the commands the base station passes on: ping, reset, sleep, EEPROM
// reads and writes (legacy and framed), batch reads and the raw page download. Replies go out in the framing
// of the command, with the node's and the base station's signal strengths.
//
// The node holds an EEPROM image (0xFFFF where unset; words 108 and 110 hold the firmware) and refuses
// the locations given on the command line, and from 1024 on below firmware 10.0.0 (code 1). Framed
// refusals get a failure reply; the legacy forms have none and stay silent.
//
// States:
//   listening    answers every command
//   asleep       after a sleep command (framed, once the reply is out, or raw): silent for good
//   restarting   after a reset or 1/2 written to word 250, once the reply is out: silent for the restart time
//
// Firmware upgrade (NodeUpgrade.cpp): arm, page writes in the node's forms (below firmware 10.0 the
// first), read back from a page store apart from the EEPROM image. A binary image is taken at finalize,
// a packed HEX image at the power cycle after word 232 = 1 (unpacked, its checksums checked); its first
// "QNXFW M.m.p" is the firmware from that restart on. A node whose power was cut mid-upgrade comes back
// in its bootloader: armed, answering ping and the upgrade commands.
//
// Long-running commands (auto-calibration 0x0064, poll 0xDA7A) answer "started" (status 0, or 1 for a
// command refused on the command line) and send their result a second later. Auto-balance (0x0065) answers
// at once with the target achieved; the legacy raw 0x62 is silent; the raw single-sensor read answers 2048.
#pragma once

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/NodeDatalog.h"
#include "tools/devsim/WirelessFraming.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace devsim
{

class NodeResponder
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `baseRssi` is how the base station hears the node, `nodeRssi` how the node hears the base station.
    NodeResponder(std::uint32_t address, const NodeEepromSettings& eeprom, std::int16_t nodeRssi, std::int16_t baseRssi,
                  unsigned restartMs, std::uint16_t batchWords);

    // Replies to a framed command addressed to this node; none while it does not listen.
    std::vector<WirelessFrame> answer(const WirelessFrame& command, TimePoint now);
    // A raw command (page download 05 ADDR PAGE, sleep 32 ADDR): the bytes to send back, possibly none.
    Bytes answerRaw(const Bytes& command, TimePoint now);
    bool listening(TimePoint now) const { return !m_asleep && now >= m_silentUntil; }
    // Results of long-running commands (auto-calibration, poll) with the time each is due, taken once.
    std::vector<std::pair<TimePoint, WirelessFrame>> takeDelayed();

    std::uint32_t address() const { return m_address; }
    std::uint16_t word(std::uint16_t location) const;
    const FirmwareVersion& firmware() const { return m_settings.firmware; }
    bool oneProtocol() const { return m_settings.oneProtocol; }
    // Whether it speaks the second radio protocol: word 1024 of 1 or 2, a word only firmware 11 and later
    // takes as its protocol.
    bool secondProtocol() const;
    // The radio channel of its "Frequency" word (90) as it was at the node's last start.
    std::uint16_t radioChannel() const { return m_radioChannel; }

    // Logged data the node answers session info, logged-data reads and datalog pages from; the words of a
    // paged log say where logging stands. `chunk`: bytes in a logged-data reply (0: as many as fit).
    void setDatalog(NodeDatalog datalog, std::uint32_t chunk);
    // Runs of logged-data reads answered with an error instead of data.
    void failLoggedReads(const std::vector<LoggedReadFailures>& runs);
    // Whether a sampling start arrived since the last call (taken once).
    bool takeSamplingStart() { return std::exchange(m_samplingStarted, false); }
    // Sampling with a logging collection method (word 38: 1 log only, 3 log and transmit) writes a session
    // into the flash from `startNs` (nanoseconds since 1970): the rate code it logs at, none when it does
    // not log (another method, a paged log, a full flash).
    std::optional<std::uint8_t> startLogging(std::uint64_t startNs);
    void logSweeps(std::uint64_t count);
    void stopLogging();
    // Sampling sends data over the radio: any collection method but log only.
    bool transmits() const { return word(38) != 1; }

private:
    using Command = std::function<std::vector<WirelessFrame>(const WirelessFrame& command, TimePoint now)>;

    void addCommands();
    void addCalibrationCommands();
    // Sampling starts, erase, arm and trigger, session info and logged data (NodeLogCommands.cpp).
    void addSamplingCommands();
    void addUpgradeCommands();
    // The page store's page, when the upgrade wrote it.
    std::optional<Bytes> upgradePage(std::uint16_t page) const;
    // At a restart: a packed HEX image waiting behind word 232 is taken.
    void takeHexImage();
    void takeImage(const Bytes& image);
    void setFirmwareWords(const FirmwareVersion& firmware);
    Bytes datalogPage(std::uint16_t page) const;
    // The default image of a node of the model: identity, one sampling configuration it accepts, and in every
    // other setting a configuration screen shows a value the model offers, as a node from the factory holds.
    void writeModelImage(std::uint32_t model);
    // Fatigue, histogram, activity-sense and gauge settings of a structural-health node.
    void writeStructuralImage();
    // A float as the node keeps it: low word first, each word's bytes swapped.
    void storeFloat(std::uint16_t location, float value);
    float loadFloat(std::uint16_t location) const;
    // A channel's calibration action word (its unit in the low byte); its slope and offset floats follow at
    // + 2 and + 6.
    static std::uint16_t calibrationWord(std::uint16_t channel);
    WirelessFrame reply(const WirelessFrame& command, std::uint8_t flags, std::uint8_t type, Bytes payload) const;
    std::optional<std::uint8_t> refusal(std::uint16_t location) const;
    // Writes the word; 1 or 2 at Cycle Power restarts the node once the reply is out.
    void store(std::uint16_t location, std::uint16_t value, TimePoint now);
    // Silent for the restart time; a new "Frequency" word takes effect.
    void restart(TimePoint now);

    std::uint32_t m_address;
    NodeEepromSettings m_settings;
    std::int16_t m_nodeRssi;
    std::int16_t m_baseRssi;
    unsigned m_restartMs;
    std::uint16_t m_batchWords;
    std::map<std::uint16_t, std::uint16_t> m_eeprom;
    std::map<std::uint16_t, Command> m_commands;
    std::vector<std::pair<TimePoint, WirelessFrame>> m_delayed;
    std::optional<NodeDatalog> m_datalog;
    std::uint32_t m_loggedChunk = 0;
    std::vector<std::pair<LoggedReadFailures, std::uint32_t>> m_loggedReadFailures; // each with its failures so far
    std::uint32_t m_loggedReadsAnswered = 0;
    bool m_samplingStarted = false;
    bool m_asleep = false;
    TimePoint m_silentUntil{};
    std::uint16_t m_radioChannel = 0xFFFF;

    struct Upgrade
    {
        bool armed = false;
        std::map<std::uint16_t, Bytes> pages;         // 264 bytes each, 0xFF where unwritten
        std::map<std::uint16_t, std::size_t> written; // by page: the end of its highest write
        unsigned writes = 0;
        bool powerCut = false;
        std::optional<FirmwareVersion> pending; // from a taken image, at the next restart
    };
    Upgrade m_upgrade;
};

} // namespace devsim
