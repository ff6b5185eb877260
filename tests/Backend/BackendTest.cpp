/*
 * Checks how a request path is matched to a handler: first against a table of patterns, then, for
 * paths below devices/, through an ApiCallDelegator that gets the rest of the path. Handlers made
 * by named() write a name into the body, and nameOf() runs a handler and reads that name back, so
 * a test can tell who answered. RecordingDelegator keeps the paths and queries it was given, which
 * also shows when it was not asked at all.
 */
#include "Backend/Backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quennix;

namespace
{

// Handlers that write their row name, so a test sees which row answered.
ApiCallHandler::Handler named(const std::string& name)
{
    // Captures the name by value, because the handler is stored in the table and runs long after
    // the argument is gone.
    return [name](const client::Request&, ApiCallHandler::ResponseBody& body) { body.writeString(name); };
}

std::string nameOf(const ApiCallHandler::Handler& handler)
{
    ApiCallHandler::ResponseBody body;
    handler(client::PlainRequest("GET", "https://host/Quennix/x"), body);
    Xdr reply(std::vector<Xdr::Bytes>{body});
    return reply.readString();
}

// Records what the top-level lookup hands to the repository.
struct RecordingDelegator : ApiCallDelegator
{
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override
    {
        // Recorded during the lookup itself, before any handler runs, so the tests can tell that
        // the delegate was never consulted.
        paths.push_back(path);
        queries.push_back(query);
        return named("device:" + path);
    }
    std::vector<std::string> paths;
    std::vector<std::string> queries;
};

// The top-level rows in their order, with handlers that name themselves.
RouteTable topLevelRowsInOrder()
{
    RouteTable table;
    // Each pattern is also the name its handler writes. The row for removeAllCumulixDevices has no
    // "$", yet a path with an extra X must not match it, so the lookup has to match whole paths
    // and not rely on the anchors.
    for (const char* pattern : {"^activity$",
                                "^documentReady$",
                                "^windowLoad$",
                                "^frontendContinue$",
                                "^dashboardState$",
                                "^deviceHierarchyState$",
                                "^frontendSettings$",
                                "^setAsideDocuments$",
                                "^addCumulixDevice$",
                                "^removeAllCumulixDevices",
                                "^devices/local/enumerateDevices$",
                                "^devices/local/enumerateNonManagedDevices$",
                                "^devices/local/comDevice$",
                                "^devices/local/ipDevice$",
                                "^externalUrl$",
                                "^fileSaveDialog$",
                                "^folderPickerDialog$",
                                "^dataRepos$",
                                "^dataRepo/path$",
                                "^dataRepo/import$",
                                "^dataRepo$",
                                "^kivos$",
                                "^serialPorts$",
                                "^saveNodeState$",
                                "^licenses$",
                                "^exportNotes$"})
        table.emplace_back(pattern, named(pattern));
    return table;
}

std::string noRoute(const std::function<void()>& lookup)
{
    // Only std::out_of_range counts as a missing route; other exceptions pass through and fail the
    // test. A lookup that succeeds gives "matched", which equals none of the expected messages.
    try
    {
        lookup();
    }
    catch (const std::out_of_range& error)
    {
        return error.what();
    }
    return "matched";
}

} // namespace

