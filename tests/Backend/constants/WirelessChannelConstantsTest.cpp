/*
 * Checks the wireless enumeration tables of the constants document: names under VEXA and display
 * labels under VEXA_LABELS. Small tables are compared as complete text, large ones by size, chosen
 * entries and the two ends of their text. A two-way table keeps code to name and name to code in
 * one object, so it has two members for each code; some label tables go from code to label only.
 * The tests only read what was built and can run in any order.
 */
#include "BuiltConstants.h"

#include "vexa/wireless/WirelessTypes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace Quennix
{
namespace
{

using testing::builtConstants;
using testing::constantsAt;
using testing::constantsTextAt;

TEST(WirelessChannelConstants, SmallEnumerationsAreWrittenExactly)
{
    struct Case
    {
        const char* root;
        const char* name;
        std::string text;
    };
    // Members stand in byte order of their keys, so digits come before capitals and capitals
    // before small letters. A key also precedes longer keys that begin with it: in the RtdWireType
    // labels "2" is followed by "2 Wire". Codes are quoted as keys but bare as values.
    const Case cases[] = {
        {"VEXA", "HighPassFilter", R"j({"0":"off","65535":"auto","auto":65535,"off":0})j"},
        {"VEXA_LABELS", "HighPassFilter", R"j({"0":"Disabled","65535":"Enabled","Disabled":0,"Enabled":65535})j"},
        {"VEXA_LABELS", "ChannelFrequencyClass",
         R"j({"10":"CFC-10","21":"CFC-21","60":"CFC-60","CFC-10":10,"CFC-21":21,"CFC-60":60})j"},
        {"VEXA", "VoltageType", R"j({"0":"singleEnded","1":"differential","differential":1,"singleEnded":0})j"},
        {"VEXA_LABELS", "SensorOutputMode", R"j({"0":"Acceleration","1":"Tilt","Acceleration":0,"Tilt":1})j"},
        {"VEXA", "CalCoef_EquationType", R"j({"0":"bits","4":"standard","bits":0,"standard":4})j"},
        {"VEXA_LABELS", "RtdWireType",
         R"j({"0":"2 Wire","1":"3 Wire","2":"4 Wire","2 Wire":0,"3 Wire":1,"4 Wire":2})j"},
        {"VEXA", "AutoBalanceErrorFlag",
         R"j({"0":"success","1":"maybeInvalid","2":"notSupportedByNode","3":"notSupportedByCh",)j"
         R"j("4":"targetOutOfRange","5":"failed","998":"legacyNone","999":"notComplete","failed":5,)j"
         R"j("legacyNone":998,"maybeInvalid":1,"notComplete":999,"notSupportedByCh":3,"notSupportedByNode":2,)j"
         R"j("success":0,"targetOutOfRange":4})j"},
        {"VEXA", "DerivedCategory",
         R"j({"0":"rms","1":"peakToPeak","2":"velocity","3":"crestFactor","4":"mean","crestFactor":3,"mean":4,)j"
         R"j("peakToPeak":1,"rms":0,"velocity":2})j"},
        {"VEXA_LABELS", "DerivedCategory",
         R"j({"0":"RMS","1":"Peak-to-Peak","2":"IPS","3":"Crest Factor","4":"Mean"})j"},
        {"VEXA", "DerivedVelocityUnit", R"j({"0":"ips","1":"mmps","ips":0,"mmps":1})j"},
        {"VEXA_LABELS", "DerivedVelocityUnit", R"j({"0":"IPS","1":"mm/s","IPS":0,"mm/s":1})j"},
        {"VEXA_LABELS", "BatteryStatus", R"j({"0":"Good","1":"Low","2":"Critical","Critical":2,"Good":0,"Low":1})j"},
        {"VEXA_LABELS", "ExternalPowerIndicator",
         R"j({"0":"Not Connected","1":"Connected","Connected":1,"Not Connected":0})j"},
    };
    for (const auto& c : cases)
    {
        // Comparing text instead of parsed objects also checks member order and the way numbers
        // are written.
        EXPECT_EQ(constantsTextAt({c.root, "WirelessTypes", c.name}), c.text) << c.root << ".WirelessTypes." << c.name;
    }
}

TEST(WirelessChannelConstants, MembersCountsAndChosenEntries)
{
    const auto& names = constantsAt({"VEXA", "WirelessTypes"});
    const auto& labels = constantsAt({"VEXA_LABELS", "WirelessTypes"});
    // The return type is spelled out to hand back a reference; a plain lambda would copy the whole
    // table on every lookup.
    const auto at = [](const boost::json::object& group, const char* name) -> const boost::json::object&
    { return group.at(name).as_object(); };

    EXPECT_EQ(at(names, "ChannelType").size(), 24u);
    EXPECT_EQ(at(names, "ChannelGroupSetting").size(), 40u);
    // Code 2 stands for 2.6 Hz and code 12 for 12.66 Hz, so a code is not the exact frequency. The
    // fraction is found only in the name and the label.
    EXPECT_EQ(at(names, "Filter").at("2"), "filter_2_6hz");
    EXPECT_EQ(at(names, "Filter").at("12"), "filter_12_66hz");
    // The label used as a key has a thousands comma, while its value is the plain number.
    EXPECT_EQ(at(labels, "Filter").at("1,000 Hz"), 1000);
    EXPECT_EQ(at(labels, "Filter").at("2"), "2.6 Hz (120db 50/60 Hz rejection)");
    EXPECT_EQ(at(names, "HighPassFilter").at("auto"), 65535);
    EXPECT_EQ(at(labels, "HighPassFilter").at("Enabled"), 65535);

    const auto& settling = at(names, "SettlingTime");
    // Code 0 has no entry here. The 24 members are twelve times in both directions, from 4ms as 1
    // to 200ms as 12.
    EXPECT_FALSE(settling.contains("0"));
    EXPECT_EQ(settling.size(), 24u);
    EXPECT_EQ(settling.at("4ms"), 1);
    EXPECT_EQ(settling.at("200ms"), 12);

    // 2.75 V is named but never offered, so it has no label either way.
    EXPECT_EQ(at(names, "Voltage").size(), 18u);
    EXPECT_EQ(at(names, "Voltage").at("2750"), "voltage_2750mV");
    EXPECT_EQ(at(labels, "Voltage").size(), 16u);
    EXPECT_FALSE(at(labels, "Voltage").contains("2750"));
    // A label leading to 2750 could have any text as its key, so the values are searched. String
    // values, from the code keys, compare unequal to the number and pass.
    for (const auto& member : at(labels, "Voltage"))
    {
        EXPECT_NE(member.value(), 2750) << member.key();
    }

    EXPECT_EQ(at(names, "CalCoef_EquationType").size(), 4u);
    EXPECT_EQ(at(names, "AutoCalCompletionFlag").at("999"), "notComplete");
    // These names begin with a digit but are not plain numbers, so they cannot collide with the
    // code keys in the same object.
    for (const char* wire : {"2wire", "3wire", "4wire"})
    {
        EXPECT_TRUE(at(names, "RtdWireType").contains(wire)) << wire;
    }
    // The three sensor tables share the name for code 0, but the labels below differ: voltage for
    // thermocouples, resistance for the other two.
    for (const char* type : {"ThermocoupleType", "RtdType", "ThermistorType"})
    {
        EXPECT_EQ(at(names, type).at("0"), "uncompensated") << type;
    }
    EXPECT_EQ(at(labels, "ThermocoupleType").at("0"), "Uncompensated (Voltage)");
    EXPECT_EQ(at(labels, "RtdType").at("0"), "Uncompensated (Resistance)");
    EXPECT_EQ(at(labels, "ThermistorType").at("0"), "Uncompensated (Resistance)");
    EXPECT_EQ(at(names, "ThermistorType").at("3"), "44007_44034");

    // The derived-category labels are read by number only; the unit's labels go both ways.
    EXPECT_EQ(at(labels, "DerivedCategory").size(), 5u);
    EXPECT_FALSE(at(labels, "DerivedCategory").contains("RMS"));
    EXPECT_EQ(at(labels, "DerivedVelocityUnit").at("IPS"), 0);
    // These two have labels only, which the exact-text test covers. The loop below checks the
    // opposite case, tables with names but no labels.
    EXPECT_FALSE(names.contains("BatteryStatus"));
    EXPECT_FALSE(names.contains("ExternalPowerIndicator"));

    for (const char* unlabelled : {"ChannelType", "ChannelGroupSetting", "SettlingTime", "CalCoef_EquationType",
                                   "CalCoef_Unit", "AutoCalCompletionFlag", "AutoCalErrorFlag", "AutoBalanceErrorFlag"})
    {
        EXPECT_TRUE(names.contains(unlabelled)) << unlabelled;
        EXPECT_FALSE(labels.contains(unlabelled)) << unlabelled;
    }
}

// Every code 0..106 has a name of the form quantity_unit that maps back to it.
TEST(WirelessChannelConstants, CalibrationUnitsCoverEveryCode)
{
    const auto& units = constantsAt({"VEXA", "WirelessTypes", "CalCoef_Unit"});
    // The codes 0 to 106 are 107 in number, and each has two members.
    EXPECT_EQ(units.size(), 2 * 107u);
    for (int code = 0; code <= 106; ++code)
    {
        const auto key = std::to_string(code);
        // Stops at the first gap, because at() below would throw for a missing code.
        ASSERT_TRUE(units.contains(key)) << code;
        const std::string name(units.at(key).as_string());
        // Two codes with the same name would be caught here, since the name can map back to only
        // one of them.
        EXPECT_EQ(units.at(name), code) << name;
        // Code 0 is excused from the underscore rule because it need not name a quantity with a
        // unit.
        EXPECT_TRUE(code == 0 || name.find('_') != std::string::npos) << name;
    }
    EXPECT_EQ(units.at("3"), "strain_micro");
    EXPECT_EQ(units.at("strain_micro"), vexa::WirelessTypes::unit_strain_micro);
    EXPECT_EQ(units.at("force_kgf"), 96);
}

TEST(WirelessChannelConstants, InputRangeNamesGoBothWaysAndLabelsOnlyByNumber)
{
    const auto& names = constantsAt({"VEXA", "WirelessTypes", "InputRange"});
    const auto& labels = constantsAt({"VEXA_LABELS", "WirelessTypes", "InputRange"});
    // 274 members are 137 ranges in both directions: the 136 codes from 0 to 135, and 65535 for
    // the invalid range. The labels have one member for each, 137.
    EXPECT_EQ(names.size(), 274u);
    EXPECT_EQ(labels.size(), 137u);
    for (const auto& member : labels)
    {
        const std::string key(member.key());
        // A reverse entry would have the label as its key, and labels such as the plus-minus ones
        // do not begin with a digit. The cast is needed because the sign's first byte, 0xC2, is
        // negative where char is signed, and isdigit is undefined for such values.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key.front()))) << key;
        EXPECT_TRUE(names.contains(key)) << key;
    }
    // Together with 65535 below, these codes account for the full 137 labels, so no other code can
    // have one.
    for (int code = 0; code <= 135; ++code)
    {
        EXPECT_TRUE(labels.contains(std::to_string(code))) << code;
    }
    EXPECT_EQ(names.at("65535"), "range_invalid");
    EXPECT_EQ(names.at("range_invalid"), vexa::WirelessTypes::range_invalid);
    EXPECT_EQ(names.at("range_1_35V_or_0to1000000ohm"), vexa::WirelessTypes::range_1_35V_or_0to1000000ohm);
    EXPECT_EQ(labels.at("65535"), "invalid range");
    // The literal is split after the sign because a hex escape reads on through hex digits and
    // would take in the 1 that follows.
    EXPECT_EQ(labels.at("99"), "\xC2\xB1"
                               "1.35 V or 0 to 1 mega-ohms");
    EXPECT_EQ(labels.at("123"), "\xC2\xB1"
                                "1.5 V");
    EXPECT_EQ(labels.at("124"), "\xC2\xB1"
                                "1.35V");
}

TEST(WirelessChannelConstants, InputRangeTextBeginsAndEndsInKeyOrder)
{
    const auto names = constantsTextAt({"VEXA", "WirelessTypes", "InputRange"});
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // this way. In byte order "10" and "100" come directly after "1", ahead of "2".
    EXPECT_EQ(names.rfind(R"({"0":"range_14_545mV","1":"range_10_236mV","10":"range_18_75mV",)"
                          R"("100":"range_1_25V_or_0to10000ohm",)",
                          0),
              0u);
    // "range_9_766mV" precedes "range_9_76mV" because the names first differ at 6 against m, and
    // digits sort before letters.
    EXPECT_TRUE(names.ends_with(R"("range_9_766mV":98,"range_9_76mV":43,"range_invalid":65535})"));

    const auto labels = constantsTextAt({"VEXA_LABELS", "WirelessTypes", "InputRange"});
    EXPECT_EQ(labels.rfind("{\"0\":\"\xC2\xB1"
                           "14.545 mV\",\"1\":\"\xC2\xB1"
                           "10.236 mV\",\"10\":\"\xC2\xB1"
                           "18.75 mV\",\"100\":\"\xC2\xB1"
                           "1.25 V or 0 to 10000 ohms\",",
                           0),
              0u);
    // The last key is "99", not "65535" or "135", because keys are compared from their first
    // character.
    EXPECT_TRUE(labels.ends_with("\"98\":\"\xC2\xB1"
                                 "9.766 mV\",\"99\":\"\xC2\xB1"
                                 "1.35 V or 0 to 1 mega-ohms\"}"));
}

// The plus-minus sign and the slash reach the page as they are, in the whole text.
TEST(WirelessChannelConstants, DocumentKeepsSignAndSlashUnescaped)
{
    // Builds the text afresh and searches it unparsed, since parsing would turn escaped and
    // unescaped characters into the same string.
    const auto text = buildFrontendConstants();
    EXPECT_NE(text.find("\"0\":\"\xC2\xB1"
                        "14.545 mV\""),
              std::string::npos);
    // An escaped sign could show up in two ways: as its code point, 00B1, or byte by byte,
    // beginning with 00C2. Both are ruled out.
    EXPECT_EQ(text.find("\\u00B1"), std::string::npos);
    EXPECT_EQ(text.find("\\u00C2"), std::string::npos);
    EXPECT_NE(text.find("\"mm/s\":1"), std::string::npos);
    // JSON allows a slash to be written with a backslash before it, so its absence has to be
    // checked separately from the plain "mm/s" above.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_TRUE(builtConstants().at("VEXA").as_object().contains("WirelessTypes"));
}

} // namespace
} // namespace Quennix
