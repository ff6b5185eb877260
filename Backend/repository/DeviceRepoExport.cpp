// The repository's CSV export route and the stream look-up it uses.
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/repository/Sensor.h"
#include "Backend/wireless/WirelessSensor.h"

namespace Quennix
{

// Turns a sensor name, a channel name and a stream type into one stream, and passes the CSV export
// on after checkInitialized(). The sensor is sought as wireless, inertial, displacement and last
// as RTK device, so an unknown name ends in findRTKNode's Error_MissingSensor.
std::shared_ptr<Stream> DeviceRepo::findStream(const std::string& sensorName, const std::string& channelName,
                                               std::uint16_t type)
{
    std::shared_ptr<Sensor> sensor;
    if (hasWirelessSensor(sensorName))
        sensor = findWirelessSensor(sensorName);
    else if (hasInertialSensor(sensorName))
        sensor = findInertialSensor(sensorName);
    else if (hasDisplacementSensor(sensorName))
        sensor = findDisplacementSensor(sensorName);
    else
        sensor = findRTKNode(sensorName);
    const std::shared_ptr<Channel> channel = sensor->findChannel(channelName);
    std::shared_ptr<Stream> stream = channel ? channel->findStream(type) : nullptr;
    // An unknown channel has already given a null stream, so it ends in the same std::out_of_range
    // as an unknown type.
    if (!stream)
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return stream;
}

void DeviceRepo::exportCSV(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    checkInitialized();
    csvExport_.handle(request, body);
}

} // namespace Quennix
