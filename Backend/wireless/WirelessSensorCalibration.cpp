// The node's own calibrations (auto calibration, auto balance, shunt calibration) and the refresh of the
// channels' units from the calibration the node holds.
#include "Backend/Xdr.h"
#include "Backend/repository/Channel.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/NodeEeprom.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"

#include <algorithm>
#include <exception>

namespace Quennix
{

namespace
{

namespace WT = vexa::WirelessTypes;

// A setting counts as carried when it appears anywhere in the group's list. The channels alone do
// not tell what a group configures, so api_autoBalance tests this together with the mask.
bool carries(const vexa::ChannelGroup& group, WT::ChannelGroupSetting setting)
{
    const auto& settings = group.settings();
    return std::find(settings.begin(), settings.end(), setting) != settings.end();
}

// Runs `step` and keeps its error when none was kept before: a restore goes on after a failure.
template <class Step> void keepFirstError(std::exception_ptr& first, const Step& step)
{
    // Nothing escapes from here, whatever type is thrown, so a caller has to look at `first` after
    // its last step and rethrow it; otherwise the failure is lost.
    try
    {
        step();
    }
    catch (...)
    {
        // A later error is dropped: when the balance fails and the restore then fails too, the
        // client is told about the balance.
        if (!first)
            first = std::current_exception();
    }
}

} // namespace

// Chosen from the model's features alone, so an unsupported model is refused before any
// calibration command is sent. The value also goes out as the first field of the autoCal reply,
// where it tells the client which layout follows.
WirelessSensor::AutoCalType WirelessSensor::autoCalType(const vexa::NodeFeatures& features)
{
    // The first kind wins where a model has both.
    if (features.supportsAutoCal_nimbo())
        return AutoCalType::nimbo;
    if (features.supportsAutoCal_nimbo201())
        return AutoCalType::nimbo201;
    throw vexa::Error_NotSupported("Auto cal is not supported on this node.");
}

// The reply is the type, the completion flag, one record for each of three channels, then the
// temperature. The nimbo records hold a flag and an offset, 9 values in all; the nimbo201 records
// add a slope between them, 12 values in all. The client depends on this order.
void WirelessSensor::api_autoCal(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Binding comes before the method check, so even a request refused for its method has already
    // moved the node to the named base station and may have refreshed its stored information.
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const AutoCalType type = autoCalType(*node.features());
    reply.writeUint(static_cast<std::uint32_t>(type));
    if (type == AutoCalType::nimbo)
    {
        const vexa::AutoCalResult_nimbo result = node.autoCal_nimbo();
        reply.writeUint(static_cast<std::uint32_t>(result.completionFlag()));
        const std::pair<WT::AutoCalErrorFlag, float> channels[] = {{result.errorFlagCh1(), result.offsetCh1()},
                                                                   {result.errorFlagCh2(), result.offsetCh2()},
                                                                   {result.errorFlagCh3(), result.offsetCh3()}};
        for (const auto& channel : channels)
        {
            reply.writeUint(static_cast<std::uint32_t>(channel.first));
            reply.writeRaw32(channel.second);
        }
        reply.writeRaw32(result.temperature());
        return;
    }
    const vexa::AutoCalResult_nimbo201 result = node.autoCal_nimbo201();
    reply.writeUint(static_cast<std::uint32_t>(result.completionFlag()));
    // Local to this function, where it hides the repository's Channel class.
    struct Channel
    {
        WT::AutoCalErrorFlag error;
        float slope;
        float offset;
    };
    const Channel channels[] = {{result.errorFlagCh1(), result.slopeCh1(), result.offsetCh1()},
                                {result.errorFlagCh2(), result.slopeCh2(), result.offsetCh2()},
                                {result.errorFlagCh3(), result.slopeCh3(), result.offsetCh3()}};
    for (const Channel& channel : channels)
    {
        reply.writeUint(static_cast<std::uint32_t>(channel.error));
        reply.writeRaw32(channel.slope);
        reply.writeRaw32(channel.offset);
    }
    reply.writeRaw32(result.temperature());
}

// Finds the hardware offset that brings the channel to `target` under a requested input range. The
// range is written to the node just for the measurement: the old words are saved, the range
// applied, the balance run and the old words put back, and only then is an error thrown or the
// result written.
void WirelessSensor::api_autoBalance(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireQueryParam(params, "offsetMask", "<offset mask>", 1, 1);
    requireQueryParam(params, "target", "<target>", 1, 1);
    requireQueryParam(params, "inputRangeMask", "<input range mask>", 1, 1);
    requireQueryParam(params, "inputRange", "<input range>", 1, 1);
    // A mask beyond 16 bits is refused, not cut to the low bits of another channel's.
    const auto mask = [&](const char* name, const char* label)
    {
        // Read as an int and checked before the cast, so negative numbers and large ones are still
        // visible: 65537 would otherwise become mask 1, while 65535 is accepted.
        const int value = getQueryParam<int>(params, name, label);
        if (value < 0 || value > 0xFFFF)
            throw ApiCallHandler::Error_MissingInputParameter(std::string(label) + " out of range");
        return vexa::ChannelMask(static_cast<std::uint16_t>(value));
    };
    const vexa::ChannelMask offsetMask = mask("offsetMask", "<offset mask>");
    const float target = getQueryParam<float>(params, "target", "<target>");
    const vexa::ChannelMask rangeMask = mask("inputRangeMask", "<input range mask>");
    // The number is not compared with the known ranges here; applyConfig verifies the
    // configuration that holds it before writing.
    const auto range = static_cast<WT::InputRange>(getQueryParam<unsigned long>(params, "inputRange", "<input range>"));

    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    // This local list has to outlive `group`, which is an iterator into it.
    const vexa::NodeFeatures::ChannelGroups groups = features->channelGroups();
    const auto group =
        std::find_if(groups.begin(), groups.end(),
                     [&](const vexa::ChannelGroup& candidate)
                     { return carries(candidate, WT::chSetting_inputRange) && candidate.channels() == rangeMask; });
    // Without the group there is no word to save and put back, so nothing is touched.
    if (group == groups.end())
        throw vexa::Error_NotSupported("The requested ChannelMask is not supported for this Node.");
    // Both locations are looked up before the first write, so an error in either look-up leaves
    // the node's settings as they were.
    const std::uint16_t rangeLocation = group->eepromLocation(WT::chSetting_inputRange).location();
    const std::uint16_t offsetLocation =
        features->channelGroupSettingEeprom(WT::chSetting_hardwareOffset, offsetMask).location();

    vexa::WirelessNode_Impl& impl = node.impl();
    // These reads must stay ahead of applyConfig, which overwrites the range. The range is kept as
    // the raw EEPROM word, the offset as the setting's value, and each is put back in the same
    // form.
    const std::uint16_t savedRange = impl.readEeprom(rangeLocation);
    const std::uint16_t savedOffset = node.getHardwareOffset(offsetMask);

    std::exception_ptr failure;
    vexa::AutoBalanceResult result;
    // Applying and balancing form one step: when the range is refused, the balance does not run.
    // `result` then keeps its initial value, which is not sent because the kept error is rethrown
    // before the reply.
    keepFirstError(failure,
                   [&]
                   {
                       vexa::WirelessNodeConfig chosen;
                       chosen.inputRange(rangeMask, range);
                       applyConfig(node, chosen);
                       result = impl.autoBalance(offsetMask, target);
                   });
    // The node gets back its former range and offset whatever happened; the page applies the offset found
    // later with the rest of its configuration.
    vexa::NodeEeprom& eeprom = impl.eeprom();
    // From here on changed() tells about the restoring writes alone, not about the ones
    // applyConfig made for the measurement.
    eeprom.clearChanged();
    // Range and offset are restored in separate steps, so a failed range write does not keep the
    // offset from being put back.
    keepFirstError(failure, [&] { impl.writeEeprom(rangeLocation, savedRange); });
    keepFirstError(failure,
                   [&]
                   {
                       // The balance may have left the cached offset stale.
                       eeprom.clearCacheLocation(offsetLocation);
                       // A configuration with just this one setting leaves the others alone. It is
                       // written directly instead of through applyConfig, so that the changes of
                       // both restored words are applied together below.
                       vexa::WirelessNodeConfig former;
                       former.hardwareOffset(offsetMask, savedOffset);
                       former.applyEeprom(*features, node.eepromHelper());
                   });
    // Runs after a failure too, since the restored words still have to take effect; it is left out
    // when restoring changed nothing.
    if (eeprom.changed())
        keepFirstError(failure, [&] { node.eepromHelper().applyEepromChanges(); });
    // A failed restore counts as a failed request even when the balance itself succeeded: the
    // client gets the error and no offset, as the node may not be back in its former state.
    if (failure)
        std::rethrow_exception(failure);
    // The error code of the balance is handed to the client as data; it does not raise an error
    // here.
    reply.writeUint(static_cast<std::uint32_t>(result.errorCode()));
    reply.writeUint(std::uint32_t{result.hardwareOffset()});
    reply.writeRaw32(result.percentAchieved());
}

void WirelessSensor::api_autoShuntCal(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    static const std::pair<const char*, const char*> names[] = {
        {"channelMask", "<channel mask>"},
        {"useInternalShunt", "<use internal shunt>"},
        {"numActiveGauges", "<# active gauges>"},
        {"gaugeResistance", "<gauge resistance>"},
        {"shuntResistance", "<shunt resistance>"},
        {"gaugeFactor", "<gauge factor>"},
        {"inputRange", "<input range>"},
        {"hardwareOffset", "<hardware offset>"},
        {"excitationVoltage", "<excitation voltage>"},
    };
    // All nine are checked before any is parsed, so a missing parameter is reported ahead of a
    // malformed one.
    for (const auto& name : names)
        requireQueryParam(params, name.first, name.second, 1, 1);
    const auto number = [&](const char* name, const char* label)
    { return getQueryParam<unsigned long>(params, name, label); };
    // Bad input, not a failure of the program.
    const auto limited = [&](const char* name, const char* label, unsigned long limit, const char* text)
    {
        // Compared at full width, before the caller narrows it. For numActiveGauges 255 passes and
        // 256 is refused; the cast to 8 bits would have turned it into 0.
        const unsigned long value = number(name, label);
        if (value > limit)
            throw ApiCallHandler::Error_MissingInputParameter(text);
        return value;
    };

    vexa::ShuntCalCmdInfo info;
    const vexa::ChannelMask mask(
        static_cast<std::uint16_t>(limited("channelMask", "<channel mask>", 0xFFFF, "channelMask value out of range")));
    // Only these two lower-case words are taken; "1" or "True" is refused rather than read as
    // false.
    const std::string internal = getQueryParam<std::string>(params, "useInternalShunt", "<use internal shunt>");
    if (internal != "true" && internal != "false")
        throw ApiCallHandler::Error_MissingInputParameter("useInternalShunt = <true|false> cound not be parsed");
    info.useInternalShunt = internal == "true";
    info.numActiveGauges = static_cast<std::uint8_t>(
        limited("numActiveGauges", "<# active gauges>", 0xFF, "num active gauges value out of range"));
    info.gaugeResistance = static_cast<std::uint16_t>(
        limited("gaugeResistance", "<gauge resistance>", 0xFFFF, "gauge resistance value out of range"));
    info.shuntResistance = static_cast<std::uint32_t>(number("shuntResistance", "<shunt resistance>"));
    info.gaugeFactor = getQueryParam<float>(params, "gaugeFactor", "<gauge factor>");
    info.inputRange = static_cast<WT::InputRange>(number("inputRange", "<input range>"));
    info.hardwareOffset = static_cast<std::uint16_t>(
        limited("hardwareOffset", "<hardware offset>", 0xFFFF, "hardware offset value out of range"));
    // 0 keeps the node's default; a value beyond 16 bits is refused rather than cut to its low bits.
    if (const auto excitation = static_cast<std::uint16_t>(
            limited("excitationVoltage", "<excitation voltage>", 0xFFFF, "excitation voltage value out of range")))
        info.excitationVoltage = excitation;

    // The calibration starts only after every parameter has been parsed, so bad input never sets
    // it off.
    const vexa::AutoShuntCalResult result = node.autoShuntCal(mask, info);
    // The error flag comes first, then eight floats in the listed order: the fitted slope and
    // offset, then minimum, maximum and median of the base reading and of the shunted one. The
    // list fixes the layout the client reads.
    reply.writeUint(static_cast<std::uint32_t>(result.errorFlag()));
    for (const float value : {result.slope(), result.offset(), result.baseMin(), result.baseMax(), result.baseMedian(),
                              result.shuntMin(), result.shuntMax(), result.shuntMedian()})
        reply.writeRaw32(value);
}

void WirelessSensor::api_refreshCalCoefficients(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Post);
    // The reply stays empty. `true` marks the units as belonging to downloaded data.
    recordChannelUnits(node, true);
}

