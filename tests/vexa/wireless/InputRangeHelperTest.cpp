// Input ranges: the selection of a map per model, channel type and excitation voltage, the conversions
// both ways, and the properties every map must keep.
#include "vexa/wireless/InputRangeHelper.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/InputRangeTables.h"
#include "vexa/wireless/NodeModelGroups.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace vexa;
using namespace vexa::WirelessTypes;
using namespace vexa::WirelessModels;

namespace
{

// These two texts tell the failures apart: noMap means that no table row fits the model and
// channel, badRange that a map was found but doesn't hold the range. Both arrive as
// Error_NotSupported, so the text is the sole difference a caller sees.
constexpr const char* noMap = "Input Range Map not found for this Node or Channel";
constexpr const char* badRange = "Invalid Input Range Value";

// Runs the call and checks both the error's type and its exact text. An exception of another type
// isn't caught here and fails the test through the framework.
void expectNotSupported(const std::function<void()>& call, const char* text)
{
    try
    {
        call();
        // ADD_FAILURE records the failure and carries on, so the remaining calls of a loop are
        // still checked.
        ADD_FAILURE() << "no error, expected \"" << text << "\"";
    }
    catch (const Error_NotSupported& error)
    {
        EXPECT_STREQ(error.what(), text);
    }
}

// Map numbers start at 1. Number 0 and numbers above mapCount throw std::out_of_range, as
// MapsKeepTheirShape checks.
const InputRangeMap& map(uint8_t number)
{
    return InputRangeTables::inputRangeMap(number);
}

// Strain models whose range follows the bridge excitation voltage.
std::vector<NodeModel> bridgeGroup()
{
    // yarvik200_3ch_s is left out on purpose: its differential channels use map 21 even at 1500
    // mV, as the selection test below shows, so it doesn't follow the voltage.
    std::vector<NodeModel> models(kestro200Family.begin(), kestro200Family.end());
    models.insert(models.end(), {yarvik200, yarvik200_3ch});
    return models;
}

// The family is every model the model table names kestro200-something.
TEST(InputRangeHelperTest, Kestro200FamilyIsEveryKestro200Model)
{
    // The expected set is collected from the names in the model table, so a kestro200 model added
    // there but not to the family makes the comparison fail.
    std::set<NodeModel> named;
    for (const auto& row : nodeRows)
        if (row.name.starts_with("kestro200"))
            named.insert(row.model);
    EXPECT_EQ(std::set<NodeModel>(kestro200Family.begin(), kestro200Family.end()), named);
    // Building a set hides duplicates, so the sizes are compared as well: a model listed twice in
    // the family would make the family larger than the set.
    EXPECT_EQ(named.size(), kestro200Family.size());
}

TEST(InputRangeHelperTest, KnownCodesAndRanges)
{
    // Each row is checked in both directions, code to range and range to code. A missing gain
    // means that the map holds none for that entry, which differs from a gain of 0. An excitation
    // of 0 stands for a call without a known voltage.
    const struct
    {
        NodeModel model;
        ChannelType type;
        uint32_t excitation;
        uint16_t code;
        InputRange range;
        std::optional<float> gain;
    } cases[] = {
        {kestro, chType_fullDifferential, 0, 20, range_10_236mV, 146.528f},
        {kestro, chType_fullDifferential, 0, 255, range_0_812mV, 1846.47f},
        {darvo, chType_fullDifferential, 0, 255, range_0_1mV, 13074},
        {darvo_legacy, chType_singleEnded, 0, 5, range_70mV, 21},
        {hulvar_pro, chType_acceleration, 0, 1, range_2G, std::nullopt},
        {hulvar_pro, chType_diffTemperature, 0, 7, range_9_14mV, std::nullopt},
        {hulvar_pro, chType_voltage, 0, 0, range_5_74V, std::nullopt},
        {pelto_200_8g, chType_acceleration, 0, 1, range_2G, std::nullopt},
        {pelto_200_40g_s, chType_acceleration, 0, 3, range_40G, std::nullopt},
        {darvo200_hbridge_350, chType_fullDifferential, 0, 7, range_1_22mV, 2048},
        {darvo200, chType_singleEnded, 0, 6, range_0to5_12V, std::nullopt},
        {ombrix_6ch_ip67_rht, chType_temperature, 0, 0, range_1_147V, std::nullopt},
        {kestro200_oem_qbridge_350_ufl, chType_fullDifferential, 1500, 3, range_187_5mV, 8},
        {yarvik200, chType_singleEnded, 2500, 7, range_0to19_532mV, std::nullopt},
        {yarvik200_3ch, chType_singleEnded, 1500, 0, range_0to1_5V, std::nullopt},
        {yarvik200_3ch_s, chType_fullDifferential, 2500, 7, range_0_976mV, 2560},
        {ombrix200_oem_ufl, chType_fullDifferential, 0, 128, range_19_5313mV_or_0to78_74ohm, 128},
        {ombrix200, chType_fullDifferential, 0, 4, range_625mV, 4},
        {fennow200, chType_diffTemperature, 0, 1, range_0to1000000ohm, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.model << " code " << c.code);
        // The excitation matters for the bridge models: yarvik200 single-ended at 2500 mV reads
        // code 7 as range_0to19_532mV, a range that belongs to the map of that voltage.
        EXPECT_EQ(InputRangeHelper::eepromValToInputRangeForExcitation(c.code, c.model, c.type, c.excitation), c.range);
        EXPECT_EQ(InputRangeHelper::inputRangeToEepromValForExcitation(c.range, c.model, c.type, c.excitation), c.code);

        // at() throws for a code the map lacks, so a wrong map ends the test here instead of
        // yielding a default entry.
        const auto& entry = InputRangeHelper::getRangeMap(c.model, c.type, c.excitation).at(c.code);
        // This has to be an ASSERT: the gain is dereferenced below, and an empty optional must not
        // get that far.
        ASSERT_EQ(entry.gain.has_value(), c.gain.has_value());
        if (c.gain)
        {
            EXPECT_FLOAT_EQ(*entry.gain, *c.gain);
        }

        // The shorter overloads take no voltage and must agree with a voltage of 0. Rows with a
        // voltage are skipped, since without it another map may be chosen.
        if (c.excitation == 0)
        {
            EXPECT_EQ(InputRangeHelper::eepromValToInputRange(c.code, c.model, c.type), c.range);
            EXPECT_EQ(InputRangeHelper::inputRangeToEepromVal(c.range, c.model, c.type), c.code);
        }
    }
}

TEST(InputRangeHelperTest, CodesOutsideTheMapReadAsInvalid)
{
    // The lowest code in darvo's map is 5, so 0 to 4 have no entry. Reading an unknown code yields
    // range_invalid and doesn't throw, unlike the opposite direction, which refuses an unknown
    // range.
    for (uint16_t code = 0; code < 5; ++code)
        EXPECT_EQ(InputRangeHelper::eepromValToInputRange(code, darvo, chType_fullDifferential), range_invalid) << code;
    // Codes need not start at 0: the acceleration map of hulvar_pro has range_2G at code 1 and
    // nothing at 0.
    EXPECT_EQ(InputRangeHelper::eepromValToInputRange(0, hulvar_pro, chType_acceleration), range_invalid);
    // The highest code of this map is 255, so 256 is the first value past its end.
    EXPECT_EQ(InputRangeHelper::eepromValToInputRange(256, kestro, chType_fullDifferential), range_invalid);
    EXPECT_EQ(InputRangeHelper::eepromValToInputRange(65535, ombrix200, chType_fullDifferential), range_invalid);
}

TEST(InputRangeHelperTest, RangesAMapLacksAreRefused)
{
    // The 8g and 40g models share the channel type but not the map. The same range therefore has
    // code 1 for the first and no code at all for the second.
    EXPECT_EQ(InputRangeHelper::inputRangeToEepromVal(range_2G, pelto_200_8g, chType_acceleration), 1);
    expectNotSupported([] { InputRangeHelper::inputRangeToEepromVal(range_2G, pelto_200_40g, chType_acceleration); },
                       badRange);
    // range_invalid is what an unknown code reads as. It has no code of its own, so such a result
    // can't be turned back into an EEPROM value.
    expectNotSupported([] { InputRangeHelper::inputRangeToEepromVal(range_invalid, kestro, chType_singleEnded); },
                       badRange);
    // The same model's other map holds the range, but the excitation picks this one.
    expectNotSupported(
        []
        { InputRangeHelper::inputRangeToEepromValForExcitation(range_1_5V, kestro200, chType_fullDifferential, 2500); },
        badRange);
}

TEST(InputRangeHelperTest, ModelsWithoutAMapFailEveryOperation)
{
    // The calls below use different channel types and voltages, and all fail with noMap. For these
    // models the lookup already fails on the model, whatever the other arguments are.
    for (NodeModel model : {ruskel, wexo, corvane, nimbo200, nimbo201, pelto_200_r, wirelessImpactSensor})
    {
        SCOPED_TRACE(model);
        // Declared outside the calls so that the last check can show that a failed lookup adds
        // nothing to the caller's list.
        InputRangeEntries list;
        expectNotSupported([&] { InputRangeHelper::getRangeMap(model, chType_fullDifferential, 0); }, noMap);
        expectNotSupported([&] { InputRangeHelper::inputRangeToEepromVal(range_10mV, model, chType_none); }, noMap);
        expectNotSupported(
            [&] { InputRangeHelper::inputRangeToEepromValForExcitation(range_10mV, model, chType_none, 1500); }, noMap);
        expectNotSupported([&] { InputRangeHelper::eepromValToInputRange(0, model, chType_singleEnded); }, noMap);
        expectNotSupported(
            [&] { InputRangeHelper::eepromValToInputRangeForExcitation(0, model, chType_singleEnded, 2500); }, noMap);
        expectNotSupported([&] { InputRangeHelper::inputRanges(model, chType_voltage, list); }, noMap);
        expectNotSupported([&] { InputRangeHelper::inputRangesForExcitation(model, chType_voltage, 0, list); }, noMap);
        EXPECT_TRUE(list.empty());
    }
}

TEST(InputRangeHelperTest, BridgeGroupFollowsTheExcitationVoltage)
{
    // At 1500 and 2500 mV the ranges are the voltage divided by the gain: 1500 / 128 is about
    // 11.719 mV and 2500 / 128 about 19.53 mV. Any other voltage, here 0 and 3300, falls back to
    // the map whose gains run from 20 to 2560.
    const struct
    {
        uint32_t excitation;
        InputRange first;
        float firstGain;
        InputRange last;
        float lastGain;
    } cases[] = {
        {1500, range_1_5V, 1, range_11_719mV, 128},
        {2500, range_2_5V, 1, range_19_532mV, 128},
        {0, range_125mV, 20, range_0_976mV, 2560},
        {3300, range_125mV, 20, range_0_976mV, 2560},
    };
    for (NodeModel model : bridgeGroup())
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << model << " at " << c.excitation << " mV");
            InputRangeEntries list{{range_2G, std::nullopt}}; // appended to, not replaced
            InputRangeHelper::inputRangesForExcitation(model, chType_fullDifferential, c.excitation, list);
            // One seeded entry plus the eight of the map. An ASSERT is needed because list[8] is
            // read below.
            ASSERT_EQ(list.size(), 9u);
            EXPECT_EQ(list[0].range, range_2G);
            EXPECT_EQ(list[1].range, c.first);
            // A gain of -1 occurs in none of the maps, so a missing gain shows up as a mismatch
            // and not as an access to an empty optional.
            EXPECT_FLOAT_EQ(list[1].gain.value_or(-1), c.firstGain);
            EXPECT_EQ(list[8].range, c.last);
            EXPECT_FLOAT_EQ(list[8].gain.value_or(-1), c.lastGain);
            // The codes are the same 0 to 7 in all three maps while the ranges differ. A code read
            // back with the wrong voltage would therefore give a plausible but wrong range.
            EXPECT_EQ(InputRangeHelper::inputRangeToEepromValForExcitation(c.first, model, chType_fullDifferential,
                                                                           c.excitation),
                      0);
            EXPECT_EQ(InputRangeHelper::inputRangeToEepromValForExcitation(c.last, model, chType_fullDifferential,
                                                                           c.excitation),
                      7);
        }

    // Without a voltage the fallback map is used, the same one as for 0 and 3300 mV above.
    InputRangeEntries withoutExcitation;
    InputRangeHelper::inputRanges(kestro200, chType_fullDifferential, withoutExcitation);
    EXPECT_EQ(withoutExcitation.front().range, range_125mV);
}

