// Node transmit powers: the general rule and the 200-series rule, with the facts each rule reads.
#include "vexa/wireless/TransmitPowers.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vexa;
using namespace vexa::WirelessTypes;
using namespace vexa::WirelessModels;

namespace
{

// A node's facts that count how often each is read.
struct CountedFacts
{
    // The first three fields are given by the test in this order, and the counters start at zero.
    // Counts add up over calls, so a test that checks them needs a new object for each case.
    RegionCode region;
    NodeModel model;
    Version firmware;
    int regionReads = 0;
    int modelReads = 0;
    int firmwareReads = 0;

    TransmitPowers::NodeFacts facts()
    {
        // The functions hold a pointer to this object, so it must stay alive and in place while
        // the returned facts are in use. Nothing is read until a rule calls one of them, which is
        // what makes the counts meaningful.
        return {[this]
                {
                    ++regionReads;
                    return region;
                },
                [this]
                {
                    ++modelReads;
                    return model;
                },
                [this]
                {
                    ++firmwareReads;
                    return firmware;
                }};
    }
};

constexpr auto zynt = commProtocol_zynt;
constexpr auto zyntPlus = commProtocol_zyntPlus;
// For rows where the firmware should not matter. Their expected firmware read count is 0, so the
// rule cannot have looked at it.
const Version anyFirmware(9, 9);
// A region given by number, to show that one outside the rules' special cases gets the same
// treatment as the ordinary regions.
const auto region12 = static_cast<RegionCode>(12);

using List = TransmitPowers::List;

TEST(TransmitPowersTest, GeneralNodeRule)
{
    // The rows form three groups: japan, where the model picks between two lists; five regions
    // with a maximum of 10 dBm; and the remaining regions, which start at 16 dBm.
    const struct
    {
        NodeModel model;
        RegionCode region;
        List powers;
    } cases[] = {
        {kestro, region_japan, {power_dBm10, power_dBm5}},
        {nimbo2_cust1, region_japan, {power_dBm16, power_dBm10}},
        {nimbo2_cust1_oldNumber, region_japan, {power_dBm16, power_dBm10}},
        {kestro, region_europeanUnion, {power_dBm10, power_dBm5, power_dBm0}},
        {nimbo2_cust1, region_other, {power_dBm10, power_dBm5, power_dBm0}},
        {kestro, region_china, {power_dBm10, power_dBm5, power_dBm0}},
        {kestro, region_australia_newzealand, {power_dBm10, power_dBm5, power_dBm0}},
        {kestro, region_singapore, {power_dBm10, power_dBm5, power_dBm0}},
        {kestro, region_usa, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
        {kestro, region_brazil, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
        {nimbo2_cust1, region_taiwan, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
        {kestro, region12, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.model << " in region " << c.region);
        // The facts are fresh for each case, so the counts below belong to a single call.
        CountedFacts node{c.region, c.model, anyFirmware};
        EXPECT_EQ(TransmitPowers::forNode(node.facts()), c.powers);
        EXPECT_EQ(node.regionReads, 1);
        // Only japan depends on the model; the firmware never matters.
        EXPECT_EQ(node.modelReads, c.region == region_japan ? 1 : 0);
        EXPECT_EQ(node.firmwareReads, 0);
    }
}

TEST(TransmitPowersTest, TwoHundredSeriesRule)
{
    const Version before20dBm(9, 9);
    // Ten is the first version allowed 20 dBm. The table tries both sides of the limit, including
    // 9.99.99, which still counts as below 10.0.0.
    const Version from20dBm(10, 0, 0);
    const struct
    {
        NodeModel model;
        RegionCode region;
        CommProtocol protocol;
        Version firmware;
        List powers;
        // The expected reads show which steps a case went through. For ombrix200 in the usa,
        // zyntPlus reads the model and stops at 16 dBm, while zynt skips the model, reads the
        // firmware and reaches 20 dBm. For kestro200 in canada with zyntPlus, the model does not
        // match, so both are read.
        int modelReads;
        int firmwareReads;
    } cases[] = {
        // Japan, by model.
        {kestro200, region_japan, zynt, anyFirmware, {power_dBm15, power_dBm10, power_dBm5}, 1, 0},
        {kestro200, region_japan, zyntPlus, anyFirmware, {power_dBm11, power_dBm5, power_dBm0}, 1, 0},
        {kestro200_oem_qbridge_350_ufl,
         region_japan,
         zyntPlus,
         anyFirmware,
         {power_dBm11, power_dBm5, power_dBm0},
         1,
         0},
        {nimbo210_qbridge_3K, region_japan, zynt, anyFirmware, {power_dBm15, power_dBm10, power_dBm5}, 1, 0},
        {nimbo201_hbridge_348, region_japan, zynt, anyFirmware, {power_dBm10, power_dBm5}, 1, 0},
        {nimbo201, region_japan, zyntPlus, anyFirmware, {power_dBm10, power_dBm5}, 1, 0},
        {pelto_200_40g_oem_u_fl, region_japan, zynt, anyFirmware, {power_dBm16, power_dBm10, power_dBm5}, 1, 0},
        {pelto_200_8g_oem_mmcx,
         region_japan,
         zyntPlus,
         anyFirmware,
         {power_dBm11, power_dBm5, power_dBm1, power_dBm0},
         1,
         0},
        {pelto_200_8g, region_japan, zynt, anyFirmware, {power_dBm16, power_dBm10, power_dBm5}, 1, 0},
        {darvo200, region_japan, zyntPlus, anyFirmware, {power_dBm12, power_dBm5, power_dBm1}, 1, 0},
        // The wide-band models.
        {ombrix200, region_europeanUnion, zynt, anyFirmware, {power_dBm11, power_dBm10, power_dBm5, power_dBm0}, 1, 0},
        {fennow200, region_singapore, zynt, anyFirmware, {power_dBm11, power_dBm10, power_dBm5, power_dBm0}, 1, 0},
        {ombrix200, region_europeanUnion, zyntPlus, anyFirmware, {power_dBm10, power_dBm5, power_dBm0}, 0, 0},
        {ombrix200, region_china, zynt, anyFirmware, {power_dBm10, power_dBm5, power_dBm0}, 0, 0},
        {ombrix200, region_china, zyntPlus, anyFirmware, {power_dBm10, power_dBm5, power_dBm0}, 0, 0},
        {ombrix200, region_usa, zyntPlus, before20dBm, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 1, 0},
        {ombrix200, region_usa, zyntPlus, from20dBm, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 1, 0},
        {fennow200, region_southAfrica, zyntPlus, from20dBm, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 1, 0},
        {ombrix200, region_usa, zynt, from20dBm, {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 0, 1},
        // Other models in the wide-band rows' regions go on to the later steps.
        {kestro200, region_europeanUnion, zynt, anyFirmware, {power_dBm10, power_dBm5, power_dBm0}, 1, 0},
        {kestro200,
         region_canada,
         zyntPlus,
         from20dBm,
         {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0},
         1,
         1},
        // Every other region, by firmware.
        {kestro200, region_usa, zynt, before20dBm, {power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 0, 1},
        {kestro200, region_usa, zynt, from20dBm, {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 0, 1},
        {kestro200,
         region_brazil,
         zyntPlus,
         Version(11, 2, 3),
         {power_dBm20, power_dBm16, power_dBm10, power_dBm5, power_dBm0},
         0,
         1},
        {joskar200, region12, zynt, Version(9, 99, 99), {power_dBm16, power_dBm10, power_dBm5, power_dBm0}, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.model << " in region " << c.region << ", protocol " << c.protocol
                                        << ", firmware " << c.firmware.str());
        CountedFacts node{c.region, c.model, c.firmware};
        EXPECT_EQ(TransmitPowers::for200SeriesNode(node.facts(), c.protocol), c.powers);
        // The region is needed by several steps of the rule but may be fetched only once, so the
        // rule has to keep the value.
        EXPECT_EQ(node.regionReads, 1);
        EXPECT_EQ(node.modelReads, c.modelReads);
        // A firmware read where none is needed would be more than wasted work: reading a fact can
        // throw, and the caller would lose a list that did not depend on it.
        EXPECT_EQ(node.firmwareReads, c.firmwareReads);
    }
}

// Every list runs from the maximum down to the minimum.
TEST(TransmitPowersTest, ListsAreStrongestFirst)
{
    const NodeModel models[] = {kestro,    nimbo2_cust1, kestro200,        ombrix200,
                                fennow200, nimbo201,     pelto_200_8g_oem, darvo200};
    // All 13 region numbers are combined with 8 models, 2 protocols and a firmware on each side of
    // 10.0.0, which makes 416 combinations with two lists each.
    for (uint32_t region = 0; region <= 12; ++region)
        for (NodeModel model : models)
            for (CommProtocol protocol : {zynt, zyntPlus})
                for (const Version& firmware : {Version(9, 9), Version(10, 0, 0)})
                {
                    CountedFacts node{static_cast<RegionCode>(region), model, firmware};
                    for (const List& powers : {TransmitPowers::forNode(node.facts()),
                                               TransmitPowers::for200SeriesNode(node.facts(), protocol)})
                    {
                        // An assertion, because an empty or one-entry list would pass both order
                        // checks below without proving anything.
                        ASSERT_GE(powers.size(), 2u);
                        // Read from the back, the list must rise: 16, 10, 5, 0 becomes 0, 5, 10,
                        // 16. This relies on the enumerators' values growing with the power.
                        EXPECT_TRUE(std::is_sorted(powers.rbegin(), powers.rend())) << region << " " << model;
                        // The sort check accepts equal neighbours, so repeated powers are looked
                        // for separately. In a sorted list, duplicates stand side by side.
                        EXPECT_EQ(std::adjacent_find(powers.begin(), powers.end()), powers.end());
                    }
                }
}

TEST(TransmitPowersTest, FailuresReadingTheNodePassThrough)
{
    // The return type has to be written out, because a lambda that only throws would otherwise be
    // deduced to return void. Both rules read the region, so both must let this error through and
    // not fall back to some default list.
    const TransmitPowers::NodeFacts unreachable{[]() -> RegionCode { throw Error_Communication("no answer"); },
                                                [] { return kestro200; }, [] { return Version(10, 0, 0); }};
    EXPECT_THROW(TransmitPowers::forNode(unreachable), Error_Communication);
    EXPECT_THROW(TransmitPowers::for200SeriesNode(unreachable, zynt), Error_Communication);

    // The region and model answer here and only the firmware fails. In the usa with zynt, the
    // 200-series rule has to read the firmware, so it throws.
    const TransmitPowers::NodeFacts noFirmware{[] { return region_usa; }, [] { return kestro200; },
                                               []() -> Version { throw Error_Communication("no answer"); }};
    EXPECT_THROW(TransmitPowers::for200SeriesNode(noFirmware, zynt), Error_Communication);
    // The same facts work for the general rule, because it never asks for the firmware. The extra
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(TransmitPowers::forNode(noFirmware), (List{power_dBm16, power_dBm10, power_dBm5, power_dBm0}));
}

} // namespace
