#include "tools/devsim/BootloaderOptions.h"

#include "tools/devsim/OptionNumber.h"
#include <stdexcept>

namespace devsim
{

bool parseBootloaderOption(BootloaderOptions& options, const std::string& option,
                           const std::function<const std::string&()>& value)
{
    if (option == "--bootloader")
    {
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
        options.hardwareId = static_cast<std::uint32_t>(parseOptionNumber(value(), option, 0xFFFFFFFF));
    else if (option == "--firmware-info-damage")
        options.firmwareInfoDamage = true;
    else
        return false;
    return true;
}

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
           "  --hardware-id N       hardware id in the firmware information (0x017B)\n"
           "  --firmware-info-damage  flip one byte of the firmware information block\n";
}

} // namespace devsim
