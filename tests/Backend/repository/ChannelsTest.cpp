// Sensors and their channels on a wireless node of the repository: folders, the channel intake (stream
// kind, units, derived and damage channels), the sensor-list records, loading, and the routes below a
// sensor.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/repository/Sensor.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/storage/ValueFormat.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/ChannelMask.h"
#include "vexa/wireless/WirelessDataPoint.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::testing;

namespace
{

const vexa::Timestamp start(1'700'000'000'000'000'000ull, vexa::Timestamp::EPOCH_UNIX);

vexa::Timestamp at(int point)
{
    return vexa::Timestamp(start.nanoseconds(vexa::Timestamp::EPOCH_UNIX) + point * 100'000'000ull,
                           vexa::Timestamp::EPOCH_UNIX);
}

vexa::DataPoint floatPoint(float value, vexa::ChannelProperties properties = {})
{
    return vexa::DataPoint(vexa::valueType_float, value, std::move(properties));
}

// The properties of a value derived from the channels of `mask` by `derivation`.
vexa::ChannelProperties derived(std::uint16_t mask, std::optional<std::uint8_t> derivation)
{
    vexa::ChannelProperties properties{{vexa::channelPropertyId_sourceChannels, vexa::Value(vexa::ChannelMask(mask))}};
    if (derivation)
        properties.emplace(vexa::channelPropertyId_derivedAlgorithm, vexa::Value(*derivation));
    return properties;
}

class ChannelsTest : public WirelessNodeTest
{
protected:
    void feed(const std::string& channel, const vexa::DataPoint& point, int index = 0)
    {
        node->ensureChannel(channel)->addDataPoint(at(index), SampleRate(SampleRate::hertz, 10), point,
                                                   ValueFormat::float32, true);
    }

    // Each stream of the node: channel, type, the channel its source belongs to, and the unit it started with.
    static std::string streams()
    {
        return query("SELECT channels.name, streams.type, (SELECT channels.name FROM streams AS source JOIN channels "
                     "ON source.channel_id = channels.channel_id WHERE source.stream_id = streams.derivedFrom), "
                     "(SELECT group_concat(units.type || ':' || IFNULL(units.stored, '-') || ':' || "
                     "IFNULL(units.slope, '-'), ';') FROM units WHERE units.stream_id = streams.stream_id AND "
                     "units.timestamp = 0) FROM "
                     "streams JOIN channels USING (channel_id) ORDER BY channels.name, streams.type;");
    }
};

} // namespace

TEST_F(ChannelsTest, SensorsAndChannelsHaveFoldersOfTheirNames)
{
    const std::shared_ptr<Channel> channel = node->ensureChannel("ch1");
    EXPECT_EQ(node->folder(), folder / "sensors" / "4321");
    EXPECT_EQ(channel->folder(), folder / "sensors" / "4321" / "channels" / "ch1");
    EXPECT_TRUE(fs::is_directory(channel->folder()));
    EXPECT_EQ(query("SELECT name, sensor_id = " + std::to_string(node->id()) + " FROM channels;"), "ch1,1");
    EXPECT_EQ(activity()[Activity::newChannels], std::vector<std::string>{"4321,ch1,,"});

    // The same name again is the same channel; adding another object of that name is refused.
    EXPECT_EQ(node->ensureChannel("ch1"), channel);
    try
    {
        node->addChannel(std::make_shared<Channel>(99, "ch1", node));
        ADD_FAILURE() << "no error";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "Channel already exists.");
    }
    EXPECT_EQ(node->findChannel("ch1"), channel);

    // A name that would address another folder is refused before anything is written.
    for (const char* name : {"", ".", "..", "x/y"})
        EXPECT_THROW(repo().newChannel(name, node), std::invalid_argument) << name;
    EXPECT_EQ(query("SELECT COUNT(*) FROM channels;"), "1");
}

