// The unit of a time series from a timestamp on: in which unit the values were recorded (stored), in which
// the user wants to see them (preferred) and the linear equation between them. Units are immutable and
// shared; a change of unit makes a new object. Pending units mark data whose unit the device has not
// reported yet; a derived unit belongs to a stream computed from another one. The backend never converts
// values: the page applies the equation.
//
// Unit codes are the device library's calibration-unit codes.
#pragma once

#include "Backend/storage/StorageDatabase.h"
#include "vexa/core/Timestamp.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <memory>

namespace Quennix
{

class Unit
{
public:
    // The `type` column of the units table.
    enum Type : int
    {
        pendingIdentity = 1,
        pendingLinear = 2,
        identity = 3,
        linear = 4,
        derived = 5,
    };

    explicit Unit(const vexa::Timestamp& timestamp = vexa::Timestamp(0, vexa::Timestamp::EPOCH_UNIX))
        : timestamp(timestamp)
    {
    }
    virtual ~Unit() = default;

    virtual int type() const = 0;
    virtual bool isIdentity() const = 0;
    // {"stored", "preferred", "timestamp": {"msw", "lsw"}, "slope", "offset", "logged": false}; only stored
    // units have one: the others throw std::runtime_error "toJson not defined".
    virtual boost::json::object toJson() const;
    // Writes the unit as a row of the stream (a row of the stream at the same timestamp is replaced).
    // Takes the database lock; errors propagate.
    virtual void store(const StorageDatabase& database, std::int64_t streamId) const = 0;

    // The first instant the unit applies to, on the 1970 epoch.
    const vexa::Timestamp timestamp;
};

// {"msw": bits 63 to 32, "lsw": bits 31 to 0}.
boost::json::object timestampJson(std::uint64_t nanoseconds);

// A unit the device reported: its codes and equation.
class StoredUnit : public Unit
{
public:
    StoredUnit(const vexa::Timestamp& timestamp, std::int32_t stored, std::int32_t preferred, float slope, float offset)
        : Unit(timestamp), stored(stored), preferred(preferred), slope(slope), offset(offset)
    {
    }
    boost::json::object toJson() const override;
    void store(const StorageDatabase& database, std::int64_t streamId) const override;

    const std::int32_t stored;
    const std::int32_t preferred;
    const float slope;
    const float offset;

protected:
    // The equation the page is given: an identity unit shows 1 and 0 whatever it keeps.
    virtual double shownSlope() const { return slope; }
    virtual double shownOffset() const { return offset; }
};

class IdentityUnit : public StoredUnit
{
public:
    using StoredUnit::StoredUnit;
    int type() const override { return identity; }
    bool isIdentity() const override { return true; }

protected:
    double shownSlope() const override { return 1.0; }
    double shownOffset() const override { return 0.0; }
};

class LinearUnit : public StoredUnit
{
public:
    using StoredUnit::StoredUnit;
    int type() const override { return linear; }
    bool isIdentity() const override { return false; }
};

// Pending and derived units carry their timestamp only.
template <int TypeCode, bool Identity> class MarkerUnit : public Unit
{
public:
    using Unit::Unit;
    int type() const override { return TypeCode; }
    bool isIdentity() const override { return Identity; }
    void store(const StorageDatabase& database, std::int64_t streamId) const override;
};

using PendingIdentityUnit = MarkerUnit<Unit::pendingIdentity, true>;
using PendingLinearUnit = MarkerUnit<Unit::pendingLinear, false>;
using DerivedUnit = MarkerUnit<Unit::derived, true>;

extern template class MarkerUnit<Unit::pendingIdentity, true>;
extern template class MarkerUnit<Unit::pendingLinear, false>;
extern template class MarkerUnit<Unit::derived, true>;

} // namespace Quennix
