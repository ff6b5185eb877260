// The repository's own routes below "devices/local/": initialisation, the device lists, adding a
// wireless node and the removals.
#include "Backend/repository/DeviceRepo.h"

#include "Backend/RequestParams.h"
#include "Backend/inertial/DisplacementSensor.h"
#include "Backend/inertial/InertialSensor.h"
#include "Backend/inertial/RTKNode.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/wireless/WirelessNode.h"

namespace Quennix
{

namespace
{

// Answers the repository's own routes: a table binds path patterns to member functions, and
// handlers read their parameters from the request body and write lists as a version, counts and
// entries. Adding a node and both lists call checkInitialized() first. Removals skip that check
// but ask whether a firmware upgrade runs before they touch the device. Each sensor map is read
// under its own lock, which is held from the count to the last entry.
constexpr std::uint32_t baseStationListVersion = 1;
constexpr std::uint32_t sensorListVersion = 2;

// Each list under its own map's lock, in the map's order.
template <class Map> void writeSensors(std::recursive_mutex& lock, const Map& map, ApiCallHandler::ResponseBody& body)
{
    // One hold covers the count and the loop; otherwise a device added or removed in between would
    // make the count differ from the entries that follow.
    std::lock_guard guard(lock);
    body.writeUint(static_cast<std::uint32_t>(map.size()));
    for (const auto& [name, sensor] : map)
        sensor->writeXdr(body);
}

} // namespace

// The handlers keep this as a plain pointer, so the table must not be used after the repository is
// gone.
RouteTable DeviceRepo::buildLocalRoutes()
{
    using Member = void (DeviceRepo::*)(const client::Request&, ApiCallHandler::ResponseBody&);
    const auto bind = [this](Member member)
    {
        return [this, member](const client::Request& request, ApiCallHandler::ResponseBody& body)
        { (this->*member)(request, body); };
    };
    // A removal: POST {string name}, no init check; refused while the device's firmware is upgraded.
    const auto removal = [this](bool (DeviceRepo::*remove)(const std::string&))
    {
        // The member pointer is captured by value because it is a parameter of the outer lambda
        // and ends with that call.
        return [this, remove](const client::Request& request, ApiCallHandler::ResponseBody&)
        {
            Xdr in = readableBody(request, HttpMethod::Post);
            const std::string name = in.readString();
            in.readEnd();
            refuseDuringFirmwareUpgrade("hide it", name);
            (this->*remove)(name);
        };
    };
    return RouteTable{
        {"^addNode$", bind(&DeviceRepo::addNodeRoute)},
        {"^exportCSV$", bind(&DeviceRepo::exportCSV)},
        {"^basestations/$", bind(&DeviceRepo::baseStationListRoute)},
        {"^sensors/$", bind(&DeviceRepo::sensorListRoute)},
        {"^init$", bind(&DeviceRepo::initRoute)},
        {"^removeBaseStation$", removal(&DeviceRepo::removeBaseStation)},
        {"^removeInertialSensor$", removal(&DeviceRepo::removeInertialSensor)},
        {"^removeDisplacementSensor$", removal(&DeviceRepo::removeDisplacementSensor)},
        {"^removeRTKNode$", removal(&DeviceRepo::removeRTKNode)},
    };
}

// Looks through base stations, inertial sensors and RTK devices for a running upgrade and throws a
// conflict that names the first one found. An empty only means any device: with an upgrade on B,
// only = "A" passes, while only = "" or "B" is refused.
void DeviceRepo::refuseDuringFirmwareUpgrade(const std::string& action, const std::string& only)
{
    std::string upgraded;
    const auto check = [&](const auto& map, auto runs)
    {
        // The inertial and RTK maps arrive as copies, so their devices are asked without the map
        // lock. Once upgraded is set, runs() is not called again.
        for (const auto& [name, device] : map)
            if (upgraded.empty() && (only.empty() || name == only) && runs(*device))
                upgraded = name;
    };
    check(copyBaseStations(), [](BaseStation& baseStation) { return baseStation.activitySlot().runsFirmwareUpgrade(); });
    check(copyInertialSensors(), [](InertialSensor& sensor) { return sensor.firmwareUpgradeRuns(); });
    check(copyRTKNodes(), [](RTKNode& node) { return node.firmwareUpgradeRuns(); });
    if (!upgraded.empty())
        throw ApiCallHandler::_Error_Conflict("A firmware upgrade of " + upgraded + " is running. Wait for it to end " +
                                              "before you " + action +
                                              ": an upgrade cut short can leave the device without firmware.");
}

void DeviceRepo::addNodeRoute(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    checkInitialized();
    Xdr in = readableBody(request, HttpMethod::Post);
    const std::uint32_t address = in.readUint();
    const std::uint32_t protocol = in.readUint();
    const std::string parent = in.readString();
    in.readEnd();
    requireNodeAddress(address);
    requireCommunicationProtocol(protocol);
    // The node is reached through this computer or one of its network base stations; any other name
    // would leave a node that no device can reach.
    bool knownParent = parent == "local";
    if (!knownParent)
    {
        // This lock ends with the block, before the wireless map's lock is taken, so the two are
        // not held together here.
        std::lock_guard lock(devicesMutex);
        knownParent = devices.count(parent) != 0;
    }
    if (!knownParent)
        throw ApiCallHandler::Error_MissingBaseStation(parent);
    // Test and create under one hold, so that two requests for one node add it once.
    std::lock_guard lock(wirelessSensors_.lock);
    // A node that is already in the map is left as it is and the request still succeeds.
    // newWirelessSensor takes the same lock again, which works because the mutex is recursive.
    if (wirelessSensors_.items.count(vexa::WirelessNode::nameFromAddress(address)) == 0)
        newWirelessSensor(address, protocol, parent);
}

void DeviceRepo::baseStationListRoute(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    checkInitialized();
    requireHttpMethod(request, HttpMethod::Get);
    body.writeUint(baseStationListVersion);
    std::lock_guard lock(baseStations_.lock);
    body.writeUint(static_cast<std::uint32_t>(baseStations_.items.size()));
    for (const auto& [name, baseStation] : baseStations_.items)
        baseStation->writeNewBaseStationInfo(body);
}

// Readers tell the kinds apart by position alone. Two wireless nodes and one RTK device give:
// version 2, cloud count 0, count 2 with two entries, inertial count 0, displacement count 0,
// count 1 with one entry.
void DeviceRepo::sensorListRoute(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    checkInitialized();
    requireHttpMethod(request, HttpMethod::Get);
    body.writeUint(sensorListVersion);
    body.writeUint(0); // cloud sensors are listed by the cloud pages
    writeSensors(wirelessSensors_.lock, wirelessSensors_.items, body);
    writeSensors(inertialSensors_.lock, inertialSensors_.items, body);
    writeSensors(displacementSensors_.lock, displacementSensors_.items, body);
    writeSensors(rtkNodes_.lock, rtkNodes_.items, body);
}

} // namespace Quennix
