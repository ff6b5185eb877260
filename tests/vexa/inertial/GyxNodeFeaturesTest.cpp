// Node features: every per-model option row, the firmware rules of the EY7, what a device without the
// checked command gets, the descriptor-list queries and the GPIO tables. The device is scripted (model,
// firmware, descriptor list), so each row costs no simulator.
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxTypes.h"

#include "vexa/inertial/GyxTestBytes.h"
#include "vexa/inertial/ScriptedGyxNode.h"
#include "vexa/support/ScopedCustomModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace vexa;
using gyxtest::errorOf;
using gyxtest::ScriptedGyxNode;
using M = GyxModel;
using Types = InertialTypes;

namespace
{

// Every command a feature query checks, and data fields of the IMU and filter classes.
const std::vector<uint16_t> everything{GyxTypes::PPS_SOURCE,
                                       GyxTypes::GPIO_CONFIGURATION,
                                       GyxTypes::LOWPASS_FILTER_SETTINGS,
                                       GyxTypes::LOWPASS_ANTIALIASING_FILTER,
                                       GyxTypes::EVENT_TRIGGER_CONFIGURATION,
                                       GyxTypes::EF_VEHIC_DYNAMICS_MODE,
                                       GyxTypes::EF_BIAS_EST_CTRL,
                                       GyxTypes::EF_GNSS_SRC_CTRL,
                                       GyxTypes::EF_HEADING_UPDATE_CTRL,
                                       GyxTypes::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE,
                                       GyxTypes::EF_AIDING_MEASUREMENT_ENABLE,
                                       GyxTypes::EF_INITIALIZATION_CONFIG,
                                       GyxTypes::EF_ADAPTIVE_FILTER_OPTIONS,
                                       GyxTypes::AIDING_FRAME_CONFIG,
                                       0x8004,
                                       0x8005,
                                       0x8006,
                                       0x8017,
                                       0x820D,
                                       0x820E,
                                       0x821C,
                                       0x9001};

// An unknown model and one of each family that no row names.
const GyxModel unknown("9990-0001");

// The defaults list every command that the queries check and use firmware 1.1.0, so a test names
// only what it wants to differ. An empty answer from such a device therefore comes from the model
// rules and not from a missing command.
std::unique_ptr<ScriptedGyxNode> device(const GyxModel& model, std::vector<uint16_t> descriptors = everything,
                                        Version firmware = Version(1, 1, 0))
{
    return std::make_unique<ScriptedGyxNode>(model, std::move(descriptors), firmware);
}

// Turning enum values into int lets queries with different element types share one table format,
// and lets a failed check print readable numbers.
template <typename T> std::vector<int> numbers(const std::vector<T>& values)
{
    std::vector<int> out;
    for (const T& value : values)
        out.push_back(static_cast<int>(value));
    return out;
}

// One row of a per-model table: the models it names and the answer each gets.
struct Row
{
    // These point at the constants of GyxModel itself, because checkTable() compares addresses and
    // not model numbers.
    std::vector<const GyxModel*> models;
    std::vector<int> expected;
};

// Every model of every row gets its answer; every constant no row names, and an unknown model, get the
// default.
void checkTable(const char* query, const std::function<std::vector<int>(GyxNodeFeatures&)>& ask,
                const std::vector<Row>& rows, const std::vector<int>& fallback)
{
    // Collects each model that a row names, so that the second half can work out which constants
    // are left for the default.
    std::vector<const GyxModel*> named;
    for (const Row& row : rows)
        for (const GyxModel* model : row.models)
        {
            named.push_back(model);
            // Each model gets its own node, since a node keeps what it has read and must not carry
            // it over to the next model.
            auto node = device(*model);
            EXPECT_EQ(ask(node->features()), row.expected) << query << " " << model->str();
        }
    // The unknown model goes in first, so the default is checked even for a table whose rows name
    // every constant.
    std::vector<const GyxModel*> others{&unknown};
    // The search is by address. A pointer to a copy of a constant in a row would not be found
    // here, and the constant would then be expected to give the default as well.
    for (const GyxModel::ModelRow& row : GyxModel::modelRows())
        if (std::find(named.begin(), named.end(), row.model) == named.end())
            others.push_back(row.model);
    for (const GyxModel* model : others)
    {
        auto node = device(*model);
        // This half catches a rule that has no row: a model that gets a special answer without
        // being named in the table fails here.
        EXPECT_EQ(ask(node->features()), fallback) << query << " " << model->str();
    }
}

// The EY7 is left out on purpose: it gets the full list of PPS sources, while these seven models
// get 0, 3 and 4 only.
const std::vector<const GyxModel*> generation7{&M::model_opx_pw7_ahrs,    &M::model_opx_pw7_ar,  &M::model_opx_jp7_ahrs,
                                               &M::model_opx_jp7_ar,      &M::model_opx_jp7_ins, &M::model_opx_pw7_ins,
                                               &M::model_opx_pw7_gnss_ins};

} // namespace

