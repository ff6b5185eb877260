#include "tools/devsim/InertialSettings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace devsim
{

namespace
{

constexpr std::uint8_t writeSelector = 1;
constexpr std::uint8_t readSelector = 2;

std::uint16_t u16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t u32At(const Bytes& bytes, std::size_t at)
{
    return (std::uint32_t(u16At(bytes, at)) << 16) | u16At(bytes, at + 2);
}

std::uint64_t u64At(const Bytes& bytes, std::size_t at)
{
    return (std::uint64_t(u32At(bytes, at)) << 32) | u32At(bytes, at + 4);
}

bool isFlag(std::uint8_t byte)
{
    return byte == 0 || byte == 1;
}

bool flagsAt(const Bytes& value, std::initializer_list<std::size_t> positions)
{
    return std::all_of(positions.begin(), positions.end(), [&](std::size_t at) { return isFlag(value[at]); });
}

Bytes floats(std::initializer_list<float> values)
{
    Bytes out;
    for (float value : values)
        putFloat(out, value);
    return out;
}

Bytes zeros(std::size_t count)
{
    return Bytes(count, 0);
}

// Baud rates a serial port of the device can run at.
constexpr std::array<std::uint32_t, 7> baudRates{9600, 19200, 38400, 57600, 115200, 230400, 921600};
// Sensor data fields a low-pass filter can sit on: accelerometer, gyroscope, magnetometer, pressure.
const std::vector<std::uint8_t> filteredFields{0x04, 0x05, 0x06, 0x17};
// GPS, SBAS, Galileo, BeiDou, QZSS, GLONASS.
constexpr std::array<std::uint8_t, 6> constellationIds{0, 1, 2, 3, 5, 6};
constexpr std::uint16_t receiverChannels = 32;
// UART 1, UART 2, USB 1 (type in the high nibble, number in the low one).
const std::vector<std::uint8_t> ports{0x11, 0x12, 0x21};
constexpr std::uint8_t lowestMode = 0;
constexpr std::uint8_t highestMode = 6;
constexpr std::uint8_t gnssDirect1 = 5;
constexpr std::uint8_t gnssDirect2 = 6;

// A captured gyroscope bias, rad/s.
const Bytes capturedGyroBias = floats({0.0015f, -0.0025f, 0.0005f});

} // namespace

// One stored setting: how a write must look and what a read returns.
struct InertialSettings::Rule
{
    std::uint16_t id;
    std::uint8_t replyDescriptor;
    // A write's bytes after the selector that the device accepts.
    bool (*valid)(const Bytes& value);
    // The factory value; for keyed settings, the value of every instance, each beginning with its key.
    std::vector<Bytes> defaults;
    // Keyed: the first byte of a write and the one byte of a read name the instance.
    bool keyed = false;
    // Part of the startup settings, and taking selectors 3-6.
    bool startup = true;
    // What a read returns of the stored value (default: all of it).
    Bytes (*reply)(const Bytes& stored) = nullptr;
    // The stored value after a write (default: the write).
    Bytes (*merge)(const Bytes& stored, const Bytes& written) = nullptr;
};

namespace
{

using Rule = InertialSettings::Rule;

template <std::size_t N> bool length(const Bytes& value)
{
    return value.size() == N;
}

bool adaptive(const Bytes& value, std::size_t floatCount)
{
    if (value.empty() || value[0] > 2)
        return false;
    return value.size() == (value[0] == 1 ? 1 + 4 * floatCount : 1);
}

// A mode other than 1 changes the mode and keeps the stored limits.
Bytes mergeAdaptive(const Bytes& stored, const Bytes& written)
{
    if (written.size() > 1)
        return written;
    Bytes value = stored;
    value[0] = written[0];
    return value;
}

// A write lists only the constellations it changes: each replaces the stored entry of its id (or joins the
// list), the others stay, and the channels to use are the written ones.
Bytes mergeConstellations(const Bytes& stored, const Bytes& written)
{
    constexpr std::size_t head = 3;
    constexpr std::size_t entry = 6;
    std::vector<Bytes> entries;
    for (std::size_t at = head; at + entry <= stored.size(); at += entry)
        entries.emplace_back(stored.begin() + at, stored.begin() + at + entry);
    for (std::size_t at = head; at + entry <= written.size(); at += entry)
    {
        const Bytes update(written.begin() + at, written.begin() + at + entry);
        auto same = std::find_if(entries.begin(), entries.end(), [&](const Bytes& e) { return e[0] == update[0]; });
        if (same == entries.end())
            entries.push_back(update);
        else
            *same = update;
    }
    Bytes value(written.begin(), written.begin() + 2);
    value.push_back(static_cast<std::uint8_t>(entries.size()));
    for (const Bytes& e : entries)
        value.insert(value.end(), e.begin(), e.end());
    return value;
}

bool geographic(const Bytes& value)
{
    return value.size() == 5 && value[0] >= 1 && value[0] <= 3;
}

std::vector<Bytes> instances(const std::vector<std::uint8_t>& keys, const Bytes& tail)
{
    std::vector<Bytes> all;
    for (std::uint8_t key : keys)
    {
        Bytes value{key};
        value.insert(value.end(), tail.begin(), tail.end());
        all.push_back(value);
    }
    return all;
}

Bytes constellationDefault()
{
    Bytes value;
    putU16(value, receiverChannels);
    value.push_back(3);
    for (std::uint8_t id : {0, 2, 6})
    {
        value.insert(value.end(), {id, 1, 4, 16});
        putU16(value, 0);
    }
    return value;
}

const std::vector<Rule>& rules()
{
    static const std::vector<Rule> table{
        // Sensor settings.
        {0x0C34, 0x92, length<1>, {Bytes{0}}},
        {0x0C35, 0x86, length<13>, {zeros(13)}},
        {0x0C37, 0x9A, length<12>, {zeros(12)}},
        {0x0C38, 0x9B, length<12>, {zeros(12)}},
        {0x0C3A, 0x9C, length<12>, {zeros(12)}},
        {0x0C3B, 0x9D, length<36>, {floats({1, 0, 0, 0, 1, 0, 0, 0, 1})}},
        {0x0C3E, 0x9E, [](const Bytes& v) { return v.size() == 1 && isFlag(v[0]); }, {Bytes{1}}},
        {0x0C40,
         0x87,
         [](const Bytes& v)
         { return v.size() == 4 && std::count(baudRates.begin(), baudRates.end(), u32At(v, 0)) > 0; },
         {Bytes{0x00, 0x01, 0xC2, 0x00}}},
        // Data field, apply, manual, 16-bit cutoff, reserved; read back without the reserved byte.
        {0x0C50, 0x8B,
         [](const Bytes& v) {
             return v.size() == 6 && flagsAt(v, {1, 2});
         },
         instances(filteredFields, zeros(5)), true, true,
         [](const Bytes& stored) { return Bytes(stored.begin(), stored.begin() + 5); }},
        {0x0C51,
         0x97,
         [](const Bytes& v) {
             return v.size() == 10 && flagsAt(v, {0, 1});
         },
         {zeros(10)}},
        {0x0C60, 0x88, length<2>, instances({1, 2}, {0}), true},
        {0x0C61, 0x89, length<2>, instances({1, 2}, {0}), true},
        // Channels to use, count, per constellation: id, enabled, reserved, maximum, option word. A read
        // puts the receiver's channel count in front; a write changes the constellations it lists.
        {0x0C21,
         0xA0,
         [](const Bytes& v)
         {
             if (v.size() < 3 || v.size() != 3 + 6 * std::size_t(v[2]) || u16At(v, 0) > receiverChannels)
                 return false;
             for (std::size_t at = 3; at < v.size(); at += 6)
                 if (std::count(constellationIds.begin(), constellationIds.end(), v[at]) == 0 || !isFlag(v[at + 1]))
                     return false;
             return true;
         },
         {constellationDefault()},
         false,
         true,
         [](const Bytes& stored)
         {
             Bytes reply;
             putU16(reply, receiverChannels);
             reply.insert(reply.end(), stored.begin(), stored.end());
             return reply;
         },
         mergeConstellations},
        // Enabled, option word, count, PRNs.
        {0x0C22,
         0xA1,
         [](const Bytes& v) { return v.size() >= 4 && isFlag(v[0]) && v.size() == 4 + 2 * std::size_t(v[3]); },
         {Bytes{1, 0, 0, 0}}},

        // Estimation filter.
        {0x0D10, 0x80, length<1>, {Bytes{1}}},
        {0x0D14, 0x84, length<2>, {Bytes{0, 0}}},
        {0x0D15, 0x86, length<1>, {Bytes{1}}},
        {0x0D18, 0x87, [](const Bytes& v) { return v.size() == 1 && v[0] <= 7; }, {Bytes{0}}},
        {0x0D1A, 0x89, length<12>, {floats({0.01f, 0.01f, 0.01f})}},
        {0x0D1B, 0x8A, length<12>, {floats({0.001f, 0.001f, 0.001f})}},
        {0x0D1C, 0x8B, length<24>, {zeros(24)}},
        {0x0D1D, 0x8C, length<24>, {zeros(24)}},
        {0x0D26, 0x90, [](const Bytes& v) { return v.size() == 25 && isFlag(v[0]); }, {zeros(25)}},
        {0x0D28, 0x93, length<12>, {zeros(12)}},
        {0x0D29, 0x94, length<4>, {zeros(4)}},
        {0x0D2A, 0x95, length<12>, {zeros(12)}},
        {0x0D2B, 0x96, length<12>, {zeros(12)}},
        {0x0D2C, 0x97, length<36>, {zeros(36)}},
        {0x0D41, 0xB0, length<2>, {Bytes{0, 0}}},
        {0x0D42, 0xB1, length<12>, {zeros(12)}},
        {0x0D43, 0xB2, geographic, {Bytes{2, 0, 0, 0, 0}}},
        // Mode (0-2), then with mode 1 the cutoff, limits and uncertainties (the dip angle without the
        // two lows).
        {0x0D44, 0xB3, [](const Bytes& v) { return adaptive(v, 6); }, {zeros(25)}, false, true, nullptr, mergeAdaptive},
        {0x0D45, 0xB4, [](const Bytes& v) { return adaptive(v, 6); }, {zeros(25)}, false, true, nullptr, mergeAdaptive},
        {0x0D46, 0xB5, [](const Bytes& v) { return adaptive(v, 4); }, {zeros(17)}, false, true, nullptr, mergeAdaptive},
        {0x0D4C, 0xBC, geographic, {Bytes{2, 0, 0, 0, 0}}},
        {0x0D4D, 0xBD, geographic, {Bytes{2, 0, 0, 0, 0}}},
        // Auto-initialise off flag, value source (0-3), heading alignment, nine floats, frame (1-3).
        {0x0D52,
         0xD2,
         [](const Bytes& v) { return v.size() == 40 && isFlag(v[0]) && v[1] <= 3 && v[39] >= 1 && v[39] <= 3; },
         {[]
          {
              Bytes value = zeros(40);
              value[39] = 2;
              return value;
          }()}},

        // System: the protocols of each port (port, input mask, output mask); not startup settings.
        {0x7F02, 0x82, length<9>, instances(ports, {0, 0, 0, 1, 0, 0, 0, 1}), true, false},
    };
    return table;
}

const Rule* findRule(std::uint16_t id)
{
    for (const Rule& rule : rules())
        if (rule.id == id)
            return &rule;
    return nullptr;
}

// Commands that act rather than store.
constexpr std::array<std::uint16_t, 8> actions{0x0172, 0x0C39, 0x0D16, 0x0D27, 0x0F01, 0x1102, 0x1104, 0x7F10};

} // namespace

InertialSettings::InertialSettings(const Options& options, Clock::time_point now)
    : m_options(options), m_mode(options.communicationMode),
      m_clock(options.deviceTime.value_or(systemUnixNanoseconds()), now)
{
    for (const Rule& rule : rules())
        for (const Bytes& value : rule.defaults)
            m_defaults[rule.id][rule.keyed ? value[0] : -1] = value;
    m_current = m_defaults;
    m_startup = m_defaults;
}

bool InertialSettings::handles(std::uint16_t id) const
{
    return findRule(id) != nullptr || std::count(actions.begin(), actions.end(), id) > 0;
}

bool InertialSettings::reachable(std::uint16_t id) const
{
    const auto set = id >> 8;
    // In a GNSS direct mode the line belongs to the receiver; only the system commands reach the device.
    if (m_mode == gnssDirect1 || m_mode == gnssDirect2)
        return set == 0x7F;
    return m_mode == 1 || set == 0x01 || set == 0x7F;
}

std::vector<std::uint16_t> InertialSettings::commandIds() const
{
    std::vector<std::uint16_t> ids(actions.begin(), actions.end());
    for (const Rule& rule : rules())
        ids.push_back(rule.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void InertialSettings::saveStartup()
{
    for (const Rule& rule : rules())
        if (rule.startup)
            m_startup[rule.id] = m_current[rule.id];
}

void InertialSettings::loadStartup()
{
    for (const Rule& rule : rules())
        if (rule.startup)
            m_current[rule.id] = m_startup[rule.id];
}

void InertialSettings::loadDefaults()
{
    for (const Rule& rule : rules())
        if (rule.startup)
            m_current[rule.id] = m_defaults[rule.id];
}

void InertialSettings::dumpSettings(std::vector<std::string>& lines) const
{
    for (const auto& [id, values] : m_current)
        for (const auto& [key, value] : values)
            lines.push_back(
                settingLine(id, key < 0 ? std::nullopt : std::optional<Bytes>(Bytes{std::uint8_t(key)}), value));
}

void InertialSettings::powerCycle()
{
    loadStartup();
    m_mode = 1;
}

std::uint32_t InertialSettings::uartBaudRate() const
{
    const auto setting = m_current.find(0x0C40);
    if (setting == m_current.end() || !setting->second.count(-1))
        return 0;
    return u32At(setting->second.at(-1), 0);
}

void InertialSettings::setUartBaudRate(std::uint32_t rate)
{
    const auto setting = m_current.find(0x0C40);
    if (setting == m_current.end() || !setting->second.count(-1))
        return;
    Bytes value;
    putU32(value, rate);
    setting->second[-1] = value;
}

InertialSettings::Answer InertialSettings::answer(std::uint16_t id, const Bytes& data, Clock::time_point now)
{
    if (const Rule* rule = findRule(id))
        return setting(*rule, data);
    return action(id, data, now);
}

InertialSettings::Answer InertialSettings::setting(const Rule& rule, const Bytes& data)
{
    const Answer refused{invalidParameter, std::nullopt, false};
    if (data.empty())
        return refused;
    const std::uint8_t selector = data[0];
    const Bytes value(data.begin() + 1, data.end());
    if (!rule.startup && selector != writeSelector && selector != readSelector)
        return refused;

    switch (selector)
    {
    case 1: // write
    case 6: // write without ACK/NACK
    {
        if (!rule.valid(value))
            return refused;
        const Key key = rule.keyed ? value[0] : -1;
        auto& values = m_current[rule.id];
        if (rule.keyed && !values.count(key))
            return refused;
        values[key] = rule.merge ? rule.merge(values[key], value) : value;
        return Answer{0, std::nullopt, selector == 6};
    }
    case 2: // read
    {
        if (value.size() != (rule.keyed ? 1u : 0u))
            return refused;
        const Key key = rule.keyed ? value[0] : -1;
        const auto& values = m_current[rule.id];
        const auto stored = values.find(key);
        if (stored == values.end())
            return refused;
        return Answer{0, GyxField{rule.replyDescriptor, rule.reply ? rule.reply(stored->second) : stored->second}};
    }
    case 3:
        m_startup[rule.id] = m_current[rule.id];
        return {};
    case 4:
        m_current[rule.id] = m_startup[rule.id];
        return {};
    case 5:
        m_current[rule.id] = m_defaults[rule.id];
        return {};
    default:
        return refused;
    }
}

InertialSettings::Answer InertialSettings::action(std::uint16_t id, const Bytes& data, Clock::time_point now)
{
    const Answer refused{invalidParameter, std::nullopt, false};
    switch (id)
    {
    case 0x0172: // GPS time update: selector 1, field 1 the week or 2 the seconds of the week, uint32
    {
        if (data.size() != 6 || data[0] != writeSelector)
            return refused;
        const std::uint32_t value = u32At(data, 2);
        if (data[1] == 1)
            m_clock.setGpsWeek(value, now);
        else if (data[1] == 2 && value < DeviceClock::secondsPerWeek)
            m_clock.setGpsSecondsOfWeek(value, now);
        else
            return refused;
        return {};
    }
    case 0x0C39: // capture gyro bias: sampling time in ms, no selector; the found bias becomes the gyro bias
    {
        if (data.size() != 2 || u16At(data, 0) == 0)
            return refused;
        m_current[0x0C38][-1] = capturedGyroBias;
        return Answer{0, GyxField{0x9B, capturedGyroBias}};
    }
    case 0x0D16: // external GNSS update: 70 bytes, no selector
        return data.size() == 70 ? Answer{} : refused;
    case 0x0D27: // magnetometer auto-calibration capture: selector 1 only
        return data == Bytes{writeSelector} ? Answer{} : refused;
    case 0x0F01: // RTK status flags: no payload
    {
        if (!data.empty())
            return refused;
        Bytes word;
        putU32(word, m_options.rtkStatus);
        return Answer{0, GyxField{0x81, word}};
    }
    case 0x1102: // displacement output rate: read only
    {
        if (data != Bytes{readSelector})
            return refused;
        Bytes rate;
        putU32(rate, m_options.outputRate);
        return Answer{0, GyxField{0x82, rate}};
    }
    case 0x1104: // device time: selector 1, nanoseconds since 1970
        if (data.size() != 9 || data[0] != writeSelector)
            return refused;
        m_clock.setUnixNanoseconds(u64At(data, 1), now);
        return {};
    case 0x7F10: // communication mode: read 02 00, write 01 mode
        if (data == Bytes{readSelector, 0})
            return Answer{0, GyxField{0x90, Bytes{m_mode}}};
        if (data.size() != 2 || data[0] != writeSelector || data[1] < lowestMode || data[1] > highestMode)
            return refused;
        m_mode = data[1];
        return {};
    default:
        return refused;
    }
}

} // namespace devsim
