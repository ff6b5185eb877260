/*
 * Checks the tables that translate communication modes and hardware ids to names and back, as they
 * stand in the constants document. Each table holds both directions in one object: a number as
 * text leads to a name, and a name leads to a number. The small tables are compared as whole text
 * or entry by entry with the library's constants. The per-model table is recomputed from the
 * processor rules, after modelOfKey has turned each key into a model. A few models are then pinned
 * by literal values, which would catch a mistake shared by the rules and the document.
 */
#include "BuiltConstants.h"

#include "Backend/Utils.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/inertial/GyxModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Quennix
{
namespace
{

using testing::constantsAt;
using testing::constantsTextAt;
using vexa::GyxModel;

// Hardware ids have a generation in their top byte; plain modes are small.
constexpr std::uint64_t firstHardwareId = 0x01000000;

TEST(CommunicationModeConstants, ModesKeepTheFirstNameOfEachNumber)
{
    // Eight numbers and eight names. The keys stand in character order, which is why "4294967295"
    // comes between "4" and "5".
    EXPECT_EQ(constantsTextAt({"QN", "CommunicationMode"}),
              R"j({"0":"BRONDA_10_NAV","1":"STANDARD","2":"IMU","3":"GNSS","4":"ELBRAN_NAV","4294967295":"NOT_FOUND",)j"
              R"j("5":"GNSS1","6":"GNSS2","BRONDA_10_NAV":0,"ELBRAN_NAV":4,"GNSS":3,"GNSS1":5,"GNSS2":6,"IMU":2,)j"
              R"j("NOT_FOUND":4294967295,"STANDARD":1})j");
}

TEST(CommunicationModeConstants, HardwareIdsBothWays)
{
    const auto& ids = constantsAt({"QN", "HardwareId"});
    // Fourteen ids in two directions. With the list below checked both ways, the count leaves no
    // room for an id that is not listed.
    EXPECT_EQ(ids.size(), 28u);
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"CM_BRONDA_IMU_KT5_BZ5", CM_BRONDA_IMU_KT5_BZ5},
        {"CM_BRONDA_IMU_PW5", CM_BRONDA_IMU_PW5},
        {"CM_BRONDA_IMU_NJ5", CM_BRONDA_IMU_NJ5},
        {"CM_BRONDA_NAV_10_15_25", CM_BRONDA_NAV_10_15_25},
        {"CM_BRONDA_NAV_35_45", CM_BRONDA_NAV_35_45},
        {"CM_BRONDA_NAV_NJ5", CM_BRONDA_NAV_NJ5},
        {"CM_ELBRAN_COMMS", CM_ELBRAN_COMMS},
        {"CM_ELBRAN_IMU", CM_ELBRAN_IMU},
        {"CM_ELBRAN_GNSS", CM_ELBRAN_GNSS},
        {"CM_ELBRAN_NAV", CM_ELBRAN_NAV},
        {"CM_ELBRAN_GNSS1", CM_ELBRAN_GNSS1},
        {"CM_ELBRAN_GNSS2", CM_ELBRAN_GNSS2},
        {"CM_ELBRAN_RTK", CM_ELBRAN_RTK},
        {"CM_ELBRAN_PW7_JP7", CM_ELBRAN_PW7_JP7},
    };
    for (const auto& [name, id] : cases)
    {
        EXPECT_EQ(ids.at(name).to_number<std::uint64_t>(), id) << name;
        EXPECT_EQ(ids.at(std::to_string(id)).as_string(), name);
    }
    // 0x02200000 written out, so that a change of the library's constant is noticed; the loop
    // above would follow it silently.
    EXPECT_EQ(ids.at("CM_ELBRAN_GNSS1"), 35651584);
}

// The model a key stands for: a listed model number, or the one custom build.
const GyxModel* modelOfKey(const boost::json::object& modelNumbers, const std::string& key)
{
    // Listed models are tried first, by their own number text. What is left must be a custom
    // build, whose rules are those of its base model, so the base's constant is returned. A key
    // that matches neither gives null, and the caller stops on it.
    for (const auto& row : GyxModel::modelRows())
    {
        if (row.model->str() == key)
        {
            EXPECT_TRUE(modelNumbers.contains(std::string(row.name))) << key;
            return row.model;
        }
    }
    for (const auto& row : vexa::GyxModels::customRows)
    {
        if (vexa::formatModelNumber(row.customModel) == key)
        {
            // A custom number must not be among the listed model numbers, or the page would have
            // two meanings for it.
            EXPECT_FALSE(modelNumbers.contains(std::to_string(row.customModel))) << key;
            return GyxModel::constantOfBase(row.base);
        }
    }
    return nullptr;
}

