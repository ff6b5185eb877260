// Base of every backend object that measures: wireless sensor nodes, inertial and RTK devices and
// displacement sensors. It owns the sensor's channels by name and its data folder
// <repository>/sensors/<name>, reads and writes the descriptive columns of its sensors row, writes its
// record of the repository's sensor list, loads its channels at start-up, answers the sensor-information
// route (the sensor's own path) and routes "channels/<name>/..." to its channels.
//
// Channels are only added, never removed. The channel map's lock is a leaf towards the channels: the
// sensor copies what it needs under it and calls into a channel only after releasing it, because a
// channel takes this lock while it holds its own (adding a damage or base channel).
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/repository/DbDevice.h"
#include "Backend/repository/Named.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quennix
{

class Channel;

class Sensor : public DbDevice, public Named, public ApiCallDelegator, public std::enable_shared_from_this<Sensor>
{
public:
    // Creates the folder; a name that is no folder name throws std::invalid_argument (after a log line).
    Sensor(std::int64_t id, const std::string& name);

    // Marks the device information stored in the sensors row as stale.
    virtual void resetDbCache();
    // Pushes what is new to the page; the repository's UI-update thread calls it every round.
    virtual void pushLiveData() = 0;
    // The sensor's own path ("^$") and "channels/<name>/<rest>"; anything else throws std::out_of_range.
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // Throws std::runtime_error "Channel already exists." for a name already held; returns the name.
    std::string addChannel(const std::shared_ptr<Channel>& channel);
    // The channel of that name, or null.
    std::shared_ptr<Channel> findChannel(const std::string& name);
    // The channel of that name, created (with its row) when missing.
    std::shared_ptr<Channel> ensureChannel(const std::string& name);
    // The channels in name order.
    std::vector<std::shared_ptr<Channel>> channelList();
    // Loads the channels stored for this sensor, each with its streams.
    void loadChannelsFromDb();
    // The sensor's record of the sensor list: name, type, label, description, (wireless sensors: the
    // communication protocol), the channel count and each channel's record.
    void writeXdr(Xdr& reply);
    // Stops every stream's level writers and flushes its files.
    void closeStreams();

    // The folder that holds the channels' folders.
    const boost::filesystem::path& folder() const { return folder_; }

    // "^$": GET {uint 1, string type, string label, string description}; POST the same, the version ignored.
    void sensorInfo(const client::Request& request, ApiCallHandler::ResponseBody& reply);

private:
    const boost::filesystem::path folder_;
    std::recursive_mutex lock_;
    std::map<std::string, std::shared_ptr<Channel>> channels_;
};

} // namespace Quennix
