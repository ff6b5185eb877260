/*
 * Collects device and data events, together with lasting device conditions, in separately locked
 * lists and turns them into one XDR reply on request. The add methods file an event in a map, set
 * or queue, and that container decides whether a repeat replaces the earlier entry, is ignored or
 * is kept as well. writeXdr copies the lists under their locks, writes from the copies with the
 * locks released, and then removes the copied events. Since forgetSensor and clear may run between
 * copying and removal, the drain helpers accept that an entry has already gone.
 */
#include "Backend/repository/ActivityStore.h"

#include "Backend/Console.h"
#include "Backend/storage/Stream.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Quennix
{

// Throws for a type that has no name, which is how writeStreamKey comes to fail and writeItems to
// drop the entry.
std::string streamTypeName(std::uint16_t type)
{
    return Stream::typeName(type);
}

namespace
{

// Folds the fields into one seed from left to right, each step mixing into the result of the one
// before, so the order of the arguments counts. Equal fields in the same order give the same hash,
// which is what the unordered sets need.
template <class... Fields> std::size_t combinedHash(const Fields&... fields)
{
    std::size_t seed = 0;
    (boost::hash_combine(seed, fields), ...);
    return seed;
}

} // namespace

// Covers the three fields the equality compares, so a time series and a matrix of one channel are
// separate entries of a set.
std::size_t StreamKeyHash::operator()(const StreamKey& key) const
{
    return combinedHash(key.sensorName, key.channelName, key.type);
}

// Must use no field that the event's equality ignores. Were commProtocol hashed as well, two
// events that compare equal could land in different buckets and both stay in the set.
std::size_t NodeDiscoveryHash::operator()(const NodeDiscoveryEvent& event) const
{
    return combinedHash(event.sensorName, event.baseStationName, event.frequency);
}

std::size_t ActiveChannelHash::operator()(const ActiveChannel& channel) const
{
    return combinedHash(channel.sensorName, channel.channelName);
}

namespace
{

using Lock = std::lock_guard<std::recursive_mutex>;

// The page's size field is 32 bits wide; a larger recording shows as the largest size it can hold.
constexpr std::uint64_t largestFileSize = std::numeric_limits<std::uint32_t>::max();

// The flag has to match the list being written: XDR data carry no field names, so a parent too
// many or too few would shift all that follows for the reader.
void writeDescriptor(Xdr& out, const std::string& name, const DeviceDescriptor& d, bool withParent)
{
    out.writeString(name);
    out.writeString(d.type);
    out.writeString(d.label);
    out.writeString(d.description);
    if (withParent)
        out.writeString(d.parentDeviceId);
}

// The type goes out as its name and is looked up last, so an unknown type throws after two strings
// were already written. The caller must therefore write into a buffer it can throw away.
void writeStreamKey(Xdr& out, const StreamKey& key)
{
    out.writeString(key.sensorName);
    out.writeString(key.channelName);
    out.writeString(streamTypeName(key.type));
}

void writeCount(Xdr& out, std::size_t count)
{
    out.writeRaw32(static_cast<std::uint32_t>(count));
}

// A copy of what a list holds, taken under its lock: what a reply writes and then drains.
template <class Guarded> auto snapshot(Guarded& list)
{
    // The returned copy is complete before the lock is released, so it shows the list at a single
    // moment.
    Lock lock(list.lock);
    return list.items;
}

// Writes a list's copy. An entry that cannot be written (a negative number, an unknown stream type) is left out
// and logged; it is drained with the others, so it cannot make every later reply fail.
template <class Items, class WriteEntry>
void writeItems(const Items& items, Xdr& out, const char* listName, WriteEntry&& writeEntry)
{
    // The count stands before the entries but is known only after each was tried, so the entries
    // are gathered apart. Of three entries with one failing, the reply gets the count 2 and then
    // two entries.
    Xdr entries;
    std::size_t count = 0;
    for (const auto& entry : items)
    {
        // A buffer for each entry keeps the first half of a failed one out of the reply.
        Xdr one;
        try
        {
            writeEntry(one, entry);
        }
        catch (const std::exception& error)
        {
            consoleError(std::string("Activity entry of ") + listName + " dropped: " + error.what());
            continue;
        }
        entries.insert(entries.end(), one.begin(), one.end());
        ++count;
    }
    writeCount(out, count);
    out.insert(out.end(), entries.begin(), entries.end());
}

// For lists that need no common copying order: copies and writes in one go, and returns the copy,
// dropped entries included, so that the caller can drain exactly that.
template <class Guarded, class WriteEntry>
auto writeList(Guarded& list, Xdr& out, const char* listName, WriteEntry&& writeEntry)
{
    auto items = snapshot(list);
    writeItems(items, out, listName, writeEntry);
    return items;
}

// Removes from a keyed map the entries written, unless they changed since.
template <class Guarded, class Snapshot> void drainMap(Guarded& list, const Snapshot& written)
{
    Lock lock(list.lock);
    for (const auto& [key, value] : written)
    {
        auto found = list.items.find(key);
        // A device announced again with another descriptor after the copy was taken has a
        // different value under the same key. It stays and goes out with the next reply.
        if (found != list.items.end() && found->second == value)
            list.items.erase(found);
    }
}

// Needs no comparison of values, since the key is the whole entry. An equal key added after the
// copy left the set unchanged, so it counts as reported and goes too.
template <class Guarded, class Snapshot> void drainSet(Guarded& list, const Snapshot& written)
{
    Lock lock(list.lock);
    for (const auto& key : written)
        list.items.erase(key);
}

// Queues lose the entries written from their front; later ones were appended behind them.
template <class Guarded, class Snapshot> void drainQueue(Guarded& list, const Snapshot& written)
{
    Lock lock(list.lock);
    for (const auto& entry : written)
    {
        // The front differs when forgetSensor or clear removed entries after the copy. With A and
        // B written and A forgotten meanwhile, the front is B, the loop stops at A, and B is
        // reported once more instead of an unreported entry being lost.
        if (list.items.empty() || !(list.items.front() == entry))
            break;
        list.items.pop_front();
    }
}

// Inserts or overwrites one keyed entry.
template <class Guarded, class Value> void put(Guarded& list, const std::string& key, const Value& value)
{
    Lock lock(list.lock);
    list.items[key] = value;
}

// A key that is not there is no error, so a condition may be switched off repeatedly.
template <class Guarded> void erase(Guarded& list, const std::string& key)
{
    Lock lock(list.lock);
    list.items.erase(key);
}

template <class Guarded> void emptyList(Guarded& list)
{
    Lock lock(list.lock);
    list.items.clear();
}

} // namespace

// The name is the key: a second announcement before the next reply replaces the descriptor and
// does not add an entry.
void ActivityStore::addBaseStationEvent(const std::string& name, const DeviceDescriptor& descriptor)
{
    put(newBaseStations_, name, descriptor);
}

void ActivityStore::addWirelessSensorEvent(const std::string& name, const DeviceDescriptor& descriptor)
{
    put(newWirelessSensors_, name, descriptor);
}

// The parent is kept in the record but not written for this list. It still counts when drainMap
// compares, so a changed parent alone causes another report.
void ActivityStore::addInertialSensorEvent(const std::string& name, const DeviceDescriptor& descriptor)
{
    put(newInertialSensors_, name, descriptor);
}

void ActivityStore::addDisplacementSensorEvent(const std::string& name, const DeviceDescriptor& descriptor)
{
    put(newDisplacementSensors_, name, descriptor);
}

void ActivityStore::addRTKNodeEvent(const std::string& name, const DeviceDescriptor& descriptor)
{
    put(newRTKDevices_, name, descriptor);
}

// Channels are queued without a check for repeats and keep their order of arrival; the same
// descriptor added twice is reported twice.
void ActivityStore::addChannelEvent(const DeviceDescriptor& descriptor)
{
    Lock lock(newChannels_.lock);
    newChannels_.items.push_back(descriptor);
}

void ActivityStore::addStreamEvent(const StreamKey& key)
{
    Lock lock(newStreams_.lock);
    newStreams_.items.insert(key);
}

// An event equal in sensor, base station and frequency is ignored while the earlier one waits,
// even if its protocol or parent differs. The waiting event keeps its first values until a reply
// drains it.
void ActivityStore::addNodeEvent(const NodeDiscoveryEvent& event)
{
    Lock lock(nodeDiscoveries_.lock);
    nodeDiscoveries_.items.insert(event);
}

void ActivityStore::addActiveSensorEvent(const std::string& baseStationName, const std::string& sensorName,
                                         std::int32_t frequency, const std::string& parentDeviceId)
{
    Lock lock(activeSensors_.lock);
    // The key joins both names, as in "base1-node5", so one sensor heard by two base stations has
    // two entries. isSensorActive must build its key in the same way.
    activeSensors_.items.try_emplace(baseStationName + "-" + sensorName,
                                     ActiveSensorRecord{sensorName, baseStationName, frequency, parentDeviceId});
}

// Called for each data point a channel processes; the set reduces the calls between two replies to
// one entry per channel.
void ActivityStore::addActiveChannelEvent(const std::string& sensorName, const std::string& channelName)
{
    Lock lock(activeChannels_.lock);
    activeChannels_.items.insert(ActiveChannel{sensorName, channelName});
}

// Nothing is merged here: a connection followed by a loss before the next reply gives two entries,
// in that order, so the last one shows the present state.
void ActivityStore::addConnectionEvent(const ConnectionEvent& event)
{
    Lock lock(connectionEvents_.lock);
    connectionEvents_.items.push_back(event);
}

void ActivityStore::addPartitionEvent(const StreamKey& key)
{
    Lock lock(firstDataEvents_.lock);
    firstDataEvents_.items.insert(key);
}

// Repeated low reports keep the first record, whose flag is 1. A report that is not low removes
// the record, so an entry in the list itself means a low battery.
void ActivityStore::setLowBattery(const std::string& sensorName, const std::string& baseStationName,
                                  const std::string& parentDeviceId, bool low)
{
    Lock lock(lowBatterySensors_.lock);
    std::string key = baseStationName + "-" + sensorName;
    if (low)
        lowBatterySensors_.items.try_emplace(key, LowBatteryRecord{sensorName, baseStationName, 1, parentDeviceId});
    else
        lowBatterySensors_.items.erase(key);
}

void ActivityStore::setRecordingBinaryInfo(const std::string& deviceName, const std::string& parentDeviceId,
                                           bool recording, bool paused, std::uint64_t fileSize, std::uint32_t writeRate,
                                           const std::string& filename)
{
    // Each call while recording replaces the whole record, which keeps file size, rate and pause
    // state current. When recording ends the entry is removed, so the page learns of the end by
    // its absence from the next reply.
    if (recording)
        put(recordingBinarySensors_, deviceName,
            RecordingBinaryRecord{deviceName, recording, paused, filename, fileSize, writeRate, parentDeviceId});
    else
        erase(recordingBinarySensors_, deviceName);
}

void ActivityStore::setStreamingRTKCorrectionsInfo(const std::string& deviceName, const std::string& parentDeviceId,
                                                   bool enabled, bool connected, bool paused, float lastDataReceived,
                                                   const std::string& status)
{
    // The record exists only while corrections are enabled. A lost connection or a pause keeps it,
    // with the flags changed, and only disabling removes it.
    if (enabled)
        put(streamingRTKCorrectionsSensors_, deviceName,
            RTKCorrectionsRecord{deviceName, parentDeviceId, enabled, connected, paused, lastDataReceived, status});
    else
        erase(streamingRTKCorrectionsSensors_, deviceName);
}

// Answers for the time since the last drain: writeXdr removes the entries it reported, so a sensor
// counts as active again only after another addActiveSensorEvent.
bool ActivityStore::isSensorActive(const std::string& baseStationName, const std::string& sensorName)
{
    Lock lock(activeSensors_.lock);
    return activeSensors_.items.count(baseStationName + "-" + sensorName) != 0;
}

// The order of the lists is part of the format, since the names passed along serve the log alone.
// A list moved or added here needs the same change where the reply is read.
void ActivityStore::writeXdr(ApiCallHandler::ResponseBody& reply)
{
    Xdr out;
    // Makes the entry writer for the device maps, whose entries are pairs of name and descriptor;
    // the inner function keeps its own copy of the flag.
    auto descriptors = [](bool withParent) {
        return [withParent](Xdr& to, const auto& entry) { writeDescriptor(to, entry.first, entry.second, withParent); };
    };
    auto streamKeys = [](Xdr& to, const StreamKey& key) { writeStreamKey(to, key); };

    // Copied from the last made to the first: a device comes before its channels, a channel before its streams
    // and a stream before its first data, and the page drops an entry whose owner it does not know yet. Copied
    // in this order, an entry of the reply finds its owner in it or in an earlier one, whatever is added meanwhile.
    auto firstData = snapshot(firstDataEvents_);
    // Suppose a channel and its stream are added right after this copy. The channel is still
    // caught by the next one and goes out now, and the stream follows in the next reply. With the
    // copies swapped, the stream could go out before its channel.
    auto streams = snapshot(newStreams_);
    auto channels = snapshot(newChannels_);
    auto rtkDevices = snapshot(newRTKDevices_);
    auto displacementSensors = snapshot(newDisplacementSensors_);
    auto inertialSensors = snapshot(newInertialSensors_);
    auto wirelessSensors = snapshot(newWirelessSensors_);
    auto baseStations = snapshot(newBaseStations_);
    // Written in the reverse of the copying order, so that owners also stand before what they own
    // within the reply.
    writeItems(baseStations, out, "newBaseStations", descriptors(true));
    writeItems(wirelessSensors, out, "newWirelessSensors", descriptors(true));
    writeItems(inertialSensors, out, "newInertialSensors", descriptors(false));
    writeItems(displacementSensors, out, "newDisplacementSensors", descriptors(false));
    writeItems(rtkDevices, out, "newRTKDevices", descriptors(false));
    // A channel's record holds {channel name, sensor name, label, description}; the sensor goes first.
    writeItems(channels, out, "newChannels",
               [](Xdr& to, const DeviceDescriptor& channel)
               {
                   to.writeString(channel.label);
                   to.writeString(channel.type);
                   to.writeString(channel.description);
                   to.writeString(channel.parentDeviceId);
               });
    writeItems(streams, out, "newStreams", streamKeys);
    // From here on most lists are copied at the moment they are written. Their copies are kept in
    // variables because the draining below needs them.
    auto discoveries = writeList(nodeDiscoveries_, out, "nodeDiscoveries",
                                 [](Xdr& to, const NodeDiscoveryEvent& event)
                                 {
                                     to.writeString(event.sensorName);
                                     to.writeString(event.baseStationName);
                                     to.writeUint(event.frequency);
                                     to.writeUint(event.commProtocol);
                                     to.writeString(event.parentDeviceId);
                                 });
    auto activeSensors = writeList(activeSensors_, out, "activeSensors",
                                   [](Xdr& to, const auto& entry)
                                   {
                                       const ActiveSensorRecord& record = entry.second;
                                       to.writeString(record.sensorName);
                                       to.writeString(record.baseStationName);
                                       to.writeUint(record.frequency);
                                       to.writeString(record.parentDeviceId);
                                   });
    auto activeChannels = writeList(activeChannels_, out, "activeChannels",
                                    [](Xdr& to, const ActiveChannel& channel)
                                    {
                                        to.writeString(channel.sensorName);
                                        to.writeString(channel.channelName);
                                    });
    auto connections = writeList(connectionEvents_, out, "connectionEvents",
                                 [](Xdr& to, const ConnectionEvent& event)
                                 {
                                     to.writeRaw32(event.type);
                                     to.writeString(event.name);
                                     to.writeString(event.parentDeviceId);
                                     to.writeRaw32(static_cast<std::uint32_t>(event.connected ? 1 : 0));
                                     to.writeUint(event.frequency);
                                 });
    // Copied before all the others but written in its fixed place as the twelfth list.
    writeItems(firstData, out, "firstDataEvents", streamKeys);
    // The copies returned for this list and the two after it are not kept: these are conditions,
    // which nothing drains, so they appear again in the next reply.
    writeList(lowBatterySensors_, out, "lowBatterySensors",
              [](Xdr& to, const auto& entry)
              {
                  const LowBatteryRecord& record = entry.second;
                  to.writeString(record.sensorName);
                  to.writeString(record.baseStationName);
                  // The step through eight bits keeps the low byte, so the value written lies
                  // between 0 and 255 and cannot be refused as negative; the flag 1 stays 1.
                  to.writeUint(static_cast<std::int32_t>(static_cast<std::uint8_t>(record.batteryFlag)));
                  to.writeString(record.parentDeviceId);
              });
    writeList(recordingBinarySensors_, out, "recordingBinarySensors",
              [](Xdr& to, const auto& entry)
              {
                  const RecordingBinaryRecord& record = entry.second;
                  to.writeString(record.deviceName);
                  to.writeBool(record.recording);
                  to.writeBool(record.paused);
                  to.writeString(record.filename);
                  // A recording of 5,000,000,000 bytes is written as 4,294,967,295; smaller sizes
                  // pass unchanged.
                  to.writeUint64(std::min(record.fileSize, largestFileSize));
                  to.writeRaw32(record.writeRate);
                  to.writeString(record.parentDeviceId);
              });
    writeList(streamingRTKCorrectionsSensors_, out, "streamingRTKCorrectionsSensors",
              [](Xdr& to, const auto& entry)
              {
                  const RTKCorrectionsRecord& record = entry.second;
                  to.writeString(record.deviceName);
                  to.writeString(record.parentDeviceId);
                  to.writeBool(record.enabled);
                  to.writeBool(record.connected);
                  to.writeBool(record.paused);
                  to.writeRaw32(record.lastDataReceived);
                  to.writeString(record.status);
              });

    // Everything was written: only now do the events leave their lists.
    drainMap(newBaseStations_, baseStations);
    drainMap(newWirelessSensors_, wirelessSensors);
    drainMap(newInertialSensors_, inertialSensors);
    drainMap(newDisplacementSensors_, displacementSensors);
    drainMap(newRTKDevices_, rtkDevices);
    drainQueue(newChannels_, channels);
    drainSet(newStreams_, streams);
    drainSet(nodeDiscoveries_, discoveries);
    // addActiveSensorEvent does not overwrite a waiting record, so the comparison normally holds
    // and the sensor can be entered afresh for the next reply.
    drainMap(activeSensors_, activeSensors);
    drainSet(activeChannels_, activeChannels);
    drainQueue(connectionEvents_, connections);
    drainSet(firstDataEvents_, firstData);
    // The reply is not touched before this point, so a failure while writing leaves it as the
    // caller passed it.
    reply.insert(reply.end(), out.begin(), out.end());
}

// Compares full names, and takes one list's lock at a time. Discoveries, activity of the sensor
// itself, connection events and the lasting conditions are left as they are.
void ActivityStore::forgetSensor(const std::string& sensorName)
{
    const auto forget = [&](auto& list, auto ofSensor)
    {
        Lock lock(list.lock);
        // std::erase_if serves the queue and the sets alike, so one helper covers the lists that
        // have to be searched entry by entry.
        std::erase_if(list.items, ofSensor);
    };
    // These maps are keyed by the sensor's name, so a lookup replaces the search.
    for (Guarded<DescriptorMap>* announced : {&newInertialSensors_, &newDisplacementSensors_, &newRTKDevices_})
    {
        Lock lock(announced->lock);
        announced->items.erase(sensorName);
    }
    // A channel's record names its sensor in its label.
    forget(newChannels_, [&](const DeviceDescriptor& channel) { return channel.label == sensorName; });
    forget(newStreams_, [&](const StreamKey& key) { return key.sensorName == sensorName; });
    forget(activeChannels_, [&](const ActiveChannel& channel) { return channel.sensorName == sensorName; });
    forget(firstDataEvents_, [&](const StreamKey& key) { return key.sensorName == sensorName; });
}

// The lists are emptied one after another, not as one step: an event added meanwhile can remain in
// a list already passed. Callers that need an empty store must stop the adders first.
void ActivityStore::clear()
{
    emptyList(newBaseStations_);
    emptyList(newWirelessSensors_);
    emptyList(newInertialSensors_);
    emptyList(newDisplacementSensors_);
    emptyList(newRTKDevices_);
    emptyList(newChannels_);
    emptyList(newStreams_);
    emptyList(nodeDiscoveries_);
    emptyList(activeSensors_);
    emptyList(activeChannels_);
    emptyList(connectionEvents_);
    emptyList(firstDataEvents_);
    emptyList(lowBatterySensors_);
    emptyList(recordingBinarySensors_);
}

} // namespace Quennix
