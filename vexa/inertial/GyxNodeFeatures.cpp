/*
 * Answers what the connected node can do, by joining the descriptors and device details the node
 * reports with fixed tables keyed by base model number. Queries reach the reported data through
 * nodeInfo(), which builds one shared GyxNodeInfo on first use and keeps it until resetNodeInfo()
 * drops it. A typical query first checks supportsCommand() and gives an empty or zero answer if
 * the command is absent, then picks a table row with byModel(). A model that no row names gets the
 * fallback passed in, so a new model takes the general answer until a row is added. The GPIO
 * queries build on each other, from pins through pin modes and behaviors to the full configuration
 * map.
 */
#include "vexa/inertial/GyxNodeFeatures.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/GyxChannelNames.h"
#include "vexa/inertial/GyxNode_Impl.h"
#include "vexa/inertial/GyxTypes.h"

#include <algorithm>
#include <string>

namespace vexa
{

namespace
{

using namespace GyxModels;
using Types = InertialTypes;

// A row of a per-model table: the base models it names and what they get.
template <typename T> struct ModelRule
{
    std::vector<NodeModel> models;
    T value;
};

// Rows are tried in order and the first one naming the model wins, so a model listed twice gets
// the earlier row. The result refers into the rules or to the fallback, so both must outlive its
// use; the callers here copy it on return.
template <typename T> const T& byModel(int32_t base, const std::vector<ModelRule<T>>& rules, const T& fallback)
{
    for (const ModelRule<T>& rule : rules)
        if (std::find(rule.models.begin(), rule.models.end(), base) != rule.models.end())
            return rule.value;
    return fallback;
}

bool isOneOf(int32_t base, const std::vector<NodeModel>& models)
{
    return std::find(models.begin(), models.end(), base) != models.end();
}

// The seventh generation, without the EY7 and the RTK device.
const std::vector<NodeModel> generation7{node_opx_pw7_ahrs, node_opx_pw7_ar,  node_opx_jp7_ahrs,    node_opx_jp7_ar,
                                         node_opx_jp7_ins,  node_opx_pw7_ins, node_opx_pw7_gnss_ins};
// The seventh-generation builds with encoders and a second and third UART.
const std::vector<NodeModel> insWithEncoders{node_opx_jp7_ins, node_opx_pw7_ins, node_opx_pw7_gnss_ins};

// Both ends are included, and each number between them is cast to the enum, so the enumerators
// must be contiguous between first and last. The value of last must also lie below the maximum of
// the counter's type, or the loop would not end.
template <typename E> std::vector<E> range(E first, E last)
{
    std::vector<E> values;
    for (auto v = inertialValue(first); v <= inertialValue(last); ++v)
        values.push_back(static_cast<E>(v));
    return values;
}

constexpr uint8_t gpioFeatureValue(Types::GpioFeature feature)
{
    return inertialValue(feature);
}

// The value 0 stands for a pin with no mode flag set.
const std::vector<uint8_t> inputPinModes{0, inertialValue(Types::PinModes::PULLDOWN),
                                         inertialValue(Types::PinModes::PULLUP)};
// Pull-up is offered to outputs only together with open drain, so the last entry is the two flags
// combined.
const std::vector<uint8_t> outputPinModes{
    0, inertialValue(Types::PinModes::OPEN_DRAIN),
    static_cast<uint8_t>(inertialValue(Types::PinModes::OPEN_DRAIN) | inertialValue(Types::PinModes::PULLUP))};
const std::vector<uint8_t> uartTxPinModes{0, inertialValue(Types::PinModes::OPEN_DRAIN)};

} // namespace

std::unique_ptr<GyxNodeFeatures> GyxNodeFeatures::create(GyxNode_Impl& node)
{
    return std::unique_ptr<GyxNodeFeatures>(new GyxNodeFeatures(node));
}

std::shared_ptr<GyxNodeInfo> GyxNodeFeatures::nodeInfo()
{
    // The lock makes the check and the creation one step, so two threads asking at once share one
    // object. It is still held while GyxNodeInfo is constructed, and std::mutex is not recursive,
    // so that constructor must not lead back into nodeInfo() or resetNodeInfo().
    std::lock_guard<std::mutex> lock(m_infoMutex);
    if (!m_info)
        m_info = std::make_shared<GyxNodeInfo>(m_node);
    // The caller gets its own share, so an object in use survives a resetNodeInfo() from
    // elsewhere.
    return m_info;
}

void GyxNodeFeatures::resetNodeInfo()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    // Only this class's share is released. The next query builds a new object, while callers still
    // holding the old one go on seeing the old data.
    m_info.reset();
}

