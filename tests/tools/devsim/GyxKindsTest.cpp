// The inertial, rtk and displacement kinds: what each reports about itself and which descriptor sets it speaks.
#include "tools/devsim/InertialDevice.h"
#include "tools/devsim/Options.h"
#include "vexa/core/ModelNumbers.h"

#include <gtest/gtest.h>

#include <set>

using namespace devsim;

namespace
{

// The code of the acknowledgement of one command, and its data field.
std::pair<std::uint8_t, std::optional<GyxField>> ask(InertialDevice& device, std::uint16_t id, Bytes data = {})
{
    const auto replies =
        device.handle(GyxPacket{static_cast<std::uint8_t>(id >> 8), {GyxField{static_cast<std::uint8_t>(id), data}}},
                      InertialDevice::Clock::now());
    EXPECT_EQ(replies.size(), 1u);
    const auto& fields = replies.at(0).fields;
    return {fields.at(0).data.at(1), fields.size() > 1 ? std::optional<GyxField>(fields[1]) : std::nullopt};
}

std::string text(const Bytes& info, std::size_t field)
{
    std::string value(info.begin() + 2 + 16 * field, info.begin() + 2 + 16 * (field + 1));
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

std::set<std::uint8_t> listedSets(InertialDevice& device)
{
    std::set<std::uint8_t> sets;
    for (std::uint16_t id : {0x0104, 0x0107})
    {
        const auto [code, list] = ask(device, id);
        EXPECT_EQ(code, 0);
        for (std::size_t i = 0; list && i + 1 < list->data.size(); i += 2)
            sets.insert(list->data[i]);
    }
    return sets;
}

} // namespace

TEST(DevsimGyxKinds, EachKindReportsItsModelAndSpeaksItsSetsOnly)
{
    struct Case
    {
        const char* kind;
        std::uint16_t base;
        const char* modelName;
        std::set<std::uint8_t> sets;
        std::uint16_t spoken; // answered
        Bytes spokenData;
        std::uint16_t foreign; // an inertial command the kind does not know
        const char* serial;    // after the base number
    };
    const Case cases[] = {
        {"rtk", vexa::GyxModels::node_opx_rtk, "Quennix Sim RTK", {0x01, 0x0F}, 0x0F01, {}, 0x0C11, ".00001"},
        {"displacement",
         vexa::DisplacementModels::node_digitalDemod,
         "Quennix Sim Disp",
         {0x01, 0x11, 0x90},
         0x1102,
         {2},
         0x0C0E,
         "-00001"},
    };
    for (const Case& c : cases)
    {
        const Options options = parseOptions({c.kind, "--pty"});
        InertialDevice device(options);
        const auto [code, info] = ask(device, 0x0103);
        ASSERT_EQ(code, 0) << c.kind;
        ASSERT_TRUE(info) << c.kind;
        EXPECT_EQ(text(info->data, 0), c.modelName) << c.kind;
        EXPECT_EQ(text(info->data, 1).substr(0, 4), std::to_string(c.base)) << c.kind;
        EXPECT_EQ(text(info->data, 2), std::to_string(c.base) + c.serial) << c.kind;
        EXPECT_EQ(listedSets(device), c.sets) << c.kind;
        EXPECT_EQ(ask(device, 0x0101).first, 0) << c.kind;
        EXPECT_EQ(ask(device, c.spoken, c.spokenData).first, 0) << c.kind;
        EXPECT_EQ(ask(device, c.foreign, {2, 0x80, 1}).first, InertialDevice::unknownCommand) << c.kind;
    }
    // The command line still decides.
    const Options named = parseOptions({"rtk", "--pty", "--model-name", "Base RTK", "--model", "model_opx_rtk_v1"});
    EXPECT_EQ(named.modelName, "Base RTK");
    EXPECT_EQ(named.modelNumber.substr(0, 4), std::to_string(vexa::GyxModels::node_opx_rtk));
    // The inertial kind speaks every set as a model of the table, so that the program stores its data.
    const Options inertial = parseOptions({"inertial", "--pty"});
    EXPECT_TRUE(inertial.descriptorSets.empty());
    EXPECT_EQ(inertial.modelNumber, std::to_string(vexa::GyxModels::node_opx_kt5_25) + "-0001");
    EXPECT_EQ(inertial.serialNumber, std::to_string(vexa::GyxModels::node_opx_kt5_25) + ".00001");
}
