/*
 * Decides which data classes stream, when each of their packets is due, and what bytes the fields
 * hold. One layout table drives both the choice of fields a class can carry and the payloads.
 * dueData first lets update start or stop the streams from the stored settings, then has
 * dataPacket build a packet for each tick that has come due. streamFieldData fills a field from
 * the device clock or from sine waves, and values fixed by the options are written over the
 * result. Finished packets wait in m_pending until their release time, and nextDataTime reads the
 * same queue and streams to tell when there is work again.
 */
#include "tools/devsim/InertialStreams.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <numeric>

namespace devsim
{

namespace
{

// Payload layouts, written from the protocol's field tables. One letter per value, in wire order:
// B uint8, H uint16, h int16, I uint32, Q uint64, f float, d double, V valid flags (all set), z a zero
// byte. Fields
// whose values follow the device clock are made in clockFieldData instead. Shared fields are listed
// under set 0x80, GNSS fields under set 0x81.
struct FieldLayout
{
    // Class in the high byte, field descriptor in the low byte.
    std::uint16_t id;
    // The string fixes the payload length as well: "dHH" makes 8 + 2 + 2 = 12 bytes. What
    // clockFieldData writes for a row must have the same length, since applyFieldValues finds its
    // offsets from this string.
    const char* values;
};

// A field without a row here cannot be streamed: format drops it and streamFieldData returns no
// bytes for it.
constexpr FieldLayout fieldLayouts[] = {
    // Sensor set 0x80.
    {0x8001, "fff"},
    {0x8002, "fff"},
    {0x8003, "fff"},
    {0x8004, "fff"},
    {0x8005, "fff"},
    {0x8006, "fff"},
    {0x8007, "fff"},
    {0x8008, "fff"},
    {0x8009, "fffffffff"},
    {0x800A, "ffff"},
    {0x800B, "fffffffff"},
    {0x800C, "fff"},
    {0x800E, "I"},
    {0x800F, "BII"},
    {0x8010, "fff"},
    {0x8011, "fff"},
    {0x8012, "dHH"},
    {0x8014, "fff"},
    {0x8016, "f"},
    {0x8017, "f"},
    {0x8018, "H"},
    {0x8040, "ffV"},
    // Shared, every set but the displacement set.
    {0x80D0, "B"},
    {0x80D1, "I"},
    {0x80D2, "I"},
    {0x80D3, "dHH"},
    {0x80D4, "d"},
    {0x80D5, "Q"},
    {0x80D6, "Q"},
    {0x80D7, "QV"},
    {0x80D8, "QV"},
    // GNSS set 0x81 and receiver sets 0x91-0x95.
    {0x8103, "ddddffV"},
    {0x8104, "dddfV"},
    {0x8105, "ffffffffV"},
    {0x8106, "ffffV"},
    {0x8107, "fffffffV"},
    {0x8108, "HBBBBBIV"},
    {0x8109, "dHH"},
    {0x810A, "dddV"},
    {0x810B, "BBHV"},
    {0x810C, "BBHhhHV"},
    {0x810D, "BBBV"},
    {0x810E, "fhhHV"},
    {0x810F, "BfffV"},
    {0x8110, "ddddV"},
    {0x8111, "BV"},
    {0x8112, "dHBBBBV"},
    {0x8113, "BBdHBBBffV"},
    {0x8114, "BBBIV"},
    {0x8120, "BBdHBBffBV"},
    {0x8122, "BBdHHBBBBfBddfffffV"},
    {0x8130, "dHdddfHHV"},
    {0x8131, "dHHIffffIIIIV"},
    {0x8171, "dHddddddddV"},
    {0x8173, "dHdddBV"},
    // Estimation filter set 0x82.
    {0x8201, "dddV"},
    {0x8202, "fffV"},
    {0x8203, "ffffV"},
    {0x8204, "fffffffffV"},
    {0x8205, "fffV"},
    {0x8206, "fffV"},
    {0x8207, "fffV"},
    {0x8208, "fffV"},
    {0x8209, "fffV"},
    {0x820A, "fffV"},
    {0x820B, "fffV"},
    {0x820C, "fffV"},
    {0x820D, "fffV"},
    {0x820E, "fffV"},
    {0x820F, "fV"},
    {0x8210, "HHH"},
    {0x8211, "dHH"},
    {0x8212, "ffffV"},
    {0x8213, "fffV"},
    {0x8214, "ffHV"},
    {0x8215, "fffffV"},
    {0x8216, "fffV"},
    {0x8217, "fffV"},
    {0x8218, "fffV"},
    {0x8219, "fffV"},
    {0x821A, "fffV"},
    {0x821B, "fffV"},
    {0x821C, "fffV"},
    {0x8220, "fffffV"},
    {0x8221, "fV"},
    {0x8225, "fffV"},
    {0x8226, "fffffffffV"},
    {0x8228, "fffV"},
    {0x8229, "fffffffffV"},
    {0x822A, "fffffffffV"},
    {0x822C, "fffV"},
    {0x8230, "fffV"},
    {0x8231, "fffV"},
    {0x8232, "BffV"},
    {0x8233, "BffV"},
    {0x8234, "BfffV"},
    {0x8235, "BfffV"},
    {0x8236, "fffV"},
    {0x8237, "fffV"},
    {0x8240, "dddV"},
    {0x8241, "fffV"},
    {0x8242, "dddV"},
    {0x8243, "BfH"},
    {0x8244, "fH"},
    {0x8246, "fBBB"},
    {0x8247, "fV"},
    {0x8248, "fV"},
    {0x8249, "fffBHV"},
    {0x8250, "Bfffffff"},
    {0x8251, "Bffffff"},
    // Displacement set 0x90.
    {0x9001, "I"},
    {0x9002, "f"},
    {0x9004, "BQ"},
    // System set 0xA0.
    {0xA001, "zzzzzzzzzzzzzzzz"},
    {0xA002, "BB"},
    {0xA003, "B"}, // a built-in test without faults
};

// update creates streams from this list and streamableFields walks it, so a new class has to be
// entered here and given a rate in baseRateOf.
constexpr std::uint8_t dataClasses[] = {0x80, 0x81, 0x82, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};

bool isGnssClass(std::uint8_t dataClass)
{
    return dataClass == 0x81 || (dataClass >= 0x91 && dataClass <= 0x95);
}

// The row that describes a field of a class: shared fields under 0x80, GNSS fields under 0x81.
std::uint16_t layoutIdOf(std::uint16_t fieldId)
{
    const auto dataClass = static_cast<std::uint8_t>(fieldId >> 8);
    const auto descriptor = static_cast<std::uint8_t>(fieldId & 0xFF);
    // Tested before the GNSS classes, because shared rows exist only under 0x80: 0x91D3 has to
    // become 0x80D3, while 0x81D3 has no row. Class 0x90 is left out, so 0x90D3 stays as it is and
    // finds nothing.
    if (descriptor >= 0xD0 && dataClass != 0x90)
        return static_cast<std::uint16_t>(0x8000 | descriptor);
    // The receiver sets borrow the rows of 0x81: 0x9303 is looked up as 0x8103.
    if (isGnssClass(dataClass))
        return static_cast<std::uint16_t>(0x8100 | descriptor);
    return fieldId;
}

// The pointer is into the static table, so it stays valid. Null means that no row describes the
// field.
const FieldLayout* layoutOf(std::uint16_t fieldId)
{
    const std::uint16_t id = layoutIdOf(fieldId);
    for (const FieldLayout& layout : fieldLayouts)
        if (layout.id == id)
            return &layout;
    return nullptr;
}

// Whether a row belongs to the class: its own set, the GNSS sets for GNSS rows, shared rows everywhere but 0x90.
bool classCarries(std::uint8_t dataClass, std::uint16_t layoutId)
{
    // Takes a row id, not a field id, so that streamableFields can try every row against every
    // class. Row 0x8103 fits class 0x93, row 0x80D3 fits 0x82 but not 0x90, and row 0x8201 fits
    // 0x82 alone.
    const auto rowClass = static_cast<std::uint8_t>(layoutId >> 8);
    if ((layoutId & 0xFF) >= 0xD0)
        return dataClass != 0x90;
    if (rowClass == 0x81)
        return isGnssClass(dataClass);
    return rowClass == dataClass;
}

// Gives 1, 2 and 3 for classes 0x80, 0x81 and 0x82, and 0 for a class that has no such selector.
std::uint8_t legacySelectorOf(std::uint8_t dataClass)
{
    return dataClass >= 0x80 && dataClass <= 0x82 ? static_cast<std::uint8_t>(dataClass - 0x7F) : 0;
}

// Fields a class streams until a message format says otherwise: (descriptor, decimation).
std::vector<std::pair<std::uint8_t, std::uint16_t>> defaultFormat(std::uint8_t dataClass)
{
    if (isGnssClass(dataClass))
        return {{0x09, 1}, {0x03, 1}};
    if (dataClass == 0x90)
        return {{0x04, 1}, {0x01, 1}, {0x02, 1}};
    // At this class's base rate of 10 a second, a decimation of 10 sends each field once a second.
    if (dataClass == 0xA0)
        return {{0x01, 10}, {0x02, 10}, {0x03, 10}};
    return {};
}

// Reads a count at countAt and then three bytes per entry: the descriptor and a big-endian
// decimation. With countAt 1, the bytes 80 02 04 00 0A 05 00 00 give (0x04, 10) and (0x05, 1).
std::vector<std::pair<std::uint8_t, std::uint16_t>> parseFormat(const Bytes& bytes, std::size_t countAt)
{
    std::vector<std::pair<std::uint8_t, std::uint16_t>> entries;
    if (bytes.size() <= countAt)
        return entries;
    for (std::size_t i = 0; i < bytes[countAt]; ++i)
    {
        const std::size_t at = countAt + 1 + 3 * i;
        // A count that promises more entries than there are bytes keeps the complete ones and
        // ignores the rest.
        if (at + 2 >= bytes.size())
            break;
        const auto decimation = static_cast<std::uint16_t>((bytes[at + 1] << 8) | bytes[at + 2]);
        // A decimation of 0 becomes 1, because dataPacket takes the tick modulo this number.
        entries.emplace_back(bytes[at], std::max<std::uint16_t>(decimation, 1));
    }
    return entries;
}

constexpr std::int64_t nsPerSecond = 1'000'000'000;
constexpr std::int64_t gpsEpochUnixNs = 315'964'800 * nsPerSecond; // 1980-01-06
constexpr std::int64_t leapNs = 18 * nsPerSecond;                  // GPS time runs ahead of UTC by this much
constexpr std::int64_t weekNs = 604'800 * nsPerSecond;
constexpr std::uint16_t allTimeFlags = 0x0007; // every valid bit any GPS time field uses

void putGpsTime(Bytes& out, const FieldTime& time)
{
    // Moves the Unix time to the 1980 epoch and adds the leap seconds. One week of Unix time after
    // the epoch is 604,818 s here, which gives week 1 and 18.0 s into it.
    const std::int64_t gpsNs = time.unixNanoseconds - gpsEpochUnixNs + leapNs;
    putDouble(out, static_cast<double>(gpsNs % weekNs) / 1e9);
    putU16(out, static_cast<std::uint16_t>(gpsNs / weekNs));
    putU16(out, time.gpsFlags.value_or(allTimeFlags));
}

void putUtcTime(Bytes& out, const FieldTime& time)
{
    if (time.utcUnset)
    {
        // 13 bytes is the length of the row "HBBBBBIV" (2 + 5 + 4 + 2). The valid flags are zero
        // too, so the time reads as not valid.
        out.resize(out.size() + 13, 0);
        return;
    }
    const auto seconds = static_cast<std::time_t>(time.unixNanoseconds / nsPerSecond);
    std::tm calendar{};
    gmtime_r(&seconds, &calendar);
    putU16(out, static_cast<std::uint16_t>(calendar.tm_year + 1900));
    // tm_mon counts from 0, hence the 1 added to the month; the other values go out as they are.
    for (int value : {calendar.tm_mon + 1, calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec})
        out.push_back(static_cast<std::uint8_t>(value));
    // Milliseconds within the second: a remainder of 234,567,890 ns gives 234.
    putU32(out, static_cast<std::uint32_t>(time.unixNanoseconds % nsPerSecond / 1'000'000));
    putU16(out, allTimeFlags);
}

// Fields whose values are the device's clock; false for any other field.
bool clockFieldData(std::uint16_t layoutId, const FieldTime& time, Bytes& out)
{
    const auto nanoseconds = static_cast<std::uint64_t>(time.unixNanoseconds);
    // Length of one base tick, 2,000,000 ns at 500 a second. It is worked out before the field is
    // known, so baseRate must not be 0 for any field, clock field or not.
    const std::uint64_t stepNs = 1'000'000'000ull / time.baseRate;
    switch (layoutId)
    {
    case 0x80D3:
    case 0x8012:
    case 0x8109:
    case 0x8211:
        putGpsTime(out, time);
        return true;
    case 0x8108:
        putUtcTime(out, time);
        return true;
    case 0x800E: // internal timestamp
    case 0x80D1: // ticks
        // Only the low 32 bits go out, so the counter wraps to 0 after 4,294,967,295.
        putU32(out, static_cast<std::uint32_t>(time.tick));
        return true;
    case 0x80D2:
        putU32(out, 1);
        return true;
    case 0x80D4:
        putDouble(out, 1.0 / time.baseRate);
        return true;
    case 0x80D5:
        putU64(out, nanoseconds);
        return true;
    case 0x80D6:
        putU64(out, stepNs);
        return true;
    case 0x80D7: // external time on the GPS time scale
        // Subtracting the epoch less the leap seconds adds them to the result, so this agrees with
        // the week and seconds of putGpsTime.
        putU64(out, nanoseconds - static_cast<std::uint64_t>(gpsEpochUnixNs - leapNs));
        putU16(out, 0x0001);
        return true;
    case 0x80D8:
        putU64(out, stepNs);
        putU16(out, 0x0001);
        return true;
    case 0x800F: // beaconed: seconds and nanoseconds from 1980-01-06
    {
        // No leap seconds are added here, so this count is 18 s behind the GPS time fields of the
        // same packet.
        const std::int64_t sinceEpoch = time.unixNanoseconds - gpsEpochUnixNs;
        out.push_back(0x01);
        putU32(out, static_cast<std::uint32_t>(sinceEpoch / nsPerSecond));
        putU32(out, static_cast<std::uint32_t>(sinceEpoch % nsPerSecond));
        return true;
    }
    case 0x9004: // displacement time: status and nanoseconds since 1970
        out.push_back(time.displacementTimeStatus);
        putU64(out, nanoseconds);
        return true;
    default:
        return false;
    }
}

} // namespace

// Ticks per second that the decimations divide. 0 marks an unknown class, which streaming refuses
// before dueTime would divide by it.
std::uint16_t baseRateOf(std::uint8_t dataClass)
{
    switch (dataClass)
    {
    case 0x80:
        return 1000;
    case 0x82:
        return 500;
    case 0x90:
        return 100;
    case 0xA0:
        return 10;
    default:
        return isGnssClass(dataClass) ? 4 : 0;
    }
}

std::vector<std::uint16_t> streamableFields()
{
    std::vector<std::uint16_t> ids;
    for (std::uint8_t dataClass : dataClasses)
        for (const FieldLayout& layout : fieldLayouts)
            if (classCarries(dataClass, layout.id))
                ids.push_back(static_cast<std::uint16_t>((dataClass << 8) | (layout.id & 0xFF)));
    // The table lists shared rows ahead of the GNSS and filter rows, so the ids of one class are
    // not yet in ascending order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace
{

// Has to match what the put functions write for each letter. The default covers the 8-byte types,
// d and Q.
std::size_t valueSize(char type)
{
    switch (type)
    {
    case 'B':
    case 'z':
        return 1;
    case 'H':
    case 'h':
    case 'V':
        return 2;
    case 'I':
    case 'f':
        return 4;
    default:
        return 8;
    }
}

// Overwrites the values the options fix, in their layout's types; clock fields included.
void applyFieldValues(std::uint16_t fieldId, const FieldLayout& layout, const FieldTime& time, Bytes& out)
{
    if (time.fieldValues == nullptr)
        return;
    // Looked up by the streamed field's own id, not by its row, so a value fixed for 0x9103 leaves
    // 0x8103 alone although both use one layout.
    const auto fixed = time.fieldValues->find(fieldId);
    if (fixed == time.fieldValues->end())
        return;
    std::size_t offset = 0;
    unsigned index = 0;
    // The index counts values, not bytes. In "dHH" a value fixed for index 1 lands at offset 8 and
    // takes 2 bytes. An index past the last letter is never reached and has no effect.
    for (const char* type = layout.values; *type != '\0' && offset < out.size(); ++type, ++index)
    {
        const std::size_t size = valueSize(*type);
        const auto value = fixed->second.find(index);
        if (value != fixed->second.end() && offset + size <= out.size())
        {
            Bytes bytes;
            const double v = value->second;
            switch (*type)
            {
            case 'f':
                putFloat(bytes, static_cast<float>(v));
                break;
            case 'd':
                putDouble(bytes, v);
                break;
            case 'B':
            case 'z':
                bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int64_t>(v)));
                break;
            case 'H':
            case 'h':
            case 'V':
                // Goes through a signed integer because converting a negative double straight to
                // an unsigned type is undefined. In this way -1 becomes 0xFFFF, which also serves
                // the signed type h.
                putU16(bytes, static_cast<std::uint16_t>(static_cast<std::int64_t>(v)));
                break;
            case 'I':
                putU32(bytes, static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
                break;
            default:
                putU64(bytes, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
                break;
            }
            // Overwrites in place, so the payload keeps its length.
            std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        offset += size;
    }
}

} // namespace

// Returns no bytes when the class cannot carry the field. The result depends only on the id and
// the given time, so the same arguments give the same payload.
Bytes streamFieldData(std::uint16_t fieldId, const FieldTime& time)
{
    Bytes out;
    const FieldLayout* layout = layoutOf(fieldId);
    if (layout == nullptr || !classCarries(static_cast<std::uint8_t>(fieldId >> 8), layout->id))
        return out;
    if (clockFieldData(layout->id, time, out))
    {
        applyFieldValues(fieldId, *layout, time, out);
        return out;
    }
    // Slowly moving values, different per field and per value; with a tone, sines of its frequency.
    double phase = static_cast<double>(time.unixNanoseconds % (3600 * nsPerSecond)) / 2e9 + (fieldId & 0xFF) * 0.1 +
                   (fieldId >> 8) * 0.01;
    // The tone replaces the phase above, so the offsets per field and class go away and only those
    // per value remain. At 50 Hz and 5 ms past a whole second, cycles is 0.25 and the phase is a
    // quarter turn.
    if (time.toneHz > 0)
    {
        // Whole seconds and the fraction apart, so the phase keeps its precision at today's clock.
        const double cycles = std::fmod(time.toneHz * static_cast<double>(time.unixNanoseconds / nsPerSecond), 1.0) +
                              time.toneHz * static_cast<double>(time.unixNanoseconds % nsPerSecond) / 1e9;
        phase = 2 * std::numbers::pi * cycles;
    }
    int index = 0;
    for (const char* value = layout->values; *value != '\0'; ++value, ++index)
    {
        // Each value runs one radian ahead of the one before it; the floating-point values also
        // grow with their position, the third swinging between -3 and 3.
        const double wave = std::sin(phase + index);
        switch (*value)
        {
        case 'B':
            out.push_back(static_cast<std::uint8_t>(index + 1));
            break;
        case 'H':
            putU16(out, static_cast<std::uint16_t>(index + 1));
            break;
        case 'h':
            // Stays within -90 and 90. The step through int16 keeps negative values in two's
            // complement.
            putU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(wave * 90)));
            break;
        case 'I':
            // Integers follow the tick and not the wave, so they count up from packet to packet.
            putU32(out, static_cast<std::uint32_t>(time.tick + static_cast<std::uint64_t>(index)));
            break;
        case 'Q':
            putU64(out, time.tick);
            break;
        case 'f':
            putFloat(out, static_cast<float>(wave * (index + 1)));
            break;
        case 'd':
            putDouble(out, wave * (index + 1));
            break;
        case 'V':
            putU16(out, 0xFFFF);
            break;
        case 'z':
            out.push_back(0);
            break;
        }
    }
    // Comes last so that a fixed value wins over the wave, the flags and the zero bytes.
    applyFieldValues(fieldId, *layout, time, out);
    return out;
}

// The seed fixes the series of jitter draws, so a run can be repeated with the same delays.
InertialStreams::InertialStreams(const Options& options, SettingLookup setting, DeviceTime deviceTime)
    : m_options(options), m_setting(std::move(setting)), m_deviceTime(std::move(deviceTime)),
      m_random(options.jitterSeed)
{
}

std::vector<std::pair<std::uint8_t, std::uint16_t>> InertialStreams::format(std::uint8_t dataClass) const
{
    // The 0x0C0F setting wins and has one byte ahead of its count, hence countAt 1. Classes 0x80
    // to 0x82 turn to their older setting next, and without that they get no fields, as the
    // defaults are reached only by the other classes.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> entries;
    if (const Bytes* stored = m_setting(0x0C0F, dataClass))
        entries = parseFormat(*stored, 1);
    else if (const std::uint8_t selector = legacySelectorOf(dataClass); selector != 0)
    {
        // Classes 0x80, 0x81 and 0x82 map to commands 0x0C08, 0x0C09 and 0x0C0A. These values
        // start with the count itself.
        if (const Bytes* legacy = m_setting(static_cast<std::uint16_t>(0x0C08 + (dataClass - 0x80)), -1))
            entries = parseFormat(*legacy, 0);
    }
    else
        entries = defaultFormat(dataClass);
    // Only fields the class can carry.
    std::erase_if(entries,
                  [&](const auto& entry)
                  {
                      const auto id = static_cast<std::uint16_t>((dataClass << 8) | entry.first);
                      const FieldLayout* layout = layoutOf(id);
                      return layout == nullptr || !classCarries(dataClass, layout->id);
                  });
    return entries;
}

bool InertialStreams::streaming(std::uint8_t dataClass, bool idle) const
{
    // The rate check also protects dueTime, which divides by the rate of a running stream.
    if (idle || rateOf(dataClass) == 0 || format(dataClass).empty())
        return false;
    // An entry under the class itself decides, even when it says off. Only when there is none is
    // the older selector tried, for example 3 for class 0x82. The second byte is the switch, and
    // no entry at all means off.
    const Bytes* stream = m_setting(0x0C11, dataClass);
    if (stream == nullptr && legacySelectorOf(dataClass) != 0)
        stream = m_setting(0x0C11, legacySelectorOf(dataClass));
    return stream != nullptr && stream->size() >= 2 && (*stream)[1] != 0;
}

std::uint32_t InertialStreams::rateOf(std::uint8_t dataClass) const
{
    // The displacement rate comes from the options, so the 100 in baseRateOf does not govern its
    // ticks.
    return dataClass == 0x90 ? m_options.outputRate : baseRateOf(dataClass);
}

std::uint64_t InertialStreams::tickStep(std::uint8_t dataClass) const
{
    // Zero is the neutral start, since gcd(0, n) is n. Decimations 4 and 10 give a step of 2:
    // counted from 0, that meets every tick on which either field is due, and also ticks such as 2
    // where neither is.
    std::uint64_t step = 0;
    for (const auto& entry : format(dataClass))
        step = std::gcd(step, static_cast<std::uint64_t>(entry.second));
    // An empty format leaves 0, which would keep the loop in dueData on the same tick for ever.
    return std::max<std::uint64_t>(step, 1);
}

InertialStreams::Clock::time_point InertialStreams::dueTime(std::uint8_t dataClass, const Stream& stream) const
{
    // Counted from the start each time, so rounding does not add up. At 300 a second tick 3 is due
    // after exactly 10,000,000 ns, where adding 3,333,333 three times would fall 1 ns short.
    const auto nanoseconds = stream.tick * 1'000'000'000ull / rateOf(dataClass);
    return stream.started + std::chrono::nanoseconds(nanoseconds);
}

void InertialStreams::update(Clock::time_point now, bool idle)
{
    for (std::uint8_t dataClass : dataClasses)
    {
        Stream& stream = m_streams[dataClass];
        const bool on = streaming(dataClass, idle);
        // Only the change from off to on restarts the count, with tick 0 due at once. A stream
        // that is already running keeps its tick and start time.
        if (on && !stream.running)
            stream = Stream{0, now, true};
        else if (!on)
            stream.running = false;
    }
}

std::vector<GyxPacket> InertialStreams::dueData(Clock::time_point now, bool idle)
{
    // Has to come first, so that a stream just switched on makes its tick 0 in this same call and
    // one switched off makes no more.
    update(now, idle);
    // In microseconds, both ends included: a jitter of 2 ms draws from 0 to 2000.
    std::uniform_int_distribution<long long> jitter(0, static_cast<long long>(m_options.jitterMs) * 1000);
    for (auto& [dataClass, stream] : m_streams)
    {
        if (!stream.running)
            continue;
        const std::uint64_t step = tickStep(dataClass);
        // However late this loop comes, every tick due is sent (late, with its own time): a stalled simulator
        // catches up, and a gap in the ticks is always a loss on the client's side.
        while (dueTime(dataClass, stream) <= now)
        {
            // The packet takes its time from its tick here, before any jitter, so a delay changes
            // when it leaves and not what it says.
            GyxPacket packet = dataPacket(dataClass, stream);
            if (!packet.fields.empty())
            {
                // Later by up to the jitter, but never ahead of a packet made before it.
                Clock::time_point release = dueTime(dataClass, stream) + std::chrono::microseconds(jitter(m_random));
                // Keeps release times from falling along the queue, across classes too. If the
                // last packet leaves at 12 ms, one due at 10 ms with 0.5 ms of jitter also leaves
                // at 12 ms.
                if (!m_pending.empty())
                    release = std::max(release, m_pending.back().release);
                m_pending.push_back(Pending{release, std::move(packet)});
            }
            // Outside the check for fields: a tick without any must still be passed, or the loop
            // would not end.
            stream.tick += step;
        }
    }
    std::vector<GyxPacket> packets;
    // Stopping at the first packet not yet due is enough, because no later one has an earlier
    // release time.
    while (!m_pending.empty() && m_pending.front().release <= now)
    {
        packets.push_back(std::move(m_pending.front().packet));
        m_pending.pop_front();
    }
    return packets;
}

std::optional<InertialStreams::Clock::time_point> InertialStreams::nextDataTime() const
{
    // Works from the running flags that the last update left. Nothing waiting and nothing running
    // gives no time at all.
    std::optional<Clock::time_point> next;
    if (!m_pending.empty())
        next = m_pending.front().release;
    // A tick that will turn out to hold no fields counts as well; dueData then just moves past it.
    for (const auto& [dataClass, stream] : m_streams)
        if (stream.running && (!next || dueTime(dataClass, stream) < *next))
            next = dueTime(dataClass, stream);
    return next;
}

GyxPacket InertialStreams::dataPacket(std::uint8_t dataClass, const Stream& stream) const
{
    FieldTime time;
    time.baseRate = static_cast<std::uint16_t>(rateOf(dataClass));
    time.tick = stream.tick;
    // Taken from the moment the tick was due and not from the current time, so packets made late
    // in a catch-up still lie one step apart. All fields of the packet share this one time.
    time.unixNanoseconds = static_cast<std::int64_t>(m_deviceTime(dueTime(dataClass, stream)));
    time.gpsFlags = m_options.gpsFlags;
    time.utcUnset = m_options.utcUnset;
    time.displacementTimeStatus = m_options.displacementTimeStatus;
    time.toneHz = m_options.toneHz;
    time.fieldValues = &m_options.fieldValues;

    GyxPacket packet;
    packet.descriptorSet = dataClass;
    // Each field goes out on multiples of its decimation: tick 20 carries a field with decimation
    // 10 but not one with 3. If no field matches, the packet comes back empty and dueData leaves
    // it out.
    for (const auto& [descriptor, decimation] : format(dataClass))
        if (stream.tick % decimation == 0)
            packet.fields.push_back(GyxField{
                descriptor, streamFieldData(static_cast<std::uint16_t>((dataClass << 8) | descriptor), time)});
    return packet;
}

} // namespace devsim
