/*
 * Picks the handler for a request path, guards requests by connection and method, and keeps the
 * base station's database row in step with what the device library knows. A request passes from
 * delegate to findRoute, whose returned handler checks the body and then calls the member
 * function; prologue and activityRequest hold the checks such functions share. Device state is
 * read through a copy of the library object taken under its own mutex, and the row is read and
 * written under the repository's database lock.
 */
#include "Backend/wireless/BaseStation.h"

#include "Backend/FatalError.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/Error.h"

#include <regex>

namespace Quennix
{

BaseStation::BaseStation(std::int64_t id, const std::string& name, const std::string& parentDeviceSerial)
    : DbDevice(id), Named(name), ConnectedDevice(parentDeviceSerial)
{
}

BaseStation::~BaseStation()
{
    // An activity's worker may use this object: it ends before anything here does.
    activitySlot().replace(nullptr);
    disconnect(false);
}

std::optional<vexa::BaseStation> BaseStation::vexaBaseStation() const
{
    // The caller gets its own copy of the optional, so a disconnect that empties the member
    // afterwards does not empty the one in use. The mutex is free again before any device call is
    // made on the copy.
    std::lock_guard lock(baseStationMutex_);
    return baseStation_;
}

// Defined here because the header only declares it, which keeps std::regex out of every file that
// includes the header.
struct BaseStation::RouteRow
{
    std::regex pattern;
    void (BaseStation::*handler)(const client::Request& request, ApiCallHandler::ResponseBody& reply);
    // The methods that carry a body; any byte of body with another is refused before the route runs.
    std::vector<HttpMethod> bodyMethods;
};

// The table is a function-local static: the first call compiles the patterns, concurrent first
// calls wait for it, and the returned reference stays valid afterwards.
const std::vector<BaseStation::RouteRow>& BaseStation::routeTable()
{
    // Every route in its place, so that a route is added where it belongs; a row without handler answers
    // as a path the base station does not know.
    static const std::vector<RouteRow> table = []
    {
        using M = HttpMethod;
        // A plain-text form of RouteRow. The regex constructor taking text is explicit, so the
        // rows could not be listed with bare strings otherwise; a row that omits bodyMethods lets
        // no method carry a body.
        struct Row
        {
            const char* pattern;
            decltype(RouteRow::handler) handler;
            std::vector<HttpMethod> bodyMethods = {};
        };
        // The methods listed say who may send a body, not which methods a route accepts; the
        // handler decides that itself. For "config", a PUT or POST may have a body, while a GET
        // with one is refused. The anchors document that a pattern covers the whole path.
        const Row rows[] = {
            {"^vexaInfo$", &BaseStation::api_vexaInfo},
            {"^config$", &BaseStation::api_config, {M::Put, M::Post}},
            {"^ping$", &BaseStation::api_ping},
            {"^lastCommunication$", &BaseStation::api_lastCommunication},
            {"^frequency$", &BaseStation::api_frequency, {M::Post}},
            {"^commProtocol$", &BaseStation::api_commProtocol, {M::Post}},
            {"^cyclePower$", &BaseStation::api_cyclePower},
            {"^features$", &BaseStation::api_features},
            {"^region$", &BaseStation::api_region, {M::Post}},
            {"^eeprom$", &BaseStation::api_eeprom, {M::Post}},
            {"^networkBandwidth$", &BaseStation::api_networkBandwidth, {M::Post}},
            {"^networkApply$", &BaseStation::api_networkApply, {M::Post}},
            {"^broadcastSetToIdle$", &BaseStation::api_broadcastSetToIdle},
            {"^setToIdle$", &BaseStation::api_setToIdle, {M::Post}},
            {"^beacon$", &BaseStation::api_beacon},
            {"^sensorInfo$", &BaseStation::sensorInfo, {M::Post}},
            {"^nodePing$", &BaseStation::api_nodePing},
            {"^rfSweep$", &BaseStation::api_rfSweep},
            {"^customRfSweep$", &BaseStation::api_customRfSweep, {M::Post}},
            {"^baseFirmwareUpgrade$", &BaseStation::api_baseFirmwareUpgrade, {M::Post}},
            {"^nodeFirmwareUpgrade$", &BaseStation::api_nodeFirmwareUpgrade, {M::Post}},
            {"^datalogDownload$", &BaseStation::api_datalogDownload, {M::Post}},
            {"^shuntCal$", &BaseStation::api_shuntCal, {M::Post}},
            {"^connection$", &BaseStation::connectionRoute},
            {"^multiLastCommTime$", &BaseStation::api_multiLastCommTime},
            {"^timeout$", &BaseStation::api_timeout, {M::Post}},
            {"^testLatency$", &BaseStation::api_testLatency},
        };
        std::vector<RouteRow> built;
        for (const Row& row : rows)
            built.push_back({std::regex(row.pattern), row.handler, row.bodyMethods});
        return built;
    }();
    return table;
}

ApiCallHandler::Handler BaseStation::findRoute(const std::string& path)
{
    // Matching cost, and in some std::regex implementations recursion depth, grows with the text,
    // so a longer path skips the table and goes straight to the base class.
    if (path.size() <= maxRoutePathLength)
        for (const RouteRow& row : routeTable())
        {
            if (!std::regex_match(path, row.pattern))
                continue;
            // Leaves the loop rather than trying later rows, so the base class gets the path.
            if (!row.handler)
                break;
            // The handler keeps the base station alive while the request runs, also when it is removed.
            return [self = std::static_pointer_cast<BaseStation>(connectedSelf()), handler = row.handler,
                    bodyMethods = row.bodyMethods](const client::Request& request, ApiCallHandler::ResponseBody& reply)
            {
                // This comes before the handler's own checks, so a body that is not allowed is
                // reported even when the base station is also disconnected.
                requireNoBodyUnless(request, bodyMethods);
                ((*self).*handler)(request, reply);
            };
        }
    return ConnectedDevice::findRoute(path);
}

HttpMethod BaseStation::prologue(const client::Request& request, std::initializer_list<HttpMethod> accepted)
{
    // Connection is tested before the method, so a wrong method on a disconnected base station
    // reports the missing connection. The result holds for this moment only: the link may still
    // drop while the handler runs.
    if (!isConnected())
        throw ApiCallHandler::Error_NotConnected(name());
    const HttpMethod method = getHttpMethod(request.GetMethod());
    for (const HttpMethod allowed : accepted)
        if (method == allowed)
            return method;
    throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
}

StatefulRequest BaseStation::activityRequest(const client::Request& request, Stateful::Type type,
                                             bool requireConnection, std::initializer_list<HttpMethod> accepted)
{
    // Even with requireConnection false the library object must exist; a disconnected base station
    // passes only while it still holds one. Both tests run before the StatefulRequest is built, so
    // a refusal does not wait for the activity lock.
    if ((requireConnection && !isConnected()) || !vexaBaseStation())
        throw ApiCallHandler::Error_NotConnected(name());
    return StatefulRequest(activitySlot(), type, request, accepted);
}

ApiCallHandler::Handler BaseStation::delegate(const std::string& path, const std::string&)
{
    // The query text plays no part in choosing a route; a handler reads it from the request.
    return findRoute(path);
}

void BaseStation::notifyConnected()
{
    std::optional<vexa::BaseStation> baseStation = vexaBaseStation();
    // Without a library object the event carries frequency 0. An error from the frequency read
    // leaves this method before any event is posted.
    const std::int32_t frequency = baseStation ? static_cast<std::int32_t>(baseStation->frequency()) : 0;
    postConnectionEvent(ConnectionEvent{1, name(), parentDeviceId(), true, frequency});
}

void BaseStation::notifyDisconnected()
{
    // Sends a fixed frequency of 0 and asks the device nothing, so it also works when the link is
    // already gone.
    postConnectionEvent(ConnectionEvent{1, name(), parentDeviceId(), false, 0});
}

void BaseStation::updateParentDeviceInDB(const std::string& parentDeviceSerial)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard lock(repository.dbLock());
    try
    {
        repository.database()
            .prepare("UPDATE wirelessBaseStations SET parentDeviceSerial = ? WHERE wirelessBaseStation_id = ?;")
            .bindText(1, parentDeviceSerial)
            .bindInt64(2, id())
            .exec();
    }
    catch (const SqliteWrap::Error& error)
    {
        // This call sees the error first and may refuse the request by throwing; only if it
        // returns is the failure treated as fatal below.
        StorageFaults::refuseIfStoringStops(error, "the parent device of " + name() + " was not stored");
        exitWithError(std::string("Database Failure in BaseStation::updateParentDeviceInDB : ") + error.what());
    }
}