bool GyxNodeFeatures::isDataField(uint32_t descriptor)
{
    // The class is the high byte of the 16-bit descriptor: 0x8004 gives 0x80, and the low byte
    // 0x04 selects the field within that class.
    switch ((descriptor >> 8) & 0xFF)
    {
    case GyxTypes::CLASS_AHRS_IMU:
    case GyxTypes::CLASS_GNSS:
    case GyxTypes::CLASS_ESTFILTER:
    case GyxTypes::CLASS_GNSS1:
    case GyxTypes::CLASS_GNSS2:
    case GyxTypes::CLASS_GNSS3:
    case GyxTypes::CLASS_GNSS4:
    case GyxTypes::CLASS_GNSS5:
    case GyxTypes::CLASS_SYSTEM:
        return true;
    default:
        return false;
    }
}

bool GyxNodeFeatures::supportsCommand(uint16_t commandId)
{
    // The local share keeps the info object alive during the search, even if another thread resets
    // it meanwhile.
    const auto info = nodeInfo();
    const auto& list = info->descriptors();
    return std::find(list.begin(), list.end(), commandId) != list.end();
}

bool GyxNodeFeatures::supportsDescriptorSet(uint8_t descriptorSet)
{
    const auto info = nodeInfo();
    const auto& list = info->descriptors();
    // Only the high byte is compared, so one descriptor of the set is enough, whichever it is.
    return std::any_of(list.begin(), list.end(),
                       [&](uint16_t descriptor) { return (descriptor >> 8) == descriptorSet; });
}

std::vector<uint32_t> GyxNodeFeatures::supportedCommands()
{
    const auto info = nodeInfo();
    std::vector<uint32_t> commands;
    // The node reports commands and data fields in one list; whatever isDataField() does not claim
    // counts as a command.
    for (uint16_t descriptor : info->descriptors())
        if (!isDataField(descriptor))
            commands.push_back(descriptor);
    return commands;
}

std::vector<uint32_t> GyxNodeFeatures::supportedChannelFields(int32_t dataClass)
{
    const auto info = nodeInfo();
    std::vector<uint32_t> fields;
    for (uint16_t descriptor : info->descriptors())
    {
        // With allDataClasses the known data classes pass. With a specific class only the high
        // byte is compared, without checking that it is a data class.
        const bool wanted = dataClass == allDataClasses ? isDataField(descriptor) : (descriptor >> 8) == dataClass;
        if (wanted)
            fields.push_back(descriptor);
    }
    // An empty result is reported as an exception, so callers never receive an empty list from
    // here.
    if (fields.empty())
        throw Error_NotSupported("The requested DataClass is not supported by this Node.");
    return fields;
}

std::vector<uint32_t> GyxNodeFeatures::filterSupportedChannelFields(const std::vector<uint32_t>& fields)
{
    std::map<int32_t, std::vector<uint32_t>> perClass;
    std::vector<uint32_t> kept;
    for (uint32_t field : fields)
    {
        const auto dataClass = static_cast<int32_t>((field >> 8) & 0xFF);
        // The fields of a class are fetched once and reused for later fields of the same class.
        // For a class the node does not report, supportedChannelFields() throws, and the exception
        // passes on to the caller instead of the field being dropped.
        auto found = perClass.find(dataClass);
        if (found == perClass.end())
            found = perClass.emplace(dataClass, supportedChannelFields(dataClass)).first;
        // Kept fields stay in the order of the input, and duplicates in the input stay duplicated.
        if (std::find(found->second.begin(), found->second.end(), field) != found->second.end())
            kept.push_back(field);
    }
    return kept;
}

std::vector<SampleRate> GyxNodeFeatures::supportedSampleRates(uint8_t dataClass)
{
    return nodeInfo()->supportedSampleRates(dataClass);
}

uint16_t GyxNodeFeatures::baseDataRate(uint8_t dataClass)
{
    return nodeInfo()->baseDataRate(dataClass);
}

