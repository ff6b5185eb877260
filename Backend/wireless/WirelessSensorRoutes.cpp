// The wireless sensor's route table, its device-information routes and the routes that command the node
// or report its state.
#include "Backend/FatalError.h"
#include "Backend/PageDocuments.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"

#include <regex>

namespace Quennix
{

// One line of the route table, with its pattern already compiled, so that a request costs a match
// and not a compilation.
struct WirelessSensor::RouteRow
{
    // Kept beside the compiled form because std::regex does not give its source text back;
    // routePatterns reports it.
    std::string text;
    std::regex pattern;
    // A member pointer, called on the sensor that delegate was asked for. Null leaves the path to
    // Sensor::delegate.
    void (WirelessSensor::*handler)(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // The methods that carry a body; any byte of body with another is refused before the route runs.
    std::vector<HttpMethod> bodyMethods;
};

// Built on the first call and shared by every sensor from then on; the language makes that first
// build safe among threads. The reference stays valid for the life of the program, and the order
// of rows matters, as delegate takes the first match.
const std::vector<WirelessSensor::RouteRow>& WirelessSensor::routeTable()
{
    // Every route in its place; a row without a handler is served by the sensor's own routes, as any path
    // the table does not know.
    static const std::vector<RouteRow> table = []
    {
        using W = WirelessSensor;
        using M = HttpMethod;
        // The written form of a row. The default for bodyMethods lets a route without a body leave
        // the list out.
        struct Row
        {
            const char* pattern;
            decltype(RouteRow::handler) handler;
            std::vector<HttpMethod> bodyMethods = {};
        };
        // A new route that takes a body must list its methods here, or its requests are refused
        // before the handler sees them: config accepts a body with PUT and POST, cyclePower with
        // no method.
        const Row rows[] = {
            {"^resetCache$", &W::api_resetCache},
            {"^vexaInfo$", &W::vexaInfo},
            {"^config$", &W::api_config, {M::Put, M::Post}},
            {"^normalizeNumSweeps$", &W::api_normalizeNumSweeps},
            {"^normalizeTimeBetweenBursts$", &W::api_normalizeTimeBetweenBursts},
            {"^minTimeBetweenBursts$", &W::api_minTimeBetweenBursts},
            {"^normalizeEventDuration$", &W::api_normalizeEventDuration},
            {"^normalizeSensorDelay$", &W::api_normalizeSensorDelay},
            {"^maxEventTriggerTotalDuration$", &W::api_maxEventTriggerTotalDuration},
            {"^maxSampleRateForSettlingTime$", &W::api_maxSampleRateForSettlingTime},
            {"^maxSampleRateForLowPassFilter$", &W::api_maxSampleRateForLowPassFilter},
            {"^lastCommunication$", &W::api_lastCommunication},
            {"^frequency$", &W::api_frequency, {M::Post}},
            {"^commProtocol$", &W::api_commProtocol, {M::Post}},
            {"^commProtocolCache$", &W::api_commProtocolCache, {M::Post}},
            {"^cyclePower$", &W::api_cyclePower},
            {"^sleep$", &W::api_sleep},
            {"^testCommProtocol$", &W::api_testCommProtocol, {M::Post}},
            {"^refreshCalCoefficients$", &W::api_refreshCalCoefficients},
            {"^features$", &W::api_features},
            {"^startNonSyncSampling$", &W::api_startNonSyncSampling},
            {"^resendStartSyncSampling$", &W::api_resendStartSyncSampling},
            {"^clearHistogram$", &W::api_clearHistogram},
            {"^autoCal$", &W::api_autoCal},
            {"^region$", &W::api_region, {M::Post}},
            {"^eeprom$", &W::api_eeprom, {M::Post}},
            {"^autoBalance$", &W::api_autoBalance},
            {"^percentFull$", &W::api_percentFull},
            {"^datalogSessions$", &W::api_datalogSessions},
            {"^autoShuntCal$", &W::api_autoShuntCal},
            {"^poll$", &W::api_poll},
        };
        std::vector<RouteRow> built;
        // A malformed pattern throws std::regex_error here, at the first use of the table, and not
        // at a later request.
        for (const Row& row : rows)
            built.push_back({row.pattern, std::regex(row.pattern), row.handler, row.bodyMethods});
        return built;
    }();
    return table;
}

// Pairs each pattern with whether this class serves it itself; false marks a row that is passed on
// to Sensor.
std::vector<std::pair<std::string, bool>> WirelessSensor::routePatterns()
{
    std::vector<std::pair<std::string, bool>> patterns;
    for (const RouteRow& row : routeTable())
        patterns.emplace_back(row.text, row.handler != nullptr);
    return patterns;
}

// Only chooses the handler: nothing reaches the node until the returned function is called with a
// request. Handler and body methods are copied into that function, the sensor is held by a shared
// pointer.
ApiCallHandler::Handler WirelessSensor::delegate(const std::string& path, const std::string& query)
{
    // A longer path is not given to std::regex at all; it goes to Sensor::delegate like an unknown
    // one.
    if (path.size() <= maxRoutePathLength)
        for (const RouteRow& row : routeTable())
        {
            if (!std::regex_match(path, row.pattern))
                continue;
            // Leaves the loop instead of trying later rows: the first matching row decides, even
            // when it has no handler.
            if (!row.handler)
                break;
            // The handler keeps the sensor alive while the request runs.
            return [self = std::static_pointer_cast<WirelessSensor>(shared_from_this()), handler = row.handler,
                    bodyMethods = row.bodyMethods](const client::Request& request, ApiCallHandler::ResponseBody& reply)
            {
                // Stands before the handler for every route in the table. A GET of frequency with
                // a body is refused here, while a POST passes and has its body read by the
                // handler.
                requireNoBodyUnless(request, bodyMethods);
                ((*self).*handler)(request, reply);
            };
        }
    return Sensor::delegate(path, query);
}

// ---- device information ---------------------------------------------------------------------------------

void WirelessSensor::api_resetCache(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireHttpMethod(request, HttpMethod::Post);
    resetDbCache();
}

// Tries to refresh the sensor's row from the node, then answers from the database in either case.
// A node that does not answer fails the request only when there is no valid stored row to fall
// back on.
void WirelessSensor::vexaInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    if (getHttpMethod(request.GetMethod()) != HttpMethod::Get)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    // Asked before the node is read, because it decides further down whether a failed read may be
    // passed over.
    bool valid = storedInfoValid("vexaInfo(1)");
    const QueryParams params = parseQueryParams(request);
    if (params.count("resetCache") != 0)
    {
        const std::string reset = getQueryParam<std::string>(params, "resetCache", "<true|false>");
        if (reset == "true")
        {
            // Once the cache is reset there is no stored answer to fall back on, so a failure to
            // read the node must reach the client.
            resetDbCache();
            valid = false;
        }
        else if (reset != "false")
            throw ApiCallHandler::Error_MissingInputParameter("resetCache = <true|false> could not be parsed");
    }
    {
        // Held while the node is read: a binding of another request waits rather than move it meanwhile.
        std::lock_guard lock(DeviceRepo::instance().baseStationsLock());
        const std::shared_ptr<BaseStation> baseStation = requestedBaseStation(request);
        const std::optional<vexa::BaseStation> device = baseStation->vexaBaseStation();
        if (!device)
            throw ApiCallHandler::Error_NotConnected(baseStation->name());
        // The sensor needs its base station before the update, which reads the node through it.
        setBaseStation(*device);
        try
        {
            updateDatabaseFromVEXA();
        }
        catch (const std::exception&)
        {
            // The stored answer stands in for a node that does not answer now.
            if (!valid)
                throw;
        }
    }
    DeviceRepo& repository = DeviceRepo::instance();
    // Taken after the block above has released the base stations lock, so the final query does not
    // hold up bindings.
    std::lock_guard lock(repository.dbLock());
    try
    {
        SqliteWrap::Statement query = repository.database().prepare(
            "SELECT modelNumber, firmwareMajor, firmwareMinor, serialNumber, minQnMajor, minQnMinor, regionCode, "
            "dataStorageSize, firmwareArchitectureVersion FROM sensors WHERE sensor_id = ?;");
        query.bindInt64(1, id());
        const SqliteWrap::Row row = query.step();
        // Columns of a node never read are NULL and are answered as 0. The null test has to come
        // first, since the getter throws on NULL.
        const auto number = [&](int column)
        { return row.isNull(column) ? 0u : static_cast<std::uint32_t>(row.getInt64(column)); };
        // The order of the writes is the format of the reply, and the indexes follow the SELECT
        // list. A column added to the query must not shift either.
        reply.writeUint(number(0));
        reply.writeUint(number(1));
        reply.writeUint(number(2));
        reply.writeString(row.isNull(3) ? std::string() : validUtf8(row.getString(3)));
        reply.writeUint(number(4));
        reply.writeUint(number(5));
        reply.writeUint(number(6));
        // Written at 64 bits without the helper, which cuts to 32: a size of 4294967296 would come
        // out as 0.
        reply.writeRaw64(static_cast<std::uint64_t>(row.isNull(7) ? 0 : row.getInt64(7)));
        reply.writeUint(number(8));
        query.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in WirelessSensor::vexaInfo(2) : ") + error.what());
    }
}

// ---- node commands --------------------------------------------------------------------------------------

void WirelessSensor::api_lastCommunication(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    // No node is bound here: the answer is what the sensor already holds, so it is available for a
    // node out of reach.
    requireHttpMethod(request, HttpMethod::Get);
    const LastCommunication last = lastCommunication();
    reply.writeBool(last.valid);
    // Without a valid communication the time is sent as 0, so the reply has the same three fields
    // in both cases.
    reply.writeRaw64(last.valid ? last.time.nanoseconds(vexa::Timestamp::EPOCH_UNIX) : std::uint64_t{0});
    reply.writeUint(last.deviceState);
}

// The node is bound before the method is checked, so a failed binding is reported ahead of a wrong
// method. The commands below keep the same order.
void WirelessSensor::api_cyclePower(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Post);
    node.cyclePower();
}

