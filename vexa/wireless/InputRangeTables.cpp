/*
 * Builds two sets of fixed data on first use and hands out references to them: the numbered
 * gain-code maps and the ordered rows that choose among them. A caller walks selectionRows, takes
 * the map number of the first row that fits and passes it to inputRangeMap. The two are tied only
 * by that number, so a map's position in buildMaps must not change without changing the rows that
 * name it. Both sets live in function-local statics, which are built once even when several
 * threads call first, and are const from then on.
 */
#include "vexa/wireless/InputRangeTables.h"

#include "vexa/wireless/NodeModelGroups.h"

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <tuple>

namespace vexa::InputRangeTables
{

namespace
{

using namespace WirelessTypes;
using namespace WirelessModels;

// Builds a map whose entries each carry an amplifier gain. Rows may come in any order, since the
// map sorts them by code. Of two rows with the same code, emplace keeps the first and silently
// drops the second, so a mistyped code can lose a range.
InputRangeMap withGains(std::initializer_list<std::tuple<uint16_t, InputRange, float>> rows)
{
    InputRangeMap map;
    for (const auto& [code, range, gain] : rows)
        map.emplace(code, InputRangeEntry{range, gain});
    return map;
}

// The gain is left empty here rather than set to 1, so that a reader can tell the cases apart:
// maps 14, 15 and 18 to 20 hold a real gain of 1.
InputRangeMap withoutGains(std::initializer_list<std::pair<uint16_t, InputRange>> rows)
{
    InputRangeMap map;
    for (const auto& [code, range] : rows)
        map.emplace(code, InputRangeEntry{range, std::nullopt});
    return map;
}

// Position decides the number: the first element is map 1, so map n sits at index n - 1. Codes
// need not be consecutive, which is why they are looked up as keys and not as indexes: map 1
// begins at 14, map 8 has no 3 or 4, and maps 18 to 20 use the powers of two from 1 to 128.
std::array<InputRangeMap, mapCount> buildMaps()
{
    // Held in a variable because it fills two positions; each of them gets its own copy.
    const InputRangeMap map9 = withoutGains({{0, range_1_147V},
                                             {1, range_585mV},
                                             {2, range_292_5mV},
                                             {3, range_146_25mV},
                                             {4, range_73_13mV},
                                             {5, range_36_56mV},
                                             {6, range_18_23mV},
                                             {7, range_9_14mV}});
    // A new map goes at the end, with mapCount raised to match. Too many elements do not compile,
    // but too few leave empty maps at the end, and a code lookup in those gives range_invalid
    // instead of an error. Maps 14 and 15 can be checked by arithmetic, as range times gain stays
    // about the same: in map 14, 2.5 V x 1 and 312.5 mV x 8 both give 2.5 V.
    return {
        // 1
        withGains({{14, range_14_545mV, 103.125f},
                   {20, range_10_236mV, 146.528f},
                   {27, range_7_608mV, 197.164f},
                   {51, range_4_046mV, 370.775f},
                   {103, range_2_008mV, 746.933f},
                   {137, range_1_511mV, 992.882f},
                   {207, range_1_001mV, 1499.248f},
                   {255, range_0_812mV, 1846.47f}}),
        // 2
        withGains({{0, range_75mV, 20},
                   {1, range_37_5mV, 40},
                   {2, range_18_75mV, 80},
                   {3, range_9_38mV, 160},
                   {4, range_4_69mV, 320},
                   {5, range_2_34mV, 640},
                   {6, range_1_17mV, 1280},
                   {7, range_0_586mV, 2560}}),
        // 3
        withGains({{0, range_70mV, 20},
                   {1, range_35mV, 40},
                   {2, range_17_5mV, 80},
                   {3, range_8_75mV, 160},
                   {4, range_4_38mV, 320},
                   {5, range_2_19mV, 640},
                   {6, range_1_09mV, 1280},
                   {7, range_0_547mV, 2560}}),
        // 4
        withGains({{0, range_44mV, 30.5f},
                   {6, range_30mV, 43.789f},
                   {16, range_20mV, 65.939f},
                   {27, range_15mV, 90.304f},
                   {47, range_10mV, 134.603f},
                   {108, range_5mV, 269.716f},
                   {189, range_3mV, 446.127f},
                   {255, range_2mV, 595.315f}}),
        // 5
        withGains({{0, range_10mV, 134.882f},
                   {12, range_6mV, 199.558f},
                   {23, range_5mV, 264.294f},
                   {54, range_3mV, 446.647f},
                   {92, range_2mV, 670.176f},
                   {207, range_1mV, 1346.647f}}),
        // 6
        withGains({{5, range_70mV, 21},
                   {76, range_50mV, 30},
                   {184, range_20mV, 75},
                   {219, range_10mV, 147},
                   {237, range_5mV, 291},
                   {246, range_2_5mV, 569},
                   {251, range_1mV, 1214},
                   {253, range_0_6mV, 2222},
                   {254, range_0_35mV, 3799},
                   {255, range_0_1mV, 13074}}),
        // 7
        withGains({{0, range_156mV, 16},
                   {1, range_78_1mV, 32},
                   {2, range_39mV, 64},
                   {3, range_19_5mV, 128},
                   {4, range_9_76mV, 256},
                   {5, range_4_88mV, 512},
                   {6, range_2_44mV, 1024},
                   {7, range_1_22mV, 2048}}),
        // 8
        withoutGains(
            {{0, range_10_24V}, {1, range_5_12V}, {2, range_2_56V}, {5, range_0to10_24V}, {6, range_0to5_12V}}),
        // 9 and 10 are the same
        map9,
        map9,
        // 11
        withoutGains({{0, range_5_74V},
                      {1, range_2_93V},
                      {2, range_1_46V},
                      {3, range_731_3mV},
                      {4, range_365_6mV},
                      {5, range_182_8mV},
                      {6, range_91_4mV},
                      {7, range_45_7mV}}),
        // 12
        withoutGains({{1, range_2G}, {2, range_4G}, {3, range_8G}}),
        // 13
        withoutGains({{1, range_10G}, {2, range_20G}, {3, range_40G}}),
        // 14
        withGains({{0, range_2_5V, 1},
                   {1, range_1_25V, 2},
                   {2, range_625mV, 4},
                   {3, range_312_5mV, 8},
                   {4, range_156_25mV, 16},
                   {5, range_78_125mV, 32},
                   {6, range_39_063mV, 64},
                   {7, range_19_532mV, 128}}),
        // 15
        withGains({{0, range_1_5V, 1},
                   {1, range_750mV, 2},
                   {2, range_375mV, 4},
                   {3, range_187_5mV, 8},
                   {4, range_93_75mV, 16},
                   {5, range_46_875mV, 32},
                   {6, range_23_438mV, 64},
                   {7, range_11_719mV, 128}}),
        // 16
        withoutGains({{0, range_0to2_5V},
                      {1, range_0to1_25V},
                      {2, range_0to625mV},
                      {3, range_0to312_5mV},
                      {4, range_0to156_25mV},
                      {5, range_0to78_125mV},
                      {6, range_0to39_063mV},
                      {7, range_0to19_532mV}}),
        // 17
        withoutGains({{0, range_0to1_5V},
                      {1, range_0to750mV},
                      {2, range_0to375mV},
                      {3, range_0to187_5mV},
                      {4, range_0to93_75mV},
                      {5, range_0to46_875mV},
                      {6, range_0to23_438mV},
                      {7, range_0to11_719mV}}),
        // 18
        withGains({{1, range_1_35V_or_0to1000000ohm, 1},
                   {2, range_1_25V_or_0to10000ohm, 2},
                   {4, range_625mV_or_0to3333_3ohm, 4},
                   {8, range_312_5mV_or_0to1428_6ohm, 8},
                   {16, range_156_25mV_or_0to666_67ohm, 16},
                   {32, range_78_125mV_or_0to322_58ohm, 32},
                   {64, range_39_0625mV_or_0to158_73ohm, 64},
                   {128, range_19_5313mV_or_0to78_74ohm, 128}}),
        // 19
        withGains({{1, range_1_35V, 1},
                   {2, range_1_25V, 2},
                   {4, range_625mV, 4},
                   {8, range_312_5mV, 8},
                   {16, range_156_25mV, 16},
                   {32, range_78_125mV, 32},
                   {64, range_39_063mV, 64},
                   {128, range_19_532mV, 128}}),
        // 20
        withGains({{1, range_0to1000000ohm, 1},
                   {2, range_0to10000ohm, 2},
                   {4, range_0to3333_3ohm, 4},
                   {8, range_0to1428_6ohm, 8},
                   {16, range_0to666_67ohm, 16},
                   {32, range_0to322_58ohm, 32},
                   {64, range_0to158_73ohm, 64},
                   {128, range_0to78_74ohm, 128}}),
        // 21
        withGains({{0, range_125mV, 20},
                   {1, range_62_5mV, 40},
                   {2, range_31_25mV, 80},
                   {3, range_15_63mV, 160},
                   {4, range_7_81mV, 320},
                   {5, range_3_91mV, 640},
                   {6, range_1_95mV, 1280},
                   {7, range_0_976mV, 2560}}),
    };
}

std::vector<Selection> buildSelectionRows()
{
    // The plain model and its bridge variants share the same three rows, so they are listed once.
    const std::vector<NodeModel> darvo200Group{darvo200,
                                               darvo200_qbridge_1K,
                                               darvo200_qbridge_120,
                                               darvo200_qbridge_350,
                                               darvo200_hbridge_1K,
                                               darvo200_hbridge_120,
                                               darvo200_hbridge_350};

    // Strain nodes whose range depends on the bridge excitation voltage.
    std::vector<NodeModel> bridgeGroup(kestro200Family.begin(), kestro200Family.end());
    // yarvik200_3ch_s is not in this group: its own rows below ignore the voltage, so its
    // full-differential channels use map 21 at any excitation.
    bridgeGroup.insert(bridgeGroup.end(), {yarvik200, yarvik200_3ch});

    // One empty value serves both optional columns, channel type and excitation.
    constexpr auto any = std::nullopt;
    // Narrow rows must stand before the wider rows of the same models. A full-differential channel
    // of bridgeGroup gets map 15 at 1500 mV, 14 at 2500 and 21 at any other voltage, 0 included.
    // With the row without a voltage moved to the front, it would get 21 at all of them. The last
    // bridgeGroup row takes the channel types that the rows above it do not name.
    return {
        {{kestro}, any, any, 1},
        {{kestro_oem_S, kestro_oem, kestro_micro, yarvik}, any, any, 2},
        {{kestro_herm, kestro_herm_2600, kestro_herm_2700, kestro_herm_2800, kestro_herm_2900}, any, any, 3},
        {{kestro_rgd}, any, any, 4},
        {{nimbo}, any, any, 5},
        {{darvo, darvo_legacy}, any, any, 6},
        {darvo200Group, chType_fullDifferential, any, 7},
        {darvo200Group, chType_singleEnded, any, 8},
        {darvo200Group, any, any, 9},
        {{ombrix_1ch, ombrix_3ch, ombrix_6ch, ombrix_6ch_ip67, ombrix_6ch_ip67_rht, hulvar_mini, fennow}, any, any, 9},
        {{hulvar_pro}, chType_diffTemperature, any, 10},
        {{hulvar_pro}, chType_voltage, any, 11},
        {{hulvar_pro}, any, any, 12},
        {{pelto_200_8g, pelto_200_8g_oem, pelto_200_8g_oem_mmcx, pelto_200_8g_oem_u_fl, pelto_200_p}, any, any, 12},
        {{pelto_200_40g, pelto_200_40g_oem, pelto_200_40g_oem_mmcx, pelto_200_40g_oem_u_fl, pelto_200_40g_s},
         any,
         any,
         13},
        {bridgeGroup, chType_fullDifferential, 1500, 15},
        {bridgeGroup, chType_fullDifferential, 2500, 14},
        {bridgeGroup, chType_fullDifferential, any, 21},
        {bridgeGroup, chType_singleEnded, 1500, 17},
        {bridgeGroup, chType_singleEnded, 2500, 16},
        {bridgeGroup, chType_singleEnded, any, 14},
        {bridgeGroup, any, any, 14},
        {{yarvik200_3ch_s}, chType_fullDifferential, any, 21},
        {{yarvik200_3ch_s}, any, any, 14},
        {{joskar200}, any, any, 14},
        {{ombrix200_oem, ombrix200_oem_ufl}, any, any, 18},
        {{ombrix200}, any, any, 19},
        {{fennow200}, any, any, 20},
    };
}

} // namespace

// The reference points into static data, so callers may keep it while the program runs.
const InputRangeMap& inputRangeMap(uint8_t number)
{
    static const std::array<InputRangeMap, mapCount> maps = buildMaps();
    // Tested before the subtraction, because 0 - 1u wraps to the largest unsigned value. at()
    // covers the upper end: 22 becomes index 21, which is out of range and throws.
    if (number == 0)
        throw std::out_of_range("input range map 0");
    return maps.at(number - 1u);
}

const std::vector<Selection>& selectionRows()
{
    // Copied out of the initializer list once; later calls only return the reference.
    static const std::vector<Selection> rows = buildSelectionRows();
    return rows;
}

} // namespace vexa::InputRangeTables
