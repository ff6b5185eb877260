// The first entries of the document: the library version, the device states,
// the validity labels and the connection kinds.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/core/Connection.h"
#include "vexa/core/DeviceState.h"

namespace Quennix
{
namespace
{

using vexa::DeviceState;

constexpr EnumerationRow deviceStates[] = {
    {DeviceState::idle, "idle", "Idle"},
    {DeviceState::sleep, "sleep", "Sleep"},
    {DeviceState::sampling, "sampling", "Sampling"},
    {DeviceState::sampling_lostBeacon, "sampling_lostBeacon", "Sampling - Lost Beacon"},
    {DeviceState::sampling_inactive, "sampling_inactive", "Inactive"},
    {DeviceState::unknown, "unknown"},
};

constexpr EnumerationRow validInvalid[] = {
    {0, nullptr, "Invalid"},
    {1, nullptr, "Valid"},
};

constexpr EnumerationRow connectionTypes[] = {
    {vexa::Connection::serial, "serial", "Serial"},
    {vexa::Connection::tcp, "tcp", "TCP"},
    {vexa::Connection::webSocket, "webSocket", "Web Socket"},
    {vexa::Connection::unixSocket, "unixSocket", "Unix Socket"},
};

} // namespace

void writeLibraryConstants(ConstantsDocument& document)
{
    document.set({"VEXA", "DeviceState"}, boost::json::object());
    document.set({"VEXA", "DeviceState"}, twoWayObject(namesOf(deviceStates)));
    document.set({"VEXA_LABELS", "DeviceState"}, twoWayObject(labelsOf(deviceStates)));
    document.set({"VEXA_LABELS", "ValidInvalid"}, twoWayObject(labelsOf(validInvalid)));
    document.set({"VEXA", "Connection"}, boost::json::object());
    document.set({"VEXA_LABELS", "Connection"}, boost::json::object());
    document.set({"VEXA", "Connection", "Type"}, twoWayObject(namesOf(connectionTypes)));
    document.set({"VEXA_LABELS", "Connection", "Type"}, twoWayObject(labelsOf(connectionTypes)));
}

} // namespace Quennix