BaseStation::ConnectionInfo BaseStation::dbConnectionInfo()
{
    DeviceRepo& repository = DeviceRepo::instance();
    // Held across both queries, so that no other holder of the lock can change the rows between
    // reading the connection id and looking it up.
    std::lock_guard lock(repository.dbLock());
    try
    {
        ConnectionInfo info;
        SqliteWrap::Statement query = repository.database().prepare(
            "SELECT connection_id FROM wirelessBaseStations WHERE wirelessBaseStation_id = ? LIMIT 1;");
        query.bindInt64(1, id());
        info.connectionId = query.step().getInt64(0);
        // The same statement is prepared again for the second table, so the connection id had to
        // be copied into info first.
        query.prepare("SELECT type, managed FROM connections WHERE connection_id = ? LIMIT 1;");
        query.bindInt64(1, info.connectionId);
        const SqliteWrap::Row row = query.step();
        info.type = row.getInt(0);
        info.managed = row.getInt(1);
        query.finalize();
        return info;
    }
    catch (const SqliteWrap::Error& error)
    {
        // Nothing is returned after this call, so the function relies on exitWithError not coming
        // back.
        exitWithError(std::string("Database Failure in BaseStation::dbConnectionInfo : ") + error.what());
    }
}

void BaseStation::writeNewBaseStationInfo(Xdr& reply)
{
    reply.writeString(name());
    {
        DeviceRepo& repository = DeviceRepo::instance();
        // The inner block ends this lock before the device is asked for its frequency and protocol
        // below, so a slow answer does not hold up other database users.
        std::lock_guard lock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT typeStr, labelStr, descriptionStr, parentDeviceSerial FROM "
                                              "wirelessBaseStations WHERE wirelessBaseStation_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            // The record follows the SELECT's column order; a column added, dropped or moved there
            // changes what the reader of the reply must expect.
            for (int column = 0; column < 4; ++column)
                reply.writeString(row.getStringOrEmpty(column));
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Failed database operation: ") + error.what());
        }
    }
    // Asking isConnected() as well keeps a library object left from an earlier link from being
    // queried; both numbers are then 0.
    std::optional<vexa::BaseStation> baseStation = isConnected() ? vexaBaseStation() : std::nullopt;
    reply.writeUint(baseStation ? static_cast<std::uint32_t>(baseStation->frequency()) : 0u);
    reply.writeUint(baseStation ? static_cast<std::uint32_t>(baseStation->communicationProtocol()) : 0u);
}

