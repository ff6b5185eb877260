// The simulated inertial device's processors: the firmware each communication mode reports in its
// device information (--mode-firmware MODE:N) and the modes a switch (0x7F10) refuses (--refuse-mode).
#pragma once

#include "tools/devsim/GyxFraming.h"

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
};

bool parseProcessorModeOption(ProcessorModeOptions& options, const std::string& option,
                              const std::function<const std::string&()>& value);
std::string processorModeUsage();

class ProcessorModes
{
public:
    static constexpr std::uint8_t refusedCode = 3;

    explicit ProcessorModes(const ProcessorModeOptions& options) : m_options(options) {}

    // The firmware number of the processor that answers in `mode`.
    std::uint16_t firmware(std::uint8_t mode, std::uint16_t main) const;
    // The error code for a command that switches to a refused mode.
    std::optional<std::uint8_t> refusal(std::uint16_t id, const Bytes& data) const;

private:
    const ProcessorModeOptions& m_options;
};

} // namespace devsim