TEST_F(ChannelsTest, TheValueTypePicksTheStream)
{
    feed("ch1", floatPoint(1.0f), 0);
    feed("ch1", floatPoint(2.0f), 1);
    feed("ch2", vexa::DataPoint(vexa::valueType_uint32, std::uint32_t{7}), 0);
    feed("ch3", vexa::DataPoint(vexa::valueType_ChannelMask, vexa::ChannelMask(3)), 0);
    feed("ch4", vexa::DataPoint(vexa::valueType_string, std::string("text")), 0);
    // One time series per channel of numbers, with a pending linear unit; the second point reused it.
    EXPECT_EQ(streams(), "ch1,0,NULL,2:-:-|ch2,0,NULL,2:-:-");
    const Activity seen = activity();
    std::vector<std::string> active = seen[Activity::activeChannels];
    std::sort(active.begin(), active.end());
    // Dropped points still count as activity.
    EXPECT_EQ(active, (std::vector<std::string>{"4321,ch1", "4321,ch2", "4321,ch3", "4321,ch4"}));
    std::vector<std::string> newStreams = seen[Activity::newStreams];
    std::sort(newStreams.begin(), newStreams.end());
    EXPECT_EQ(newStreams, (std::vector<std::string>{"4321,ch1,timeseries", "4321,ch2,timeseries"}));
    EXPECT_EQ(node->findChannel("ch1")->findStream(Stream::timeseries)->endTime(), at(1));
}

TEST_F(ChannelsTest, DerivedValuesGetTheirUnitOrTheirSourcesStream)
{
    struct Case
    {
        const char* channel;
        vexa::ChannelProperties properties;
        const char* stream;
    };
    const Case cases[] = {
        {"ch5", derived(0x3, vexa::WirelessTypes::derivedCategory_velocity), "ch5,0,NULL,4:95:1.0"},
        {"ch6", derived(0x3, vexa::WirelessTypes::derivedCategory_crestFactor), "ch6,0,NULL,4:94:1.0"},
        {"ch7", derived(0x3, 5), "ch7,0,NULL,4:103:1.0"},
        {"ch8", derived(0x3, 9), "ch8,0,NULL,2:-:-"},
        {"ch9", derived(0x0, vexa::WirelessTypes::derivedCategory_crestFactor), "ch9,0,NULL,2:-:-"},
        {"cha", derived(0x3, std::nullopt), "cha,0,NULL,2:-:-"},
        // Channels 1 and 3: derived from ch3's stream, which is made for it.
        {"rms", derived(0x5, vexa::WirelessTypes::derivedCategory_rms), "rms,0,ch3,5:-:-"},
        {"p2p", derived(0x5, vexa::WirelessTypes::derivedCategory_peakToPeak), "p2p,0,ch3,5:-:-"},
        {"mean", derived(0x1, vexa::WirelessTypes::derivedCategory_mean), "mean,0,ch1,5:-:-"},
    };
    std::string expected;
    std::map<std::string, std::string> byChannel{{"ch1", "ch1,0,NULL,2:-:-"}, {"ch3", "ch3,0,NULL,2:-:-"}};
    for (const Case& point : cases)
    {
        feed(point.channel, floatPoint(1.0f, point.properties));
        byChannel[point.channel] = point.stream;
    }
    for (const auto& [name, stream] : byChannel)
        expected += (expected.empty() ? "" : "|") + stream;
    EXPECT_EQ(streams(), expected);
    // The derived streams carry the unit of their source.
    const auto rms =
        std::dynamic_pointer_cast<TimeseriesStream>(node->findChannel("rms")->findStream(Stream::timeseries));
    ASSERT_TRUE(rms);
    EXPECT_EQ(rms->currentUnit()->type(), Unit::derived);
}

TEST_F(ChannelsTest, AChannelPropertyThatCannotBeReadGivesAPlainStream)
{
    // Property 1 holds a float where a channel mask belongs: logged, and the value is still stored.
    feed("ch1", floatPoint(1.0f, {{vexa::channelPropertyId_sourceChannels, vexa::Value(2.0f)},
                                  {vexa::channelPropertyId_derivedAlgorithm, vexa::Value(std::uint8_t{2})}}));
    EXPECT_EQ(streams(), "ch1,0,NULL,2:-:-");
    // A value derived from its own channel has no other source: a plain stream too.
    feed("ch2", floatPoint(1.0f, derived(0x2, vexa::WirelessTypes::derivedCategory_rms)));
    EXPECT_EQ(streams(), "ch1,0,NULL,2:-:-|ch2,0,NULL,2:-:-");
}

