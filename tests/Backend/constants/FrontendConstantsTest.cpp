/*
 * Tests the JSON text that buildFrontendConstants() writes for the page, together with the
 * ConstantsDocument that takes writes by path. The fixture builds the text once, parses it once
 * and shares both results among its tests, which only read them. Byte-exact checks search the raw
 * text, while counts, sets and lookups go through the parsed object. Most enumerations under test
 * are two-way objects, with number keys holding names and name keys holding numbers, so a table of
 * n entries with distinct names has 2n members. Expected values come partly from literals here and
 * partly from the backend's own error table.
 */
#include "Backend/constants/FrontendConstants.h"
#include "Backend/ApiCallHandler.h"
#include "Backend/ApiErrorTable.h"
#include "Backend/constants/ConstantsDocument.h"
#include "vexa/inertial/GyxModel.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quennix
{
namespace
{

// Keeps the built text beside its parsed form because parsing loses what the exact checks need:
// spacing, quoting and the order in which members were written.
class FrontendConstants : public testing::Test
{
protected:
    // GoogleTest calls this once before the first test of the suite, so the build and the parse
    // are not repeated for each test. The text must come first, since the document is parsed from
    // it.
    static void SetUpTestSuite()
    {
        text = new std::string(buildFrontendConstants());
        // parse() returns a temporary value, so its object goes into one on the heap that lives
        // until TearDownTestSuite. Text that isn't valid JSON throws here, before a test has run.
        document = new boost::json::object(boost::json::parse(*text).as_object());
    }
    static void TearDownTestSuite()
    {
        delete document;
        delete text;
    }

    // Walks down from the root one key at a time, so at({"QN", "ApiErrorCode"}) yields the inner
    // object and an empty path would yield the whole document. A missing key throws, which fails
    // the calling test. The reference points into the shared document and must not outlive the
    // suite.
    static const boost::json::object& at(std::initializer_list<const char*> path)
    {
        const boost::json::object* object = document;
        for (const char* key : path)
        {
            object = &object->at(key).as_object();
        }
        return *object;
    }

    // Looks for the member as a literal piece of the whole text, so key order, quotes and the
    // absence of spaces all count. The path is used only in the failure message and does not
    // narrow the search.
    static void expectMember(const char* pathText, const std::string& member)
    {
        EXPECT_NE(text->find(member), std::string::npos) << pathText << " should hold " << member;
    }

    // Static because the suite-level set-up and tear-down are static functions, and because
    // GoogleTest makes a new fixture object for each test.
    static std::string* text;
    static boost::json::object* document;
};

std::string* FrontendConstants::text = nullptr;
boost::json::object* FrontendConstants::document = nullptr;

TEST_F(FrontendConstants, HasExactlyTheThreeRootsAndBeginsWithTheApiErrorCodes)
{
    std::set<std::string> roots;
    for (const auto& member : *document)
    {
        roots.insert(member.key());
    }
    EXPECT_EQ(roots, (std::set<std::string>{"QN", "VEXA", "VEXA_LABELS"}));
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // check. On failure only the first 120 characters are printed, as the full text is long.
    EXPECT_EQ(text->rfind(R"({"QN":{"ApiErrorCode":{"AlreadyInProgress":"409-001","Filesystem":"403-001",)", 0), 0u)
        << text->substr(0, 120);
}

TEST_F(FrontendConstants, IsTheSameTextOnEveryBuild)
{
    // A second build in the same process must match byte for byte, so neither member order nor
    // state left by the first build may show in the text.
    EXPECT_EQ(buildFrontendConstants(), *text);
}

TEST_F(FrontendConstants, DeviceStatesValidityAndConnectionsAreWrittenExactly)
{
    // Keys stand in text order, not number order: "255" comes between "2" and "3" because the
    // first characters are compared first, and digits come before letters.
    expectMember("VEXA.DeviceState",
                 R"("DeviceState":{"0":"idle","1":"sleep","2":"sampling","255":"unknown","3":"sampling_lostBeacon",)"
                 R"("4":"sampling_inactive","idle":0,"sampling":2,"sampling_inactive":4,"sampling_lostBeacon":3,)"
                 R"("sleep":1,"unknown":255})");
    expectMember("VEXA_LABELS.DeviceState",
                 R"("DeviceState":{"0":"Idle","1":"Sleep","2":"Sampling","3":"Sampling - Lost Beacon",)"
                 R"("4":"Inactive","Idle":0,"Inactive":4,"Sampling":2,"Sampling - Lost Beacon":3,"Sleep":1})");
    expectMember("VEXA_LABELS.ValidInvalid", R"("ValidInvalid":{"0":"Invalid","1":"Valid","Invalid":0,"Valid":1})");
    expectMember("VEXA.Connection", R"("Connection":{"Type":{"0":"serial","1":"tcp","2":"webSocket",)"
                                    R"("3":"unixSocket","serial":0,"tcp":1,"unixSocket":3,"webSocket":2}})");
    expectMember("VEXA_LABELS.Connection",
                 R"("Connection":{"Type":{"0":"Serial","1":"TCP","2":"Web Socket","3":"Unix Socket",)"
                 R"("Serial":0,"TCP":1,"Unix Socket":3,"Web Socket":2}})");
    // The valid/invalid pair exists only as labels. The ten members of the label object are five
    // states written both ways; 255, which has a name under VEXA, has no label.
    EXPECT_FALSE(at({"VEXA"}).contains("ValidInvalid"));
    EXPECT_EQ(at({"VEXA_LABELS", "DeviceState"}).size(), 10u);
}

TEST_F(FrontendConstants, LibraryVersionIsThreeTexts)
{
    // The three parts must be quoted strings; a number would be written without quotes and not
    // match.
    expectMember("VEXA.LibVersion", R"("LibVersion":{"major":"67","minor":"1","patch":"0"})");
}

TEST_F(FrontendConstants, ApiErrorCodesAreThoseOfTheErrorTable)
{
    // Each class answers with its row (ApiErrorsTest); the page gets every row it knows, by its name there.
    const auto& codes = at({"QN", "ApiErrorCode"});
    // Counting the rows that have a page name lets the size check after the loop rule out codes
    // that no row accounts for.
    std::size_t pageRows = 0;
    for (const ApiErrorRow& row : apiErrorTable())
    {
        // A row without a page name is an error the page isn't told about, so it adds nothing to
        // the expected size.
        if (!row.pageName)
            continue;
        ++pageRows;
        // Asserted rather than expected, since the lookup on the next line would throw on a
        // missing name.
        ASSERT_TRUE(codes.contains(row.pageName)) << row.pageName;
        EXPECT_EQ(codes.at(row.pageName).as_string(), ApiCallHandler::Error::errorCodeText(row.status, row.subCode))
            << row.pageName;
    }
    EXPECT_EQ(codes.size(), pageRows);
    // Where the page's name differs from the class's.
    EXPECT_EQ(codes.at("InvalidXdr").as_string(), ApiCallHandler::Error_InvalidXdrData().errorCode());
    EXPECT_EQ(codes.at("MissingTimeseriesStream").as_string(),
              ApiCallHandler::Error_MissingTimeSeriesStream().errorCode());
}

TEST_F(FrontendConstants, ApiErrorCodesAreTheTwentyNineCodeTexts)
{
    const auto& codes = at({"QN", "ApiErrorCode"});
    EXPECT_EQ(codes.size(), 29u);
    const std::regex codeText("[0-9]{3}-[0-9]{3}");
    for (const auto& member : codes)
    {
        // This table goes one way only, from name to code. A key shaped like "400-007" would mean
        // that reverse entries had been written as they are for the enumerations.
        EXPECT_FALSE(std::regex_match(std::string(member.key()), codeText)) << member.key();
        EXPECT_TRUE(std::regex_match(std::string(member.value().as_string()), codeText)) << member.key();
    }
    EXPECT_EQ(codes.at("InvalidXdr"), "400-007");
    EXPECT_EQ(codes.at("MissingHistogramStream"), "404-010");
    EXPECT_EQ(codes.at("NotInProgress"), "404-013");
    EXPECT_EQ(codes.at("TargetLocked"), "503-002");
    EXPECT_EQ(codes.at("Unknown"), "500-001");
    // The order of these names matters: the loop pairs them with consecutive sub-codes, from
    // 500-003 for VexaBadDataType to 500-015 for VexaUnknownSampleRate. A name put in the middle
    // shifts the expected code of those after it.
    const char* libraryErrors[] = {"VexaBadDataType",       "VexaCommunication",
                                   "VexaConnection",        "VexaGyxCmdFailed",
                                   "VexaInvalidConfig",     "VexaInvalidNodeConfig",
                                   "VexaInvalidSerialPort", "VexaInvalidTcpServer",
                                   "VexaInvalidUnixSocket", "VexaNoData",
                                   "VexaNodeCommunication", "VexaNotSupported",
                                   "VexaUnknownSampleRate"};
    int subCode = 3;
    for (const char* name : libraryErrors)
    {
        char expected[16];
        // The zero padding to three digits turns 3 into "500-003", the same shape the pattern
        // above demands.
        std::snprintf(expected, sizeof expected, "500-%03d", subCode++);
        EXPECT_EQ(codes.at(name), expected) << name;
    }
}

TEST_F(FrontendConstants, ActivityStatesAndSmallEnumerations)
{
    expectMember("QN.StatefulStatus",
                 R"("StatefulStatus":{"0":"success","1":"canceled","2":"failed","255":"uninitialized",)"
                 R"("3":"notComplete","4":"initializing","5":"finalizing","6":"applying","7":"paused",)"
                 R"("applying":6,"canceled":1,"failed":2,"finalizing":5,"initializing":4,"notComplete":3,)"
                 R"("paused":7,"success":0,"uninitialized":255})");
    expectMember("QN.WirelessAutoCalType",
                 R"("WirelessAutoCalType":{"1":"nimbo","2":"nimbo201","nimbo":1,"nimbo201":2})");
    expectMember("QN.EepromFormat", R"("EepromFormat":{"1":"uint16","2":"uint32","3":"int16","4":"binary32",)"
                                    R"("binary32":4,"int16":3,"uint16":1,"uint32":2})");
    expectMember("QN.ConnectionEventType",
                 R"("ConnectionEventType":{"1":"baseStation","2":"sensor","baseStation":1,"sensor":2})");
    expectMember("QN.SampleRatePartitionType",
                 R"("SampleRatePartitionType":{"0":"standard","1":"logged","logged":1,"standard":0})");
}

// A key is the item number times 65536, so its lower 16 bits are zero. For example inputRange is
// 1114112 = 17 * 65536, item 17.
TEST_F(FrontendConstants, ConfigurationKeysHoldTheItemNumberInTheUpperHalf)
{
    struct Table
    {
        const char* name;
        std::size_t items;
    };
    for (const auto& table : {Table{"WirelessNodeConfigKey", 51}, Table{"BaseStationConfigKey", 10}})
    {
        const auto& keys = at({"QN", table.name});
        EXPECT_EQ(keys.size(), 2 * table.items) << table.name;
        std::set<std::uint64_t> items;
        for (const auto& member : keys)
        {
            // String values belong to the number-to-name half. That half is checked from the other
            // side, by looking each number up again below.
            if (member.value().is_string())
            {
                continue;
            }
            const auto key = member.value().to_number<std::uint64_t>();
            EXPECT_EQ(key % 65536, 0u) << member.key();
            items.insert(key / 65536);
            EXPECT_EQ(keys.at(std::to_string(key)), member.key());
        }
        // As many distinct items as expected, with 1 the lowest and the count the highest, means
        // the numbering has neither gaps nor repeats.
        EXPECT_EQ(items.size(), table.items) << table.name;
        EXPECT_EQ(*items.begin(), 1u);
        EXPECT_EQ(*items.rbegin(), table.items);
    }
    const auto& node = at({"QN", "WirelessNodeConfigKey"});
    const auto& base = at({"QN", "BaseStationConfigKey"});
    // The two tables number their items independently: transmitPower is item 13 for a node
    // (851968) but item 1 for a base station (65536).
    EXPECT_EQ(node.at("samplingMode"), 65536);
    EXPECT_EQ(node.at("65536"), "samplingMode");
    EXPECT_EQ(node.at("inputRange"), 1114112);
    EXPECT_EQ(node.at("transmitPower"), 851968);
    EXPECT_EQ(node.at("commProtocol"), 2424832);
    EXPECT_EQ(node.at("factoryCalibration"), 3342336);
    EXPECT_EQ(base.at("transmitPower"), 65536);
    EXPECT_EQ(base.at("analogPairing"), 524288);
    EXPECT_EQ(base.at("commProtocol"), 655360);
}

TEST_F(FrontendConstants, HoldsEverySecondLevelEntryAndNothingElse)
{
    const std::map<std::string, std::set<std::string>> expected{
        {"VEXA",
         {"LibVersion", "DeviceState", "Connection", "WirelessTypes", "WirelessModels", "GyxModels",
          "DisplacementModels", "GyxTypes", "InertialTypes", "SampleRate", "ConfigIssue", "NodeEepromMap",
          "SENSOR_DELAY_ALWAYS_ON"}},
        {"VEXA_LABELS", {"DeviceState", "ValidInvalid", "Connection", "WirelessTypes", "GyxTypes", "InertialTypes"}},
        {"QN",
         {"ApiErrorCode", "StatefulStatus", "WirelessNodeConfigKey", "WirelessAutoCalType", "EepromFormat",
          "BaseStationConfigKey", "ConnectionEventType", "SampleRatePartitionType", "CommunicationMode", "HardwareId",
          "InertialCommunicationMode"}},
    };
    // Comparing whole sets catches a surplus entry as well as a missing one, so a new second-level
    // entry must be added to the table above.
    for (const auto& [root, keys] : expected)
    {
        std::set<std::string> written;
        for (const auto& member : at({root.c_str()}))
        {
            written.insert(member.key());
        }
        EXPECT_EQ(written, keys) << root;
    }
}

// A write replaces the value already at its path but does not create parents on the way. The
// expected text also shows that a new document starts with the VEXA and VEXA_LABELS roots, and
// that 2.0 is written as 2.
TEST(ConstantsDocument, PathWriteNeedsItsParentsInPlace)
{
    ConstantsDocument document;
    document.set({"VEXA", "Parent"}, boost::json::object());
    document.set({"VEXA", "Parent", "child"}, 1.0);
    document.set({"VEXA", "Parent", "child"}, 2.0);
    EXPECT_EQ(document.text(), R"({"VEXA":{"Parent":{"child":2}},"VEXA_LABELS":{}})");
    // Caught by hand because the message is compared too, not just the exception type. FAIL() is
    // reached only if the write wrongly succeeds.
    try
    {
        document.set({"VEXA", "Missing", "child"}, 1.0);
        FAIL() << "a missing parent must fail";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
    // Here the parent exists but holds a number, not an object, and the write must fail with the
    // same exception type.
    EXPECT_THROW(document.set({"VEXA", "Parent", "child", "deeper"}, 1.0), std::out_of_range);
}

TEST(FrontendConstantsModels, EachBuildInstallsTheCustomModelsItLists)
{
    const vexa::GyxModel custom = vexa::GyxModel::fromValue(vexa::GyxModels::specialCustomModel);
    // An empty list goes in first so that the answer below has to come from the build that
    // follows, not from one an earlier test ran. The returned text is ignored because only the
    // effect on the model lookup matters.
    vexa::GyxModel::installCustomBaseModels({});
    buildFrontendConstants();
    EXPECT_EQ(custom.baseModel(), vexa::GyxModel::model_opx_pw5_10);
}

} // namespace
} // namespace Quennix
