/*
 * Takes the data points of one sensor channel and hands them to the stream that stores their kind,
 * making that stream when the first such point arrives. processDataPoint maps the value type to a
 * stream type, streamFor finds or makes the stream, and the stream kind adds the point. Structural
 * health points also feed a second channel with their damage value. After a restart
 * initStreamsFromDB rebuilds the streams from their rows, and it should run before data arrive,
 * since a channel holds one stream per type. The stream map is guarded by lock_, while route
 * lookup, live data and closing work on pointers taken out of it.
 */
#include "Backend/repository/Channel.h"

#include "Backend/Console.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/repository/Sensor.h"
#include "Backend/repository/StreamKinds.h"
#include "Backend/storage/RepositoryFolder.h"
#include "Backend/storage/StorageFaults.h"
#include "vexa/core/ChannelMask.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/WirelessDataPoint.h"
#include "vexa/wireless/WirelessTypes.h"

#include <optional>
#include <regex>

namespace Quennix
{

namespace
{

// The stream kind of each value type; types missing here are not stored.
const std::map<std::int32_t, std::uint16_t>& streamTypeOfValue()
{
    // A vector is stored as a matrix, and a structural health value as a histogram. The table is
    // built on first use, so it does not depend on the order in which static objects are set up.
    static const std::map<std::int32_t, std::uint16_t> types{
        {vexa::valueType_float, Stream::timeseries},
        {vexa::valueType_double, Stream::timeseries},
        {vexa::valueType_uint8, Stream::timeseries},
        {vexa::valueType_uint16, Stream::timeseries},
        {vexa::valueType_uint32, Stream::timeseries},
        {vexa::valueType_int16, Stream::timeseries},
        {vexa::valueType_int32, Stream::timeseries},
        {vexa::valueType_bool, Stream::timeseries},
        {vexa::valueType_Timestamp, Stream::timeseries},
        {vexa::valueType_uint64, Stream::timeseries},
        {vexa::valueType_Vector, Stream::matrix},
        {vexa::valueType_Matrix, Stream::matrix},
        {vexa::valueType_StructuralHealth, Stream::histogram},
    };
    return types;
}

// The unit a derived time series is stored in, by its derivation; no unit: derived from the source
// channel's stream. Derivations missing here get a plain stream.
const std::map<std::uint8_t, std::optional<std::int32_t>>& derivedUnits()
{
    // Three outcomes have to be told apart: an entry with a unit, an entry without one, and no
    // entry at all. createTimeseriesStream handles each differently.
    static const std::map<std::uint8_t, std::optional<std::int32_t>> units{
        {vexa::WirelessTypes::derivedCategory_rms, std::nullopt},
        {vexa::WirelessTypes::derivedCategory_peakToPeak, std::nullopt},
        {vexa::WirelessTypes::derivedCategory_mean, std::nullopt},
        {vexa::WirelessTypes::derivedCategory_velocity, vexa::WirelessTypes::unit_velocity_inchesPerSec},
        {vexa::WirelessTypes::derivedCategory_crestFactor, vexa::WirelessTypes::unit_other_unitless},
        {5, vexa::WirelessTypes::unit_velocity_mmPerSec},
    };
    return units;
}

const std::regex& streamPathRegex()
{
    // Splits at the first slash after the type name: "streams/matrix/a/b" gives "matrix" and
    // "a/b". The slash is required, but the rest may be empty.
    static const std::regex expression("^streams/([a-zA-Z0-9._-]+)/(.*)$");
    return expression;
}

// Reports a missing owner with a clear error. folderOf uses the locked sensor without such a
// check, so this has to run first.
std::string sensorNameOf(const std::weak_ptr<Sensor>& sensor)
{
    const std::shared_ptr<Sensor> owner = sensor.lock();
    if (!owner)
        throw std::logic_error("A channel needs the sensor that owns it");
    return owner->name();
}

boost::filesystem::path folderOf(const std::weak_ptr<Sensor>& sensor, const std::string& name)
{
    // The name becomes part of a path, so it is checked before the path is built.
    requireFolderName("channel", name);
    return sensor.lock()->folder() / "channels" / name;
}

} // namespace

// Initializers run in the order the class declares its members, so sensorName_ must be declared
// before folder_ for the owner check to come first. Streams are not loaded here.
Channel::Channel(std::int64_t id, const std::string& name, const std::weak_ptr<Sensor>& sensor)
    : DbDevice(id), Named(name), sensor_(sensor), sensorName_(sensorNameOf(sensor)), folder_(folderOf(sensor, name))
{
    // A folder that cannot be made shows when the first stream cannot write its files.
    RepositoryFolder::createFolders(folder_);
}

// Gives a stream its folder, names, database and activity store, so that initStreamsFromDB can
// make streams without passing the channel itself.
StreamOwner Channel::streamOwner() const
{
    DeviceRepo& repository = DeviceRepo::instance();
    return StreamOwner{folder_, sensorName_, name(), repository.storageDatabase(), repository.activityStore()};
}

void Channel::addDataPoint(const vexa::Timestamp& time, const SampleRate& rate, const vexa::DataPoint& point,
                           std::uint16_t format, bool identityUnit)
{
    processDataPoint(time, rate, ValidatedDataPoint(point), format, identityUnit);
}

void Channel::processDataPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& point,
                               std::uint16_t format, bool identityUnit)
{
    // Noted before any check, so the channel counts as active even when storing has stopped or the
    // value type is not stored.
    DeviceRepo::instance().activityStore().addActiveChannelEvent(sensorName_, name());
    if (StorageFaults::storingStopped())
        return;
    const auto found = streamTypeOfValue().find(point.storedAs());
    if (found == streamTypeOfValue().end())
        return;
    const std::uint16_t type = found->second;
    try
    {
        // Held while the stream is found and fed. addStream takes lock_ again further down the
        // same call, so it has to be a recursive mutex.
        std::lock_guard lock(lock_);
        if (const std::shared_ptr<Stream> stream = streamFor(type, point))
            streamKind(type)->addPoint(*stream, time, rate, point, format, identityUnit);
    }
    catch (const StorageFaults::StoringStopped&)
    {
        // The disk is full: the page has been told, and the point is dropped.
        return;
    }
    // Only structural health points go on. They do so even when streamFor gave no stream, so the
    // damage value is kept although the histogram itself is not.
    if (type != Stream::histogram)
        return;

    // The damage channel is made and fed with this channel's lock released: it takes the sensor's lock.
    const std::shared_ptr<Sensor> sensor = sensor_.lock();
    // The channel holds its sensor weakly, and the sensor may have been removed while the point
    // was being stored.
    if (!sensor)
        return;
    const std::shared_ptr<Channel> damage = sensor->ensureChannel(damageChannelName(name()));
    const ValidatedDataPoint damagePoint(vexa::DataPoint(vexa::valueType_float, point.as_StructuralHealth().damage));
    // The damage value is a float and so a time series; the nested call therefore ends at the
    // histogram check and does not recurse further.
    damage->processDataPoint(time, rate, damagePoint, format, true);
}

