// The repository's object for one wireless sensor node, reached through a base station: its sensors row
// (named after its node address), its channels and their streams. Its data arrive through the base
// station that hears it; the device library's node follows the base station that heard it last.
#pragma once

#include "Backend/repository/Sensor.h"
#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/WirelessNode.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace Quennix
{

class WirelessSensor : public Sensor
{
public:
    WirelessSensor(std::int64_t id, const std::string& name, std::uint32_t nodeAddress)
        : Sensor(id, name), nodeAddress_(nodeAddress)
    {
    }

    std::uint32_t nodeAddress() const { return nodeAddress_; }

    // The stored device information and every channel's cached state become stale.
    void resetDbCache() override;
    void pushLiveData() override;
    // The node's channels with their streams.
    void initChannelsFromDB() { loadChannelsFromDb(); }

    // Guards the device library's node: held by a base station's collect-data thread around each sweep
    // and around moving the node to the base station that heard it.
    std::recursive_mutex& nodeLock() { return nodeLock_; }
    // The device library's node, once a base station heard it; under nodeLock().
    std::optional<vexa::WirelessNode>& vexaNode() { return node_; }

    // A live sweep heard by the base station: each channel value to its channel "ch" + the channel's
    // number. Under nodeLock(), on the base station's collect-data thread.
    void addSweep(const vexa::DataSweep& sweep, const std::string& baseStationName, std::uint32_t frequency,
                  const std::string& parentDeviceSerial);

private:
    const std::uint32_t nodeAddress_;
    std::recursive_mutex nodeLock_;
    std::optional<vexa::WirelessNode> node_;
};

} // namespace Quennix