TEST(Routes, TopLevelTableMatchesWholePathsInOrder)
{
    const RouteTable table = topLevelRowsInOrder();
    RecordingDelegator repository;
    // The explicit reference return type is needed: a deduced one would return a copy, and the
    // recorded paths would be lost with it.
    const auto devices = [&]() -> ApiCallDelegator& { return repository; };

    const std::pair<const char*, const char*> matches[] = {
        {"activity", "^activity$"},
        {"dataRepo", "^dataRepo$"},
        {"dataRepo/path", "^dataRepo/path$"},
        {"removeAllCumulixDevices", "^removeAllCumulixDevices"},
        {"devices/local/enumerateDevices", "^devices/local/enumerateDevices$"},
        {"devices/local/ipDevice", "^devices/local/ipDevice$"},
        {"exportNotes", "^exportNotes$"},
    };
    for (const auto& [path, row] : matches)
        EXPECT_EQ(nameOf(resolveRoute(table, devices, path, "")), row) << path;
    EXPECT_TRUE(repository.paths.empty()) << "a table row never reaches the repository";

    // Near misses: a slash or letter too many, an empty path, a device with nothing after its
    // name, and a space inside the device name.
    for (const char* path : {"activity/", "xactivity", "removeAllCumulixDevicesX", "", "devices/abc", "devices/a b/x"})
        EXPECT_EQ(noRoute([&] { resolveRoute(table, devices, path, ""); }),
                  std::string("No ApiFunc corresponding to URI path: ") + path);
    EXPECT_TRUE(repository.paths.empty());
}

TEST(Routes, DevicePathsAreDelegatedWithTheirName)
{
    const RouteTable table = topLevelRowsInOrder();
    RecordingDelegator repository;
    const auto devices = [&]() -> ApiCallDelegator& { return repository; };

    // The eight characters of "devices/" are removed and the rest is passed on untouched,
    // including a trailing slash. A space is accepted after the device name.
    const std::pair<const char*, const char*> cases[] = {
        {"devices/base-1234/config", "base-1234/config"},
        {"devices/local/init", "local/init"},
        {"devices/inertial-6251.12_x/", "inertial-6251.12_x/"},
        {"devices/local/sensors/node 1/x", "local/sensors/node 1/x"},
    };
    for (const auto& [path, delegated] : cases)
        EXPECT_EQ(nameOf(resolveRoute(table, devices, path, "version=1")), std::string("device:") + delegated);
    EXPECT_EQ(repository.queries, std::vector<std::string>(std::size(cases), "version=1"));
}

// A path of megabytes once exhausted the stack in std::regex's recursion: paths longer than the bound have
// no route, and paths up to it still reach the repository.
TEST(Routes, OverlongPathsHaveNoRoute)
{
    const RouteTable table = topLevelRowsInOrder();
    RecordingDelegator repository;
    const auto devices = [&]() -> ApiCallDelegator& { return repository; };

    // Exactly at the bound: 8 characters of "devices/", maxRoutePathLength - 10 of name and 2 of
    // "/x" add up to maxRoutePathLength.
    const std::string longest = "devices/" + std::string(maxRoutePathLength - 10, 'n') + "/x";
    ASSERT_EQ(longest.size(), maxRoutePathLength);
    EXPECT_EQ(nameOf(resolveRoute(table, devices, longest, "")), "device:" + longest.substr(8));

    for (const std::string& path : {longest + "y", "devices/" + std::string(2 * 1024 * 1024, 'n') + "/x",
                                    "activity" + std::string(1024 * 1024, '/')})
    {
        const std::string text = noRoute([&] { resolveRoute(table, devices, path, ""); });
        // The message quotes only the first maxRoutePathLength characters and adds "...", so a
        // huge path does not produce a huge error.
        EXPECT_EQ(text, "No ApiFunc corresponding to URI path: " + path.substr(0, maxRoutePathLength) + "...");
    }
    EXPECT_EQ(repository.paths.size(), 1u);
}

TEST(Routes, FirstMatchWinsAndLookupsRepeat)
{
    RouteTable table;
    table.emplace_back("^a.*$", named("first"));
    table.emplace_back("^ab$", named("second"));
    EXPECT_EQ(nameOf(*findRoute(table, "ab")), "first");
    // Compares the pointers themselves: repeated lookups must yield the very same handler.
    EXPECT_EQ(findRoute(table, "ab"), findRoute(table, "ab"));
    EXPECT_EQ(findRoute(table, "b"), nullptr);
}

TEST(Routes, TheProgramsTableAnswersNoUnknownPath)
{
    for (const char* path : {"nothing", "devices/abc"})
        EXPECT_EQ(noRoute([&] { route(path, ""); }), std::string("No ApiFunc corresponding to URI path: ") + path);
}