// Expects lock_ to be held by the caller, since it searches streams_ directly. Returns null for a
// kind without storage. The channel must already be owned by a shared pointer, because new streams
// are given weak_from_this.
std::shared_ptr<Stream> Channel::streamFor(std::uint16_t type, const ValidatedDataPoint& point)
{
    if (const auto found = streams_.find(type); found != streams_.end())
        return found->second;
    if (streamKind(type) == nullptr)
    {
        // insert reports true only for the first point of a type, so the warning appears once per
        // channel and type and not for each point.
        if (unstoredKindsLogged_.insert(type).second)
            consoleWarn("The " + Stream::typeName(type) + " data of " + sensorName_ + " " + name() +
                        " are not stored: this program has no storage for them yet");
        return nullptr;
    }
    const std::shared_ptr<Stream> stream = type == Stream::timeseries
                                               ? createTimeseriesStream(point)
                                               : DeviceRepo::instance().newStream(type, weak_from_this());
    addStream(stream);
    return stream;
}

// The first point decides for good: later points find the stream in the map and their channel
// properties are not looked at.
std::shared_ptr<Stream> Channel::createTimeseriesStream(const ValidatedDataPoint& point)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::optional<vexa::ChannelMask> derivedFrom;
    std::optional<std::uint8_t> derivation;
    try
    {
        // The source channels are read first. If they are missing, the derivation is not read
        // either; if only the derivation is missing, the mask is set but the stream still becomes
        // a plain one.
        derivedFrom = point.channelProperty(vexa::channelPropertyId_sourceChannels).as_ChannelMask();
        derivation = point.channelProperty(vexa::channelPropertyId_derivedAlgorithm).as_uint8();
    }
    catch (const vexa::Error_NotSupported&)
    {
        // A property the point does not carry: what was read decides.
    }
    catch (const vexa::Error& error)
    {
        consoleError("A data point of " + sensorName_ + " " + name() +
                     " carries a channel property that cannot be read (" + error.what() +
                     "); its stream is stored as a plain time series");
        // Clearing the mask is enough to reach the plain stream below, whatever was read before
        // the error.
        derivedFrom.reset();
    }
    // Without a derivation the source channels alone say nothing about the unit: a plain stream.
    if (!derivedFrom || derivedFrom->count() == 0 || !derivation)
        return repository.newStream(Stream::timeseries, weak_from_this());
    const auto unit = derivedUnits().find(*derivation);
    if (unit == derivedUnits().end())
        return repository.newStream(Stream::timeseries, weak_from_this());
    // RMS, peak to peak and mean have no unit of their own. A mean of channel 1 arriving on a
    // channel with another name gets a stream with that source mask; arriving on "ch1" itself it
    // gets a plain stream.
    if (!unit->second)
    {
        // A value derived from this very channel cannot have this channel's stream as its source.
        if ("ch" + std::to_string(derivedFrom->lastChEnabled()) == name())
            return repository.newStream(Stream::timeseries, weak_from_this());
        return repository.newStream(Stream::timeseries, weak_from_this(), *derivedFrom);
    }
    // Velocity and crest factor come here: their unit is fixed by the derivation and does not
    // follow the source channel.
    return repository.newStream(Stream::timeseries, weak_from_this(), *unit->second);
}

