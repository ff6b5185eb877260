// Route tables: ordered lists of (regular expression, route handler). A path matches an entry when the
// expression matches the whole path; the first match wins. Objects that answer API paths below them
// (the repository, devices, channels, streams ...) implement ApiCallDelegator with a table of their own
// and hand sub-paths on to their children.
#pragma once

#include "Backend/ApiCallHandler.h"

#include <regex>
#include <string>
#include <vector>

namespace Quennix
{

struct RouteEntry
{
    // ECMAScript grammar, default flags.
    RouteEntry(const std::string& pattern, ApiCallHandler::Handler handler)
        : pattern(pattern), regex(pattern), handler(std::move(handler))
    {
    }

    std::string pattern;
    std::regex regex;
    ApiCallHandler::Handler handler;
};

using RouteTable = std::vector<RouteEntry>;

// The longest API path the route tables are asked about; a longer one has no route. std::regex matches
// by recursion, about one call per character, so a path of some tens of thousands of characters (a
// browser allows URLs of 2 MB) would exhaust the stack of the thread that resolves it.
constexpr std::size_t maxRoutePathLength = 2048;

// The handler of the first entry that matches the whole path, or null.
const ApiCallHandler::Handler* findRoute(const RouteTable& table, const std::string& path);

// The text of std::out_of_range for a path that no table answers.
std::string noRouteText(const std::string& path);

class ApiCallDelegator
{
public:
    virtual ~ApiCallDelegator() = default;

    // The handler for `path` (the part of the API path below this object); `query` is passed down to
    // children unchanged. Throws std::out_of_range when nothing matches.
    virtual ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) = 0;
};

} // namespace Quennix
