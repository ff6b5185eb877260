/*
 * Connects one sensor's database row, its folder and its named channels with the HTTP routes that
 * read and change them. A path goes through delegate, which either answers for the sensor itself
 * or hands the remainder to a channel found in channels_. Two locks are in play: lock_ guards the
 * channel map, and the repository's database lock guards the statements run here. Loading and
 * listing take the database lock, copy or write what the row holds, release it, and only then take
 * the map's lock.
 */
#include "Backend/repository/Sensor.h"

#include "Backend/Console.h"
#include "Backend/FatalError.h"
#include "Backend/PageDocuments.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/RepositoryFolder.h"
#include "Backend/storage/StorageFaults.h"

#include <regex>

namespace Quennix
{

namespace
{

const std::regex& channelPathRegex()
{
    // Compiled on the first call and reused afterwards. "channels/ch1/data/x" gives "ch1" and
    // "data/x"; "channels/ch1/" gives an empty rest, while "channels/ch1" without the second slash
    // does not match.
    static const std::regex expression("^channels/([a-zA-Z0-9._-]+)/(.*)$");
    return expression;
}

boost::filesystem::path sensorFolder(const std::string& name)
{
    // Checked before the name becomes part of a path. The constructor calls this while it
    // initializes folder_, so a refused name stops construction before a folder is made.
    requireFolderName("sensor", name);
    return Preferences::instance().dataRepositoryDirPath() / "sensors" / name;
}

std::string textOrEmpty(const SqliteWrap::Row& row, int column)
{
    // Shown by the page, whose decoder refuses anything but UTF-8.
    return row.isNull(column) ? std::string() : validUtf8(row.getString(column));
}

ApiCallHandler::Handler missingChannel()
{
    // The error is thrown when the handler runs, not when it is looked up, so delegate returns
    // normally for an unknown channel.
    return [](const client::Request&, ApiCallHandler::ResponseBody&) { throw ApiCallHandler::Error_MissingChannel(); };
}

} // namespace

Sensor::Sensor(std::int64_t id, const std::string& name) : DbDevice(id), Named(name), folder_(sensorFolder(name))
{
    // A folder that cannot be made shows when the first stream cannot write its files.
    RepositoryFolder::createFolders(folder_);
}

void Sensor::resetDbCache()
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard dbLock(repository.dbLock());
    try
    {
        // Clears the valid flag of this sensor's row only. An id that matches no row raises no
        // error, because the UPDATE still ends normally.
        SqliteWrap::Statement update = repository.database().prepare(std::string("UPDATE sensors SET ") +
                                                                     "vexaInfoValid = ? WHERE sensor_id = ? ;");
        update.bindInt(1, 0).bindInt64(2, id()).exec();
        update.finalize();
    }
    catch (const SqliteWrap::Error& error)
    {
        // Only a mark that the stored information is stale: the callers (a link that came back, an upgrade, a
        // refresh) go on and read the device again; storing has stopped, and the page was told so.
        if (StorageFaults::stopsStoring(error))
            return;
        exitWithError(std::string("Database Failure in Sensor::resetDbCache : ") + error.what());
    }
}

ApiCallHandler::Handler Sensor::delegate(const std::string& path, const std::string& query)
{
    // The handler holds a shared pointer, so the sensor lives at least as long as the handler.
    // This needs a sensor that is already owned by a shared_ptr; otherwise shared_from_this
    // throws.
    if (path.empty())
        return [sensor = shared_from_this()](const client::Request& request, ApiCallHandler::ResponseBody& reply)
        { sensor->sensorInfo(request, reply); };

    std::smatch match;
    if (!std::regex_match(path, match, channelPathRegex()))
        throw std::out_of_range(noRouteText(path));
    // findChannel returns a shared pointer and has released the map's lock by the time the channel
    // searches its routes.
    const std::shared_ptr<Channel> channel = findChannel(match[1].str());
    if (!channel)
        return missingChannel();
    // An unknown route below an existing channel gets the same answer as an unknown channel. Only
    // std::out_of_range is translated; other exceptions pass to the caller.
    try
    {
        return channel->findRoute(match[2].str(), query);
    }
    catch (const std::out_of_range&)
    {
        return missingChannel();
    }
}

std::string Sensor::addChannel(const std::shared_ptr<Channel>& channel)
{
    std::lock_guard lock(lock_);
    // emplace leaves an existing entry untouched, so a duplicate name throws without replacing the
    // channel already held.
    if (!channels_.emplace(channel->name(), channel).second)
        throw std::runtime_error("Channel already exists.");
    return channel->name();
}

std::shared_ptr<Channel> Sensor::findChannel(const std::string& name)
{
    std::lock_guard lock(lock_);
    const auto found = channels_.find(name);
    return found == channels_.end() ? nullptr : found->second;
}

std::shared_ptr<Channel> Sensor::ensureChannel(const std::string& name)
{
    // Held across the search, the creation and the insertion, so two threads that ask for the same
    // new name get one channel.
    std::lock_guard lock(lock_);
    if (const auto found = channels_.find(name); found != channels_.end())
        return found->second;
    // The channel gets a weak reference to its sensor; the sensor already owns the channel through
    // the map, and strong references both ways would keep both alive forever.
    const std::shared_ptr<Channel> channel = DeviceRepo::instance().newChannel(name, weak_from_this());
    channels_.emplace(name, channel);
    return channel;
}

