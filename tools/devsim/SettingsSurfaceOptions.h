// Command-line options of the inertial simulator's settings surface: per-command reply delays, the
// aiding frames it has, and a second set of starting values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace devsim
{

struct SettingsSurfaceOptions
{
    std::map<std::uint16_t, unsigned> commandDelayMs; // command id -> delay of its reply
    // (command id, first parameter byte after the selector) -> delay of that reply only
    std::map<std::pair<std::uint16_t, std::uint8_t>, unsigned> parameterDelayMs;
    unsigned aidingFrames = 4;                        // frame ids 1 to this
    std::optional<std::uint8_t> refusedFrame;         // an aiding frame the device refuses
    std::optional<std::uint8_t> refusedFrameFormat;   // only its reads in this rotation format
    bool secondValues = false;                        // start from the second set of values
};

// Takes one option (reading its value through `value`); false when it is not one of these.
bool parseSettingsSurfaceOption(SettingsSurfaceOptions& options, const std::string& option,
                                const std::function<const std::string&()>& value);
std::string settingsSurfaceUsage();

} // namespace devsim