TEST(GyxNodeFeatures, OptionListsByModel)
{
    // Each row holds the models first and their answer second; the last argument is the default.
    // Here the KT3-45 lacks mode 4, which all other models have.
    checkTable("vehicle dynamics", [](auto& f) { return numbers(f.supportedVehicleDynamicsModes()); },
               {{{&M::model_opx_kt3_45}, {1, 2, 3}}}, {1, 2, 3, 4});
    // Each option is reduced to its id, so a whole list compares as plain numbers. The vectors are
    // compared by position, so the order of the options is checked along with their presence.
    checkTable("heading update",
               [](auto& f)
               {
                   std::vector<int> ids;
                   for (const HeadingUpdateOptions& option : f.supportedHeadingUpdateOptions())
                       ids.push_back(option.asOptionId());
                   return ids;
               },
               {{{&M::model_opx_kt3_45, &M::model_opx_kt4_45, &M::model_opx_ey4_45}, {0, 1, 2, 3}},
                {{&M::model_opx_ub1_45_lt, &M::model_opx_ub1_45_st}, {0, 2, 3}},
                {{&M::model_opx_kt4_25, &M::model_opx_kt5_25, &M::model_opx_pw5_25, &M::model_opx_nj5_25}, {0, 1, 3}},
                {{&M::model_opx_kt5_15, &M::model_opx_pw5_15, &M::model_opx_nj5_15}, {0, 3}}},
               {0, 1, 2, 3, 4, 5, 6, 7});
    // The answer is one number, put in a list of one to fit the table. In bits, 7 is bits 0 to 2,
    // 14 is bits 1 to 3 and the default 255 is all eight.
    checkTable("heading alignment", [](auto& f) { return std::vector<int>{f.supportedHeadingAlignmentMethods()}; },
               {{{&M::model_opx_ey7}, {7}}, {{&M::model_opx_jp7_ins, &M::model_opx_pw7_ins}, {14}}}, {255});
    // The options are compared as a flag word: 0x01 is bit 0 alone, 0x1F is bits 0 to 4, 0x61 is
    // bits 0, 5 and 6, and the default 0x7F is bits 0 to 6.
    checkTable(
        "estimation control", [](auto& f) { return std::vector<int>{f.supportedEstimationControlOptions().asFlags()}; },
        {{{&M::model_opx_kt3_45, &M::model_opx_kt4_15, &M::model_opx_kt4_25, &M::model_opx_kt5_15, &M::model_opx_pw5_15,
           &M::model_opx_nj5_15},
          {0x01}},
         {{&M::model_opx_ub1_45_lt, &M::model_opx_kt4_45, &M::model_opx_ub1_45_st, &M::model_opx_ey4_45}, {0x1F}},
         {{&M::model_opx_kt5_25, &M::model_opx_pw5_25, &M::model_opx_nj5_25}, {0x61}}},
        {0x7F});
    // The named models lose mode 2 and keep 0 and 1; a model added without a row is expected to
    // have all three.
    checkTable("adaptive measurement", [](auto& f) { return numbers(f.supportedAdaptiveMeasurementModes()); },
               {{{&M::model_opx_zo3, &M::model_opx_kt3_15, &M::model_opx_kt3_25, &M::model_opx_kt3_35,
                  &M::model_opx_kt3_45, &M::model_opx_kt4_15, &M::model_opx_kt4_25, &M::model_opx_kt4_45,
                  &M::model_opx_ub1_45_lt, &M::model_opx_ub1_45_st, &M::model_opx_ey4_45},
                 {0, 1}}},
               {0, 1, 2});
    // The shorter list has a gap: level 2 is there and level 1 is not, so the highest level alone
    // does not tell which levels a model has.
    checkTable("adaptive filter", [](auto& f) { return numbers(f.supportedAdaptiveFilterLevels()); },
               {{{&M::model_opx_kt5_45, &M::model_opx_pw5_45}, {0, 2}}}, {0, 1, 2, 3});
    // The PW7-GNSS/INS is in no row and so gets all nine sources, while the other two INS models
    // lack 1 and 3.
    checkTable("aiding sources", [](auto& f) { return numbers(f.supportedAidingMeasurementSources()); },
               {{{&M::model_opx_ey7}, {0, 1, 2, 3, 4, 5}},
                {{&M::model_opx_pw7_ahrs, &M::model_opx_jp7_ahrs}, {4, 5}},
                {{&M::model_opx_pw7_ar, &M::model_opx_jp7_ar}, {5}},
                {{&M::model_opx_jp7_ins, &M::model_opx_pw7_ins}, {0, 2, 4, 5, 6, 7, 8}}},
               {0, 1, 2, 3, 4, 5, 6, 7, 8});
    checkTable("PPS sources", [](auto& f) { return numbers(f.supportedPpsSources()); }, {{generation7, {0, 3, 4}}},
               {0, 1, 2, 3, 4});
    // Source 3 is in each of the answers. The INS models of the PW7 and JP7 are not named and get
    // the full default, unlike the AHRS and AR models.
    checkTable("geographic sources", [](auto& f) { return numbers(f.supportedGeographicSourceOptions()); },
               {{{&M::model_opx_ey7}, {2, 3}},
                {{&M::model_opx_pw7_ahrs, &M::model_opx_pw7_ar, &M::model_opx_jp7_ahrs, &M::model_opx_jp7_ar}, {1, 3}}},
               {1, 2, 3});
    // The bool becomes 0 or 1 to fit the table. The default is 1, so an unknown model counts as
    // supporting the compensation, and a model that lacks it has to be named.
    checkTable("north compensation", [](auto& f) { return std::vector<int>{f.supportsNorthCompensation()}; },
               {{{&M::model_opx_kt3_15, &M::model_opx_kt4_15, &M::model_opx_kt5_15, &M::model_opx_kt5_10,
                  &M::model_opx_pw5_15, &M::model_opx_pw5_10, &M::model_opx_bz5_15, &M::model_opx_bz5_10,
                  &M::model_opx_nj5_15, &M::model_opx_pw7_ar, &M::model_opx_jp7_ar},
                 {0}}},
               {1});
    // Here the default is the other way round: only the named models answer true, so an unknown
    // model, the EY7 and the PW7 and JP7 models are expected to answer false.
    checkTable("legacy data stream", [](auto& f) { return std::vector<int>{f.legacyDataStreamControl()}; },
               {{{&M::model_opx_zo3,       &M::model_opx_kt3_15,    &M::model_opx_kt3_25, &M::model_opx_kt3_35,
                  &M::model_opx_kt3_45,    &M::model_opx_kt4_15,    &M::model_opx_kt4_25, &M::model_opx_kt4_45,
                  &M::model_opx_kt5_10,    &M::model_opx_kt5_15,    &M::model_opx_kt5_25, &M::model_opx_kt5_35,
                  &M::model_opx_kt5_45,    &M::model_opx_pw5_10,    &M::model_opx_pw5_15, &M::model_opx_pw5_25,
                  &M::model_opx_pw5_45,    &M::model_opx_bz5_45,    &M::model_opx_bz5_35, &M::model_opx_bz5_25,
                  &M::model_opx_bz5_15,    &M::model_opx_bz5_10,    &M::model_opx_nj5_15, &M::model_opx_nj5_25,
                  &M::model_opx_ub1_45_lt, &M::model_opx_ub1_45_st, &M::model_wk5_ar,     &M::model_opx_ey4_45},
                 {1}}},
               {0});
    // Each port is packed into one number, type * 16 + id, so the hex digits show both parts: 0x12
    // is type 1 with id 2, and 0x21 is type 2 with id 1. This stays unambiguous as long as ids are
    // below 16.
    checkTable("comm ports",
               [](auto& f)
               {
                   std::vector<int> ports;
                   for (const auto& port : f.supportedCommPorts())
                       ports.push_back(inertialValue(port.type) * 16 + port.id);
                   return ports;
               },
               {{{&M::model_opx_ey7}, {0x01, 0x02}},
                {{&M::model_opx_pw7_ahrs, &M::model_opx_pw7_ar, &M::model_opx_jp7_ahrs, &M::model_opx_jp7_ar},
                 {0x01, 0x11, 0x21}},
                {{&M::model_opx_jp7_ins}, {0x01, 0x11, 0x12, 0x21}},
                {{&M::model_opx_pw7_ins}, {0x01, 0x11, 0x12, 0x13, 0x21}},
                {{&M::model_opx_pw7_gnss_ins}, {0x01, 0x11, 0x12, 0x13, 0x21, 0x22}}},
               {0x01});
    // The PW7-GNSS/INS has one frame fewer than the default of four.
    checkTable("aiding frames", [](auto& f) { return std::vector<int>{f.aidingFrameCount()}; },
               {{{&M::model_opx_pw7_gnss_ins}, {3}}}, {4});
    // The default is an empty list: a model that no row names has no pins, even though the device
    // lists the GPIO command.
    checkTable("GPIO pins", [](auto& f) { return numbers(f.supportedGpioPins()); },
               {{{&M::model_opx_ey7, &M::model_opx_pw7_ahrs, &M::model_opx_pw7_ar, &M::model_opx_pw7_ins,
                  &M::model_opx_pw7_gnss_ins},
                 {1, 2, 3, 4}},
                {{&M::model_opx_jp7_ahrs, &M::model_opx_jp7_ar, &M::model_opx_jp7_ins}, {1, 2}}},
               {});
}