TEST_F(ChannelsTest, StructuralHealthFeedsTheDamageChannel)
{
    vexa::StructuralHealth health;
    health.angle = 90.0f;
    health.counter = 3;
    health.damage = 0.25f;
    feed("ch1", vexa::DataPoint(vexa::valueType_StructuralHealth, health), 0);
    health.damage = 0.5f;
    feed("ch1", vexa::DataPoint(vexa::valueType_StructuralHealth, health), 1);

    const std::shared_ptr<Channel> damage = node->findChannel("damage_ch1");
    ASSERT_TRUE(damage);
    EXPECT_TRUE(fs::is_directory(folder / "sensors" / "4321" / "channels" / "damage_ch1"));
    EXPECT_EQ(query("SELECT name FROM channels ORDER BY name;"), "ch1|damage_ch1");
    // The histograms have their stream (without units); the damage figures theirs, one float per point.
    EXPECT_EQ(streams(), "ch1,1,NULL,NULL|damage_ch1,0,NULL,2:-:-");
    EXPECT_EQ(damage->findStream(Stream::timeseries)->endTime(), at(1));
    std::vector<std::string> channels = activity()[Activity::newChannels];
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<std::string>{"4321,ch1,,", "4321,damage_ch1,,"}));
}

TEST_F(ChannelsTest, TheSensorListRecordsNameEveryChannelAndStream)
{
    feed("ch1", floatPoint(1.0f));
    node->ensureChannel("ch2");
    Xdr written;
    node->writeXdr(written);
    Xdr record = readBack(written);
    EXPECT_EQ(record.readString(), "4321");
    for (int text = 0; text < 3; ++text)
        EXPECT_EQ(record.readString(), "");
    // A wireless node's communication protocol.
    EXPECT_EQ(record.readUint(), 1u);
    ASSERT_EQ(record.readUint(), 2u);
    EXPECT_EQ(record.readString(), "ch1");
    EXPECT_EQ(record.readString(), "");
    EXPECT_EQ(record.readString(), "");
    ASSERT_EQ(record.readUint(), 1u);
    EXPECT_EQ(record.readString(), "timeseries");

    // A NULL protocol is written as 0.
    execute("UPDATE sensors SET communicationProtocol = NULL;");
    Xdr rewritten;
    node->writeXdr(rewritten);
    Xdr again = readBack(rewritten);
    for (int text = 0; text < 4; ++text)
        again.readString();
    EXPECT_EQ(again.readUint(), 0u);
}

TEST_F(ChannelsTest, TheSensorsOwnPathReadsAndWritesItsTexts)
{
    const std::string path = "devices/local/sensors/4321/";
    execute("UPDATE sensors SET typeStr = 'Vibration', descriptionStr = 'north pier';");
    Xdr info = call("GET", path);
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readString(), "Vibration");
    EXPECT_EQ(info.readString(), "");
    EXPECT_EQ(info.readString(), "north pier");
    EXPECT_TRUE(info.empty());

    Xdr update;
    update.writeUint(7);
    for (const char* text : {"Strain", "Pier 4", "south side"})
        update.writeString(text);
    call("POST", path, update);
    EXPECT_EQ(query("SELECT typeStr, labelStr, descriptionStr FROM sensors;"), "Strain,Pier 4,south side");
    EXPECT_EQ(errorOf("PUT", path, update), "405-001 Method (PUT) Not Allowed.");

    execute("UPDATE sensors SET vexaInfoValid = 1;");
    node->resetDbCache();
    EXPECT_EQ(query("SELECT vexaInfoValid, typeStr, labelStr FROM sensors;"), "0,Strain,Pier 4");
}