// Written from the selection table independently of its rows: model, type, excitation, expected map.
TEST(InputRangeHelperTest, SelectsTheMapOfEachModelTypeAndVoltage)
{
    // Several rows are near misses of one another. kestro200 differential gets map 15 at 1500 mV
    // and 14 at 2500, and yarvik200_3ch gets 21 at 2750. Single-ended channels take 17 and 16 at
    // those two voltages but 14 at 0 or 5000. Its temperature channel ignores the voltage, as do
    // both channels of yarvik200_3ch_s and joskar200.
    const struct
    {
        NodeModel model;
        ChannelType type;
        uint32_t excitation;
        uint8_t map;
    } cases[] = {
        {kestro, chType_singleEnded, 2500, 1},
        {kestro_oem_S, chType_fullDifferential, 0, 2},
        {kestro_oem, chType_fullDifferential, 0, 2},
        {kestro_micro, chType_fullDifferential, 0, 2},
        {yarvik, chType_temperature, 0, 2},
        {kestro_herm, chType_fullDifferential, 0, 3},
        {kestro_herm_2900, chType_fullDifferential, 0, 3},
        {kestro_rgd, chType_fullDifferential, 0, 4},
        {nimbo, chType_fullDifferential, 0, 5},
        {darvo, chType_voltage, 0, 6},
        {darvo_legacy, chType_fullDifferential, 0, 6},
        {darvo200, chType_fullDifferential, 1500, 7},
        {darvo200_qbridge_120, chType_fullDifferential, 0, 7},
        {darvo200_hbridge_1K, chType_singleEnded, 0, 8},
        {darvo200, chType_voltage, 0, 9},
        {darvo200_qbridge_350, chType_diffTemperature, 0, 9},
        {ombrix_1ch, chType_fullDifferential, 0, 9},
        {ombrix_6ch_ip67, chType_singleEnded, 0, 9},
        {hulvar_mini, chType_voltage, 0, 9},
        {fennow, chType_diffTemperature, 0, 9},
        {hulvar_pro, chType_diffTemperature, 0, 10},
        {hulvar_pro, chType_voltage, 0, 11},
        {hulvar_pro, chType_acceleration, 0, 12},
        {hulvar_pro, chType_fullDifferential, 0, 12},
        {pelto_200_8g_oem_u_fl, chType_acceleration, 0, 12},
        {pelto_200_p, chType_acceleration, 0, 12},
        {pelto_200_40g_oem_mmcx, chType_acceleration, 0, 13},
        {kestro200, chType_fullDifferential, 1500, 15},
        {kestro200_oem_hbridge_1K, chType_fullDifferential, 2500, 14},
        {yarvik200_3ch, chType_fullDifferential, 2750, 21},
        {kestro200_qbridge_120, chType_singleEnded, 1500, 17},
        {yarvik200, chType_singleEnded, 2500, 16},
        {kestro200_oem, chType_singleEnded, 0, 14},
        {kestro200_oem_ufl, chType_singleEnded, 5000, 14},
        {kestro200, chType_diffTemperature, 1500, 14},
        {yarvik200_3ch_s, chType_fullDifferential, 1500, 21},
        {yarvik200_3ch_s, chType_singleEnded, 1500, 14},
        {joskar200, chType_fullDifferential, 1500, 14},
        {joskar200, chType_singleEnded, 2500, 14},
        {ombrix200_oem, chType_fullDifferential, 0, 18},
        {ombrix200_oem_ufl, chType_singleEnded, 0, 18},
        {ombrix200, chType_fullDifferential, 1500, 19},
        {fennow200, chType_fullDifferential, 0, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.model << " type " << c.type << " at " << c.excitation << " mV");
        // The addresses are compared, not the contents. Maps 2 and 3, for example, have equal
        // codes and gains, so comparing those could pass with the wrong map. This works because
        // both sides return references to the same table object.
        EXPECT_EQ(&InputRangeHelper::getRangeMap(c.model, c.type, c.excitation), &map(c.map));
    }
}

