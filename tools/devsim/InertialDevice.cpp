#include "tools/devsim/InertialDevice.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace devsim
{

namespace
{

// Settings the device stores: written with selector 1, read back with 2, saved (3), loaded (4) and reset (5).
// Keyed settings hold one value per first parameter byte (a data class, a pin, an event id).
struct SettingRule
{
    std::uint16_t id;
    std::uint8_t replyDescriptor;
    bool keyed;
    bool readWriteOnly; // accepts selectors 1 and 2 only
};

constexpr std::uint8_t defaultReply = 0; // reply descriptor follows the command's own descriptor

constexpr SettingRule settingRules[] = {
    {0x0109, defaultReply, false, false}, {0x0C08, 0x80, false, false},         {0x0C09, 0x81, false, false},
    {0x0C0A, 0x82, false, false},         {0x0C0C, defaultReply, false, false}, {0x0C0F, defaultReply, true, false},
    {0x0C11, 0x85, true, false},          {0x0C28, defaultReply, false, false}, {0x0C2B, 0xB5, true, false},
    {0x0C2E, 0xB8, true, false},          {0x0C2F, 0xB9, true, false},          {0x0C31, defaultReply, false, false},
    {0x0C32, defaultReply, false, false}, {0x0C33, defaultReply, false, false}, {0x0C41, defaultReply, true, false},
    {0x0C42, defaultReply, true, true},   {0x0C43, defaultReply, false, false}, {0x0C52, defaultReply, true, false},
    {0x0C54, defaultReply, true, false},  {0x0D4E, 0xBE, false, false},         {0x0D4F, 0xBF, false, false},
    {0x0D50, defaultReply, false, false}, {0x0D53, defaultReply, false, false}, {0x0D54, defaultReply, false, false},
    {0x0D55, defaultReply, false, false}, {0x0D56, defaultReply, true, false},  {0x0D61, defaultReply, false, false},
    {0x0D62, defaultReply, false, false}, {0x0D63, defaultReply, false, false}, {0x0D64, defaultReply, false, false},
    {0x0E02, defaultReply, false, false}, {0x0E10, defaultReply, false, false}, {0x0E20, defaultReply, false, false},
    {0x1301, defaultReply, true, false},  {0x131F, defaultReply, false, false},
};

const SettingRule* findSetting(std::uint16_t id)
{
    for (const SettingRule& rule : settingRules)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

std::uint8_t replyDescriptorOf(const SettingRule& rule)
{
    if (rule.replyDescriptor != defaultReply)
        return rule.replyDescriptor;
    const auto descriptor = static_cast<std::uint8_t>(rule.id & 0xFF);
    return descriptor < 0x70 ? static_cast<std::uint8_t>(descriptor | 0x80) : 0;
}

// Commands answered outside the settings table.
constexpr std::uint16_t fixedCommands[] = {0x0101, 0x0102, 0x0103, 0x0104, 0x0106, 0x0107,
                                           0x017E, 0x0C06, 0x0C07, 0x0C0B, 0x0C0E, 0x0C30};

// Data fields the device can stream.
constexpr std::uint16_t dataFields[] = {0x8004, 0x8005, 0x8006, 0x8012, 0x8103, 0x8105, 0x8109, 0x8205, 0x8211};

// GPS time fields: double time of week, uint16 week, uint16 flags.
bool isTimeField(std::uint8_t dataClass, std::uint8_t descriptor)
{
    const auto id = static_cast<std::uint16_t>((dataClass << 8) | descriptor);
    return id == 0x8012 || id == 0x8109 || id == 0x8211;
}

std::uint8_t streamSelectorOf(std::uint8_t dataClass)
{
    switch (dataClass)
    {
    case 0x80:
        return 1;
    case 0x81:
        return 2;
    case 0x82:
        return 3;
    default:
        return 0;
    }
}

constexpr std::uint8_t dataClasses[] = {0x80, 0x81, 0x82};

Bytes messageFormat(std::initializer_list<std::pair<std::uint8_t, std::uint16_t>> entries)
{
    Bytes out{static_cast<std::uint8_t>(entries.size())};
    for (const auto& [descriptor, decimation] : entries)
    {
        out.push_back(descriptor);
        putU16(out, decimation);
    }
    return out;
}

void putText(Bytes& out, const std::string& text)
{
    std::string field = text.substr(0, 16);
    field.resize(16, ' ');
    out.insert(out.end(), field.begin(), field.end());
}

constexpr std::uint64_t maxCatchUpTicks = 100;

} // namespace

std::uint16_t baseRateOf(std::uint8_t dataClass)
{
    switch (dataClass)
    {
    case 0x80:
        return 1000;
    case 0x81:
        return 4;
    case 0x82:
        return 500;
    default:
        return 0;
    }
}

InertialDevice::InertialDevice(const Options& options) : m_options(options), m_settings(options, Clock::now())
{
    m_defaults[0x0C08][-1] = messageFormat({{0x04, 10}, {0x05, 10}, {0x12, 10}});
    m_defaults[0x0C09][-1] = messageFormat({{0x09, 4}});
    m_defaults[0x0C0A][-1] = messageFormat({{0x11, 50}, {0x05, 50}});
    for (std::uint8_t dataClass : dataClasses)
        m_defaults[0x0C11][streamSelectorOf(dataClass)] = Bytes{streamSelectorOf(dataClass), 0};
    m_current = m_defaults;
    m_startup = m_defaults;
}

std::vector<GyxPacket> InertialDevice::handle(const GyxPacket& command, Clock::time_point now)
{
    GyxPacket reply;
    reply.descriptorSet = command.descriptorSet;
    for (const GyxField& field : command.fields)
    {
        const auto id = static_cast<std::uint16_t>((command.descriptorSet << 8) | field.descriptor);
        Reply answerOf =
            m_settings.reachable(id) ? answer(id, field.data, now) : Reply{unknownCommand, std::nullopt, false};
        if (auto nack = m_options.nack.find(id); nack != m_options.nack.end())
            answerOf = Reply{nack->second, std::nullopt, false};
        if (answerOf.silent)
            continue;
        std::uint8_t echo = field.descriptor;
        if (m_options.wrongEcho.count(id))
            echo = static_cast<std::uint8_t>(echo + 1);
        reply.fields.push_back(GyxField{0xF1, Bytes{echo, answerOf.code}});
        if (answerOf.code == 0 && answerOf.data)
            reply.fields.push_back(*answerOf.data);
    }
    updateStreams(now);
    if (reply.fields.empty())
        return {};
    return {reply};
}

InertialDevice::Reply InertialDevice::answer(std::uint16_t id, const Bytes& data, Clock::time_point now)
{
    switch (id)
    {
    case 0x0101: // ping
        return {};
    case 0x0102: // set to idle
        m_idle = true;
        return {};
    case 0x0106: // resume
        m_idle = false;
        return {};
    case 0x017E: // cycle power: comes back with the startup settings, streaming
        m_current = m_startup;
        m_settings.powerCycle();
        m_idle = false;
        return {};
    case 0x0103:
        return deviceInfo();
    case 0x0104:
        return descriptorList(0x82);
    case 0x0107:
        return Reply{0, GyxField{0x86, {}}, false};
    case 0x0C06:
        return baseRate(0x80, 0x83);
    case 0x0C07:
        return baseRate(0x81, 0x84);
    case 0x0C0B:
        return baseRate(0x82, 0x8A);
    case 0x0C0E:
        if (data.empty() || baseRateOf(data[0]) == 0)
            return Reply{invalidParameter, std::nullopt, false};
        {
            Bytes out{data[0]};
            putU16(out, baseRateOf(data[0]));
            return Reply{0, GyxField{0x8E, out}, false};
        }
    case 0x0C30:
        return startupSettings(data);
    default:
        if (findSetting(id))
            return setting(id, data);
        if (m_settings.handles(id))
        {
            const InertialSettings::Answer settings = m_settings.answer(id, data, now);
            return Reply{settings.code, settings.data, settings.silent};
        }
        return Reply{unknownCommand, std::nullopt, false};
    }
}

InertialDevice::Reply InertialDevice::deviceInfo() const
{
    Bytes out;
    putU16(out, m_options.firmware);
    for (const std::string* text : {&m_options.modelName, &m_options.modelNumber, &m_options.serialNumber,
                                    &m_options.lotNumber, &m_options.deviceOptions})
        putText(out, *text);
    if (m_options.infoBytes)
        out.resize(*m_options.infoBytes, ' ');
    return Reply{0, GyxField{0x81, out}, false};
}

InertialDevice::Reply InertialDevice::descriptorList(std::uint8_t replyDescriptor) const
{
    Bytes out;
    auto list = [&](std::uint16_t id)
    {
        // In another communication mode the device lists its device commands only.
        if (m_settings.communicationMode() == 1 || (id >> 8) == 0x01)
            putU16(out, id);
    };
    for (std::uint16_t id : fixedCommands)
        list(id);
    for (const SettingRule& rule : settingRules)
        list(rule.id);
    for (std::uint16_t id : m_settings.commandIds())
        list(id);
    for (std::uint16_t id : dataFields)
        list(id);
    return Reply{0, GyxField{replyDescriptor, out}, false};
}

InertialDevice::Reply InertialDevice::baseRate(std::uint8_t dataClass, std::uint8_t replyDescriptor) const
{
    Bytes out;
    putU16(out, baseRateOf(dataClass));
    return Reply{0, GyxField{replyDescriptor, out}, false};
}

InertialDevice::Reply InertialDevice::setting(std::uint16_t id, const Bytes& data)
{
    const SettingRule& rule = *findSetting(id);
    if (data.empty())
        return Reply{invalidParameter, std::nullopt, false};
    const std::uint8_t selector = data[0];
    const Bytes parameters(data.begin() + 1, data.end());
    if (rule.readWriteOnly && selector != 1 && selector != 2)
        return Reply{invalidParameter, std::nullopt, false};
    if (rule.keyed && parameters.empty() && (selector == 1 || selector == 2 || selector == 6))
        return Reply{invalidParameter, std::nullopt, false};
    const Key key = rule.keyed && !parameters.empty() ? parameters[0] : -1;

    switch (selector)
    {
    case 1: // write
    case 6: // write without ACK/NACK
        m_current[id][key] = parameters;
        return Reply{0, std::nullopt, selector == 6};
    case 2: // read back
    {
        const auto values = m_current.find(id);
        if (values == m_current.end() || !values->second.count(key))
            return Reply{invalidParameter, std::nullopt, false};
        return Reply{0, GyxField{replyDescriptorOf(rule), values->second.at(key)}, false};
    }
    case 3: // save as startup
        m_startup[id] = m_current[id];
        return {};
    case 4: // load startup
        m_current[id] = m_startup[id];
        return {};
    case 5: // reset to default
        m_current[id] = m_defaults[id];
        return {};
    default:
        return Reply{invalidParameter, std::nullopt, false};
    }
}

InertialDevice::Reply InertialDevice::startupSettings(const Bytes& data)
{
    if (data.empty())
        return Reply{invalidParameter, std::nullopt, false};
    switch (data[0])
    {
    case 3:
        m_startup = m_current;
        m_settings.saveStartup();
        return {};
    case 4:
        m_current = m_startup;
        m_settings.loadStartup();
        return {};
    case 5:
        m_current = m_defaults;
        m_settings.loadDefaults();
        return {};
    default:
        return Reply{invalidParameter, std::nullopt, false};
    }
}

bool InertialDevice::streaming(std::uint8_t dataClass) const
{
    if (m_idle || baseRateOf(dataClass) == 0 || format(dataClass).empty())
        return false;
    const auto stream = m_current.find(0x0C11);
    if (stream == m_current.end())
        return false;
    const auto value = stream->second.find(streamSelectorOf(dataClass));
    return value != stream->second.end() && value->second.size() >= 2 && value->second[1] == 1;
}

std::vector<std::pair<std::uint8_t, std::uint16_t>> InertialDevice::format(std::uint8_t dataClass) const
{
    std::vector<std::pair<std::uint8_t, std::uint16_t>> entries;
    const auto stored = m_current.find(static_cast<std::uint16_t>(0x0C08 + (dataClass - 0x80)));
    if (stored == m_current.end() || !stored->second.count(-1))
        return entries;
    const Bytes& bytes = stored->second.at(-1);
    if (bytes.empty())
        return entries;
    for (std::size_t i = 0; i < bytes[0] && 1 + 3 * i + 2 < bytes.size(); ++i)
    {
        const std::size_t at = 1 + 3 * i;
        const auto decimation = static_cast<std::uint16_t>((bytes[at + 1] << 8) | bytes[at + 2]);
        entries.emplace_back(bytes[at], std::max<std::uint16_t>(decimation, 1));
    }
    return entries;
}

std::uint64_t InertialDevice::tickStep(std::uint8_t dataClass) const
{
    std::uint64_t step = 0;
    for (const auto& entry : format(dataClass))
        step = std::gcd(step, static_cast<std::uint64_t>(entry.second));
    return std::max<std::uint64_t>(step, 1);
}

InertialDevice::Clock::time_point InertialDevice::dueTime(std::uint8_t dataClass, const Stream& stream) const
{
    const auto nanoseconds = stream.tick * 1'000'000'000ull / baseRateOf(dataClass);
    return stream.started + std::chrono::nanoseconds(nanoseconds);
}

void InertialDevice::updateStreams(Clock::time_point now)
{
    for (std::uint8_t dataClass : dataClasses)
    {
        Stream& stream = m_streams[dataClass];
        const bool on = streaming(dataClass);
        if (on && !stream.running)
            stream = Stream{0, now, true};
        else if (!on)
            stream.running = false;
    }
}

std::vector<GyxPacket> InertialDevice::dueData(Clock::time_point now)
{
    updateStreams(now);
    std::vector<GyxPacket> packets;
    for (auto& [dataClass, stream] : m_streams)
    {
        if (!stream.running)
            continue;
        const std::uint64_t step = tickStep(dataClass);
        std::uint64_t emitted = 0;
        while (dueTime(dataClass, stream) <= now)
        {
            if (++emitted > maxCatchUpTicks)
            {
                // Far behind (a stalled reader): keep the device clock but stop sending the backlog.
                const auto behind = std::chrono::duration_cast<std::chrono::nanoseconds>(now - stream.started);
                const auto ticks =
                    static_cast<std::uint64_t>(behind.count()) * baseRateOf(dataClass) / 1'000'000'000ull;
                stream.tick = (ticks / step + 1) * step;
                break;
            }
            GyxPacket packet = dataPacket(dataClass, stream);
            if (!packet.fields.empty())
                packets.push_back(std::move(packet));
            stream.tick += step;
        }
    }
    return packets;
}

std::optional<InertialDevice::Clock::time_point> InertialDevice::nextDataTime() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [dataClass, stream] : m_streams)
        if (stream.running && (!next || dueTime(dataClass, stream) < *next))
            next = dueTime(dataClass, stream);
    return next;
}

