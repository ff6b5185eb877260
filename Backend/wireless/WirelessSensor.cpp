#include "Backend/wireless/WirelessSensor.h"

#include "Backend/repository/Channel.h"

namespace Quennix
{

void WirelessSensor::resetDbCache()
{
    Sensor::resetDbCache();
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->resetDbCache();
}

void WirelessSensor::pushLiveData()
{
    for (const std::shared_ptr<Channel>& channel : channelList())
        channel->pushLiveData();
}

} // namespace Quennix