GnssReceivers GyxNodeFeatures::gnssReceiverInfo()
{
    return nodeInfo()->gnssReceiverInfo();
}

SupportedSensorRanges GyxNodeFeatures::supportedSensorRanges()
{
    return nodeInfo()->supportedSensorRanges();
}

std::vector<SensorRange> GyxNodeFeatures::supportedSensorRangeOptions(uint8_t sensorType)
{
    const SupportedSensorRanges ranges = supportedSensorRanges();
    // A sensor type missing from the map raises Error_NotSupported, so a returned list belongs to
    // a type the node does report.
    const auto found = ranges.find(sensorType);
    if (found == ranges.end())
        throw Error_NotSupported("Sensor Range Type (" + std::to_string(sensorType) +
                                 ") not supported on this device.");
    return found->second;
}

EventSupportInfo GyxNodeFeatures::supportedEventTriggerInfo()
{
    return nodeInfo()->eventTriggerSupport();
}

EventSupportInfo GyxNodeFeatures::supportedEventActionInfo()
{
    return nodeInfo()->eventActionSupport();
}

GyxDeviceInfo GyxNodeFeatures::deviceInfo()
{
    return nodeInfo()->deviceInfo();
}

GyxModel GyxNodeFeatures::baseModel()
{
    // The reported model number is first reduced to its base model, since the tables in this code
    // are keyed by base numbers.
    return GyxModel(deviceInfo().modelNumber).baseModel();
}

int32_t GyxNodeFeatures::baseNumber()
{
    return baseModel().baseNumber();
}

Version GyxNodeFeatures::firmwareVersion()
{
    return deviceInfo().fwVersion;
}

std::vector<Types::GNSS_Source> GyxNodeFeatures::supportedGnssSources()
{
    if (!supportsCommand(GyxTypes::EF_GNSS_SRC_CTRL))
        return {};
    // The EY7 firmware of the 1.0 series knows only the first two sources.
    const Version firmware = firmwareVersion();
    // An EY7 with firmware 1.0.5 fails both version tests and gets the short list, while 1.1.0
    // passes the first and 0.9.0 the second. Other models get the short list whatever their
    // firmware.
    const bool extended = baseNumber() == node_opx_ey7 && (firmware >= Version(1, 1, 0) || firmware < Version(1, 0, 0));
    if (extended)
        return range(Types::GNSS_Source::INTERNAL_GNSS_ALL, Types::GNSS_Source::INTERNAL_GNSS2);
    return {Types::GNSS_Source::INTERNAL_GNSS_ALL, Types::GNSS_Source::EXTERNAL_GNSS};
}

std::vector<Types::VehicleModeTypes> GyxNodeFeatures::supportedVehicleDynamicsModes()
{
    using Mode = Types::VehicleModeTypes;
    if (!supportsCommand(GyxTypes::EF_VEHIC_DYNAMICS_MODE))
        return {};
    // The tables are static, so they are built on the first call and shared by all nodes; nothing
    // that depends on one node may go into them.
    static const std::vector<ModelRule<std::vector<Mode>>> rules{
        {{node_opx_kt3_45}, range(Mode::PORTABLE_VEHICLE, Mode::AIRBORNE_VEHICLE)}};
    static const std::vector<Mode> all = range(Mode::PORTABLE_VEHICLE, Mode::AIRBORNE_HIGH_G_VEHICLE);
    return byModel(baseNumber(), rules, all);
}

std::vector<HeadingUpdateOptions> GyxNodeFeatures::supportedHeadingUpdateOptions()
{
    // Option 0 is offered even when the node lacks the heading update command, so the result is
    // never empty. The rows below therefore all begin with 0 as well.
    std::vector<uint8_t> ids{0};
    if (supportsCommand(GyxTypes::EF_HEADING_UPDATE_CTRL))
    {
        static const std::vector<ModelRule<std::vector<uint8_t>>> rules{
            {{node_opx_kt3_45, node_opx_kt4_45, node_opx_ey4_45}, {0, 1, 2, 3}},
            {{node_opx_ub1_45_lt, node_opx_ub1_45_st}, {0, 2, 3}},
            {{node_opx_kt4_25, node_opx_kt5_25, node_opx_pw5_25, node_opx_nj5_25}, {0, 1, 3}},
            {{node_opx_kt5_15, node_opx_pw5_15, node_opx_nj5_15}, {0, 3}}};
        static const std::vector<uint8_t> all{0, 1, 2, 3, 4, 5, 6, 7};
        ids = byModel(baseNumber(), rules, all);
    }
    std::vector<HeadingUpdateOptions> options;
    for (uint8_t id : ids)
        options.emplace_back(id);
    return options;
}

