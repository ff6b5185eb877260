// The simulated inertial device's settings and device-level commands beyond the generic ones: sensor
// settings (biases, magnetometer calibration, filters, baud rate), estimation-filter settings,
// settings whose id picks the value shape, GNSS constellations and SBAS, port protocols, the
// communication mode, the device clock (GPS time update, device time) and the status reads.
//
// Each command's payload lengths and checks are the simulator's own reading of the protocol
// description, not the library's tables. A write (selector 1) is stored after its checks, a read (2)
// returns it, 3 saves it as startup value, 4 loads the startup value, 5 restores the factory value, 6
// writes without an answer. The device refuses what it cannot take with error code 3 (a wrong length, a
// selector the command does not take, an unknown instance, a value out of its range).
//
// Communication modes: in mode 1 the device speaks every command; in the GNSS direct modes 5 and 6 it
// answers only the system commands (set 0x7F); in any other mode it lists only its device commands (set
// 0x01) and answers those and the system commands.
#pragma once

#include "tools/devsim/DeviceClock.h"
#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/Options.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devsim
{

class InertialSettings
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint8_t invalidParameter = 3;

    struct Answer
    {
        std::uint8_t code = 0;
        std::optional<GyxField> data;
        bool silent = false; // a write without ACK/NACK
    };

    InertialSettings(const Options& options, Clock::time_point now);

    bool handles(std::uint16_t id) const;
    // Whether the device answers the command in its current communication mode.
    bool reachable(std::uint16_t id) const;
    Answer answer(std::uint16_t id, const Bytes& data, Clock::time_point now);

    // The commands of this class the device lists (0x0104).
    std::vector<std::uint16_t> commandIds() const;

    // Every startup setting at once (0x0C30).
    void saveStartup();
    void loadStartup();
    void loadDefaults();
    // Back from a power cycle: the startup settings, in communication mode 1.
    void powerCycle();

    std::uint8_t communicationMode() const { return m_mode; }
    // The rate the older baud command (0x0C40) set for the port the client is on.
    std::uint32_t uartBaudRate() const;
    // The rate 0x0C40 reads back, for a change of port 1 through 0x0109 (the same UART); nothing when the
    // device has no such setting.
    void setUartBaudRate(std::uint32_t rate);
    const DeviceClock& clock() const { return m_clock; }
    // A settings-dump line per stored setting and instance (settingLine).
    void dumpSettings(std::vector<std::string>& lines) const;

    struct Rule;

private:
    using Key = int; // the instance byte of keyed settings, -1 for the others
    using Store = std::map<std::uint16_t, std::map<Key, Bytes>>;

    Answer setting(const Rule& rule, const Bytes& data);
    Answer action(std::uint16_t id, const Bytes& data, Clock::time_point now);

    const Options& m_options;
    Store m_current;
    Store m_startup;
    Store m_defaults;
    std::uint8_t m_mode = 1;
    DeviceClock m_clock;
};

} // namespace devsim
