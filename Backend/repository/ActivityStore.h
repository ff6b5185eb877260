// The activity store: what happened in the repository and on the devices since the page last asked (new
// devices, channels and streams, node discoveries, activity, connection changes, first data), and three
// device conditions that last (low battery, binary recording, RTK corrections). The page polls it through
// the activity route every 2 s; one reply carries fifteen XDR lists.
//
// Each collection has its own recursive mutex; adders take only their own, and no two are held at once.
// A reply is written into a scratch buffer first and the event lists are drained only when all of it was
// written, removing exactly the entries written, so a failing reply loses no event. An entry that cannot be
// written (a negative number, an unknown stream type) is logged and dropped instead of failing every reply.
#pragma once

#include "Backend/ApiCallHandler.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Quennix
{

// A new device: {type, label, description, parentDeviceId}. A new channel uses the same record as
// {channel name, sensor name, label, description}.
struct DeviceDescriptor
{
    std::string type;
    std::string label;
    std::string description;
    std::string parentDeviceId;
    bool operator==(const DeviceDescriptor&) const = default;
};

struct StreamKey
{
    std::string sensorName;
    std::string channelName;
    std::uint16_t type = 0; // 0 time series, 1 histogram, 2 matrix
    bool operator==(const StreamKey&) const = default;
};

struct NodeDiscoveryEvent
{
    std::string sensorName;
    std::string baseStationName;
    std::int32_t frequency = 0;
    std::int32_t commProtocol = 0;
    std::string parentDeviceId;
    // Identity is the sensor, the base station and the frequency.
    bool operator==(const NodeDiscoveryEvent& other) const
    {
        return sensorName == other.sensorName && baseStationName == other.baseStationName &&
               frequency == other.frequency;
    }
};

struct ActiveSensorRecord
{
    std::string sensorName;
    std::string baseStationName;
    std::int32_t frequency = 0;
    std::string parentDeviceId;
    bool operator==(const ActiveSensorRecord&) const = default;
};

struct ActiveChannel
{
    std::string sensorName;
    std::string channelName;
    bool operator==(const ActiveChannel&) const = default;
};

// Type 1 base station, 2 sensor.
struct ConnectionEvent
{
    std::uint32_t type = 0;
    std::string name;
    std::string parentDeviceId;
    bool connected = false;
    std::int32_t frequency = 0;
    bool operator==(const ConnectionEvent&) const = default;
};

struct LowBatteryRecord
{
    std::string sensorName;
    std::string baseStationName;
    std::int32_t batteryFlag = 0;
    std::string parentDeviceId;
};

struct RecordingBinaryRecord
{
    std::string deviceName;
    bool recording = false;
    bool paused = false;
    std::string filename;
    std::uint64_t fileSize = 0;
    std::uint32_t writeRate = 0;
    std::string parentDeviceId;
};

struct RTKCorrectionsRecord
{
    std::string deviceName;
    std::string parentDeviceId;
    bool enabled = false;
    bool connected = false;
    bool paused = false;
    float lastDataReceived = -1; // seconds since the last correction data; below 0 when none came yet
    std::string status;
};

// "timeseries", "histogram" or "matrix"; any other type throws std::runtime_error "undefined channel type".
std::string streamTypeName(std::uint16_t type);

struct StreamKeyHash
{
    std::size_t operator()(const StreamKey& key) const;
};
struct NodeDiscoveryHash
{
    std::size_t operator()(const NodeDiscoveryEvent& event) const;
};
struct ActiveChannelHash
{
    std::size_t operator()(const ActiveChannel& channel) const;
};

class ActivityStore
{
public:
    // Event lists: reported once.
    void addBaseStationEvent(const std::string& name, const DeviceDescriptor& descriptor);
    void addWirelessSensorEvent(const std::string& name, const DeviceDescriptor& descriptor);
    void addInertialSensorEvent(const std::string& name, const DeviceDescriptor& descriptor);
    void addDisplacementSensorEvent(const std::string& name, const DeviceDescriptor& descriptor);
    void addRTKNodeEvent(const std::string& name, const DeviceDescriptor& descriptor);
    void addChannelEvent(const DeviceDescriptor& descriptor);
    void addStreamEvent(const StreamKey& key);
    void addNodeEvent(const NodeDiscoveryEvent& event);
    // An existing baseStationName-sensorName entry keeps its first record.
    void addActiveSensorEvent(const std::string& baseStationName, const std::string& sensorName, std::int32_t frequency,
                              const std::string& parentDeviceId);
    void addActiveChannelEvent(const std::string& sensorName, const std::string& channelName);
    void addConnectionEvent(const ConnectionEvent& event);
    void addPartitionEvent(const StreamKey& key);

    // Conditions: repeated in every reply while they last.
    void setLowBattery(const std::string& sensorName, const std::string& baseStationName,
                       const std::string& parentDeviceId, bool low);
    void setRecordingBinaryInfo(const std::string& deviceName, const std::string& parentDeviceId, bool recording,
                                bool paused, std::uint64_t fileSize, std::uint32_t writeRate,
                                const std::string& filename);
    void setStreamingRTKCorrectionsInfo(const std::string& deviceName, const std::string& parentDeviceId, bool enabled,
                                        bool connected, bool paused, float lastDataReceived, const std::string& status);

    bool isSensorActive(const std::string& baseStationName, const std::string& sensorName);

    // Appends the fifteen lists to the reply and drains what it wrote of lists 1 to 12.
    void writeXdr(ApiCallHandler::ResponseBody& reply);

    // Forgets what lists 3 to 7, 10 and 12 hold of a removed sensor: its announcement, which would list it again,
    // and its channels, streams and first data, which the page would find no sensor for.
    void forgetSensor(const std::string& sensorName);

    // Forgets lists 1 to 14 (shutdown); the RTK-correction states belong to devices that outlive it.
    void clear();

private:
    template <class Container> struct Guarded
    {
        std::recursive_mutex lock;
        Container items;
    };
    using DescriptorMap = std::unordered_map<std::string, DeviceDescriptor>;

    Guarded<DescriptorMap> newBaseStations_;
    Guarded<DescriptorMap> newWirelessSensors_;
    Guarded<DescriptorMap> newInertialSensors_;
    Guarded<DescriptorMap> newDisplacementSensors_;
    Guarded<DescriptorMap> newRTKDevices_;
    Guarded<std::deque<DeviceDescriptor>> newChannels_;
    Guarded<std::unordered_set<StreamKey, StreamKeyHash>> newStreams_;
    Guarded<std::unordered_set<NodeDiscoveryEvent, NodeDiscoveryHash>> nodeDiscoveries_;
    Guarded<std::unordered_map<std::string, ActiveSensorRecord>> activeSensors_;
    Guarded<std::unordered_set<ActiveChannel, ActiveChannelHash>> activeChannels_;
    Guarded<std::list<ConnectionEvent>> connectionEvents_;
    Guarded<std::unordered_set<StreamKey, StreamKeyHash>> firstDataEvents_;
    Guarded<std::map<std::string, LowBatteryRecord>> lowBatterySensors_;
    Guarded<std::unordered_map<std::string, RecordingBinaryRecord>> recordingBinarySensors_;
    Guarded<std::unordered_map<std::string, RTKCorrectionsRecord>> streamingRTKCorrectionsSensors_;
};

} // namespace Quennix
