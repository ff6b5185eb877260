// The parts of the constants document that the page's model, node and base-station tests read
// (page-constants.json under tests/fixtures/inertial, wireless-node and basestation) must be what the program
// serves. QUENNIX_WRITE_FIXTURES=1 writes the files anew instead of comparing.
#include "Backend/constants/FrontendConstants.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Quennix
{
namespace
{

using Paths = std::vector<std::vector<std::string>>;

// Only the tables those tests read, so that a change elsewhere in the document leaves a fixture alone.
const struct
{
    std::string file;
    // Each path lists the keys from the document's root down to one table and needs at least one
    // key, because the last one names what is copied.
    Paths paths;
} fixtures[] = {
    {testsupport::sourcePath("tests/fixtures/inertial/page-constants.json"),
     {
         {"VEXA", "GyxModels"},
         {"VEXA", "DisplacementModels"},
         {"VEXA", "GyxTypes", "Command"},
         {"VEXA", "GyxTypes", "CommandSet"},
         {"VEXA", "GyxTypes", "DataClass"},
         {"VEXA", "GyxTypes", "FunctionSelector"},
         {"VEXA", "InertialTypes", "EstimationControlOptions"},
         {"VEXA", "InertialTypes", "EventActionType"},
         {"VEXA", "InertialTypes", "EventTriggerType"},
         {"VEXA", "InertialTypes", "HeadingUpdateEnableOption"},
         {"VEXA", "Connection", "Type"},
         {"VEXA_LABELS", "GyxTypes", "Command"},
         {"VEXA_LABELS", "GyxTypes", "ChannelField"},
     }},
    {testsupport::sourcePath("tests/fixtures/basestation/page-constants.json"),
     {
         {"QN", "BaseStationConfigKey"},
         {"QN", "EepromFormat"},
         {"VEXA", "WirelessModels", "BaseModel"},
         {"VEXA", "WirelessTypes", "CommProtocol"},
         {"VEXA", "WirelessTypes", "DataFormat"},
     }},    {testsupport::sourcePath("tests/fixtures/wireless-node/page-constants.json"),
     {
         {"VEXA", "WirelessModels", "NodeModel"},
         {"VEXA", "WirelessTypes", "ChannelGroupSetting"},
         {"QN", "WirelessNodeConfigKey"},
         {"QN", "WirelessAutoCalType"},
         {"QN", "EepromFormat"},
     }},
};

// Copies the chosen tables into a new object with the same nesting. For VEXA, GyxTypes, Command
// the loop descends through the first two keys, and the table under the third is then copied
// whole.
boost::json::object pageSubset(const boost::json::object& document, const Paths& paths)
{
    boost::json::object subset;
    for (const std::vector<std::string>& path : paths)
    {
        // Both pointers restart at the root for each path and then move down in step, one reading
        // and one building.
        const boost::json::object* from = &document;
        boost::json::object* into = &subset;
        for (std::size_t at = 0; at + 1 < path.size(); ++at)
        {
            // at() throws for a missing key, so a renamed group fails the test instead of leaving
            // a gap in the fixture.
            from = &from->at(path[at]).as_object();
            // The lookup inserts null for a new key, which then becomes an object. A later path
            // with the same beginning finds that object and adds to it, as CommandSet joins
            // Command under GyxTypes.
            boost::json::value& next = (*into)[path[at]];
            if (!next.is_object())
                next.emplace_object();
            into = &next.as_object();
        }
        (*into)[path.back()] = from->at(path.back());
    }
    return subset;
}

TEST(PageConstantsFixture, IsThePartOfTheDocumentThePageTestsRead)
{
    const boost::json::object document = boost::json::parse(buildFrontendConstants()).as_object();
    const char* write = std::getenv("QUENNIX_WRITE_FIXTURES");
    for (const auto& fixture : fixtures)
    {
        // Members are serialized in insertion order, so reordering the paths changes the text and
        // the files must be written anew. The final newline is part of the comparison.
        const std::string expected = boost::json::serialize(pageSubset(document, fixture.paths)) + "\n";
        // Only the exact value 1 selects writing; with another value, or none, the files are
        // compared.
        if (write != nullptr && std::string(write) == "1")
        {
            std::ofstream(fixture.file, std::ios::binary) << expected;
            // A written file is not compared in the same run.
            continue;
        }
        // Binary mode, as when writing, keeps line endings untranslated, so the comparison is byte
        // for byte on every platform.
        std::ifstream file(fixture.file, std::ios::binary);
        // A file that cannot be opened ends the test, while a mismatch below still lets the
        // remaining fixtures be compared.
        ASSERT_TRUE(file) << fixture.file;
        std::ostringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str(), expected) << "run backend_tests with QUENNIX_WRITE_FIXTURES=1 to write " << fixture.file;
    }
}

} // namespace
} // namespace Quennix
