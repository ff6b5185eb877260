// The simulated inertial device's processors: the firmware each communication mode reports in its
// device information (--mode-firmware MODE:N) and the modes a switch (0x7F10) refuses (--refuse-mode).
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/InertialReceivers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace devsim
{

struct ProcessorModeOptions
{
    std::map<std::uint8_t, std::uint16_t> firmware; // mode -> firmware number its processor reports
    std::set<std::uint8_t> refused;                 // modes a switch to is refused
    ReceiverOptions receivers;                      // the GNSS receivers behind modes 5 and 6
};

bool parseProcessorModeOption(ProcessorModeOptions& options, const std::string& option,
                              const std::function<const std::string&()>& value);
std::string processorModeUsage();

class ProcessorModes
{
public:
    static constexpr std::uint8_t refusedCode = 3;

    explicit ProcessorModes(const ProcessorModeOptions& options) : m_options(options) {}

    // The firmware number of the processor that answers in `mode`: what was flashed into it last, else
    // what the command line says.
    std::uint16_t firmware(std::uint8_t mode, std::uint16_t main) const;
    void setFirmware(std::uint8_t mode, std::uint16_t firmware) { m_flashed[mode] = firmware; }
    // The error code for a command that switches to a refused mode.
    std::optional<std::uint8_t> refusal(std::uint16_t id, const Bytes& data) const;

private:
    const ProcessorModeOptions& m_options;
    std::map<std::uint8_t, std::uint16_t> m_flashed;
};

} // namespace devsim
