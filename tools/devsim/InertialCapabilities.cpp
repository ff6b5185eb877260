/*
 * Answers settings and capability commands from values held in memory. answer() picks a handler by
 * command id; the handler checks the payload and returns an Answer that carries a refusal code, a
 * data field, fields to poll or a silent mark. Message formats, sensor ranges and port speeds have
 * a current and a startup copy plus defaults, and the selectors in the commands move values
 * between them. Two callbacks, the base rate and the stream test, decide which data classes and
 * fields exist. The list functions filter the ids they are given by what the options leave out.
 */
#include "tools/devsim/InertialCapabilities.h"

#include "vexa/core/ModelNumbers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace devsim
{

namespace
{

// The selectors are 1 write, 2 read, 3 save as startup, 4 load startup and 5 reset to default;
// message formats add 6, a write marked silent.
constexpr std::uint8_t readSelector = 2;

// Does not check bounds; callers establish the length first.
std::uint16_t u16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t u32At(const Bytes& bytes, std::size_t at)
{
    return (std::uint32_t(u16At(bytes, at)) << 16) | u16At(bytes, at + 2);
}

// Entries from `at` on: n, then n x (descriptor, decimation); none when the count does not fit.
std::optional<InertialCapabilities::Format> formatAt(const Bytes& bytes, std::size_t at)
{
    // The first test protects the read of the count in the second. The length must match exactly:
    // with `at` 2 and a count of 2, the data has to be 9 bytes. A count of 0 is valid and yields
    // an empty format, which is different from no format.
    if (bytes.size() <= at || bytes.size() != at + 1 + 3 * std::size_t(bytes[at]))
        return std::nullopt;
    InertialCapabilities::Format format;
    for (std::size_t i = 0; i < bytes[at]; ++i)
        format.emplace_back(bytes[at + 1 + 3 * i], u16At(bytes, at + 2 + 3 * i));
    return format;
}

// Writes the layout formatAt() reads. The count is a single byte, so a format must stay within 255
// entries.
void putFormat(Bytes& out, const InertialCapabilities::Format& format)
{
    out.push_back(static_cast<std::uint8_t>(format.size()));
    for (const auto& [descriptor, decimation] : format)
    {
        out.push_back(descriptor);
        putU16(out, decimation);
    }
}

// Sensor type -> (range id, range in the sensor's unit); the device has no pressure sensor ranges.
const std::map<std::uint8_t, std::vector<std::pair<std::uint8_t, float>>> sensorRanges{
    {1, {{1, 2.0f}, {2, 4.0f}, {3, 8.0f}}},        // accelerometer, g
    {2, {{1, 250.0f}, {2, 500.0f}, {3, 1000.0f}}}, // gyroscope, degrees per second
    {3, {{1, 8.0f}}},                              // magnetometer, gauss
};

// Receiver id, the data class that carries its data, and its description ("module, firmware").
struct Receiver
{
    std::uint8_t id;
    std::uint8_t dataClass;
    const char* description;
};
constexpr std::array<Receiver, 2> receivers{{{1, 0x91, "SIMRX-A1, 1.32 HPG"}, {2, 0x92, "SIMRX-B2, 2.01 ROV"}}};
constexpr std::size_t receiverTextLength = 32;

// Event support per query (1 triggers, 2 actions): the most instances, then (type, how many).
struct EventSupport
{
    std::uint8_t query;
    std::uint8_t maxInstances;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> types;
};
// The counts per type may add up to more than the total: triggers offer 4, 4 and 2 but at most 6
// instances at once.
const std::vector<EventSupport> eventSupportTable{{1, 6, {{1, 4}, {2, 4}, {3, 2}}}, {2, 6, {{1, 4}, {2, 2}}}};

// A port speed write with a rate outside this list is refused.
constexpr std::array<std::uint32_t, 7> baudRates{9600, 19200, 38400, 57600, 115200, 230400, 921600};

// The ports of a model, each as its port byte (type x 16 + number: SPECIAL 0, UART 1, USB 2). USB ports
// have no baud rate, so they are left out here.
std::vector<std::uint8_t> serialPortsOf(const std::string& modelNumber)
{
    using namespace vexa::GyxModels;
    // The first four characters give the base number. Text that does not start with a number
    // becomes 0 and takes the default, a single port. In the lists, 0x12 stands for UART 2.
    const int base = std::atoi(modelNumber.substr(0, 4).c_str());
    switch (base)
    {
    case node_opx_ey7:
        return {0x01, 0x02};
    case node_opx_pw7_ahrs:
    case node_opx_pw7_ar:
    case node_opx_jp7_ahrs:
    case node_opx_jp7_ar:
        return {0x01, 0x11};
    case node_opx_jp7_ins:
        return {0x01, 0x11, 0x12};
    case node_opx_pw7_ins:
    case node_opx_pw7_gnss_ins:
        return {0x01, 0x11, 0x12, 0x13};
    default:
        return {0x01};
    }
}

// The newer commands and the ones this class answers.
constexpr std::array<std::uint16_t, 20> commands{0x0104, 0x0107, 0x0109, 0x0C01, 0x0C02, 0x0C03, 0x0C06,
                                                 0x0C07, 0x0C08, 0x0C09, 0x0C0A, 0x0C0B, 0x0C0D, 0x0C0E,
                                                 0x0C0F, 0x0C10, 0x0C2A, 0x0C52, 0x0C53, 0x0E01};

// The older per-class commands and the newer command that does their work for every class. Two lists
// cannot hold every descriptor, so an older command is listed only by a device without its newer one:
// the library uses the older ones only then.
constexpr std::pair<std::uint16_t, std::uint16_t> replacedBy[] = {
    {0x0C01, 0x0C0D}, {0x0C02, 0x0C0D}, {0x0C03, 0x0C0D}, {0x0C06, 0x0C0E}, {0x0C07, 0x0C0E},
    {0x0C0B, 0x0C0E}, {0x0C08, 0x0C0F}, {0x0C09, 0x0C0F}, {0x0C0A, 0x0C0F}};

// What "Apply Support Message Format" (0x0C10) writes: the fields a support engineer asks for, per class.
const std::map<std::uint8_t, InertialCapabilities::Format> supportFormats{
    {0x80, {{0x04, 5}, {0x05, 5}, {0x06, 5}, {0x12, 5}}},
    {0x81, {{0x03, 4}, {0x09, 4}}},
    {0x82, {{0x10, 50}, {0x11, 50}, {0x05, 50}}}};

// A descriptor list field holds at most this many: with the acknowledgement before it, the reply's
// payload stays within 255 bytes.
constexpr std::size_t maxDescriptors = (255 - 4 - 2) / 2;

using Answer = InertialCapabilities::Answer;

// Bad lengths, unknown classes and unoffered values share this one code, so a client cannot tell
// them apart.
Answer refused()
{
    Answer answer;
    answer.code = InertialCapabilities::invalidParameter;
    return answer;
}

Answer withData(GyxField field)
{
    Answer answer;
    answer.data = std::move(field);
    return answer;
}

// The high byte is the descriptor set: 0x8004 is a data field, 0x0C0F a command.
bool isDataField(std::uint16_t descriptor)
{
    return (descriptor >> 8) >= 0x80;
}

} // namespace

InertialCapabilities::InertialCapabilities(const Options& options, BaseRate baseRate, Streams streams)
    : m_options(options), m_baseRate(std::move(baseRate)), m_streams(std::move(streams))
{
    m_defaultFormats[0x80] = {{0x04, 10}, {0x05, 10}, {0x12, 10}};
    m_defaultFormats[0x81] = {{0x09, 4}};
    m_defaultFormats[0x82] = {{0x11, 50}, {0x05, 50}};
    // All copies start equal, so loading the startup settings before any save gives the defaults.
    m_formats = m_startupFormats = m_defaultFormats;
    for (const auto& [type, ranges] : sensorRanges)
        m_ranges[type] = ranges.front().first;
    m_startupRanges = m_ranges;
    // The keys entered here also define which ports exist: portSpeed() refuses a port that is not
    // in m_speeds.
    for (std::uint8_t port : serialPortsOf(options.modelNumber))
        m_speeds[port] = 115200;
    m_startupSpeeds = m_speeds;
}

bool InertialCapabilities::handles(std::uint16_t id) const
{
    // Looks at the fixed table alone; whether this device lacks the command is a separate question
    // for absent().
    return std::find(commands.begin(), commands.end(), id) != commands.end();
}

bool InertialCapabilities::absent(std::uint16_t id) const
{
    // An id is missing when it is named in `without` or when its set is outside a non-empty set
    // list. With sets 0x01, 0x11 and 0x90, the command 0x0C0F is absent because of its high byte
    // 0x0C.
    const auto descriptorSet = static_cast<std::uint8_t>(id >> 8);
    return m_options.without.count(id) > 0 ||
           (!m_options.descriptorSets.empty() && m_options.descriptorSets.count(descriptorSet) == 0);
}

std::vector<std::uint16_t> InertialCapabilities::commandIds() const
{
    return {commands.begin(), commands.end()};
}

std::vector<std::uint16_t> InertialCapabilities::listed(const std::vector<std::uint16_t>& all) const
{
    // An older command is hidden while its successor is both in `all` and present. If 0x0C0F is
    // left out by the options, 0x0C08, 0x0C09 and 0x0C0A appear again.
    const auto replaced = [&](std::uint16_t id)
    {
        for (const auto& [older, newer] : replacedBy)
            if (older == id && std::find(all.begin(), all.end(), newer) != all.end() && !absent(newer))
                return true;
        return false;
    };
    std::vector<std::uint16_t> ids;
    // Two passes put commands ahead of data fields while keeping the order of `all` inside both
    // groups, so commands fill the first list before fields do.
    for (bool fields : {false, true})
        for (std::uint16_t id : all)
            if (!absent(id) && !replaced(id) && isDataField(id) == fields)
                ids.push_back(id);
    return ids;
}

GyxField InertialCapabilities::descriptorList(const std::vector<std::uint16_t>& all) const
{
    // Carries the first 124 ids. extendedDescriptorList() continues from there, so both need the
    // same `all` for the parts to join without a gap.
    const std::vector<std::uint16_t> ids = listed(all);
    Bytes out;
    for (std::size_t i = 0; i < std::min(ids.size(), maxDescriptors); ++i)
        putU16(out, ids[i]);
    return GyxField{0x82, out};
}

GyxField InertialCapabilities::extendedDescriptorList(const std::vector<std::uint16_t>& all) const
{
    const std::vector<std::uint16_t> ids = listed(all);
    Bytes out;
    // With 130 ids this field holds the last 6; with 124 or fewer it is empty. Ids beyond 248 are
    // not sent.
    for (std::size_t i = maxDescriptors; i < std::min(ids.size(), 2 * maxDescriptors); ++i)
        putU16(out, ids[i]);
    return GyxField{0x86, out};
}

std::uint16_t InertialCapabilities::baseRate(std::uint8_t dataClass) const
{
    // A rate forced by the options changes what is reported. Checks for whether a class can be
    // formatted or polled ask m_baseRate directly and ignore it.
    const auto forced = m_options.baseRates.find(dataClass);
    return forced != m_options.baseRates.end() ? forced->second : m_baseRate(dataClass);
}

InertialCapabilities::Format InertialCapabilities::format(std::uint8_t dataClass) const
{
    const auto found = m_formats.find(dataClass);
    return found == m_formats.end() ? Format{} : found->second;
}

const Bytes* InertialCapabilities::storedFormat(std::uint8_t dataClass) const
{
    const auto found = m_formats.find(dataClass);
    if (found == m_formats.end())
        return nullptr;
    // The returned pointer refers to a buffer kept per class, and the next call for that class
    // rewrites its contents. The bytes are the class, the count and the entries.
    Bytes& stored = m_storedFormats[dataClass];
    stored.assign(1, dataClass);
    putFormat(stored, found->second);
    return &stored;
}

void InertialCapabilities::adoptDefaultFormat(std::uint8_t dataClass, const Format& format)
{
    // A class that already has a default keeps it. Otherwise the current and startup formats are
    // replaced too, so for such a class this has to run before setPowerOnFormat(), whose format
    // would be lost.
    if (m_defaultFormats.count(dataClass))
        return;
    m_defaultFormats[dataClass] = format;
    m_formats[dataClass] = format;
    m_startupFormats[dataClass] = format;
}

void InertialCapabilities::setPowerOnFormat(std::uint8_t dataClass, const Format& format)
{
    // The empty case needs its own test because validFormat() accepts an empty format.
    if (format.empty() || !validFormat(dataClass, format))
        throw std::invalid_argument("--stream names a field its class cannot stream");
    // The default is left alone, so a reset brings back the device's own format and not this one.
    m_formats[dataClass] = format;
    m_startupFormats[dataClass] = format;
}

void InertialCapabilities::dumpSettings(std::vector<std::string>& lines) const
{
    // Dumps the current values, not the saved ones, keyed by class, sensor type or port. The key
    // is repeated as the first byte of the value.
    for (const auto& [dataClass, format] : m_formats)
        if (const Bytes* stored = storedFormat(dataClass))
            lines.push_back(settingLine(0x0C0F, Bytes{dataClass}, *stored));
    for (const auto& [type, range] : m_ranges)
        lines.push_back(settingLine(0x0C52, Bytes{type}, Bytes{type, range}));
    for (const auto& [port, speed] : m_speeds)
    {
        Bytes value{port};
        putU32(value, speed);
        lines.push_back(settingLine(0x0109, Bytes{port}, value));
    }
}

void InertialCapabilities::saveStartup()
{
    m_startupFormats = m_formats;
    m_startupRanges = m_ranges;
    m_startupSpeeds = m_speeds;
}

void InertialCapabilities::loadStartup()
{
    // Replaces the whole map, so a class whose format was written but not saved loses its entry.
    m_formats = m_startupFormats;
    m_ranges = m_startupRanges;
    m_speeds = m_startupSpeeds;
}

void InertialCapabilities::loadDefaults()
{
    // Changes the current values alone; the startup copy survives and can still be loaded
    // afterwards.
    m_formats = m_defaultFormats;
    for (const auto& [type, ranges] : sensorRanges)
        m_ranges[type] = ranges.front().first;
    for (auto& [port, speed] : m_speeds)
        speed = 115200;
}

InertialCapabilities::Answer InertialCapabilities::answer(std::uint16_t id, const Bytes& data)
{
    switch (id)
    {
    case 0x0C06:
        return baseRateAnswer(0x80, 0x83);
    case 0x0C07:
        return baseRateAnswer(0x81, 0x84);
    case 0x0C0B:
        return baseRateAnswer(0x82, 0x8A);
    case 0x0C0E: // class
    {
        // A base rate of 0 means the class is unknown, unless the options force that very value,
        // in which case 0 is reported.
        if (data.size() != 1 || (baseRate(data[0]) == 0 && !m_options.baseRates.count(data[0])))
            return refused();
        Bytes out{data[0]};
        putU16(out, baseRate(data[0]));
        return withData(GyxField{0x8E, out});
    }
    case 0x0C08:
    case 0x0C09:
    case 0x0C0A:
    {
        // The class and the reply descriptor are the same number here: 0x0C09 gives 0x81 for both.
        const auto dataClass = static_cast<std::uint8_t>(0x80 + (id - 0x0C08));
        return messageFormat(dataClass, static_cast<std::uint8_t>(0x80 + (id - 0x0C08)), data);
    }
    case 0x0C0F:
        return messageFormat(std::nullopt, 0x8F, data);
    case 0x0C10:
        return supportFormat(data);
    case 0x0C01:
    case 0x0C02:
    case 0x0C03: // 00, n, n x (descriptor, 00 00)
    {
        // The size is tested before data[1] is read. Two descriptors need 8 bytes and sit at
        // offsets 2 and 5; the two bytes after a descriptor are skipped.
        if (data.size() < 2 || data[0] != 0 || data.size() != 2 + 3 * std::size_t(data[1]))
            return refused();
        std::vector<std::uint8_t> descriptors;
        for (std::size_t i = 0; i < data[1]; ++i)
            descriptors.push_back(data[2 + 3 * i]);
        return poll(static_cast<std::uint8_t>(0x80 + (id - 0x0C01)), descriptors);
    }
    case 0x0C0D: // class, 00, n, n descriptors
        // The newer form has no filler after the descriptors, so two of them make 5 bytes.
        if (data.size() < 3 || data.size() != 3 + std::size_t(data[2]))
            return refused();
        return poll(data[0], std::vector<std::uint8_t>(data.begin() + 3, data.end()));
    case 0x0C52:
        return sensorRange(data);
    case 0x0C53:
        return supportedRanges(data);
    case 0x0E01:
        return gnssReceivers();
    case 0x0C2A:
        return eventSupport(data);
    case 0x0109:
        return portSpeed(data);
    default:
        return refused();
    }
}

InertialCapabilities::Answer InertialCapabilities::supportFormat(const Bytes& data)
{
    // No selector: two reserved zero bytes.
    if (data != Bytes{0, 0})
        return refused();
    for (const auto& [dataClass, support] : supportFormats)
    {
        // Classes the device does not have are passed over without failing the command.
        if (m_baseRate(dataClass) == 0)
            continue;
        Format format = support;
        // Fields this device cannot stream are removed, where an ordinary write would be refused
        // for them. The result changes the current format alone, so it needs a save to become the
        // startup format.
        std::erase_if(format, [&](const auto& entry)
                      { return !m_streams(static_cast<std::uint16_t>((dataClass << 8) | entry.first)); });
        m_formats[dataClass] = format;
    }
    return {};
}

InertialCapabilities::Answer InertialCapabilities::baseRateAnswer(std::uint8_t dataClass,
                                                                  std::uint8_t replyDescriptor) const
{
    Bytes out;
    putU16(out, baseRate(dataClass));
    return withData(GyxField{replyDescriptor, out});
}

bool InertialCapabilities::validFormat(std::uint8_t dataClass, const Format& format) const
{
    // An empty format passes, which lets a client clear a class by writing a count of 0.
    // Decimations are not examined.
    return std::all_of(format.begin(), format.end(),
                       [&](const auto& entry)
                       { return m_streams(static_cast<std::uint16_t>((dataClass << 8) | entry.first)); });
}

// The older commands carry their class in the command, the newer one after the selector.
InertialCapabilities::Answer InertialCapabilities::messageFormat(std::optional<std::uint8_t> fixedClass,
                                                                 std::uint8_t replyDescriptor, const Bytes& data)
{
    if (data.empty())
        return refused();
    // `at` marks where the part after selector and class begins: 1 when the command implies the
    // class, 2 when the class is in the data.
    const std::uint8_t selector = data[0];
    std::size_t at = 1;
    std::uint8_t dataClass = 0;
    if (fixedClass)
        dataClass = *fixedClass;
    else
    {
        if (data.size() == 1 && selector >= 3 && selector <= 5) // save, load or reset every class
        {
            // Calls itself with a two-byte payload per existing class, which cannot enter this
            // branch again. The counter is wider than a byte because a byte could not pass 0xFF
            // and the loop would not end.
            for (unsigned each = 0x80; each <= 0xFF; ++each)
                if (m_baseRate(static_cast<std::uint8_t>(each)) != 0)
                    messageFormat(fixedClass, replyDescriptor, Bytes{selector, static_cast<std::uint8_t>(each)});
            return {};
        }
        if (data.size() < 2)
            return refused();
        dataClass = data[at++];
    }
    if (m_baseRate(dataClass) == 0)
        return refused();

    switch (selector)
    {
    case 1:
    case 6:
    {
        const auto format = formatAt(data, at);
        // One field that cannot be streamed refuses the whole write, and the previous format stays
        // in place.
        if (!format || !validFormat(dataClass, *format))
            return refused();
        m_formats[dataClass] = *format;
        {
            Answer written;
            written.silent = selector == 6;
            return written;
        }
    }
    case readSelector:
    {
        // The older read carries a zero byte after the selector.
        if (data.size() != at + (fixedClass ? 1u : 0u))
            return refused();
        Bytes out;
        // The older reply omits the class, since its descriptor already implies it.
        if (!fixedClass)
            out.push_back(dataClass);
        putFormat(out, format(dataClass));
        return withData(GyxField{replyDescriptor, out});
    }
    case 3:
        m_startupFormats[dataClass] = format(dataClass);
        return {};
    case 4:
        // A class with nothing saved gets an empty format here, because the lookup creates the
        // missing entry; the reset below behaves the same way.
        m_formats[dataClass] = m_startupFormats[dataClass];
        return {};
    case 5:
        m_formats[dataClass] = m_defaultFormats[dataClass];
        return {};
    default:
        return refused();
    }
}

InertialCapabilities::Answer InertialCapabilities::poll(std::uint8_t dataClass,
                                                        std::vector<std::uint8_t> descriptors) const
{
    // A poll leaves the stored formats untouched. If none of the requested fields can be carried,
    // it is still accepted, with an empty field list.
    if (m_baseRate(dataClass) == 0)
        return refused();
    // Fields the class cannot carry are left out of the packet.
    std::erase_if(descriptors, [&](std::uint8_t descriptor)
                  { return !m_streams(static_cast<std::uint16_t>((dataClass << 8) | descriptor)); });
    Answer answer;
    answer.poll.emplace(dataClass, std::move(descriptors));
    return answer;
}

// Selector, sensor type, then with a write the range id.
InertialCapabilities::Answer InertialCapabilities::sensorRange(const Bytes& data)
{
    if (data.size() == 1 && data[0] >= 3 && data[0] <= 5) // save, load or reset every sensor
    {
        // The two-byte payload passes the single-byte test above, so the nested call handles one
        // sensor and returns.
        for (const auto& [type, ranges] : sensorRanges)
            sensorRange(Bytes{data[0], type});
        return {};
    }
    if (data.size() < 2 || !sensorRanges.count(data[1]))
        return refused();
    const std::uint8_t type = data[1];
    switch (data[0])
    {
    case 1:
    {
        const auto& offered = sensorRanges.at(type);
        // The range id must be one this sensor offers: the gyroscope takes 3 for 1000 degrees per
        // second, while 4 is refused. The size test comes first because data[2] is read after it.
        if (data.size() != 3 ||
            std::none_of(offered.begin(), offered.end(), [&](const auto& range) { return range.first == data[2]; }))
            return refused();
        m_ranges[type] = data[2];
        return {};
    }
    case readSelector:
        return withData(GyxField{0xD2, Bytes{type, m_ranges[type]}});
    case 3:
        m_startupRanges[type] = m_ranges[type];
        return {};
    case 4:
        m_ranges[type] = m_startupRanges[type];
        return {};
    case 5:
        m_ranges[type] = sensorRanges.at(type).front().first;
        return {};
    default:
        return refused();
    }
}

// Sensor type; the reply: type, count, count x (range id, range).
InertialCapabilities::Answer InertialCapabilities::supportedRanges(const Bytes& data) const
{
    if (data.size() != 1 || !sensorRanges.count(data[0]))
        return refused();
    const auto& ranges = sensorRanges.at(data[0]);
    // The count is the full one even when the options shorten the reply. For the accelerometer
    // that is 2 + 3 x 5 = 17 bytes, or 12 with one range held back while the count still says 3.
    Bytes out{data[0], static_cast<std::uint8_t>(ranges.size())};
    // A damaged reply: one range fewer than the count says.
    const std::size_t sent = m_options.shortRanges == data[0] ? ranges.size() - 1 : ranges.size();
    for (std::size_t i = 0; i < sent; ++i)
    {
        out.push_back(ranges[i].first);
        putFloat(out, ranges[i].second);
    }
    return withData(GyxField{0xD3, out});
}

// Count, then per receiver: id, data class, a 32-byte description padded with zeros.
InertialCapabilities::Answer InertialCapabilities::gnssReceivers() const
{
    // A configured number above the table's two receivers is cut to two, which makes a reply of 1
    // + 2 x 34 = 69 bytes.
    const std::size_t count = std::min<std::size_t>(m_options.gnssReceivers, receivers.size());
    Bytes out{static_cast<std::uint8_t>(count)};
    for (std::size_t i = 0; i < count; ++i)
    {
        out.push_back(receivers[i].id);
        out.push_back(receivers[i].dataClass);
        std::string text = receivers[i].description;
        // Gives a fixed width: the 18 characters of the first description are followed by 14
        // zeros.
        text.resize(receiverTextLength, '\0');
        out.insert(out.end(), text.begin(), text.end());
    }
    return withData(GyxField{0x81, out});
}

// Query; the reply: query, most instances, n, n x (type, count).
InertialCapabilities::Answer InertialCapabilities::eventSupport(const Bytes& data) const
{
    if (data.size() != 1)
        return refused();
    for (const EventSupport& support : eventSupportTable)
        if (support.query == data[0])
        {
            // Query 1 is answered with 01 06 03, then 01 04, 02 04 and 03 02.
            Bytes out{support.query, support.maxInstances, static_cast<std::uint8_t>(support.types.size())};
            for (const auto& [type, count] : support.types)
                out.insert(out.end(), {type, count});
            return withData(GyxField{0xB4, out});
        }
    return refused();
}

// Selector, port, then with a write the baud rate; the reply: port, baud rate.
InertialCapabilities::Answer InertialCapabilities::portSpeed(const Bytes& data)
{
    if (data.size() == 1 && data[0] >= 3 && data[0] <= 5) // save, load or reset every port
    {
        // The nested calls assign to ports that already exist in m_speeds, so the map being walked
        // gains no entries.
        for (auto& [port, speed] : m_speeds)
            portSpeed(Bytes{data[0], port});
        return {};
    }
    if (data.size() < 2 || !m_speeds.count(data[1]))
        return refused();
    const std::uint8_t port = data[1];
    switch (data[0])
    {
    case 1:
        // Six bytes are selector, port and a four-byte rate, high byte first: 00 01 C2 00 is
        // 115200. The size test has to precede u32At(), which does not check bounds.
        if (data.size() != 6 || std::count(baudRates.begin(), baudRates.end(), u32At(data, 2)) == 0)
            return refused();
        m_speeds[port] = u32At(data, 2);
        return {};
    case readSelector:
    {
        Bytes out{port};
        putU32(out, m_speeds[port]);
        return withData(GyxField{0x89, out});
    }
    case 3:
        // Saves this port alone; saveStartup() copies the whole map.
        m_startupSpeeds[port] = m_speeds[port];
        return {};
    case 4:
        m_speeds[port] = m_startupSpeeds[port];
        return {};
    case 5:
        m_speeds[port] = 115200;
        return {};
    default:
        return refused();
    }
}

} // namespace devsim
