// The node's configuration route (read, verify, apply), the routes that round a setting to what the
// node stores or give a limit that depends on other settings, and the model's features in one record.
#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/NodeSettings.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEeprom.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeInfo.h"
#include "vexa/wireless/SampleRate.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace Quennix
{

namespace
{

namespace WT = vexa::WirelessTypes;

// A configuration key as text: leading blanks and a sign, then digits and nothing after them.
std::uint32_t parseConfigKey(const std::string& text)
{
    // The upper 16 bits of a key pick the setting and the lower 16 are its channel mask: 327683 is
    // 5 * 65536 + 3, so setting 5 with mask 3. The limit passed here is the largest 32-bit value,
    // which is why the cast back loses nothing.
    return static_cast<std::uint32_t>(
        wholeUnsignedParam(text, "<config key>", std::numeric_limits<std::uint32_t>::max()));
}

// The most sweeps the configuration route lets a node store.
std::int64_t mostStoredSweeps()
{
    // The limit is looked up by name in the settings table, so the sweep normalizer refuses
    // exactly what lies above the table's own upper bound and no second copy of the number has to
    // be kept in step.
    for (const NodeSetting& setting : nodeSettings())
        if (std::string_view(setting.name) == "numSweeps")
            return setting.high;
    // A missing entry is a mistake in the table and not in the request, hence a logic_error and
    // not one of the API's parameter errors.
    throw std::logic_error("no numSweeps setting");
}

// Collects the counts that decodeWirelessNodeConfig hands on to readSettingValue for each entry,
// so that a body is decoded against the features of the node it is meant for.
NodeConfigLimits limitsOf(const vexa::NodeFeatures& features)
{
    // The braces bind by position, so this order has to follow that of NodeConfigLimits; the names
    // on the two sides are not compared.
    return {features.numDamageAngles(), features.numSnCurveSegments(), features.numEventTriggers()};
}

// Every required parameter is counted before any is converted, so a missing one is reported first.
void requireOnce(const QueryParams& params, std::initializer_list<std::pair<const char*, const char*>> names)
{
    for (const auto& name : names)
        requireQueryParam(params, name.first, name.second, 1, 1);
}

// The text is read as unsigned long, whose width differs between platforms, and then narrowed by
// fitting, so a number over 32 bits is refused under its label instead of losing its high bits.
std::uint32_t param(const QueryParams& params, const char* name, const char* label)
{
    return fitting<std::uint32_t>(getQueryParam<unsigned long>(params, name, label), label);
}

// Narrows in two steps, first to 32 bits in param and then to 16 here. A mask of 65535 is the
// largest accepted; 65536 is refused, where a plain cast would have turned it into an empty mask.
vexa::ChannelMask maskParam(const QueryParams& params, const char* name, const char* label)
{
    return vexa::ChannelMask(fitting<std::uint16_t>(param(params, name, label), label));
}

// Returns a rate code that the library is known to recognise. The lookup's result is dropped,
// since it is made just for the exception it throws on an unknown code.
WT::WirelessSampleRate rateParam(const QueryParams& params, const char* name, const char* label)
{
    const auto code = static_cast<WT::WirelessSampleRate>(param(params, name, label));
    // An unknown code fails here with the library's own error.
    vexa::SampleRate::fromWirelessSampleRate(code);
    return code;
}

// The repeated "category,mask" parameters; a later category replaces an earlier one.
vexa::NodeFeatures::DerivedChannelMasks derivedMasks(const QueryParams& params)
{
    // Static, so the expression is compiled once, on the first call. The anchored pattern takes
    // digits, one comma and digits, with no blanks or signs, but it sets no bound on how many
    // digits there are.
    static const std::regex pattern("^(\\d+),(\\d+)$");
    vexa::NodeFeatures::DerivedChannelMasks masks;
    // A request without the parameter gives an empty range and so an empty map. That makes it
    // optional, which is why the routes that use it leave it out of their requireOnce lists.
    const auto [first, last] = params.equal_range("derivedMask");
    for (auto entry = first; entry != last; ++entry)
    {
        std::smatch match;
        if (!std::regex_match(entry->second, match, pattern))
            throw ApiCallHandler::Error_MissingInputParameter(
                "<derived channel type>,<derived channel mask> cound not be parsed");
        // The two matched numbers are wrapped as parameters of their own so that param and
        // maskParam apply their usual range checks: "4,65536" matches the pattern, yet its mask is
        // refused as wider than 16 bits.
        QueryParams parts{{"category", match[1].str()}, {"mask", match[2].str()}};
        const auto category = static_cast<WT::DerivedCategory>(param(parts, "category", "<derived channel type>"));
        // With insert_or_assign "1,3" followed by "1,4" leaves mask 4 for category 1; a plain
        // insert would have kept 3.
        masks.insert_or_assign(
            category, maskParam(parts, "mask", "<derived channel mask>"));
    }
    return masks;
}

} // namespace

// Shared by the routes that answer with a time. The fraction of a second is cut and not rounded:
// 2,999,999,999 ns gives 2.
std::uint32_t wholeSeconds(const vexa::TimeSpan& span)
{
    const std::int64_t seconds = span.nanoseconds() / 1'000'000'000;
    // The comparison is made in signed 64 bits, so a negative span is caught before the cast could
    // wrap it to a huge count. 4294967295 seconds still passes, 4294967296 throws.
    if (seconds < 0 || seconds > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("cannot write value over 32 bits wide");
    return static_cast<std::uint32_t>(seconds);
}

// Reads a count and then that many entries, each a key followed by its value, into one config
// object. Nothing is sent to a node here, so the verify and the apply request can share it, and an
// exception leaves the node as it was.
vexa::WirelessNodeConfig decodeWirelessNodeConfig(Xdr& body, const NodeConfigLimits& limits)
{
    vexa::WirelessNodeConfig config;
    // Each entry takes at least its key, so a false count ends at the body's end.
    for (std::uint32_t entries = body.readUint(); entries > 0; --entries)
    {
        const std::uint32_t key = body.readUint();
        const NodeSetting* setting = nodeSetting(static_cast<std::uint16_t>(key >> 16));
        // Unknown and read-only settings are refused alike. This has to come before the value is
        // read: the setting decides how the value is laid out, so an entry without one could not
        // be skipped to reach the next.
        if (setting == nullptr || !setting->writable())
            throw ApiCallHandler::Error_MissingInputParameter("<config key> " + std::to_string(key) +
                                                              " cannot be written");
        readSettingValue(*setting, body, vexa::ChannelMask(static_cast<std::uint16_t>(key & 0xFFFF)), config, limits);
    }
    try
    {
        // Bytes left over mean that the count and the entries disagree, so the whole body is
        // refused instead of being applied in part. The general exception is turned into the API's
        // error for bad data.
        body.readEnd();
    }
    catch (const std::exception&)
    {
        throw ApiCallHandler::Error_InvalidXdrData("<config> has bytes after its last entry");
    }
    return config;
}

// Adds two rules for non-sync sampling to the library's own check. Problems are appended to
// issues, and the result can go from valid to invalid but not back, so a refusal by the library
// stands.
bool WirelessSensor::verifyConfig(vexa::WirelessNode& node, const vexa::WirelessNodeConfig& config,
                                  vexa::ConfigIssues& issues)
{
    // The shared pointer is held in a local so that the features stay alive for the rules further
    // down as well as for the library's check.
    const std::shared_ptr<const vexa::NodeFeatures> features = node.features();
    // Runs first, so the library's issues come before the ones added below, and they are filled in
    // even when this function returns early.
    bool valid = config.verify(*features, node.eepromHelper(), issues);
    WT::SamplingMode mode{};
    WT::DataCollectionMethod method{};
    try
    {
        // Either getter throws Error_NoData when the config does not carry its value. Both sit in
        // one try because the rules below need the pair: a config that sets just the sampling mode
        // is left to the library.
        mode = config.samplingMode();
        method = config.dataCollectionMethod();
    }
    catch (const vexa::Error_NoData&)
    {
        // Without both the library's verdict stands alone.
        return valid;
    }
    if (mode != WT::samplingMode_nonSync)
        return valid;
    // Log Only is refused just for nodes that cannot log with timestamps in non-sync mode. On a
    // node that can, control goes to the next test, which does not match, and the verdict stays as
    // it was.
    if (method == WT::collectionMethod_logOnly && !features->supportsNonSyncLogWithTimestamps())
    {
        valid = false;
        issues.emplace_back(vexa::ConfigIssue::DATA_COLLECTION_METHOD,
                            "Log Only is not supported by Non-Sync Sampling.");
    }
    else if (method == WT::collectionMethod_logAndTransmit)
    {
        // Unlike Log Only, this combination is refused whatever the node's features say.
        valid = false;
        issues.emplace_back(vexa::ConfigIssue::DATA_COLLECTION_METHOD,
                            "Log and Transmit is not supported by Non-Sync Sampling.");
    }
    return valid;
}

// Verifies and then writes, so the caller needs no check of its own. An invalid config throws with
// its issues before the first write to the node.
void WirelessSensor::applyConfig(vexa::WirelessNode& node, const vexa::WirelessNodeConfig& config)
{
    vexa::ConfigIssues issues;
    if (!verifyConfig(node, config, issues))
        throw vexa::Error_InvalidNodeConfig(issues, node.nodeAddress());
    vexa::NodeEeprom& eeprom = node.impl().eeprom();
    // The changed mark has to be cleared before the writes. Otherwise a change left from an
    // earlier operation would still be seen below and cause a radio restart although this config
    // altered nothing.
    eeprom.clearChanged();
    config.applyEeprom(*node.features(), node.eepromHelper());
    // Only a written change needs the radio restart that makes it take effect.
    if (eeprom.changed())
        node.eepromHelper().applyEepromChanges();
}

// GET reads settings, PUT checks a config without writing it, and POST writes it. PUT and POST
// take the same body, so a page can send one unchanged from the check to the write.
void WirelessSensor::api_config(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        requireNoBody(request);
        const QueryParams params = parseQueryParams(request);
        // At least one key is required and there is no upper limit. The returned number is kept,
        // since it becomes the first word of the answer.
        const int count = requireQueryParam(params, "key", "<config key>", 1);
        const auto [first, last] = params.equal_range("key");
        // Every key is checked before the node is read.
        for (auto entry = first; entry != last; ++entry)
        {
            // This pass throws away the parsed keys and exists for its errors: since it ends
            // before anything is written to the reply, one bad key among many cannot leave a
            // half-filled answer.
            const std::uint32_t key = parseConfigKey(entry->second);
            if (nodeSetting(static_cast<std::uint16_t>(key >> 16)) == nullptr)
                throw ApiCallHandler::Error_MissingInputParameter("<config key> " + std::to_string(key) + " unknown");
        }
        // The answer is the count, then each key with its value in the order the range gives them.
        // The key is repeated in front of its value so that the reader knows which layout follows.
        reply.writeUint(static_cast<std::uint32_t>(count));
        for (auto entry = first; entry != last; ++entry)
        {
            const std::uint32_t key = parseConfigKey(entry->second);
            reply.writeUint(key);
            // The pointer is not tested again because the first pass has already refused any key
            // that has no setting.
            writeSettingValue(*nodeSetting(static_cast<std::uint16_t>(key >> 16)), node,
                              vexa::ChannelMask(static_cast<std::uint16_t>(key & 0xFFFF)), reply);
        }
        return;
    }
    if (method != HttpMethod::Put && method != HttpMethod::Post)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    Xdr body = readableBody(request, method);
    // The body is decoded fully, with the limits taken from this node's features, before PUT and
    // POST part ways; a malformed body fails the same way for both.
    const vexa::WirelessNodeConfig config = decodeWirelessNodeConfig(body, limitsOf(*node.features()));
    if (method == HttpMethod::Post)
    {
        // An invalid config leaves this route as an exception, and success writes nothing to the
        // reply. A caller that wants the issues as a list has to use PUT.
        applyConfig(node, config);
        // Data transmitted from now on are stored, and shown live, with the calibration just written (a data
        // format that changed makes their unit an identity or a linear one).
        try
        {
            // Has to follow applyConfig, since it reads the calibration back from the node. Just
            // the library's errors become a warning; any other exception still leaves the route.
            recordChannelUnits(node, false);
        }
        catch (const vexa::Error& error)
        {
            // The settings are applied; the page records the units it changed itself.
            consoleWarn("The calibration of node " + name() + " was written, but could not be read back for its "
                        "channels' units: " + error.what());
        }
        return;
    }
    vexa::ConfigIssues issues;
    const bool valid = verifyConfig(node, config, issues);
    // A valid config is answered with this one flag. Otherwise the flag is followed by the number
    // of issues and, for each, its id, channel mask and text, so the reader must look at the flag
    // before reading on.
    reply.writeBool(valid);
    if (valid)
        return;
    reply.writeUint(static_cast<std::uint32_t>(issues.size()));
    for (const vexa::ConfigIssue& issue : issues)
    {
        reply.writeUint(static_cast<std::uint32_t>(issue.id()));
        reply.writeUint(static_cast<std::uint32_t>(issue.channelMask().toMask()));
        reply.writeString(issue.description());
    }
}

// ---- normalizers and limits -----------------------------------------------------------------------------

void WirelessSensor::api_normalizeNumSweeps(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireOnce(params, {{"value", "<sweeps>"}});
    const std::uint32_t sweeps = param(params, "value", "<sweeps>");
    // The limit below is tested against the rounded count, since that is what would be stored,
    // while the error message names the count the caller asked for.
    const std::uint32_t normalized = node.features()->normalizeNumSweeps(sweeps);
    // The node keeps hundreds of sweeps in one word: a count it cannot hold is no answer the page could write.
    if (normalized > mostStoredSweeps())
        throw ApiCallHandler::Error_MissingInputParameter("<sweeps> " + std::to_string(sweeps) + " out of range");
    reply.writeUint(normalized);
}

void WirelessSensor::api_normalizeTimeBetweenBursts(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // Just the base station is bound, not the node: the rounding is a static function of the
    // library and needs no features of a particular model.
    bindBaseStation(request, true);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireOnce(params, {{"value", "<time>"}});
    const vexa::TimeSpan time = vexa::TimeSpan::Seconds(param(params, "value", "<time>"));
    reply.writeUint(wholeSeconds(vexa::NodeFeatures::normalizeTimeBetweenBursts(time)));
}

void WirelessSensor::api_minTimeBetweenBursts(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    // The six single parameters are listed here; derivedMask is not, because it may be missing or
    // repeated and is parsed on its own by derivedMasks.
    requireOnce(params, {{"dataMode", "<data mode>"},
                         {"dataFormat", "<data format>"},
                         {"rawChannelMask", "<raw channel mask>"},
                         {"rawSampleRate", "<raw sample rate>"},
                         {"sweepsPerBurst", "<sweeps per burst>"},
                         {"commProtocol", "<comm protocol>"}});
    const auto mode = static_cast<WT::DataMode>(param(params, "dataMode", "<data mode>"));
    const auto format = static_cast<WT::DataFormat>(param(params, "dataFormat", "<data format>"));
    const vexa::ChannelMask channels = maskParam(params, "rawChannelMask", "<raw channel mask>");
    const WT::WirelessSampleRate rate = rateParam(params, "rawSampleRate", "<raw sample rate>");
    const auto sweeps = static_cast<std::uint32_t>(param(params, "sweepsPerBurst", "<sweeps per burst>"));
    const auto protocol = static_cast<WT::CommProtocol>(param(params, "commProtocol", "<comm protocol>"));
    const vexa::NodeFeatures::DerivedChannelMasks derived = derivedMasks(params);
    reply.writeUint(
        wholeSeconds(node.features()->minTimeBetweenBursts(mode, format, channels, derived, rate, sweeps, protocol)));
}

void WirelessSensor::api_normalizeEventDuration(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireOnce(params, {{"value", "<duration>"}});
    const auto duration = static_cast<std::uint32_t>(param(params, "value", "<duration>"));
    reply.writeUint(node.features()->normalizeEventDuration(duration));
}

void WirelessSensor::api_normalizeSensorDelay(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireOnce(params, {{"value", "<requested sensor delay>"}});
    // A delay beyond 32 bits is refused, not cut to its low bits.
    const std::uint32_t delay = param(params, "value", "<requested sensor delay>");
    reply.writeUint(node.features()->normalizeSensorDelay(delay));
}

void WirelessSensor::api_maxEventTriggerTotalDuration(const client::Request& request,
                                                      ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireOnce(params, {{"dataMode", "<data mode>"},
                         {"dataFormat", "<data format>"},
                         {"rawChannelMask", "<raw channel mask>"},
                         {"rawSampleRate", "<raw sample rate>"},
                         {"derivedDataRate", "<derived data rate>"}});
    const auto mode = static_cast<WT::DataMode>(param(params, "dataMode", "<data mode>"));
    const auto format = static_cast<WT::DataFormat>(param(params, "dataFormat", "<data format>"));
    const vexa::ChannelMask channels = maskParam(params, "rawChannelMask", "<raw channel mask>");
    const WT::WirelessSampleRate rate = rateParam(params, "rawSampleRate", "<raw sample rate>");
    // The derived rate is required and must be a known code even when the request names no
    // derivedMask.
    const WT::WirelessSampleRate derivedRate = rateParam(params, "derivedDataRate", "<derived data rate>");
    const vexa::NodeFeatures::DerivedChannelMasks derived = derivedMasks(params);
    reply.writeUint(node.features()->maxEventTriggerTotalDuration(mode, format, channels, derived, rate, derivedRate));
}

void WirelessSensor::api_maxSampleRateForSettlingTime(const client::Request& request,
                                                      ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireOnce(params, {{"settlingTime", "<filter settling time>"},
                         {"samplingMode", "<sampling mode>"},
                         {"dataCollectionMethod", "<data collection method>"},
                         {"dataMode", "<data mode>"}});
    const auto settling = static_cast<WT::SettlingTime>(param(params, "settlingTime", "<filter settling time>"));
    const auto mode = static_cast<WT::SamplingMode>(param(params, "samplingMode", "<sampling mode>"));
    const auto method =
        static_cast<WT::DataCollectionMethod>(param(params, "dataCollectionMethod", "<data collection method>"));
    const auto dataModeValue = static_cast<WT::DataMode>(param(params, "dataMode", "<data mode>"));
    // The rate goes out as the library's number for it and is not converted to samples per second.
    reply.writeUint(static_cast<std::uint32_t>(
        node.features()->maxSampleRateForSettlingTime(settling, mode, method, dataModeValue)));
}

void WirelessSensor::api_maxSampleRateForLowPassFilter(const client::Request& request,
                                                       ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    // Takes the active channels on top of the modes the settling time route asks for, because the
    // library's limit for this filter is computed from them too.
    requireOnce(params, {{"lowPassFilter", "<low pass filter>"},
                         {"samplingMode", "<sampling mode>"},
                         {"dataCollectionMethod", "<data collection method>"},
                         {"dataMode", "<data mode>"},
                         {"activeChannels", "<active channels>"}});
    const auto filter = static_cast<WT::Filter>(param(params, "lowPassFilter", "<low pass filter>"));
    const auto mode = static_cast<WT::SamplingMode>(param(params, "samplingMode", "<sampling mode>"));
    const auto method =
        static_cast<WT::DataCollectionMethod>(param(params, "dataCollectionMethod", "<data collection method>"));
    const auto dataModeValue = static_cast<WT::DataMode>(param(params, "dataMode", "<data mode>"));
    const vexa::ChannelMask channels = maskParam(params, "activeChannels", "<active channels>");
    reply.writeUint(static_cast<std::uint32_t>(
        node.features()->maxSampleRateForLowPassFilter(filter, mode, method, dataModeValue, channels)));
}

// ---- features -------------------------------------------------------------------------------------------

namespace
{

// Writes the length and then each item as a 32-bit number: the codes 2 and 5 go out as 2, 2, 5,
// and an empty list as a single 0. Items are cast, so lists of enumerations and of plain numbers
// both fit.
template <class List> void writeList(Xdr& reply, const List& list)
{
    reply.writeUint(static_cast<std::uint32_t>(list.size()));
    for (const auto& item : list)
        reply.writeUint(static_cast<std::uint32_t>(item));
}

// The groups that carry an input range, each with its ranges; the count first.
template <class Ranges>
void writeInputRangeGroups(Xdr& reply, const vexa::NodeFeatures& features, const Ranges& rangesOf)
{
    // The groups are encoded into a buffer of their own because their count has to come first but
    // is known only after the loop has left out those without an input range.
    Xdr groups;
    std::uint32_t count = 0;
    for (const vexa::ChannelGroup& group : features.channelGroups())
    {
        const auto& settings = group.settings();
        if (std::find(settings.begin(), settings.end(), WT::chSetting_inputRange) == settings.end())
            continue;
        ++count;
        groups.writeUint(static_cast<std::uint32_t>(group.channels().toMask()));
        // The ranges come from the caller's function, so the plain and the per-voltage sections
        // share one layout and differ just in which library call supplies the entries.
        const vexa::InputRangeEntries entries = rangesOf(group.channels());
        groups.writeUint(static_cast<std::uint32_t>(entries.size()));
        for (const vexa::InputRangeEntry& entry : entries)
        {
            groups.writeUint(static_cast<std::uint32_t>(entry.range));
            // The flag tells the reader whether a raw 32-bit gain follows. An entry without one is
            // a word shorter, so entries cannot be stepped over at a fixed size.
            groups.writeBool(entry.gain.has_value());
            if (entry.gain)
                groups.writeRaw32(*entry.gain);
        }
    }
    reply.writeUint(count);
    // The buffer is already encoded, so its bytes are appended as they are. With no matching group
    // the section is just the count 0.
    reply.insert(reply.end(), groups.begin(), groups.end());
}

// Turns the library's exception for an unsupported combination into an empty list. writeFeatures
// writes a list for each combination it walks through, so an exception here would lose the whole
// record.
vexa::WirelessSampleRates sampleRatesOrNone(const vexa::NodeFeatures& features, WT::SamplingMode mode,
                                            WT::DataCollectionMethod method, WT::DataMode dataModeValue)
{
    try
    {
        return features.sampleRates(mode, method, dataModeValue);
    }
    catch (const vexa::Error_NotSupported&)
    {
        return {};
    }
}

} // namespace

// Builds the features from the model, firmware and region stored in the database, not from the
// node, so it binds the base station and needs no node object.
void WirelessSensor::api_features(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    bindBaseStation(request, true);
    requireHttpMethod(request, HttpMethod::Get);
    if (!storedInfoValid("api_features(1)"))
        bindBaseStation(request, true);
    DeviceRepo& repository = DeviceRepo::instance();
    // Declared outside the locked block so that the values outlive it; the library's objects are
    // then built and written without holding the database lock.
    std::int64_t model = 0;
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t region = 0;
    {
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query = repository.database().prepare(
                "SELECT modelNumber, firmwareMajor, firmwareMinor, regionCode, dataStorageSize FROM sensors "
                "WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            // A NULL column is read as 0, here and for the three values below.
            model = row.isNull(0) ? 0 : row.getInt64(0);
            major = row.isNull(1) ? 0 : row.getInt64(1);
            minor = row.isNull(2) ? 0 : row.getInt64(2);
            region = row.isNull(3) ? 0 : row.getInt64(3);
            // Finalized inside the try, so an error raised here is handled like one from the query
            // itself.
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in WirelessSensor::api_features(2) : ") + error.what());
        }
    }
    // The row supplies a major and a minor number, so the version's third part is set to 0.
    const vexa::NodeInfo info(vexa::Version(static_cast<std::int32_t>(major), static_cast<std::int32_t>(minor), 0),
                              static_cast<vexa::WirelessModels::NodeModel>(model), static_cast<WT::RegionCode>(region));
    const std::unique_ptr<vexa::NodeFeatures> made = vexa::NodeFeatures::create(info);
    writeFeatures(*made, reply);
}

// The record has no names or tags: its reader relies on position alone, so a value added, dropped
// or moved here must be matched there. Optional sections start with a flag, and after a false one
// none of their values are written.
void writeFeatures(const vexa::NodeFeatures& features, Xdr& reply)
{
    // A braced list is evaluated and walked from left to right, so the 18 flags go out in the
    // order written here.
    for (const bool flag :
         {features.supportsPoll(), features.supportsThermocoupleType(), features.supportsTempSensorOptions(),
          features.supportsDebounceFilter(), features.supportsPullUpResistor(), features.supportsFilterSettlingTime(),
          features.supportsAutoCal_nimbo(), features.supportsAutoCal_nimbo201(), features.supportsAutoBalance(),
          features.supportsLimitedDuration(), features.supportsActivitySense(), features.supportsEventTrigger(),
          features.supportsCentisecondEventDuration(), features.supportsDiagnosticInfo(),
          features.supportsNonSyncLogWithTimestamps(), features.supportsGaugeResistance(),
          features.supportsNumActiveGauges(), features.supportsLowBatteryThreshold()})
        reply.writeBool(flag);
    // The inner cast holds the value to 16 bits, so it goes out as 0 to 65535 and no sign is
    // carried into the upper half of the word.
    reply.writeUint(static_cast<std::uint32_t>(static_cast<std::uint16_t>(features.minInactivityTimeout())));
    reply.writeUint(features.minSweeps());
    // The braces, here and on similar lines below, let the compiler reject a library type that
    // could not be widened to 32 bits without loss.
    reply.writeUint(std::uint32_t{features.minCheckRadioInterval()});
    reply.writeUint(std::uint32_t{features.maxCheckRadioInterval()});
    // Methods and data modes are kept in locals because they are written as lists now and walked
    // again for the sample rates, and both uses must have the same order and length.
    const vexa::NodeFeatures::DataCollectionMethods methods = features.dataCollectionMethods();
    const vexa::NodeFeatures::DataModes modes = features.dataModes();
    writeList(reply, methods);
    writeList(reply, features.dataFormats());
    writeList(reply, modes);
    writeList(reply, features.transducerTypes());
    const vexa::NodeFeatures::SamplingModes samplingModes = features.samplingModes();
    // Just the sampling modes get a count here; those of the methods and data modes are known from
    // the lists above. With 2 sampling modes, 3 methods and 2 data modes, 12 rate lists follow,
    // each after its data mode's code.
    reply.writeUint(static_cast<std::uint32_t>(samplingModes.size()));
    for (const WT::SamplingMode mode : samplingModes)
    {
        reply.writeUint(static_cast<std::uint32_t>(mode));
        for (const WT::DataCollectionMethod method : methods)
        {
            reply.writeUint(static_cast<std::uint32_t>(method));
            for (const WT::DataMode dataModeValue : modes)
            {
                reply.writeUint(static_cast<std::uint32_t>(dataModeValue));
                writeList(reply, sampleRatesOrNone(features, mode, method, dataModeValue));
            }
        }
    }
    writeList(reply, features.defaultModes());
    reply.writeUint(static_cast<std::uint32_t>(features.channels().size()));
    for (const vexa::WirelessChannel& channel : features.channels())
    {
        reply.writeUint(std::uint32_t{channel.channelNumber()});
        reply.writeString(channel.name());
        reply.writeUint(static_cast<std::uint32_t>(channel.type()));
        reply.writeString(channel.description());
        // The resolution is sent as the number of steps it gives, not as bits: 16 becomes 65536
        // and 24 becomes 16777216.
        reply.writeUint(static_cast<std::uint32_t>(std::pow(2.0, channel.adcResolution())));
    }
    // Both power lists are written without a flag and ahead of the protocols list, so the reader
    // tells them apart by their order.
    writeList(reply, features.transmitPowers(WT::commProtocol_zynt));
    writeList(reply, features.transmitPowers(WT::commProtocol_zyntPlus));
    writeList(reply, features.commProtocols());
    reply.writeUint(static_cast<std::uint32_t>(features.channelGroups().size()));
    for (const vexa::ChannelGroup& group : features.channelGroups())
    {
        reply.writeUint(static_cast<std::uint32_t>(group.channels().toMask()));
        reply.writeString(group.name());
        writeList(reply, group.settings());
    }
    const bool fatigue = features.supportsFatigueConfig();
    reply.writeBool(fatigue);
    if (fatigue)
    {
        reply.writeBool(features.supportsYoungsModConfig());
        reply.writeBool(features.supportsPoissonsRatioConfig());
        reply.writeBool(features.supportsFatigueDebugModeConfig());
        writeList(reply, features.fatigueModes());
        // These two counts are the same ones limitsOf passes to the decoder, so the page learns
        // here the sizes a config body will be decoded with.
        reply.writeUint(std::uint32_t{features.numDamageAngles()});
        reply.writeUint(std::uint32_t{features.numSnCurveSegments()});
    }
    const bool histogram = features.supportsHistogramConfig();
    reply.writeBool(histogram);
    if (histogram)
    {
        reply.writeBool(features.supportsHistogramRateConfig());
        writeList(reply, features.histogramTransmitRates());
    }
    const bool perVoltage = features.supportsInputRangePerExcitationVoltage();
    reply.writeBool(perVoltage);
    if (perVoltage)
    {
        // Kept in a local so that the count and the loop come from the same list. Each voltage is
        // followed by a full set of input range groups with a count of its own.
        const vexa::NodeFeatures::Voltages voltages = features.excitationVoltages();
        reply.writeUint(static_cast<std::uint32_t>(voltages.size()));
        for (const WT::Voltage voltage : voltages)
        {
            reply.writeUint(static_cast<std::uint32_t>(voltage));
            writeInputRangeGroups(reply, features,
                                  [&](const vexa::ChannelMask& mask)
                                  { return features.inputRangesForExcitationVoltage(mask, voltage); });
        }
    }
    // The page takes either the per-voltage ranges or the plain ones, never both.
    const bool plainRanges = !perVoltage && features.supportsInputRange();
    // Written in either case, so the reader finds two flags: true and false for per-voltage
    // ranges, false and true for plain ones, and two times false for a model with neither.
    reply.writeBool(plainRanges);
    if (plainRanges)
        writeInputRangeGroups(reply, features,
                              [&](const vexa::ChannelMask& mask) { return features.inputRanges(mask); });
    const bool lostBeacon = features.supportsLostBeaconTimeout();
    reply.writeBool(lostBeacon);
    if (lostBeacon)
    {
        reply.writeUint(std::uint32_t{features.minLostBeaconTimeout()});
        reply.writeUint(std::uint32_t{features.maxLostBeaconTimeout()});
    }
    // Takes a function instead of the list, so the library is asked for the values only when the
    // feature is supported. A list passed directly would be fetched before the flag is looked at.
    const auto optionalList = [&](bool supported, const auto& list)
    {
        reply.writeBool(supported);
        if (supported)
            writeList(reply, list());
    };
    optionalList(features.supportsAntiAliasingFilter(), [&] { return features.antiAliasingFilters(); });
    optionalList(features.supportsLowPassFilter(), [&] { return features.lowPassFilters(); });
    optionalList(features.supportsHighPassFilter(), [&] { return features.highPassFilters(); });
    optionalList(features.supportsLoggedData(), [&] { return features.storageLimitModes(); });
    const bool delay = features.supportsSensorDelay();
    // After a true flag come the always-on flag and then the minimum, maximum and default delay,
    // in that order.
    reply.writeBool(delay);
    if (delay)
    {
        reply.writeBool(features.supportsSensorDelayAlwaysOn());
        reply.writeUint(features.minSensorDelay());
        reply.writeUint(features.maxSensorDelay());
        reply.writeUint(features.defaultSensorDelay());
    }
    optionalList(features.supportsSensorOutputMode(), [&] { return features.sensorOutputModes(); });
    optionalList(features.supportsCfcFilterConfig(), [&] { return features.cfcFilterConfigs(); });
    reply.writeBool(features.supportsRawDataMode());
    const bool derived = features.supportsDerivedDataMode();
    reply.writeBool(derived);
    if (derived)
    {
        reply.writeBool(features.supportsDerivedVelocityUnitConfig());
        // The same type derivedMasks builds from a request: the category and mask pairs written
        // here have the form a page sends back as derivedMask parameters.
        const vexa::NodeFeatures::DerivedChannelMasks categories = features.channelsPerDerivedCategory();
        reply.writeUint(static_cast<std::uint32_t>(categories.size()));
        for (const auto& category : categories)
        {
            reply.writeUint(static_cast<std::uint32_t>(category.first));
            reply.writeUint(static_cast<std::uint32_t>(category.second.toMask()));
        }
        writeList(reply, features.derivedDataRates());
    }
    // Independent of the per-voltage section above: a model may have its voltages written in both
    // places, in one or in neither, as the two support flags are asked separately.
    optionalList(features.supportsExcitationVoltageConfig(), [&] { return features.excitationVoltages(); });
    // Closes the record and has no flag in front, so it is present for each model.
    reply.writeUint(static_cast<std::uint32_t>(features.adcVoltageInputType()));
}

} // namespace Quennix
