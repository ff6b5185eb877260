// "features" and "eventFeatures" against simulated devices of several models: every item read in the
// page's order up to the last byte, the per-model rules, and what a device lacking a command reports.
#include "InertialRouteFixture.h"

#include "vexa/core/ModelNumbers.h"
#include "vexa/inertial/GyxModel.h"

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

std::vector<std::uint32_t> readList(Xdr& in)
{
    std::vector<std::uint32_t> values(in.readUint());
    for (std::uint32_t& value : values)
        value = in.readUint();
    return values;
}

// The reply of "features" as the page's parser reads it; the reply must end after item 25.
struct Features
{
    std::vector<std::uint32_t> dataClasses;
    std::size_t sampleRates = 0;
    std::vector<std::uint32_t> commands;
    std::vector<std::string> receivers;
    std::vector<std::uint32_t> aidingSummary;
    std::uint32_t headingUpdateCount = 0;
    std::uint32_t alignmentMethods = 0;
    bool firmwareUpgrade = false;
    std::uint32_t physicalPins = 0;
    std::map<std::uint32_t, std::uint32_t> pins; // id -> physical pin
    std::vector<std::vector<std::uint32_t>> geographic;
    std::uint32_t maxNmea = 0;
    std::vector<std::string> nmea; // "type:sources:talker"
    bool nmeaInput = false;

    explicit Features(Xdr in)
    {
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            dataClasses.push_back(in.readUint());
            for (std::uint32_t rates = in.readUint(); rates > 0; --rates, ++sampleRates)
            {
                in.readUint();
                in.readUint();
            }
            EXPECT_FALSE(readList(in).empty());
        }
        commands = readList(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            const std::uint32_t id = in.readUint();
            const std::uint32_t target = in.readUint();
            receivers.push_back(std::to_string(id) + ":" + std::to_string(target) + ":" + in.readString());
        }
        readList(in);
        aidingSummary = readList(in);
        readList(in);
        headingUpdateCount = in.readUint();
        for (std::uint32_t n = 0; n < 3 * headingUpdateCount; ++n)
            in.readBool();
        alignmentMethods = in.readUint();
        for (int flag = 0; flag < 7; ++flag)
            in.readBool();
        for (int list = 0; list < 3; ++list)
            readList(in);
        firmwareUpgrade = in.readBool();
        const std::uint32_t pinCount = in.readUint();
        if (pinCount > 0)
            physicalPins = in.readUint();
        for (std::uint32_t n = 0; n < pinCount; ++n)
        {
            const std::uint32_t id = in.readUint();
            pins[id] = in.readUint();
            for (std::uint32_t features = in.readUint(); features > 0; --features)
            {
                in.readUint();
                for (std::uint32_t behaviors = in.readUint(); behaviors > 0; --behaviors)
                {
                    in.readUint();
                    readList(in);
                }
            }
        }
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            in.readUint();
            in.readUint();
        }
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            in.readUint();
            for (std::uint32_t ranges = in.readUint(); ranges > 0; --ranges)
            {
                in.readUint();
                in.readFloat();
            }
        }
        for (int list = 0; list < 3; ++list)
            geographic.push_back(readList(in));
        in.readBool();
        readList(in);
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            in.readUint();
            readList(in);
        }
        maxNmea = in.readUint();
        for (std::uint32_t n = in.readUint(); n > 0; --n)
        {
            std::string row = std::to_string(in.readUint()) + ":";
            for (const std::uint32_t source : readList(in))
                row += std::to_string(source) + ",";
            nmea.push_back(row + (in.readBool() ? ":talker" : ":-"));
        }
        nmeaInput = in.readBool();
        in.readUint();
        in.readEnd();
    }
};

std::string modelText(std::uint32_t value)
{
    return vexa::formatModelNumber(value);
}

struct ModelRow
{
    std::string model;
    std::uint32_t physicalPins; // 0: no GPIO pins
    std::map<std::uint32_t, std::uint32_t> pins;
    std::vector<std::uint32_t> aidingSummaryStart;
    bool nmeaInput;
};

