// A time-series stream's units: the rows of the units table (one per change of unit) and the current unit
// in memory. Every unit change takes unitMutex first, then the database lock, and queues the unit for the
// page (flowMutex) inside both, in the order Stream.h gives.
#include "Backend/storage/TimeseriesStream.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/FloatFields.h"
#include "Backend/RequestParams.h"
#include "Backend/storage/StorageCoding.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/Log.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <variant>

namespace Quennix
{

namespace
{

// A pending row may have no units or coefficients, as the one apiUnits inserts after a removal
// gives only stream, time and type. The fallback lets isNewUnit compare such a row without reading
// a NULL as a number.
std::int64_t int64Or(const SqliteWrap::Row& row, int column, std::int64_t fallback)
{
    return row.isNull(column) ? fallback : row.getInt64(column);
}

double doubleOr(const SqliteWrap::Row& row, int column, double fallback)
{
    return row.isNull(column) ? fallback : row.getDouble(column);
}

// The column order is a contract with readUnitRow and reportSetAside, which read by index: 0 is
// type, 3 timestamp, 6 logged, 7 unit_id. A change here must be made in all three queries and in
// both functions. There is no ORDER BY, so callers get the rows in no promised order.
constexpr const char* storedUnitsSql = "SELECT type, stored, preferred, timestamp, slope, offset, logged, unit_id "
                                       "FROM units WHERE stream_id = ? AND ( type = ? OR type = ?);";
// It takes the same three parameters as storedUnitsSql, so forEachStoredUnit binds both alike. For
// a stream whose derivedFrom is NULL the comparison with NULL matches nothing, and the query
// yields no rows.
constexpr const char* sourceUnitsSql =
    "SELECT type, stored, preferred, timestamp, slope, offset, logged, unit_id FROM units WHERE stream_id = (SELECT "
    "derivedFrom FROM streams WHERE stream_id = ? LIMIT 1) AND ( type = ? OR type = ?);";
// There is neither a type filter nor a LIMIT, because loadCurrentUnit may have to step past
// unreadable rows to an older one.
constexpr const char* latestUnitsSql = "SELECT type, stored, preferred, timestamp, slope, offset, logged, unit_id "
                                       "FROM units WHERE stream_id = ? ORDER BY timestamp DESC;";

// One row of the units table, read as the columns of the queries above.
struct UnitRow
{
    std::int64_t type = 0;
    std::int32_t stored = 0;
    std::int32_t preferred = 0;
    std::uint64_t timestamp = 0;
    // Slope 1 and offset 0 leave a value unchanged. They stand for each row whose coefficients
    // readUnitRow does not read.
    double slope = 1;
    double offset = 0;
    bool logged = false;
};

// The row, or why it cannot stand for a unit: a NULL where a number belongs, or coefficients that are not
// finite. Rows of earlier versions may hold either, as SQLite keeps a NaN as NULL.
std::variant<UnitRow, std::string> readUnitRow(const SqliteWrap::Row& row)
{
    // The type is read first because it decides which other columns must be filled: a pending row
    // needs only its time, an identity row also its two units, a linear row its coefficients as
    // well.
    UnitRow unit;
    if (row.isNull(0))
        return std::string("its type is empty");
    unit.type = row.getInt64(0);
    if (row.isNull(3))
        return std::string("its time is empty");
    // SQLite integers are signed, so the time is stored as the signed form of the same 64 bits,
    // and this cast restores it.
    unit.timestamp = static_cast<std::uint64_t>(row.getInt64(3));
    unit.logged = !row.isNull(6) && row.getInt64(6) > 0;
    // Any other type returns early with just type, time and logged filled in. An unknown type
    // passes here too; loadCurrentUnit's switch is what rejects it.
    const bool stored = unit.type == Unit::identity || unit.type == Unit::linear;
    if (!stored)
        return unit;
    if (row.isNull(1) || row.isNull(2))
        return std::string("its unit is empty");
    unit.stored = static_cast<std::int32_t>(row.getInt64(1));
    unit.preferred = static_cast<std::int32_t>(row.getInt64(2));
    if (unit.type == Unit::linear)
    {
        if (row.isNull(4) || row.isNull(5))
            return std::string("its slope or offset is empty");
        unit.slope = row.getDouble(4);
        unit.offset = row.getDouble(5);
        // An infinity survives in SQLite as a real number, so the NULL test above does not catch
        // it.
        if (!std::isfinite(unit.slope) || !std::isfinite(unit.offset))
            return std::string("its slope or offset is not a finite number");
    }
    return unit;
}

void reportSetAside(const SqliteWrap::Row& row, std::int64_t streamId, const std::string& why)
{
    consoleWarn("Unit row " + (row.isNull(7) ? std::string("?") : std::to_string(row.getInt64(7))) + " of stream " +
                std::to_string(streamId) + " is set aside: " + why + ".");
}

bool finiteCoefficients(float slope, float offset)
{
    return std::isfinite(slope) && std::isfinite(offset);
}

} // namespace

// Both callers return right after this, before they take a lock or write, so the table and the
// current unit stay as they were.
void TimeseriesStream::reportUncalibrated(float slope, float offset) const
{
    consoleWarn("Channel " + channelName_ + " of " + sensorName_ + " stays uncalibrated: its calibration (slope " +
                std::to_string(slope) + ", offset " + std::to_string(offset) + ") is not a finite number.");
}

// The caller gets a share in the unit, which therefore stays alive and usable after setCurrentUnit
// has put another in its place.
std::shared_ptr<Unit> TimeseriesStream::currentUnit() const
{
    std::lock_guard lock(unitMutex);
    return currentUnit_;
}

// The unit must not be null, as it is dereferenced at once. Callers here already hold unitMutex,
// which is recursive. Pointer and flag change under the same lock, but intake reads the flag
// without it and may see the new value a moment sooner or later than the pointer.
void TimeseriesStream::setCurrentUnit(std::shared_ptr<Unit> unit)
{
    std::lock_guard lock(unitMutex);
    currentUnit_ = std::move(unit);
    currentIsIdentity_ = currentUnit_->isIdentity();
}

void TimeseriesStream::queueUnit(const std::shared_ptr<Unit>& unit)
{
    std::lock_guard lock(flowMutex);
    liveUnits_.push_back(unit);
}

// Only the flag is set, so flowMutex is held briefly and no unit is read here.
void TimeseriesStream::reloadLiveUnits()
{
    std::lock_guard lock(flowMutex);
    reloadUnits_ = true;
}

// Tells whether a unit differs from the newest row with the same logged flag. Time is not
// compared: if that row is linear with slope 2 and offset 0.5, the same unit at a later time gives
// false and is not stored again. A stream without such a row gives true.
bool TimeseriesStream::isNewUnit(std::int32_t stored, std::int32_t preferred, float slope, float offset, int type,
                                 bool logged)
{
    std::lock_guard lock(database_.lock());
    SqliteWrap::Statement query = database_.database().prepare(
        "SELECT type, stored, preferred, timestamp, slope, offset FROM units WHERE stream_id = ? AND logged = ? ORDER "
        "BY timestamp DESC LIMIT 1;");
    query.bindInt64(1, id()).bindInt64(2, logged ? 1 : 0);
    if (!query.tryStep().hasRow())
        return true;
    const SqliteWrap::Row row = query.row();
    // The row holds doubles while the parameters are floats. Narrowing the row's value first makes
    // a stored double 0.1 equal to the float 0.1, which it would not be in double precision.
    return !(row.getInt64(0) == type && int64Or(row, 1, 0) == stored && int64Or(row, 2, 0) == preferred &&
             static_cast<float>(doubleOr(row, 4, 1)) == slope && static_cast<float>(doubleOr(row, 5, 0)) == offset);
}

void TimeseriesStream::addUnit(std::uint64_t nanoseconds, std::int32_t stored, std::int32_t preferred, float slope,
                               float offset, Unit::Type type, bool logged)
{
    // The test comes before any lock. It covers infinities as well as NaN.
    if (type == Unit::linear && !finiteCoefficients(slope, offset))
    {
        reportUncalibrated(slope, offset);
        return;
    }
    // This lock spans the comparison and the write. isNewUnit releases the database lock when it
    // returns, so without unitMutex another unit change could slip in between and make its answer
    // stale.
    std::lock_guard unitLock(unitMutex);
    try
    {
        if (!isNewUnit(stored, preferred, slope, offset, type, logged))
            return;
        std::lock_guard lock(database_.lock());
        // Parameters 1 to 3 look for a row of the same stream, time and logged flag, and 4 to 11
        // are the new values. A match passes on its unit_id, so the row is replaced; otherwise the
        // subquery gives NULL and a row is added. Two different units at time 5000 with the same
        // flag leave one row, with different flags two.
        database_.database()
            .prepare("INSERT OR REPLACE INTO units (unit_id, stream_id, timestamp, type, stored, preferred, slope, "
                     "offset, logged) values ((SELECT unit_id FROM units WHERE stream_id = ? AND timestamp = ? AND "
                     "logged = ? LIMIT 1), ?, ?, ?, ?, ?, ?, ?, ?);")
            .bindInt64(1, id())
            .bindInt64(2, static_cast<std::int64_t>(nanoseconds))
            .bindInt64(3, logged ? 1 : 0)
            .bindInt64(4, id())
            .bindInt64(5, static_cast<std::int64_t>(nanoseconds))
            .bindInt64(6, type)
            .bindInt64(7, stored)
            .bindInt64(8, preferred)
            .bindDouble(9, slope)
            .bindDouble(10, offset)
            .bindInt64(11, logged ? 1 : 0)
            .exec();
        // The current unit is read back rather than set from the arguments, since the new row need
        // not be the newest. With a row at 200, adding one at 100 leaves the unit of 200 current.
        // loadCurrentUnit locks unitMutex and the database again, so both locks must allow the
        // same thread in twice.
        loadCurrentUnit();
        reloadLiveUnits();
    }
    catch (const SqliteWrap::Error& error)
    {
        // This must come before the exit: an error it throws for reaches the caller, and the rest
        // end the process.
        StorageFaults::throwIfStoringStops(error);
        exitWithError(std::string("Database Failure in TimeseriesChannel::addUnit : ") + error.what());
    }
}

// Turns pending rows into stored ones in place, so each keeps its timestamp, and then brings the
// current unit in memory into line. It works on the stream passed in and takes that stream's
// locks.
void TimeseriesStream::updatePendingUnit(TimeseriesStream& stream, std::int32_t stored, std::int32_t preferred,
                                         float slope, float offset)
{
    if (!finiteCoefficients(slope, offset))
    {
        // The pending unit stays: the values go on without a calibration rather than as NULLs.
        stream.reportUncalibrated(slope, offset);
        return;
    }
    std::lock_guard unitLock(stream.unitMutex);
    std::lock_guard lock(stream.database_.lock());
    try
    {
        SqliteWrap::Statement update = stream.database_.database().prepare(
            "UPDATE units SET type = ?, stored = ?, preferred = ?, slope = ?, offset = ? WHERE type = ? AND stream_id "
            "= ?;");
        // The pairs keep the kind: a pending linear row becomes linear and a pending identity row
        // becomes identity, both with the same units and coefficients. A stream may hold rows of
        // both kinds, so both updates run.
        for (const auto& [storedType, pendingType] :
             {std::pair{Unit::linear, Unit::pendingLinear}, std::pair{Unit::identity, Unit::pendingIdentity}})
        {
            update.bindInt64(1, storedType)
                .bindInt64(2, stored)
                .bindInt64(3, preferred)
                .bindDouble(4, slope)
                .bindDouble(5, offset)
                .bindInt64(6, pendingType)
                .bindInt64(7, stream.id())
                .exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the second pass depends on this.
            update.reset();
        }
    }
    catch (const SqliteWrap::Error& error)
    {
        vexa::log::error(std::string("Failed database operation: ") + error.what());
        std::cerr << "Failed database operation: " << error.what() << std::endl;
        // _Exit runs no destructors or exit handlers, so the message has to be written before it.
        std::_Exit(1);
    }

    const vexa::Timestamp zero(0, vexa::Timestamp::EPOCH_UNIX);
    // Only a pending current unit is replaced. If the current unit is already a stored one, the
    // function returns here with the rows updated, and nothing is queued.
    std::shared_ptr<Unit> unit;
    if (stream.currentUnit_->type() == Unit::pendingIdentity)
        unit = std::make_shared<IdentityUnit>(zero, stored, preferred, slope, offset);
    else if (stream.currentUnit_->type() == Unit::pendingLinear)
        unit = std::make_shared<LinearUnit>(zero, stored, preferred, slope, offset);
    else
        return;
    stream.setCurrentUnit(unit);
    stream.queueUnit(unit);
}

// Replaces the current unit by one of the requested kind that starts at the given time. A stored
// unit keeps its units and coefficients, and a pending one stays pending. It does not check
// whether the current unit already is of that kind, so each call stores a unit.
void TimeseriesStream::resetCurrentUnit(bool identity, const vexa::Timestamp& time)
{
    std::lock_guard unitLock(unitMutex);
    const int type = currentUnit_->type();
    // The range test relies on the order of the Unit::Type values: those from pendingIdentity
    // through linear are let through, and the code below treats each one that is not identity or
    // linear as pending.
    if (type < Unit::pendingIdentity || type > Unit::linear)
        throw std::runtime_error("resetCurrentUnit: unexpected value for Unit::Type");
    std::shared_ptr<Unit> unit;
    const bool stored = type == Unit::identity || type == Unit::linear;
    if (stored)
    {
        // The cast holds because the type was just found to be identity or linear. The reference
        // stays valid while the new unit is built, since currentUnit_ is replaced only further
        // down and unitMutex is held throughout.
        const auto& current = static_cast<const StoredUnit&>(*currentUnit_);
        if (identity)
            unit =
                std::make_shared<IdentityUnit>(time, current.stored, current.preferred, current.slope, current.offset);
        else
            unit = std::make_shared<LinearUnit>(time, current.stored, current.preferred, current.slope, current.offset);
    }
    else if (identity)
        unit = std::make_shared<PendingIdentityUnit>(time);
    else
        unit = std::make_shared<PendingLinearUnit>(time);

    // Stored first: a failing store changes nothing in memory.
    std::lock_guard lock(database_.lock());
    try
    {
        unit->store(database_, id());
    }
    catch (const SqliteWrap::Error& error)
    {
        // Both ways out are exceptions and skip setCurrentUnit. Unlike in addUnit, a database
        // error does not end the process here but goes to the caller.
        StorageFaults::throwIfStoringStops(error);
        throw;
    }
    setCurrentUnit(unit);
    // A pending unit has no units or coefficients to show, and the lists built from the database
    // leave pending rows out as well.
    if (stored)
        queueUnit(unit);
}

// Walks the rows from the newest down, logged or not, and takes the first that gives a unit. With
// a linear row at 300 whose slope is NULL and an identity row at 200, it reports the first and
// uses the second.
void TimeseriesStream::loadCurrentUnit()
{
    std::lock_guard unitLock(unitMutex);
    std::lock_guard lock(database_.lock());
    std::shared_ptr<Unit> unit;
    try
    {
        SqliteWrap::Statement query = database_.database().prepare(latestUnitsSql);
        query.bindInt64(1, id());
        // The newest readable row; a stream without one keeps the pending linear unit every stream starts with.
        while (!unit && query.tryStep().hasRow())
        {
            const SqliteWrap::Row row = query.row();
            const auto read = readUnitRow(row);
            if (const auto* why = std::get_if<std::string>(&read))
            {
                reportSetAside(row, id(), *why);
                continue;
            }
            const UnitRow& found = std::get<UnitRow>(read);
            const vexa::Timestamp timestamp(found.timestamp, vexa::Timestamp::EPOCH_UNIX);
            const auto slope = static_cast<float>(found.slope);
            const auto offset = static_cast<float>(found.offset);
            switch (found.type)
            {
            case Unit::pendingIdentity:
                unit = std::make_shared<PendingIdentityUnit>(timestamp);
                break;
            case Unit::pendingLinear:
                unit = std::make_shared<PendingLinearUnit>(timestamp);
                break;
            case Unit::identity:
                unit = std::make_shared<IdentityUnit>(timestamp, found.stored, found.preferred, slope, offset);
                break;
            case Unit::linear:
                unit = std::make_shared<LinearUnit>(timestamp, found.stored, found.preferred, slope, offset);
                break;
            // A derived unit is built without the row's time.
            case Unit::derived:
                unit = std::make_shared<DerivedUnit>();
                break;
            // The break leaves only the switch. The unit is still null, so the loop goes on to the
            // next older row.
            default:
                reportSetAside(row, id(), "its type " + std::to_string(found.type) + " is unknown");
                break;
            }
        }
        // This unit exists only in memory; no row is written for it.
        if (!unit)
            unit = std::make_shared<PendingLinearUnit>(vexa::Timestamp(0, vexa::Timestamp::EPOCH_UNIX));
        query.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        exitWithError(std::string("Database Failure in TimeseriesChannel::initPartitionFromDB : ") + error.what());
    }
    setCurrentUnit(unit);
}

void TimeseriesStream::writeUnits(Xdr& out)
{
    std::lock_guard lock(database_.lock());
    // The count goes out ahead of the entries but is known only after the walk, because unreadable
    // rows are skipped. The entries are therefore collected apart and appended after it.
    Xdr entries;
    std::uint32_t count = 0;
    auto writeEntry = [&](const UnitRow& unit, bool source)
    {
        // Only a linear row of the stream itself carries its coefficients. A row of the source
        // stream with slope 2 and offset 3 goes out as 1 and 0, as does an identity row.
        // unitsFromDatabase follows the same rule, and the two must stay in step.
        const bool linear = !source && unit.type == Unit::linear;
        entries.writeUint(unit.stored);
        entries.writeUint(unit.preferred);
        entries.writeRaw64(static_cast<std::int64_t>(unit.timestamp));
        entries.writeRaw32(static_cast<float>(linear ? unit.slope : 1.0));
        entries.writeRaw32(static_cast<float>(linear ? unit.offset : 0.0));
        entries.writeBool(unit.logged);
        ++count;
    };
    forEachStoredUnit(writeEntry);
    out.writeRaw32(count);
    out.insert(out.end(), entries.begin(), entries.end());
}

// The template's body is in this source file, so only code here can instantiate it. The visitor
// runs while the query is still open and under the database lock, so it should just collect, as
// both callers do.
template <typename Visit> void TimeseriesStream::forEachStoredUnit(Visit&& visit)
{
    for (const bool source : {false, true})
    {
        SqliteWrap::Statement query = database_.database().prepare(source ? sourceUnitsSql : storedUnitsSql);
        query.bindInt64(1, id()).bindInt64(2, Unit::identity).bindInt64(3, Unit::linear);
        while (query.tryStep().hasRow())
        {
            const SqliteWrap::Row row = query.row();
            const auto read = readUnitRow(row);
            if (const auto* why = std::get_if<std::string>(&read))
                reportSetAside(row, id(), *why);
            else
                visit(std::get<UnitRow>(read), source);
        }
    }
}

boost::json::array TimeseriesStream::unitsFromDatabase()
{
    boost::json::array units;
    forEachStoredUnit(
        [&](const UnitRow& unit, bool source)
        {
            const bool linear = !source && unit.type == Unit::linear;
            units.push_back({{"stored", unit.stored},
                             {"preferred", unit.preferred},
                             {"timestamp", timestampJson(unit.timestamp)},
                             {"slope", linear ? unit.slope : 1.0},
                             {"offset", linear ? unit.offset : 0.0},
                             {"logged", unit.logged}});
        });
    return units;
}

void TimeseriesStream::apiUnits(const client::Request& request, ApiCallHandler::ResponseBody& reply,
                                const std::optional<std::string>& timestampText)
{
    const HttpMethod method = getHttpMethod(request.GetMethod());
    if (method == HttpMethod::Get)
    {
        // A GET ignores a timestamp in the path and lists all the readable stored units.
        requireNoBody(request);
        reply.writeUint(1u);
        writeUnits(reply);
        return;
    }
    if (method != HttpMethod::Post && method != HttpMethod::Delete)
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    if (method == HttpMethod::Delete)
        requireNoBody(request);
    // This comes after the method test, so an unsupported method is reported as such even when the
    // time is missing as well.
    if (!timestampText)
        throw ApiCallHandler::Error_MissingInputParameter("units/<timestamp>/");
    const auto timestamp = static_cast<std::int64_t>(parseUint64(*timestampText));

    if (method == HttpMethod::Post)
    {
        // The fields must be read in the order they were sent: stored, preferred, the applied
        // flag, slope, offset. This happens before any lock is taken or row touched, so an
        // exception while reading changes nothing.
        Xdr body(request);
        const std::uint32_t stored = body.readUint();
        const std::uint32_t preferred = body.readUint();
        const bool alreadyApplied = body.readBool();
        // Both are stored, also for a unit whose equation the node applies itself.
        const float slope = readFloatField(body, "slope");
        const float offset = readFloatField(body, "offset");
        body.readEnd();
        // A node that applies the equation itself delivers values in the stored unit already.
        const int type = alreadyApplied ? Unit::identity : Unit::linear;
        std::lock_guard unitLock(unitMutex);
        try
        {
            // Only rows that are not logged are compared. A repeated unit ends the request without
            // a write or a reload, so sending the same request twice does no harm.
            if (!isNewUnit(static_cast<std::int32_t>(stored), static_cast<std::int32_t>(preferred), slope, offset, type,
                           false))
                return;
            std::lock_guard lock(database_.lock());
            // Parameters 1 and 2 look up the row to replace, and 3 to 9 are its new values. The
            // logged column is not named, so the new row gets the table's default for it.
            database_.database()
                .prepare("INSERT OR REPLACE INTO units (unit_id, stream_id, timestamp, type, stored, preferred, slope, "
                         "offset) values ((SELECT unit_id FROM units WHERE stream_id = ? AND timestamp = ?), ?, ?, ?, "
                         "?, ?, ?, ?);")
                .bindInt64(1, id())
                .bindInt64(2, timestamp)
                .bindInt64(3, id())
                .bindInt64(4, timestamp)
                .bindInt64(5, type)
                .bindInt64(6, stored)
                .bindInt64(7, preferred)
                .bindDouble(8, slope)
                .bindDouble(9, offset)
                .exec();
            loadCurrentUnit();
            reloadLiveUnits();
        }
        catch (const SqliteWrap::Error& error)
        {
            // A refusal ends only this request, while an error that gets past this line ends the
            // process.
            StorageFaults::refuseIfStoringStops(error, "the unit was not stored");
            exitWithError(std::string("Database Failure in TimeseriesChannel::api_units<post> : ") + error.what());
        }
        return;
    }

    std::lock_guard unitLock(unitMutex);
    std::lock_guard lock(database_.lock());
    try
    {
        SqliteWrap::Database& database = database_.database();
        // The removal and the unit that takes its place go together.
        SqliteWrap::Savepoint savepoint = database.savepoint();
        // The logged flag is not part of the condition, so rows of either kind at this time go. If
        // none matches, the steps below still run and leave the table as it is, provided the
        // stream has a row.
        database.prepare("DELETE FROM units WHERE stream_id = ? AND timestamp = ?;")
            .bindInt64(1, id())
            .bindInt64(2, timestamp)
            .exec();
        SqliteWrap::Statement exists = database.prepare("SELECT EXISTS(SELECT 1 FROM units WHERE stream_id = ?);");
        exists.bindInt64(1, id());
        const bool any = exists.step().getInt64(0) != 0;
        exists.finalize();
        // Every stream keeps at least a pending linear unit at time 0.
        if (!any)
            database.prepare("INSERT INTO units (stream_id, timestamp, type) VALUES (?, ?, ?);")
                .bindInt64(1, id())
                .bindInt64(2, 0)
                .bindInt64(3, Unit::pendingLinear)
                .exec();
        savepoint.release();
        // The removed row may have been the current unit. With rows at 100 and 200, deleting 200
        // makes the unit of 100 current; deleting 100 too leaves the pending linear row just
        // inserted.
        loadCurrentUnit();
        reloadLiveUnits();
    }
    catch (const SqliteWrap::Error& error)
    {
        StorageFaults::refuseIfStoringStops(error, "the removal of the unit was not stored");
        exitWithError(std::string("Database Failure in TimeseriesChannel::api_units<post> : ") + error.what());
    }
}

} // namespace Quennix
