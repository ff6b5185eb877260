// Command line of quennix-devsim: the kind of device, where it listens, and the test behaviours.
#pragma once

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/BootloaderOptions.h"
#include "tools/devsim/InertialEvents.h"
#include "tools/devsim/ProcessorModes.h"
#include "tools/devsim/RtkModem.h"
#include "tools/devsim/SettingsSurfaceOptions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devsim
{

struct Options
{
    std::string kind;
    // --settings-out: where every kept setting is written on SIGUSR1 and at exit ("" none).
    std::string settingsOut;
    bool pty = false;
    std::string ptyLink;                           // --pty-link: the terminal behind this symbolic link
    std::optional<unsigned> reenumerateMs;         // --reenumerate: the link is away this long at a restart
    std::uint16_t tcpPort = 0;
    // The web-socket face instead (--ws, --wss): its port, and for --wss the PEM certificate and key.
    std::optional<std::uint16_t> webSocketPort;
    bool secureWebSocket = false;
    std::string tlsCertificate;
    std::string tlsKey;
    // Also end when standard input closes: a harness's simulator then dies with the harness.
    bool stopAtEndOfInput = false;

    // Identity the device reports (parseOptions: the kind's model, a model of the table).
    std::string modelName = "Quennix Sim IMU";
    std::string modelNumber = "9990-0001";
    std::string serialNumber = "9990.00001"; // parseOptions: the model's base, unless --serial
    std::string lotNumber = "LOT1";
    std::string deviceOptions = "sim";
    std::uint16_t firmware = 1105;

    // Test behaviours.
    unsigned replyDelayMs = 0;
    bool silent = false;
    std::map<std::uint16_t, std::uint8_t> nack;     // command id -> error code
    std::map<std::uint16_t, std::uint8_t> nackRead; // the same for reads (function selector 2) only
    std::map<std::uint16_t, std::uint8_t> nackWrite; // the same for new settings (function selector 1) only
    std::set<std::uint16_t> wrongEcho;              // ACK these with another command's descriptor
    std::optional<std::size_t> infoBytes;           // length of the device-information data field
    std::optional<unsigned> splitSeed;              // split every write at random byte boundaries
    bool noise = false;                             // stray bytes and broken candidates between packets

    // Device clock and status values.
    std::optional<std::uint64_t> deviceTime; // UTC ns since 1970 at start (default: the computer's clock)
    std::uint32_t rtkStatus = 0x80000001;    // RTK status word
    std::uint32_t outputRate = 100;          // displacement output rate, hertz: reported and streamed at
    std::uint8_t communicationMode = 1;      // the mode the device starts in
    std::uint8_t receiverFaults = 0;         // continuous built-in test: bit 0 receiver 1, bit 1 receiver 2

    // What the device reports about itself.
    std::set<std::uint16_t> without;                 // commands it neither lists nor answers (an older model)
    std::set<std::uint8_t> descriptorSets;           // the kind's: the only sets it speaks (empty: all)
    std::map<std::uint8_t, std::uint16_t> baseRates; // data class -> the base rate it reports instead
    unsigned gnssReceivers = 2;                      // GNSS receivers it reports (0-2)
    std::optional<std::uint8_t> shortRanges;         // sensor type answered with one range fewer than its count

    // Data streams.
    // Classes that stream from power-on (--stream), each with its fields and decimations (empty: its format).
    std::map<std::uint8_t, std::vector<std::pair<std::uint8_t, std::uint16_t>>> streams;
    std::optional<std::uint16_t> gpsFlags; // valid flags of the GPS time fields (default: all valid)
    bool utcUnset = false;                 // UTC time fields of zeros, as a receiver without time sends
    unsigned jitterMs = 0;                 // each data packet leaves up to this much after its time
    unsigned jitterSeed = 1;
    double toneHz = 0; // above 0: float and double field values are sines of this frequency
    // Fixed values (--field-value): data field -> value index in the field's layout -> value.
    std::map<std::uint16_t, std::map<unsigned, double>> fieldValues;
    // Status of the displacement time field 0x9004: 1 valid, 0 not.
    std::uint8_t displacementTimeStatus = 1;

    BootloaderOptions bootloader;    // the inertial kind's bootloaders
    InertialEventOptions events;     // the inertial kind's events, built-in test and command log
    SettingsSurfaceOptions surface;  // the inertial kind's settings surface
    BaseStationOptions baseStation;  // the basestation kind
    RtkModemOptions rtkModem;        // the rtk kind's modem; refusals of the first commands
    ProcessorModeOptions processors; // the inertial kind's processors
};

// Parses argv; throws std::invalid_argument with a message for the user on a bad command line.
Options parseOptions(const std::vector<std::string>& args);

std::string usage();

} // namespace devsim
