// The part of the constants document that the page's inertial model tests read
// (tests/fixtures/inertial/page-constants.json) must be what the program serves.
// QUENNIX_WRITE_FIXTURES=1 writes the file anew instead of comparing.
#include "Backend/constants/FrontendConstants.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace Quennix
{
namespace
{

const char* const fixturePath = QUENNIX_SOURCE_DIR "/tests/fixtures/inertial/page-constants.json";

boost::json::object pageSubset(const boost::json::object& document)
{
    boost::json::object subset;
    const auto copy = [&](const char* root, std::initializer_list<const char*> names)
    {
        boost::json::object& into = subset[root].emplace_object();
        for (const char* name : names)
            into[name] = document.at(root).as_object().at(name);
    };
    copy("QN", {"ApiErrorCode", "StatefulStatus"});
    copy("VEXA", {"GyxModels", "DisplacementModels", "GyxTypes", "InertialTypes", "Connection", "ConfigIssue"});
    copy("VEXA_LABELS", {"GyxTypes"});
    return subset;
}

TEST(PageConstantsFixture, IsThePartOfTheDocumentThePageTestsRead)
{
    const std::string expected =
        boost::json::serialize(pageSubset(boost::json::parse(buildFrontendConstants()).as_object())) + "\n";
    if (const char* write = std::getenv("QUENNIX_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1")
    {
        std::ofstream(fixturePath, std::ios::binary) << expected;
        return;
    }
    std::ifstream file(fixturePath, std::ios::binary);
    ASSERT_TRUE(file) << fixturePath;
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), expected) << "run backend_tests with QUENNIX_WRITE_FIXTURES=1 to write " << fixturePath;
}

} // namespace
} // namespace Quennix
