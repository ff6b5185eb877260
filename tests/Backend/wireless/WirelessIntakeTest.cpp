// A wireless node's data intake: its sweeps' points in channels by name, the two signal-strength
// channels, the low-battery condition, points no channel takes, the units of a downloaded session; and
// nothing lost at the fastest protocol's full rate through a connected base station, counted in a CSV export.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/support/CsvExportTesting.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"
#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

constexpr std::uint64_t second = 1'000'000'000;

class WirelessIntakeTest : public DevicesTest
{
protected:
    static std::shared_ptr<WirelessSensor> node(std::uint32_t address)
    {
        bool created = false;
        return repo().wirelessSensorFor(address, 0, "local", created);
    }

    // The channel names of the sensor, joined by ",".
    static std::string channelsOf(WirelessSensor& sensor)
    {
        std::string names;
        for (const std::shared_ptr<Channel>& channel : sensor.channelList())
            names += (names.empty() ? "" : ",") + channel->name();
        return names;
    }

    // The formats of the time-series partitions of a channel of the sensor, joined by ",".
    static std::string formatsOf(WirelessSensor& sensor, const std::string& channel)
    {
        return query("SELECT partitions.format FROM partitions JOIN streams ON partitions.stream_id = "
                     "streams.stream_id JOIN channels ON streams.channel_id = channels.channel_id WHERE "
                     "channels.sensor_id = " +
                     std::to_string(sensor.id()) + " AND channels.name = '" + channel +
                     "' ORDER BY partitions.format;");
    }
};

vexa::DataSweep sweepOf(std::vector<vexa::WirelessDataPoint> points, std::int16_t nodeRssi, std::int16_t baseRssi,
                        std::uint64_t nanoseconds)
{
    vexa::DataSweep sweep;
    sweep.nodeAddress(1);
    sweep.samplingType(vexa::DataSweep::samplingType_sync);
    sweep.timestamp(vexa::Timestamp(nanoseconds, vexa::Timestamp::EPOCH_UNIX));
    sweep.sampleRate(vexa::SampleRate(vexa::SampleRate::rateType_hertz, 32));
    sweep.nodeRssi(nodeRssi);
    sweep.baseRssi(baseRssi);
    sweep.data(std::move(points));
    return sweep;
}

vexa::WirelessDataPoint floatPoint(std::uint8_t channel, float value)
{
    return vexa::WirelessDataPoint(static_cast<vexa::WirelessChannel::ChannelId>(channel), channel,
                                   vexa::valueType_float, std::any(value));
}

} // namespace

TEST_F(WirelessIntakeTest, SignalStrengthChannelsByBaseStation)
{
    struct Case
    {
        const char* what;
        std::int16_t nodeRssi;
        std::int16_t baseRssi;
        const char* baseStation;
        const char* channels; // the node's channels after this sweep
    };
    const Case cases[] = {
        {"neither measured", 999, 999, "baseA", "ch1"},
        {"only the node's", -40, 999, "baseA", "ch1,rssi_node"},
        {"both", -40, -55, "baseA", "ch1,rssi_baseA,rssi_node"},
        {"a second base station", -41, -56, "baseB", "ch1,rssi_baseA,rssi_baseB,rssi_node"},
        {"the first again", -42, -57, "baseA", "ch1,rssi_baseA,rssi_baseB,rssi_node"},
    };
    const std::shared_ptr<WirelessSensor> sensor = node(700);
    std::uint64_t time = 100 * second;
    for (const Case& c : cases)
    {
        sensor->addSweep(sweepOf({floatPoint(1, 1.5f)}, c.nodeRssi, c.baseRssi, time += second), c.baseStation, 15,
                         "local");
        EXPECT_EQ(channelsOf(*sensor), c.channels) << c.what;
    }
    // Each signal strength is stored as a signed 16-bit point at the sweep's time.
    const auto stream =
        std::dynamic_pointer_cast<TimeseriesStream>(sensor->findChannel("rssi_baseA")->findStream(Stream::timeseries));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->latestPoint().timestamp.nanoseconds(), time);
    EXPECT_EQ(stream->latestPoint().value, -57);
    EXPECT_EQ(formatsOf(*sensor, "rssi_node"), "1");
    // The link is recorded under base station and node.
    const Activity seen = activity();
    EXPECT_EQ(seen[Activity::activeSensors].size(), 2u);
}

