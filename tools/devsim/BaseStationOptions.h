// Command line of the basestation kind: the base station's settings and the nodes behind it.
#pragma once

#include "tools/devsim/WirelessFraming.h"

#include <cstdint>
#include <functional>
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
    };

    std::uint32_t address = 0;
    Mode mode = Mode::ldc;
    std::uint8_t sampleRate = 110; // the one-byte rate code: 110 is 8 Hz
    std::uint16_t channels = 0x0003;
    std::uint8_t dataType = 3; // 3: 16-bit words, 2: calibrated floats
    std::int16_t rssi = -40;   // as the node hears the base station
};

// Reads "ADDRESS[:MODE][:rate=CODE][:mask=BITS][:type=CODE]"; throws std::invalid_argument.
NodeSettings parseNodeSettings(const std::string& text);
// Samples per second of a rate code, or seconds between samples as a negative number; 0 for unknown.
double samplesPerSecondOfCode(std::uint8_t code);

struct BaseStationSettings
{
    std::uint8_t frequency = 15; // radio channel 11..26
    std::int16_t rssi = -55;     // how the base station hears its nodes
};

struct BaseStationOptions
{
    BaseStationSettings base;
    std::vector<NodeSettings> nodes;
    // Framings of the data frames, used in turn (first and second: no third-framing form of these
    // packets is simulated yet).
    std::vector<Framing> dataFramings{Framing::first};
};

// Takes one basestation option of the command line (reading its value through `value`); false when
// the option is not one of these.
bool parseBaseStationOption(BaseStationOptions& options, const std::string& option,
                            const std::function<const std::string&()>& value);
std::string baseStationUsage();

} // namespace devsim
