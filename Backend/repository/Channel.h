// One measured channel of a sensor (a wireless node's "ch1", an inertial data field, a displacement
// value). It owns at most one stream of each kind (time series, histogram, matrix), decides from each
// incoming point which stream receives it, creates missing streams through the repository, derives a
// damage channel ("damage_" + name) from structural-health histograms, and resolves the API paths below
// it ("streams/<type name>/<rest>") to its streams. Its folder is <sensor folder>/channels/<name>.
//
// Intake, for each point (processDataPoint, on the device's data thread):
//   1. the channel counts as active in the activity store;
//   2. the value type picks the stream kind: numbers, timestamps and 64-bit values a time series,
//      vectors and matrices a matrix, structural health a histogram; anything else is dropped;
//   3. a missing stream is created: matrix and histogram plain; a time series plain, or, when the point
//      names the channels it was derived from (property 1), by its derivation (property 2): rms,
//      peak-to-peak and mean derived from the source channel's stream, velocity in inches per second,
//      crest factor unitless, code 5 in millimetres per second, anything else plain. A property that
//      cannot be read as such is logged and the stream is plain;
//   4. the stream stores the point;
//   5. a structural-health point also gives its damage figure, as a float, to the damage channel.
// The damage channel is created and fed after this channel's lock is released. The repository's
// synchronisation writes the streams' rows itself (it takes their list first: see DeviceRepo.h).
//
// Locks: `lock_` guards the stream map and the intake. Held while taking, in this order, a base channel's
// lock (a derived stream's source), the sensor's channel-map lock, the database lock, a stream's locks.
#pragma once

#include "Backend/ApiCallDelegator.h"
#include "Backend/repository/DbDevice.h"
#include "Backend/repository/Named.h"
#include "Backend/storage/SampleRate.h"
#include "Backend/storage/Stream.h"
#include "Backend/storage/ValidatedDataPoint.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Quennix
{

class Sensor;

class Channel : public DbDevice, public Named, public std::enable_shared_from_this<Channel>
{
public:
    // The name of the channel that holds a histogram channel's damage figures.
    static std::string damageChannelName(const std::string& channelName) { return "damage_" + channelName; }

    // Creates the folder; a name that is no folder name throws std::invalid_argument (after a log line).
    Channel(std::int64_t id, const std::string& name, const std::weak_ptr<Sensor>& sensor);

    // A point as the device library delivers it, without a validity flag.
    void addDataPoint(const vexa::Timestamp& time, const SampleRate& rate, const vexa::DataPoint& point,
                      std::uint16_t format, bool identityUnit);
    // The intake (see above). `format` is the storage format of the value, `identityUnit` whether it comes
    // in an identity unit; both go to the stream unchanged.
    void processDataPoint(const vexa::Timestamp& time, const SampleRate& rate, const ValidatedDataPoint& point,
                          std::uint16_t format, bool identityUnit);

    // Throws std::runtime_error "Stream already exists." for a type already held.
    void addStream(const std::shared_ptr<Stream>& stream);
    // The stream of the type, or null.
    std::shared_ptr<Stream> findStream(std::uint16_t type);
    // The stream of the type, created plain when missing: the source of another channel's derived stream.
    std::shared_ptr<Stream> ensurePlainStream(std::uint16_t type);
    // The streams in type order.
    std::vector<std::shared_ptr<Stream>> streamList();
    // Loads the channel's streams with their partitions, levels and units.
    void initStreamsFromDB();
    // The channel's record of the sensor list: name, two empty texts, the stream count and each
    // stream's record.
    void writeXdr(Xdr& reply);
    void pushLiveData();
    void closeStreams();
    // The streams keep nothing cached in the database: nothing to reset.
    void resetDbCache() {}

    // "streams/<timeseries|histogram|matrix>/<rest>": the stream's own route. A stream the channel lacks,
    // or one that has no route for the rest, answers 404-003 when the handler runs; another type name
    // throws std::runtime_error "undefined channel type"; any other path std::out_of_range.
    ApiCallHandler::Handler findRoute(const std::string& path, const std::string& query);

    std::shared_ptr<Sensor> sensor() const { return sensor_.lock(); }
    const std::string& sensorName() const { return sensorName_; }
    const boost::filesystem::path& folder() const { return folder_; }
    // What the channel's streams are given: its folder and names, the database, the activity store.
    StreamOwner streamOwner() const;

private:
    // The stream of `type` for the point, created when missing; null when this program cannot store
    // that kind (logged once per channel and kind).
    std::shared_ptr<Stream> streamFor(std::uint16_t type, const ValidatedDataPoint& point);
    std::shared_ptr<Stream> createTimeseriesStream(const ValidatedDataPoint& point);

    const std::weak_ptr<Sensor> sensor_;
    const std::string sensorName_;
    const boost::filesystem::path folder_;
    std::recursive_mutex lock_;
    std::map<std::uint16_t, std::shared_ptr<Stream>> streams_;
    std::set<std::uint16_t> unstoredKindsLogged_;
};

} // namespace Quennix
