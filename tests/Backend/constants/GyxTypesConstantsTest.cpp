/*
 * Checks the GyxTypes branch of the built constants: data classes, commands, qualifiers and
 * identifiers, as names under VEXA and as labels under VEXA_LABELS. Small enumerations are
 * compared as exact text, large ones by size, number range and chosen entries. numbersOf() pulls
 * the numeric half out of a two-way object, which lets the tests count commands by set and compare
 * the two sides. Command labels are also held against gyxCommandName(), so the page and the
 * backend show the same words.
 */
#include "BuiltConstants.h"

#include "Backend/inertial/GyxLookupTables.h"
#include "vexa/inertial/GyxTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace Quennix
{
namespace
{

using testing::constantsAt;
using testing::constantsTextAt;
using testing::numberAt;

// The number-keyed members of a two-way object, as numbers.
std::set<std::uint32_t> numbersOf(const boost::json::object& table)
{
    // An ordered set, so that callers can read the lowest and highest number from its ends; the
    // JSON keys themselves are in text order, where "10" precedes "2".
    std::set<std::uint32_t> numbers;
    for (const auto& member : table)
    {
        // Only a member with a string value has a number as its key. Without this test std::stoul
        // would be given a name such as "BASE" and throw.
        if (member.value().is_string())
        {
            numbers.insert(static_cast<std::uint32_t>(std::stoul(std::string(member.key()))));
        }
    }
    return numbers;
}

TEST(GyxTypesConstants, BranchHoldsItsObjectsOnBothSides)
{
    std::set<std::string> names;
    for (const auto& member : constantsAt({"VEXA", "GyxTypes"}))
    {
        names.insert(member.key());
    }
    const std::set<std::string> expected{
        "AdditionalIdentifiers", "ChannelField", "ChannelQualifier", "Command", "CommandSet", "DataClass",
        "FunctionSelector"};
    EXPECT_EQ(names, expected);
    // For the label side only the number of objects is compared; the tests below look up the
    // individual ones by path.
    EXPECT_EQ(constantsAt({"VEXA_LABELS", "GyxTypes"}).size(), expected.size());

    EXPECT_EQ(constantsAt({"VEXA", "GyxTypes", "AdditionalIdentifiers"}).size(), 3u);
    const auto& labelIdentifiers = constantsAt({"VEXA_LABELS", "GyxTypes", "AdditionalIdentifiers"});
    // Of the identifier tables only the constellations have labels. The size is asserted together
    // with the membership check, so no second table can slip in.
    ASSERT_EQ(labelIdentifiers.size(), 1u);
    EXPECT_TRUE(labelIdentifiers.contains("GnssConstellationIds"));
}

TEST(GyxTypesConstants, SmallEnumerationsAreWrittenExactly)
{
    struct Case
    {
        // The list refers to an array that lives as long as the cases array it is initialised in.
        // A Case copied to somewhere longer-lived would be left with a dangling path.
        std::initializer_list<std::string_view> path;
        std::string text;
    };
    // The texts follow the byte order of the keys: "127" stands between "12" and "13", labels that
    // open with a parenthesis come before the digits, and "GPS" comes before "Galileo" because
    // capitals sort before small letters.
    const Case cases[] = {
        {{"VEXA", "GyxTypes", "DataClass"},
         R"j({"128":"AHRS_IMU","129":"GNSS","130":"ESTFILTER","145":"GNSS1","146":"GNSS2","147":"GNSS3",)j"
         R"j("148":"GNSS4","149":"GNSS5","160":"SYSTEM","AHRS_IMU":128,"ESTFILTER":130,"GNSS":129,"GNSS1":145,)j"
         R"j("GNSS2":146,"GNSS3":147,"GNSS4":148,"GNSS5":149,"SYSTEM":160})j"},
        {{"VEXA_LABELS", "GyxTypes", "DataClass"},
         R"j({"128":"IMU","129":"GNSS","130":"Estimation Filter","145":"GNSS Receiver 1","146":"GNSS Receiver 2",)j"
         R"j("147":"RTK","148":"GNSS 4","149":"GNSS 5","160":"System","Estimation Filter":130,"GNSS":129,)j"
         R"j("GNSS 4":148,"GNSS 5":149,"GNSS Receiver 1":145,"GNSS Receiver 2":146,"IMU":128,"RTK":147,)j"
         R"j("System":160})j"},
        {{"VEXA", "GyxTypes", "FunctionSelector"},
         R"j({"1":"USE_NEW_SETTINGS","2":"READ_BACK_CURRENT_SETTINGS","3":"SAVE_CURRENT_SETTINGS",)j"
         R"j("4":"LOAD_STARTUP_SETTINGS","5":"RESET_TO_DEFAULT","6":"USE_NEW_SETTINGS_NO_ACKNACK",)j"
         R"j("LOAD_STARTUP_SETTINGS":4,"READ_BACK_CURRENT_SETTINGS":2,"RESET_TO_DEFAULT":5,)j"
         R"j("SAVE_CURRENT_SETTINGS":3,"USE_NEW_SETTINGS":1,"USE_NEW_SETTINGS_NO_ACKNACK":6})j"},
        {{"VEXA_LABELS", "GyxTypes", "FunctionSelector"},
         R"j({"(0x01) Write":1,"(0x02) Read":2,"(0x03) Save as Startup":3,"(0x04) Load Startup":4,)j"
         R"j("(0x05) Reset to Default":5,"(0x06) Write Without ACK/NACK":6,"1":"(0x01) Write","2":"(0x02) Read",)j"
         R"j("3":"(0x03) Save as Startup","4":"(0x04) Load Startup","5":"(0x05) Reset to Default",)j"
         R"j("6":"(0x06) Write Without ACK/NACK"})j"},
        {{"VEXA", "GyxTypes", "CommandSet"},
         R"j({"0":"OTHER","1":"BASE","12":"OPX","127":"SYSTEM","13":"ESTIMATION_FILTER","15":"RTK",)j"
         R"j("17":"DISPLACEMENT","BASE":1,"DISPLACEMENT":17,"ESTIMATION_FILTER":13,"OPX":12,"OTHER":0,"RTK":15,)j"
         R"j("SYSTEM":127})j"},
        {{"VEXA_LABELS", "GyxTypes", "AdditionalIdentifiers", "GnssConstellationIds"},
         R"j({"0":"Unknown Constellation","1":"GPS","2":"GLONASS","3":"Galileo","4":"BeiDou","BeiDou":4,)j"
         R"j("GLONASS":2,"GPS":1,"Galileo":3,"Unknown Constellation":0})j"},
        {{"VEXA", "GyxTypes", "AdditionalIdentifiers", "Type"},
         R"j({"0":"GNSS_RECEIVER_ID","1":"GNSS_BASE_STATION_ID","2":"GNSS_CONSTELLATION","3":"GNSS_SATELLITE_ID",)j"
         R"j("4":"GNSS_SIGNAL_ID","5":"AIDING_MEASUREMENT_TYPE","AIDING_MEASUREMENT_TYPE":5,)j"
         R"j("GNSS_BASE_STATION_ID":1,"GNSS_CONSTELLATION":2,"GNSS_RECEIVER_ID":0,"GNSS_SATELLITE_ID":3,)j"
         R"j("GNSS_SIGNAL_ID":4})j"},
    };
    for (const auto& c : cases)
    {
        // The last path element names the failing object in the message, so a path here must not
        // be empty.
        EXPECT_EQ(constantsTextAt(c.path), c.text) << *(c.path.end() - 1);
    }
}

TEST(GyxTypesConstants, QualifiersSkipTheTwoUnusedNumbers)
{
    for (const char* root : {"VEXA", "VEXA_LABELS"})
    {
        const auto& qualifiers = constantsAt({root, "GyxTypes", "ChannelQualifier"});
        // The numbers 0 to 121 would be 122 entries; without 75 and 89 there remain 120, and
        // written both ways they make 240. Both roots reach that size, so no two qualifiers share
        // a label.
        EXPECT_EQ(qualifiers.size(), 240u) << root;
        const auto numbers = numbersOf(qualifiers);
        EXPECT_EQ(*numbers.begin(), 0u);
        EXPECT_EQ(*numbers.rbegin(), 121u);
        EXPECT_FALSE(numbers.contains(75)) << root;
        EXPECT_FALSE(numbers.contains(89)) << root;
        // A name equal to its label is one member on each side.
        EXPECT_EQ(numberAt(qualifiers, "X"), 1u) << root;
    }
    const auto& names = constantsAt({"VEXA", "GyxTypes", "ChannelQualifier"});
    const auto& labels = constantsAt({"VEXA_LABELS", "GyxTypes", "ChannelQualifier"});
    // Names and labels are tied to the library's enumerators here, which the size and range checks
    // above can't do.
    EXPECT_EQ(numberAt(names, "SATELLITE_ID"), vexa::GyxTypes::SATELLITE_ID);
    EXPECT_EQ(labels.at("114").as_string(), "PPS Age");
    EXPECT_EQ(numberAt(labels, "User Differential Range Error Index"), vexa::GyxTypes::UDREI);
}

// An input's number among the aiding measurements is the low byte of the command that feeds it, so
// the two tables must change together.
TEST(GyxTypesConstants, AidingMeasurementsOfInputsAreTheLowBytesOfTheirCommands)
{
    const auto& aiding = constantsAt({"VEXA", "GyxTypes", "AdditionalIdentifiers", "AidingMeasurements"});
    const auto& commands = constantsAt({"VEXA", "GyxTypes", "Command"});
    EXPECT_EQ(aiding.size(), 30u);
    std::size_t inputs = 0;
    for (const auto& member : aiding)
    {
        // Leaves out the number-keyed half as well as measurements such as SPEED, which have no
        // AIDING_ prefix and so no command to compare with.
        if (member.value().is_string() || !member.key().starts_with("AIDING_"))
        {
            continue;
        }
        ++inputs;
        // The mask drops the command's set: AIDING_POS_ECEF, for instance, is command 4897 =
        // 0x1321, whose low byte is 0x21. For AIDING_PRESSURE the result must be 51, or 0x33.
        EXPECT_EQ(member.value().to_number<std::uint64_t>(), numberAt(commands, member.key()) & 0xFF) << member.key();
    }
    // Without this count the loop would pass even if no member had the prefix.
    EXPECT_EQ(inputs, 9u);
    EXPECT_EQ(numberAt(aiding, "AIDING_PRESSURE"), 51u);
    EXPECT_EQ(numberAt(aiding, "SPEED"), 6u);
}

TEST(GyxTypesConstants, CommandsByTheirSets)
{
    const auto& commands = constantsAt({"VEXA", "GyxTypes", "Command"});
    // 278 is 139 commands written both ways, and the per-set counts below add up to the same 139.
    EXPECT_EQ(commands.size(), 278u);
    std::map<std::uint32_t, int> perSet;
    for (const auto number : numbersOf(commands))
    {
        // The high byte of a command is its set: 3156 is 0x0C54 and counts towards 0x0C.
        ++perSet[number >> 8];
    }
    const std::map<std::uint32_t, int> expected{{0x01, 10}, {0x0C, 54}, {0x0D, 55}, {0x0E, 3},
                                                {0x0F, 1},  {0x11, 3},  {0x13, 11}, {0x7F, 2}};
    // Comparing whole maps also fails on a command from a set that isn't expected.
    EXPECT_EQ(perSet, expected);
    EXPECT_EQ(numberAt(commands, "AIDING_POS_ECEF"), 4897u);
    EXPECT_EQ(numberAt(commands, "AIDING_PRESSURE"), vexa::GyxTypes::AIDING_PRESSURE);
    EXPECT_EQ(commands.at("3156").as_string(), "LOWPASS_ANTIALIASING_FILTER");
    // Commands the library knows but the page does not list.
    for (const auto unlisted :
         {vexa::GyxTypes::EVENT_ACTION_STATUS, vexa::GyxTypes::GNSS_SPARTN_CONFIG, vexa::GyxTypes::INTERFACE_CONTROL})
    {
        // Only the number is looked up, so the check holds whatever name such a command might be
        // given.
        EXPECT_FALSE(commands.contains(std::to_string(unlisted))) << unlisted;
    }

    // Each command's set is listed unless it is the GNSS or aiding set.
    const auto& sets = constantsAt({"VEXA", "GyxTypes", "CommandSet"});
    for (const auto& [set, count] : perSet)
    {
        // Compares two booleans, so it fails both when a set that should be listed is missing and
        // when 0x0E or 0x13 turns up.
        EXPECT_EQ(sets.contains(std::to_string(set)), set != 0x0E && set != 0x13) << set;
    }
    // The same text stands for different numbers in different tables: RTK is command set 15 here,
    // but as a data class label it is 147.
    EXPECT_EQ(numberAt(sets, "RTK"), 15u);
    EXPECT_EQ(numberAt(constantsAt({"VEXA_LABELS", "GyxTypes", "DataClass"}), "RTK"), 147u);
}

TEST(GyxTypesConstants, CommandLabelsAreTheCommandNames)
{
    const auto& commands = constantsAt({"VEXA", "GyxTypes", "Command"});
    const auto& labels = constantsAt({"VEXA_LABELS", "GyxTypes", "Command"});
    // One less than the 278 of the names: 139 numbers but only 138 distinct labels, since two
    // commands share one.
    EXPECT_EQ(labels.size(), 277u);
    for (const auto number : numbersOf(commands))
    {
        const auto key = std::to_string(number);
        ASSERT_TRUE(labels.contains(key)) << key;
        // The cast to 16 bits loses nothing, as the highest set in use is 0x7F and so the numbers
        // stay below 0x8000.
        EXPECT_EQ(labels.at(key).as_string(), gyxCommandName(static_cast<std::uint16_t>(number))) << key;
    }
    // Only the numbers of commands.
    EXPECT_EQ(numbersOf(labels), numbersOf(commands));

    // Two commands share a label, which reads back as the higher number.
    EXPECT_EQ(labels.at("3152"), "Low-Pass Filter Settings");
    // Both numbers keep the label in the number-to-label direction; only the way back has to
    // settle on one of them.
    EXPECT_EQ(labels.at("3156"), "Low-Pass Filter Settings");
    EXPECT_EQ(numberAt(labels, "Low-Pass Filter Settings"), 3156u);
    // The displacement commands have no name, so their number is their label.
    for (const auto& [number, text] : {std::pair{4353, "0x1101"}, {4354, "0x1102"}, {4356, "0x1104"}})
    {
        EXPECT_EQ(labels.at(std::to_string(number)), text) << number;
        // The hexadecimal text is a real key as well, so the page can go from "0x1101" back to
        // 4353.
        EXPECT_EQ(numberAt(labels, text), static_cast<std::uint64_t>(number)) << text;
    }
    // The fallback text is padded to four digits, which a number as small as 1 makes visible.
    EXPECT_EQ(gyxCommandName(0x0001), "0x0001");
    EXPECT_EQ(labels.at("4897"), "ECEF Position");
    EXPECT_EQ(labels.at(std::to_string(vexa::GyxTypes::HARDWARE_CTRL)), "Hardware Control");
}

} // namespace
} // namespace Quennix