uint8_t GyxNodeFeatures::supportedHeadingAlignmentMethods()
{
    using Option = Types::HeadingAlignmentOption;
    if (!supportsCommand(GyxTypes::EF_INITIALIZATION_CONFIG))
        return 0;
    // The options are bit flags joined into one byte, so a caller tests single bits of the result
    // instead of comparing it as a whole.
    static const std::vector<ModelRule<uint8_t>> rules{
        {{node_opx_ey7},
         static_cast<uint8_t>(inertialValue(Option::GNSS_DualAntenna) | inertialValue(Option::GNSS_Kinematic) |
                              inertialValue(Option::Magnetometer))},
        {{node_opx_jp7_ins, node_opx_pw7_ins},
         static_cast<uint8_t>(inertialValue(Option::GNSS_Kinematic) | inertialValue(Option::Magnetometer) |
                              inertialValue(Option::External))}};
    // Models without a row get every bit set, including bits that match no named option.
    static const uint8_t all = 0xFF;
    return byModel(baseNumber(), rules, all);
}

EstimationControlOptions GyxNodeFeatures::supportedEstimationControlOptions()
{
    if (!supportsCommand(GyxTypes::EF_BIAS_EST_CTRL))
        return EstimationControlOptions(0);
    // Each bit is one control option. 0x1F sets bits 0 to 4, 0x61 sets bits 0, 5 and 6, and the
    // fallback 0x7F sets bits 0 to 6.
    static const std::vector<ModelRule<uint16_t>> rules{
        {{node_opx_kt3_45, node_opx_kt4_15, node_opx_kt4_25, node_opx_kt5_15, node_opx_pw5_15, node_opx_nj5_15}, 0x01},
        {{node_opx_ub1_45_lt, node_opx_kt4_45, node_opx_ub1_45_st, node_opx_ey4_45}, 0x1F},
        {{node_opx_kt5_25, node_opx_pw5_25, node_opx_nj5_25}, 0x61}};
    static const uint16_t all = 0x7F;
    return EstimationControlOptions(byModel(baseNumber(), rules, all));
}

std::vector<Types::AdaptiveMeasurementMode> GyxNodeFeatures::supportedAdaptiveMeasurementModes()
{
    using Mode = Types::AdaptiveMeasurementMode;
    // The three commands share these modes, so one of them is enough for an answer; the list is
    // empty only if all three are absent.
    if (!supportsCommand(GyxTypes::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE) &&
        !supportsCommand(GyxTypes::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE) &&
        !supportsCommand(GyxTypes::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE))
        return {};
    static const std::vector<ModelRule<std::vector<Mode>>> rules{
        {{node_opx_zo3, node_opx_kt3_15, node_opx_kt3_25, node_opx_kt3_35, node_opx_kt3_45, node_opx_kt4_15,
          node_opx_kt4_25, node_opx_kt4_45, node_opx_ub1_45_lt, node_opx_ub1_45_st, node_opx_ey4_45},
         {Mode::DISABLE, Mode::ENABLE_FIXED}}};
    static const std::vector<Mode> all = range(Mode::DISABLE, Mode::ENABLE_AUTO);
    return byModel(baseNumber(), rules, all);
}

std::vector<Types::AutoAdaptiveFilteringLevel> GyxNodeFeatures::supportedAdaptiveFilterLevels()
{
    using Level = Types::AutoAdaptiveFilteringLevel;
    if (!supportsCommand(GyxTypes::EF_ADAPTIVE_FILTER_OPTIONS))
        return {};
    // These two models offer only off and moderate. Others with the command get the full run of
    // levels up to aggressive.
    static const std::vector<ModelRule<std::vector<Level>>> rules{
        {{node_opx_kt5_45, node_opx_pw5_45}, {Level::FILTERING_OFF, Level::FILTERING_MODERATE}}};
    static const std::vector<Level> all = range(Level::FILTERING_OFF, Level::FILTERING_AGGRESSIVE);
    return byModel(baseNumber(), rules, all);
}

