#include "tools/devsim/InertialSettingsSurface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace devsim
{

namespace
{

constexpr std::uint8_t writeSelector = 1;
constexpr std::uint8_t readSelector = 2;
constexpr std::uint8_t refused = InertialSettings::invalidParameter;

Bytes floats(std::initializer_list<float> values)
{
    Bytes out;
    for (float value : values)
        putFloat(out, value);
    return out;
}

Bytes doubles(std::initializer_list<double> values)
{
    Bytes out;
    for (double value : values)
        putDouble(out, value);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes word(std::uint16_t value)
{
    Bytes out;
    putU16(out, value);
    return out;
}

bool isFlag(std::uint8_t byte)
{
    return byte <= 1;
}

} // namespace

// One stored setting.
struct InertialSettingsSurface::Rule
{
    std::uint16_t id;
    std::uint8_t replyDescriptor;
    std::size_t length;         // of a write after the selector
    std::size_t keyBytes;       // the first bytes of a write and of a read name the instance
    std::size_t readBytes;      // parameters of a read (at least the key)
    std::vector<Bytes> factory; // per instance, each beginning with its key
    std::vector<Bytes> second;  // the second set of starting values
    std::size_t replyBytes = 0; // what a read returns of the stored value (0: all of it)
    bool (*valid)(const Bytes& value) = nullptr;
};

namespace
{

using Rule = InertialSettingsSurface::Rule;

const Bytes identityDcm = floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
const Bytes turnedDcm = floats({0, 1, 0, -1, 0, 0, 0, 0, 1});

std::vector<Bytes> keyed(const std::vector<Bytes>& keys, const Bytes& tail)
{
    std::vector<Bytes> all;
    for (const Bytes& key : keys)
        all.push_back(join({key, tail}));
    return all;
}

std::vector<Bytes> words(std::initializer_list<std::uint16_t> values)
{
    std::vector<Bytes> out;
    for (std::uint16_t value : values)
        out.push_back(word(value));
    return out;
}

// Fields a low-pass filter can sit on: scaled accelerometer, gyroscope, magnetometer, pressure, and the
// filter's linear acceleration, angular rate and compensated acceleration.
const std::vector<Bytes> filterFields = words({0x8004, 0x8005, 0x8006, 0x8017, 0x820D, 0x820E, 0x821C});
const std::vector<Bytes> aidingSources = words({0, 1, 2, 3, 4, 5, 6, 7, 8});
const std::vector<Bytes> receivers{{1}, {2}};

std::vector<Bytes> frames(unsigned count, const Bytes& tail)
{
    std::vector<Bytes> all;
    for (unsigned frame = 1; frame <= count; ++frame)
        all.push_back(join({Bytes{static_cast<std::uint8_t>(frame)}, tail}));
    return all;
}

std::vector<Rule> buildRules(unsigned aidingFrames)
{
    // Frame id, format, tracking, translation, four rotation floats.
    const Bytes frameFactory = join({Bytes{2, 0}, floats({0, 0, 0, 1, 0, 0, 0})});
    const Bytes frameSecond = join({Bytes{2, 1}, floats({0.5f, -0.25f, 1, 0.5f, 0.5f, 0.5f, 0.5f})});
    return {
        // GNSS: assisted fix (flag, flags byte; read back the flag), PPS source.
        {0x0C23, 0xA2, 2, 0, 0, {Bytes{0, 0xFF}}, {Bytes{1, 0xFF}}, 1, [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0C28, 0xA8, 1, 0, 0, {Bytes{1}}, {Bytes{2}}, 0, [](const Bytes& v) { return v[0] <= 4; }},
        // Sensor-to-vehicle transformation: Euler angles, quaternion, matrix.
        {0x0C31, 0xB1, 12, 0, 0, {floats({0, 0, 0})}, {floats({0.1f, 0.2f, 0.3f})}},
        {0x0C32, 0xB2, 16, 0, 0, {floats({1, 0, 0, 0})}, {floats({0.5f, 0.5f, 0.5f, 0.5f})}},
        {0x0C33, 0xB3, 36, 0, 0, {identityDcm}, {turnedDcm}},
        // Anti-aliasing filter per field: field, apply, manual, cutoff.
        {0x0C54, 0xD4, 8, 2, 2, keyed(filterFields, join({Bytes{1, 0}, floats({0})})),
         keyed(filterFields, join({Bytes{1, 1}, floats({25})})), 0,
         [](const Bytes& v) { return isFlag(v[2]) && isFlag(v[3]); }},
        // Mounting: rotation, offset, antenna offset.
        {0x0D11, 0x81, 12, 0, 0, {floats({0, 0, 0})}, {floats({0, 0, 1.5f})}},
        {0x0D12, 0x82, 12, 0, 0, {floats({0, 0, 0})}, {floats({0.1f, 0, -0.2f})}},
        {0x0D13, 0x83, 12, 0, 0, {floats({0, 0, 0})}, {floats({0.5f, 0.25f, -1})}},
        // Auto-initialisation, zero-velocity and zero-angular-rate updates, altitude and pitch/roll aiding.
        {0x0D19, 0x88, 1, 0, 0, {Bytes{1}}, {Bytes{0}}, 0, [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0D1E,
         0x8D,
         5,
         0,
         0,
         {join({Bytes{0}, floats({0.1f})})},
         {join({Bytes{1}, floats({0.3f})})},
         0,
         [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0D20,
         0x8E,
         5,
         0,
         0,
         {join({Bytes{0}, floats({0.05f})})},
         {join({Bytes{1}, floats({0.02f})})},
         0,
         [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0D47, 0xB7, 1, 0, 0, {Bytes{0}}, {Bytes{1}}, 0, [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0D4B, 0xBB, 1, 0, 0, {Bytes{0}}, {Bytes{1}}, 0, [](const Bytes& v) { return isFlag(v[0]); }},
        // Sensor-to-vehicle rotation as a matrix and a quaternion.
        {0x0D4E, 0xBE, 36, 0, 0, {identityDcm}, {turnedDcm}},
        {0x0D4F, 0xBF, 16, 0, 0, {floats({1, 0, 0, 0})}, {floats({0.5f, 0.5f, 0.5f, 0.5f})}},
        // Aiding measurement enable per source (uint16), adaptive filter options (level, time limit).
        {0x0D50, 0xD0, 3, 2, 2, keyed(aidingSources, {1}), keyed(aidingSources, {0}), 0,
         [](const Bytes& v) { return isFlag(v[2]); }},
        {0x0D53,
         0xD3,
         3,
         0,
         0,
         {join({Bytes{2}, word(15)})},
         {join({Bytes{1}, word(30)})},
         0,
         [](const Bytes& v) { return v[0] <= 3; }},
        // Offsets per receiver, relative position reference, lever arm, speed-measurement offset.
        {0x0D54, 0xD4, 13, 1, 1, keyed(receivers, floats({0, 0, 0})), keyed(receivers, floats({1, -0.5f, 0.25f}))},
        {0x0D55,
         0xD5,
         26,
         0,
         0,
         {join({Bytes{0, 2}, doubles({0, 0, 0})})},
         {join({Bytes{1, 1}, doubles({-1000, 2000.5, 30})})},
         0,
         [](const Bytes& v) { return isFlag(v[0]) && v[1] >= 1 && v[1] <= 3; }},
        {0x0D56, 0xD6, 13, 1, 1, {join({Bytes{1}, floats({0, 0, 0})})}, {join({Bytes{1}, floats({0.2f, 0, 0.1f})})}},
        {0x0D61, 0xE1, 13, 1, 1, {join({Bytes{1}, floats({0, 0, 0})})}, {join({Bytes{1}, floats({0, 0.3f, 0})})}},
        // Vertical-gyro and wheeled-vehicle constraints, antenna lever-arm calibration.
        {0x0D62, 0xE2, 1, 0, 0, {Bytes{0}}, {Bytes{1}}, 0, [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0D63, 0xE3, 1, 0, 0, {Bytes{0}}, {Bytes{1}}, 0, [](const Bytes& v) { return isFlag(v[0]); }},
        {0x0D64,
         0xE4,
         5,
         0,
         0,
         {join({Bytes{0}, floats({0.1f})})},
         {join({Bytes{1}, floats({0.4f})})},
         0,
         [](const Bytes& v) { return isFlag(v[0]); }},
        // GNSS signals (four masks, reserved uint32; read back the masks), RTK dongle (enable, three reserved).
        {0x0E02, 0x82, 8, 0, 0, {Bytes{3, 3, 3, 3, 0, 0, 0, 0}}, {Bytes{1, 1, 3, 0, 0, 0, 0, 0}}, 4},
        {0x0E10,
         0x90,
         4,
         0,
         0,
         {Bytes{0, 0, 0, 0}},
         {Bytes{1, 0, 0, 0}},
         1,
         [](const Bytes& v) { return isFlag(v[0]); }},
        // Aiding frames: read with (frame, format), written with the whole frame; aiding echo control.
        {0x1301, 0x81, 31, 1, 2, frames(aidingFrames, frameFactory), frames(aidingFrames, frameSecond), 0,
         [](const Bytes& v) { return (v[1] == 1 || v[1] == 2) && isFlag(v[2]); }},
        {0x131F, 0x9F, 1, 0, 0, {Bytes{0}}, {Bytes{1}}, 0, [](const Bytes& v) { return v[0] <= 2; }},
    };
}

// Filter actions without a selector: reset (0x0D01), initial attitude (three floats), initial heading
// (one float), run (0x0D05); payload lengths.
const std::map<std::uint16_t, std::size_t> filterActions{{0x0D01, 0}, {0x0D02, 12}, {0x0D03, 4}, {0x0D05, 0}};

bool aidingMeasurement(std::uint16_t id)
{
    return id >= 0x1321 && id <= 0x1333;
}

} // namespace

namespace
{

const std::vector<Rule>& rulesFor(unsigned aidingFrames)
{
    // The frame count is fixed for the life of the process.
    static const std::vector<Rule> rules = buildRules(aidingFrames);
    return rules;
}

const Rule* findRule(const std::vector<Rule>& rules, std::uint16_t id)
{
    for (const Rule& rule : rules)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

} // namespace

InertialSettingsSurface::InertialSettingsSurface(const Options& options) : m_options(options)
{
    for (const Rule& rule : rulesFor(options.surface.aidingFrames))
        for (const Bytes& value : options.surface.secondValues ? rule.second : rule.factory)
            m_defaults[rule.id][Bytes(value.begin(), value.begin() + rule.keyBytes)] = value;
    m_current = m_defaults;
    m_startup = m_defaults;
}

void InertialSettingsSurface::dumpSettings(std::vector<std::string>& lines) const
{
    for (const auto& [id, values] : m_current)
        for (const auto& [key, value] : values)
            lines.push_back(settingLine(id, key.empty() ? std::nullopt : std::optional<Bytes>(key), value));
}

bool InertialSettingsSurface::handles(std::uint16_t id) const
{
    return findRule(rulesFor(m_options.surface.aidingFrames), id) != nullptr || filterActions.count(id) > 0 ||
           id == 0x0D21 || aidingMeasurement(id);
}

std::vector<std::uint16_t> InertialSettingsSurface::commandIds() const
{
    std::vector<std::uint16_t> ids{0x0D21, 0x1321, 0x1322, 0x1323, 0x1328, 0x1329, 0x132A, 0x1331, 0x1332, 0x1333};
    for (const auto& action : filterActions)
        ids.push_back(action.first);
    for (const Rule& rule : rulesFor(m_options.surface.aidingFrames))
        ids.push_back(rule.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

InertialSettingsSurface::Answer InertialSettingsSurface::answer(std::uint16_t id, const Bytes& data)
{
    if (const Rule* rule = findRule(rulesFor(m_options.surface.aidingFrames), id))
        return setting(*rule, data);
    if (const auto action = filterActions.find(id); action != filterActions.end())
        return data.size() == action->second ? Answer{} : Answer{refused, std::nullopt, false};
    if (id == 0x0D21) // tare: selector 1, axes in bits 0-2
        return data.size() == 2 && data[0] == writeSelector && data[1] <= 7 ? Answer{}
                                                                            : Answer{refused, std::nullopt, false};
    // Aiding measurements: acknowledged; what they carry is the command log's to show.
    return data.empty() ? Answer{refused, std::nullopt, false} : Answer{};
}

namespace
{

float floatAt(const Bytes& bytes, std::size_t at)
{
    const std::uint32_t word = (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
                               (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    float value = 0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// An aiding frame (id, format, tracking, translation, four rotation floats) with its rotation in the
// format asked for: 1 Euler angles (roll, pitch, yaw, then 0), 2 a quaternion (w, x, y, z).
Bytes aidingFrameAs(const Bytes& stored, std::uint8_t format)
{
    constexpr std::size_t rotationAt = 15;
    if (stored.size() < rotationAt + 16 || stored[1] == format || (format != 1 && format != 2))
        return stored;
    const double a = floatAt(stored, rotationAt), b = floatAt(stored, rotationAt + 4),
                 c = floatAt(stored, rotationAt + 8), d = floatAt(stored, rotationAt + 12);
    std::array<double, 4> rotation{};
    if (format == 2) // from roll a, pitch b, yaw c
    {
        const double cr = std::cos(a / 2), sr = std::sin(a / 2), cp = std::cos(b / 2), sp = std::sin(b / 2),
                     cy = std::cos(c / 2), sy = std::sin(c / 2);
        rotation = {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
                    cr * cp * sy - sr * sp * cy};
    }
    else // from w a, x b, y c, z d
        rotation = {std::atan2(2 * (a * b + c * d), 1 - 2 * (b * b + c * c)),
                    std::asin(std::clamp(2 * (a * c - d * b), -1.0, 1.0)),
                    std::atan2(2 * (a * d + b * c), 1 - 2 * (c * c + d * d)), 0.0};
    Bytes reply(stored.begin(), stored.begin() + rotationAt);
    reply[1] = format;
    for (const double value : rotation)
        putFloat(reply, static_cast<float>(value));
    return reply;
}

} // namespace

bool InertialSettingsSurface::refusedInstance(const Rule& rule, const Bytes& key) const
{
    return rule.id == 0x1301 && !key.empty() && m_options.surface.refusedFrame == key[0];
}

InertialSettingsSurface::Answer InertialSettingsSurface::setting(const Rule& rule, const Bytes& data)
{
    const Answer refusal{refused, std::nullopt, false};
    if (data.empty())
        return refusal;
    const Bytes value(data.begin() + 1, data.end());
    auto& instances = m_current[rule.id];
    switch (data[0])
    {
    case 1: // write
    case 6: // write without ACK/NACK
    {
        if (value.size() != rule.length || (rule.valid && !rule.valid(value)))
            return refusal;
        const Bytes key(value.begin(), value.begin() + rule.keyBytes);
        if ((refusedInstance(rule, key) && !m_options.surface.refusedFrameFormat) || !instances.count(key))
            return refusal;
        instances[key] = value;
        return Answer{0, std::nullopt, data[0] == 6};
    }
    case 2: // read
    {
        if (value.size() != rule.readBytes)
            return refusal;
        const Bytes key(value.begin(), value.begin() + rule.keyBytes);
        const auto stored = instances.find(key);
        const bool formatRefused =
            !m_options.surface.refusedFrameFormat || m_options.surface.refusedFrameFormat == value[1];
        if ((refusedInstance(rule, key) && formatRefused) || stored == instances.end())
            return refusal;
        Bytes reply = stored->second;
        // A frame is answered in the rotation format the read names, whichever was written.
        if (rule.id == 0x1301)
            reply = aidingFrameAs(reply, value[1]);
        if (rule.replyBytes != 0)
            reply.resize(rule.replyBytes);
        return Answer{0, GyxField{rule.replyDescriptor, reply}, false};
    }
    case 3: // save as startup; the parameters (one instance or all) are not told apart
        m_startup[rule.id] = instances;
        return {};
    case 4:
        instances = m_startup[rule.id];
        return {};
    case 5:
        instances = m_defaults[rule.id];
        return {};
    default:
        return refusal;
    }
}

std::chrono::milliseconds InertialSettingsSurface::replyDelay(const Options& options, const GyxPacket& command)
{
    std::chrono::milliseconds delay{0};
    for (const GyxField& field : command.fields)
    {
        const auto id = static_cast<std::uint16_t>((command.descriptorSet << 8) | field.descriptor);
        std::chrono::milliseconds own{0};
        if (id == 0x0C39 && field.data.size() == 2)
            own = std::chrono::milliseconds((field.data[0] << 8) | field.data[1]);
        if (const auto given = options.surface.commandDelayMs.find(id); given != options.surface.commandDelayMs.end())
            own += std::chrono::milliseconds(given->second);
        if (field.data.size() >= 2)
            if (const auto given = options.surface.parameterDelayMs.find({id, field.data[1]});
                given != options.surface.parameterDelayMs.end())
                own += std::chrono::milliseconds(given->second);
        delay = std::max(delay, own);
    }
    return delay;
}

} // namespace devsim