TEST_F(ChannelsTest, PathsBelowASensorReachTheStreamsOfItsChannels)
{
    feed("ch1", floatPoint(1.0f));
    const std::string sensor = "devices/local/sensors/4321/";
    struct Case
    {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"channels/ch1/streams/timeseries/partitions/", "no error"},
        {"channels/ch9/streams/timeseries/partitions/", "404-002 A Channel name was used that doesn't exist."},
        {"channels/ch1/streams/timeseries/nothing", "404-003 Specified Channel does not have any time-series streams."},
        {"channels/ch1/streams/matrix/partitions/", "404-003 Specified Channel does not have any time-series streams."},
        {"channels/ch1/streams/bogus/partitions/", "500-001 Unknown Error Occurred: undefined channel type."},
        {"channels/ch1/stream/timeseries/partitions/", "404-002 A Channel name was used that doesn't exist."},
        // Not found at all: the request hook answers these 500-003.
        {"channels/ch1", "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: channels/ch1."},
        {"other", "500-001 Unknown Error Occurred: No ApiFunc corresponding to URI path: other."},
    };
    for (const Case& route : cases)
        EXPECT_EQ(errorOf("GET", sensor + route.path), route.error) << route.path;

    // Below the channel itself: a missing stream kind answers with the time-series text.
    const std::shared_ptr<Channel> channel = node->findChannel("ch1");
    for (const char* kind : {"matrix", "histogram"})
    {
        client::PlainRequest request("GET", "https://host/Quennix/x");
        ApiCallHandler::ResponseBody reply;
        try
        {
            channel->findRoute(std::string("streams/") + kind + "/partitions/", "")(request, reply);
            ADD_FAILURE() << kind;
        }
        catch (const ApiCallHandler::Error& error)
        {
            EXPECT_EQ(error.errorCode(), "404-003");
            EXPECT_STREQ(error.what(), "Specified Channel does not have any time-series streams.");
        }
    }
    EXPECT_THROW(channel->findRoute("stream/timeseries/partitions/", ""), std::out_of_range);
    EXPECT_THROW(channel->findRoute("streams/timeseries", ""), std::out_of_range);
    EXPECT_THROW(channel->findRoute("streams/bogus/x", ""), std::runtime_error);
}

TEST_F(ChannelsTest, StoredChannelsLoadTheStreamsThisProgramStores)
{
    feed("ch1", floatPoint(1.0f));
    const std::string channelId = query("SELECT channel_id FROM channels WHERE name = 'ch1';");
    // A matrix stream and one of a type no program writes, beside the time series.
    execute("INSERT INTO streams (channel_id, type) VALUES (" + channelId + ", 2), (" + channelId + ", 7);");
    restart();
    const std::shared_ptr<WirelessSensor> loaded = repo().findWirelessSensor("4321");
    ASSERT_NE(loaded, node);
    const std::shared_ptr<Channel> channel = loaded->findChannel("ch1");
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->findStream(Stream::timeseries));
    EXPECT_FALSE(channel->findStream(7));
    EXPECT_EQ(channel->findStream(Stream::timeseries)->endTime(), at(0));
    // New points go on in the loaded stream.
    loaded->ensureChannel("ch1")->addDataPoint(at(5), SampleRate(SampleRate::hertz, 10), floatPoint(3.0f),
                                               ValueFormat::float32, true);
    EXPECT_EQ(channel->findStream(Stream::timeseries)->endTime(), at(5));
    EXPECT_EQ(query("SELECT COUNT(*) FROM streams WHERE type = 0;"), "1");
}

TEST_F(ChannelsTest, ADatabaseThatFailsEndsTheProgramNamingTheStep)
{
    struct Case
    {
        const char* table;
        std::function<void()> step;
        const char* message;
    };
    // The repository runs threads by now, and a forked child can inherit a lock one of them held: each case
    // runs in a fresh process of its own, on a repository of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"units", [this] { feed("ch1", floatPoint(1.0f)); }, "Failed database operation: "},
        {"channels", [this] { node->ensureChannel("ch2"); },
         "Quennix Error: Database Failure in DeviceRepo::newChannel : "},
        {"sensors", [] { repo().newWirelessSensor(9, 0, "local"); },
         "Quennix Error: Database Failure in DeviceRepo::newWirelessSensor : "},
    };
    for (const Case& failing : cases)
        EXPECT_EXIT(
            {
                execute(std::string("DROP TABLE ") + failing.table + ";");
                failing.step();
            },
            ::testing::ExitedWithCode(1), failing.message)
            << failing.table;
}
