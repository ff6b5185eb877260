// "config": every inertial setting read (GET, any number of keys in the query) and written (POST, any
// number of items in the body) by its command id.
//
// A POST body is decoded whole before the first command goes out: a short, malformed or over-limit body, or
// one with a value its device field cannot hold (a number too wide, a NaN, an infinity), writes nothing. The
// writes are then best effort per key; a device refusal skips the rest of that key only, and the request ends
// with one error naming every refused key.
#include "Backend/FloatFields.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/GyxLookupTables.h"
#include "Backend/inertial/InertialSensor.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxFieldIds.h"
#include "vexa/inertial/GyxNode.h"
#include "vexa/inertial/GyxTypes.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace Quennix
{

namespace
{

using Node = vexa::InertialNode;
using Apply = std::function<void(Node& node)>;
using Types = vexa::GyxTypes;

// Pads to at least four hex digits: 0xC22 gives "0x0c22". A key above 0xFFFF prints all of its
// digits, at most ten characters with the prefix, so the 16-byte buffer holds any 32-bit key.
std::string hexId(std::uint32_t key)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", key);
    return text;
}

// The keys whose command the route asks the device about first; a device without it keeps its defaults.
bool isGated(std::uint32_t key)
{
    // This list steers two places: the default values in writeKey and the skipped write of the
    // shared on/off settings in readItem. Other writers in readItem call supports directly,
    // whatever is listed here.
    switch (key)
    {
    case 0x0C22:
    case 0x0D02:
    case 0x0D03:
    case 0x0D10:
    case 0x0D14:
    case 0x0D15:
    case 0x0D18:
    case 0x0D19:
    case 0x0D47:
    case 0x0D4B:
    case 0x0D52:
        return true;
    default:
        return false;
    }
}

// The cast keeps the low 16 bits of the key. Callers come here only with a key that has already
// matched a case label or the list in isGated, so an arbitrary key from the page is not cut down
// to a known command.
bool supports(Node& node, std::uint32_t key)
{
    return node.features().supportsCommand(static_cast<std::uint16_t>(key));
}

// --- Reading a POST body ---

// One item's fields. Every failure is 400-007 naming the key, so that the page can tell which of its
// items was refused.
class ItemReader
{
public:
    // Keeps a reference to the request body, which must outlive the reader. Each read moves the
    // shared position on, so the order of calls in readItem is the order of the fields on the
    // wire; swapping two calls changes the format.
    ItemReader(Xdr& in, std::uint32_t key) : in_(in), key_(key) {}

    std::uint32_t u()
    {
        return guarded<std::uint32_t>([&] { return in_.readUint(); });
    }
    bool b()
    {
        return guarded<bool>([&] { return in_.readBool(); });
    }
    // A float or double for the device: finite, and a float within a float's range and not too small for one.
    float f(const std::string& field)
    {
        // An empty problem text means that the value is accepted. Otherwise the text, which names
        // the field, becomes the detail of the error.
        const float value = guarded<float>([&] { return in_.readFloat(); });
        if (const std::string problem = floatFieldProblem(value, field); !problem.empty())
            fail(problem);
        return value;
    }
    double d(const std::string& field)
    {
        const double value = guarded<double>([&] { return in_.readDouble(); });
        if (const std::string problem = doubleFieldProblem(value, field); !problem.empty())
            fail(problem);
        return value;
    }
    // A double of the body that the device's command carries as a float.
    double dAsFloat(const std::string& field)
    {
        // The value is checked by the float rule but returned as a double, so that a later
        // narrowing cannot overflow: 1e39 is a fine double, yet lies beyond the largest float,
        // about 3.4e38, and is refused here.
        const double value = guarded<double>([&] { return in_.readDouble(); });
        if (const std::string problem = floatFieldProblem(value, field); !problem.empty())
            fail(problem);
        return value;
    }

    // A uint that must fit the device field it goes to.
    template <typename T> T narrow(const char* field)
    {
        // The body carries even small integers as 32-bit words, so the range is tested before the
        // cast. For a uint8_t, 255 passes, while 256 fails with "does not fit in 8 bits" instead
        // of wrapping to 0.
        const std::uint32_t value = u();
        if (value > std::numeric_limits<T>::max())
            fail(std::string(field) + " " + std::to_string(value) + " does not fit in " +
                 std::to_string(8 * sizeof(T)) + " bits");
        return static_cast<T>(value);
    }
    // A float truncated toward zero into a device integer.
    template <typename T> T truncated(const char* field)
    {
        const float value = f(field);
        // Truncation comes before the range test, so the fraction does not count against the
        // limit. For a uint8_t, 255.9 becomes 255 and passes, 256.0 fails, and -0.5 becomes -0.0,
        // which passes as 0. The test is negated so that whatever is not inside the range fails.
        const double whole = std::trunc(static_cast<double>(value));
        if (!(whole >= 0.0 && whole <= static_cast<double>(std::numeric_limits<T>::max())))
            fail(std::string(field) + " " + std::to_string(value) + " does not fit in " +
                 std::to_string(8 * sizeof(T)) + " bits");
        return static_cast<T>(whole);
    }
    // A list count: at most `limit`, and no more entries than the bytes left can hold.
    std::uint32_t count(std::uint32_t limit, std::size_t entryBytes, const char* field = "count")
    {
        // Callers loop on this count and grow a container or fill an array with it, so both bounds
        // are tested before it is returned.
        const std::uint32_t value = u();
        if (value > limit)
            fail(std::string(field) + " " + std::to_string(value) + " is more than " + std::to_string(limit));
        // Dividing the bytes left avoids a product that could overflow. With 20 bytes left and
        // entries of 8, 20 / 8 is 2, so a count of 3 is refused. entryBytes is the smallest size
        // an entry can have; entries with optional fields still run into the end of the body in
        // their own reads.
        if (entryBytes > 0 && value > in_.size() / entryBytes)
            fail(std::string(field) + " " + std::to_string(value) + " needs more than the " +
                 std::to_string(in_.size()) + " bytes left");
        return value;
    }
    // Each refusal of an item ends here, which gives the text one form: the command's name, its id
    // in brackets, a colon and the detail. The noreturn mark lets guarded and readItem end on this
    // call without a return statement.
    [[noreturn]] void fail(const std::string& detail) const
    {
        throw ApiCallHandler::Error_InvalidXdrData(gyxCommandName(static_cast<std::uint16_t>(key_)) + " (" +
                                                   hexId(key_) + "): " + detail);
    }

private:
    template <typename T, typename Read> T guarded(Read read)
    {
        // The body reader's own errors know nothing of the key, so they are caught and raised
        // again through fail. Exceptions of other types pass through unchanged.
        try
        {
            return read();
        }
        catch (const ApiCallHandler::Error_InvalidXdrData& error)
        {
            // Cuts the text up to and including the first ": " so that fail can put its own lead
            // in front. Later colons stay: "a: b: c" leaves "b: c". A text without ": " is used
            // whole.
            std::string detail = error.what();
            if (const std::size_t colon = detail.find(": "); colon != std::string::npos)
                detail = detail.substr(colon + 2);
            fail(detail);
        }
    }

    Xdr& in_;
    std::uint32_t key_;
};

// Bytes of one XDR unit. A uint, a bool and a float take one word each and a double takes two; the
// entry sizes given to count are multiples of it.
constexpr std::size_t word = 4;
// The largest count that fits in one byte. It is the limit for the lists below that have no limit
// of their own.
constexpr std::uint32_t byteCounted = 255;
constexpr std::uint32_t gpioPinLimit = 4;
// Bounds the index into trigger.inputs while a combination trigger is read, so it must not exceed
// the size of that array.
constexpr std::uint32_t combinationInputs = 4;

vexa::GeometricVector readVector(ItemReader& item)
{
    // The components go into locals first because the order in which constructor arguments are
    // evaluated is unspecified. Three reads inside the call could take the fields in another order
    // than x, y, z.
    const float x = item.f("x");
    const float y = item.f("y");
    const float z = item.f("z");
    return vexa::GeometricVector(x, y, z);
}

vexa::Matrix3x3 readMatrix(ItemReader& item)
{
    // Takes nine floats in wire order, 36 bytes, with no count before them. Errors number the
    // elements from 1, so index 0 is reported as "element 1".
    std::array<float, 9> elements{};
    for (std::size_t at = 0; at < elements.size(); ++at)
        elements[at] = item.f("element " + std::to_string(at + 1));
    return vexa::Matrix3x3(elements);
}

vexa::GyxValues readFloats(ItemReader& item, std::size_t count)
{
    // The count is given by the code and not by the body, so it needs no limit check; a body that
    // is too short fails in the float read.
    vexa::GyxValues values;
    for (std::size_t i = 0; i < count; ++i)
        values.emplace_back(item.f("value " + std::to_string(i + 1)));
    return values;
}

vexa::PositionOffset readOffset(ItemReader& item)
{
    // One statement per field sets the read order, and writeOffset sends the fields in the same
    // order.
    vexa::PositionOffset offset;
    offset.x = item.f("x");
    offset.y = item.f("y");
    offset.z = item.f("z");
    return offset;
}

// The three values of one quantity, each named by its axis.
template <typename Values> void readAxes(ItemReader& item, Values& values, const std::string& name)
{
    static constexpr const char* axes[] = {"x", "y", "z"};
    // Holds the axis names and the values to the same length at compile time, so axes[at++] cannot
    // run past its end. An array of any other size does not compile.
    static_assert(sizeof values / sizeof values[0] == std::size(axes));
    std::size_t at = 0;
    for (auto& value : values)
    {
        const std::string field = name + " " + axes[at++];
        // The element type of the target decides the wire format: a double array takes eight bytes
        // per axis and a float array four. Changing that type in the struct also changes what the
        // page has to send.
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, double>)
            value = item.d(field);
        else
            value = item.f(field);
    }
}

vexa::SampleRate readRate(ItemReader& item)
{
    // Two words, the kind and then the number, as writeRate sends them. The entry sizes of three
    // words for a channel and five for an NMEA sentence include these two. The locals keep the
    // read order certain.
    const std::uint32_t kind = item.u();
    const std::uint32_t samples = item.u();
    return vexa::SampleRate(static_cast<vexa::SampleRate::RateType>(kind), samples);
}

