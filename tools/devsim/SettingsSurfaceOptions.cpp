#include "tools/devsim/SettingsSurfaceOptions.h"

#include "tools/devsim/OptionNumber.h"

#include <stdexcept>

namespace devsim
{

bool parseSettingsSurfaceOption(SettingsSurfaceOptions& options, const std::string& option,
                                const std::function<const std::string&()>& value)
{
    if (option == "--command-delay")
    {
        const std::string& text = value();
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument("--command-delay takes COMMAND:MS, for example 0x0C30:3000");
        const auto command = static_cast<std::uint16_t>(parseOptionNumber(text.substr(0, colon), option, 0xFFFF));
        options.commandDelayMs[command] =
            static_cast<unsigned>(parseOptionNumber(text.substr(colon + 1), option, 600000));
    }
    else if (option == "--aiding-frames")
        options.aidingFrames = static_cast<unsigned>(parseOptionNumber(value(), option, 255));
    else if (option == "--refuse-frame")
        options.refusedFrame = static_cast<std::uint8_t>(parseOptionNumber(value(), option, 255));
    else if (option == "--second-values")
        options.secondValues = true;
    else
        return false;
    return true;
}

std::string settingsSurfaceUsage()
{
    return "  --command-delay CMD:MS answer command CMD (e.g. 0x0C30) MS milliseconds late; the gyro-bias\n"
           "                        capture (0x0C39) always answers after its sampling time\n"
           "  --aiding-frames N     aiding frame ids 1 to N (default 4)\n"
           "  --refuse-frame F      refuse reads and writes of aiding frame F\n"
           "  --second-values       start from a second set of setting values\n";
}

} // namespace devsim
