// The first entries of the document: the library version, the device states,
// the validity labels and the connection kinds.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/core/Connection.h"
#include "vexa/core/DeviceState.h"
#include "vexa/core/Version.h"

#include <cstdint>
#include <string>

namespace Quennix
{
namespace
{

using vexa::DeviceState;

// The number comes from the library's constant, the second text is the name and the third the
// display label. The unknown state has a name but no label.
constexpr EnumerationRow deviceStates[] = {
    {DeviceState::idle, "idle", "Idle"},
    {DeviceState::sleep, "sleep", "Sleep"},
    {DeviceState::sampling, "sampling", "Sampling"},
    {DeviceState::sampling_lostBeacon, "sampling_lostBeacon", "Sampling - Lost Beacon"},
    {DeviceState::sampling_inactive, "sampling_inactive", "Inactive"},
    {DeviceState::unknown, "unknown"},
};

// The names are null because these rows serve the label table alone; do not pass them to namesOf.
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

// Enumerations with both texts are written twice from the same rows, names under VEXA and labels
// under VEXA_LABELS, so the numbers in the two tables cannot drift apart.
void writeLibraryConstants(ConstantsDocument& document)
{
    // Texts, not numbers: the page prints them as they stand.
    const auto versionText = [](std::int32_t part)
    { return boost::json::string(std::to_string(static_cast<std::uint32_t>(part))); };
    document.set({"VEXA", "LibVersion"}, boost::json::object());
    // versionText turns each part into an unsigned decimal string, so a part of 12 is stored as
    // the JSON string "12".
    document.set({"VEXA", "LibVersion", "major"}, versionText(vexa::LIBRARY_VERSION.majorPart()));
    document.set({"VEXA", "LibVersion", "minor"}, versionText(vexa::LIBRARY_VERSION.minorPart()));
    document.set({"VEXA", "LibVersion", "patch"}, versionText(vexa::LIBRARY_VERSION.patchPart()));
    document.set({"VEXA", "DeviceState"}, boost::json::object());
    document.set({"VEXA", "DeviceState"}, twoWayObject(namesOf(deviceStates)));
    document.set({"VEXA_LABELS", "DeviceState"}, twoWayObject(labelsOf(deviceStates)));
    // This table has no counterpart under VEXA, as its rows carry no names.
    document.set({"VEXA_LABELS", "ValidInvalid"}, twoWayObject(labelsOf(validInvalid)));
    document.set({"VEXA", "Connection"}, boost::json::object());
    document.set({"VEXA_LABELS", "Connection"}, boost::json::object());
    // The parent objects for Connection go in above, before their Type members.
    document.set({"VEXA", "Connection", "Type"}, twoWayObject(namesOf(connectionTypes)));
    document.set({"VEXA_LABELS", "Connection", "Type"}, twoWayObject(labelsOf(connectionTypes)));
}

} // namespace Quennix
