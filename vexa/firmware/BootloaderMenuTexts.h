// Texts of the console menu that older inertial-device bootloaders show on the serial line: what the
// driver sends (menu keys) and what it looks for in the answers.
#pragma once

#include <string_view>

namespace vexa::BootloaderMenuTexts
{

// Identification text: the version follows the title, the core's name follows the section label.
inline constexpr std::string_view title = "Firmware Updater";
inline constexpr std::string_view coreLabel = "Core:";

// Core names.
inline constexpr std::string_view coreComs = "COMS";
inline constexpr std::string_view coreAp1 = "AP-1";
inline constexpr std::string_view coreNav = "NAV";
inline constexpr std::string_view coreImu = "IMU";
inline constexpr std::string_view coreGnss = "GNSS";
inline constexpr std::string_view coreRtk = "RTK";

// Device identity lines.
inline constexpr std::string_view modelNameLabel = "Model Name:";
inline constexpr std::string_view modelNumberLabel = "Model Number:";
inline constexpr std::string_view serialNumberLabel = "Serial Number:";
inline constexpr std::string_view lotNumberLabel = "Lot Number:";
inline constexpr std::string_view optionsLabel = "Options:";

// The prompt and the states the menu reports.
inline constexpr std::string_view prompt = "\r\n>> ";
inline constexpr std::string_view aborted = "Aborted";
inline constexpr std::string_view waitingForFile = "Waiting for file...";
inline constexpr std::string_view running = "Running...";

// Menu keys.
inline constexpr std::string_view keyBootloaderInfo = "A";
inline constexpr std::string_view keyDeviceInfo = "0";
inline constexpr std::string_view keyPrepareTransfer = "1";
inline constexpr std::string_view keyRunApplication = "2";

} // namespace vexa::BootloaderMenuTexts