std::vector<Types::AidingMeasurementSource> GyxNodeFeatures::supportedAidingMeasurementSources()
{
    using Source = Types::AidingMeasurementSource;
    if (!supportsCommand(GyxTypes::EF_AIDING_MEASUREMENT_ENABLE))
        return {};
    // The rows name sources one by one where a model's set has gaps, and use range() where it has
    // none. Models without a row, node_opx_pw7_gnss_ins among them, get the full range.
    static const std::vector<ModelRule<std::vector<Source>>> rules{
        {{node_opx_ey7}, range(Source::GNSS_POS_VEL_AIDING, Source::EXTERNAL_HEADING_AIDING)},
        {{node_opx_pw7_ahrs, node_opx_jp7_ahrs}, {Source::MAGNETOMETER_AIDING, Source::EXTERNAL_HEADING_AIDING}},
        {{node_opx_pw7_ar, node_opx_jp7_ar}, {Source::EXTERNAL_HEADING_AIDING}},
        {{node_opx_jp7_ins, node_opx_pw7_ins},
         {Source::GNSS_POS_VEL_AIDING, Source::ALTIMETER_AIDING, Source::MAGNETOMETER_AIDING,
          Source::EXTERNAL_HEADING_AIDING, Source::EXTERNAL_ALTIMETER_AIDING, Source::EXTERNAL_MAGNETOMETER_AIDING,
          Source::BODY_FRAME_VEL_AIDING}}};
    static const std::vector<Source> all = range(Source::GNSS_POS_VEL_AIDING, Source::BODY_FRAME_VEL_AIDING);
    return byModel(baseNumber(), rules, all);
}

std::vector<Types::PpsSource> GyxNodeFeatures::supportedPpsSources()
{
    using Source = Types::PpsSource;
    if (!supportsCommand(GyxTypes::PPS_SOURCE))
        return {};
    static const std::vector<ModelRule<std::vector<Source>>> rules{
        {generation7, {Source::DISABLED, Source::GPIO, Source::GENERATED}}};
    static const std::vector<Source> all = range(Source::DISABLED, Source::GENERATED);
    return byModel(baseNumber(), rules, all);
}

std::vector<Types::GeographicSourceOption> GyxNodeFeatures::supportedGeographicSourceOptions()
{
    using Option = Types::GeographicSourceOption;
    // No command is checked first, so each model gets an answer here, if only the fallback with
    // all options.
    static const std::vector<ModelRule<std::vector<Option>>> rules{
        {{node_opx_ey7}, {Option::WORLD_MAGNETIC_MODEL, Option::MANUAL}},
        {{node_opx_pw7_ahrs, node_opx_pw7_ar, node_opx_jp7_ahrs, node_opx_jp7_ar}, {Option::NONE, Option::MANUAL}}};
    static const std::vector<Option> all = range(Option::NONE, Option::MANUAL);
    return byModel(baseNumber(), rules, all);
}

std::map<uint8_t, std::vector<uint8_t>> GyxNodeFeatures::supportedGnssSignalConfigurations()
{
    // EY7 firmware after 1.0.10 takes both signals of a constellation or neither.
    const bool bothOrNone = baseNumber() == node_opx_ey7 && firmwareVersion() > Version(1, 0, 10);
    // Each mask has one bit per signal: 1 and 2 enable a single signal, 3 is both and 0 is
    // neither. The same set is then given to each constellation.
    const std::vector<uint8_t> masks = bothOrNone ? std::vector<uint8_t>{0, 3} : std::vector<uint8_t>{0, 1, 2, 3};
    std::map<uint8_t, std::vector<uint8_t>> configurations;
    for (auto constellation : range(Types::GnssConstellationIds::GPS, Types::GnssConstellationIds::BEIDOU))
        configurations[inertialValue(constellation)] = masks;
    return configurations;
}

