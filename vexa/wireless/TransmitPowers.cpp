/*
 * Looks up a node's permitted radio powers in fixed tables and a few region rules. Both entry
 * points receive the node's facts as callbacks and test the region first, so the model is fetched
 * only where a rule depends on it and the firmware last. The first rule that applies returns its
 * whole list, and lists are never merged. The order of the steps and of the table rows is
 * therefore part of the result.
 */
#include "vexa/wireless/TransmitPowers.h"

#include "vexa/wireless/NodeModelGroups.h"

#include <algorithm>
#include <array>

namespace vexa::TransmitPowers
{

namespace
{

using namespace WirelessTypes;
using namespace WirelessModels;

// Region codes outside the enumeration fall through to the rules' last rows.
constexpr std::array restrictedRegions{region_europeanUnion, region_other, region_china, region_australia_newzealand,
                                       region_singapore};

template <typename Container, typename Value> bool contains(const Container& values, Value value)
{
    return std::ranges::find(values, value) != std::ranges::end(values);
}

// Rows are tried from the top and the first match wins, so the row without models has to stay last
// or it would hide the rows below it.
struct JapanRow
{
    std::vector<NodeModel> models; // empty: every model not listed above
    List zynt;
    List zyntPlus;
};

// An initializer list cannot splice in an existing range, so the family is appended to a copy of
// the named models.
std::vector<NodeModel> withKestro200Family(std::initializer_list<NodeModel> models)
{
    std::vector<NodeModel> all(models);
    all.insert(all.end(), kestro200Family.begin(), kestro200Family.end());
    return all;
}

const std::vector<JapanRow>& japan200SeriesRows()
{
    static const std::vector<JapanRow> rows{
        {{nimbo201, nimbo201_fullbridge, nimbo201_hbridge_1K, nimbo201_hbridge_348, nimbo201_qbridge_1K,
          nimbo201_qbridge_348},
         {power_dBm10, power_dBm5},
         {power_dBm10, power_dBm5}},
        {withKestro200Family({joskar200, fennow200, ombrix200, ombrix200_oem, ombrix200_oem_ufl, nimbo210_fullbridge,
                              nimbo210_qbridge_3K}),
         {power_dBm15, power_dBm10, power_dBm5},
         {power_dBm11, power_dBm5, power_dBm0}},
        {{pelto_200_8g_oem, pelto_200_40g_oem, pelto_200_8g_oem_mmcx, pelto_200_40g_oem_mmcx, pelto_200_8g_oem_u_fl,
          pelto_200_40g_oem_u_fl},
         {power_dBm16, power_dBm10, power_dBm5},
         {power_dBm11, power_dBm5, power_dBm1, power_dBm0}},
        {{}, {power_dBm16, power_dBm10, power_dBm5}, {power_dBm12, power_dBm5, power_dBm1}},
    };
    return rows;
}

// The two wide-band models are allowed more in some regions, each with one protocol.
constexpr std::array wideBandModels{ombrix200, fennow200};

// No region and protocol pair may appear in two rows, because for200SeriesNode stops at the first
// row that matches the pair.
struct WideBandRow
{
    std::vector<RegionCode> regions;
    CommProtocol protocol;
    List powers;
};

const std::vector<WideBandRow>& wideBandRows()
{
    static const std::vector<WideBandRow> rows{
        {{region_europeanUnion, region_other, region_australia_newzealand, region_singapore},
         commProtocol_zynt,
         {power_dBm11, power_dBm10, power_dBm5, power_dBm0}},
        {{region_usa, region_canada, region_southAfrica},
         commProtocol_zyntPlus,
         {power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
    };
    return rows;
}

// Firmware from which a 200-series node may transmit at 20 dBm outside the restricted regions.
const Version twentyDbmFirmware(10, 0, 0);

List japan200Series(NodeModel model, CommProtocol protocol)
{
    // For example, fennow200 under zyntPlus matches the second row and gets 11, 5 and 0 dBm, while
    // a model in no list reaches the last row and gets 12, 5 and 1.
    for (const auto& row : japan200SeriesRows())
        if (row.models.empty() || contains(row.models, model))
            return protocol == commProtocol_zyntPlus ? row.zyntPlus : row.zynt;
    return {}; // not reached: the last row takes every model
}

} // namespace

List forNode(const NodeFacts& facts)
{
    const RegionCode region = facts.region();
    if (region == region_japan)
    {
        const NodeModel model = facts.model();
        if (model == nimbo2_cust1 || model == nimbo2_cust1_oldNumber)
            return {power_dBm16, power_dBm10};
        return {power_dBm10, power_dBm5};
    }
    if (contains(restrictedRegions, region))
        return {power_dBm10, power_dBm5, power_dBm0};
    return {power_dBm16, power_dBm10, power_dBm5, power_dBm0};
}

List for200SeriesNode(const NodeFacts& facts, CommProtocol protocol)
{
    const RegionCode region = facts.region();
    if (region == region_japan)
        return japan200Series(facts.model(), protocol);

    // Has to run before the restricted-region step: ombrix200 in the European Union under zynt
    // gets up to 11 dBm here, while under zyntPlus it finds no row and gets at most 10 below.
    for (const auto& row : wideBandRows())
        if (row.protocol == protocol && contains(row.regions, region))
        {
            if (contains(wideBandModels, facts.model()))
                return row.powers;
            break;
        }

    if (contains(restrictedRegions, region))
        return {power_dBm10, power_dBm5, power_dBm0};
    // Wide-band models in the USA, Canada or South Africa under zyntPlus have already returned
    // with at most 16 dBm, so newer firmware does not raise them to 20.
    if (facts.firmware() >= twentyDbmFirmware)
        return {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0};
    return {power_dBm16, power_dBm10, power_dBm5, power_dBm0};
}

} // namespace vexa::TransmitPowers