TEST_F(InertialRouteTest, FeaturesFollowTheModelRules)
{
    const std::vector<std::uint32_t> insSummary{1, 3, 4, 5};
    const std::vector<std::uint32_t> otherSummary{1, 2, 3, 4, 5, 6};
    const ModelRow rows[] = {
        {"model_opx_ey7", 9, {{1, 7}, {2, 9}, {3, 7}, {4, 9}}, otherSummary, false},
        {"model_opx_jp7_ins", 9, {{1, 7}, {2, 9}}, insSummary, true},
        {"model_opx_pw7_ins", 10, {{1, 7}, {2, 9}, {3, 6}, {4, 10}}, insSummary, true},
        {"model_opx_pw7_gnss_ins", 10, {{1, 7}, {2, 9}, {3, 6}, {4, 10}}, otherSummary, false},
        {"", 0, {}, otherSummary, false},
    };
    for (const ModelRow& row : rows)
    {
        SCOPED_TRACE(row.model.empty() ? "unknown model" : row.model);
        const std::string name = "features-" + (row.model.empty() ? std::string("unknown") : row.model);
        Device device = connect(name, row.model.empty() ? std::vector<std::string>{"--model-number", "9990-0001"}
                                                        : std::vector<std::string>{"--model", row.model});
        const Features features(callXdr(*device.sensor, "GET", "features"));
        EXPECT_FALSE(features.dataClasses.empty());
        EXPECT_GT(features.sampleRates, 0u);
        EXPECT_EQ(features.receivers.size(), 2u);
        EXPECT_EQ(features.physicalPins, row.physicalPins);
        EXPECT_EQ(features.pins, row.pins);
        EXPECT_EQ(std::vector<std::uint32_t>(features.aidingSummary.begin(),
                                             features.aidingSummary.begin() + row.aidingSummaryStart.size()),
                  row.aidingSummaryStart);
        for (std::size_t at = row.aidingSummaryStart.size(); at < features.aidingSummary.size(); ++at)
            EXPECT_GE(features.aidingSummary[at], 0x20u);
        EXPECT_EQ(features.nmeaInput, row.nmeaInput);
        EXPECT_EQ(features.geographic[0], features.geographic[1]);
        EXPECT_EQ(features.geographic[0], features.geographic[2]);
        EXPECT_EQ(features.maxNmea, 40u);
        ASSERT_EQ(features.nmea.size(), 9u);
        const std::string types[] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:", "129:", "130:"};
        for (std::size_t at = 0; at < 9; ++at)
        {
            EXPECT_TRUE(features.nmea[at].starts_with(types[at])) << features.nmea[at];
            const bool talker = at != 2 && at != 7 && at != 8;
            EXPECT_TRUE(features.nmea[at].ends_with(talker ? ":talker" : ":-")) << features.nmea[at];
        }
        // A model the upgrade tables do not know cannot be upgraded.
        EXPECT_EQ(features.firmwareUpgrade, !row.model.empty());
    }
}

TEST_F(InertialRouteTest, FeaturesOfDevicesLackingCommands)
{
    // Without heading-update control the single option has no source: an empty list.
    Device plain = connect("features-lacking",
                           {"--model", "model_opx_pw7_ins", "--without", "0x0D18,0x0D52", "--nack", "0x0E01:3"});
    const Features features(callXdr(*plain.sensor, "GET", "features"));
    EXPECT_EQ(features.headingUpdateCount, 0u);
    EXPECT_EQ(features.alignmentMethods, 0u);
    EXPECT_TRUE(features.receivers.empty());
    EXPECT_EQ(features.physicalPins, 10u);

    Device full = connect("features-full", {"--model", "model_opx_pw7_ins"});
    const Features fullFeatures(callXdr(*full.sensor, "GET", "features"));
    EXPECT_GT(fullFeatures.headingUpdateCount, 1u);
    EXPECT_NE(fullFeatures.alignmentMethods, 0u);
    // Only the receivers item differs from the full device's: the rest of the reply is unchanged.
    EXPECT_EQ(features.nmea, fullFeatures.nmea);
    EXPECT_EQ(features.pins, fullFeatures.pins);
}

