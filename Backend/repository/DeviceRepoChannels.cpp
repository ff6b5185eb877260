// The rows and objects below a sensor that the repository creates: channels and their streams (a stream's
// partitions and levels are created by the stream storage itself, Backend/storage/StorageDatabase.h).
#include "Backend/repository/DeviceRepo.h"

#include "Backend/FatalError.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/Sensor.h"
#include "Backend/repository/StreamKinds.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/ChannelMask.h"

#include <optional>

namespace Quennix
{

namespace
{

// Turns a weak owner into a strong one for the length of the creation. An owner that has gone is a
// programming error here, hence logic_error; what names the owner in the message.
template <class Owner> std::shared_ptr<Owner> alive(const std::weak_ptr<Owner>& owner, const char* what)
{
    std::shared_ptr<Owner> locked = owner.lock();
    if (!locked)
        throw std::logic_error(std::string("The ") + what + " of a new object is gone");
    return locked;
}

// The unit row a new time series starts with.
struct UnitRow
{
    // The type decides which columns insertStreamRows writes: a linear unit gets stored,
    // preferred, slope and offset, while the others leave those columns NULL.
    Unit::Type type;
    std::int32_t storedUnit = 0;
};

// Tells two refusals apart: a number above Stream::matrix is no stream type at all, while one
// within the range may merely lack a storable kind. The range test comes first, so typeName is
// asked only about numbers within it.
const StreamKind& storableKind(std::uint16_t type)
{
    if (type > Stream::matrix)
        throw std::runtime_error("invalid stream type");
    const StreamKind* kind = streamKind(type);
    if (kind == nullptr)
        throw std::runtime_error("This program does not store " + Stream::typeName(type) + " streams yet");
    return *kind;
}

} // namespace

// Inserts the row, records the event and then builds the object around the new id. The name is
// checked first because it has to serve as a folder name.
std::shared_ptr<Channel> DeviceRepo::newChannel(const std::string& name, const std::weak_ptr<Sensor>& sensor)
{
    requireFolderName("channel", name);
    // Nothing of it could be stored.
    if (StorageFaults::storingStopped())
        throw StorageFaults::StoringStopped();
    // Held until the end, because the owner's id is needed for the row and its name for the event.
    const std::shared_ptr<Sensor> owner = alive(sensor, "sensor");
    std::int64_t id = 0;
    {
        std::lock_guard lock(dbLock_);
        try
        {
            db_.prepare("INSERT INTO channels (channel_id, sensor_id, name) VALUES (?, ?, ?);")
                .bindNull(1)
                .bindInt64(2, owner->id())
                .bindText(3, name)
                .exec();
            // Read under the same database lock as the insert; otherwise another thread's insert
            // could replace the value.
            id = db_.lastInsertRowId();
        }
        catch (const SqliteWrap::Error& error)
        {
            StorageFaults::throwIfStoringStops(error);
            exitWithError(std::string("Database Failure in DeviceRepo::newChannel : ") + error.what());
        }
    }
    // Recorded once the row exists and after the database lock is released, so a refused insert
    // leaves no event.
    activity_.addChannelEvent(DeviceDescriptor{name, owner->name(), "", ""});
    return std::make_shared<Channel>(id, name, sensor);
}

namespace
{

// The streams row (and for a time series its unit row) in one savepoint; returns the stream id.
std::int64_t insertStreamRows(DeviceRepo& repository, std::uint16_t type, std::int64_t channelId,
                              std::optional<std::int64_t> derivedFrom, const UnitRow& unit)
{
    // Works on the repository's own connection and lock, so the caller need not hold the lock.
    SqliteWrap::Database& db = repository.database();
    std::lock_guard lock(repository.dbLock());
    try
    {
        // Covers both inserts: if the units insert fails, the savepoint rolls back while unwinding
        // and no time series is left without its unit row.
        SqliteWrap::Savepoint savepoint = db.savepoint();
        SqliteWrap::Statement insert = db.prepare(
            derivedFrom ? "INSERT INTO streams (stream_id, channel_id, type, derivedFrom) VALUES (?, ?, ?, ?);"
                        : "INSERT INTO streams (stream_id, channel_id, type) VALUES (?, ?, ?);");
        // The NULL key makes SQLite assign the next stream_id. Parameter 4 exists only in the
        // longer statement, so it is bound only when there is a source stream.
        insert.bindNull(1).bindInt64(2, channelId).bindInt64(3, type);
        if (derivedFrom)
            insert.bindInt64(4, *derivedFrom);
        insert.exec();
        insert.finalize();
        // Must be read before the units insert below, which would replace it with the unit's row
        // id.
        const std::int64_t streamId = db.lastInsertRowId();
        if (type == Stream::timeseries)
        {
            // Stored and preferred start out as the same unit, with slope 1 and offset 0, so
            // values are at first shown as they were stored. Timestamp 0 makes the unit apply from
            // the Unix epoch on.
            if (unit.type == Unit::linear)
                db.prepare("INSERT INTO units (stream_id, timestamp, type, stored, preferred, slope, offset) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?);")
                    .bindInt64(1, streamId)
                    .bindInt64(2, 0)
                    .bindInt64(3, unit.type)
                    .bindInt64(4, unit.storedUnit)
                    .bindInt64(5, unit.storedUnit)
                    .bindInt64(6, 1)
                    .bindInt64(7, 0)
                    .exec();
            else
                db.prepare("INSERT INTO units (stream_id, timestamp, type) VALUES (?, ?, ?);")
                    .bindInt64(1, streamId)
                    .bindInt64(2, 0)
                    .bindInt64(3, unit.type)
                    .exec();
        }
        savepoint.release();
        return streamId;
    }
    catch (const SqliteWrap::Error& error)
    {
        StorageFaults::throwIfStoringStops(error);
        exitWithError(std::string("Failed database operation: ") + error.what());
    }
}

// Shared end of the three newStream overloads. Unit and startUnit describe the same starting unit,
// once for the row and once for the object, so an overload must keep the two in step.
std::shared_ptr<Stream> makeStream(DeviceRepo& repository, std::uint16_t type, const std::shared_ptr<Channel>& channel,
                                   std::optional<std::int64_t> derivedFrom, const UnitRow& unit,
                                   std::shared_ptr<Unit> startUnit)
{
    // Looked up before anything is written, so a type that cannot be stored throws without leaving
    // a row.
    const StreamKind& kind = storableKind(type);
    const std::int64_t id = insertStreamRows(repository, type, channel->id(), derivedFrom, unit);
    repository.activityStore().addStreamEvent(StreamKey{channel->sensorName(), channel->name(), type});
    // Other stream types get no unit object even if the caller passed one, just as they got no
    // unit row.
    return kind.make(id, channel->streamOwner(), type == Stream::timeseries ? std::move(startUnit) : nullptr);
}

} // namespace

// For a stream whose unit is not known yet: a time series gets a pendingLinear row and no unit
// object.
std::shared_ptr<Stream> DeviceRepo::newStream(std::uint16_t type, const std::weak_ptr<Channel>& channel)
{
    return makeStream(*this, type, alive(channel, "channel"), std::nullopt, UnitRow{Unit::pendingLinear}, nullptr);
}

// The row and the LinearUnit carry the same values: time 0, storedUnit twice, slope 1 and offset
// 0.
std::shared_ptr<Stream> DeviceRepo::newStream(std::uint16_t type, const std::weak_ptr<Channel>& channel,
                                              std::int32_t storedUnit)
{
    const vexa::Timestamp start(0, vexa::Timestamp::EPOCH_UNIX);
    return makeStream(*this, type, alive(channel, "channel"), std::nullopt, UnitRow{Unit::linear, storedUnit},
                      std::make_shared<LinearUnit>(start, storedUnit, storedUnit, 1.0f, 0.0f));
}

std::shared_ptr<Stream> DeviceRepo::newStream(std::uint16_t type, const std::weak_ptr<Channel>& channel,
                                              const vexa::ChannelMask& derivedFrom)
{
    const std::shared_ptr<Channel> owner = alive(channel, "channel");
    const std::shared_ptr<Sensor> sensor = owner->sensor();
    if (!sensor)
        throw std::logic_error("The sensor of a new stream is gone");
    // Called for its check alone. makeStream would refuse the type too, but only after the lines
    // below had created a source channel and stream for it.
    storableKind(type);
    // The source: the stream of this type of the channel the mask's highest channel names ("ch0" for none).
    const std::string baseName = "ch" + std::to_string(derivedFrom.lastChEnabled());
    // Creates the source channel and its stream if they do not exist, so derivedFrom can hold a
    // real stream id. With channel 3 as the highest in the mask, the source is the stream of this
    // type in "ch3".
    const std::shared_ptr<Stream> base = sensor->ensureChannel(baseName)->ensurePlainStream(type);
    return makeStream(*this, type, owner, base->id(), UnitRow{Unit::derived},
                      type == Stream::timeseries ? std::make_shared<DerivedUnit>() : nullptr);
}

} // namespace Quennix