TEST_F(WirelessIntakeTest, FormatsLowBatteryAndValuesNoChannelTakes)
{
    const std::shared_ptr<WirelessSensor> sensor = node(701);
    activity();
    const auto lowBattery = [](std::uint8_t flag)
    {
        return vexa::WirelessDataPoint(static_cast<vexa::WirelessChannel::ChannelId>(118), 0, vexa::valueType_uint8,
                                       std::any(flag));
    };
    const vexa::WirelessDataPoint doublePoint(static_cast<vexa::WirelessChannel::ChannelId>(2), 2,
                                              vexa::valueType_double, std::any(2.25));
    const vexa::WirelessDataPoint text(static_cast<vexa::WirelessChannel::ChannelId>(3), 3, vexa::valueType_string,
                                       std::any(std::string("no")));

    // A point no new channel takes is skipped; the points after it are still stored.
    sensor->addSweep(sweepOf({floatPoint(1, 1), text, doublePoint, lowBattery(1)}, 999, 999, 10 * second), "baseA", 15,
                     "local");
    EXPECT_EQ(channelsOf(*sensor), "ch1,ch2,diagnostic_lowBatteryFlag");
    EXPECT_EQ(activity()[Activity::lowBatterySensors],
              std::vector<std::string>{vexa::WirelessNode::nameFromAddress(701) + ",baseA,1,local"});
    // A double keeps its precision; a later float on the same channel is stored in the general format.
    sensor->addSweep(sweepOf({floatPoint(2, 3), lowBattery(0)}, 999, 999, 11 * second), "baseA", 15, "local");
    EXPECT_EQ(formatsOf(*sensor, "ch2"), "1|2");
    EXPECT_EQ(formatsOf(*sensor, "ch1"), "1");
    // The flag is stored as well, and a cleared flag ends the condition.
    EXPECT_EQ(sensor->findChannel("diagnostic_lowBatteryFlag")->findStream(Stream::timeseries)->endTime().nanoseconds(),
              11 * second);
    EXPECT_TRUE(activity()[Activity::lowBatterySensors].empty());

    for (int type = -1; type <= 18; ++type)
        EXPECT_EQ(WirelessSensor::acceptsNewChannelType(static_cast<vexa::ValueType>(type)),
                  (type >= 0 && type <= 7) || type == 13)
            << type;
}

TEST_F(WirelessIntakeTest, ASessionsUnitsReachChannelsAndStreamsThatDoNotExistYet)
{
    const std::shared_ptr<WirelessSensor> sensor = node(702);
    vexa::DatalogSweep sweep;
    sweep.timestamp = vexa::Timestamp(50 * second, vexa::Timestamp::EPOCH_UNIX);
    sweep.calibrated = false;
    sweep.data = {floatPoint(1, 1), floatPoint(2, 2)};
    vexa::DatalogDownloader::Calibrations calibrations;
    calibrations[2] = vexa::DatalogCalibration{1, 12, 2.5f, -1.0f};
    sensor->addDatalogSweep(sweep, calibrations);
    // Only the calibrated channel, before any of its points arrived.
    EXPECT_EQ(channelsOf(*sensor), "ch2");
    const std::string channelId = query(
        "SELECT channel_id FROM channels WHERE sensor_id = " + std::to_string(sensor->id()) + " AND name = 'ch2';");
    EXPECT_EQ(query("SELECT units.timestamp, units.type, units.stored, units.preferred, units.slope, units.offset, "
                    "units.logged FROM units JOIN streams ON units.stream_id = streams.stream_id WHERE "
                    "streams.channel_id = " +
                    channelId + " AND units.logged = 1;"),
              std::to_string(50 * second) + ",4,12,12,2.5,-1.0,1");
}