void WirelessSensor::recordChannelUnits(vexa::WirelessNode& node, bool logged)
{
    // Taken once, so all channels change their unit at the same moment.
    const std::uint64_t now = vexa::Utils::getCurrentSystemTime();
    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    vexa::NodeEepromHelper& helper = node.eepromHelper();
    // Filled at the first stream that needs it and then reused: the data format is read at most
    // once per call, and not at all when no channel has a time series.
    std::optional<Unit::Type> unitType;
    for (const vexa::ChannelGroup& group : features->channelGroups())
    {
        // Declared inside the loop so that a group with just one of the two cannot borrow the
        // other from the group before it.
        std::optional<vexa::LinearEquation> equation;
        std::optional<std::int32_t> unitCode;
        for (const WT::ChannelGroupSetting setting : group.settings())
        {
            // The two settings may come in either order. For the unit only the low byte of the
            // word counts, so an unwritten 0xFFFF gives code 0.
            if (setting == WT::chSetting_linearEquation)
                equation = helper.readLinearEquation(group.channels());
            else if (setting == WT::chSetting_unit)
                unitCode = unitOfWord(
                    helper.read(features->channelGroupSettingEeprom(WT::chSetting_unit, group.channels())).as_uint16());
        }
        // Tests whether both were read, not their values: unit code 0 still goes on to the
        // streams.
        if (!equation || !unitCode)
            continue;
        for (std::uint8_t channelNumber = 1; channelNumber <= 16; ++channelNumber)
        {
            if (!group.channels().enabled(channelNumber))
                continue;
            // Looks up "ch1" to "ch16" without creating anything, unlike the intake of data, so a
            // refresh adds no empty channels.
            const std::shared_ptr<Channel> channel = findChannel("ch" + std::to_string(channelNumber));
            if (!channel)
                continue;
            const std::shared_ptr<Stream> found = channel->findStream(Stream::timeseries);
            // The cast gives null both for a missing stream and for one of another class, so one
            // check covers both. `found` keeps the stream alive while the plain pointer is in use.
            auto* stream = dynamic_cast<TimeseriesStream*>(found.get());
            if (!stream)
                continue;
            if (!unitType)
            {
                // Calibrated formats carry values in units already.
                const std::uint16_t format = helper.read(vexa::NodeEepromMap::DATA_FORMAT).as_uint16();
                unitType = format == WT::dataFormat_cal_float || format == WT::dataFormat_cal_int16_x10 ? Unit::identity
                                                                                                        : Unit::linear;
            }
            // Slope and offset are passed even with the identity type. Every enabled channel of a
            // group gets the same equation and unit.
            stream->addUnit(now, *unitCode, *unitCode, equation->slope(), equation->offset(), *unitType, logged);
        }
    }
}

} // namespace Quennix