bool GyxNodeFeatures::supportsNorthCompensation()
{
    // This list names the exceptions, so a model missing from it is reported as supporting the
    // compensation. Add a new model here if it does not.
    static const std::vector<NodeModel> without{node_opx_kt3_15, node_opx_kt4_15, node_opx_kt5_15, node_opx_kt5_10,
                                                node_opx_pw5_15, node_opx_pw5_10, node_opx_bz5_15, node_opx_bz5_10,
                                                node_opx_nj5_15, node_opx_pw7_ar, node_opx_jp7_ar};
    return !isOneOf(baseNumber(), without);
}

bool GyxNodeFeatures::legacyDataStreamControl()
{
    // Here the list names the models that do use the legacy control, so an unlisted or new model
    // gets false.
    static const std::vector<NodeModel> upToGeneration5{
        node_opx_zo3,       node_opx_kt3_15,    node_opx_kt3_25, node_opx_kt3_35, node_opx_kt3_45, node_opx_kt4_15,
        node_opx_kt4_25,    node_opx_kt4_45,    node_opx_kt5_10, node_opx_kt5_15, node_opx_kt5_25, node_opx_kt5_35,
        node_opx_kt5_45,    node_opx_pw5_10,    node_opx_pw5_15, node_opx_pw5_25, node_opx_pw5_45, node_opx_bz5_45,
        node_opx_bz5_35,    node_opx_bz5_25,    node_opx_bz5_15, node_opx_bz5_10, node_opx_nj5_15, node_opx_nj5_25,
        node_opx_ub1_45_lt, node_opx_ub1_45_st, node_wk5_ar,     node_opx_ey4_45};
    return isOneOf(baseNumber(), upToGeneration5);
}

std::vector<GyxNodeFeatures::CommPort> GyxNodeFeatures::supportedCommPorts()
{
    using Type = Types::CommPortType;
    const CommPort special1{Type::SPECIAL, 1};
    const CommPort uart1{Type::UART, 1}, uart2{Type::UART, 2}, uart3{Type::UART, 3};
    const CommPort usb1{Type::USB, 1}, usb2{Type::USB, 2};
    // This table is built anew on each call, as it is made from the local ports above. byModel()
    // returns a reference into it, which is copied into the result before the table goes away.
    const std::vector<ModelRule<std::vector<CommPort>>> rules{
        {{node_opx_ey7}, {special1, CommPort{Type::SPECIAL, 2}}},
        {{node_opx_pw7_ahrs, node_opx_pw7_ar, node_opx_jp7_ahrs, node_opx_jp7_ar}, {special1, uart1, usb1}},
        {{node_opx_jp7_ins}, {special1, uart1, uart2, usb1}},
        {{node_opx_pw7_ins}, {special1, uart1, uart2, uart3, usb1}},
        {{node_opx_pw7_gnss_ins}, {special1, uart1, uart2, uart3, usb1, usb2}}};
    // A model without a row is credited with the first special port alone.
    const std::vector<CommPort> fallback{special1};
    return byModel(baseNumber(), rules, fallback);
}

// Zero means that the node has no aiding frame command. Otherwise the count is 3 for
// node_opx_pw7_gnss_ins and 4 for the rest.
uint8_t GyxNodeFeatures::aidingFrameCount()
{
    if (!supportsCommand(GyxTypes::AIDING_FRAME_CONFIG))
        return 0;
    static const std::vector<ModelRule<uint8_t>> rules{{{node_opx_pw7_gnss_ins}, 3}};
    static const uint8_t others = 4;
    return byModel(baseNumber(), rules, others);
}

std::vector<uint32_t> GyxNodeFeatures::supportedLowPassFilterFields()
{
    const bool lowPass = supportsCommand(GyxTypes::LOWPASS_FILTER_SETTINGS);
    const bool antiAliasing = supportsCommand(GyxTypes::LOWPASS_ANTIALIASING_FILTER);
    if (!lowPass && !antiAliasing)
        return {};
    // Scaled accelerometer, gyroscope, magnetometer and ambient pressure.
    std::vector<uint32_t> candidates{0x8004, 0x8005, 0x8006, 0x8017};
    // Estimated linear acceleration and angular rate, compensated acceleration.
    if (antiAliasing)
        candidates.insert(candidates.end(), {0x820D, 0x820E, 0x821C});
    return filterSupportedChannelFields(candidates);
}

