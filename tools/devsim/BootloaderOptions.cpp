/*
 * Turns the simulator's bootloader options into fields of BootloaderOptions and holds their help
 * text. The caller offers one option at a time and supplies a function that yields its value;
 * false hands the option back as unknown. Each branch sets only its own fields, so options may
 * come in any order, and how they combine is not checked here.
 */
#include "tools/devsim/BootloaderOptions.h"

#include "tools/devsim/OptionNumber.h"
#include <stdexcept>

namespace devsim
{

// `value` is called only in the branches of options that take one, so a plain flag such as
// --in-bootloader does not use up the argument after it. A repeated option overwrites the earlier
// setting.
bool parseBootloaderOption(BootloaderOptions& options, const std::string& option,
                           const std::function<const std::string&()>& value)
{
    if (option == "--bootloader")
    {
        // The kind `none` cannot be asked for by name; it is what remains when the option is left
        // out.
        const std::string& kind = value();
        if (kind == "gyx")
            options.kind = BootloaderOptions::Kind::gyx;
        else if (kind == "console")
            options.kind = BootloaderOptions::Kind::console;
        else
            throw std::invalid_argument("--bootloader takes gyx or console");
    }
    else if (option == "--in-bootloader")
        options.inBootloader = true;
    else if (option == "--bootloader-version")
        options.version = value();
    else if (option == "--core")
        options.core = value();
    else if (option == "--bootloader-status")
    {
        // An empty optional stands for a status answer without data, which differs from a status
        // byte of 0.
        const std::string& text = value();
        if (text == "empty")
            options.status.reset();
        else
            options.status = static_cast<std::uint8_t>(parseOptionNumber(text, option, 255));
    }
    else if (option == "--restart-delay")
        options.restartDelayMs = static_cast<unsigned>(parseOptionNumber(value(), option, 600000));
    else if (option == "--image-out")
        options.imageOut = value();
    else if (option == "--console-aborted")
        options.consoleAborted = true;
    else if (option == "--cancel-transfer")
        options.cancelTransfer = true;
    else if (option == "--hardware-id")
    {
        const std::string& text = value();
        options.hardwareIdGiven = true;
        // Without an equals sign find gives npos, and npos + 1 wraps to 0, so the substr below
        // takes the whole text as the id. For "3=5" the sign is at 1, the id is read from "5" and
        // stored for mode 3. Ids for several modes add up over repeated options.
        const std::size_t equals = text.find('=');
        const auto id = static_cast<std::uint32_t>(parseOptionNumber(text.substr(equals + 1), option, 0xFFFFFFFF));
        if (equals == std::string::npos)
            options.hardwareId = id;
        else
            options.modeHardwareIds[static_cast<std::uint8_t>(parseOptionNumber(text.substr(0, equals), option, 6))] =
                id;
    }
    else if (option == "--images-out")
        options.imagesOut = value();
    else if (option == "--power-cut-after")
        options.powerCutAfter = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
    else if (option == "--firmware-info-damage")
        options.firmwareInfoDamage = true;
    else
        return false;
    return true;
}

// The defaults named here (1.4.3, NAV, 3, 300) are plain text and have to be kept in step with the
// initializers in BootloaderOptions.
std::string bootloaderUsage()
{
    return "inertial bootloader options:\n"
           "  --bootloader gyx      GYX bootloader (0x017D to enter, set 0x7E inside)\n"
           "  --bootloader console  console menu with YModem-1K from start; silent to GYX\n"
           "  --in-bootloader       start in the GYX bootloader\n"
           "  --bootloader-version TEXT --core TEXT   the identification words (1.4.3, NAV)\n"
           "  --bootloader-status N the status byte (default 3; \"empty\": no data)\n"
           "  --restart-delay MS    silence after running the application (default 300)\n"
           "  --image-out PATH      write a received image there\n"
           "  --console-aborted     the first identification answer reports Aborted\n"
           "  --cancel-transfer     the YModem receiver answers the closing block with CAN CAN\n"
           "  --hardware-id [MODE=]ID  hardware id in the firmware information (0x017B), or of the processor\n"
           "                        of one communication mode (node_opx_ey7: modes 1-4 by default)\n"
           "  --images-out DIR      write each processor's received image to DIR/<id>.bin (id in hex)\n"
           "  --power-cut-after N   once, lose power after the N-th block; comes back in that bootloader\n"
           "  --firmware-info-damage  flip one byte of the firmware information block\n";
}

} // namespace devsim
