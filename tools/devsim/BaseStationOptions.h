// Command line of the basestation kind: the base station's settings and the nodes behind it.
#pragma once

#include "tools/devsim/BaseStationModels.h"
#include "tools/devsim/NodeDatalog.h"
#include "tools/devsim/WirelessFraming.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devsim
{

struct NodeSettings
{
    enum class Mode
    {
        ldc,       // type 0x04
        ldc2,      // type 0x14: 16-bit mask, data type in a nibble
        sync,      // type 0x0A
        sync2,     // type 0x1A
        buffered,  // type 0x0D
        buffered2, // type 0x1D
        // Report and special-sensor packets (NodeReports.h).
        math,          // type 0x15
        syncmath,      // type 0x1B
        diagnostic,    // type 0x11
        beaconecho,    // type 0x10, once a second while the beacon is on
        anglestrain,   // type 0xA3, modes 0 and 1 in turn
        anglestrain2,  // type 0xA3, modes 16 and 17 in turn
        roller,        // type 0xA4
        digital,       // type 0x0E
        digitalanalog, // type 0x0F
        shm,           // type 0xA0, first layout
        shm2,          // type 0xA0, second layout
        bearing,       // type 0xA1
        bearingraw,    // type 0xA2, its three layouts in turn
    };

    std::uint32_t address = 0;
    // Samples from the start; a node given by its address alone only answers commands.
    bool samples = false;
    Mode mode = Mode::ldc;
    std::uint8_t sampleRate = 110; // the one-byte rate code: 110 is 8 Hz
    std::uint16_t channels = 0x0003;
    std::uint8_t dataType = 3;      // 3: 16-bit words, 2: calibrated floats
    std::int16_t rssi = -40;        // as the node hears the base station
    std::optional<Framing> framing; // the node's own data framing (framing=3), else the base station's turn
    std::uint32_t bins = 21;        // histogram bins of shm2 in the third framing
    bool conflict = false;          // beacon echoes report a conflict
    std::uint32_t bad = 0;          // every Nth data frame goes out damaged; 0: none
};

// Reads "ADDRESS[:MODE][:rate=CODE][:mask=BITS][:type=CODE][:rssi=DBM][:framing=3][:bins=N][:bad=N]
// [:conflict]" (any of MODE, rate, mask and type makes the node sample); throws std::invalid_argument,
// also for framing=3 with a mode that has no third-framing form.
NodeSettings parseNodeSettings(const std::string& text);
// Samples per second of a rate code, or seconds between samples as a negative number; 0 for unknown.
double samplesPerSecondOfCode(std::uint8_t code);

struct FirmwareVersion
{
    std::uint32_t major = 5;
    std::uint32_t minor = 39166;
    std::uint32_t patch = 0;
};

// Reads "M.m.p" (or "M.m"); throws std::invalid_argument for a version the EEPROM words cannot hold.
FirmwareVersion parseFirmwareVersion(const std::string& text);

// What a node answers from: its EEPROM words and refusals. Words 108 and 110 hold the firmware.
struct NodeEepromSettings
{
    FirmwareVersion firmware{10, 33392, 0};
    std::map<std::uint16_t, std::uint16_t> eeprom;      // words set on the command line, applied last
    std::map<std::uint16_t, std::uint8_t> eepromErrors; // locations refused with a code
    std::optional<std::uint32_t> model;                 // words 46 and 48 with a default image
    std::set<std::uint16_t> refusedCommands;            // long-running commands answered with status 1
    std::uint8_t autoCalFlag = 0;                       // completion flag of auto-calibration results
    std::uint8_t calErrorFlag = 0;                      // each channel's error flag in calibration results
    std::uint8_t balanceErrorFlag = 0;                  // the error flag of framed auto-balance replies
    std::optional<std::uint16_t> damagedPage;           // an upgrade page kept with one byte changed
    std::string imageOut;                               // where a taken firmware image is written
    std::optional<unsigned> powerCutAfter;              // once: a restart right after this many page writes
    bool oneProtocol = false;                           // hears the base station only on its own protocol (1024)
};

struct BaseStationSettings
{
    std::uint8_t frequency = 15;                        // radio channel 11..26, EEPROM word 90
    std::int16_t rssi = -55;                            // how the base station hears its nodes
    FirmwareVersion firmware;                           // words 108 and 110
    std::uint32_t model = defaultBaseStationModel;      // words 46 and 48
    std::map<std::uint16_t, std::uint16_t> eeprom;      // words set on the command line, applied last
    std::map<std::uint16_t, std::uint8_t> eepromErrors; // locations refused with a code
    std::map<std::uint16_t, std::uint8_t> writeErrors;  // locations read but not written, refused with a code
    bool legacyOnly = false;                            // framed commands go unanswered
    unsigned restartMs = 300;                           // silence after a reset
    std::string logPath;                                // one line per received command
    std::optional<std::int16_t> nodeRssi;               // every node's strength as it hears the base station
    std::optional<unsigned> baseReceivedMs;             // announce node commands, then answer this much later
    std::optional<unsigned> baseAnswerMs;               // answer this much after the notice instead
    std::uint16_t batchWords = 32;                      // pairs in a batch EEPROM reply
    unsigned dropPings = 0;                             // pings left unanswered after each client connects
    unsigned armRefusals = 0;                           // upgrade arms refused before one is taken
    std::optional<unsigned> powerCutAfter;              // once: a restart right after this many upgrade pages
    std::string imageOut;                               // where a taken firmware image is written
    unsigned bootRefusals = 0;                          // bootloader frames refused ("N") before one is taken
    // Once: the answer to the first framed command with this id (the base station's or a node's) and to every
    // one that comes while it is held goes out this much later, as from a device busy with it.
    std::optional<std::pair<std::uint16_t, unsigned>> stall; // command id, ms
};

struct BaseStationOptions
{
    BaseStationSettings base;
    std::vector<NodeSettings> nodes;
    std::map<std::uint32_t, NodeEepromSettings> nodeEeproms; // by address; nodes not named here get defaults
    // Framings of the data frames, used in turn (first and second: no third-framing form of these
    // packets is simulated yet).
    std::vector<Framing> dataFramings{Framing::first};
    NodeLogOptions log; // logged data, dropped answers, link pacing, idle time
    // Sampling nodes stop this long after the start, and "sent ADDR SWEEPS" is printed for each.
    std::optional<unsigned> dataSeconds;
};

// Takes one basestation option of the command line (reading its value through `value`); false when
// the option is not one of these.
bool parseBaseStationOption(BaseStationOptions& options, const std::string& option,
                            const std::function<const std::string&()>& value);
std::string baseStationUsage();

} // namespace devsim