// The time header of an aiding measurement: GPS seconds of the week, week, sensor id.
void readAidingHeader(ItemReader& item, vexa::AidingMeasurementInput& measurement, std::uint16_t validFlags)
{
    // Four words: two for the time, one for the week and one for the sensor id. The time leads on
    // the wire although the timestamp is built from the week first.
    const double seconds = item.d("time");
    const auto week = item.narrow<std::uint16_t>("week");
    measurement.frameId = item.narrow<std::uint8_t>("sensor id");
    // The upper bound is four weeks, 2419200 seconds, itself excluded, so a time that has run on
    // past the end of its week is still taken. It also keeps the product with 1e9 far inside the
    // range of llround.
    if (!(seconds >= 0.0 && seconds < 604800.0 * 4))
        item.fail("time " + std::to_string(seconds) + " is no time of the week");
    constexpr std::uint64_t nanosecondsPerWeek = 604800ull * 1'000'000'000ull;
    // Turns week and seconds into nanoseconds from the GPS epoch, rounded to the nearest one. Week
    // 2000 and 1.5 s give 2000 * 604800000000000 + 1500000000 = 1209600001500000000.
    measurement.time =
        vexa::Timestamp(week * nanosecondsPerWeek + static_cast<std::uint64_t>(std::llround(seconds * 1e9)),
                        vexa::Timestamp::EPOCH_GPS);
    // The callers pass 7, the three lowest bits, for a measurement with three axes, and 1 for a
    // single value.
    measurement.validFlags = validFlags;
}

template <typename Value, typename Send> Apply aidingSend(std::shared_ptr<Value> measurement, Send send)
{
    // std::function copies what it holds, so the measurement sits behind a shared pointer and a
    // copy of the closure shares it. send is a pointer to the Node method for that type, which
    // lets one helper serve every aiding measurement.
    return [measurement, send](Node& node) { (node.*send)(*measurement); };
}

