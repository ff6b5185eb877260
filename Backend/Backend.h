// The top of the API: resolves a path below "/Quennix/" to its route handler. The top-level table holds
// the routes that belong to no device and is tried first; any other path under "devices/" goes to the
// device repository, which delegates by path segment.
#pragma once

#include "Backend/ApiCallDelegator.h"

#include <functional>
#include <string>

namespace Quennix
{

// `path` is the request path after "/Quennix/", `query` the query without "?"; both already decoded.
// Throws std::out_of_range "No ApiFunc corresponding to URI path: " + path when nothing answers it, and
// for a path longer than maxRoutePathLength (its text then cut there, followed by "...").
ApiCallHandler::Handler route(const std::string& path, const std::string& query);

// The top-level table, built on first use and never changed.
const RouteTable& topLevelRoutes();

// The lookup of route over a given table; `devices` gives the delegator of device paths (the repository,
// created on the first device path).
ApiCallHandler::Handler resolveRoute(const RouteTable& table, const std::function<ApiCallDelegator&()>& devices,
                                     const std::string& path, const std::string& query);

} // namespace Quennix
