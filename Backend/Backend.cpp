/*
 * Turns a request path into the handler that answers it; the handler is only returned here, not
 * run. A lookup first refuses overlong paths, then tries the fixed table, then the device pattern,
 * and throws std::out_of_range when none of them fits. The public entry point supplies the shared
 * table and the device repository, while the lookup itself takes both as parameters and so works
 * with any table or delegator.
 */
#include "Backend/Backend.h"

#include "Backend/ActivityRoute.h"
#include "Backend/DataRepoRoutes.h"
#include "Backend/DeviceRoutes.h"
#include "Backend/FileDialogs.h"
#include "Backend/PageStateRoutes.h"
#include "Backend/StartupRoutes.h"
#include "Backend/StartupTables.h"
#include "Backend/repository/DeviceRepo.h"

#include <stdexcept>

namespace Quennix
{

// Rows are added with their handlers, in this order: activity, documentReady, windowLoad,
// frontendContinue, dashboardState, deviceHierarchyState, frontendSettings, setAsideDocuments,
// addCumulixDevice, removeAllCumulixDevices, devices/local/enumerateDevices, devices/local/enumerateNonManagedDevices,
// devices/local/comDevice, devices/local/ipDevice, externalUrl, fileSaveDialog, folderPickerDialog,
// dataRepos, dataRepo/path, dataRepo/import, dataRepo, kivos, serialPorts, saveNodeState, licenses,
// exportNotes. The four devices/local rows must stay in this table: it is tried before the device path.
const RouteTable& topLevelRoutes()
{
    // A function-local static is initialised once even when several threads make the first call
    // together. The anchors make a pattern cover the whole path, so "^dataRepo$" does not answer
    // "dataRepo/path".
    static const RouteTable table{
        {"^activity$", activity},
        {"^documentReady$", documentReady},
        {"^windowLoad$", windowLoad},
        {"^frontendContinue$", frontendContinue},
        {"^dashboardState$", dashboardState},
        {"^deviceHierarchyState$", deviceHierarchyState},
        {"^frontendSettings$", frontendSettings},
        {"^setAsideDocuments$", setAsideDocuments},
        {"^addCumulixDevice$", addCumulixDevice},
        {"^removeAllCumulixDevices$", removeAllCumulixDevices},
        {"^devices/local/enumerateDevices$", enumerateDevices},
        {"^devices/local/enumerateNonManagedDevices$", enumerateNonManagedDevices},
        {"^devices/local/comDevice$", comDevice},
        {"^devices/local/ipDevice$", ipDevice},
        {"^externalUrl$", externalUrl},
        {"^fileSaveDialog$", fileSaveDialog},
        {"^folderPickerDialog$", folderPickerDialog},
        {"^dataRepos$", dataRepos},
        {"^dataRepo/path$", dataRepoPath},
        {"^dataRepo/import$", dataRepoImport},
        {"^dataRepo$", dataRepo},
        {"^kivos$", kivos},
        {"^serialPorts$", serialPorts},
        {"^saveNodeState$", saveNodeState},
        {"^licenses$", licenses},
        {"^exportNotes$", exportNotes},
    };
    return table;
}

// The query is passed on only to the device delegator; a handler found in the table is returned
// without it.
ApiCallHandler::Handler resolveRoute(const RouteTable& table, const std::function<ApiCallDelegator&()>& devices,
                                     const std::string& path, const std::string& query)
{
    // Checked before any matching, since std::regex may recurse with the length of its input and
    // exhaust the stack. A path of exactly maxRoutePathLength still passes.
    if (path.size() > maxRoutePathLength)
        throw std::out_of_range(noRouteText(path.substr(0, maxRoutePathLength) + "..."));
    if (const ApiCallHandler::Handler* handler = findRoute(table, path))
        return *handler;
    std::smatch match;
    // The delegator is asked for only after the pattern fits, so other paths never cause it to be
    // created. It receives the text of the first capture group, not the whole path.
    if (std::regex_match(path, match, devicePathRegex()))
        return devices().delegate(match[1].str(), query);
    throw std::out_of_range(noRouteText(path));
}

ApiCallHandler::Handler route(const std::string& path, const std::string& query)
{
    return resolveRoute(
        topLevelRoutes(), []() -> ApiCallDelegator& { return DeviceRepo::instance(); }, path, query);
}

} // namespace Quennix