TEST(GyxNodeFeatures, Ey7FirmwareDecidesGnssSourcesAndSignals)
{
    // One case is a model and firmware as input, with the source numbers and signal masks that
    // must come out.
    struct Case
    {
        const GyxModel* model;
        Version firmware;
        std::vector<int> sources;
        std::vector<uint8_t> masks;
    };
    // Each element is spelled Case{...} because the loop has to deduce one type from the braced
    // list.
    for (const Case& c : {
             // The two answers follow different firmware limits. Only the 1.0 series has two
             // sources, so 0.9.0 and 1.1.0 both give four. The masks shrink to 0 and 3 after
             // 1.0.10, so 1.0.10 still has all four and 1.0.11 has two. The PW7 case keeps its own
             // answer although its firmware is newer than both limits.
             Case{&M::model_opx_ey7, Version(1, 0, 5), {1, 2}, {0, 1, 2, 3}},
             // Inside the 1.0 series the sources stay at two, whatever the signals say.
             Case{&M::model_opx_ey7, Version(1, 0, 11), {1, 2}, {0, 3}},
             Case{&M::model_opx_ey7, Version(1, 1, 0), {1, 2, 3, 4}, {0, 3}},
             Case{&M::model_opx_ey7, Version(0, 9, 0), {1, 2, 3, 4}, {0, 1, 2, 3}},
             Case{&M::model_opx_ey7, Version(1, 0, 10), {1, 2}, {0, 1, 2, 3}},
             Case{&M::model_opx_pw7_gnss_ins, Version(2, 0, 0), {1, 2}, {0, 1, 2, 3}},
         })
    {
        auto node = device(*c.model, everything, c.firmware);
        EXPECT_EQ(numbers(node->features().supportedGnssSources()), c.sources) << c.firmware.str();
        const auto signals = node->features().supportedGnssSignalConfigurations();
        // Four entries, together with at() finding the keys 1 to 4, prove that there is no other
        // key. A missing key would make at() throw.
        ASSERT_EQ(signals.size(), 4u);
        for (uint8_t constellation = 1; constellation <= 4; ++constellation)
            EXPECT_EQ(signals.at(constellation), c.masks) << c.firmware.str();
    }
}

