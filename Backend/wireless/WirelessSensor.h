// The repository's object for one wireless sensor node, reached through a base station: its sensors row
// (named after its node address), its channels and their streams. Its data arrive through the base
// station that hears it.
#pragma once

#include "Backend/repository/Sensor.h"

#include <cstdint>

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

private:
    const std::uint32_t nodeAddress_;
};

} // namespace Quennix