// Every row must be reachable: a row that an earlier row shadows would never be selected.
TEST(InputRangeHelperTest, EveryRowOfTheSelectionTableIsReachable)
{
    // The rows are searched in order and the first fit wins, so a specific row has to stand before
    // the general row for the same models.
    const auto& rows = InputRangeTables::selectionRows();
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // An empty model list would let the inner loop pass without checking anything. The bounds
        // on row.map keep map() from throwing below.
        ASSERT_FALSE(row.models.empty());
        ASSERT_GE(row.map, 1);
        ASSERT_LE(row.map, InputRangeTables::mapCount);
        // For a row without a type or voltage, one that no earlier row names.
        const ChannelType type = row.channelType.value_or(chType_tilt);
        // 3300 mV stands for a voltage without a row of its own. Trying a general row at 1500 mV
        // could hit an earlier row made for that voltage and report a false failure.
        const uint32_t excitation = row.excitationMillivolts.value_or(3300);
        // Each model is tried, since an earlier row may share just one model with this row and
        // shadow it for that one alone.
        for (NodeModel model : row.models)
            EXPECT_EQ(&InputRangeHelper::getRangeMap(model, type, excitation), &map(row.map))
                << "row " << i << ", model " << model;
    }
}

TEST(InputRangeHelperTest, MapsKeepTheirShape)
{
    // For these maps no entry may have a gain; for the others each entry must have one. A map with
    // gains on some entries fails either way.
    const std::set<uint8_t> withoutGain{8, 9, 10, 11, 12, 13, 16, 17};
    // The size of map n stands at index n - 1. If a map is added without a size here, its element
    // is filled with 0 and the size check fails; more sizes than mapCount don't compile.
    const size_t sizes[InputRangeTables::mapCount] = {8, 8, 8, 8, 6, 10, 8, 5, 8, 8, 8, 3, 3, 8, 8, 8, 8, 8, 8, 8, 8};
    for (uint8_t number = 1; number <= InputRangeTables::mapCount; ++number)
    {
        // The number is converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "map " << int(number));
        const auto& entries = map(number);
        EXPECT_EQ(entries.size(), sizes[number - 1]);

        // A range may occur once per map. With two codes for one range, converting the range back
        // to a code would be ambiguous, and a code read from a node might not survive the round
        // trip.
        std::set<InputRange> seen;
        // Starting from 0 also demands that the first gain is positive. The comparison depends on
        // the entries being visited in ascending order of code.
        float lastGain = 0;
        for (const auto& [code, entry] : entries)
        {
            EXPECT_NE(entry.range, range_invalid) << code;
            EXPECT_TRUE(seen.insert(entry.range).second) << "range " << entry.range << " held twice";
            EXPECT_EQ(entry.gain.has_value(), !withoutGain.contains(number)) << code;
            // A higher code amplifies more.
            if (entry.gain)
            {
                EXPECT_GT(*entry.gain, lastGain) << code;
                lastGain = *entry.gain;
            }
        }
    }
    // The two numbers just outside the valid span, one below and one above, are refused with an
    // exception and don't return an empty map.
    EXPECT_THROW(map(0), std::out_of_range);
    EXPECT_THROW(map(InputRangeTables::mapCount + 1), std::out_of_range);
}