// A second stream of a type is refused and the first one stays, so callers look in the map before
// they add.
void Channel::addStream(const std::shared_ptr<Stream>& stream)
{
    std::lock_guard lock(lock_);
    if (!streams_.emplace(stream->type(), stream).second)
        throw std::runtime_error("Stream already exists.");
}

std::shared_ptr<Stream> Channel::findStream(std::uint16_t type)
{
    std::lock_guard lock(lock_);
    const auto found = streams_.find(type);
    return found == streams_.end() ? nullptr : found->second;
}

// Search and creation share one hold of the lock, so two callers cannot both make the stream. Once
// made here, it also takes the data points of its type, without regard to their derivation.
std::shared_ptr<Stream> Channel::ensurePlainStream(std::uint16_t type)
{
    std::lock_guard lock(lock_);
    if (const auto found = streams_.find(type); found != streams_.end())
        return found->second;
    const std::shared_ptr<Stream> stream = DeviceRepo::instance().newStream(type, weak_from_this());
    addStream(stream);
    return stream;
}

// Returns a copy, so callers can work through the streams without holding lock_, and the shared
// pointers keep each stream alive meanwhile.
std::vector<std::shared_ptr<Stream>> Channel::streamList()
{
    std::lock_guard lock(lock_);
    std::vector<std::shared_ptr<Stream>> list;
    for (const auto& [type, stream] : streams_)
        list.push_back(stream);
    return list;
}

void Channel::initStreamsFromDB()
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::vector<std::pair<std::int64_t, std::uint16_t>> rows;
    {
        // The rows are read completely under the database lock, which is released before lock_ is
        // taken below. This method thus never holds both by its own doing.
        std::lock_guard dbLock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT stream_id, type FROM streams WHERE channel_id = ?;");
            // Parameters are counted from 1, but the columns read below from 0.
            query.bindInt64(1, id());
            while (query.tryStep().hasRow())
            {
                const SqliteWrap::Row row = query.row();
                rows.emplace_back(row.getInt64(0), static_cast<std::uint16_t>(row.getInt64(1)));
            }
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            repository.openFailure("Channel::initStreamsFromDB", error);
        }
    }
    std::lock_guard lock(lock_);
    for (const auto& [streamId, type] : rows)
    {
        // A row of a kind this program cannot store is passed over and stays in the database.
        const StreamKind* kind = streamKind(type);
        if (kind == nullptr)
            continue;
        const std::shared_ptr<Stream> stream = kind->make(streamId, streamOwner(), nullptr);
        // A second row of the same type would make this throw and end the loading. The stream is
        // in the map before it loads its own data.
        addStream(stream);
        stream->initFromDB();
    }
}

void Channel::writeXdr(Xdr& reply)
{
    // The count and the loop use the same copy, so a stream added meanwhile cannot make them
    // disagree.
    const std::vector<std::shared_ptr<Stream>> streams = streamList();
    reply.writeString(name());
    reply.writeString("");
    reply.writeString("");
    reply.writeUint(static_cast<std::uint32_t>(streams.size()));
    for (const std::shared_ptr<Stream>& stream : streams)
        stream->writeType(reply);
}

void Channel::pushLiveData()
{
    for (const std::shared_ptr<Stream>& stream : streamList())
        stream->pushLiveData();
}

// Stops the writers but leaves the streams in the map, where they can still be found.
void Channel::closeStreams()
{
    for (const std::shared_ptr<Stream>& stream : streamList())
        stream->stopWriters();
}

// A path of the wrong form throws at once. A well-formed path without a matching stream or route
// returns a handler, which throws the missing-stream error only when it is run.
ApiCallHandler::Handler Channel::findRoute(const std::string& path, const std::string& query)
{
    std::smatch match;
    if (!std::regex_match(path, match, streamPathRegex()))
        throw std::out_of_range(noRouteText(path));
    // Stands outside the try, so an error over the type name reaches the caller and is not turned
    // into a missing stream.
    const std::uint16_t type = Stream::typeFromName(match[1].str());
    const std::shared_ptr<Stream> stream = findStream(type);
    try
    {
        if (stream)
            return stream->delegate(match[2].str(), query);
    }
    catch (const std::out_of_range&)
    {
        // The stream has no such route: answered as a missing stream, whatever its kind.
    }
    return [](const client::Request&, ApiCallHandler::ResponseBody&)
    { throw ApiCallHandler::Error_MissingTimeSeriesStream(); };
}

} // namespace Quennix