std::map<uint32_t, std::vector<GyxTypes::ChannelQualifier>> GyxNodeFeatures::supportedEventThresholdChannels()
{
    if (!supportsCommand(GyxTypes::EVENT_TRIGGER_CONFIGURATION))
        return {};
    // Sensor, filter and system values and the time fields of their classes.
    static const std::vector<uint32_t> candidates{0x8004, 0x8005, 0x8006, 0x8009, 0x800A, 0x800C, 0x8017, 0x80D3,
                                                  0x80D5, 0x80D7, 0x8203, 0x8205, 0x8206, 0x8207, 0x820A, 0x820B,
                                                  0x820C, 0x820D, 0x820E, 0x8210, 0x8212, 0x8213, 0x821C, 0x8221,
                                                  0x82D3, 0x82D5, 0x82D7, 0xA002, 0xA003, 0xA0D3, 0xA0D5, 0xA0D7};
    std::map<uint32_t, std::vector<GyxTypes::ChannelQualifier>> channels;
    // The casts to 16 bits lose nothing, since each candidate fits. A field with no qualifier
    // entry, or with an empty list, gets no key in the map, because the key is created by the
    // first push_back.
    for (uint32_t field : filterSupportedChannelFields(candidates))
        if (const GyxFieldQualifiers::Entry* entry = GyxFieldQualifiers::find(static_cast<uint16_t>(field)))
            for (const GyxQualifierPosition& pair : entry->list())
                channels[field].push_back(static_cast<GyxTypes::ChannelQualifier>(pair.qualifier));
    return channels;
}

// The GPIO command is not checked here; the methods that build on this one check it themselves.
// Models without a row have no pins.
std::vector<uint8_t> GyxNodeFeatures::supportedGpioPins()
{
    static const std::vector<ModelRule<std::vector<uint8_t>>> rules{
        {{node_opx_ey7, node_opx_pw7_ahrs, node_opx_pw7_ar, node_opx_pw7_ins, node_opx_pw7_gnss_ins}, {1, 2, 3, 4}},
        {{node_opx_jp7_ahrs, node_opx_jp7_ar, node_opx_jp7_ins}, {1, 2}}};
    static const std::vector<uint8_t> none;
    return byModel(baseNumber(), rules, none);
}

// An empty list means either that the combination is not supported or that it has no pin modes to
// choose from. PPS reaches the default case, so supportedGpioBehaviors() does not take its PPS
// modes from here.
std::vector<uint8_t> GyxNodeFeatures::supportedGpioPinModes(uint8_t feature, uint8_t behavior)
{
    using Feature = Types::GpioFeature;
    if (!supportsCommand(GyxTypes::GPIO_CONFIGURATION))
        return {};
    switch (static_cast<Feature>(feature))
    {
    case Feature::GPIO_FEATURE:
        if (behavior == inertialValue(Types::GpioBehavior::GPIO_INPUT))
            return inputPinModes;
        if (behavior == inertialValue(Types::GpioBehavior::GPIO_OUTPUT_LOW) ||
            behavior == inertialValue(Types::GpioBehavior::GPIO_OUTPUT_HIGH))
            return outputPinModes;
        return {};
    // The behavior does not matter for these two features, and it is not checked.
    case Feature::ENCODER_FEATURE:
    case Feature::EVENT_TIMESTAMP_FEATURE:
        return inputPinModes;
    case Feature::UART_FEATURE:
        if (behavior == inertialValue(Types::UartBehavior::UART_PORT2_TX) ||
            behavior == inertialValue(Types::UartBehavior::UART_PORT3_TX))
            return uartTxPinModes;
        if (behavior == inertialValue(Types::UartBehavior::UART_PORT2_RX) ||
            behavior == inertialValue(Types::UartBehavior::UART_PORT3_RX))
            return inputPinModes;
        return {};
    default:
        return {};
    }
}