TEST(GyxNodeFeatures, WithoutTheCheckedCommandEachQueryGivesItsOwnAnswer)
{
    // 0x8004 is a data field and not a command, so the device lists none of the commands that the
    // queries check.
    auto node = device(M::model_opx_pw7_gnss_ins, {0x8004});
    GyxNodeFeatures& f = node->features();
    EXPECT_TRUE(f.supportedGnssSources().empty());
    EXPECT_TRUE(f.supportedVehicleDynamicsModes().empty());
    // This query does not go empty: it still gives a single option, the one with id 0, so a caller
    // finds an element at index 0.
    ASSERT_EQ(f.supportedHeadingUpdateOptions().size(), 1u);
    EXPECT_EQ(f.supportedHeadingUpdateOptions()[0].asOptionId(), 0);
    // Queries that return a number or flags answer 0 here, where the list queries answer with an
    // empty list.
    EXPECT_EQ(f.supportedHeadingAlignmentMethods(), 0);
    EXPECT_EQ(f.supportedEstimationControlOptions().asFlags(), 0);
    EXPECT_TRUE(f.supportedAdaptiveMeasurementModes().empty());
    EXPECT_TRUE(f.supportedAdaptiveFilterLevels().empty());
    EXPECT_TRUE(f.supportedAidingMeasurementSources().empty());
    EXPECT_TRUE(f.supportedPpsSources().empty());
    EXPECT_EQ(f.aidingFrameCount(), 0);
    EXPECT_TRUE(f.supportedLowPassFilterFields().empty());
    // The command check comes before the pin tables: this model has four pins, as shown below, and
    // still gets no modes or behaviours.
    EXPECT_TRUE(f.supportedGpioPinModes(1, 1).empty());
    EXPECT_TRUE(f.supportedGpioBehaviors(1, 1).empty());
    EXPECT_TRUE(f.supportedGpioConfigurations().empty());
    // No command to check: still by model.
    EXPECT_EQ(f.supportedCommPorts().size(), 6u);
    EXPECT_EQ(f.supportedGpioPins().size(), 4u);

    // Any one of the three adaptive-measurement commands is enough.
    auto one = device(M::model_opx_ey7, {GyxTypes::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE});
    // The command listed here is not in the everything list, so this check covers another of the
    // three than the table test does.
    EXPECT_EQ(numbers(one->features().supportedAdaptiveMeasurementModes()), (std::vector<int>{0, 1, 2}));
}

