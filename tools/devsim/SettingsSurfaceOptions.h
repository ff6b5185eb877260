// Command-line options of the inertial simulator's settings surface: per-command reply delays, the
// aiding frames it has, and a second set of starting values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace devsim
{

struct SettingsSurfaceOptions
{
    std::map<std::uint16_t, unsigned> commandDelayMs; // command id -> delay of its reply
    unsigned aidingFrames = 4;                        // frame ids 1 to this
    std::optional<std::uint8_t> refusedFrame;         // an aiding frame the device refuses
    bool secondValues = false;                        // start from the second set of values
};

// Takes one option (reading its value through `value`); false when it is not one of these.
bool parseSettingsSurfaceOption(SettingsSurfaceOptions& options, const std::string& option,
                                const std::function<const std::string&()>& value);
std::string settingsSurfaceUsage();

} // namespace devsim
