/*
 * Checks the constants, route patterns and inertial model tables that the backend has ready at
 * start. The pattern tests run from tables: a row gives a regex, a text and the groups a
 * whole-text match must capture, and one helper turns the match into a list of strings, so a
 * single comparison covers both refusal and capture. The model test changes custom base models
 * that the whole process shares, so its steps depend on their order.
 */
#include "Backend/StartupTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quennix;

namespace
{

// The groups of a whole-text match, or {"no match"}.
std::vector<std::string> groups(const std::regex& regex, const std::string& text)
{
    std::smatch match;
    // The whole text must match; a pattern that fits only a part of it counts as no match.
    if (!std::regex_match(text, match, regex))
        return {"no match"};
    std::vector<std::string> found;
    // Group 0 is the whole text and is skipped. A group that took no part becomes "-", which keeps
    // it apart from one that matched empty text.
    for (std::size_t i = 1; i < match.size(); ++i)
        found.push_back(match[i].matched ? match[i].str() : "-");
    return found;
}

using Groups = std::vector<std::string>;
const Groups none{"no match"};

struct Case
{
    const std::regex& regex;
    const char* text;
    Groups expected;
};

} // namespace

TEST(StartupTables, OriginAndStartUrl)
{
    EXPECT_EQ(origin, std::string(scheme) + std::string(serviceHost));
    EXPECT_EQ(startUrl, std::string(origin) + "/Quennix/index.html");
    EXPECT_EQ(groups(apiPathRegex(), "/Quennix/devices/local/init"), Groups{"devices/local/init"});
    // The prefix alone is still an API path with an empty rest, which is not the same as no match.
    EXPECT_EQ(groups(apiPathRegex(), "/Quennix/"), Groups{""});
    EXPECT_EQ(groups(apiPathRegex(), "/Other/x"), none);
}

TEST(StartupTables, DelegationPatterns)
{
    // Where a route nests, the last group is the rest for the next pattern:
    // "sensors/12345/channels/ch1/x" gives "12345" and "channels/ch1/x", and the latter has the
    // form the channel pattern takes.
    const Case cases[] = {
        {devicePathRegex(), "devices/base-1234/config", {"base-1234/config", "config"}},
        {devicePathRegex(), "devices/local/sensors/x/y", {"local/sensors/x/y", "sensors/x/y"}},
        {devicePathRegex(), "devices/abc", none},
        {devicePathRegex(), "devices/a b/x", none},
        {baseStationPathRegex(), "basestations/base-1.2_3/node/7", {"base-1.2_3", "node/7"}},
        {baseStationPathRegex(), "basestations/a b/x", none},
        {sensorPathRegex(), "sensors/12345/channels/ch1/x", {"12345", "channels/ch1/x"}},
        {sensorPathRegex(), "sensors//x", none},
        {channelPathRegex(), "channels/ch1/streams/timeseries/x", {"ch1", "streams/timeseries/x"}},
        {channelPathRegex(), "channels/c h/x", none},
        {streamPathRegex(), "streams/timeseries/partitions/x", {"timeseries", "partitions/x"}},
        {streamPathRegex(), "streams/a/b/c", {"a", "b/c"}},
        {levelPathRegex(), "data/L3/points", {"3", "points"}},
        {levelPathRegex(), "data/Lx/points", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groups(c.regex, c.text), c.expected) << c.text;
}

TEST(StartupTables, PartitionPatterns)
{
    // The unit is captured as a whole and again in the slot of its own kind, with "-" in the other
    // slots. Case matters and differs by pattern: the matrix takes "event" and refuses "Event",
    // the time series the reverse.
    const Case cases[] = {
        {histogramPartitionRegex(), "partitions/100-hertz-20-0.000000e+0-5.000000e+1/x",
         none}, // a plus sign in the exponent is not accepted
        {histogramPartitionRegex(),
         "partitions/100-hertz-20-1.5e-3-50/data/L1/x",
         {"100", "hertz", "hertz", "-", "20", "1.5e-3", "50", "data/L1/x"}},
        {histogramPartitionRegex(),
         "partitions/5-seconds-8-0-2.5e10/x",
         {"5", "seconds", "-", "seconds", "8", "0", "2.5e10", "x"}},
        {histogramPartitionRegex(), "partitions/4-decimation-8-0-1/x", none},
        {matrixPartitionRegex(), "partitions/100-hertz/3x3/x", {"100", "hertz", "hertz", "-", "-", "-", "3", "3", "x"}},
        {matrixPartitionRegex(), "partitions/0-event/2x4/x", {"0", "event", "-", "-", "-", "event", "2", "4", "x"}},
        {matrixPartitionRegex(), "partitions/0-Event/2x4/x", none},
        {timeSeriesPartitionRegex(),
         "partitions/l-100-hertz/data/L2/x",
         {"l-", "100", "hertz", "hertz", "-", "-", "-", "data/L2/x"}},
        {timeSeriesPartitionRegex(),
         "partitions/4-decimation/x",
         {"-", "4", "decimation", "-", "-", "decimation", "-", "x"}},
        {timeSeriesPartitionRegex(), "partitions/0-Event/x", {"-", "0", "Event", "-", "-", "-", "Event", "x"}},
        {timeSeriesPartitionRegex(), "partitions/0-event/x", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groups(c.regex, c.text), c.expected) << c.text;
}

TEST(StartupTables, InertialModelTables)
{
    // Equal addresses show that both names mean one table, not two equal copies.
    EXPECT_EQ(&CustomModelBase, &vexa::GyxModel::defaultCustomBaseModels);
    EXPECT_EQ(CustomModelBase.size(), vexa::GyxModels::customRows.size());
    EXPECT_EQ(defaultGyxModel.str(), vexa::formatModelNumber(0));
    EXPECT_EQ(defaultGyxModel.value(), 0u);
    EXPECT_EQ(defaultGyxModel.deviceType(), vexa::GyxModel::unknownDevice);

    const vexa::GyxModel custom = vexa::GyxModel::fromValue(vexa::GyxModels::specialCustomModel);
    // With an empty table the custom model is its own base, so the base found further down can
    // only come from installCustomModels().
    vexa::GyxModel::installCustomBaseModels({});
    EXPECT_EQ(custom.baseModel(), custom);
    EXPECT_TRUE(installCustomModels());
    EXPECT_EQ(custom.baseModel(), vexa::GyxModel::model_opx_pw5_10);
    EXPECT_EQ(vexa::GyxModel::customBaseModels(), CustomModelBase);
}
