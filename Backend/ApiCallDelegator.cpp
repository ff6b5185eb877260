/*
 * Resolves a path by trying a table's expressions in order; the result points into that table and
 * lives no longer than its entry.
 */
#include "Backend/ApiCallDelegator.h"

namespace Quennix
{

const ApiCallHandler::Handler* findRoute(const RouteTable& table, const std::string& path)
{
    for (const auto& entry : table)
    {
        if (std::regex_match(path, entry.regex))
            return &entry.handler;
    }
    return nullptr;
}

std::string noRouteText(const std::string& path)
{
    return "No ApiFunc corresponding to URI path: " + path;
}

} // namespace Quennix
