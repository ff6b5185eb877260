#include "Backend/wireless/WirelessSensor.h"

#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"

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

void WirelessSensor::addSweep(const vexa::DataSweep& sweep, const std::string& baseStationName, std::uint32_t frequency,
                              const std::string& parentDeviceSerial)
{
    DeviceRepo::instance().activityStore().addActiveSensorEvent(
        baseStationName, name(), static_cast<std::int32_t>(frequency), parentDeviceSerial);
    const SampleRate rate(sweep.sampleRate(), SampleRate::standard);
    for (const vexa::WirelessDataPoint& point : sweep.data())
    {
        // Stored as doubles when the node sends them, else in the stream's general format.
        const std::uint16_t format = point.storedAs() == vexa::valueType_double ? 2 : 1;
        ensureChannel("ch" + std::to_string(point.channelId()))
            ->addDataPoint(sweep.timestamp(), rate, point, format, sweep.calApplied());
    }
}

} // namespace Quennix
