// Every route of the top-level table, and the repository's own, called before the repository has been
// initialised: the page-state routes answer 503-002, nothing ends the program, and every failure is an
// ordinary API error. The table is walked as registered, so routes added later are covered too.
#include "Backend/support/RouteTesting.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

class RoutesBeforeInit : public RepositoryTest
{
};

// A path that the route's expression matches: its text without the anchors.
std::string pathOf(const RouteEntry& entry)
{
    std::string path = std::regex_replace(entry.pattern, std::regex(R"(^\^|\$$)"), "");
    EXPECT_TRUE(std::regex_match(path, entry.regex)) << entry.pattern << " needs a path of its own here";
    return path;
}

// One XDR string: the body every document route takes, and a wrong body for the others.
Xdr oneString()
{
    Xdr body;
    body.writeString("{}");
    return body;
}

TEST_F(RoutesBeforeInit, PageStateRoutesAnswer503AndNoRouteEndsTheProgram)
{
    ASSERT_EQ(DeviceRepo::instance().initState(), DeviceRepo::InitState::notStarted);
    // No desktop program may start from here: dialogs and the opener are simply not found.
    testsupport::ScopedEnv path("PATH", "/nonexistent");

    const std::string locked = "503-002 The target of the command is locked: Must initialize local device.";
    const std::map<std::string, std::string> expected{
        {"GET dashboardState", locked},
        {"POST dashboardState", locked},
        {"GET deviceHierarchyState", locked},
        {"POST deviceHierarchyState", locked},
        // Every call carries a body: the initialisation takes none.
        {"GET devices/local/init", "400-007 Invalid XDR Data: the route takes no body, and 8 bytes came."},
        {"GET devices/node1/config", locked},
    };

    std::vector<std::string> paths;
    for (const RouteEntry& entry : topLevelRoutes())
        paths.push_back(pathOf(entry));
    paths.push_back("devices/local/init");
    paths.push_back("devices/node1/config");

    const std::regex apiError("no error|[0-9]{3}-[0-9]{3} .*");
    for (const std::string& route : paths)
        for (const char* method : {"GET", "POST", "PUT", "DELETE"})
        {
            // Starting the initialisation is the one thing this test must not do.
            if (route == "devices/local/init" && std::string(method) == "POST")
                continue;
            const std::string call = std::string(method) + " " + route;
            const std::string outcome = errorOf(method, route, oneString());
            EXPECT_TRUE(std::regex_match(outcome, apiError)) << call << ": " << outcome;
            if (auto it = expected.find(call); it != expected.end())
            {
                EXPECT_EQ(outcome, it->second) << call;
            }
        }
    EXPECT_EQ(errorOf("GET", "devices/local/init"), "404-013 The stateful activity is not in progress.");
    EXPECT_EQ(DeviceRepo::instance().initState(), DeviceRepo::InitState::notStarted);
}

} // namespace