TEST(CommunicationModeConstants, EachModelsProcessorsFollowTheProcessorRules)
{
    const auto& perModel = constantsAt({"QN", "InertialCommunicationMode"});
    const auto& modelNumbers = constantsAt({"VEXA", "GyxModels", "ModelNumber"});
    ASSERT_EQ(perModel.size(), 26u);

    // Groups the models by the text of their object, so models with equal tables end up under one
    // entry.
    std::map<std::string, std::set<std::string>> keysByObject;
    for (const auto& [key, value] : perModel)
    {
        const auto keyText = std::string(key);
        const GyxModel* model = modelOfKey(modelNumbers, keyText);
        ASSERT_NE(model, nullptr) << keyText;
        const bool rtk = *model == GyxModel::model_opx_rtk;
        // The GNSS INS shares the other 7-series builds' object, though the processor rules do not
        // place its hardware id.
        const GyxModel& rulesModel = *model == GyxModel::model_opx_pw7_gnss_ins ? GyxModel::model_opx_pw7_ahrs : *model;
        for (const auto& [member, text] : value.as_object())
        {
            // Skips the name-to-number half. This also keeps std::stoull below from seeing a name,
            // or the empty key that some models have, for which it would throw.
            if (!text.is_string())
            {
                continue;
            }
            const auto number = std::stoull(std::string(member));
            // Three cases: a number below 0x01000000 is already a mode and is used as it is; a
            // hardware id on the RTK model counts as mode 1; any other id is translated by the
            // library. So 41943040 (0x02800000) on the RTK model is looked up as mode 1.
            const auto mode = number < firstHardwareId || rtk
                                  ? (number < firstHardwareId ? static_cast<std::int32_t>(number) : 1)
                                  : commModeFromHardwareId(static_cast<std::uint32_t>(number), rulesModel);
            EXPECT_EQ(text.as_string(), inertialCategoryName(mode, rulesModel)) << keyText << " " << member;
            EXPECT_NE(text.as_string(), "Other") << keyText << " " << member;
        }
        keysByObject[writeJsonText(value)].insert(keyText);
    }
    // Six objects, the larger groups sharing one.
    std::multiset<std::size_t> groupSizes;
    for (const auto& [text, keys] : keysByObject)
    {
        groupSizes.insert(keys.size());
    }
    // The sizes add up to the 26 models. A change to one model's table splits it from its group
    // and shows here even if its names still follow the rules.
    EXPECT_EQ(groupSizes, (std::multiset<std::size_t>{1, 1, 1, 3, 7, 13}));

    EXPECT_EQ(constantsTextAt({"QN", "InertialCommunicationMode", GyxModel::model_opx_rtk.str()}),
              R"j({"":41943040,"1":"","41943040":""})j");
    EXPECT_EQ(constantsTextAt({"QN", "InertialCommunicationMode", GyxModel::model_opx_pw7_gnss_ins.str()}),
              R"j({"":50331649,"1":"","50331649":""})j");
    // Three hardware ids share the name IMU, but a name can lead back to one number only; here it
    // is the highest, 16777220.
    EXPECT_EQ(constantsTextAt(
                  {"QN", "InertialCommunicationMode", vexa::formatModelNumber(vexa::GyxModels::specialCustomModel)}),
              R"j({"1":"IMU","16777217":"IMU","16777218":"IMU","16777220":"IMU","IMU":16777220})j");

    const auto& kt5_25 = constantsAt({"QN", "InertialCommunicationMode", GyxModel::model_opx_kt5_25.str()});
    EXPECT_EQ(kt5_25.at("16777472"), "NAV");
    EXPECT_EQ(kt5_25.at("2"), "IMU");
    EXPECT_FALSE(kt5_25.contains("0"));
    // Not the id that was looked up above: 16777472 also reads NAV, but the name leads back to
    // 16778240.
    EXPECT_EQ(kt5_25.at("NAV"), 16778240);
    EXPECT_EQ(kt5_25.at("IMU"), 16777220);

    const auto& pw5_10 = constantsAt({"QN", "InertialCommunicationMode", GyxModel::model_opx_pw5_10.str()});
    EXPECT_EQ(pw5_10.at("0"), "NAV");
    // The same mode has different names on different models: 1 is IMU here and Comms on the model
    // below.
    EXPECT_EQ(pw5_10.at("1"), "IMU");
    EXPECT_FALSE(pw5_10.contains(std::to_string(CM_BRONDA_NAV_35_45)));

    const auto& ey7 = constantsAt({"QN", "InertialCommunicationMode", GyxModel::model_opx_ey7.str()});
    EXPECT_EQ(ey7.size(), 18u);
    EXPECT_EQ(ey7.at("1"), "Comms");
    EXPECT_EQ(ey7.at("GNSS1"), 35651584);
    EXPECT_EQ(ey7.at("Comms"), CM_ELBRAN_COMMS);
}

} // namespace
} // namespace Quennix