// A derived (math) value downloaded from a node's log is the node's own result in its unit, as the same value
// of a live math packet is: stored as calibrated, and its source channel's calibration is not put on it.
TEST_F(WirelessIntakeTest, DownloadedDerivedValuesKeepTheirOwnUnit)
{
    const std::shared_ptr<WirelessSensor> sensor = node(703);
    const auto unitsOf = [&](const std::string& channel)
    {
        return query("SELECT units.type, units.slope, units.offset FROM units JOIN streams ON units.stream_id = "
                     "streams.stream_id JOIN channels ON streams.channel_id = channels.channel_id WHERE "
                     "channels.sensor_id = " +
                     std::to_string(sensor->id()) + " AND channels.name = '" + channel + "' ORDER BY units.timestamp;");
    };
    // The session's calibration of channel 1: what its raw values get, never its derived ones.
    vexa::DatalogDownloader::Calibrations calibrations;
    calibrations[1] = vexa::DatalogCalibration{1, 12, 2.5f, -1.0f};
    const vexa::WirelessDataPoint derived(
        vexa::WirelessDataPacket::getMathChannelId(vexa::WirelessTypes::derivedCategory_rms, 1), 1,
        vexa::valueType_float, std::any(9.5f),
        vexa::ChannelProperties{
            {vexa::channelPropertyId_sourceChannels, vexa::Value(vexa::ChannelMask(0x0001))},
            {vexa::channelPropertyId_derivedAlgorithm,
             vexa::Value(static_cast<std::uint8_t>(vexa::WirelessTypes::derivedCategory_rms))}});
    struct Case
    {
        const char* name;
        vexa::WirelessDataPoint point;
        bool calibrated; // as the library marks the sweep
        std::string channel;
        std::string units;
    };
    const Case cases[] = {
        {"derived", derived, true, derived.channelName(), "5,NULL,NULL"},
        {"raw", floatPoint(1, 4), false, "ch1", "2,NULL,NULL|4,2.5,-1.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vexa::DatalogSweep sweep;
        sweep.timestamp = vexa::Timestamp(60 * second, vexa::Timestamp::EPOCH_UNIX);
        sweep.calibrated = c.calibrated;
        sweep.data = {c.point};
        sensor->addDataPoints(sweep.data, sweep.timestamp, SampleRate(SampleRate::hertz, 1, SampleRate::logged),
                              sweep.calibrated, "baseA", "local");
        sensor->addDatalogSweep(sweep, calibrations);
        EXPECT_EQ(unitsOf(c.channel), c.units);
    }
}

namespace
{

struct FullRate
{
    const char* rateCode;
    std::uint32_t hertz;
    unsigned dataSeconds;
    unsigned storedSeconds; // at least this much of each channel, without a gap
};

#if defined(__SANITIZE_THREAD__)
constexpr FullRate fullRate{"105", 256, 20, 12};
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr FullRate fullRate{"105", 256, 20, 12};
#else
constexpr FullRate fullRate{"103", 1024, 75, 60};
#endif
#else
constexpr FullRate fullRate{"103", 1024, 75, 60};
#endif

} // namespace

// Four nodes of four float channels at 1024 Hz (16,384 samples a second, the faster protocol's full
// rate) for 75 s, while requests bind the nodes to the base station: every stored channel runs without a
// gap to the simulator's last sweep. Under ThreadSanitizer the rate is lower.
TEST_F(WirelessIntakeTest, NothingIsLostAtTheFullRate)
{
    const std::uint32_t addresses[] = {801, 802, 803, 804};
    std::vector<std::string> args{"basestation", "--tcp", "0", "--data-seconds", std::to_string(fullRate.dataSeconds)};
    for (const std::uint32_t address : addresses)
    {
        args.insert(args.end(),
                    {"--node", std::to_string(address) + ":sync2:rate=" + fullRate.rateCode + ":mask=0x000F:type=2"});
        args.insert(args.end(), {"--node-model", std::to_string(address) + "=kestro200"});
    }
    DevsimProcess simulator(args);
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    device.timeout(5000);
    const std::string base =
        repo().newBaseStation(device.deviceName(), 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});

    // Requests bind the nodes to the base station meanwhile (each first one reads the node).
    std::atomic<bool> done{false};
    std::atomic<int> bindings{0};
    std::mutex errorLock;
    std::string lastError;
    std::vector<std::thread> requests;
    for (int thread = 0; thread < 2; ++thread)
        requests.emplace_back(
            [&, thread]
            {
                for (std::size_t turn = static_cast<std::size_t>(thread); !done; ++turn)
                {
                    const std::string name = vexa::WirelessNode::nameFromAddress(addresses[turn % 4]);
                    if (!repo().hasWirelessSensor(name))
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;
                    }
                    const std::string reply = bridgeErrorOf(
                        [&] {
                            call("GET", "devices/local/sensors/" + name + "/frequency?baseStation=" + base).readUint();
                        });
                    if (reply == "no error")
                        ++bindings;
                    else
                    {
                        std::lock_guard lock(errorLock);
                        lastError = reply;
                    }
                }
            });

    std::map<std::uint32_t, std::uint64_t> sent;
    const auto limit = std::chrono::seconds(fullRate.dataSeconds + 120);
    while (sent.size() < 4)
    {
        const std::string line = simulator.readLine(limit);
        ASSERT_EQ(line.rfind("sent ", 0), 0u) << line;
        unsigned address = 0;
        unsigned long long sweeps = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "sent %u %llu", &address, &sweeps), 2) << line;
        sent[address] = sweeps;
    }
    done = true;
    for (std::thread& thread : requests)
        thread.join();
    EXPECT_GT(bindings.load(), 0) << lastError;

    for (const std::uint32_t address : addresses)
    {
        ASSERT_GE(sent[address], std::uint64_t{fullRate.dataSeconds} * fullRate.hertz) << address;
        const std::uint64_t last = sent[address] - 1;
        const std::shared_ptr<WirelessSensor> sensor =
            repo().findWirelessSensor(vexa::WirelessNode::nameFromAddress(address));
        for (std::uint32_t c = 1; c <= 4; ++c)
        {
            const auto stream = std::dynamic_pointer_cast<TimeseriesStream>(
                sensor->findChannel("ch" + std::to_string(c))->findStream(Stream::timeseries));
            ASSERT_TRUE(stream) << address << " ch" << c;
            // The collect-data thread may still be storing what the simulator wrote last.
            ASSERT_TRUE(eventually([&] { return stream->latestPoint().value == c * 1000.0 + double(last); },
                                   std::chrono::seconds(120)))
                << address << " ch" << c;
        }
    }
    repo().removeBaseStation(base);
    // Counted as a user reads them back: one CSV export of each node's four channels.
    for (const std::uint32_t address : addresses)
    {
        const std::uint64_t last = sent[address] - 1;
        const std::string name = vexa::WirelessNode::nameFromAddress(address);
        repo().findWirelessSensor(name)->closeStreams();
        const std::string file = chosenPath(name + ".csv").string();
        ASSERT_EQ(exportCsv(file, {{name, "ch1"}, {name, "ch2"}, {name, "ch3"}, {name, "ch4"}}), 0) << address;
        const CountingCsv csv = readCountingCsv(fileText(file));
        EXPECT_EQ(csv.backwards, 0u) << address;
        ASSERT_EQ(csv.columns.size(), 4u) << csv.titles;
        for (std::uint32_t c = 1; c <= 4; ++c)
        {
            const CountingColumn& column = csv.columns[c - 1];
            EXPECT_EQ(column.title, name + ":ch" + std::to_string(c));
            EXPECT_EQ(column.gaps, 0u) << column.title;
            EXPECT_EQ(column.last, c * 1000.0 + double(last)) << column.title;
            // Each once: a sample stored twice would be a gap of 0.
            EXPECT_EQ(column.last - column.first + 1, double(column.values)) << column.title;
            EXPECT_GE(column.values, std::uint64_t{fullRate.storedSeconds} * fullRate.hertz) << column.title;
        }
    }
}