// Decodes one POST item; what it returns writes it to the device.
Apply readItem(InertialSensor& sensor, std::uint32_t key, ItemReader& item)
{
    // A case works in two phases. Its body runs while the request is decoded and may fail without
    // touching the device; the closure it returns runs later, once all items are decoded. The
    // closure therefore captures decoded values by copy, never the item. Only the sensor is
    // captured by reference, and it is the object that handles the request. A case must also
    // consume exactly its key's fields, because the next item starts where it stops.
    switch (key)
    {
    case Types::COMM_PORT_SPEED:
    case Types::UART_BAUD_RATE:
    {
        std::vector<std::pair<std::uint8_t, std::uint32_t>> ports;
        for (std::uint32_t n = item.count(byteCounted, 2 * word); n > 0; --n)
        {
            // Read in a statement of its own: two reads as arguments of one call would have no
            // certain order, and port and baud rate could change places. The other lists of pairs
            // below do the same.
            const auto port = item.narrow<std::uint8_t>("port");
            ports.emplace_back(port, item.u());
        }
        return [ports, &sensor](Node& node)
        {
            // Port 1 is the one the program talks through: the host side follows it.
            for (const auto& [port, baudRate] : ports)
            {
                node.setUartBaudRate(baudRate, port, port == 1);
                // Comes after the device command on purpose of order: a refused rate throws above
                // and is not saved.
                if (port == 1)
                    sensor.saveBaudRate(baudRate);
            }
        };
    }
    case Types::GPS_TIME_UPDATE:
    {
        const std::uint32_t week = item.u();
        const std::uint32_t seconds = item.u();
        return [week, seconds](Node& node)
        {
            // Week and seconds are two commands, told apart by the flag: false sends the week,
            // true the seconds. If the week is refused, the seconds are not sent.
            node.sendGpsTimeUpdate(false, week);
            node.sendGpsTimeUpdate(true, seconds);
        };
    }
    case Types::NMEA_MESSAGE_FORMAT:
    {
        // Keeps the rate apart from the format until the write. The format's own rate also needs
        // the base data rate of the source class, which comes from the node, and decoding does not
        // have the node.
        struct Sentence
        {
            vexa::NmeaMessageFormat format;
            vexa::SampleRate rate;
        };
        std::vector<Sentence> sentences;
        // Five words a sentence: type, talker, data source and the two words of the rate.
        for (std::uint32_t n = item.count(byteCounted, 5 * word); n > 0; --n)
        {
            Sentence sentence;
            sentence.format.sentenceType = item.narrow<std::uint8_t>("sentence type");
            sentence.format.talkerId = item.narrow<std::uint8_t>("talker id");
            sentence.format.sourceDataClass = item.narrow<std::uint8_t>("data source");
            sentence.rate = readRate(item);
            sentences.push_back(sentence);
        }
        return [sentences](Node& node)
        {
            std::vector<vexa::NmeaMessageFormat> formats;
            for (const Sentence& sentence : sentences)
            {
                vexa::NmeaMessageFormat format = sentence.format;
                format.rate.set(sentence.rate.rateType(), sentence.rate.samples(),
                                node.features().baseDataRate(format.sourceDataClass));
                formats.push_back(format);
            }
            // All sentences go out in one call, so unlike the settings written entry by entry, the
            // list is passed to the library as a whole. An empty list is passed on too.
            node.setNmeaMessageFormat(formats);
        };
    }
    case Types::MESSAGE_FORMAT:
    {
        std::vector<std::pair<std::uint8_t, vexa::GyxChannels>> categories;
        // The lists nest. A class takes at least two words, its id and its channel count, and each
        // channel three, its field and the two of the rate. The inner count is checked against the
        // bytes left at that point, not against those at the start of the item.
        for (std::uint32_t n = item.count(byteCounted, 2 * word, "category count"); n > 0; --n)
        {
            const auto dataClass = item.narrow<std::uint8_t>("data class");
            vexa::GyxChannels channels;
            for (std::uint32_t k = item.count(byteCounted, 3 * word, "channel count"); k > 0; --k)
            {
                const auto field = item.narrow<std::uint16_t>("channel field");
                channels.emplace_back(field, readRate(item));
            }
            categories.emplace_back(dataClass, std::move(channels));
        }
        return [categories, &sensor](Node& node)
        {
            // The channel cache follows whatever reached the device, also when a class was refused.
            try
            {
                // Classes are set in body order and the first refusal stops the loop. The classes
                // before it stay changed on the device, which is why both ways out refresh the
                // channels, and the error then travels on to the request handler.
                for (const auto& [dataClass, channels] : categories)
                    node.impl()->setMessageFormat(dataClass, channels);
            }
            catch (...)
            {
                sensor.liveData().refreshActiveChannels();
                throw;
            }
            sensor.liveData().refreshActiveChannels();
        };
    }
    case Types::CONTINUOUS_DATA_STREAM:
    {
        std::vector<std::pair<std::uint8_t, bool>> streams;
        for (std::uint32_t n = item.count(byteCounted, 2 * word); n > 0; --n)
        {
            const auto dataClass = item.narrow<std::uint8_t>("data class");
            streams.emplace_back(dataClass, item.b());
        }
        // One call per class, in body order, so a class posted twice ends with the later value.
        return [streams](Node& node)
        {
            for (const auto& [dataClass, enabled] : streams)
                node.enableDataStream(dataClass, enabled);
        };
    }
    case Types::GNSS_CONSTELLATION_SETTINGS:
    {
        vexa::ConstellationSettingsData settings;
        // The maximum comes before the list. The GET reply has one more word in front of it,
        // supportedChannels, which a POST must not send back.
        settings.maxChannelsToUse = item.narrow<std::uint16_t>("maximum channels");
        // Five words a constellation: id, enabled, reserved channels, maximum channels and option,
        // in the order in which writeKey sends them.
        for (std::uint32_t n = item.count(byteCounted, 5 * word); n > 0; --n)
        {
            vexa::ConstellationSettingsData::Constellation constellation;
            constellation.constellationId = item.narrow<std::uint8_t>("constellation id");
            constellation.enabled = item.b();
            constellation.reservedChannels = item.narrow<std::uint8_t>("reserved channels");
            constellation.maxChannels = item.narrow<std::uint8_t>("maximum channels");
            constellation.option = item.b();
            settings.constellations.push_back(constellation);
        }
        return [settings](Node& node) { node.impl()->setGnssConstellationSettings(settings); };
    }
    case Types::GNSS_SBAS_SETTINGS:
    {
        vexa::SbasSettingsData settings;
        settings.enabled = item.b();
        // There is no count for the options: the size of the array sets how many bools are read,
        // and writeKey loops over the same array.
        for (bool& option : settings.options)
            option = item.b();
        // The limit of 65535 is wide, so the bytes left are usually the bound that counts: with 40
        // left, at most 10 PRNs are accepted.
        for (std::uint32_t n = item.count(std::numeric_limits<std::uint16_t>::max(), word, "PRN count"); n > 0; --n)
            settings.satellitePrns.push_back(item.narrow<std::uint16_t>("PRN"));
        return [settings, key](Node& node)
        {
            // A device without the command is skipped without an error, so the key does not show
            // up among the refused ones.
            if (supports(node, key))
                node.impl()->setSbasSettings(settings);
        };
    }
    case Types::GNSS_ASSIST_FIX_CONTROL:
    {
        const bool enabled = item.b();
        return [enabled](Node& node) { node.impl()->setGnssAssistedFixControl(enabled); };
    }
    case Types::PPS_SOURCE:
    {
        const auto source = item.narrow<std::uint8_t>("PPS source");
        return [source](Node& node) { node.setPpsSource(source); };
    }
    case Types::EVENT_CONTROL:
    {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> modes;
        for (std::uint32_t n = item.count(byteCounted, 2 * word); n > 0; --n)
        {
            const auto instance = item.narrow<std::uint8_t>("instance");
            modes.emplace_back(instance, item.narrow<std::uint8_t>("event mode"));
        }
        return [modes](Node& node)
        {
            // Modes go out one by one in body order. The first refusal ends this key, with the
            // earlier instances already changed; the other closures that loop over device calls
            // behave the same way.
            for (const auto& [instance, mode] : modes)
                node.setEventControl(instance, mode);
        };
    }
    case Types::EVENT_TRIGGER_CONFIGURATION:
    {
        using Type = vexa::InertialTypes::EventTriggerType;
        std::vector<vexa::EventTriggerConfiguration> triggers;
        // Two words, instance and type, are the least a trigger takes. What follows depends on the
        // type, so this check is only a lower bound.
        for (std::uint32_t n = item.count(byteCounted, 2 * word); n > 0; --n)
        {
            vexa::EventTriggerConfiguration trigger;
            trigger.instance = item.narrow<std::uint8_t>("instance");
            // The raw word is kept beside the enum value so that the error for an unknown type can
            // show the number that was sent.
            const std::uint32_t type = item.u();
            trigger.type = static_cast<Type>(type);
            switch (trigger.type)
            {
            case Type::NONE:
                break;
            case Type::GPIO:
                trigger.gpioPin = item.narrow<std::uint8_t>("pin");
                trigger.gpioMode =
                    static_cast<vexa::InertialTypes::EventTriggerGpioMode>(item.narrow<std::uint8_t>("pin mode"));
                break;
            case Type::THRESHOLD:
                trigger.dataField = item.narrow<std::uint16_t>("channel field");
                // Unlike its neighbours the qualifier is a full 32-bit word, so it is read without
                // narrowing.
                trigger.channelQualifier = item.u();
                trigger.thresholdMode = static_cast<vexa::InertialTypes::EventTriggerThresholdMode>(
                    item.narrow<std::uint8_t>("threshold type"));
                trigger.highThreshold = item.d("high threshold");
                trigger.lowThreshold = item.d("low threshold");
                // parameterId is not in the body. It is the position that the library derives from
                // the channel field and the qualifier, so both have to be read before this line.
                trigger.parameterId =
                    vexa::GyxFieldIds::qualifiersOf(trigger.dataField, trigger.channelQualifier, 0).position;
                break;
            case Type::COMBINATION:
            {
                // At most four inputs. With a count of 2 only inputs[0] and inputs[1] are set, the
                // others keep their initial value, and the next word is the logic table.
                const std::uint32_t inputs = item.count(combinationInputs, word, "input count");
                for (std::uint32_t k = 0; k < inputs; ++k)
                    trigger.inputs[k] = item.narrow<std::uint8_t>("input trigger");
                trigger.logicTable = item.narrow<std::uint16_t>("logic table");
                break;
            }
            default:
                // The length of an unknown type's fields is not known, so the body cannot be read
                // past it. fail does not return, and so only known types reach the push below.
                item.fail("trigger type " + std::to_string(type) + " is unknown");
            }
            triggers.push_back(trigger);
        }
        return [triggers](Node& node)
        {
            for (const vexa::EventTriggerConfiguration& trigger : triggers)
                node.setEventTriggerConfig(trigger);
        };
    }
    case Types::EVENT_ACTION_CONFIGURATION:
    {
        using Type = vexa::InertialTypes::EventActionType;
        std::vector<vexa::EventActionConfiguration> actions;
        // Three words are the least an action takes: instance, trigger id and type. A GPIO action
        // adds two words; a message action adds four and its fields.
        for (std::uint32_t n = item.count(byteCounted, 3 * word); n > 0; --n)
        {
            vexa::EventActionConfiguration action;
            action.instance = item.narrow<std::uint8_t>("instance");
            action.triggerInstance = item.narrow<std::uint8_t>("trigger id");
            const std::uint32_t type = item.u();
            action.type = static_cast<Type>(type);
            switch (action.type)
            {
            case Type::NONE:
                break;
            case Type::GPIO:
                action.gpioPin = item.narrow<std::uint8_t>("pin");
                action.gpioMode =
                    static_cast<vexa::InertialTypes::EventActionGpioMode>(item.narrow<std::uint8_t>("pin mode"));
                break;
            case Type::MESSAGE:
            {
                // The rate stands before the class and the field list, as in the GET reply.
                action.dataConfig.rate = readRate(item);
                const auto dataClass = item.narrow<std::uint8_t>("data class");
                // The class's event source leads, so that each packet says which trigger sent it.
                const auto eventSource = static_cast<std::uint32_t>((dataClass << 8) | 0xD0);
                // The class is the high byte and 0xD0 the low one: class 0x82 gives (0x82 << 8) |
                // 0xD0 = 0x82D0.
                std::vector<std::uint32_t> fields{eventSource};
                // An event source in the posted list is dropped, because the field list already
                // starts with it. For class 0x82, posting 0x8201, 0x82D0 gives 0x82D0, 0x8201, so
                // a list that was read and posted back does not grow.
                for (std::uint32_t k = item.count(byteCounted, word, "field count"); k > 0; --k)
                    if (const auto field = item.narrow<std::uint16_t>("data field"); field != eventSource)
                        fields.push_back(field);
                // The class is passed beside the full field ids, which carry it in their high byte
                // as well.
                action.dataConfig.setDescriptors(dataClass, fields);
                break;
            }
            default:
                item.fail("action type " + std::to_string(type) + " is unknown");
            }
            actions.push_back(action);
        }
        return [actions](Node& node)
        {
            for (const vexa::EventActionConfiguration& action : actions)
                node.setEventActionConfig(action);
        };
    }
    case Types::EF_SENS_VEHIC_FRAME_TRANSFORM_EULER:
    {
        // readVector serves here for its three checked floats. They are handed to EulerAngles in
        // the order read, so an error names them x, y and z and not by angle.
        const vexa::GeometricVector angles = readVector(item);
        return [angles](Node& node)
        { node.setSensorToVehicleTransformEuler(vexa::EulerAngles(angles.x(), angles.y(), angles.z())); };
    }
    case Types::EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT:
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_QUAT:
    {
        // The four floats go out as generic values under the posted key itself, so one closure
        // serves both quaternion keys without a setter for each.
        const vexa::GyxValues values = readFloats(item, 4);
        return [values, key](Node& node) { node.impl()->setGenericValues(static_cast<std::uint16_t>(key), values); };
    }
    case Types::EF_SENS_VEHIC_FRAME_TRANSFORM_DCM:
    {
        const vexa::Matrix3x3 dcm = readMatrix(item);
        return [dcm](Node& node) { node.setSensorToVehicleTransformDcm(dcm); };
    }
    case Types::ACCEL_BIAS:
    case Types::GYRO_BIAS:
    case Types::MAG_HARD_IRON_OFFSET:
    case Types::EF_ACCEL_WHT_NSE_STD_DEV:
    case Types::EF_GYRO_WHT_NSE_STD_DEV:
    case Types::EF_GRAVITY_NOISE_STD_DEV:
    case Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE:
    case Types::EF_MAG_NOISE_STD_DEV:
    case Types::EF_SENS_VEHIC_FRAME_OFFSET:
    case Types::EF_ANTENNA_OFFSET:
    {
        // Ten settings share this body of three floats. They are decoded in one place, and the
        // captured key picks the setter when the closure runs.
        const vexa::GeometricVector vector = readVector(item);
        return [vector, key](Node& node)
        {
            switch (key)
            {
            case Types::ACCEL_BIAS:
                return node.setAccelBias(vector);
            case Types::GYRO_BIAS:
                return node.setGyroBias(vector);
            case Types::MAG_HARD_IRON_OFFSET:
                return node.setMagnetometerHardIronOffset(vector);
            case Types::EF_ACCEL_WHT_NSE_STD_DEV:
                return node.setAccelNoiseStandardDeviation(vector);
            case Types::EF_GYRO_WHT_NSE_STD_DEV:
                return node.setGyroNoiseStandardDeviation(vector);
            case Types::EF_GRAVITY_NOISE_STD_DEV:
                return node.setGravNoiseStandardDeviation(vector);
            case Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE:
                return node.setHardIronOffsetProcessNoise(vector);
            case Types::EF_MAG_NOISE_STD_DEV:
                return node.setMagNoiseStandardDeviation(vector);
            case Types::EF_SENS_VEHIC_FRAME_OFFSET:
                return node.impl()->setSensorToVehicleOffset(vector);
            // Only EF_ANTENNA_OFFSET is left for the default. A key added to the labels above
            // needs its own case here, or its vector would be written as the antenna offset.
            default:
                return node.impl()->setAntennaOffset(vector);
            }
        };
    }
    case Types::MAG_SOFT_IRON_MATRIX:
    case Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE:
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_DCM:
    {
        // Three keys share the nine floats. The last else below stands for
        // EF_SENS_VEHIC_FRAME_ROTATION_DCM, so a further label needs a branch of its own.
        const vexa::Matrix3x3 matrix = readMatrix(item);
        return [matrix, key](Node& node)
        {
            if (key == Types::MAG_SOFT_IRON_MATRIX)
                node.impl()->setMagnetometerSoftIronMatrix(matrix);
            else if (key == Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE)
                node.setSoftIronMatrixProcessNoise(matrix);
            else
                node.setSensorToVehicleRotationDcm(matrix);
        };
    }
    case Types::CONING_SCULLING:
    case Types::EF_VERTICAL_GYRO_CONSTRAINT:
    case Types::EF_WHEELED_VEHICLE_CONSTRAINT:
    case Types::GNSS_RTK_CONFIG:
    case Types::EF_AUTO_INIT_CTRL:
    case Types::EF_ALTITUDE_AID_CTRL:
    case Types::EF_PITCH_ROLL_AID_CTRL:
    {
        const bool enabled = item.b();
        return [enabled, key](Node& node)
        {
            // Only the keys listed in isGated are asked about and skipped silently. For the others
            // the command goes out unasked, and a refusal by the device is reported to the page.
            if (isGated(key) && !supports(node, key))
                return;
            switch (key)
            {
            case Types::CONING_SCULLING:
                return node.setConingAndScullingEnable(enabled);
            case Types::EF_VERTICAL_GYRO_CONSTRAINT:
                return node.setVerticalGyroConstraint(enabled);
            case Types::EF_WHEELED_VEHICLE_CONSTRAINT:
                return node.setWheeledVehicleConstraint(enabled);
            case Types::GNSS_RTK_CONFIG:
                return node.setRtkDongleConfig(enabled);
            case Types::EF_AUTO_INIT_CTRL:
                return node.impl()->setAutoInitialization(enabled);
            case Types::EF_ALTITUDE_AID_CTRL:
                return node.impl()->setAltitudeAidingControl(enabled);
            // Reached by EF_PITCH_ROLL_AID_CTRL alone, the one label without its own case.
            default:
                return node.impl()->setPitchRollAidingControl(enabled);
            }
        };
    }
    case Types::GPIO_CONFIGURATION:
    {
        std::vector<vexa::GpioConfiguration> pins;
        // Four words a pin and at most four pins, so the list takes no more than 64 bytes.
        for (std::uint32_t n = item.count(gpioPinLimit, 4 * word); n > 0; --n)
        {
            vexa::GpioConfiguration pin;
            pin.pin = item.narrow<std::uint8_t>("pin");
            pin.feature = item.narrow<std::uint8_t>("feature");
            pin.behavior = item.narrow<std::uint8_t>("behaviour");
            // The mode is a set of bits. It is held to eight bits first and then wrapped in the
            // library's bit field; writeKey sends its plain value.
            pin.pinMode = vexa::Bitfield(item.narrow<std::uint8_t>("pin mode"));
            pins.push_back(pin);
        }
        return [pins](Node& node)
        {
            for (const vexa::GpioConfiguration& pin : pins)
                node.setGpioConfig(pin);
        };
    }
    case Types::ODOMETER_SETTINGS:
    {
        vexa::OdometerConfiguration odometer;
        // The device's modes: 2 is the quadrature input, 0 off.
        odometer.mode = item.b() ? 2 : 0;
        // Both values are checked as floats before they reach the setters, and they are read even
        // when the odometer is switched off, since the body has the same length either way.
        odometer.setScaling(item.f("scaling"));
        odometer.setUncertainty(item.f("uncertainty"));
        return [odometer](Node& node) { node.setOdometerConfig(odometer); };
    }
    case Types::LOWPASS_FILTER_SETTINGS:
    case Types::LOWPASS_ANTIALIASING_FILTER:
    {
        std::vector<vexa::LowPassFilterConfig> filters;
        // Four words a filter: field, two flags and the cutoff frequency. The cutoff is present
        // whatever the flags say.
        for (std::uint32_t n = item.count(byteCounted, 4 * word); n > 0; --n)
        {
            vexa::LowPassFilterConfig filter;
            filter.dataDescriptor = item.narrow<std::uint16_t>("channel field");
            filter.applyLowPassFilter = item.b();
            // The wire has a bool where the device setting has a number. writeKey turns only a 1
            // back into true.
            filter.manualBandwidthConfig = item.b() ? 1 : 0;
            filter.cutoffFrequency = item.f("cutoff frequency");
            filters.push_back(filter);
        }
        // Both keys end in this one setter, which is not told which of the two was posted.
        return [filters](Node& node) { node.setLowPassFilterSettings(filters); };
    }
    case Types::COMPLEMENTARY_FILTER_SETTINGS:
    {
        // Flag and time alternate, north and then up. The GET reply uses the same order.
        vexa::ComplementaryFilterData settings;
        settings.northEnabled = item.b();
        settings.northSeconds = item.f("north seconds");
        settings.upEnabled = item.b();
        settings.upSeconds = item.f("up seconds");
        return [settings](Node& node) { node.setComplementaryFilterSettings(settings); };
    }
    case Types::SENSOR_RANGE:
    {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges;
        for (std::uint32_t n = item.count(byteCounted, 2 * word); n > 0; --n)
        {
            // A range is named by the sensor type and an id within it. The reply of a GET has the
            // same two words per type.
            const auto type = item.narrow<std::uint8_t>("sensor type");
            ranges.emplace_back(type, item.narrow<std::uint8_t>("range id"));
        }
        return [ranges](Node& node)
        {
            for (const auto& [type, range] : ranges)
                node.setSensorRange(type, range);
        };
    }
    case Types::EF_INIT_ATTITUDE:
    {
        // Here the order is roll, pitch, heading, while EF_INITIALIZATION_CONFIG starts with the
        // yaw. The three land in EulerAngles as they were read.
        const float roll = item.f("roll");
        const float pitch = item.f("pitch");
        const float heading = item.f("heading");
        return [roll, pitch, heading, key](Node& node)
        {
            if (supports(node, key))
                node.impl()->setInitialAttitude(vexa::EulerAngles(roll, pitch, heading));
        };
    }
    case Types::EF_INIT_HEADING:
    {
        const float heading = item.f("heading");
        return [heading, key](Node& node)
        {
            // The question to the device is put when the closure runs, not while the body is
            // decoded. A device without the command gets nothing and the page gets no error.
            if (supports(node, key))
                node.impl()->setInitialHeading(heading);
        };
    }
    case Types::EF_VEHIC_DYNAMICS_MODE:
    case Types::EF_GNSS_SRC_CTRL:
    {
        // The condition only chooses the name shown in an error; both settings are one value that
        // must fit in a byte.
        const auto value = item.narrow<std::uint8_t>(key == Types::EF_GNSS_SRC_CTRL ? "GNSS source" : "vehicle mode");
        return [value, key](Node& node)
        {
            // Covers both keys, so neither is sent to a device that lacks it and no refusal is
            // recorded.
            if (!supports(node, key))
                return;
            if (key == Types::EF_GNSS_SRC_CTRL)
                node.setGnssSourceControl(value);
            else
                node.setVehicleDynamicsMode(value);
        };
    }
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_EULER:
    {
        const vexa::GeometricVector angles = readVector(item);
        return [angles](Node& node)
        { node.impl()->setSensorToVehicleRotationEuler(vexa::EulerAngles(angles.x(), angles.y(), angles.z())); };
    }
    case Types::EF_BIAS_EST_CTRL:
    {
        // Reads one bool for each element of flags, without a count. The array size is thus part
        // of the wire format, here and in writeKey.
        vexa::EstimationControlOptions options;
        for (bool& flag : options.flags)
            flag = item.b();
        return [options, key](Node& node)
        {
            if (supports(node, key))
                node.setEstimationControlFlags(options);
        };
    }
    case Types::EF_EXTERN_GNSS_UPDATE:
    {
        // Mixes widths: time, latitude, longitude and altitude are doubles, the week is one word
        // and the nine values after the altitude are floats. That makes 4 * 2 + 1 + 9 = 18 words,
        // 72 bytes.
        vexa::ExternalGNSSUpdateData update;
        update.time = item.d("time");
        update.week = item.narrow<std::uint16_t>("week");
        update.latitude = item.d("latitude");
        update.longitude = item.d("longitude");
        update.altitude = item.d("altitude");
        update.latUnc = item.f("latitude uncertainty");
        update.longUnc = item.f("longitude uncertainty");
        update.altUnc = item.f("altitude uncertainty");
        update.northVelocity = item.f("north velocity");
        update.eastVelocity = item.f("east velocity");
        update.downVelocity = item.f("down velocity");
        update.northUnc = item.f("north uncertainty");
        update.eastUnc = item.f("east uncertainty");
        update.downUnc = item.f("down uncertainty");
        return [update](Node& node) { node.sendExternalGnssUpdate(update); };
    }
    case Types::EF_HEADING_UPDATE_CTRL:
    {
        // Three bools, read one by one and passed on in the same order. The GET reply has the
        // member gnss in the second place.
        const bool magnetometer = item.b();
        const bool velocity = item.b();
        const bool external = item.b();
        return [magnetometer, velocity, external, key](Node& node)
        {
            if (supports(node, key))
                node.setHeadingUpdateControl(vexa::HeadingUpdateOptions(magnetometer, velocity, external));
        };
    }
    case Types::EF_ACCEL_BIAS_MODEL_PARAMS:
    case Types::EF_GYRO_BIAS_MODEL_PARAMS:
    {
        // Two vectors follow each other, beta and then noise, six floats in all. The reply of a
        // GET has the same layout.
        const vexa::GeometricVector beta = readVector(item);
        const vexa::GeometricVector noise = readVector(item);
        return [beta, noise, key](Node& node) {
            // The key itself goes along as the command id, so one call serves both the
            // accelerometer and the gyro setting.
            node.impl()->setGeometricVector(static_cast<std::uint16_t>(key), {beta, noise});
        };
    }
    case Types::EF_ZERO_VEL_UPDATE_CTRL:
    case Types::EF_ZERO_ANG_RATE_UPDATE_CTRL:
    {
        // Both zero-update keys have this shape, a flag and a threshold; the threshold is read
        // even when the flag is off.
        vexa::ZuptSettings zupt;
        zupt.enabled = item.b();
        zupt.threshold = item.f("threshold");
        return [zupt, key](Node& node)
        {
            if (key == Types::EF_ZERO_VEL_UPDATE_CTRL)
                node.impl()->setVelocityZuptControl(zupt);
            else
                node.impl()->setAngularRateZuptControl(zupt);
        };
    }
    case Types::EF_SET_REF_POSITION:
    {
        vexa::FixedReferencePosition reference;
        reference.enabled = item.b();
        // The frame is not part of the body. The key is defined here in latitude, longitude and
        // altitude, so the frame is set by the code; x, y and z then hold them in that order, as
        // doubles.
        reference.position.referenceFrame = vexa::GeometricVector::LLH_NED;
        reference.position.x = item.d("latitude");
        reference.position.y = item.d("longitude");
        reference.position.z = item.d("altitude");
        return [reference](Node& node) { node.impl()->setFixedReferencePosition(reference); };
    }
    case Types::EF_PRESS_ALT_NOISE_STD_DEV:
    {
        const float noise = item.f("noise");
        return [noise](Node& node) { node.setPressureAltNoiseStandardDeviation(noise); };
    }
    case Types::EF_DECLINATION_SRC:
    case Types::EF_INCLINATION_SRC:
    case Types::EF_FIELD_MAGNITUDE_SRC:
    {
        // The three keys share a body of a source and a value. The value is present whatever the
        // source is, so the length does not depend on it.
        vexa::GeographicSourceConfig source;
        source.source = item.narrow<std::uint8_t>("source");
        source.fixed = item.f("fixed value");
        return [source, key](Node& node)
        {
            if (key == Types::EF_DECLINATION_SRC)
                node.impl()->setDeclinationSource(source);
            else if (key == Types::EF_INCLINATION_SRC)
                node.impl()->setInclinationSource(source);
            else
                node.impl()->setMagneticFieldMagnitudeSource(source);
        };
    }
    case Types::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE:
    case Types::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE:
    case Types::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE:
    {
        // Seven words: the mode and six floats. writeKey lists the floats in the same order, and
        // the two lists have to be changed together.
        vexa::AdaptiveMeasurementSettings settings;
        settings.mode = item.narrow<std::uint8_t>("mode");
        settings.lowPassFilterCutoff = item.f("low-pass filter cutoff");
        settings.lowLimit = item.f("low limit");
        settings.highLimit = item.f("high limit");
        settings.lowUncertainty = item.f("low uncertainty");
        settings.highUncertainty = item.f("high uncertainty");
        settings.minUncertainty = item.f("minimum uncertainty");
        return [settings, key](Node& node)
        {
            if (key == Types::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE)
                node.setGravityErrorAdaptiveMeasurement(settings);
            else if (key == Types::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE)
                node.setMagnetometerErrorAdaptiveMeasurement(settings);
            else
                node.setMagDipAngleErrorAdaptiveMeasurement(settings);
        };
    }
    case Types::EF_AIDING_MEASUREMENT_ENABLE:
    {
        std::vector<std::pair<std::uint16_t, bool>> sources;
        for (std::uint32_t n = item.count(byteCounted, 2 * word); n > 0; --n)
        {
            // Sources are 16 bits wide here, unlike the one-byte ids of the other lists, so a
            // value such as 256 is accepted.
            const auto source = item.narrow<std::uint16_t>("source");
            sources.emplace_back(source, item.b());
        }
        return [sources](Node& node)
        {
            for (const auto& [source, enabled] : sources)
                node.enableDisableAidingMeasurement(source, enabled);
        };
    }
    case Types::EF_INITIALIZATION_CONFIG:
    {
        vexa::FilterInitializationConfiguration config;
        config.autoInitialize = item.b();
        // The flags come in rising order of level. Attitude alone gives 2, just as heading and
        // attitude together do; all three off give 0.
        const bool heading = item.b();
        const bool attitude = item.b();
        const bool positionVelocity = item.b();
        // The three flags are views of one level: the highest one set decides.
        config.initialValueSource = positionVelocity ? 3 : attitude ? 2 : heading ? 1 : 0;
        config.autoHeadingAlignmentMethod = item.narrow<std::uint8_t>("heading alignment method");
        // The body has yaw, pitch, roll, while the constructor below takes roll, pitch, yaw. The
        // named locals turn the order round.
        const float yaw = item.f("yaw");
        const float pitch = item.f("pitch");
        const float roll = item.f("roll");
        config.initialAttitude = vexa::EulerAngles(roll, pitch, yaw);
        const auto frame = item.narrow<std::uint8_t>("reference frame");
        // One posted frame serves both position and velocity, so it must be read before either is
        // built.
        config.referenceFrame = frame;
        config.initialPosition.referenceFrame = frame;
        // Each coordinate takes eight bytes in the body, as in the GET reply, though only values
        // within a float's range are accepted.
        config.initialPosition.x = item.dAsFloat("position x");
        config.initialPosition.y = item.dAsFloat("position y");
        config.initialPosition.z = item.dAsFloat("position z");
        const vexa::GeometricVector velocity = readVector(item);
        // readVector knows nothing of frames, so the velocity is built again from its components
        // with the posted frame.
        config.initialVelocity = vexa::GeometricVector(velocity.x(), velocity.y(), velocity.z(), frame);
        return [config, key](Node& node)
        {
            if (supports(node, key))
                node.setFilterInitializationConfig(config);
        };
    }
    case Types::EF_ADAPTIVE_FILTER_OPTIONS:
    {
        vexa::AdaptiveFilterOptions options;
        // Level and time limit travel as floats in both directions although the device takes whole
        // numbers: a level of 2.9 is written as 2. The limits are 255 for the level and 65535 for
        // the time limit.
        options.level = item.truncated<std::uint8_t>("level");
        options.timeLimit = item.truncated<std::uint16_t>("time limit");
        return [options](Node& node) { node.setAdaptiveFilterOptions(options); };
    }
    case Types::EF_MULTI_ANTENNA_OFFSET:
    {
        std::vector<std::pair<std::uint8_t, vexa::PositionOffset>> offsets;
        // Four words an entry: the receiver id and the three floats of its offset.
        for (std::uint32_t n = item.count(byteCounted, 4 * word); n > 0; --n)
        {
            const auto receiver = item.narrow<std::uint8_t>("receiver id");
            offsets.emplace_back(receiver, readOffset(item));
        }
        return [offsets](Node& node)
        {
            for (const auto& [receiver, offset] : offsets)
                node.setMultiAntennaOffset(receiver, offset);
        };
    }
    case Types::EF_RELATIVE_POSITION_REF:
    {
        vexa::RelativePositionReference reference;
        reference.automatic = item.b();
        reference.referenceFrame = item.narrow<std::uint8_t>("reference frame");
        // readAxes takes the number of bytes per axis from the element type of position, so no
        // width is named here; writeKey sends each coordinate as a double.
        readAxes(item, reference.position, "position");
        return [reference](Node& node) { node.setRelativePositionReference(reference); };
    }
    case Types::EF_LEVER_ARM_OFFSET_REF:
    case Types::EF_SPEED_MEASUREMENT_OFFSET:
    {
        // Two keys share one offset of three floats. The closure tells them apart by the key.
        const vexa::PositionOffset offset = readOffset(item);
        return [offset, key](Node& node)
        {
            if (key == Types::EF_LEVER_ARM_OFFSET_REF)
                node.setLeverArmReferenceOffset(offset);
            else
                node.setSpeedMeasurementOffset(offset);
        };
    }
    case Types::EF_GNSS_ANTENNA_LEVER_ARM_CAL:
    {
        vexa::AntennaCalibration calibration;
        calibration.enabled = item.b();
        calibration.maximumOffset = item.f("maximum offset");
        return [calibration](Node& node) { node.setGnssAntennaCalControl(calibration); };
    }
    case Types::GNSS_SIGNAL_CONFIG:
    {
        vexa::GnssSignalConfiguration signals;
        // Four one-byte sets of bits, one word each on the wire, in the order GPS, GLONASS,
        // Galileo, BeiDou. writeKey walks through them in the same order.
        signals.gpsSignals = vexa::Bitfield(item.narrow<std::uint8_t>("GPS signals"));
        signals.glonassSignals = vexa::Bitfield(item.narrow<std::uint8_t>("GLONASS signals"));
        signals.galileoSignals = vexa::Bitfield(item.narrow<std::uint8_t>("Galileo signals"));
        signals.beidouSignals = vexa::Bitfield(item.narrow<std::uint8_t>("BeiDou signals"));
        return [signals](Node& node) { node.setGnssSignalConfig(signals); };
    }
    case Types::AIDING_FRAME_CONFIG:
    {
        std::map<std::uint8_t, vexa::AidingFrameConfig> frames;
        // Nine words are the least a frame takes: id, tracking flag, format, three for the
        // translation and three for Euler angles. A quaternion makes it ten.
        for (std::uint32_t n = item.count(byteCounted, 9 * word); n > 0; --n)
        {
            const auto id = item.narrow<std::uint8_t>("frame id");
            const bool tracking = item.b();
            const std::uint32_t format = item.u();
            const vexa::GeometricVector translation = readVector(item);
            // Filled in one of the two branches below. The third one calls fail, which does not
            // return, so the rotation holds a value when it is dereferenced.
            std::optional<vexa::Rotation> rotation;
            if (format == 1)
            {
                const vexa::GeometricVector angles = readVector(item);
                rotation.emplace(vexa::EulerAngles(angles.x(), angles.y(), angles.z()));
            }
            else if (format == 2)
            {
                // The scalar part leads on the wire, then x, y and z. It needs its own read
                // because readVector takes only three floats.
                const float w = item.f("w");
                const vexa::GeometricVector xyz = readVector(item);
                rotation.emplace(vexa::Quaternion(w, xyz.x(), xyz.y(), xyz.z()));
            }
            else
                item.fail("rotation format " + std::to_string(format) + " is unknown");
            vexa::AidingFrameConfig frame(translation, *rotation);
            frame.trackingEnabled = tracking;
            frames.emplace(id, frame); // a repeated id keeps its first frame
        }
        return [frames](Node& node)
        {
            // An empty list sends nothing and counts as success. Otherwise the whole map goes out
            // in one call.
            if (!frames.empty())
                node.setAidingFrameConfigs(frames);
        };
    }
    case Types::AIDING_ECHO_CONTROL:
    {
        const bool echo = item.b();
        // The device's modes are 2 for the echo and 1 for none; the GET side tests for 2.
        return [echo](Node& node) { node.setAidingMeasurementResponseMode(echo ? 2 : 1); };
    }
    case Types::AIDING_POS_ECEF:
    case Types::AIDING_POS_LLH:
    {
        auto position = std::make_shared<vexa::AidingMeasurementPosition>();
        readAidingHeader(item, *position, 7);
        // The key, and not the body, names the frame: 1 for ECEF and 2 for LLH. Both keys then
        // share the rest of the layout.
        position->referenceFrame = key == Types::AIDING_POS_ECEF ? 1 : 2;
        readAxes(item, position->position, "position");
        // The uncertainties follow as a second group of three, after all coordinates and not
        // beside each one.
        readAxes(item, position->uncertainty, "uncertainty");
        return aidingSend(position, &Node::sendAidingPosition);
    }
    case Types::AIDING_HEIGHT_ABOVE_ELLIPSOID:
    {
        // The object is created before the header is read, because the header is written straight
        // into the part that all aiding measurements have in common.
        auto height = std::make_shared<vexa::AidingMeasurementHeight>();
        readAidingHeader(item, *height, 1);
        height->height = item.f("height");
        height->uncertainty = item.f("uncertainty");
        return aidingSend(height, &Node::sendAidingHeight);
    }
    case Types::AIDING_VEL_ECEF:
    case Types::AIDING_VEL_NED:
    case Types::AIDING_VEL_BODY_FRAME:
    {
        auto velocity = std::make_shared<vexa::AidingMeasurementVelocity>();
        readAidingHeader(item, *velocity, 7);
        // The frame again comes from the key: 1 for ECEF, 2 for NED, and 4 for the one label left,
        // the body frame.
        velocity->referenceFrame = key == Types::AIDING_VEL_ECEF ? 1 : key == Types::AIDING_VEL_NED ? 2 : 4;
        readAxes(item, velocity->velocity, "velocity");
        readAxes(item, velocity->uncertainty, "uncertainty");
        return aidingSend(velocity, &Node::sendAidingVelocity);
    }
    case Types::AIDING_HEADING_TRUE:
    {
        auto heading = std::make_shared<vexa::AidingMeasurementHeading>();
        // A heading is one value, so only the lowest validity bit is set. Height and pressure pass
        // the same 1.
        readAidingHeader(item, *heading, 1);
        heading->heading = item.f("heading");
        heading->uncertainty = item.f("uncertainty");
        return aidingSend(heading, &Node::sendAidingHeading);
    }
    case Types::AIDING_MAGNETIC_FIELD:
    {
        auto field = std::make_shared<vexa::AidingMeasurementMagneticField>();
        // Three axes, hence 7. The layout is that of position and velocity, but without a
        // reference frame to set.
        readAidingHeader(item, *field, 7);
        readAxes(item, field->field, "field");
        readAxes(item, field->uncertainty, "uncertainty");
        return aidingSend(field, &Node::sendAidingMagneticField);
    }
    case Types::AIDING_PRESSURE:
    {
        auto pressure = std::make_shared<vexa::AidingMeasurementPressure>();
        readAidingHeader(item, *pressure, 1);
        pressure->pressure = item.f("pressure");
        // Value and then uncertainty, the order in which each aiding measurement here sends them.
        pressure->uncertainty = item.f("uncertainty");
        return aidingSend(pressure, &Node::sendAidingPressure);
    }
    default:
        // Nothing tells how long an unknown key's fields are: the rest of the body cannot be read.
        item.fail("the key is unknown");
    }
}

