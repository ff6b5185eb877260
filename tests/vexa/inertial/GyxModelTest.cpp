// Inertial models: reading and writing model-number texts, the 9999 wildcard, the constants and their
// numbers, device kinds, and the custom-model tables.
#include "vexa/inertial/GyxModel.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/support/ScopedCustomModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace vexa;

namespace
{

// A model of the same base with another option.
GyxModel withOption(const GyxModel& model, uint16_t option)
{
    // Only the option changes, so the result and the model passed in share a base and differ, if
    // at all, in their last four digits.
    return GyxModel::fromValue(ModelNumberRules::fullNumber(static_cast<uint16_t>(model.baseNumber()), option));
}

// Starts with the empty run-time table the program starts with, whatever an earlier test in the process
// installed, and leaves that test's table as it was.
class CustomTable : public ::testing::Test
{
    // GoogleTest builds a new fixture object for each TEST_F, so the empty table is in place
    // before the body runs, and the earlier table returns when the object is destroyed, even if an
    // ASSERT ends the body early.
    testsupport::ScopedCustomModels m_table{vexa::GyxModel::CustomModelMap{}};
};

} // namespace

TEST(GyxModel, ReadsTextsAsTheDeviceSendsThem)
{
    const std::string text = GyxModel::model_opx_kt5_25.str();
    // Blanks, a tab and a line end around the number must not reach str() or spoil the digits.
    const GyxModel padded(" \t" + text + "\r\n");
    EXPECT_EQ(padded.str(), text);
    EXPECT_EQ(padded.value(), GyxModel::model_opx_kt5_25.value());
    EXPECT_EQ(padded.baseNumber(), GyxModels::node_opx_kt5_25);
    EXPECT_EQ(padded.optionId(), GyxModels::anyOption);

    // The first four characters are the base, the fifth is the separator and the option starts at
    // index 5, which is what substr(5) relies on below.
    const std::string base = text.substr(0, 4);
    EXPECT_EQ(GyxModel(base).baseNumber(), GyxModels::node_opx_kt5_25);
    // A missing option reads as 0, not as the wildcard, so a bare base is not the same as the base
    // with 9999.
    EXPECT_EQ(GyxModel(base).optionId(), 0);
    EXPECT_EQ(GyxModel(base + "-").optionId(), 0);
    EXPECT_EQ(GyxModel(base + "." + text.substr(5)).optionId(), GyxModels::anyOption); // any separator
    // Text without digits gives the value 0 instead of throwing, so a caller has to look at the
    // value to notice a bad text.
    EXPECT_EQ(GyxModel("abcd-efgh").value(), 0u);
    EXPECT_EQ(GyxModel("").value(), 0u);
    // str() gives back the trimmed text and not a formatted number: blank input stays empty, while
    // formatModelNumber(0) gives 0000-0000.
    EXPECT_EQ(GyxModel("   ").str(), "");
}

TEST(GyxModel, FormatsNumbersAsTwoGroupsOfFourDigits)
{
    EXPECT_EQ(formatModelNumber(0), "0000-0000");
    // The three zeros written out here make this check hold only while the option has a single
    // digit.
    EXPECT_EQ(GyxModel::model_opx_rtk_v1.str().substr(4), "-000" + std::to_string(GyxModels::rtkOptionV1));
    // Round trip for each constant: its text is parsed again, must give the same number, and that
    // number must format to the same text.
    for (const GyxModel::ModelRow& row : GyxModel::modelRows())
    {
        const GyxModel reread(row.model->str());
        EXPECT_EQ(reread.value(), row.model->value()) << row.name;
        EXPECT_TRUE(reread.matches(*row.model)) << row.name;
        EXPECT_EQ(reread.str(), formatModelNumber(row.model->value())) << row.name;
    }
}

TEST(GyxModel, TheWildcardMatchesEveryOptionOfItsBaseOnly)
{
    const GyxModel& kt545 = GyxModel::model_opx_kt5_45;
    const GyxModel build = withOption(kt545, 17);
    // Matching works from either side, whichever of the two holds the wildcard, while == below
    // compares the whole number and treats 9999 as an ordinary option.
    EXPECT_TRUE(kt545.matches(build));
    EXPECT_TRUE(build.matches(kt545));
    EXPECT_FALSE(build == kt545);
    // With no wildcard on either side the options themselves must be equal, and 17 is not 18.
    EXPECT_FALSE(withOption(kt545, 17).matches(withOption(kt545, 18)));
    EXPECT_FALSE(kt545.matches(GyxModel::model_opx_kt5_35)); // both wildcards, other bases
    EXPECT_FALSE(kt545.matches(GyxModel("0000-0000")));

    // The RTK versions share a base and are told apart by the option; a wildcard text matches both.
    EXPECT_FALSE(GyxModel::model_opx_rtk_v1.matches(GyxModel::model_opx_rtk));
    EXPECT_TRUE(GyxModel::model_opx_rtk_v1.matches(GyxModel(GyxModel::model_opx_rtk_v1.str())));
    // Option 9999 on the shared RTK base covers version 1 for matches(), yet the two stay unequal.
    EXPECT_TRUE(withOption(GyxModel::model_opx_rtk, GyxModels::anyOption).matches(GyxModel::model_opx_rtk_v1));
    EXPECT_FALSE(withOption(GyxModel::model_opx_rtk, GyxModels::anyOption) == GyxModel::model_opx_rtk_v1);
}

