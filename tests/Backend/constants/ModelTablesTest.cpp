/*
 * Checks the model-number tables of the constants document against the vexa library's rows, and
 * the library's run-time table of custom models against what a build leaves in it. The first tests
 * only look up entries in the built document. The last two call buildFrontendConstants themselves,
 * because a build also installs the custom models that GyxModel resolves. That table is static
 * state shared by the whole process, so these tests set it up before they rely on it.
 */
#include "BuiltConstants.h"

#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxModel.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quennix
{
namespace
{

using testing::constantsAt;
using testing::numberAt;

// Each row stands in both directions: number text to name, name to number.
template <typename Rows> void expectTwoWay(const boost::json::object& table, const Rows& rows, const char* what)
{
    // A row gives two members. If two rows shared a number or a name, they would fall on one key
    // and the table would be smaller than twice the rows.
    EXPECT_EQ(table.size(), 2 * rows.size()) << what;
    for (const auto& row : rows)
    {
        const auto key = std::to_string(row.model);
        // A missing key would make at() throw below. The assertion returns from this helper only,
        // so the calling test goes on to its next check.
        ASSERT_TRUE(table.contains(key)) << what << " " << row.name;
        EXPECT_EQ(table.at(key).as_string(), row.name) << what;
        EXPECT_EQ(numberAt(table, row.name), static_cast<std::uint64_t>(row.model)) << what << " " << row.name;
    }
}

TEST(ModelTables, NoModelTableHasLabels)
{
    const auto& labels = constantsAt({"VEXA_LABELS"});
    for (const char* table : {"WirelessModels", "GyxModels", "DisplacementModels"})
    {
        EXPECT_FALSE(labels.contains(table)) << table;
    }
}

TEST(ModelTables, WirelessNodeAndBaseModelsAreTheLibrarysRows)
{
    const auto& models = constantsAt({"VEXA", "WirelessModels"});
    EXPECT_EQ(models.size(), 2u);
    const auto& nodes = constantsAt({"VEXA", "WirelessModels", "NodeModel"});
    const auto& bases = constantsAt({"VEXA", "WirelessModels", "BaseModel"});
    expectTwoWay(nodes, vexa::WirelessModels::nodeRows, "NodeModel");
    expectTwoWay(bases, vexa::WirelessModels::baseRows, "BaseModel");
    // 202 members are 101 nodes and 22 are 11 base stations. The comparison with the library's
    // rows would still pass if a row vanished from the library, so the sizes are fixed here too.
    EXPECT_EQ(nodes.size(), 202u);
    EXPECT_EQ(bases.size(), 22u);

    // Number keys are eight-digit part numbers, except the legacy Darvo code of four.
    for (const auto* table : {&nodes, &bases})
    {
        for (const auto& member : *table)
        {
            // Both directions share one object, and the value type tells them apart: a string
            // value belongs to a number key. Name keys hold numbers and are passed over.
            if (member.value().is_string())
            {
                const bool legacy = member.value().as_string() == "darvo_legacy";
                EXPECT_EQ(member.key().size(), legacy ? 4u : 8u) << member.key();
            }
        }
    }
    EXPECT_EQ(nodes.at(std::to_string(vexa::WirelessModels::darvo_legacy)).as_string(), "darvo_legacy");
    EXPECT_EQ(numberAt(nodes, "kestro200"), vexa::WirelessModels::kestro200);
    // If both names had one number, the number key could lead back to only one of them.
    EXPECT_NE(numberAt(nodes, "nimbo2_cust1_oldNumber"), numberAt(nodes, "nimbo2_cust1"));
}

TEST(ModelTables, InertialBaseNumbersAndModelNumbers)
{
    using namespace vexa::GyxModels;
    EXPECT_EQ(constantsAt({"VEXA", "GyxModels"}).size(), 3u);
    const auto& nodes = constantsAt({"VEXA", "GyxModels", "NodeModel"});
    const auto& numbers = constantsAt({"VEXA", "GyxModels", "ModelNumber"});
    expectTwoWay(nodes, nodeRows, "GyxModels.NodeModel");
    // 74 members are 37 bases. Without the RTK device, 36 bases have one model number each, and
    // the RTK device adds two: 38 numbers, or 76 members. Adding a device means changing both
    // counts.
    EXPECT_EQ(nodes.size(), 74u);
    EXPECT_EQ(numbers.size(), 76u);

    // Every base but the RTK device's has one model number: "model_" for "node_", any option.
    for (const auto& row : nodeRows)
    {
        const auto base = numberAt(nodes, row.name);
        // Four digits for the base are what make base * 10000 + 9999 an eight-digit number: 1000
        // gives 10009999 and 9999 gives 99999999.
        EXPECT_GE(base, 1000u) << row.name;
        EXPECT_LE(base, 9999u) << row.name;
        // Only the prefix is exchanged, so "node_opx_rtk" would become "model_opx_rtk".
        const std::string name = "model_" + std::string(row.name.substr(std::string_view("node_").size()));
        // That name exists for the RTK device too, but its number does not end in 9999, so the
        // check below would fail.
        if (row.model == node_opx_rtk)
        {
            continue;
        }
        ASSERT_TRUE(numbers.contains(name)) << name;
        // The upper four digits are the base and the lower four the option, with 9999 standing for
        // any option. A base of 1234 would give 12349999.
        EXPECT_EQ(numberAt(numbers, name), base * 10000 + 9999) << name;
        EXPECT_EQ(numbers.at(std::to_string(base * 10000 + 9999)).as_string(), name);
    }
    EXPECT_TRUE(numbers.contains("model_wk5_ar"));

    // The RTK device has one number per version, the first version with the smaller option, and none
    // that matches every option.
    const auto rtkBase = numberAt(nodes, "node_opx_rtk");
    const auto v1 = numberAt(numbers, "model_opx_rtk_v1");
    const auto v2 = numberAt(numbers, "model_opx_rtk");
    // Integer division drops the option and the remainder keeps it: 12340001 would split into 1234
    // and 1.
    EXPECT_EQ(v1 / 10000, rtkBase);
    EXPECT_EQ(v2 / 10000, rtkBase);
    EXPECT_LT(v1 % 10000, v2 % 10000);
    EXPECT_LT(v2 % 10000, 9999u);
    EXPECT_FALSE(numbers.contains(std::to_string(rtkBase * 10000 + 9999)));
}

TEST(ModelTables, CustomModelsMapToTheNumbersOfTheirBaseModels)
{
    const auto& nodes = constantsAt({"VEXA", "GyxModels", "NodeModel"});
    const auto& numbers = constantsAt({"VEXA", "GyxModels", "ModelNumber"});
    const auto& custom = constantsAt({"VEXA", "GyxModels", "CustomModelBase"});
    ASSERT_EQ(custom.size(), 6u);

    std::set<std::string> expectedKeys;
    for (const auto& row : vexa::GyxModels::customRows)
    {
        expectedKeys.insert(std::to_string(row.customModel));
    }
    std::set<std::string> keys;
    // Several custom models share a base model, so a multiset is needed to count them; a set would
    // keep each name once.
    std::multiset<std::string> baseNames;
    for (const auto& member : custom)
    {
        keys.insert(member.key());
        // Forward only: each value is a number, the model number of a standard model.
        ASSERT_TRUE(member.value().is_number()) << member.key();
        const auto base = member.value().to_number<std::uint64_t>();
        const auto baseKey = std::to_string(base);
        // The base has to be a key of ModelNumber before its name can be read, since at() throws
        // for a missing key.
        ASSERT_TRUE(numbers.contains(baseKey)) << member.key();
        baseNames.insert(std::string(numbers.at(baseKey).as_string()));
        // A base number is not itself a custom number, so one lookup ends at a standard model and
        // there is no chain to follow.
        EXPECT_FALSE(custom.contains(baseKey));

        // A custom number's base number is no standard base number.
        EXPECT_EQ(member.key().size(), 8u);
        EXPECT_FALSE(nodes.contains(member.key().substr(0, 4))) << member.key();
    }
    // Equal sets rule out both a library row missing from the document and a key the library does
    // not have.
    EXPECT_EQ(keys, expectedKeys);
    // The three counts add up to the six entries, 2 + 1 + 3, so no custom model can resolve to a
    // fourth base unnoticed.
    EXPECT_EQ(baseNames.count("model_opx_kt5_15"), 2u);
    EXPECT_EQ(baseNames.count("model_opx_kt5_25"), 1u);
    EXPECT_EQ(baseNames.count("model_opx_pw5_10"), 3u);
}

TEST(ModelTables, DisplacementModelIsOneRow)
{
    const auto& displacement = constantsAt({"VEXA", "DisplacementModels"});
    EXPECT_EQ(displacement.size(), 1u);
    const auto& nodes = constantsAt({"VEXA", "DisplacementModels", "NodeModel"});
    // Two members are one row in both directions.
    ASSERT_EQ(nodes.size(), 2u);
    const auto base = numberAt(nodes, "node_digitalDemod");
    EXPECT_EQ(base, vexa::DisplacementModels::node_digitalDemod);
    EXPECT_EQ(std::to_string(base).size(), 4u);
    EXPECT_EQ(nodes.at(std::to_string(base)).as_string(), "node_digitalDemod");
}

// Whatever the library's run-time table held, a build leaves exactly the six custom models the
// document lists, each resolving to the base model whose number the document gives.
TEST(ModelTables, EachBuildResetsTheRunTimeCustomModelTable)
{
    using vexa::GyxModel;
    // Takes the numbers from the library's constant rows, not from the run-time table, which this
    // test overwrites.
    const auto customNumbers = []
    {
        std::vector<std::uint32_t> numbers;
        for (const auto& row : vexa::GyxModels::customRows)
        {
            numbers.push_back(row.customModel);
        }
        return numbers;
    }();
    // A stray entry of another table: a standard model taken for a custom build.
    const std::uint32_t stray = GyxModel::model_opx_zo3.value();
    const GyxModel::CustomModelMap strayOnly{{stray, &GyxModel::model_opx_kt5_10}};

    // Starting from an empty table shows that a build adds the custom models; starting from the
    // stray entry shows that it also removes what does not belong.
    for (const auto& before : {GyxModel::CustomModelMap{}, strayOnly})
    {
        GyxModel::installCustomBaseModels(before);
        for (const auto number : customNumbers)
        {
            // An earlier build in the same process may have filled the table. This confirms that
            // the lookups after the build cannot succeed on leftovers.
            EXPECT_FALSE(GyxModel::findCustomBaseModel(number)) << number;
        }

        // The build has to run before the lookups below, since it fills the table as well as
        // returning the text. The result is held by value because the parsed document is a
        // temporary that ends with this statement.
        const auto custom = boost::json::parse(buildFrontendConstants())
                                .as_object()
                                .at("VEXA")
                                .as_object()
                                .at("GyxModels")
                                .as_object()
                                .at("CustomModelBase")
                                .as_object();
        // The size catches extra entries that the lookups by number would not notice.
        EXPECT_EQ(GyxModel::customBaseModels().size(), customNumbers.size());
        EXPECT_FALSE(GyxModel::findCustomBaseModel(stray));
        for (const auto number : customNumbers)
        {
            const auto base = GyxModel::findCustomBaseModel(number);
            ASSERT_TRUE(base) << number;
            EXPECT_EQ(base->value(), numberAt(custom, std::to_string(number))) << number;
            // The same base must come out of the direct lookup and out of a model made from the
            // custom number.
            EXPECT_EQ(GyxModel::fromValue(number).baseModel(), *base) << number;
        }
    }
}

// Page loads in two windows build at once, while devices resolve custom models on other threads: every
// build gives one text, and no reader ever sees a table without the custom models.
TEST(ModelTables, BuildsOnSeveralThreadsAtOnceGiveOneText)
{
    // This build must finish before the readers start. It fills the custom table, so a failed
    // lookup later can only come from a build that is under way.
    const std::string expected = buildFrontendConstants();
    const auto special = vexa::GyxModel::fromValue(vexa::GyxModels::specialCustomModel);
    constexpr int threadCount = 6;
    // Sized in advance, so each builder writes its own element and the vector never reallocates;
    // no lock is needed.
    std::vector<std::string> texts(threadCount);
    std::atomic<bool> building{true};
    std::atomic<int> unresolved{0};
    {
        // Declared in the outer scope so that the readers outlive the builders and keep looking up
        // while builds run. A jthread joins when it is destroyed.
        std::vector<std::jthread> readers;
        for (int i = 0; i < 2; ++i)
        {
            readers.emplace_back(
                [&]
                {
                    while (building)
                    {
                        if (special.baseModel() != vexa::GyxModel::model_opx_pw5_10)
                        {
                            // Failures are only counted here and judged on the main thread once
                            // the readers have been joined.
                            ++unresolved;
                        }
                    }
                });
        }
        {
            // The end of this inner scope joins the builders, so the flag below is cleared only
            // after the last build.
            std::vector<std::jthread> builders;
            for (int i = 0; i < threadCount; ++i)
            {
                // The index is captured by value because the loop changes it while the thread may
                // not have started yet.
                builders.emplace_back([&texts, i] { texts[i] = buildFrontendConstants(); });
            }
        }
        // Must come before the readers' scope ends: their join would otherwise wait forever on
        // loops that never stop.
        building = false;
    }
    for (const auto& text : texts)
    {
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(unresolved, 0);
}

} // namespace
} // namespace Quennix
