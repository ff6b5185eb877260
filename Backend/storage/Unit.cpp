/*
 * Turns units into the JSON the page reads and into rows of the units table. StoredUnit writes its
 * codes and equation, while MarkerUnit writes only a type code and a timestamp. Both store methods
 * hold the database lock for one insert keyed by stream and timestamp. The unit objects themselves
 * are never changed here.
 */
#include "Backend/storage/Unit.h"

#include <stdexcept>

namespace Quennix
{

namespace
{

// A row of the stream at the same timestamp keeps its unit_id, so a second unit at one instant replaces
// the first.
constexpr const char* insertMarkerSql =
    "INSERT OR REPLACE INTO units (unit_id, stream_id, timestamp, type ) values ((SELECT unit_id FROM units WHERE "
    "stream_id = ? AND timestamp = ?), ?, ?, ?);";
constexpr const char* insertStoredSql =
    "INSERT OR REPLACE INTO units (unit_id, stream_id, timestamp, type, stored, preferred, slope, offset ) values "
    "((SELECT unit_id FROM units WHERE stream_id = ? AND timestamp = ?), ?, ?, ?, ?, ?, ?, ?);";

std::int64_t nanosecondsOf(const vexa::Timestamp& timestamp)
{
    // The cast is for bindInt64, which takes a signed value; nanoseconds since 1970 fit in 63 bits
    // until the year 2262.
    return static_cast<std::int64_t>(timestamp.nanoseconds(vexa::Timestamp::EPOCH_UNIX));
}

} // namespace

boost::json::object timestampJson(std::uint64_t nanoseconds)
{
    // Present-day nanosecond counts exceed 2^53, beyond which a double no longer holds each whole
    // number, so the halves travel separately. For example, 4294967298 gives msw 1 and lsw 2, and
    // msw * 2^32 + lsw restores it.
    return {{"msw", static_cast<std::uint32_t>(nanoseconds >> 32)}, {"lsw", static_cast<std::uint32_t>(nanoseconds)}};
}

boost::json::object Unit::toJson() const
{
    throw std::runtime_error("toJson not defined");
}

boost::json::object StoredUnit::toJson() const
{
    // Slope and offset come from the virtual getters, not the fields: an IdentityUnit built with 2
    // and 3 is shown as 1 and 0, yet store() writes 2 and 3.
    return {
        {"stored", stored},
        {"preferred", preferred},
        {"timestamp", timestampJson(timestamp.nanoseconds(vexa::Timestamp::EPOCH_UNIX))},
        {"slope", shownSlope()},
        {"offset", shownOffset()},
        {"logged", false},
    };
}

void StoredUnit::store(const StorageDatabase& database, std::int64_t streamId) const
{
    std::lock_guard lock(database.lock());
    // Stream and timestamp are bound twice, first for the subquery that looks up an existing
    // unit_id, then for the new row's own columns.
    database.database()
        .prepare(insertStoredSql)
        .bindInt64(1, streamId)
        .bindInt64(2, nanosecondsOf(timestamp))
        .bindInt64(3, streamId)
        .bindInt64(4, nanosecondsOf(timestamp))
        .bindInt64(5, type())
        .bindInt64(6, stored)
        .bindInt64(7, preferred)
        .bindDouble(8, slope)
        .bindDouble(9, offset)
        .exec();
}

template <int TypeCode, bool Identity>
void MarkerUnit<TypeCode, Identity>::store(const StorageDatabase& database, std::int64_t streamId) const
{
    std::lock_guard lock(database.lock());
    // The statement names no code or equation columns, so a marker that replaces a stored unit's
    // row does not carry over its codes, slope or offset.
    database.database()
        .prepare(insertMarkerSql)
        .bindInt64(1, streamId)
        .bindInt64(2, nanosecondsOf(timestamp))
        .bindInt64(3, streamId)
        .bindInt64(4, nanosecondsOf(timestamp))
        .bindInt64(5, TypeCode)
        .exec();
}

// store() is defined only in this source file, so each marker type needs its instantiation here
// and the matching extern declaration in the header; without this one, its users do not link.
template class MarkerUnit<Unit::pendingIdentity, true>;
template class MarkerUnit<Unit::pendingLinear, false>;
template class MarkerUnit<Unit::derived, true>;

} // namespace Quennix
