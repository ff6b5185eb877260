// The node settings table and the readers and writers of its records.
#include "Backend/wireless/NodeSettings.h"

#include "Backend/FloatFields.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace Quennix
{

namespace
{

namespace WT = vexa::WirelessTypes;
using Config = vexa::WirelessNodeConfig;
using Node = vexa::WirelessNode;
using Mask = vexa::ChannelMask;
using Map = vexa::NodeEepromMap;
using U = std::uint32_t;

// Limits are 64 bits wide so that one comparison in readSettingValue serves both signed and
// unsigned values.
constexpr std::int64_t word16 = 0xFFFF;
constexpr std::int64_t word32 = 0xFFFFFFFF;

// A float for the node, refused as the route refuses its other values.
float readFloat(Xdr& body, const std::string& field)
{
    return readFloatField<ApiCallHandler::Error_MissingInputParameter>(body, field);
}

// The limit itself is still allowed: with a limit of 8, a count of 8 passes and 9 is refused. The
// check comes before the caller's loop, so an oversized count is turned down before any element is
// read.
std::uint32_t checkedCount(Xdr& body, std::uint32_t limit, const char* what)
{
    const std::uint32_t count = body.readUint();
    if (count > limit)
        throw ApiCallHandler::Error_MissingInputParameter(std::string(what) + " count " + std::to_string(count) +
                                                          " out of range");
    return count;
}

// ---- records ----------------------------------------------------------------------------------------------

void readLinearEquation(Xdr& body, const Mask& mask, Config& config, const NodeConfigLimits&)
{
    // The slope gets its own statement because C++ does not fix the order in which function
    // arguments are evaluated. With both reads inside the constructor call, the offset could be
    // taken from the body first.
    const float slope = readFloat(body, "<slope>");
    config.linearEquation(mask, vexa::LinearEquation(slope, readFloat(body, "<offset>")));
}

// Sends slope, then offset, the order in which readLinearEquation takes them. The two functions
// have to change together, as do the other read and write pairs below.
void writeLinearEquation(Node& node, const Mask& mask, Xdr& reply)
{
    const vexa::LinearEquation equation = node.getLinearEquation(mask);
    reply.writeRaw32(equation.slope());
    reply.writeRaw32(equation.offset());
}

// The fields are taken strictly in wire order, and config is touched only in the last statement. A
// field that is refused halfway therefore leaves config without any part of these options.
void readFatigueOptions(Xdr& body, const Mask&, Config& config, const NodeConfigLimits& limits)
{
    vexa::FatigueOptions options;
    options.youngsModulus(readFloat(body, "<youngs modulus>"));
    options.poissonsRatio(readFloat(body, "<poissons ratio>"));
    options.peakValleyThreshold(fitting<std::uint16_t>(body.readUint(), "<peak valley threshold>"));
    options.rawMode(body.readBool());
    // The cap of 255 keeps the index within the std::uint8_t it is cast to below: even if the
    // node's limit were 300, the highest index would be 254. The smaller of the two limits wins.
    const std::uint32_t angles =
        checkedCount(body, std::min<std::uint32_t>(limits.damageAngles, 255), "<damage angle>");
    for (std::uint32_t index = 0; index < angles; ++index)
    {
        // Stored angles lie in [0, 360).
        float degrees = std::fmod(readFloat(body, "<damage angle>"), 360.0f);
        // fmod keeps the sign of its first argument, so -450 gives -90 here and becomes 270, while
        // 450 has already become 90.
        if (degrees < 0.0f)
            degrees += 360.0f;
        // Adding 0.0f turns a negative zero into a positive one: -360 gives -0.0 from fmod, which
        // is not less than zero and so skips the correction above.
        options.damageAngle(static_cast<std::uint8_t>(index), degrees + 0.0f);
    }
    // Counted and capped like the damage angles, but against the node's own limit for curve
    // segments. A count of 0 is allowed and skips the loop.
    const std::uint32_t segments =
        checkedCount(body, std::min<std::uint32_t>(limits.snCurveSegments, 255), "<sn curve segment>");
    for (std::uint32_t index = 0; index < segments; ++index)
    {
        // Read ahead of the constructor call so that m is surely taken from the body before log a.
        const float m = readFloat(body, "<sn curve m>");
        options.snCurveSegment(static_cast<std::uint8_t>(index),
                               vexa::SnCurveSegment(m, readFloat(body, "<sn curve log a>")));
    }
    options.fatigueMode(static_cast<WT::FatigueMode>(body.readUint()));
    options.distributedAngleMode_numAngles(fitting<std::uint8_t>(body.readUint(), "<distributed angles>"));
    options.distributedAngleMode_lowerBound(readFloat(body, "<distributed angle lower bound>"));
    options.distributedAngleMode_upperBound(readFloat(body, "<distributed angle upper bound>"));
    options.histogramEnable(body.readBool());
    // Hands over the complete set at once; nothing before this line has changed config.
    config.fatigueOptions(options);
}

// Sends the fields in the order readFatigueOptions expects, each list preceded by its count.
void writeFatigueOptions(Node& node, const Mask&, Xdr& reply)
{
    const vexa::FatigueOptions options = node.getFatigueOptions();
    reply.writeRaw32(options.youngsModulus());
    reply.writeRaw32(options.poissonsRatio());
    reply.writeUint(options.peakValleyThreshold());
    reply.writeBool(options.rawMode());
    reply.writeUint(static_cast<U>(options.damageAngles().size()));
    // Only the angle is sent, not its key. The position in the list stands for the index, just as
    // the reader numbers the angles 0, 1, 2 in the order they arrive.
    for (const auto& angle : options.damageAngles())
        reply.writeRaw32(angle.second);
    reply.writeUint(static_cast<U>(options.snCurveSegments().size()));
    for (const auto& segment : options.snCurveSegments())
    {
        reply.writeRaw32(segment.second.m());
        reply.writeRaw32(segment.second.logA());
    }
    reply.writeUint(static_cast<U>(options.fatigueMode()));
    reply.writeUint(options.distributedAngleMode_numAngles());
    reply.writeRaw32(options.distributedAngleMode_lowerBound());
    reply.writeRaw32(options.distributedAngleMode_upperBound());
    // Written as an integer although the reader uses readBool; XDR encodes a boolean as the
    // integer 0 or 1, so both sides agree on the bytes.
    reply.writeUint(options.histogramEnable() ? 1 : 0);
}

// Three unsigned integers on the wire; the start and size of the bins are narrowed to 16 bits,
// while the rate goes to the library as its enumerated value.
void readHistogramOptions(Xdr& body, const Mask&, Config& config, const NodeConfigLimits&)
{
    vexa::HistogramOptions options;
    options.binsStart(fitting<std::uint16_t>(body.readUint(), "<bins start>"));
    options.binsSize(fitting<std::uint16_t>(body.readUint(), "<bins size>"));
    options.transmitRate(static_cast<WT::WirelessSampleRate>(body.readUint()));
    config.histogramOptions(options);
}

void writeHistogramOptions(Node& node, const Mask&, Xdr& reply)
{
    const vexa::HistogramOptions options = node.getHistogramOptions();
    reply.writeUint(options.binsStart());
    reply.writeUint(options.binsSize());
    reply.writeUint(static_cast<U>(options.transmitRate()));
}

// All five fields must be present even when the feature is being disabled, because the flag does
// not change what is read after it.
void readActivitySense(Xdr& body, const Mask&, Config& config, const NodeConfigLimits&)
{
    vexa::ActivitySense options;
    options.enabled(body.readBool());
    options.activeThreshold(readFloat(body, "<active threshold>"));
    options.inactiveThreshold(readFloat(body, "<inactive threshold>"));
    options.activeTime(readFloat(body, "<active time>"));
    options.inactiveTimeout(readFloat(body, "<inactive timeout>"));
    config.activitySense(options);
}

void writeActivitySense(Node& node, const Mask&, Xdr& reply)
{
    const vexa::ActivitySense options = node.getActivitySense();
    reply.writeBool(options.enabled());
    reply.writeRaw32(options.activeThreshold());
    reply.writeRaw32(options.inactiveThreshold());
    reply.writeRaw32(options.activeTime());
    reply.writeRaw32(options.inactiveTimeout());
}

// The trigger list has a variable length and comes last, after the mask and the two durations. As
// with the fatigue options, config receives the result only once every field has been read.
void readEventTrigger(Xdr& body, const Mask&, Config& config, const NodeConfigLimits& limits)
{
    vexa::EventTriggerOptions options;
    options.triggerMask(vexa::BitMask(fitting<std::uint16_t>(body.readUint(), "<event trigger mask>")));
    options.preDuration(body.readUint());
    options.postDuration(body.readUint());
    // The node's own limit applies, capped at 255 so that the index cast below cannot wrap and
    // overwrite an earlier trigger.
    const std::uint32_t triggers =
        checkedCount(body, std::min<std::uint32_t>(limits.eventTriggers, 255), "<event trigger>");
    for (std::uint32_t index = 0; index < triggers; ++index)
    {
        // Channel and type are read in statements of their own, which leaves a single read inside
        // the constructor call and so keeps the wire order channel, type, value.
        const auto channel = fitting<std::uint8_t>(body.readUint(), "<event trigger channel>");
        const auto type = static_cast<WT::EventTriggerType>(body.readUint());
        options.trigger(static_cast<std::uint8_t>(index),
                        vexa::Trigger(channel, type, readFloat(body, "<event trigger value>")));
    }
    config.eventTriggerOptions(options);
}

void writeEventTrigger(Node& node, const Mask&, Xdr& reply)
{
    const vexa::EventTriggerOptions options = node.getEventTriggerOptions();
    reply.writeUint(static_cast<U>(options.triggerMask().toMask()));
    reply.writeUint(options.preDuration());
    reply.writeUint(options.postDuration());
    reply.writeUint(static_cast<U>(options.triggers().size()));
    // Each trigger goes out as channel, type and value. Its key is left out, since the reader
    // assigns indexes by position.
    for (const auto& trigger : options.triggers())
    {
        reply.writeUint(trigger.second.channelNumber());
        reply.writeUint(static_cast<U>(trigger.second.triggerType()));
        reply.writeRaw32(trigger.second.triggerValue());
    }
}

// The record of each transducer type; another type sets nothing.
void readTempSensorOptions(Xdr& body, const Mask& mask, Config& config, const NodeConfigLimits&)
{
    // Stays empty unless the transducer type is one of the three below, and an empty value is what
    // makes the function leave config alone.
    std::optional<vexa::TempSensorOptions> options;
    switch (body.readUint())
    {
    case WT::transducer_thermocouple:
        options = vexa::TempSensorOptions::Thermocouple(static_cast<WT::ThermocoupleType>(body.readUint()));
        break;
    case WT::transducer_rtd:
    {
        // An RTD is the one type with two further fields; the wire type is read first, in its own
        // statement, to fix the order.
        const auto wireType = static_cast<WT::RtdWireType>(body.readUint());
        options = vexa::TempSensorOptions::RTD(wireType, static_cast<WT::RtdType>(body.readUint()));
        break;
    }
    case WT::transducer_thermistor:
        options = vexa::TempSensorOptions::Thermistor(static_cast<WT::ThermistorType>(body.readUint()));
        break;
    // Nothing more is read for another type, so whatever follows the type in the body is left for
    // the caller.
    default:
        break;
    }
    if (options)
        config.tempSensorOptions(mask, *options);
}

// The reply has a fixed shape, unlike the request: always five integers, whatever the transducer
// type. An RTD thus takes three integers when it is written to the node but comes back as five,
// with the thermocouple and thermistor types included.
void writeTempSensorOptions(Node& node, const Mask& mask, Xdr& reply)
{
    const vexa::TempSensorOptions options = node.eepromHelper().readTempSensorOptions(mask);
    // A braced list is evaluated from left to right, so the array order is the wire order.
    for (const U item : {static_cast<U>(options.transducerType()), static_cast<U>(options.thermocoupleType()),
                         static_cast<U>(options.rtdWireType()), static_cast<U>(options.rtdType()),
                         static_cast<U>(options.thermistorType())})
        reply.writeUint(item);
}

// Has no reader beside it: the table's factoryCalibration row passes null for reading, as this
// record is only ever sent to the page.
void writeFactoryCalibration(Node& node, const Mask& mask, Xdr& reply)
{
    const vexa::LinearEquation equation = node.getFactoryCalibrationLinearEq(mask);
    reply.writeRaw32(equation.slope());
    reply.writeRaw32(equation.offset());
    reply.writeUint(static_cast<U>(node.getFactoryCalibrationUnit(mask)));
}

// ---- rows -------------------------------------------------------------------------------------------------

NodeSetting number(const char* name, std::int64_t high, const vexa::EepromLocation* word, NodeSetting::Set set,
                   NodeSetting::Get get, std::uint32_t scale = 1)
{
    // The lowest value is 0 for rows made here, so a signed setting such as transmitPower has to
    // spell out its whole row. Scale is 1 except for numSweeps, which passes 100 together with a
    // limit of 65535 * 100 = 6553500.
    return {name, SettingItem::unsigned32, 0, high, word, scale, set, get, nullptr, nullptr};
}

NodeSetting flag(const char* name, NodeSetting::Set set, NodeSetting::Get get)
{
    // The range 0 to 1 is descriptive only: boolean items leave readSettingValue before its range
    // check, after being reduced to 0 or 1.
    return {name, SettingItem::boolean, 0, 1, nullptr, 1, set, get, nullptr, nullptr};
}

NodeSetting real(const char* name, const vexa::EepromLocation* word, NodeSetting::Set set, NodeSetting::Get get)
{
    // The setter and getter carry the float as its 32 bits in an unsigned integer, which lets
    // floats share the signatures of the integer rows. The zero limits are not applied, because
    // float items return before the range check.
    return {name, SettingItem::float32, 0, 0, word, 1, set, get, nullptr, nullptr};
}

NodeSetting record(const char* name, NodeSetting::ReadRecord read, NodeSetting::WriteRecord write)
{
    // A record has no single value, so set and get are null and must not be called. The item kind
    // sends both directions to read and write instead; a null read makes the record one that can
    // only be fetched.
    return {name, SettingItem::record, 0, 0, nullptr, 1, nullptr, nullptr, read, write};
}

// The derived channels of one category, in its own word.
template <WT::DerivedCategory category> NodeSetting derivedMask(const char* name)
{
    // The category is a template argument, so the two lambdas can use it without capturing
    // anything. The row keeps the address of the location that derivedMaskEeprom returns, so that
    // object has to live as long as the table.
    return number(
        name, word16, &vexa::NodeEepromHelper::derivedMaskEeprom(category),
        [](Config& c, const Mask&, U v) { c.derivedChannelMask(category, Mask(static_cast<std::uint16_t>(v))); },
        [](Node& n, const Mask&) -> U { return n.getDerivedChannelMask(category).toMask(); });
}

// A model without the voltage answers 0 rather than failing a whole screen's read.
template <std::uint16_t (Node::*read)()> U voltageOrNone(Node& node, const Mask&)
{
    // The getter is a template argument too, which gives each voltage its own function with the
    // signature a row needs. Only Error_NotSupported becomes 0; a communication failure still
    // reaches the caller, so it is not mistaken for a missing voltage.
    try
    {
        return (node.*read)();
    }
    catch (const vexa::Error_NotSupported&)
    {
        return 0;
    }
}

// A row's position is its public id: nodeSetting counts from 1, so samplingMode is 1,
// activeChannels 2 and numSweeps 4. Inserting, removing or moving a row would renumber those after
// it, so new settings belong at the end. Lambdas that name their mask argument m act on the
// channels given; those that leave it unnamed concern the node as a whole and ignore it. The
// vector is built on the first call and never changed.
const std::vector<NodeSetting>& table()
{
    // Enumerated values are stored in a word of their own, so they take its 16 bits.
    static const std::vector<NodeSetting> rows{
        number("samplingMode", word16, &Map::SAMPLING_MODE,
               [](Config& c, const Mask&, U v) { c.samplingMode(static_cast<WT::SamplingMode>(v)); },
               [](Node& n, const Mask&) -> U { return n.eepromHelper().readSamplingMode(); }),
        number("activeChannels", word16, &Map::ACTIVE_CHANNEL_MASK,
               [](Config& c, const Mask&, U v) { c.activeChannels(Mask(static_cast<std::uint16_t>(v))); },
               [](Node& n, const Mask&) -> U { return n.getActiveChannels().toMask(); }),
        // Its word depends on the sampling mode.
        number("sampleRate", word16, nullptr,
               [](Config& c, const Mask&, U v) { c.sampleRate(static_cast<WT::WirelessSampleRate>(v)); },
               [](Node& n, const Mask&) -> U
               { return n.eepromHelper().readSampleRate(n.eepromHelper().readSamplingMode()); }),
        number("numSweeps", word16 * 100, &Map::NUMBER_OF_SWEEPS,
               [](Config& c, const Mask&, U v) { c.numSweeps(v); },
               [](Node& n, const Mask&) -> U { return n.getNumSweeps(); }, 100),
        flag("unlimitedDuration", [](Config& c, const Mask&, U v) { c.unlimitedDuration(v != 0); },
             [](Node& n, const Mask&) -> U
             { return n.eepromHelper().readUnlimitedDuration(n.eepromHelper().readSamplingMode()) ? 1 : 0; }),
        number("dataFormat", word16, &Map::DATA_FORMAT,
               [](Config& c, const Mask&, U v) { c.dataFormat(static_cast<WT::DataFormat>(v)); },
               [](Node& n, const Mask&) -> U { return n.getDataFormat(); }),
        number("dataCollectionMethod", word16, &Map::COLLECTION_MODE,
               [](Config& c, const Mask&, U v)
               { c.dataCollectionMethod(static_cast<WT::DataCollectionMethod>(v)); },
               [](Node& n, const Mask&) -> U { return n.getDataCollectionMethod(); }),
        // Seconds; the library normalizes them to the word's seconds or minutes.
        number("timeBetweenBursts", word32, nullptr,
               [](Config& c, const Mask&, U v) { c.timeBetweenBursts(vexa::TimeSpan::Seconds(v)); },
               [](Node& n, const Mask&) -> U { return wholeSeconds(n.getTimeBetweenBursts()); }),
        number("lostBeaconTimeout", word16, &Map::LOST_BEACON_TIMEOUT,
               [](Config& c, const Mask&, U v) { c.lostBeaconTimeout(static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask&) -> U { return n.getLostBeaconTimeout(); }),
        number("defaultMode", word16, &Map::DEFAULT_MODE,
               [](Config& c, const Mask&, U v) { c.defaultMode(static_cast<WT::DefaultMode>(v)); },
               [](Node& n, const Mask&) -> U { return n.getDefaultMode(); }),
        number("inactivityTimeout", word16, &Map::INACTIVITY_TIMEOUT,
               [](Config& c, const Mask&, U v) { c.inactivityTimeout(static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask&) -> U { return n.getInactivityTimeout(); }),
        number("checkRadioInterval", 0xFF, &Map::SLEEP_INTERVAL,
               [](Config& c, const Mask&, U v) { c.checkRadioInterval(static_cast<std::uint8_t>(v)); },
               [](Node& n, const Mask&) -> U { return n.eepromHelper().readSleepInterval(); }),
        {"transmitPower", SettingItem::signed32, -0x8000, 0x7FFF, &Map::TRANSMIT_POWER, 1,
         [](Config& c, const Mask&, U v) { c.transmitPower(static_cast<WT::TransmitPower>(v)); },
         [](Node& n, const Mask&) -> U { return static_cast<U>(n.eepromHelper().readTransmitPower()); }, nullptr,
         nullptr},
        record("linearEq", readLinearEquation, writeLinearEquation),
        record("fatigueOptions", readFatigueOptions, writeFatigueOptions),
        record("histogramOptions", readHistogramOptions, writeHistogramOptions),
        number("inputRange", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.inputRange(m, static_cast<WT::InputRange>(v)); },
               [](Node& n, const Mask& m) -> U { return n.eepromHelper().readInputRange(m); }),
        number("hardwareOffset", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.hardwareOffset(m, static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask& m) -> U { return n.getHardwareOffset(m); }),
        record("activitySense", readActivitySense, writeActivitySense),
        real("gaugeFactor", nullptr, [](Config& c, const Mask& m, U v) { c.gaugeFactor(m, std::bit_cast<float>(v)); },
             [](Node& n, const Mask& m) { return std::bit_cast<U>(n.getGaugeFactor(m)); }),
        number("thermocoupleType", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.thermocoupleType(m, static_cast<WT::ThermocoupleType>(v)); },
               [](Node& n, const Mask& m) -> U { return n.getThermocoupleType(m); }),
        number("filterSettlingTime", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.filterSettlingTime(m, static_cast<WT::SettlingTime>(v)); },
               [](Node& n, const Mask& m) -> U { return n.eepromHelper().readSettlingTime(m); }),
        record("eventTrigger", readEventTrigger, writeEventTrigger),
        number("antiAliasingFilter", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.antiAliasingFilter(m, static_cast<WT::Filter>(v)); },
               [](Node& n, const Mask& m) -> U { return n.getChannelAntiAliasingFilter(m); }),
        // The unit shares its word with the equation type, in the low byte.
        number("unit", 0xFF, nullptr,
               [](Config& c, const Mask& m, U v) { c.unit(m, static_cast<WT::CalCoef_Unit>(v)); },
               [](Node& n, const Mask& m) -> U { return n.eepromHelper().readUnit(m); }),
        number("diagnosticInfoInterval", word16, &Map::DIAGNOSTIC_INTERVAL,
               [](Config& c, const Mask&, U v) { c.diagnosticInterval(static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask&) -> U { return n.getDiagnosticInterval(); }),
        number("storageLimitMode", word16, &Map::STORAGE_LIMIT_MODE,
               [](Config& c, const Mask&, U v) { c.storageLimitMode(static_cast<WT::StorageLimitMode>(v)); },
               [](Node& n, const Mask&) -> U { return n.getStorageLimitMode(); }),
        // Microseconds; the library encodes them into its word.
        number("sensorDelay", word32, nullptr, [](Config& c, const Mask&, U v) { c.sensorDelay(v); },
               [](Node& n, const Mask&) -> U { return n.eepromHelper().readSensorDelay(); }),
        number("lowPassFilter", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.lowPassFilter(m, static_cast<WT::Filter>(v)); },
               [](Node& n, const Mask& m) -> U { return n.getLowPassFilter(m); }),
        derivedMask<WT::derivedCategory_rms>("derivedRmsMask"),
        derivedMask<WT::derivedCategory_peakToPeak>("derivedPeakToPeakMask"),
        derivedMask<WT::derivedCategory_velocity>("derivedVelocityMask"),
        derivedMask<WT::derivedCategory_crestFactor>("derivedCrestFactorMask"),
        number("derivedDataRate", word16, &Map::DERIVED_DATA_RATE,
               [](Config& c, const Mask&, U v) { c.derivedDataRate(static_cast<WT::WirelessSampleRate>(v)); },
               [](Node& n, const Mask&) -> U { return n.getDerivedDataRate(); }),
        number("dataMode", word16, &Map::DATA_MODE,
               [](Config& c, const Mask&, U v) { c.dataMode(static_cast<WT::DataMode>(v)); },
               [](Node& n, const Mask&) -> U { return n.eepromHelper().readDataMode(); }),
        number("highPassFilter", word16, nullptr,
               [](Config& c, const Mask& m, U v) { c.highPassFilter(m, static_cast<WT::HighPassFilter>(v)); },
               [](Node& n, const Mask& m) -> U { return n.getHighPassFilter(m); }),
        number("commProtocol", word16, nullptr,
               [](Config& c, const Mask&, U v) { c.commProtocol(static_cast<WT::CommProtocol>(v)); },
               [](Node& n, const Mask&) -> U
               { return n.getAltCommProtocolFlag() ? WT::commProtocol_zyntPlus : WT::commProtocol_zynt; }),
        derivedMask<WT::derivedCategory_mean>("derivedMeanMask"),
        number("gaugeResistance", word16, &Map::GAUGE_RESISTANCE,
               [](Config& c, const Mask&, U v) { c.gaugeResistance(static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask&) -> U { return n.getGaugeResistance(); }),
        number("numActiveGauges", word16, &Map::NUMBER_OF_ACTIVE_GAUGES,
               [](Config& c, const Mask&, U v) { c.numActiveGauges(static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask&) -> U { return n.getNumActiveGauges(); }),
        record("tempSensorOptions", readTempSensorOptions, writeTempSensorOptions),
        // The node takes at most 250 ms; the library would store a longer filter as 250.
        number("debounceFilter", 250, nullptr,
               [](Config& c, const Mask& m, U v) { c.debounceFilter(m, static_cast<std::uint16_t>(v)); },
               [](Node& n, const Mask& m) -> U { return n.getDebounceFilter(m); }),
        flag("pullUpResistor", [](Config& c, const Mask& m, U v) { c.pullUpResistor(m, v != 0); },
             [](Node& n, const Mask& m) -> U { return n.getPullUpResistor(m) ? 1 : 0; }),
        number("excitationVoltage", word16, &Map::EXCITATION_VOLTAGE,
               [](Config& c, const Mask&, U v) { c.excitationVoltage(static_cast<WT::Voltage>(v)); },
               voltageOrNone<&Node::getExcitationVoltage>),
        number("adcVoltageRef", word16, nullptr, nullptr, voltageOrNone<&Node::getAdcVoltageRef>),
        number("gainAmpVoltageRef", word16, nullptr, nullptr, voltageOrNone<&Node::getGainAmplifierVoltageRef>),
        number("derivedVelocityUnit", word16, &Map::DERIVED_VELOCITY_UNIT,
               [](Config& c, const Mask&, U v)
               { c.derivedVelocityUnit(static_cast<WT::DerivedVelocityUnit>(v)); },
               [](Node& n, const Mask&) -> U { return n.getDerivedVelocityUnit(); }),
        number("sensorOutputMode", word16, &Map::SENSOR_MODE,
               [](Config& c, const Mask&, U v) { c.sensorOutputMode(static_cast<WT::SensorOutputMode>(v)); },
               [](Node& n, const Mask&) -> U { return n.getSensorMode(); }),
        real("lowBatteryThreshold", &Map::LOW_BATTERY_THRESHOLD,
             [](Config& c, const Mask&, U v) { c.lowBatteryThreshold(std::bit_cast<float>(v)); },
             [](Node& n, const Mask&) { return std::bit_cast<U>(n.getLowBatteryThreshold()); }),
        number("cfcFilterConfig", word16, &Map::ANTI_ALIASING_FILTER_1,
               [](Config& c, const Mask&, U v)
               { c.cfcFilterConfig(static_cast<WT::ChannelFrequencyClass>(v)); },
               [](Node& n, const Mask&) -> U { return n.getAntiAliasingFilter(); }),
        record("factoryCalibration", nullptr, writeFactoryCalibration),
    };
    // Three rows can only be fetched: adcVoltageRef and gainAmpVoltageRef have no setter, and
    // factoryCalibration has no record reader. A caller has to check for that null before passing
    // such a row to readSettingValue, which calls the pointer directly.
    return rows;
}

} // namespace

// The span looks into the static table, so it stays valid for the rest of the program. The element
// at index i has the id i + 1.
std::span<const NodeSetting> nodeSettings()
{
    return table();
}

const NodeSetting* nodeSetting(std::uint16_t id)
{
    const std::vector<NodeSetting>& rows = table();
    // Id 0 and ids past the last row give null, which callers must test for. The check on 1 comes
    // first, so id - 1 is never negative when it is used as an index.
    return id >= 1 && id <= rows.size() ? &rows[id - 1] : nullptr;
}

// Takes one value from the body in the form its item kind demands and stores it in config; nothing
// is sent to the node here. Records, booleans and floats return from inside the switch, and only
// the two integer kinds go on to the range check. A new item kind needs a case here and in
// writeSettingValue.
void readSettingValue(const NodeSetting& setting, Xdr& body, const vexa::ChannelMask& mask,
                      vexa::WirelessNodeConfig& config, const NodeConfigLimits& limits)
{
    // Wide enough for any signed or unsigned 32-bit value without changing it. In 32 unsigned
    // bits, -1 would turn into 4294967295 and fail the limits of a signed setting.
    std::int64_t number = 0;
    switch (setting.item)
    {
    case SettingItem::record:
        // The limits go along because a record checks its own list counts; low and high of the row
        // are not used for it.
        return setting.readRecord(body, mask, config, limits);
    case SettingItem::boolean:
        return setting.set(config, mask, body.readBool() ? 1 : 0);
    case SettingItem::float32:
        // The setting's name in angle brackets becomes the field name for the error text, as in
        // <gaugeFactor>, and the setter gets the bits of the float.
        return setting.set(config, mask,
                           std::bit_cast<std::uint32_t>(readFloat(body, std::string("<") + setting.name + ">")));
    case SettingItem::signed32:
        number = body.readInt();
        break;
    case SettingItem::unsigned32:
        number = body.readUint();
        break;
    }
    // Both ends are allowed. For checkRadioInterval 255 passes and 256 is refused; for
    // transmitPower the range is -32768 to 32767. Rows whose limit is word32 accept whatever an
    // unsigned integer can hold.
    if (number < setting.low || number > setting.high)
        throw ApiCallHandler::Error_MissingInputParameter(std::string("<") + setting.name + "> " +
                                                          std::to_string(number) + " out of range");
    // A negative number wraps to its two's complement form here: -5 becomes 0xFFFFFFFB, and the
    // setter of transmitPower casts it back to its enumerated type.
    setting.set(config, mask, static_cast<std::uint32_t>(number));
}

// The way back: the getter asks the node and the item kind decides the encoding. Values are sent
// as the node reports them, without the range check that applies to incoming ones. What the getter
// throws passes through to the caller.
void writeSettingValue(const NodeSetting& setting, vexa::WirelessNode& node, const vexa::ChannelMask& mask,
                       Xdr& reply)
{
    switch (setting.item)
    {
    case SettingItem::record:
        return setting.writeRecord(node, mask, reply);
    // Any value other than 0 counts as true, matching the 0 or 1 that the flag getters return.
    case SettingItem::boolean:
        return reply.writeBool(setting.get(node, mask) != 0);
    case SettingItem::unsigned32:
        return reply.writeUint(setting.get(node, mask));
    // Signed and float items share one path because the getter has already put their bits into an
    // unsigned integer, and these go out unchanged: 0xFFFFFFFB is read as -5 by the receiver, and
    // 0x3F800000 as 1.0.
    case SettingItem::signed32:
    case SettingItem::float32:
        return reply.writeRaw32(setting.get(node, mask));
    }
}

} // namespace Quennix
