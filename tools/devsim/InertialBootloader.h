// The inertial device's bootloaders and firmware information, beside the application that
// InertialDevice simulates:
//   application --"Enter Bootloader"--> GYX bootloader --"Run Application Firmware"--> restarting
//   (silent for the restart delay) --> application
//   console bootloader (from start): menu keys, then one YModem file; "2" restarts the application.
// Also answers "Read Full Firmware Info" (0x017B) in the application; the GYX bootloader leaves "Get
// Device Information" (0x0103) to the application, which reports the same identity.
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/YModemReceiver.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace devsim
{

// The words the bootloader requires with "Enter Bootloader" and "Lock/Unlock Bootloader" (placeholders).
inline constexpr std::uint32_t enterGuardWord = 0x5A17C3E9;
inline constexpr std::uint32_t unlockGuardWord = 0x3C6E1AB5;

class SimulatedBootloader
{
public:
    using Clock = std::chrono::steady_clock;

    explicit SimulatedBootloader(const Options& options);

    // True while received bytes are console bytes, not GYX packets.
    bool console(Clock::time_point now) const;
    // True while the application neither answers nor streams.
    bool holdsDevice(Clock::time_point now) const;
    // The replies when the bootloader (or the firmware information) takes the command; none when the
    // application answers it.
    std::optional<std::vector<GyxPacket>> handle(const GyxPacket& command, Clock::time_point now);
    // The communication mode the device is in now: its processor is the one that enters a bootloader.
    void setCommunicationMode(std::uint8_t mode) { m_processorMode = mode; }
    // After a download into a processor's bootloader: the mode and the firmware number its image names
    // ("QNXFW M.m.p"), once.
    std::optional<std::pair<std::uint8_t, std::uint16_t>> takeFlashed();

    // True once after each restart (into the application or a bootloader).
    bool takeRestarted() { return std::exchange(m_restarted, false); }

    // Console bytes in; console answers out.
    std::vector<Bytes> receiveConsole(const std::uint8_t* bytes, std::size_t count, Clock::time_point now);

    // The firmware information block (192 bytes) this device reports.
    static Bytes firmwareInfoBlock(std::uint32_t hardwareId, bool damaged);

private:
    enum class Mode
    {
        application,
        gyx,
        console,
        restarting
    };

    Mode mode(Clock::time_point now) const;
    // The processor behind a communication mode.
    std::uint32_t hardwareIdOf(std::uint8_t mode) const;
    void restart(Clock::time_point now, Mode into);
    std::vector<GyxPacket> bootloaderCommand(std::uint8_t descriptor, const Bytes& data, Clock::time_point now);
    std::string menuText(char key);
    void writeImage(const Bytes& image);
    std::string coreOf(std::uint8_t mode) const;

    const Options& m_device;
    const BootloaderOptions& m_options;
    Mode m_mode;
    Clock::time_point m_restartEnd{};
    Mode m_restartInto = Mode::application;
    std::uint8_t m_processorMode = 1;
    std::uint8_t m_bootloaderMode = 1; // whose bootloader runs
    unsigned m_blocks = 0;
    bool m_powerCut = false;
    bool m_restarted = false;
    std::optional<std::pair<std::uint8_t, std::uint16_t>> m_flashed;
    bool m_abortedShown = false;
    std::optional<YModemReceiver> m_receiver;
    // The GYX download: the announced size and the bytes placed so far.
    std::optional<Bytes> m_download;
};

} // namespace devsim