TEST(GyxModel, OneConstantPerNodeRowAndTwoForTheRtkDevice)
{
    const auto rows = GyxModel::modelRows();
    // The loop below indexes rows without a bounds check, so a wrong count has to end the test
    // here.
    ASSERT_EQ(rows.size(), 38u);
    std::size_t next = 0;
    for (const auto& node : GyxModels::nodeRows)
    {
        // Dropping the prefix turns node_opx_ey7 into opx_ey7, from which the expected name
        // model_opx_ey7 is built.
        const std::string suffix(node.name.substr(std::string("node_").size()));
        if (node.model == GyxModels::node_opx_rtk)
        {
            // The order counts: the _v1 row must come directly before the plain RTK row, and
            // together they move next by two for one node.
            EXPECT_EQ(rows[next].name, "model_" + suffix + "_v1");
            EXPECT_EQ(rows[next++].model->optionId(), GyxModels::rtkOptionV1);
            EXPECT_EQ(rows[next].name, "model_" + suffix);
            EXPECT_EQ(rows[next++].model->optionId(), GyxModels::rtkOption);
            continue;
        }
        EXPECT_EQ(rows[next].name, "model_" + suffix);
        EXPECT_EQ(rows[next].model->baseNumber(), node.model) << node.name;
        // next moves on only in the last check, so the three checks look at the same row.
        EXPECT_EQ(rows[next++].model->optionId(), GyxModels::anyOption) << node.name;
    }
    EXPECT_EQ(GyxModel::constantOfBase(GyxModels::node_opx_ey7), &GyxModel::model_opx_ey7);
    EXPECT_EQ(GyxModel::constantOfBase(0), nullptr);
}

TEST(GyxModel, DeviceKindsByBaseNumber)
{
    EXPECT_EQ(GyxModel::model_opx_ey7.deviceType(), GyxModel::inertialDevice);
    EXPECT_EQ(GyxModel::model_wk5_ar.deviceType(), GyxModel::inertialDevice);
    EXPECT_EQ(GyxModel::model_opx_rtk_v1.deviceType(), GyxModel::rtkDevice);
    EXPECT_EQ(GyxModel::model_opx_rtk.deviceType(), GyxModel::rtkDevice);
    EXPECT_EQ(GyxModel::fromValue(ModelNumberRules::fullNumber(DisplacementModels::node_digitalDemod, 1)).deviceType(),
              GyxModel::displacementDevice);
    EXPECT_EQ(GyxModel("0000-0000").deviceType(), GyxModel::unknownDevice);
    // A custom number has no kind of its own; the kind comes from the base model once a table
    // resolves it.
    EXPECT_EQ(GyxModel::fromValue(GyxModels::specialCustomModel).deviceType(), GyxModel::unknownDevice);
}

TEST_F(CustomTable, CustomBuildsResolveOnceTheTableIsInstalled)
{
    const GyxModel custom = GyxModel::fromValue(GyxModels::specialCustomModel);
    // A failed lookup shows in three ways: baseModel() returns the model itself,
    // findCustomBaseModel() gives an empty result and customBaseModel() throws.
    EXPECT_EQ(custom.baseModel(), custom); // the run-time table starts empty
    EXPECT_FALSE(GyxModel::findCustomBaseModel(custom.value()));
    EXPECT_THROW(GyxModel::customBaseModel(custom.value()), std::out_of_range);

    // Equal sizes show that no custom row was lost on its way into the default table.
    ASSERT_EQ(GyxModel::defaultCustomBaseModels.size(), GyxModels::customRows.size());
    GyxModel::installCustomBaseModels(GyxModel::defaultCustomBaseModels);
    for (const auto& row : GyxModels::customRows)
    {
        const GyxModel base = GyxModel::fromValue(row.customModel).baseModel();
        EXPECT_EQ(base.baseNumber(), row.base);
        EXPECT_EQ(base.optionId(), GyxModels::anyOption);
        EXPECT_EQ(GyxModel::customBaseModel(row.customModel), base);
    }
    EXPECT_EQ(custom.baseModel(), GyxModel::model_opx_pw5_10);
    EXPECT_EQ(custom.baseModel().deviceType(), GyxModel::inertialDevice);
    // A model that is no custom build stays its own base with the table installed too.
    EXPECT_EQ(GyxModel::model_opx_kt5_15.baseModel(), GyxModel::model_opx_kt5_15);

    // Installing replaces the whole table and does not merge, so an empty one takes the earlier
    // entries away.
    GyxModel::installCustomBaseModels({});
    EXPECT_EQ(custom.baseModel(), custom);
}

TEST_F(CustomTable, LookupsWhileTheTableIsReplacedSeeOneTableOrTheOther)
{
    const GyxModel custom = GyxModel::fromValue(GyxModels::specialCustomModel);
    std::atomic<bool> stop{false};
    std::thread installer(
        [&]
        {
            while (!stop)
            {
                GyxModel::installCustomBaseModels(GyxModel::defaultCustomBaseModels);
                GyxModel::installCustomBaseModels({});
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        const GyxModel base = custom.baseModel();
        // The custom model itself means the empty table was seen, PW5-10 the default one; any
        // other answer would come from a mix of the two.
        ASSERT_TRUE(base == custom || base == GyxModel::model_opx_pw5_10);
    }
    // The flag must be set before join(), or the installer would loop on and join() would never
    // return.
    stop = true;
    installer.join();
}