TEST_F(InertialRouteTest, TheSpecialCustomModelCannotBeUpgraded)
{
    Device device = connect("features-custom", {"--model-number", modelText(vexa::GyxModels::specialCustomModel)});
    EXPECT_FALSE(Features(callXdr(*device.sensor, "GET", "features")).firmwareUpgrade);
}

TEST_F(InertialRouteTest, FeaturesRoutesAnswerGetOnly)
{
    Device device = connect("features-methods");
    for (const char* path : {"features", "eventFeatures"})
        EXPECT_TRUE(errorOf(*device.sensor, "POST", path).starts_with("405-001")) << path;
    device.sensor->disconnect(true);
    for (const char* path : {"features", "eventFeatures"})
        EXPECT_TRUE(errorOf(*device.sensor, "GET", path).starts_with("503-001")) << path;
}

// "eventFeatures" read as the page reads it: support words low byte (type) then high byte (instances).
struct EventFeatures
{
    std::uint32_t maxTriggers = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> triggers;
    std::uint32_t maxActions = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> actions;
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> data;

    explicit EventFeatures(Xdr in)
    {
        maxTriggers = in.readUint();
        for (std::uint32_t n = in.readUint(); n > 0; --n)
            triggers.emplace_back(in.readUint(), in.readUint());
        maxActions = in.readUint();
        for (std::uint32_t n = in.readUint(); n > 0; --n)
            actions.emplace_back(in.readUint(), in.readUint());
        for (std::uint32_t classes = in.readUint(); classes > 0; --classes)
        {
            auto& fields = data[in.readUint()];
            for (std::uint32_t n = in.readUint(); n > 0; --n)
            {
                auto& qualifiers = fields[in.readUint()];
                for (std::uint32_t q = in.readUint(); q > 0; --q)
                    qualifiers.emplace_back(in.readUint(), in.readUint());
            }
        }
        in.readEnd();
    }
};

TEST_F(InertialRouteTest, EventFeaturesOfTriggersActionsAndDataSources)
{
    Device device = connect("events", {"--model", "model_opx_pw7_ins"});
    const EventFeatures features(callXdr(*device.sensor, "GET", "eventFeatures"));
    EXPECT_GT(features.maxTriggers, 0u);
    ASSERT_FALSE(features.triggers.empty());
    EXPECT_GT(features.maxActions, 0u);
    ASSERT_FALSE(features.actions.empty());
    // Types are small codes, instance counts at most the maximum: the bytes are not swapped.
    for (const auto& [type, instances] : features.triggers)
    {
        EXPECT_LE(type, 8u);
        EXPECT_LE(instances, features.maxTriggers);
    }
    ASSERT_FALSE(features.data.empty());
    bool someUnit = false;
    for (const auto& [dataClass, fields] : features.data)
        for (const auto& [field, qualifiers] : fields)
        {
            EXPECT_EQ(field >> 8, dataClass);
            EXPECT_FALSE(qualifiers.empty());
            for (const auto& [qualifier, unit] : qualifiers)
                someUnit = someUnit || unit != 0;
        }
    EXPECT_TRUE(someUnit);

    Device lacking =
        connect("events-lacking", {"--model", "model_opx_pw7_ins", "--without", "0x0C2E", "--nack", "0x0C2A:3"});
    const EventFeatures none(callXdr(*lacking.sensor, "GET", "eventFeatures"));
    EXPECT_EQ(none.maxTriggers, 0u);
    EXPECT_TRUE(none.triggers.empty());
    EXPECT_EQ(none.maxActions, 0u);
    EXPECT_TRUE(none.actions.empty());
    EXPECT_TRUE(none.data.empty());
}

} // namespace