std::vector<std::shared_ptr<Channel>> Sensor::channelList()
{
    std::lock_guard lock(lock_);
    // A copy of the pointers, so callers can work on the channels without the lock. A channel
    // added afterwards is not in it.
    std::vector<std::shared_ptr<Channel>> list;
    list.reserve(channels_.size());
    for (const auto& [name, channel] : channels_)
        list.push_back(channel);
    return list;
}

void Sensor::loadChannelsFromDb()
{
    DeviceRepo& repository = DeviceRepo::instance();
    // Collected first, so that the statement is finalized and the database lock released before
    // any channel is built.
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
        std::lock_guard dbLock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT channel_id, name FROM channels WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            while (query.tryStep().hasRow())
            {
                const SqliteWrap::Row row = query.row();
                // Reading a NULL would throw NullValue, which is not a SqliteWrap::Error: it would
                // pass the handler below and end the whole load instead of skipping one row.
                if (row.isNull(0) || row.isNull(1))
                {
                    consoleError("A stored channel of " + name() + " is skipped: its id or name is NULL");
                    continue;
                }
                rows.emplace_back(row.getInt64(0), row.getString(1));
            }
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            repository.openFailure("Sensor::loadChannelsFromDb", error);
        }
    }
    // Each channel loads its streams before it joins the map: the sensor's lock is never held around a
    // channel's work.
    for (const auto& [channelId, channelName] : rows)
    {
        // One try per channel: a channel that fails to load, or whose name is already in the map,
        // is logged and the remaining ones still load.
        try
        {
            // weak_from_this is empty until a shared_ptr owns the sensor, so this method cannot do
            // its work from a constructor.
            const auto channel = std::make_shared<Channel>(channelId, channelName, weak_from_this());
            channel->initStreamsFromDB();
            addChannel(channel);
        }
        catch (const std::exception& error)
        {
            consoleError("The stored channel " + channelName + " of " + name() + " is not loaded: " + error.what());
        }
    }
}

void Sensor::writeXdr(Xdr& reply)
{
    reply.writeString(name());
    DeviceRepo& repository = DeviceRepo::instance();
    {
        std::lock_guard dbLock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query =
                repository.database().prepare("SELECT typeStr, labelStr, descriptionStr, type, communicationProtocol "
                                              "FROM sensors WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            // When the sensor has no row, step gives a row without data. Its columns count as
            // NULL, so the three texts are written empty.
            const SqliteWrap::Row row = query.step();
            reply.writeString(textOrEmpty(row, 0));
            reply.writeString(textOrEmpty(row, 1));
            reply.writeString(textOrEmpty(row, 2));
            // For other kinds the field is left out, not written as zero, so a reader must know
            // the sensor's kind to find the channel count. A wireless sensor with a NULL protocol
            // writes 0.
            if (!row.isNull(3) && row.getInt64(3) == DeviceRepo::wirelessSensorKind)
                reply.writeUint(row.isNull(4) ? 0u : static_cast<std::uint32_t>(row.getInt64(4)));
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Failed database operation: ") + error.what());
        }
    }
    // The count and the records come from the same copy, so they agree even if a channel is added
    // while the record is written.
    const std::vector<std::shared_ptr<Channel>> channels = channelList();
    reply.writeUint(static_cast<std::uint32_t>(channels.size()));
    for (const std::shared_ptr<Channel>& channel : channels)
        channel->writeXdr(reply);
}

void Sensor::closeStreams()
{
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->closeStreams();
}

void Sensor::sensorInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    DeviceRepo& repository = DeviceRepo::instance();
    switch (getHttpMethod(request.GetMethod()))
    {
    case HttpMethod::Get:
    {
        std::lock_guard dbLock(repository.dbLock());
        try
        {
            SqliteWrap::Statement query = repository.database().prepare(
                "SELECT typeStr, labelStr, descriptionStr FROM sensors WHERE sensor_id = ?;");
            query.bindInt64(1, id());
            const SqliteWrap::Row row = query.step();
            // The leading 1 is the version number that the POST branch reads and ignores.
            reply.writeUint(1u);
            reply.writeString(textOrEmpty(row, 0));
            reply.writeString(textOrEmpty(row, 1));
            reply.writeString(textOrEmpty(row, 2));
            query.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            exitWithError(std::string("Database Failure in Sensor::sensorInfo(GET) : ") + error.what());
        }
        return;
    }
    case HttpMethod::Post:
    {
        // The body is read to its end and its texts are checked before the database lock is taken,
        // so an exception from either leaves the row as it was.
        Xdr in(request);
        in.readUint();
        const std::string type = in.readString();
        const std::string label = in.readString();
        const std::string description = in.readString();
        in.readEnd();
        requireUtf8Name(type, "sensor type");
        requireUtf8Name(label, "sensor label");
        requireUtf8Name(description, "sensor description");
        std::lock_guard dbLock(repository.dbLock());
        try
        {
            SqliteWrap::Statement update = repository.database().prepare(
                "UPDATE sensors SET typeStr = ?, labelStr = ?, descriptionStr = ? WHERE sensor_id = ?;");
            update.bindText(1, type).bindText(2, label).bindText(3, description).bindInt64(4, id()).exec();
            update.finalize();
        }
        catch (const SqliteWrap::Error& error)
        {
            // Comes first, so that a refusal thrown here replaces the exitWithError below.
            StorageFaults::refuseIfStoringStops(error, "the information of " + name() + " was not stored");
            exitWithError(std::string("Database Failure in Sensor::sensorInfo(POST) : ") + error.what());
        }
        return;
    }
    default:
        throw ApiCallHandler::Error_HttpMethodNotAllowed(request.GetMethod());
    }
}

} // namespace Quennix