// --- Reading settings for a GET ---

void writeVector(Xdr& reply, const vexa::GeometricValue& value, std::uint16_t count)
{
    // No count goes on the wire, since the key tells the page the length: 3 for vectors and
    // angles, 4 for quaternions. count must not exceed what the value holds.
    for (std::uint16_t i = 0; i < count; ++i)
        reply.writeRaw32(value.at(i));
}

void writeMatrix(Xdr& reply, const vexa::Matrix3x3& matrix)
{
    // Sends the elements without a count in the order in which the library lists them.
    for (float element : matrix.elements())
        reply.writeRaw32(element);
}

void writeOffset(Xdr& reply, const vexa::PositionOffset& offset)
{
    reply.writeRaw32(offset.x);
    reply.writeRaw32(offset.y);
    reply.writeRaw32(offset.z);
}

void writeRate(Xdr& reply, const vexa::SampleRate& rate)
{
    reply.writeUint(static_cast<std::uint32_t>(rate.rateType()));
    reply.writeUint(rate.samples());
}

// Writes the fields of a readable key; false for a key that has none to read.
bool writeKey(InertialSensor& sensor, Node& node, std::uint32_t key, Xdr& reply)
{
    vexa::GyxNodeFeatures& features = node.features();
    // The left side is tested first, so a key outside the list costs no support query. The cases
    // that look at gatedOut write default values and leave the device alone.
    const bool gatedOut = isGated(key) && !supports(node, key);
    // The reply carries no lengths, so a case has to write the same layout on every path, also
    // when it falls back to defaults. An error thrown by a getter is passed on, except in the
    // aiding-frame and echo cases, and then ends the whole GET.
    switch (key)
    {
    case Types::COMM_PORT_SPEED:
    case Types::UART_BAUD_RATE:
    {
        std::vector<vexa::GyxNodeFeatures::CommPort> ports = features.supportedCommPorts();
        // USB ports are removed before the size is written, so that the count matches the entries
        // that follow.
        std::erase_if(ports, [](const auto& port) { return port.type == vexa::InertialTypes::CommPortType::USB; });
        reply.writeUint(static_cast<std::uint32_t>(ports.size()));
        for (const auto& port : ports)
        {
            // The port byte has the type in its high four bits and the id in the low ones: type 2
            // with id 1 gives (2 << 4) | 1 = 0x21. The same byte goes to the page and into the
            // baud rate query.
            const auto portByte = static_cast<std::uint8_t>((static_cast<std::uint8_t>(port.type) << 4) | port.id);
            reply.writeUint(std::uint32_t{portByte});
            // The type is extra to what a POST takes: an entry has three words here, but only port
            // and baud rate when it is written.
            reply.writeUint(static_cast<std::uint32_t>(port.type));
            reply.writeUint(node.getUartBaudRate(portByte));
        }
        return true;
    }
    case Types::NMEA_MESSAGE_FORMAT:
    {
        // One call fetches all sentences, so their number is known before the first word of the
        // list is written.
        const std::vector<vexa::NmeaMessageFormat> formats = node.getNmeaMessageFormat();
        reply.writeUint(static_cast<std::uint32_t>(formats.size()));
        for (const vexa::NmeaMessageFormat& format : formats)
        {
            reply.writeUint(std::uint32_t{format.sentenceType});
            reply.writeUint(std::uint32_t{format.talkerId});
            reply.writeUint(std::uint32_t{format.sourceDataClass});
            writeRate(reply, format.rate.sampleRate());
        }
        return true;
    }
    case Types::MESSAGE_FORMAT:
    {
        // The refresh has to come before the snapshot is taken, or the reply would show the
        // channels as they were earlier. The shared pointer keeps that snapshot alive for the
        // whole loop.
        sensor.liveData().refreshActiveChannels();
        const std::shared_ptr<const InertialLiveData::RateMaps> maps = sensor.liveData().rateMaps();
        const std::vector<std::uint32_t> classes = sensor.supportedDataClasses();
        reply.writeUint(static_cast<std::uint32_t>(classes.size()));
        for (const std::uint32_t dataClass : classes)
        {
            reply.writeUint(dataClass);
            const auto streaming = maps->classStreaming.find(static_cast<std::uint8_t>(dataClass));
            // A class that the map does not know is reported as not streaming.
            reply.writeBool(streaming != maps->classStreaming.end() && streaming->second);
            vexa::GyxChannels channels;
            // The high byte of a channel field is its class: 0x8204 >> 8 is 0x82. The matches are
            // collected first because their number has to go out before them. A class without
            // active channels still appears, with a count of 0.
            for (const vexa::GyxChannel& channel : maps->activeEntries)
                if ((channel.channelField >> 8) == dataClass)
                    channels.push_back(channel);
            reply.writeUint(static_cast<std::uint32_t>(channels.size()));
            for (const vexa::GyxChannel& channel : channels)
            {
                reply.writeUint(std::uint32_t{channel.channelField});
                writeRate(reply, channel.rate);
            }
        }
        return true;
    }
    case Types::CONTINUOUS_DATA_STREAM:
    {
        const std::vector<std::uint32_t> classes = sensor.supportedDataClasses();
        reply.writeUint(static_cast<std::uint32_t>(classes.size()));
        for (const std::uint32_t dataClass : classes)
        {
            reply.writeUint(dataClass);
            // Asks the device once per class, whereas the MESSAGE_FORMAT reply takes the same kind
            // of flag from the live data's maps.
            reply.writeBool(node.impl()->getContinuousDataStream(static_cast<std::uint8_t>(dataClass)));
        }
        return true;
    }
    case Types::GNSS_CONSTELLATION_SETTINGS:
    {
        const vexa::ConstellationSettingsData settings = node.getGnssConstellationSettings();
        reply.writeUint(std::uint32_t{settings.supportedChannels});
        reply.writeUint(std::uint32_t{settings.maxChannelsToUse});
        reply.writeUint(static_cast<std::uint32_t>(settings.constellations.size()));
        for (const auto& constellation : settings.constellations)
        {
            reply.writeUint(std::uint32_t{constellation.constellationId});
            reply.writeBool(constellation.enabled);
            reply.writeUint(std::uint32_t{constellation.reservedChannels});
            reply.writeUint(std::uint32_t{constellation.maxChannels});
            reply.writeBool(constellation.option);
        }
        return true;
    }
    case Types::GNSS_SBAS_SETTINGS:
    {
        // A device without the command is not asked. Default settings are written in its place
        // through the same lines, so the page can read the reply in the same way.
        const vexa::SbasSettingsData settings = gatedOut ? vexa::SbasSettingsData{} : node.getSbasSettings();
        reply.writeBool(settings.enabled);
        for (const bool option : settings.options)
            reply.writeBool(option);
        reply.writeUint(static_cast<std::uint32_t>(settings.satellitePrns.size()));
        for (const std::uint16_t prn : settings.satellitePrns)
            reply.writeUint(std::uint32_t{prn});
        return true;
    }
    case Types::GNSS_ASSIST_FIX_CONTROL:
        reply.writeBool(node.impl()->getGnssAssistedFixControl());
        return true;
    case Types::PPS_SOURCE:
        reply.writeUint(std::uint32_t{node.getPpsSource()});
        return true;
    case Types::EVENT_CONTROL:
    {
        const std::uint8_t count = features.supportedEventTriggerInfo().maxInstances;
        reply.writeUint(std::uint32_t{count});
        // Instances count from 1. The test against 0 ends the loop when count is 255: after 255
        // the uint8_t wraps to 0, and instance <= count alone would hold for ever.
        for (std::uint8_t instance = 1; instance <= count && instance != 0; ++instance)
        {
            reply.writeUint(std::uint32_t{instance});
            reply.writeUint(std::uint32_t{node.getEventControl(instance)});
        }
        return true;
    }
    case Types::EVENT_TRIGGER_CONFIGURATION:
    {
        using Type = vexa::InertialTypes::EventTriggerType;
        // The same limit as for EVENT_CONTROL, taken from the device's trigger information; each
        // instance costs one query.
        const std::uint8_t count = features.supportedEventTriggerInfo().maxInstances;
        reply.writeUint(std::uint32_t{count});
        for (std::uint8_t instance = 1; instance <= count && instance != 0; ++instance)
        {
            const vexa::EventTriggerConfiguration trigger = node.getEventTriggerConfig(instance);
            reply.writeUint(std::uint32_t{instance});
            reply.writeUint(static_cast<std::uint32_t>(trigger.type));
            // Fields follow only for the three types named here. NONE, or a type not known here,
            // stands as instance and type alone, where a POST refuses an unknown one.
            switch (trigger.type)
            {
            case Type::GPIO:
                reply.writeUint(std::uint32_t{trigger.gpioPin});
                reply.writeUint(static_cast<std::uint32_t>(trigger.gpioMode));
                break;
            case Type::THRESHOLD:
                reply.writeUint(std::uint32_t{trigger.dataField});
                reply.writeUint(trigger.channelQualifier);
                reply.writeUint(static_cast<std::uint32_t>(trigger.thresholdMode));
                // The thresholds go out as doubles, eight bytes each, matching the reads for a
                // POST.
                reply.writeRaw64(trigger.highThreshold);
                reply.writeRaw64(trigger.lowThreshold);
                break;
            case Type::COMBINATION:
                // The count is the size of the array, so all inputs are sent, including those that
                // a POST with fewer inputs left unset.
                reply.writeUint(static_cast<std::uint32_t>(trigger.inputs.size()));
                for (const std::uint8_t input : trigger.inputs)
                    reply.writeUint(std::uint32_t{input});
                reply.writeUint(std::uint32_t{trigger.logicTable});
                break;
            default:
                break;
            }
        }
        return true;
    }
    case Types::EVENT_ACTION_CONFIGURATION:
    {
        using Type = vexa::InertialTypes::EventActionType;
        const std::uint8_t count = features.supportedEventActionInfo().maxInstances;
        reply.writeUint(std::uint32_t{count});
        // Stops at the wrap to 0 as the trigger loops do; the limit here is that of the actions,
        // which is asked for separately.
        for (std::uint8_t instance = 1; instance <= count && instance != 0; ++instance)
        {
            const vexa::EventActionConfiguration action = node.getEventActionConfig(instance);
            reply.writeUint(std::uint32_t{instance});
            reply.writeUint(std::uint32_t{action.triggerInstance});
            reply.writeUint(static_cast<std::uint32_t>(action.type));
            // An action of any other type ends after the type word, with no fields of its own.
            if (action.type == Type::GPIO)
            {
                reply.writeUint(std::uint32_t{action.gpioPin});
                reply.writeUint(static_cast<std::uint32_t>(action.gpioMode));
            }
            else if (action.type == Type::MESSAGE)
            {
                writeRate(reply, action.dataConfig.rate);
                reply.writeUint(std::uint32_t{action.dataConfig.dataClass});
                // Fetched into a local because the number of fields has to be written before the
                // fields.
                const std::vector<std::uint32_t> fields = action.dataConfig.descriptors();
                reply.writeUint(static_cast<std::uint32_t>(fields.size()));
                for (const std::uint32_t field : fields)
                    reply.writeUint(field);
            }
        }
        return true;
    }
    case Types::EF_SENS_VEHIC_FRAME_TRANSFORM_EULER:
        writeVector(reply, node.getSensorToVehicleTransformEuler(), 3);
        return true;
    case Types::EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT:
        writeVector(reply, node.getSensorToVehicleTransformQuaternion(), 4);
        return true;
    case Types::EF_SENS_VEHIC_FRAME_TRANSFORM_DCM:
        writeMatrix(reply, node.getSensorToVehicleTransformDcm());
        return true;
    case Types::ACCEL_BIAS:
        writeVector(reply, node.getAccelBias(), 3);
        return true;
    case Types::GYRO_BIAS:
        writeVector(reply, node.getGyroBias(), 3);
        return true;
    case Types::MAG_HARD_IRON_OFFSET:
        writeVector(reply, node.getMagnetometerHardIronOffset(), 3);
        return true;
    case Types::MAG_SOFT_IRON_MATRIX:
        writeMatrix(reply, node.getMagnetometerSoftIronMatrix());
        return true;
    case Types::CONING_SCULLING:
        reply.writeBool(node.getConingAndScullingEnable());
        return true;
    case Types::GPIO_CONFIGURATION:
    {
        const vexa::GyxNodeFeatures::GpioConfigurations pins = features.supportedGpioConfigurations();
        reply.writeUint(static_cast<std::uint32_t>(pins.size()));
        // Only the pin number of each entry is used, to ask for the current setting. What the pin
        // would allow is not part of the reply.
        for (const auto& [pin, allowed] : pins)
        {
            const vexa::GpioConfiguration config = node.getGpioConfig(pin);
            reply.writeUint(std::uint32_t{config.pin});
            reply.writeUint(std::uint32_t{config.feature});
            reply.writeUint(std::uint32_t{config.behavior});
            reply.writeUint(static_cast<std::uint32_t>(config.pinMode.value));
        }
        return true;
    }
    case Types::ODOMETER_SETTINGS:
    {
        const vexa::OdometerConfiguration odometer = node.getOdometerConfig();
        // Any mode other than 2 is reported as off, so a further mode set on the device cannot be
        // told from 0 on the page.
        reply.writeBool(odometer.mode == 2);
        reply.writeRaw32(odometer.scaling);
        reply.writeRaw32(odometer.uncertainty);
        return true;
    }
    case Types::LOWPASS_FILTER_SETTINGS:
    case Types::LOWPASS_ANTIALIASING_FILTER:
    {
        std::vector<std::uint16_t> fields;
        // The feature list has 32-bit fields and the getter takes 16-bit ones, so each is cast
        // down before the single query that covers them all.
        for (const std::uint32_t field : features.supportedLowPassFilterFields())
            fields.push_back(static_cast<std::uint16_t>(field));
        const std::vector<vexa::LowPassFilterConfig> filters = node.getLowPassFilterSettings(fields);
        reply.writeUint(static_cast<std::uint32_t>(filters.size()));
        for (const vexa::LowPassFilterConfig& filter : filters)
        {
            reply.writeUint(std::uint32_t{filter.dataDescriptor});
            reply.writeBool(filter.applyLowPassFilter);
            reply.writeBool(filter.manualBandwidthConfig == 1);
            reply.writeRaw32(filter.cutoffFrequency);
        }
        return true;
    }
    case Types::COMPLEMENTARY_FILTER_SETTINGS:
    {
        const vexa::ComplementaryFilterData settings = node.impl()->getComplementaryFilterSettings();
        reply.writeBool(settings.northEnabled);
        reply.writeRaw32(settings.northSeconds);
        reply.writeBool(settings.upEnabled);
        reply.writeRaw32(settings.upSeconds);
        return true;
    }
    case Types::SENSOR_RANGE:
    {
        const vexa::SupportedSensorRanges ranges = features.supportedSensorRanges();
        reply.writeUint(static_cast<std::uint32_t>(ranges.size()));
        // One query per sensor type for the id of the range in use. The options the device offers
        // are not sent.
        for (const auto& [type, options] : ranges)
        {
            reply.writeUint(std::uint32_t{type});
            reply.writeUint(std::uint32_t{node.getSensorRange(type).id});
        }
        return true;
    }
    case Types::EF_VEHIC_DYNAMICS_MODE:
        reply.writeUint(std::uint32_t{node.getVehicleDynamicsMode()});
        return true;
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_EULER:
        writeVector(reply, node.getSensorToVehicleRotationEuler(), 3);
        return true;
    case Types::EF_SENS_VEHIC_FRAME_OFFSET:
        writeVector(reply, node.getSensorToVehicleOffset(), 3);
        return true;
    case Types::EF_ANTENNA_OFFSET:
        writeVector(reply, node.getAntennaOffset(), 3);
        return true;
    case Types::EF_BIAS_EST_CTRL:
    {
        // The defaults have the same array of flags as a real answer, so the number of bools does
        // not change.
        const vexa::EstimationControlOptions options =
            gatedOut ? vexa::EstimationControlOptions{} : node.impl()->getEstimationControlFlags();
        for (const bool flag : options.flags)
            reply.writeBool(flag);
        return true;
    }
    case Types::EF_GNSS_SRC_CTRL:
        // A device without the command is reported with source 1, and the getter is not called.
        reply.writeUint(gatedOut ? 1u : std::uint32_t{node.getGnssSourceControl()});
        return true;
    case Types::EF_HEADING_UPDATE_CTRL:
    {
        // Without the command all three options read as off.
        const vexa::HeadingUpdateOptions options =
            gatedOut ? vexa::HeadingUpdateOptions(false, false, false) : node.impl()->getHeadingUpdateControl();
        reply.writeBool(options.magnetometer);
        reply.writeBool(options.gnss);
        reply.writeBool(options.external);
        return true;
    }
    case Types::EF_AUTO_INIT_CTRL:
        // The && stops before the getter when the command is missing, so the reply is false
        // without a query. The altitude and pitch/roll aiding keys do the same.
        reply.writeBool(!gatedOut && node.impl()->getAutoInitialization());
        return true;
    case Types::EF_ACCEL_WHT_NSE_STD_DEV:
        writeVector(reply, node.getAccelNoiseStandardDeviation(), 3);
        return true;
    case Types::EF_GYRO_WHT_NSE_STD_DEV:
        writeVector(reply, node.getGyroNoiseStandardDeviation(), 3);
        return true;
    case Types::EF_GRAVITY_NOISE_STD_DEV:
        writeVector(reply, node.getGravNoiseStandardDeviation(), 3);
        return true;
    case Types::EF_HARD_IRON_OFFSET_PROCESS_NOISE:
        writeVector(reply, node.getHardIronOffsetProcessNoise(), 3);
        return true;
    case Types::EF_MAG_NOISE_STD_DEV:
        writeVector(reply, node.getMagNoiseStandardDeviation(), 3);
        return true;
    case Types::EF_ACCEL_BIAS_MODEL_PARAMS:
    case Types::EF_GYRO_BIAS_MODEL_PARAMS:
    {
        const std::vector<vexa::GeometricVector> vectors =
            key == Types::EF_ACCEL_BIAS_MODEL_PARAMS ? node.getAccelBiasModelParams() : node.getGyroBiasModelParams();
        // Tested before anything is written, so that vectors[1] below exists. Too short an answer
        // becomes a communication error that names the command.
        if (vectors.size() < 2)
            throw vexa::Error_Communication("The " + gyxCommandName(static_cast<std::uint16_t>(key)) +
                                            " reply holds fewer than two vectors.");
        writeVector(reply, vectors[0], 3);
        writeVector(reply, vectors[1], 3);
        return true;
    }
    case Types::EF_ZERO_VEL_UPDATE_CTRL:
    case Types::EF_ZERO_ANG_RATE_UPDATE_CTRL:
    {
        const vexa::ZuptSettings zupt = key == Types::EF_ZERO_VEL_UPDATE_CTRL
                                            ? node.impl()->getVelocityZuptControl()
                                            : node.impl()->getAngularRateZuptControl();
        reply.writeBool(zupt.enabled);
        reply.writeRaw32(zupt.threshold);
        return true;
    }
    case Types::EF_SET_REF_POSITION:
    {
        // The frame is left out of the reply, as a POST sets it by itself; the three coordinates
        // go out as doubles.
        const vexa::FixedReferencePosition reference = node.getFixedReferencePosition();
        reply.writeBool(reference.enabled);
        reply.writeRaw64(reference.position.x);
        reply.writeRaw64(reference.position.y);
        reply.writeRaw64(reference.position.z);
        return true;
    }
    case Types::EF_PRESS_ALT_NOISE_STD_DEV:
        reply.writeRaw32(node.getPressureAltNoiseStandardDeviation());
        return true;
    case Types::EF_SOFT_IRON_OFFSET_PROCESS_NOISE:
        writeMatrix(reply, node.getSoftIronMatrixProcessNoise());
        return true;
    case Types::EF_DECLINATION_SRC:
    case Types::EF_INCLINATION_SRC:
    case Types::EF_FIELD_MAGNITUDE_SRC:
    {
        const vexa::GeographicSourceConfig source =
            key == Types::EF_DECLINATION_SRC   ? node.impl()->getDeclinationSource()
            : key == Types::EF_INCLINATION_SRC ? node.impl()->getInclinationSource()
                                               : node.impl()->getMagneticFieldMagnitudeSource();
        reply.writeUint(source.source);
        reply.writeRaw32(source.fixed);
        return true;
    }
    case Types::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE:
    case Types::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE:
    case Types::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE:
    {
        // One getter takes the key as the command id, while the POST side needs a setter for each
        // of the three.
        const vexa::AdaptiveMeasurementSettings settings =
            node.impl()->getAdaptiveMeasurement(static_cast<std::uint16_t>(key));
        reply.writeUint(settings.mode);
        // This order is the wire format and has to match the reads in readItem.
        for (const float value : {settings.lowPassFilterCutoff, settings.lowLimit, settings.highLimit,
                                  settings.lowUncertainty, settings.highUncertainty, settings.minUncertainty})
            reply.writeRaw32(value);
        return true;
    }
    case Types::EF_ALTITUDE_AID_CTRL:
        reply.writeBool(!gatedOut && node.impl()->getAltitudeAidingControl());
        return true;
    case Types::EF_PITCH_ROLL_AID_CTRL:
        reply.writeBool(!gatedOut && node.impl()->getPitchRollAidingControl());
        return true;
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_DCM:
        writeMatrix(reply, node.getSensorToVehicleRotationDcm());
        return true;
    case Types::EF_SENS_VEHIC_FRAME_ROTATION_QUAT:
        writeVector(reply, node.getSensorToVehicleRotationQuaternion(), 4);
        return true;
    case Types::EF_AIDING_MEASUREMENT_ENABLE:
    {
        const auto sources = features.supportedAidingMeasurementSources();
        reply.writeUint(static_cast<std::uint32_t>(sources.size()));
        // Each supported source costs one query. Sources the device does not list are left out.
        for (const auto source : sources)
        {
            reply.writeUint(static_cast<std::uint32_t>(source));
            reply.writeBool(node.getAidingMeasurementEnabled(static_cast<std::uint16_t>(source)));
        }
        return true;
    }
    case Types::EF_INITIALIZATION_CONFIG:
    {
        const vexa::FilterInitializationConfiguration config = node.getFilterInitializationConfig();
        reply.writeBool(config.autoInitialize);
        // Unfolds the one level into three flags, each true from its own level upwards: 2 gives
        // true, true, false. Posting these back gives 2 again, since the highest flag decides.
        reply.writeBool(config.initialValueSource >= 1);
        reply.writeBool(config.initialValueSource >= 2);
        reply.writeBool(config.initialValueSource >= 3);
        reply.writeUint(std::uint32_t{config.autoHeadingAlignmentMethod});
        // Yaw goes first, as the POST side reads it.
        reply.writeRaw32(config.initialAttitude.yaw());
        reply.writeRaw32(config.initialAttitude.pitch());
        reply.writeRaw32(config.initialAttitude.roll());
        reply.writeUint(config.referenceFrame);
        // Sent as doubles, since the POST side reads eight bytes per coordinate even though it
        // holds them to a float's range.
        reply.writeRaw64(config.initialPosition.x);
        reply.writeRaw64(config.initialPosition.y);
        reply.writeRaw64(config.initialPosition.z);
        writeVector(reply, config.initialVelocity, 3);
        return true;
    }
    case Types::EF_ADAPTIVE_FILTER_OPTIONS:
    {
        const vexa::AdaptiveFilterOptions options = node.getAdaptiveFilterOptions();
        // Whole numbers turned into floats, the form in which a POST sends them.
        reply.writeRaw32(static_cast<float>(options.level));
        reply.writeRaw32(static_cast<float>(options.timeLimit));
        return true;
    }
    case Types::EF_MULTI_ANTENNA_OFFSET:
    {
        const vexa::GnssReceivers receivers = features.gnssReceiverInfo();
        reply.writeUint(static_cast<std::uint32_t>(receivers.size()));
        for (const vexa::GnssReceiverInfo& receiver : receivers)
        {
            // The ids come from the receiver list and are not assumed to run from 1 upwards.
            reply.writeUint(std::uint32_t{receiver.id()});
            writeOffset(reply, node.getMultiAntennaOffset(receiver.id()));
        }
        return true;
    }
    case Types::EF_RELATIVE_POSITION_REF:
    {
        const vexa::RelativePositionReference reference = node.getRelativePositionReference();
        reply.writeBool(reference.automatic);
        reply.writeUint(reference.referenceFrame);
        for (const double coordinate : reference.position)
            reply.writeRaw64(coordinate);
        return true;
    }
    case Types::EF_LEVER_ARM_OFFSET_REF:
        writeOffset(reply, node.getLeverArmReferenceOffset());
        return true;
    case Types::EF_SPEED_MEASUREMENT_OFFSET:
        writeOffset(reply, node.getSpeedMeasurementOffset());
        return true;
    case Types::EF_VERTICAL_GYRO_CONSTRAINT:
        reply.writeBool(node.getVerticalGyroConstraint());
        return true;
    case Types::EF_WHEELED_VEHICLE_CONSTRAINT:
        reply.writeBool(node.getWheeledVehicleConstraint());
        return true;
    case Types::EF_GNSS_ANTENNA_LEVER_ARM_CAL:
    {
        const vexa::AntennaCalibration calibration = node.getGnssAntennaCalControl();
        reply.writeBool(calibration.enabled);
        reply.writeRaw32(calibration.maximumOffset);
        return true;
    }
    case Types::GNSS_SIGNAL_CONFIG:
    {
        const vexa::GnssSignalConfiguration signals = node.getGnssSignalConfig();
        // Pointers let one loop run over the four members without copying them; their order is the
        // wire order.
        for (const vexa::Bitfield* bits :
             {&signals.gpsSignals, &signals.glonassSignals, &signals.galileoSignals, &signals.beidouSignals})
            reply.writeUint(static_cast<std::uint32_t>(bits->value));
        return true;
    }
    case Types::GNSS_RTK_CONFIG:
        reply.writeBool(node.getRtkDongleConfig());
        return true;
    case Types::AIDING_FRAME_CONFIG:
    {
        const std::map<std::uint8_t, vexa::AidingFrameConfig> euler = node.getAidingFrameConfigs(1);
        // The quaternion half never fails the read: a frame without one shows the identity.
        std::map<std::uint8_t, vexa::AidingFrameConfig> quaternions;
        // Only library errors are swallowed here. The map then stays empty, and each frame below
        // gets the identity quaternion.
        try
        {
            quaternions = node.getAidingFrameConfigs(2);
        }
        catch (const vexa::Error&)
        {
        }
        // The Euler answer decides which frames are listed; a frame found only among the
        // quaternions is not shown.
        reply.writeUint(static_cast<std::uint32_t>(euler.size()));
        for (const auto& [id, frame] : euler)
        {
            reply.writeUint(std::uint32_t{id});
            reply.writeBool(frame.trackingEnabled);
            // The format is given as 1, Euler angles, but the quaternion is added after them. An
            // entry is thus 1 + 1 + 1 + 3 + 3 + 4 = 13 words, longer than the 9 or 10 that a POST
            // takes, and cannot be posted back as it is.
            reply.writeUint(1u);
            writeOffset(reply, frame.translation);
            writeVector(reply, frame.rotation.asEulerAngles(), 3);
            std::array<float, 4> quaternion{1.0f, 0.0f, 0.0f, 0.0f};
            if (const auto other = quaternions.find(id); other != quaternions.end())
            {
                try
                {
                    // The array is assigned only after the conversion has succeeded, so a failed
                    // one leaves the identity in place for this frame alone.
                    const vexa::Quaternion q = other->second.rotation.asQuaternion();
                    quaternion = {q.q0(), q.q1(), q.q2(), q.q3()};
                }
                catch (const vexa::Error&)
                {
                }
            }
            for (const float value : quaternion)
                reply.writeRaw32(value);
        }
        return true;
    }
    case Types::AIDING_ECHO_CONTROL:
    {
        // If the device answers with an error, this value stands and the reply still has its one
        // bool.
        bool echo = false;
        try
        {
            echo = node.getAidingMeasurementResponseMode() == 2;
        }
        catch (const vexa::Error&)
        {
        }
        reply.writeBool(echo);
        return true;
    }
    default:
        return false; // write only, or unknown: the key stands alone
    }
}

} // namespace