BaseStation::LastCommunication BaseStation::lastCommunicationTime()
{
    std::optional<vexa::Timestamp> libraryTime;
    if (const std::optional<vexa::BaseStation> baseStation = vexaBaseStation())
    {
        try
        {
            // Only the absence of data is tolerated: libraryTime stays empty and the stored time
            // decides. Other library errors pass to the caller.
            libraryTime = baseStation->lastCommunicationTime();
        }
        catch (const vexa::Error_NoData&)
        {
            // Not heard from over this connection.
        }
    }
    LastCommunication result;
    const std::optional<vexa::Timestamp> time =
        laterCommunicationTime(libraryTime, "wirelessBaseStations", "wirelessBaseStation_id", id(),
                               "Database Failure in BaseStation::lastCommunicationTime : ");
    // When neither source knows a time, result keeps its defaults, time 0 and valid false, so
    // callers must test valid before using time. The deviceState field is not set here and stays
    // 255.
    if (time)
        result.time = *time;
    result.valid = time.has_value();
    return result;
}

void BaseStation::syncDb(SqliteWrap::Database& database)
{
    // This yields the later of the library's and the stored time, so an older library time does
    // not overwrite a newer stored one.
    const LastCommunication last = lastCommunicationTime();
    // With no known time the row stays untouched, rather than being marked invalid.
    if (!last.valid)
        return;
    // Uses the database the caller passes and catches nothing, so a failed update reaches the
    // caller instead of ending in exitWithError as in updateParentDeviceInDB.
    database
        .prepare("UPDATE wirelessBaseStations SET lastCommTime = ?, lastCommTimeValid = ? WHERE "
                 "wirelessBaseStation_id = ?;")
        .bindInt64(1, static_cast<std::int64_t>(last.time.nanoseconds(last.time.epoch())))
        .bindBool(2, true)
        .bindInt64(3, id())
        .exec();
}

} // namespace Quennix
