// "features" and "eventFeatures": what the device can do, in one reply each, read by the page before any
// inertial screen. The page's parser reads the items in exactly this order. Most lists come from the
// node's cached features; the per-model rules (aiding summary types, connector pins, NMEA input, firmware
// upgrade) live here.
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/GyxLookupTables.h"
#include "Backend/inertial/InertialRoutes.h"
#include "Backend/inertial/InertialSensor.h"
#include "vexa/core/Error.h"
#include "vexa/core/Log.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxTypes.h"

#include <map>
#include <stdexcept>

namespace Quennix
{

namespace inertialroutes
{

namespace
{

using vexa::GyxModels::NodeModel;

// Goes out as the first number of the NMEA block in writeNmeaFormats, ahead of the sentence count.
// Nothing in these routes enforces it.
constexpr std::uint32_t maxNmeaMessages = 40;
// Compared with the high byte of a command id, so 0x1322 belongs to the set and 0x0C22 does not.
constexpr std::uint8_t aidingCommandSet = 0x13;
// Aiding input commands from this field on name their own measurement type.
constexpr std::uint8_t firstAidingInputField = 0x20;

// Entry check shared by both routes: usable device first, then the method, then the connection.
// The callers dereference the result without testing it, so null must never be returned. They also
// hold the shared pointer until the reply is written, because their features reference is obtained
// through the node.
std::shared_ptr<vexa::InertialNode> featuresNode(InertialSensor& device, const client::Request& request)
{
    gyxroutes::requireUsable(device);
    if (gyxroutes::methodOf(request) != HttpMethod::Get)
        gyxroutes::refuseMethod(request);
    std::shared_ptr<vexa::InertialNode> node = device.node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    return node;
}

// Writes the count and then each value widened to 32 bits, so enums and byte-sized ids share one
// layout: {1, 3} goes out as 2, 1, 3. An empty list is a single 0, which keeps the following items
// in place.
template <typename Values> void writeList(ApiCallHandler::ResponseBody& reply, const Values& values)
{
    reply.writeUint(static_cast<std::uint32_t>(values.size()));
    for (const auto value : values)
        reply.writeUint(static_cast<std::uint32_t>(value));
}

bool isBase(std::int32_t base, std::initializer_list<NodeModel> models)
{
    for (const NodeModel model : models)
        if (base == model)
            return true;
    return false;
}

// Layout per data class: its id, the number of rates, one (rate type, samples) pair per rate, then
// the field list with its own count. A class with two rates and one field therefore takes eight
// numbers. The classes come from the device object, while their rates and fields come from the
// node's features.
void writeCategories(InertialSensor& device, vexa::GyxNodeFeatures& features, ApiCallHandler::ResponseBody& reply)
{
    const std::vector<std::uint32_t> classes = device.supportedDataClasses();
    reply.writeUint(static_cast<std::uint32_t>(classes.size()));
    for (const std::uint32_t dataClass : classes)
    {
        reply.writeUint(dataClass);
        const std::vector<vexa::SampleRate> rates = features.supportedSampleRates(static_cast<std::uint8_t>(dataClass));
        reply.writeUint(static_cast<std::uint32_t>(rates.size()));
        for (const vexa::SampleRate& rate : rates)
        {
            reply.writeUint(static_cast<std::int32_t>(rate.rateType()));
            reply.writeUint(rate.samples());
        }
        writeList(reply, features.supportedChannelFields(static_cast<std::int32_t>(dataClass)));
    }
}

// Writes a count, then id, target data class and description for each receiver.
void writeReceivers(vexa::GyxNodeFeatures& features, ApiCallHandler::ResponseBody& reply)
{
    vexa::GnssReceivers receivers;
    try
    {
        // The whole list is fetched before the first write. If the read fails, the reply holds a
        // plain 0 and not a count with its entries missing. Exceptions other than vexa::Error
        // still leave the function.
        receivers = features.gnssReceiverInfo();
    }
    catch (const vexa::Error&)
    {
        // A device that will not tell its receivers has none for the page.
        reply.writeUint(std::uint32_t{0});
        return;
    }
    reply.writeUint(static_cast<std::uint32_t>(receivers.size()));
    for (const vexa::GnssReceiverInfo& receiver : receivers)
    {
        reply.writeUint(std::uint32_t{receiver.id()});
        reply.writeUint(std::uint32_t{receiver.targetDataClass()});
        reply.writeString(receiver.description());
    }
}

// Starts from a fixed list chosen by model and appends one type for each aiding input command the
// device lists, in the order of the commands. For example 0x1322 has high byte 0x13 and low byte
// 0x22, which is at least 0x20, so 34 is added. 0x1301 is in the set but below the first input
// field and adds nothing.
std::vector<std::uint32_t> aidingSummaryTypes(std::int32_t base, const std::vector<std::uint32_t>& commands)
{
    // The two INS base models leave out types 2 and 6.
    std::vector<std::uint32_t> types = isBase(base, {NodeModel::node_opx_jp7_ins, NodeModel::node_opx_pw7_ins})
                                           ? std::vector<std::uint32_t>{1, 3, 4, 5}
                                           : std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6};
    for (const std::uint32_t command : commands)
        if ((command >> 8) == aidingCommandSet && (command & 0xFF) >= firstAidingInputField)
            types.push_back(command & 0xFF);
    return types;
}

void writeHeadingUpdateOptions(vexa::GyxNodeFeatures& features, ApiCallHandler::ResponseBody& reply)
{
    const std::vector<vexa::HeadingUpdateOptions> options = features.supportedHeadingUpdateOptions();
    // A single option with all three flags off means there is no choice to offer, so it is
    // reported as an empty list. An all-off option next to others is still written, since it is
    // then one of several choices.
    if (options.size() == 1 && !options[0].magnetometer && !options[0].gnss && !options[0].external)
    {
        reply.writeUint(std::uint32_t{0});
        return;
    }
    reply.writeUint(static_cast<std::uint32_t>(options.size()));
    for (const vexa::HeadingUpdateOptions& option : options)
    {
        reply.writeBool(option.magnetometer);
        reply.writeBool(option.gnss);
        reply.writeBool(option.external);
    }
}

// Both conditions must hold: the model has at least one firmware communication mode, and it is not
// the special custom model. This takes the full model, unlike the rules here that go by the base
// number.
bool supportsFirmwareUpgrade(const vexa::GyxModel& model)
{
    return !GyxNode::firmwareCommModes(model).empty() && model.value() != vexa::GyxModels::specialCustomModel;
}

// Nested counts, outermost first: pins, then the features of a pin, then the behaviors of a
// feature, then the modes of a behavior. Each level writes its own id before the count of the
// level below, so a reader has to walk the levels in the same way.
void writeGpio(std::int32_t base, vexa::GyxNodeFeatures& features, ApiCallHandler::ResponseBody& reply)
{
    const vexa::GyxNodeFeatures::GpioConfigurations pins = features.supportedGpioConfigurations();
    reply.writeUint(static_cast<std::uint32_t>(pins.size()));
    // With no pins the block is just the 0. The 9 or 10 that otherwise follows is left out, so the
    // reader must stop here as well.
    if (pins.empty())
        return;
    const bool tenPins = isBase(base, {NodeModel::node_opx_pw7_ahrs, NodeModel::node_opx_pw7_ar,
                                       NodeModel::node_opx_pw7_ins, NodeModel::node_opx_pw7_gnss_ins});
    reply.writeUint(std::uint32_t{tenPins ? 10u : 9u});
    for (const auto& [pin, featureMap] : pins)
    {
        reply.writeUint(std::uint32_t{pin});
        // A pin without a known connector pin still writes a number here, 0, so the items after it
        // do not shift.
        reply.writeUint(physicalGpioPin(pin, base));
        reply.writeUint(static_cast<std::uint32_t>(featureMap.size()));
        for (const auto& [feature, behaviors] : featureMap)
        {
            reply.writeUint(std::uint32_t{feature});
            reply.writeUint(static_cast<std::uint32_t>(behaviors.size()));
            for (const auto& [behavior, modes] : behaviors)
            {
                reply.writeUint(std::uint32_t{behavior});
                writeList(reply, modes);
            }
        }
    }
}

// Per sentence: type, the list of descriptor sets it can be built from, and whether a talker id is
// required. The table is fixed in the code and takes nothing from the connected device.
void writeNmeaFormats(ApiCallHandler::ResponseBody& reply)
{
    using Sentence = vexa::InertialTypes::NmeaSentenceType;
    struct Row
    {
        std::uint8_t type;
        bool talkerIdRequired;
    };
    static constexpr Row sentences[] = {
        {1, true}, {2, true}, {3, false}, {4, true}, {5, true}, {6, true}, {7, true}, {129, false}, {130, false},
    };
    // Ties the literal 3 in the table to the enum. Should GSV be renumbered, the build stops
    // before the talker flag can end up on another sentence.
    static_assert(static_cast<std::uint8_t>(Sentence::GSV) == 3);
    reply.writeUint(maxNmeaMessages);
    reply.writeUint(static_cast<std::uint32_t>(std::size(sentences)));
    for (const Row& row : sentences)
    {
        reply.writeUint(std::uint32_t{row.type});
        writeList(reply, vexa::GyxTypes::descriptorSetsFor(row.type));
        reply.writeBool(row.talkerIdRequired);
    }
}

// Takes the read as a callable so that it runs inside this try block. Triggers and actions then
// fail independently: when one cannot be read, its part is sent from an emptied value and the
// other part still follows.
void writeSupport(const std::function<vexa::EventSupportInfo()>& read, ApiCallHandler::ResponseBody& reply)
{
    vexa::EventSupportInfo support;
    try
    {
        support = read();
    }
    catch (const std::exception&)
    {
        // When read() throws, nothing was assigned, so support has only its default construction.
        // The reset gives its members defined values before they are written.
        support = {};
    }
    reply.writeUint(std::uint32_t{support.maxInstances});
    reply.writeUint(static_cast<std::uint32_t>(support.entries.size()));
    for (const auto& [type, instances] : support.entries)
    {
        reply.writeUint(std::uint32_t{type});
        reply.writeUint(std::uint32_t{instances});
    }
}

} // namespace

// Maps a GPIO number to the pin on the connector. Pins 1 and 2 are the same on every model. Pins 3
// and 4 give 6 and 10, except on node_opx_ey7, where they give 7 and 9.
std::uint32_t physicalGpioPin(std::uint8_t pin, std::int32_t baseModel)
{
    const bool ey7 = baseModel == NodeModel::node_opx_ey7;
    switch (pin)
    {
    case 1:
        return 7;
    case 2:
        return 9;
    case 3:
        return ey7 ? 7 : 6;
    case 4:
        return ey7 ? 9 : 10;
    default:
        vexa::log::warning("GPIO pin " + std::to_string(pin) + " has no connector pin; reported as pin 0.");
        return 0;
    }
}

// The sequence of writes is the contract with the page: adding, dropping or swapping one shifts
// every later item, and no tag in the reply would reveal it.
void features(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::InertialNode> node = featuresNode(device, request);
    vexa::GyxNodeFeatures& features = node->features();
    const std::int32_t base = features.baseModel().baseNumber();
    // Fetched once and used twice, as a list of its own and as the source of the aiding summary
    // types.
    const std::vector<std::uint32_t> commands = features.supportedCommands();

    writeCategories(device, features, reply);
    writeList(reply, commands);
    writeReceivers(features, reply);
    writeList(reply, features.supportedAidingMeasurementSources());
    writeList(reply, aidingSummaryTypes(base, commands));
    writeList(reply, features.supportedPpsSources());
    writeHeadingUpdateOptions(features, reply);
    reply.writeUint(std::uint32_t{features.supportedHeadingAlignmentMethods()});
    // The flags go out without a count, so the reader has to know how many there are.
    for (const bool flag : features.supportedEstimationControlOptions().flags)
        reply.writeBool(flag);
    writeList(reply, features.supportedVehicleDynamicsModes());
    writeList(reply, features.supportedAdaptiveMeasurementModes());
    writeList(reply, features.supportedAdaptiveFilterLevels());
    reply.writeBool(supportsFirmwareUpgrade(node->model()));
    writeGpio(base, features, reply);

    const std::vector<vexa::GyxNodeFeatures::CommPort> ports = features.supportedCommPorts();
    reply.writeUint(static_cast<std::uint32_t>(ports.size()));
    for (const vexa::GyxNodeFeatures::CommPort& port : ports)
    {
        reply.writeUint(static_cast<std::uint32_t>(port.type));
        reply.writeUint(std::uint32_t{port.id});
    }

    const vexa::SupportedSensorRanges ranges = features.supportedSensorRanges();
    reply.writeUint(static_cast<std::uint32_t>(ranges.size()));
    for (const auto& [type, options] : ranges)
    {
        reply.writeUint(std::uint32_t{type});
        reply.writeUint(static_cast<std::uint32_t>(options.size()));
        for (const vexa::SensorRange& range : options)
        {
            reply.writeUint(std::uint32_t{range.id});
            reply.writeRaw32(range.range);
        }
    }

    // Declination, inclination and field magnitude take their source from the same options.
    const auto geographic = features.supportedGeographicSourceOptions();
    // Each pass repeats the count too: sources {1, 2} become nine numbers, 2, 1, 2 three times
    // over.
    for (int list = 0; list < 3; ++list)
        writeList(reply, geographic);
    reply.writeBool(features.supportsNorthCompensation());
    writeList(reply, features.supportedGnssSources());

    const std::map<std::uint8_t, std::vector<std::uint8_t>> signals = features.supportedGnssSignalConfigurations();
    reply.writeUint(static_cast<std::uint32_t>(signals.size()));
    for (const auto& [constellation, masks] : signals)
    {
        reply.writeUint(std::uint32_t{constellation});
        writeList(reply, masks);
    }

    writeNmeaFormats(reply);
    // True for the same two base models that get the shorter aiding summary list.
    reply.writeBool(isBase(base, {NodeModel::node_opx_jp7_ins, NodeModel::node_opx_pw7_ins}));
    reply.writeUint(std::uint32_t{features.aidingFrameCount()});
}

// Three parts in a fixed order: trigger support, action support, and the channels that can serve
// as event thresholds. The first two tolerate a failed read, the third lets the exception out.
void eventFeatures(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::InertialNode> node = featuresNode(device, request);
    vexa::GyxNodeFeatures& features = node->features();
    writeSupport([&features] { return features.supportedEventTriggerInfo(); }, reply);
    writeSupport([&features] { return features.supportedEventActionInfo(); }, reply);

    // Data class -> field -> qualifiers, both ascending.
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<vexa::GyxTypes::ChannelQualifier>>> classes;
    // The high byte of a field is its data class, so 0x8204 is filed under 0x82. The inner key
    // stays the full 0x8204, and that is what is sent.
    for (const auto& [field, qualifiers] : features.supportedEventThresholdChannels())
        classes[field >> 8][field] = qualifiers;
    reply.writeUint(static_cast<std::uint32_t>(classes.size()));
    for (const auto& [dataClass, fields] : classes)
    {
        reply.writeUint(dataClass);
        reply.writeUint(static_cast<std::uint32_t>(fields.size()));
        for (const auto& [field, qualifiers] : fields)
        {
            reply.writeUint(field);
            reply.writeUint(static_cast<std::uint32_t>(qualifiers.size()));
            for (const vexa::GyxTypes::ChannelQualifier qualifier : qualifiers)
            {
                reply.writeUint(static_cast<std::uint32_t>(qualifier));
                // The unit is looked up for the pair of field and qualifier, since qualifiers of
                // one field may be measured in different units.
                reply.writeUint(static_cast<std::int32_t>(
                    channelFieldUnitTable(static_cast<std::uint16_t>(field), static_cast<std::uint32_t>(qualifier))));
            }
        }
    }
}

} // namespace inertialroutes

} // namespace Quennix
