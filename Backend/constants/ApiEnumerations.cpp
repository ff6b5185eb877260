// The backend's own API numbers under QN: activity states, the configuration
// keys of nodes and base stations, and the small enumerations of its routes.
#include "Backend/constants/ConstantsSections.h"
#include "Backend/wireless/NodeSettings.h"

#include <vector>

namespace Quennix
{
namespace
{

constexpr EnumerationRow statefulStatus[] = {
    {0, "success"},    {1, "canceled"}, {2, "failed"}, {3, "notComplete"},     {4, "initializing"},
    {5, "finalizing"}, {6, "applying"}, {7, "paused"}, {255, "uninitialized"},
};

// A configuration key holds its item number in the upper 16 bits; the page ors
// a channel mask, port or button index into the lower ones.
constexpr const char* baseStationConfigItems[] = {
    "transmitPower",   "analogPairingEnable", "analogTimeoutTime", "analogTimeoutVoltage", "analogExceedanceEnable",
    "buttonLongPress", "buttonShortPress",    "analogPairing",     "regionCode",           "commProtocol",
};

constexpr EnumerationRow wirelessAutoCalType[] = {{1, "nimbo"}, {2, "nimbo201"}};

constexpr EnumerationRow eepromFormat[] = {{1, "uint16"}, {2, "uint32"}, {3, "int16"}, {4, "binary32"}};

constexpr EnumerationRow connectionEventType[] = {{1, "baseStation"}, {2, "sensor"}};

constexpr EnumerationRow sampleRatePartitionType[] = {{0, "standard"}, {1, "logged"}};

// Items are numbered from 1 in the order listed.
EnumerationList configKeys(std::span<const char* const> items)
{
    EnumerationList keys;
    std::uint32_t item = 1;
    for (const char* name : items)
    {
        keys.emplace_back(item++ << 16, name);
    }
    return keys;
}

} // namespace

void writeApiEnumerations(ConstantsDocument& document)
{
    document.set({"QN", "StatefulStatus"}, twoWayObject(namesOf(statefulStatus)));
    std::vector<const char*> nodeItems;
    for (const NodeSetting& setting : nodeSettings())
        nodeItems.push_back(setting.name);
    document.set({"QN", "WirelessNodeConfigKey"}, twoWayObject(configKeys(nodeItems)));
    document.set({"QN", "WirelessAutoCalType"}, twoWayObject(namesOf(wirelessAutoCalType)));
    document.set({"QN", "EepromFormat"}, twoWayObject(namesOf(eepromFormat)));
    document.set({"QN", "BaseStationConfigKey"}, twoWayObject(configKeys(baseStationConfigItems)));
    document.set({"QN", "ConnectionEventType"}, twoWayObject(namesOf(connectionEventType)));
    document.set({"QN", "SampleRatePartitionType"}, twoWayObject(namesOf(sampleRatePartitionType)));
}

} // namespace Quennix