GyxNodeFeatures::GpioBehaviors GyxNodeFeatures::supportedGpioBehaviors(uint8_t feature, uint8_t pin)
{
    using Feature = Types::GpioFeature;
    if (!supportsCommand(GyxTypes::GPIO_CONFIGURATION) || feature == gpioFeatureValue(Feature::UNUSED_FEATURE))
        return {};
    // Pin 0 skips the check against the model's pins. Any other pin must be in that list, or the
    // result is empty.
    if (pin != 0)
    {
        const std::vector<uint8_t> pins = supportedGpioPins();
        if (std::find(pins.begin(), pins.end(), pin) == pins.end())
            return {};
    }
    const int32_t base = baseNumber();
    GpioBehaviors behaviors;
    // Stores the pin modes of one behavior under its number. The generic parameter lets the same
    // lambda serve the different behavior enums. The key is created even if the mode list is
    // empty, so the presence of the key is what marks a behavior as supported.
    auto offer = [&](auto behavior)
    { behaviors[inertialValue(behavior)] = supportedGpioPinModes(feature, inertialValue(behavior)); };
    switch (static_cast<Feature>(feature))
    {
    case Feature::GPIO_FEATURE:
        for (auto behavior : range(Types::GpioBehavior::GPIO_INPUT, Types::GpioBehavior::GPIO_OUTPUT_HIGH))
            offer(behavior);
        break;
    case Feature::PPS_FEATURE:
        // On an EY7 only pins 1 and 3 carry PPS, while the seventh generation takes it on any pin
        // that passed the check above. The behaviors are stored with empty mode lists, as PPS has
        // no pin modes to offer.
        if ((base == node_opx_ey7 && (pin == 1 || pin == 3)) || isOneOf(base, generation7))
            for (auto behavior : {Types::PpsBehavior::PPS_INPUT, Types::PpsBehavior::PPS_OUTPUT})
                behaviors[inertialValue(behavior)] = {};
        break;
    case Feature::ENCODER_FEATURE:
        // Each encoder channel is tied to one pin: 1 and 2 for A and B on an EY7, 3 and 4 on the
        // builds with encoders. An EY7 asked for pin 2 therefore gets ENCODER_B alone.
        if ((base == node_opx_ey7 && pin == 1) || (isOneOf(base, insWithEncoders) && pin == 3))
            offer(Types::EncoderBehavior::ENCODER_A);
        else if ((base == node_opx_ey7 && pin == 2) || (isOneOf(base, insWithEncoders) && pin == 4))
            offer(Types::EncoderBehavior::ENCODER_B);
        break;
    case Feature::EVENT_TIMESTAMP_FEATURE:
        // The EY7 is not part of generation7, so it gets no timestamp behaviors.
        if (isOneOf(base, generation7))
            for (auto behavior : range(Types::EventTimestampBehavior::TIMESTAMP_RISING,
                                       Types::EventTimestampBehavior::TIMESTAMP_EITHER))
                offer(behavior);
        break;
    case Feature::UART_FEATURE:
        if (isOneOf(base, insWithEncoders))
        {
            // Pins 1 and 2 belong to UART port 2, pins 3 and 4 to port 3. Either pin of a pair may
            // transmit or receive, so pin 4 is offered both UART_PORT3_TX and UART_PORT3_RX.
            const bool port2 = pin == 1 || pin == 2;
            offer(port2 ? Types::UartBehavior::UART_PORT2_TX : Types::UartBehavior::UART_PORT3_TX);
            offer(port2 ? Types::UartBehavior::UART_PORT2_RX : Types::UartBehavior::UART_PORT3_RX);
        }
        break;
    default:
        break;
    }
    return behaviors;
}

GyxNodeFeatures::GpioConfigurations GyxNodeFeatures::supportedGpioConfigurations()
{
    if (!supportsCommand(GyxTypes::GPIO_CONFIGURATION))
        return {};
    GpioConfigurations configurations;
    for (uint8_t pin : supportedGpioPins())
    {
        auto& features = configurations[pin];
        // The unused feature is entered by hand with no behaviors. supportedGpioBehaviors()
        // returns an empty map for it, and the loop below leaves out features with an empty map.
        features[gpioFeatureValue(Types::GpioFeature::UNUSED_FEATURE)] = {};
        // The range relies on the GPIO feature being the first usable one and UART the last; a
        // feature numbered beyond UART would need a new upper end.
        for (auto feature : range(Types::GpioFeature::GPIO_FEATURE, Types::GpioFeature::UART_FEATURE))
        {
            GpioBehaviors behaviors = supportedGpioBehaviors(inertialValue(feature), pin);
            if (!behaviors.empty())
                features[inertialValue(feature)] = std::move(behaviors);
        }
    }
    return configurations;
}

} // namespace vexa
