/*
 * Works out, from settings looked up afresh on each call, which triggers are active and which
 * message-action packets are due. The one state kept between calls is the run of each action: its
 * start time and how many packets it has sent. dueData creates and drops these runs and
 * nextDataTime only reads them, so the first must be called before the second can tell of a newly
 * active trigger. Packet contents come from the callbacks given to the constructor. The option
 * parser and the command log next to it stand apart from this state.
 */
#include "tools/devsim/InertialEvents.h"

#include "tools/devsim/OptionNumber.h"

#include <stdexcept>

namespace devsim
{

namespace
{

constexpr std::uint16_t eventControl = 0x0C2B;
constexpr std::uint16_t triggerConfiguration = 0x0C2E;
constexpr std::uint16_t actionConfiguration = 0x0C2F;
constexpr std::uint16_t gpioConfiguration = 0x0C41;
constexpr std::uint16_t odometerSettings = 0x0C43;

constexpr std::uint8_t modeEnabled = 1;
constexpr std::uint8_t modeTest = 2;
constexpr std::uint8_t messageActionType = 2;
constexpr std::uint8_t eventSourceDescriptor = 0xD0;
// Bounds --extra-status-entries only. It is larger than triggerCount, so a status reply can be
// made to list instances that have no factory settings.
constexpr unsigned triggerCountMax = 16;

// The 0x prefix is optional, and each pair of digits gets its own before parsing: "0x0001ff" gives
// 00, 01, FF. Text without digits gives an empty field rather than an error.
Bytes parseHexBytes(const std::string& text, const std::string& option)
{
    std::string digits = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
    if (digits.size() % 2 != 0)
        throw std::invalid_argument(option + " takes whole bytes in hexadecimal, for example 0x0001ff");
    Bytes bytes;
    for (std::size_t at = 0; at < digits.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(parseOptionNumber("0x" + digits.substr(at, 2), option, 0xFF)));
    return bytes;
}

} // namespace

// value() is called only inside the branch that matches, so an option unknown here returns false
// with its argument still unread.
bool parseInertialEventOption(InertialEventOptions& options, const std::string& option,
                              const std::function<const std::string&()>& value)
{
    if (option == "--log")
        options.logPath = value();
    else if (option == "--input-log")
        options.inputLogPath = value();
    else if (option == "--event-active")
        options.activeTriggers.insert(static_cast<std::uint8_t>(parseOptionNumber(value(), option, 255, 1)));
    else if (option == "--built-in-test")
        options.builtInTest = parseHexBytes(value(), option);
    else if (option == "--extra-status-entries")
        options.extraStatusEntries = static_cast<unsigned>(parseOptionNumber(value(), option, triggerCountMax));
    else
        return false;
    return true;
}

std::string inertialEventUsage()
{
    return "  --log FILE            append one line per received command packet: milliseconds since start\n"
           "                        and the packet's bytes in hex; on a pseudo-terminal also MS rate N when\n"
           "                        the device's port changes its rate, and MS dropped N bytes at RATE for\n"
           "                        bytes the client sent at another rate than the port's\n"
           "  --input-log FILE      append one line per read: milliseconds since start and every byte\n"
           "                        received in hex, commands or not\n"
           "  --event-active N      event trigger N counts as active while enabled (mode 2, test, always does);\n"
           "                        its message actions then send packets with the event-source field\n"
           "  --built-in-test HEX   the bytes of the built-in-test field 0xA001 (fewer than 16: a short field)\n"
           "  --extra-status-entries N  the event trigger status (0x0C2C) reports N more triggers than asked\n";
}

// Append mode keeps the lines of earlier runs. Times still count from this object's construction,
// so they start again near zero within the same file.
CommandLog::CommandLog(const std::string& path)
{
    if (path.empty())
        return;
    m_file.reset(std::fopen(path.c_str(), "a"));
    if (!m_file)
        throw std::invalid_argument("cannot open the log file " + path);
}

void CommandLog::write(const Bytes& packet, Clock::time_point now)
{
    std::string text;
    for (std::uint8_t byte : packet)
    {
        char hex[4];
        // A blank, two digits and the terminator fill the four characters exactly.
        std::snprintf(hex, sizeof hex, " %02X", byte);
        text += hex;
    }
    // Drops the leading blank, so 0x0C 0x2B is logged as "0C 2B". An empty packet must skip this,
    // because substr(1) on an empty string throws.
    note(text.empty() ? text : text.substr(1), now);
}

void CommandLog::note(const std::string& text, Clock::time_point now)
{
    if (!m_file)
        return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
    const std::string line = std::to_string(ms) + " " + text + "\n";
    std::fputs(line.c_str(), m_file.get());
    // Flushed per line, so a line is visible to other readers of the file at once and is not lost
    // from the buffer if the process is killed.
    std::fflush(m_file.get());
}

// The options are held by reference and must outlive this object.
InertialEvents::InertialEvents(const InertialEventOptions& options, SettingLookup setting, BaseRate baseRate,
                               FieldData fieldData)
    : m_options(options), m_setting(std::move(setting)), m_baseRate(std::move(baseRate)),
      m_fieldData(std::move(fieldData))
{
}

// Every value stored per instance or pin repeats its key as the first byte, as the lookups expect.
// These defaults keep everything quiet: trigger type 0 is never active, and a three-byte action is
// too short to be a message action.
std::map<std::uint16_t, std::map<int, Bytes>> InertialEvents::defaults()
{
    std::map<std::uint16_t, std::map<int, Bytes>> values;
    for (std::uint8_t instance = 1; instance <= triggerCount; ++instance)
    {
        values[eventControl][instance] = Bytes{instance, 0};
        values[triggerConfiguration][instance] = Bytes{instance, 0};
    }
    for (std::uint8_t instance = 1; instance <= actionCount; ++instance)
        values[actionConfiguration][instance] = Bytes{instance, 0, 0};
    for (std::uint8_t pin = 1; pin <= gpioPins; ++pin)
        values[gpioConfiguration][pin] = Bytes{pin, 0, 0, 0};
    Bytes odometer{0};
    putFloat(odometer, 1.0f);
    putFloat(odometer, 0.01f);
    // Key -1 marks a setting that exists once and has no instance byte.
    values[odometerSettings][-1] = odometer;
    return values;
}

// Type 0 means no trigger is configured, and that wins over the mode: even test mode leaves such a
// trigger inactive. A missing or truncated setting also counts as inactive.
bool InertialEvents::active(std::uint8_t trigger) const
{
    const Bytes* control = m_setting(eventControl, trigger);
    const Bytes* config = m_setting(triggerConfiguration, trigger);
    if (control == nullptr || control->size() < 2 || config == nullptr || config->size() < 2 || (*config)[1] == 0)
        return false;
    const std::uint8_t mode = (*control)[1];
    return mode == modeTest || (mode == modeEnabled && m_options.activeTriggers.count(trigger) != 0);
}

// The count byte must match the bytes that follow: {2, 1, 3} is accepted, {2, 1} is not, and {0}
// asks for all six triggers. The reply holds a count, then a type and an active flag per instance.
std::optional<GyxField> InertialEvents::triggerStatus(const Bytes& data) const
{
    // Count, instances.
    if (data.empty() || data.size() != 1 + std::size_t(data[0]))
        return std::nullopt;
    std::vector<std::uint8_t> instances(data.begin() + 1, data.end());
    if (instances.empty())
        for (std::uint8_t instance = 1; instance <= triggerCount; ++instance)
            instances.push_back(instance);
    else
        for (unsigned extra = 1; extra <= m_options.extraStatusEntries; ++extra)
            instances.push_back(static_cast<std::uint8_t>(extra));
    Bytes reply{static_cast<std::uint8_t>(instances.size())};
    for (std::uint8_t instance : instances)
    {
        const Bytes* config = m_setting(triggerConfiguration, instance);
        reply.push_back(config != nullptr && config->size() >= 2 ? (*config)[1] : 0);
        reply.push_back(active(instance) ? 1 : 0);
    }
    return GyxField{0xB6, reply};
}

// Decodes the stored bytes anew each time, so a changed setting takes effect at the next call.
// Bytes 0 to 6 are the fixed part; shorter values, and other action types, give no action.
std::optional<InertialEvents::Action> InertialEvents::messageAction(std::uint8_t instance) const
{
    const Bytes* stored = m_setting(actionConfiguration, instance);
    if (stored == nullptr || stored->size() < 7 || (*stored)[2] != messageActionType)
        return std::nullopt;
    const Bytes& bytes = *stored;
    Action action;
    action.trigger = bytes[1];
    action.dataClass = bytes[3];
    // High byte first: 0x00 0x0A is a decimation of 10.
    action.decimation = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    const std::size_t count = bytes[6];
    // The stored count may exceed the bytes present, so the loop also stops at the end of the
    // value.
    for (std::size_t k = 0; k < count && 7 + k < bytes.size(); ++k)
        action.descriptors.push_back(bytes[7 + k]);
    // dueTime divides by this rate, so an action on a class with rate 0 must never reach it.
    if (m_baseRate(action.dataClass) == 0)
        return std::nullopt;
    return action;
}

// Counts from the start of the run instead of adding a rounded interval each time, so rounding
// does not build up. At 300 Hz and decimation 1 the packet after three sent is due at exactly 10
// ms, where three intervals of 3,333,333 ns would fall short. With nothing sent, the first packet
// is due at the start itself.
InertialEvents::Clock::time_point InertialEvents::dueTime(const Action& action, const Running& running) const
{
    const auto ns = running.sent * action.decimation * 1'000'000'000ull / m_baseRate(action.dataClass);
    return running.started + std::chrono::nanoseconds(ns);
}

// A descriptor for which the callback returns no bytes is left out, so a packet may carry the
// event-source field alone.
GyxPacket InertialEvents::packet(const Action& action, Clock::time_point at) const
{
    GyxPacket packet;
    packet.descriptorSet = action.dataClass;
    for (std::uint8_t descriptor : action.descriptors)
    {
        Bytes data = m_fieldData(static_cast<std::uint16_t>((action.dataClass << 8) | descriptor), at);
        if (!data.empty())
            packet.fields.push_back(GyxField{descriptor, std::move(data)});
    }
    packet.fields.push_back(GyxField{eventSourceDescriptor, Bytes{action.trigger}});
    applyBuiltInTest(packet);
    return packet;
}

std::vector<GyxPacket> InertialEvents::dueData(Clock::time_point now, bool idle)
{
    std::vector<GyxPacket> packets;
    for (std::uint8_t instance = 1; instance <= actionCount; ++instance)
    {
        const std::optional<Action> action = messageAction(instance);
        if (idle || !action || !active(action->trigger))
        {
            // Forgetting the run makes the next activation start afresh at its own time, with no
            // backlog for the inactive period.
            m_running.erase(instance);
            continue;
        }
        // An existing run is left untouched; the flag is true only in the call that creates it.
        auto [running, started] = m_running.try_emplace(instance, Running{now, 0});
        if (action->decimation == 0)
        {
            // An event rate: one packet as the trigger becomes active.
            if (started)
                packets.push_back(packet(*action, now));
            // Counts the packet just sent. If the decimation becomes nonzero during this run, the
            // next packet is then due one interval after the start, not immediately.
            running->second.sent = 1;
            continue;
        }
        // A late call catches up, each packet carrying data for its own due time. With a 10 ms
        // interval and one packet sent, a call at 25 ms yields those for 10 and 20 ms. Decimation
        // 0 must not get here: its due time would never advance and the loop would not end.
        while (dueTime(*action, running->second) <= now)
        {
            packets.push_back(packet(*action, dueTime(*action, running->second)));
            ++running->second.sent;
        }
    }
    return packets;
}

std::optional<InertialEvents::Clock::time_point> InertialEvents::nextDataTime() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [instance, running] : m_running)
    {
        const std::optional<Action> action = messageAction(instance);
        // An event-rate action has no scheduled next packet; it waits for a new activation.
        if (!action || action->decimation == 0)
            continue;
        const Clock::time_point due = dueTime(*action, running);
        if (!next || due < *next)
            next = due;
    }
    return next;
}

// Replaces the data of a field already in the packet and never adds one. Packets of other classes
// pass unchanged.
void InertialEvents::applyBuiltInTest(GyxPacket& packet) const
{
    if (!m_options.builtInTest || packet.descriptorSet != 0xA0)
        return;
    for (GyxField& field : packet.fields)
        if (field.descriptor == 0x01)
            field.data = *m_options.builtInTest;
}

} // namespace devsim