GyxPacket InertialDevice::dataPacket(std::uint8_t dataClass, const Stream& stream) const
{
    GyxPacket packet;
    packet.descriptorSet = dataClass;
    for (const auto& [descriptor, decimation] : format(dataClass))
        if (stream.tick % decimation == 0)
            packet.fields.push_back(
                GyxField{descriptor, fieldData(dataClass, descriptor, stream.tick, dueTime(dataClass, stream))});
    return packet;
}

Bytes InertialDevice::fieldData(std::uint8_t dataClass, std::uint8_t descriptor, std::uint64_t tick,
                                Clock::time_point at) const
{
    const double seconds = static_cast<double>(tick) / baseRateOf(dataClass);
    Bytes out;
    if (isTimeField(dataClass, descriptor))
    {
        // The device clock's GPS time (set by 0x0172 and 0x1104).
        const DeviceClock::GpsTime time = m_settings.clock().gpsTime(at);
        putDouble(out, time.secondsOfWeek);
        putU16(out, static_cast<std::uint16_t>(time.week));
        putU16(out, 0x0007); // time of week, week number and PPS valid
        return out;
    }
    putFloat(out, static_cast<float>(std::sin(seconds)));
    putFloat(out, static_cast<float>(std::cos(seconds)));
    putFloat(out, static_cast<float>(descriptor));
    return out;
}

} // namespace devsim