TEST(GyxNodeFeatures, CustomBuildsTakeTheRulesOfTheirBaseModel)
{
    const GyxModel custom = GyxModel::fromValue(GyxModels::specialCustomModel);
    // Starts from an empty table whatever is installed at the moment, so that the first half does
    // not depend on other tests.
    const testsupport::ScopedCustomModels none({});
    auto before = device(custom);
    EXPECT_TRUE(before->features().supportsNorthCompensation()); // no table installed: an unknown model

    // Declared after none and therefore destroyed first: the empty table comes back for a moment,
    // and then none restores the table from before the test.
    const testsupport::ScopedCustomModels table(GyxModel::defaultCustomBaseModels);
    auto after = device(custom);
    EXPECT_FALSE(after->features().supportsNorthCompensation()); // the rule of the PW5-10
    // North compensation and the legacy stream both differ from the answers for an unknown model,
    // so the two checks together show that the base model was used.
    EXPECT_TRUE(after->features().legacyDataStreamControl());
}

TEST(GyxNodeFeatures, DescriptorListQueries)
{
    // The high byte of a descriptor is its set and the low byte its number within the set: 0x0C0F
    // is number 0x0F of set 0x0C.
    auto node = device(unknown, {0x0101, 0x0C0F, 0x8004, 0x8005, 0x9001, 0x9101, 0xA002});
    GyxNodeFeatures& f = node->features();
    EXPECT_TRUE(f.supportsCommand(0x0C0F));
    EXPECT_FALSE(f.supportsCommand(0x0C0E));
    // A set counts as supported when the list holds a descriptor with that high byte; 0x9101 is
    // enough for 0x91, and nothing in the list starts with 0x82.
    EXPECT_TRUE(f.supportsDescriptorSet(0x91));
    EXPECT_FALSE(f.supportsDescriptorSet(0x82));
    // 0x90 is no data class: its descriptors count as commands.
    EXPECT_EQ(f.supportedCommands(), (std::vector<uint32_t>{0x0101, 0x0C0F, 0x9001}));
    EXPECT_EQ(f.supportedChannelFields(GyxNodeFeatures::allDataClasses),
              (std::vector<uint32_t>{0x8004, 0x8005, 0x9101, 0xA002}));
    // Giving one class narrows the answer to it: of the four data fields only the two that start
    // with 0x80 remain.
    EXPECT_EQ(f.supportedChannelFields(0x80), (std::vector<uint32_t>{0x8004, 0x8005}));
    // A class that the device does not list is an error and not an empty answer, so callers must
    // check the class first or expect the exception.
    EXPECT_EQ(errorOf([&] { f.supportedChannelFields(0x82); }),
              "The requested DataClass is not supported by this Node.");
    // The result keeps the order of the request, not that of the device. 0x8006 is dropped
    // silently because its class 0x80 is there and only the field is missing.
    EXPECT_EQ(f.filterSupportedChannelFields({0x8005, 0x8006, 0xA002, 0x8004}),
              (std::vector<uint32_t>{0x8005, 0xA002, 0x8004}));
    // A missing class is treated more strictly than a missing field: 0x8201 makes the whole call
    // throw, although 0x8004 alone would pass.
    EXPECT_THROW(f.filterSupportedChannelFields({0x8004, 0x8201}), Error_NotSupported);
    EXPECT_EQ(node->descriptorReads, 1); // one read serves every query
}

