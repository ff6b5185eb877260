// The inertial and displacement models the simulator can claim to be, by the names of the project's
// model table. The numbers come from vexa/core/ModelNumbers.h: configuration data with no protocol in
// it, shared so that no second copy of the numbers exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devsim
{

// The model-number text ("BBBB-OOOO") a device of the named model reports. Takes `model_*` and
// `node_*` names alike (node_opx_rtk is the current RTK version). A device reports its own build,
// never the wildcard option, so a model that matches every build reports option 0001.
std::optional<std::string> inertialModelNumber(std::string_view name);
// Every name inertialModelNumber knows, blank-separated.
std::string inertialModelNames();

// The serial number a simulated device reports unless given one: "BBBB.NNNNN", the base of its model
// number, a point and five digits; a displacement sensor joins them with a hyphen ("BBBB-NNNNN").
std::string simulatedSerial(const std::string& modelNumber, const std::string& kind);

} // namespace devsim
