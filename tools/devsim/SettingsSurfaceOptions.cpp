/*
 * Fills the settings-surface options one command-line option per call and supplies their help
 * text. An option that takes a value pulls it through the callback once its name has matched, the
 * flag pulls none, and an unknown name returns false with the options untouched. Delays go into
 * one of two tables, keyed by command alone or by command and parameter, and a repeated key keeps
 * the last delay.
 */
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
            throw std::invalid_argument("--command-delay takes COMMAND[/PARAMETER]:MS, for example 0x0C30:3000");
        const std::size_t slash = text.find('/');
        // A missing slash is npos, which is larger than any colon position, so this one comparison
        // also covers text without a parameter. For 0x0C11/2:500 the slash is at 6 and the colon
        // at 8: command 0x0C11, parameter 2, delay 500.
        const std::size_t commandEnd = slash < colon ? slash : colon;
        const auto command = static_cast<std::uint16_t>(parseOptionNumber(text.substr(0, commandEnd), option, 0xFFFF));
        const auto delay = static_cast<unsigned>(parseOptionNumber(text.substr(colon + 1), option, 600000));
        if (slash < colon)
            options.parameterDelayMs[{command, static_cast<std::uint8_t>(parseOptionNumber(
                                                   text.substr(slash + 1, colon - slash - 1), option, 255))}] = delay;
        else
            options.commandDelayMs[command] = delay;
    }
    else if (option == "--aiding-frames")
        options.aidingFrames = static_cast<unsigned>(parseOptionNumber(value(), option, 255));
    else if (option == "--refuse-frame")
    {
        const std::string& text = value();
        const std::size_t slash = text.find('/');
        // Without a slash the length is npos and substr takes the whole text as the frame id.
        options.refusedFrame = static_cast<std::uint8_t>(parseOptionNumber(text.substr(0, slash), option, 255));
        if (slash != std::string::npos)
            options.refusedFrameFormat =
                static_cast<std::uint8_t>(parseOptionNumber(text.substr(slash + 1), option, 255));
    }
    else if (option == "--second-values")
        options.secondValues = true;
    else
        return false;
    return true;
}

std::string settingsSurfaceUsage()
{
    return "  --command-delay CMD[/P]:MS answer command CMD (e.g. 0x0C30) MS milliseconds late, with /P only\n"
           "                        when its first parameter after the selector is P (0x0C11/2: the GNSS\n"
           "                        stream switch); the gyro-bias capture (0x0C39) answers after its\n"
           "                        sampling time and then this delay\n"
           "  --aiding-frames N     aiding frame ids 1 to N (default 4)\n"
           "  --refuse-frame F[/R]  refuse reads and writes of aiding frame F; with /R only its reads in\n"
           "                        rotation format R (2: the quaternion)\n"
           "  --second-values       start from a second set of setting values\n";
}

} // namespace devsim
