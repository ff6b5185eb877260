/*
 * Checks the constants document that the build produces, and the class that writes such documents.
 * Names sit under the root VEXA and display labels under VEXA_LABELS, and an enumeration is one
 * object that maps codes to texts and texts back to codes. The first four tests read the built
 * document through the constantsAt helpers: most enumerations are compared as whole text, and the
 * sample rates are checked by rule instead. The last test fills a ConstantsDocument of its own, so
 * it does not depend on the built data.
 */
#include "Backend/constants/ConstantsDocument.h"
#include "BuiltConstants.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace Quennix
{
namespace
{

using testing::builtConstants;
using testing::constantsAt;
using testing::constantsTextAt;

// Comparing the whole serialized text makes a missing, extra or renumbered row fail, not just a
// wrong one. The expected keys stand in text order, not numeric order: "10" comes before "2", and
// "65535" before "7". A new row must therefore be inserted twice, once under its code and once
// under its text, each at its sorted place.
TEST(WirelessConstants, EnumerationsAreWrittenExactly)
{
    struct Case
    {
        // VEXA selects the names and VEXA_LABELS the labels. An enumeration that has both takes
        // two cases.
        const char* root;
        const char* name;
        // The raw strings need the delimiter j because a label such as "11 (2.405 GHz)" contains a
        // parenthesis followed by a quote, which would end a plain raw string. Adjacent pieces
        // join without a gap, so the line breaks here add nothing to the expected text.
        std::string text;
    };
    // Two entries can fall on one key, and the object then holds a single value. The Frequency
    // name for code 11 is itself "11", so there is one entry with the number 11 and no
    // code-to-name string. The DataFormat labels for 5 and 6 are both "int16", and the reverse
    // entry holds 6.
    const Case cases[] = {
        {"VEXA", "MicroController",
         R"j({"18F452":31,"18F4620":32,"18F46K20":33,"18F67K90":34,"31":"18F452","32":"18F4620",)j"
         R"j("33":"18F46K20","34":"18F67K90"})j"},
        {"VEXA", "CommProtocol", R"j({"0":"zynt","1":"zyntPlus","zynt":0,"zyntPlus":1})j"},
        {"VEXA_LABELS", "CommProtocol", R"j({"0":"ZYNT","1":"ZYNT+","ZYNT":0,"ZYNT+":1})j"},
        {"VEXA", "Frequency",
         R"j({"0":"unknown","11":11,"12":12,"13":13,"14":14,"15":15,"16":16,"17":17,"18":18,"19":19,"20":20,)j"
         R"j("21":21,"22":22,"23":23,"24":24,"25":25,"26":26,"unknown":0})j"},
        {"VEXA_LABELS", "Frequency",
         R"j({"0":"unknown","11":"11 (2.405 GHz)","11 (2.405 GHz)":11,"12":"12 (2.410 GHz)",)j"
         R"j("12 (2.410 GHz)":12,"13":"13 (2.415 GHz)","13 (2.415 GHz)":13,"14":"14 (2.420 GHz)",)j"
         R"j("14 (2.420 GHz)":14,"15":"15 (2.425 GHz)","15 (2.425 GHz)":15,"16":"16 (2.430 GHz)",)j"
         R"j("16 (2.430 GHz)":16,"17":"17 (2.435 GHz)","17 (2.435 GHz)":17,"18":"18 (2.440 GHz)",)j"
         R"j("18 (2.440 GHz)":18,"19":"19 (2.445 GHz)","19 (2.445 GHz)":19,"20":"20 (2.450 GHz)",)j"
         R"j("20 (2.450 GHz)":20,"21":"21 (2.455 GHz)","21 (2.455 GHz)":21,"22":"22 (2.460 GHz)",)j"
         R"j("22 (2.460 GHz)":22,"23":"23 (2.465 GHz)","23 (2.465 GHz)":23,"24":"24 (2.470 GHz)",)j"
         R"j("24 (2.470 GHz)":24,"25":"25 (2.475 GHz)","25 (2.475 GHz)":25,"26":"26 (2.480 GHz)",)j"
         R"j("26 (2.480 GHz)":26,"unknown":0})j"},
        {"VEXA", "TransmitPower",
         R"j({"0":"dBm0","1":"dBm1","10":"dBm10","11":"dBm11","12":"dBm12","15":"dBm15","16":"dBm16",)j"
         R"j("20":"dBm20","5":"dBm5","dBm0":0,"dBm1":1,"dBm10":10,"dBm11":11,"dBm12":12,"dBm15":15,)j"
         R"j("dBm16":16,"dBm20":20,"dBm5":5})j"},
        {"VEXA_LABELS", "TransmitPower",
         R"j({"0":"0 dBm","0 dBm":0,"1":"1 dBm","1 dBm":1,"10":"10 dBm","10 dBm":10,"11":"11 dBm",)j"
         R"j("11 dBm":11,"12":"12 dBm","12 dBm":12,"15":"15 dBm","15 dBm":15,"16":"16 dBm","16 dBm":16,)j"
         R"j("20":"20 dBm","20 dBm":20,"5":"5 dBm","5 dBm":5})j"},
        {"VEXA", "NodeRetransmission", R"j({"0":"off","1":"on","2":"disabled","disabled":2,"off":0,"on":1})j"},
        {"VEXA", "RegionCode",
         R"j({"0":"usa","1":"europeanUnion","10":"indonesia","11":"taiwan","2":"japan","3":"other",)j"
         R"j("4":"brazil","5":"china","6":"australia_newzealand","7":"singapore","8":"canada",)j"
         R"j("9":"southAfrica","australia_newzealand":6,"brazil":4,"canada":8,"china":5,"europeanUnion":1,)j"
         R"j("indonesia":10,"japan":2,"other":3,"singapore":7,"southAfrica":9,"taiwan":11,"usa":0})j"},
        {"VEXA_LABELS", "RegionCode",
         R"j({"0":"USA","1":"European Union / UK","10":"Indonesia","11":"Taiwan","2":"Japan","3":"Other",)j"
         R"j("4":"Brazil","5":"China","6":"Australia / New Zealand","7":"Singapore","8":"Canada",)j"
         R"j("9":"South Africa","Australia / New Zealand":6,"Brazil":4,"Canada":8,"China":5,)j"
         R"j("European Union / UK":1,"Indonesia":10,"Japan":2,"Other":3,"Singapore":7,"South Africa":9,)j"
         R"j("Taiwan":11,"USA":0})j"},
        {"VEXA", "DefaultMode",
         R"j({"0":"idle","1":"ldc","4":"datalog","5":"sleep","6":"sync","datalog":4,"idle":0,"ldc":1,)j"
         R"j("sleep":5,"sync":6})j"},
        {"VEXA", "BaseStationButtonCmd",
         R"j({"0":"nodeSleep","1":"nodeStop","2":"enableBeacon","3":"disableBeacon",)j"
         R"j("4":"nodeNonSyncSampling","5":"nodeSyncSampling","6":"nodeArmedDatalogging","65535":"disabled",)j"
         R"j("7":"cyclePower","cyclePower":7,"disableBeacon":3,"disabled":65535,"enableBeacon":2,)j"
         R"j("nodeArmedDatalogging":6,"nodeNonSyncSampling":4,"nodeSleep":0,"nodeStop":1,)j"
         R"j("nodeSyncSampling":5})j"},
        {"VEXA_LABELS", "BaseStationButtonCmd",
         R"j({"0":"Sleep","1":"Wake/Stop Node","2":"Enable Beacon","3":"Disable Beacon",)j"
         R"j("4":"Non-Sync Sampling","5":"Sync Sampling","6":"Armed Datalogging","65535":"Disabled",)j"
         R"j("7":"Cycle Power","Armed Datalogging":6,"Cycle Power":7,"Disable Beacon":3,"Disabled":65535,)j"
         R"j("Enable Beacon":2,"Non-Sync Sampling":4,"Sleep":0,"Sync Sampling":5,"Wake/Stop Node":1})j"},
        {"VEXA", "DataCollectionMethod",
         R"j({"1":"logOnly","2":"transmitOnly","3":"logAndTransmit","logAndTransmit":3,"logOnly":1,)j"
         R"j("transmitOnly":2})j"},
        {"VEXA_LABELS", "DataCollectionMethod",
         R"j({"1":"Log","2":"Transmit","3":"Log and Transmit","Log":1,"Log and Transmit":3,"Transmit":2})j"},
        {"VEXA", "DataMode",
         R"j({"0":"none","1":"raw","2":"derived","3":"raw_derived","derived":2,"none":0,"raw":1,)j"
         R"j("raw_derived":3})j"},
        {"VEXA", "DataFormat",
         R"j({"1":"raw_uint16","2":"cal_float","3":"raw_uint24","4":"raw_int24","5":"raw_int16",)j"
         R"j("6":"cal_int16_x10","cal_float":2,"cal_int16_x10":6,"raw_int16":5,"raw_int24":4,"raw_uint16":1,)j"
         R"j("raw_uint24":3})j"},
        {"VEXA_LABELS", "DataFormat",
         R"j({"1":"uint16","2":"float","3":"uint24","4":"int24","5":"int16","6":"int16","float":2,"int16":6,)j"
         R"j("int24":4,"uint16":1,"uint24":3})j"},
        {"VEXA", "SyncSamplingMode", R"j({"29696":"continuous","62976":"burst","burst":62976,"continuous":29696})j"},
        {"VEXA", "SamplingMode",
         R"j({"1":"sync","2":"syncBurst","3":"nonSync","4":"armedDatalog","5":"syncEvent",)j"
         R"j("6":"nonSyncEvent","armedDatalog":4,"nonSync":3,"nonSyncEvent":6,"sync":1,"syncBurst":2,)j"
         R"j("syncEvent":5})j"},
        {"VEXA_LABELS", "SamplingMode",
         R"j({"1":"Synchronized Sampling","2":"Burst Synchronized Sampling","3":"Non-Synchronized Sampling",)j"
         R"j("4":"Armed Datalogging","5":"Synchronized Event Sampling",)j"
         R"j("6":"Non-Synchronized Event Sampling","Armed Datalogging":4,"Burst Synchronized Sampling":2,)j"
         R"j("Non-Synchronized Event Sampling":6,"Non-Synchronized Sampling":3,)j"
         R"j("Synchronized Event Sampling":5,"Synchronized Sampling":1})j"},
        {"VEXA", "StorageLimitMode", R"j({"0":"overwrite","1":"stop","overwrite":0,"stop":1})j"},
        {"VEXA_LABELS", "StorageLimitMode", R"j({"0":"Overwrite","1":"Stop","Overwrite":0,"Stop":1})j"},
        {"VEXA", "EventTriggerType", R"j({"1":"ceiling","2":"floor","ceiling":1,"floor":2})j"},
        {"VEXA", "FatigueMode",
         R"j({"0":"angleStrain","1":"distributedAngle","2":"rawGaugeStrain","angleStrain":0,)j"
         R"j("distributedAngle":1,"rawGaugeStrain":2})j"},
        {"VEXA_LABELS", "FatigueMode",
         R"j({"0":"Distinct Angles","1":"Distributed Angles","2":"Raw Channels","Distinct Angles":0,)j"
         R"j("Distributed Angles":1,"Raw Channels":2})j"},

    };
    for (const auto& c : cases)
    {
        // A mismatch does not stop the loop, so one run reports each differing enumeration, with
        // its path in the message.
        EXPECT_EQ(constantsTextAt({c.root, "WirelessTypes", c.name}), c.text) << c.root << ".WirelessTypes." << c.name;
    }
}

TEST(WirelessConstants, OnlyLabelledEnumerationsHaveLabelObjects)
{
    const auto& names = constantsAt({"VEXA", "WirelessTypes"});
    const auto& labels = constantsAt({"VEXA_LABELS", "WirelessTypes"});
    // The check on the names guards the check on the labels: a misspelt or removed enumeration
    // would also be missing from the labels, and would pass if that were the sole condition.
    for (const char* unlabelled :
         {"MicroController", "NodeRetransmission", "DefaultMode", "DataMode", "SyncSamplingMode", "EventTriggerType"})
    {
        EXPECT_TRUE(names.contains(unlabelled)) << unlabelled;
        EXPECT_FALSE(labels.contains(unlabelled)) << unlabelled;
    }
    // SampleRate is listed here although the exact table above leaves it out; the next test covers
    // its contents. An enumeration in neither list goes unnoticed by this test.
    for (const char* labelled :
         {"CommProtocol", "Frequency", "TransmitPower", "RegionCode", "BaseStationButtonCmd", "DataCollectionMethod",
          "DataFormat", "SamplingMode", "SampleRate", "StorageLimitMode", "FatigueMode"})
    {
        EXPECT_TRUE(names.contains(labelled)) << labelled;
        EXPECT_TRUE(labels.contains(labelled)) << labelled;
    }
}

// The codes are not in the order of the rates; the label spells the rate the name encodes.
TEST(WirelessConstants, SampleRatesNameAndLabelTheSameFiftyFourCodes)
{
    const auto& names = constantsAt({"VEXA", "WirelessTypes", "SampleRate"});
    const auto& labels = constantsAt({"VEXA_LABELS", "WirelessTypes", "SampleRate"});
    // Each code contributes two keys, code to text and text to code. The total of 108 leaves no
    // room for an extra code, and two codes sharing a text would make it smaller.
    EXPECT_EQ(names.size(), 2 * 54u);
    EXPECT_EQ(labels.size(), 2 * 54u);

    // The expected codes are the range 46 to 127 with its gaps taken out: 82 codes, less the 11
    // listed singly, less the 17 from 81 to 97, leaves 54.
    std::set<int> codes;
    for (int code = 46; code <= 127; ++code)
    {
        codes.insert(code);
    }
    for (const int absent : {50, 51, 52, 53, 54, 59, 61, 99, 124, 125, 126})
    {
        codes.erase(absent);
    }
    for (int absent = 81; absent <= 97; ++absent)
    {
        codes.erase(absent);
    }
    // Guards the test's own list. Erasing a code that is not in the set does nothing, so a
    // mistyped gap would show up here as a wrong count.
    ASSERT_EQ(codes.size(), 54u);

    const std::regex nameForm("sampleRate_([0-9]+)(Hz|kHz|Sec|Min|Hours)");
    for (const int code : codes)
    {
        const auto key = std::to_string(code);
        // Stops the test on a missing key, since the at() calls below would throw.
        ASSERT_TRUE(names.contains(key) && labels.contains(key)) << code;
        // A named copy is needed because the match results below refer into this string, so it has
        // to outlive them.
        const std::string name(names.at(key).as_string());
        const std::string label(labels.at(key).as_string());
        // Together with the lookup by code above, this closes the circle: code to name and back to
        // the same code.
        EXPECT_EQ(names.at(name), code) << name;
        EXPECT_EQ(labels.at(label), code) << label;

        std::smatch parts;
        ASSERT_TRUE(std::regex_match(name, parts, nameForm)) << name;
        const std::string count = parts[1];
        const std::string unit = parts[2];
        // Derives the label from the name, so the two cannot drift apart. sampleRate_1kHz gives "1
        // kHz", sampleRate_2Sec gives "every 2 seconds" and sampleRate_1Min gives "every 1
        // minute". The last branch is for Hours, the one unit of the pattern still left.
        const std::string expected = unit == "Hz" || unit == "kHz" ? count + " " + unit
                                     : unit == "Sec"               ? "every " + count + " seconds"
                                     : unit == "Min" ? "every " + count + (count == "1" ? " minute" : " minutes")
                                                     : "every " + count + " hours";
        EXPECT_EQ(label, expected) << code;
    }
}

// Asks just that the containers exist and are objects; an empty one passes.
TEST(WirelessConstants, ContainersAreInPlaceForTheModelTables)
{
    const auto& vexa = constantsAt({"VEXA"});
    for (const char* container : {"WirelessTypes", "WirelessModels", "GyxModels", "DisplacementModels"})
    {
        ASSERT_TRUE(vexa.contains(container)) << container;
        EXPECT_TRUE(vexa.at(container).is_object()) << container;
    }
    // A missing key throws here, which GoogleTest reports as a failure of this test.
    EXPECT_TRUE(builtConstants().at("VEXA_LABELS").as_object().at("WirelessTypes").is_object());
}

TEST(ConstantsDocument, EnumerationWritesOnlyTheSidesItsRowsHave)
{
    // A row is code, name, label. The three tables cover both texts, a label left out, and a null
    // name.
    constexpr EnumerationRow both[] = {{0, "off", "Off"}, {1, "on", "On"}};
    constexpr EnumerationRow namesOnly[] = {{1, "one"}};
    constexpr EnumerationRow labelsOnly[] = {{0, nullptr, "Zero"}, {7, nullptr, "Seven"}};
    ConstantsDocument document;
    // The parent objects are set under both roots first, because setEnumeration takes a path
    // without a root and adds to each side's existing parent.
    document.set({"VEXA", "Group"}, boost::json::object());
    document.set({"VEXA_LABELS", "Group"}, boost::json::object());
    document.setEnumeration({"Group", "Both"}, both);
    document.setEnumeration({"Group", "NamesOnly"}, namesOnly);
    document.setEnumeration({"Group", "LabelsOnly"}, labelsOnly);
    // A side without texts gets no key at all, not an empty object: NamesOnly is absent from
    // VEXA_LABELS and LabelsOnly from VEXA. "Seven" comes before "Zero" although its row comes
    // second, which shows the sorting by key.
    EXPECT_EQ(document.text(), R"({"VEXA":{"Group":{"Both":{"0":"off","1":"on","off":0,"on":1},)"
                               R"("NamesOnly":{"1":"one","one":1}}},)"
                               R"("VEXA_LABELS":{"Group":{"Both":{"0":"Off","1":"On","Off":0,"On":1},)"
                               R"("LabelsOnly":{"0":"Zero","7":"Seven","Seven":7,"Zero":0}}}})");
    // The label container must exist like any parent.
    EXPECT_THROW(document.setEnumeration({"Missing", "Both"}, both), std::out_of_range);
}

} // namespace
} // namespace Quennix
