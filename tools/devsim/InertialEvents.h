// The simulated inertial device's event system and the data it adds to packets: the status of its
// event triggers (0x0C2C), the packets its message actions send while their trigger is active, the
// starting values of the event, GPIO and odometer settings, and the built-in-test field (0xA001) the
// options give. Also the inertial simulator's command log.
//
// Trigger, action, event-control, GPIO and odometer settings are stored by the device's settings store
// (per instance or pin) in the protocol's byte layouts; this class reads them from there:
//   0x0C2B  instance, mode (0 disabled, 1 enabled, 2 test, 3 test pulse)
//   0x0C2E  instance, type, then by type the trigger's values
//   0x0C2F  instance, trigger, type, then for a message action: class, decimation (16 bits), n, n descriptors
// A trigger is active while its mode is "test", or while it is enabled and --event-active names it.
// While active, each message action on it sends packets of its class with its fields and the
// event-source field (0xD0) holding the trigger's instance, at the class's base rate divided by the
// action's decimation (decimation 0: one packet when the trigger becomes active).
#pragma once

#include "tools/devsim/GyxFraming.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devsim
{

struct InertialEventOptions
{
    std::string logPath;                   // --log: one line per received command packet
    std::string inputLogPath;              // --input-log: one line per read, every byte received
    std::set<std::uint8_t> activeTriggers; // --event-active: triggers whose condition holds
    std::optional<Bytes> builtInTest;      // --built-in-test: the bytes of field 0xA001
    unsigned extraStatusEntries = 0;       // --extra-status-entries: trigger status reports more than asked
};

bool parseInertialEventOption(InertialEventOptions& options, const std::string& option,
                              const std::function<const std::string&()>& value);
std::string inertialEventUsage();

// One line per command packet: milliseconds since the log was opened, then the bytes in hex.
class CommandLog
{
public:
    using Clock = std::chrono::steady_clock;
    // Nothing is logged without a path; a file that cannot be opened throws std::invalid_argument.
    explicit CommandLog(const std::string& path);
    void write(const Bytes& packet, Clock::time_point now);
    // A line of text in place of the bytes, for what the device did of its own accord.
    void note(const std::string& text, Clock::time_point now);

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, &std::fclose};
    Clock::time_point m_start = Clock::now();
};

class InertialEvents
{
public:
    using Clock = std::chrono::steady_clock;
    // The stored bytes of a setting (command id, first parameter byte or -1), or null.
    using SettingLookup = std::function<const Bytes*(std::uint16_t id, int key)>;
    // Base rate of a data class in hertz, and the payload of a data field at a moment.
    using BaseRate = std::function<std::uint16_t(std::uint8_t dataClass)>;
    using FieldData = std::function<Bytes(std::uint16_t fieldId, Clock::time_point at)>;

    static constexpr std::uint8_t triggerCount = 6;
    static constexpr std::uint8_t actionCount = 6;
    static constexpr std::uint8_t gpioPins = 4;

    InertialEvents(const InertialEventOptions& options, SettingLookup setting, BaseRate baseRate, FieldData fieldData);

    // The factory values of the settings kept per instance here: (command, key) -> bytes.
    static std::map<std::uint16_t, std::map<int, Bytes>> defaults();

    // 0x0C2C: count, then the instances (none: every trigger). Null for a malformed request; an
    // instance that is no trigger reports type 0, inactive.
    std::optional<GyxField> triggerStatus(const Bytes& data) const;

    // Message-action packets due at `now`, and when the next is due; none while the device is idle.
    std::vector<GyxPacket> dueData(Clock::time_point now, bool idle);
    std::optional<Clock::time_point> nextDataTime() const;

    // The built-in-test field of the options, in place of the one the stream made.
    void applyBuiltInTest(GyxPacket& packet) const;

private:
    struct Action
    {
        std::uint8_t trigger = 0;
        std::uint8_t dataClass = 0;
        std::uint16_t decimation = 0;
        std::vector<std::uint8_t> descriptors;
    };
    struct Running
    {
        Clock::time_point started;
        std::uint64_t sent = 0;
    };

    bool active(std::uint8_t trigger) const;
    std::optional<Action> messageAction(std::uint8_t instance) const;
    Clock::time_point dueTime(const Action& action, const Running& running) const;
    GyxPacket packet(const Action& action, Clock::time_point at) const;

    const InertialEventOptions& m_options;
    SettingLookup m_setting;
    BaseRate m_baseRate;
    FieldData m_fieldData;
    std::map<std::uint8_t, Running> m_running; // action instance -> its run while the trigger is active
};

} // namespace devsim