// The calibration of a channel rests on its gain, so the codes and gains of every map with gains are
// checked value by value.
TEST(InputRangeHelperTest, CodesAndGainsOfEveryMapWithGains)
{
    const std::vector<uint16_t> codes0to7{0, 1, 2, 3, 4, 5, 6, 7};
    // In the maps that use these codes the code equals the gain: code 128 goes with a gain of 128.
    // In the maps coded 0 to 7 the gain is instead the first gain doubled once per code, so code 5
    // means 32 when starting at 1 and 640 when starting at 20.
    const std::vector<uint16_t> powersOfTwo{1, 2, 4, 8, 16, 32, 64, 128};
    const std::vector<float> doubling1{1, 2, 4, 8, 16, 32, 64, 128};
    const std::vector<float> doubling20{20, 40, 80, 160, 320, 640, 1280, 2560};
    // Maps 8 to 13, 16 and 17 are absent because they hold no gains; MapsKeepTheirShape checks
    // that they don't.
    const struct
    {
        uint8_t map;
        std::vector<uint16_t> codes;
        std::vector<float> gains;
    } cases[] = {
        {1,
         {14, 20, 27, 51, 103, 137, 207, 255},
         {103.125f, 146.528f, 197.164f, 370.775f, 746.933f, 992.882f, 1499.248f, 1846.47f}},
        {2, codes0to7, doubling20},
        {3, codes0to7, doubling20},
        {4,
         {0, 6, 16, 27, 47, 108, 189, 255},
         {30.5f, 43.789f, 65.939f, 90.304f, 134.603f, 269.716f, 446.127f, 595.315f}},
        {5, {0, 12, 23, 54, 92, 207}, {134.882f, 199.558f, 264.294f, 446.647f, 670.176f, 1346.647f}},
        {6, {5, 76, 184, 219, 237, 246, 251, 253, 254, 255}, {21, 30, 75, 147, 291, 569, 1214, 2222, 3799, 13074}},
        {7, codes0to7, {16, 32, 64, 128, 256, 512, 1024, 2048}},
        {14, codes0to7, doubling1},
        {15, codes0to7, doubling1},
        {18, powersOfTwo, doubling1},
        {19, powersOfTwo, doubling1},
        {20, powersOfTwo, doubling1},
        {21, codes0to7, doubling20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "map " << int(c.map));
        std::vector<uint16_t> codes;
        std::vector<float> gains;
        for (const auto& [code, entry] : map(c.map))
        {
            codes.push_back(code);
            // A missing gain turns into 0, which no expected list contains, so it fails the
            // comparison below.
            gains.push_back(entry.gain.value_or(0));
        }
        EXPECT_EQ(codes, c.codes);
        // Vector equality compares the floats exactly, without the tolerance of EXPECT_FLOAT_EQ.
        // The expected literals must therefore round to the same float as those in the table.
        EXPECT_EQ(gains, c.gains);
    }
}

} // namespace
