// The constants document: every number of the device library and of the
// backend's own API that the page shares, as one JSON text with the members
// VEXA (names to numbers), VEXA_LABELS (display labels) and QN (API constants).
#pragma once

#include <string>

namespace Quennix
{

// Builds the whole document anew and returns its text. Each build also resets
// the device library's run-time custom-model table to the built-in custom models.
std::string buildFrontendConstants();

} // namespace Quennix