void WirelessSensor::api_sleep(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Post);
    reply.writeBool(node.sleep());
}

void WirelessSensor::api_startNonSyncSampling(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Post);
    reply.writeBool(node.startNonSyncSampling());
}

void WirelessSensor::api_resendStartSyncSampling(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Post);
    // Starts this one node again; no other node of a network is addressed.
    reply.writeBool(node.startSyncSampling());
}

void WirelessSensor::api_clearHistogram(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Delete);
    node.impl().clearHistogram();
}

void WirelessSensor::api_percentFull(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    reply.writeRaw32(node.percentFull());
}

void WirelessSensor::api_datalogSessions(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method != HttpMethod::Get && method != HttpMethod::Delete)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    requireNoBody(request);
    // Read before the erase, so that DELETE answers how many sessions there were: with 3 on the
    // node it replies 3, where a count taken afterwards would find the log emptied.
    const std::uint16_t sessions = node.getNumDatalogSessions();
    if (method == HttpMethod::Delete)
        node.erase();
    reply.writeUint(std::uint32_t{sessions});
}

void WirelessSensor::api_poll(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    vexa::WirelessNode node = boundNode(request);
    requireHttpMethod(request, HttpMethod::Get);
    const QueryParams params = parseQueryParams(request);
    requireQueryParam(params, "channelMask", "<channel mask>", 1, 1);
    // Read wider than the 16 bits of the mask so that too large a value is noticed: 65536 cut to
    // 16 bits would be 0, a mask without channels.
    const unsigned long mask = getQueryParam<unsigned long>(params, "channelMask", "<channel mask>");
    // Bad input, not a failure of the program.
    if (mask > 0xFFFF)
        throw ApiCallHandler::Error_MissingInputParameter("channelMask value out of range");
    const std::map<vexa::WirelessChannel::ChannelId, float> values =
        node.poll(vexa::ChannelMask(static_cast<std::uint16_t>(mask)));
    // The count leads, so the reader knows how many pairs of channel and value follow. The map
    // yields them in rising channel order, each channel once.
    reply.writeUint(static_cast<std::uint32_t>(values.size() & 0xFFFF));
    for (const auto& [channel, value] : values)
    {
        reply.writeUint(static_cast<std::uint32_t>(channel));
        reply.writeRaw32(value);
    }
}

} // namespace Quennix
