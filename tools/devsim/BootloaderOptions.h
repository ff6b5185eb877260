// Command-line options of the inertial simulator's bootloaders and firmware information.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace devsim
{

struct BootloaderOptions
{
    enum class Kind
    {
        none,
        gyx,     // GYX bootloader commands, entered with "Enter Bootloader"
        console, // text menu and YModem, from start
    };
    Kind kind = Kind::none;
    bool inBootloader = false;                             // start in the GYX bootloader
    std::string version = "1.4.3";                         // the word behind "Firmware Updater"
    std::string core = "NAV";                              // the word behind "Core:"
    std::optional<std::uint8_t> status{3};                 // "Get Bootloader Status" byte; none: empty data
    unsigned restartDelayMs = 300;                         // silence after "Run Application Firmware"
    std::string imageOut;                                  // where a received image is written
    bool consoleAborted = false;                           // the first identification answer reports "Aborted"
    bool cancelTransfer = false;                           // the YModem receiver cancels the closing block
    std::uint32_t hardwareId = 0x02000008;                 // in the firmware information block
    bool hardwareIdGiven = false;                          // --hardware-id: the bootloader reports it too
    std::map<std::uint8_t, std::uint32_t> modeHardwareIds; // --hardware-id MODE=ID: the processor of a mode
    std::string imagesOut;                                 // --images-out DIR: each processor's image as DIR/<id>.bin
    std::optional<unsigned> powerCutAfter;                 // once, power lost after this many blocks of a download
    bool firmwareInfoDamage = false;                       // one byte of the block flipped
};

// Takes one bootloader option (reading its value through `value`); false when it is not one of these.
bool parseBootloaderOption(BootloaderOptions& options, const std::string& option,
                           const std::function<const std::string&()>& value);
std::string bootloaderUsage();

} // namespace devsim