TEST(GyxNodeFeatures, LowPassFilterFields)
{
    // 0x8012 is in the list but is not a field that this filter applies to, so only 0x8004 and
    // 0x8006 come back.
    auto imuOnly = device(unknown, {GyxTypes::LOWPASS_FILTER_SETTINGS, 0x8004, 0x8006, 0x8012});
    EXPECT_EQ(imuOnly->features().supportedLowPassFilterFields(), (std::vector<uint32_t>{0x8004, 0x8006}));

    // The anti-aliasing filter adds filter fields; a device without class 0x82 then fails the query.
    auto both = device(unknown, {GyxTypes::LOWPASS_ANTIALIASING_FILTER, 0x8005, 0x820E});
    EXPECT_EQ(both->features().supportedLowPassFilterFields(), (std::vector<uint32_t>{0x8005, 0x820E}));
    auto noFilter = device(unknown, {GyxTypes::LOWPASS_ANTIALIASING_FILTER, 0x8005});
    // The supported field 0x8005 is not returned on its own: the missing class 0x82 ends the whole
    // query with an exception.
    EXPECT_THROW(noFilter->features().supportedLowPassFilterFields(), Error_NotSupported);
}

TEST(GyxNodeFeatures, GpioBehavioursPinsAndModes)
{
    using F = Types::GpioFeature;
    // The queries take the feature as a number, so each call converts the enum value through this
    // helper.
    const auto feature = [](F f) { return inertialValue(f); };
    using Behaviors = GyxNodeFeatures::GpioBehaviors;

    auto ey7 = device(M::model_opx_ey7);
    GyxNodeFeatures& e = ey7->features();
    // The second argument of supportedGpioPinModes() is a behaviour, while that of
    // supportedGpioBehaviors() is a pin; both are small numbers and easy to mix up.
    EXPECT_EQ(e.supportedGpioPinModes(feature(F::GPIO_FEATURE), 1), (std::vector<uint8_t>{0, 2, 4}));
    EXPECT_EQ(e.supportedGpioPinModes(feature(F::GPIO_FEATURE), 3), (std::vector<uint8_t>{0, 1, 5}));
    // UART behaviours are easier to read in hex: 49 is 0x31 and 34 is 0x22. In the checks here and
    // below, a last digit of 1 goes with the modes 0 and 1, and a last digit of 2 with 0, 2 and 4.
    EXPECT_EQ(e.supportedGpioPinModes(feature(F::UART_FEATURE), 49), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(e.supportedGpioPinModes(feature(F::UART_FEATURE), 34), (std::vector<uint8_t>{0, 2, 4}));
    EXPECT_TRUE(e.supportedGpioPinModes(feature(F::PPS_FEATURE), 1).empty());
    EXPECT_TRUE(e.supportedGpioBehaviors(feature(F::GPIO_FEATURE), 5).empty()); // no pin 5
    EXPECT_TRUE(e.supportedGpioBehaviors(feature(F::UNUSED_FEATURE), 1).empty());
    // The behaviours exist but have no pin modes, which is not the same as the empty map that pin
    // 2 gives for PPS.
    EXPECT_EQ(e.supportedGpioBehaviors(feature(F::PPS_FEATURE), 3), (Behaviors{{1, {}}, {2, {}}}));
    EXPECT_TRUE(e.supportedGpioBehaviors(feature(F::PPS_FEATURE), 2).empty());
    // Pin 0 skips the pin check, and no EY7 rule names pin 0.
    EXPECT_TRUE(e.supportedGpioBehaviors(feature(F::PPS_FEATURE), 0).empty());
    EXPECT_TRUE(e.supportedGpioBehaviors(feature(F::ENCODER_FEATURE), 0).empty());
    // The only behaviour for encoder pin 2 is number 2, and its modes are the value stored under
    // that key.
    EXPECT_EQ(e.supportedGpioBehaviors(feature(F::ENCODER_FEATURE), 2), (Behaviors{{2, {0, 2, 4}}}));
    EXPECT_TRUE(e.supportedGpioBehaviors(feature(F::EVENT_TIMESTAMP_FEATURE), 1).empty());

    auto pw7 = device(M::model_opx_pw7_ins);
    GyxNodeFeatures& p = pw7->features();
    // Here pin 3 serves the encoder with behaviour 1, so the behaviour number is not simply the
    // pin number.
    EXPECT_EQ(p.supportedGpioBehaviors(feature(F::ENCODER_FEATURE), 3), (Behaviors{{1, {0, 2, 4}}}));
    // Pin 2 gives 0x21 and 0x22 and pin 4 gives 0x31 and 0x32, so on this model the first hex
    // digit changes with the pin.
    EXPECT_EQ(p.supportedGpioBehaviors(feature(F::UART_FEATURE), 2), (Behaviors{{33, {0, 1}}, {34, {0, 2, 4}}}));
    EXPECT_EQ(p.supportedGpioBehaviors(feature(F::UART_FEATURE), 4), (Behaviors{{49, {0, 1}}, {50, {0, 2, 4}}}));
    EXPECT_EQ(p.supportedGpioBehaviors(feature(F::EVENT_TIMESTAMP_FEATURE), 4).size(), 3u);
    // On the EY7 the PPS check used pin 3; on this model pin 4 has the same two behaviours.
    EXPECT_EQ(p.supportedGpioBehaviors(feature(F::PPS_FEATURE), 4), (Behaviors{{1, {}}, {2, {}}}));

    auto jp7 = device(M::model_opx_jp7_ar);
    // The result is nested: pin, then feature, then behaviour with its modes. Pins are the outer
    // keys.
    const auto all = jp7->features().supportedGpioConfigurations();
    ASSERT_EQ(all.size(), 2u); // pins 1 and 2
    // Unused always; GPIO, PPS and event time stamps on the JP7-AR; no encoder, no UART.
    std::vector<int> features;
    for (const auto& [f, behaviors] : all.at(1))
        features.push_back(f);
    // The comparison relies on the features coming out in ascending order.
    EXPECT_EQ(features, (std::vector<int>{0, 1, 2, 4}));
    // The unused feature keeps its entry although it has no behaviours, so an empty entry does not
    // mean that the feature is missing.
    EXPECT_TRUE(all.at(1).at(0).empty());
    // The RTK device has no pins, so there is nothing to list, although the GPIO command is there.
    EXPECT_TRUE(device(M::model_opx_rtk)->features().supportedGpioConfigurations().empty());
}

TEST(GyxNodeFeatures, EventThresholdChannels)
{
    using Q = GyxTypes::ChannelQualifier;
    using Channels = std::map<uint32_t, std::vector<Q>>;
    // Candidates the device lists, with their qualifier lists; 0x8012 is listed but is no candidate.
    auto node = device(unknown, {GyxTypes::EVENT_TRIGGER_CONFIGURATION, 0x8004, 0x8012, 0x80D5, 0x8212, 0xA003});
    // The fields come from the classes 0x80, 0x82 and 0xA0, so the class check that fails the last
    // case below is passed here. Each field has its own qualifier list: 0x8212 has five entries,
    // 0xA003 a single one.
    EXPECT_EQ(node->features().supportedEventThresholdChannels(),
              (Channels{{0x8004, {Q::X, Q::Y, Q::Z}},
                        {0x80D5, {Q::NANOSECONDS}},
                        {0x8212, {Q::W, Q::X, Q::Y, Q::Z, Q::VALID_FLAGS}},
                        {0xA003, {Q::STATUS}}}));

    // Without the command: none, and nothing is asked of the classes.
    EXPECT_TRUE(device(unknown, {0x8004})->features().supportedEventThresholdChannels().empty());
    // A candidate class the device lacks fails the query, as the channel-field queries do.
    EXPECT_EQ(errorOf(
                  [&] {
                      // The temporary node lives until the end of the full expression, so the
                      // features it hands out can still be used in the same chain of calls.
                      device(unknown, {GyxTypes::EVENT_TRIGGER_CONFIGURATION, 0x8004})
                          ->features()
                          .supportedEventThresholdChannels();
                  }),
              "The requested DataClass is not supported by this Node.");
}