void InertialSensor::handleConfigRequest(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Checked before anything is decoded; an error here or in the method check leaves the request
    // unread.
    gyxroutes::requireUsable(*this);
    const HttpMethod method = gyxroutes::methodOf(request);
    if (method != HttpMethod::Get && method != HttpMethod::Post)
        gyxroutes::refuseMethod(request);
    // Held for the whole request, so the node stays alive even if the sensor lets go of its own
    // pointer meanwhile.
    const std::shared_ptr<vexa::InertialNode> device = node();
    if (!device)
        throw ApiCallHandler::Error_NotConnected(name());

    if (method == HttpMethod::Get)
    {
        const QueryParams params = parseQueryParams(request);
        const std::string description = "<config key>";
        requireQueryParam(params, "key", description, 1);
        // Covers every "key" parameter of the query. A key given twice is read and answered twice.
        const auto [first, last] = params.equal_range("key");
        // Every key is parsed before the first is read, so that a bad one costs no device traffic.
        std::vector<std::uint32_t> keys;
        for (auto it = first; it != last; ++it)
        {
            keys.push_back(static_cast<std::uint32_t>(
                wholeUnsignedParam(it->second, description, std::numeric_limits<std::uint32_t>::max())));
        }
        // The reply is the number of keys, then each key followed by its own fields.
        reply.writeUint(static_cast<std::uint32_t>(keys.size()));
        for (const std::uint32_t key : keys)
        {
            reply.writeUint(key);
            // The result is not needed: for a key with nothing to read only the id has been
            // written, and the page has to know that no fields follow it.
            writeKey(*this, *device, key, reply);
        }
        return;
    }

    Xdr in(request);
    // Kept in body order with repeats, so the writes run in the order sent and a key posted twice
    // is applied twice.
    std::vector<std::pair<std::uint32_t, Apply>> items;
    {
        const std::uint32_t count = in.readUint();
        // An item takes at least one word, its key, so this bound stops an absurd count before the
        // loop: 12 bytes left allow at most 3 items. The reads of each item check the rest.
        if (count > in.size() / word)
            throw ApiCallHandler::Error_InvalidXdrData("count " + std::to_string(count) + " needs more than the " +
                                                       std::to_string(in.size()) + " bytes left");
        for (std::uint32_t n = 0; n < count; ++n)
        {
            const std::uint32_t key = in.readUint();
            // A reader for this item only, over the shared body; the position it leaves behind is
            // where the next key is read.
            ItemReader item(in, key);
            items.emplace_back(key, readItem(*this, key, item));
        }
        // Still ahead of the first write, so a failure at the end of the body also leaves the
        // device unchanged.
        in.readEnd();
    }

    // Device error code of the first refusal of each key, in key order.
    std::map<std::uint32_t, std::int32_t> refused;
    for (const auto& [key, apply] : items)
    {
        try
        {
            // Only a refusal by the device is collected, and the next item is then tried. Any
            // other exception leaves the loop at once, so later items are not sent, while the
            // writes already made remain.
            apply(*device);
        }
        catch (const vexa::Error_GyxCmdFailed& error)
        {
            // emplace does not replace an entry, so a key that is posted twice and refused twice
            // keeps its first code.
            refused.emplace(key, error.code());
        }
    }
    // Success leaves the reply as it was; a POST writes nothing into it.
    if (refused.empty())
        return;
    std::string text;
    for (const auto& [key, code] : refused)
    {
        if (!text.empty())
            text += ", ";
        // The number in brackets is the code the device gave for that key. Refusals of 5 and 3 for
        // two keys read "name (5), name (3)", in key order and not in body order.
        text += gyxCommandName(static_cast<std::uint16_t>(key)) + " (" + std::to_string(code) + ")";
    }
    // The codes of the single keys are in the text, so the exception itself carries -1, even when
    // just one key was refused.
    throw vexa::Error_GyxCmdFailed(text, -1);
}

} // namespace Quennix
