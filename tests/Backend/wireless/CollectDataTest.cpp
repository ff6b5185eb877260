// A connected base station's collect-data thread and its pushes: nodes added from what the radio hears,
// their sweeps stored, RF sweeps, shunt-calibration readings and raw bytes for the page, and the
// "connection" route that takes the base station off line and back.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/PushRecorder.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

class CollectDataTest : public DevicesTest
{
protected:
    // The time-out is raised to 5000 before the device is asked for its name, the first exchange
    // here that needs an answer. newBaseStation returns the name under which the repository then
    // finds the station. The activity read in between is thrown away, so a test's own readings do
    // not begin with the events of the registration.
    std::shared_ptr<BaseStation> connectedTo(const DevsimProcess& simulator, std::int32_t managed = 0)
    {
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        device.timeout(5000);
        const std::string name = repo().newBaseStation(device.deviceName(), managed, device, "local",
                                                       TcpIpAddress{"127.0.0.1", simulator.port()});
        activity();
        return repo().findBaseStation(name);
    }
};

// The activity slot holding an activity of the type, or none.
void hold(BaseStation& baseStation, std::optional<Stateful::Type> type)
{
    // The slot is replaced under activityLock because a connected station's own thread may be
    // looking at it. No type puts a null pointer there, which leaves the slot empty.
    std::lock_guard lock(baseStation.activityLock);
    baseStation.activitySlot().replace(type ? std::make_unique<Stateful>(*type) : nullptr);
}

// Builds a sweep of two float channels, numbered 1 and 2, whose values equal their numbers. A
// frequency of 0 stands for a sweep that names no radio channel. The default time is one second
// after the Unix epoch, so sweeps built without a time share the same stamp.
vexa::DataSweep sweepOf(std::uint32_t node, vexa::DataSweep::SamplingType type, std::uint32_t frequency,
                        std::uint64_t nanoseconds = 1'000'000'000)
{
    vexa::DataSweep sweep;
    sweep.nodeAddress(node);
    sweep.samplingType(type);
    sweep.frequency(frequency);
    sweep.timestamp(vexa::Timestamp(nanoseconds, vexa::Timestamp::EPOCH_UNIX));
    sweep.sampleRate(vexa::SampleRate(vexa::SampleRate::rateType_hertz, 32));
    // The any must hold exactly a float to agree with valueType_float, since an any gives its
    // content back only as the type it was stored with; hence the cast from the integer channel.
    for (std::uint8_t channel = 1; channel <= 2; ++channel)
        sweep.data().emplace_back(channel, channel, vexa::valueType_float, std::any(float(channel)));
    return sweep;
}

// Reuses sweepOf for the header, then swaps its two float channels for a single value that carries
// the whole spectrum.
vexa::DataSweep rfSweepOf(const vexa::RfSweep& levels, std::uint64_t nanoseconds)
{
    vexa::DataSweep sweep = sweepOf(1, vexa::DataSweep::samplingType_rfSweep, 0, nanoseconds);
    sweep.data().clear();
    sweep.data().emplace_back(0, 0, vexa::valueType_RfSweep, std::any(levels));
    return sweep;
}

// Spreads the bins evenly over begin to end, both included, with levels rising by one from -90.
// For 100, 905 and 9 bins the second key is 100 + 805 * 1 / 8 = 200 and the last is 905. No bins
// give an empty spectrum.
vexa::RfSweep levelsFrom(std::uint32_t begin, std::uint32_t end, std::size_t bins)
{
    vexa::RfSweep levels;
    // A single bin takes begin directly, because bins - 1 would be a division by zero.
    for (std::size_t bin = 0; bin < bins; ++bin)
        levels[bins == 1 ? begin : begin + static_cast<std::uint32_t>((end - begin) * bin / (bins - 1))] =
            static_cast<std::int16_t>(-90 + static_cast<int>(bin));
    return levels;
}

} // namespace

TEST_F(CollectDataTest, WhatTheRadioHearsReachesTheRepository)
{
    // Mask 0x000F has its four lowest bits set, which is why ch1 to ch4 are expected below and ch5
    // is not. Node 301 is started without sampling and with its own value 20, the frequency its
    // discovery must report although the base station is on 17.
    DevsimProcess simulator({"basestation", "--tcp", "0", "--frequency", "17", "--node", "300:ldc:mask=0x000F",
                             "--node", "301", "--node-eeprom", "301:90=20"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string base = baseStation->name();
    const std::string sampling = vexa::WirelessNode::nameFromAddress(300);
    const std::string silent = vexa::WirelessNode::nameFromAddress(301);

    // The sampling node is added once, with its channels; both nodes announce themselves.
    Activity seen;
    // activity() hands over only what came since its last call, so the polls below have to add up
    // their readings; an event seen in an early poll would otherwise be missing from the final
    // checks.
    std::vector<std::string> newSensors, discoveries, active;
    // The base station's thread works in the background, so the condition is polled until both
    // nodes are complete. The silent node's discovery must be there exactly once: a second one
    // arriving before the rest is ready makes the wait fail.
    ASSERT_TRUE(eventually(
        [&]
        {
            seen = activity();
            newSensors.insert(newSensors.end(), seen[Activity::newWirelessSensors].begin(),
                              seen[Activity::newWirelessSensors].end());
            discoveries.insert(discoveries.end(), seen[Activity::nodeDiscoveries].begin(),
                               seen[Activity::nodeDiscoveries].end());
            active.insert(active.end(), seen[Activity::activeSensors].begin(), seen[Activity::activeSensors].end());
            const std::shared_ptr<WirelessSensor> sensor =
                repo().hasWirelessSensor(sampling) ? repo().findWirelessSensor(sampling) : nullptr;
            return sensor && sensor->findChannel("ch4") && repo().hasWirelessSensor(silent) &&
                   std::count(discoveries.begin(), discoveries.end(), silent + "," + base + ",20,0,local") == 1;
        }));
    // Many sweeps of the node may have arrived by now, yet it is announced as new once and has one
    // row.
    EXPECT_EQ(std::count(newSensors.begin(), newSensors.end(), sampling + ",,,,local"), 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors WHERE name = '" + sampling + "';"), "1");
    const std::shared_ptr<WirelessSensor> sensor = repo().findWirelessSensor(sampling);
    for (const char* channel : {"ch1", "ch2", "ch3", "ch4"})
        EXPECT_TRUE(sensor->findChannel(channel) && sensor->findChannel(channel)->findStream(0)) << channel;
    EXPECT_FALSE(sensor->findChannel("ch5"));
    // Its sweeps carry no radio channel: the base station's is taken.
    EXPECT_NE(std::find(active.begin(), active.end(), sampling + "," + base + ",17,local"), active.end());
    // The announcement bound the node to this base station.
    {
        const std::shared_ptr<WirelessSensor> announced = repo().findWirelessSensor(silent);
        // The base station is still collecting, so the node is read under its lock.
        std::lock_guard lock(announced->nodeLock());
        EXPECT_TRUE(announced->vexaNode().has_value());
    }
}

// The sweeps are handed straight to handleSweeps, and the simulator is given no nodes of its own,
// so each case can compare the discoveries exactly instead of searching among others.
TEST_F(CollectDataTest, SweepsByTypeAndWhileBusy)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--frequency", "19"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string base = baseStation->name();
    struct Case
    {
        const char* what;
        std::uint32_t node;
        vexa::DataSweep::SamplingType type;
        // With 0 the discovery must carry the base station's frequency, 19 here; another value
        // must come through unchanged.
        std::uint32_t frequency;
        // Whether a BusyScope is held on the base station while the sweeps are handled.
        bool busy;
        const char* expected; // the node discovery, "" for none (and no node)
    };
    const Case cases[] = {
        {"frequency of the base station", 500, vexa::DataSweep::samplingType_sync, 0, false, ",19,0,local"},
        {"its own frequency", 501, vexa::DataSweep::samplingType_nonSync, 12, false, ",12,0,local"},
        {"diagnostic", 502, vexa::DataSweep::samplingType_diagnostic, 13, false, ",13,0,local"},
        {"above diagnostic", 503, static_cast<vexa::DataSweep::SamplingType>(10), 13, false, ""},
        {"kept while a node ping runs", 504, vexa::DataSweep::samplingType_sync, 13, true, ",13,0,local"},
    };
    for (const Case& c : cases)
    {
        const std::string node = vexa::WirelessNode::nameFromAddress(c.node);
        {
            // The optional lets the scope exist only for the busy case. The surrounding block ends
            // it before the results are read, so busyState is back at 0 for the next case.
            std::optional<ConnectedDevice::BusyScope> busy;
            if (c.busy)
                busy.emplace(*baseStation);
            // The same sweep twice in one batch: the node must be added and announced by the first
            // and not announced again by the second.
            baseStation->handleSweeps({sweepOf(c.node, c.type, c.frequency), sweepOf(c.node, c.type, c.frequency)});
        }
        // Read once per case and kept, because reading takes the events away.
        const Activity after = activity();
        if (*c.expected == 0)
        {
            EXPECT_FALSE(repo().hasWirelessSensor(node)) << c.what;
            EXPECT_TRUE(after[Activity::nodeDiscoveries].empty()) << c.what;
            continue;
        }
        EXPECT_EQ(after[Activity::nodeDiscoveries], std::vector<std::string>{node + "," + base + c.expected}) << c.what;
        ASSERT_TRUE(repo().hasWirelessSensor(node)) << c.what;
        EXPECT_TRUE(repo().findWirelessSensor(node)->findChannel("ch2")) << c.what;
    }
    // A count left above 0 would mean that a scope had not been given back and the station would
    // go on looking busy.
    EXPECT_EQ(baseStation->busyState.load(), 0);
}

TEST_F(CollectDataTest, AStoredNodeTheRepositoryDidNotLoadIsLoadedAndTheBatchGoesOn)
{
    DevsimProcess simulator({"basestation", "--tcp", "0"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string stored = vexa::WirelessNode::nameFromAddress(600);
    // The row is written behind the repository's back, after it has loaded, so the database knows
    // node 600 and the repository does not.
    execute("INSERT INTO sensors (type, name, address, communicationProtocol) VALUES (0, '" + stored + "', 600, 0);");
    ASSERT_FALSE(repo().hasWirelessSensor(stored));
    // The stored node comes first on purpose: if its existing row broke off the batch, node 601
    // behind it would be missing.
    baseStation->handleSweeps(
        {sweepOf(600, vexa::DataSweep::samplingType_sync, 0), sweepOf(601, vexa::DataSweep::samplingType_sync, 0)});
    ASSERT_TRUE(repo().hasWirelessSensor(stored));
    EXPECT_TRUE(repo().findWirelessSensor(stored)->findChannel("ch1"));
    EXPECT_TRUE(repo().hasWirelessSensor(vexa::WirelessNode::nameFromAddress(601)));
    EXPECT_EQ(query("SELECT COUNT(*) FROM sensors WHERE name = '" + stored + "';"), "1");
}

TEST_F(CollectDataTest, RfSweepsAndReadingsGoToThePageOnlyDuringTheirActivity)
{
    // Not connected and not in the repository: the queues and pushes need neither.
    BaseStation baseStation(1, "base-\"q\\", "local");
    const std::string object = "quennix.deviceHierarchy.local.baseStations[\"base-\\\"q\\\\\"]";
    PushRecorder pushes;

    // Intervals: integer division; one bin none; no bin skips the value.
    baseStation.queueRfSweeps(rfSweepOf(levelsFrom(100, 900, 9), 0x100000002));
    baseStation.queueRfSweeps(rfSweepOf(levelsFrom(100, 905, 9), 3));
    baseStation.queueRfSweeps(rfSweepOf(levelsFrom(2405, 2405, 1), 4));
    baseStation.queueRfSweeps(rfSweepOf({}, 5));
    // Without an RF sweep as the activity they are dropped.
    hold(baseStation, Stateful::setToIdle);
    baseStation.pushRfSweepResults();
    EXPECT_TRUE(pushes.all().empty());

    hold(baseStation, Stateful::rfSweep);
    // The same four are queued again because the push while idle must have left none behind; had
    // it kept them, the next push would carry six records instead of three.
    baseStation.queueRfSweeps(rfSweepOf(levelsFrom(100, 900, 9), 0x100000002));
    baseStation.queueRfSweeps(rfSweepOf(levelsFrom(100, 905, 9), 3));
    baseStation.queueRfSweeps(rfSweepOf(levelsFrom(2405, 2405, 1), 4));
    baseStation.queueRfSweeps(rfSweepOf({}, 5));
    baseStation.pushRfSweepResults();
    const std::string levels9 = "[-9E1,-8.9E1,-8.8E1,-8.7E1,-8.6E1,-8.5E1,-8.4E1,-8.3E1,-8.2E1]";
    // One call carries the whole queue in order. The time 0x100000002 is split into its upper and
    // lower 32 bits, 1 and 2. The interval is the span divided by the steps between bins: (905 -
    // 100) / 8 gives 100, not 100.625.
    EXPECT_EQ(
        pushes.all(),
        std::vector<std::string>{
            object + ".rfSweepJsonHandler([" +
            "{\"nerimGraphTimestamp\":{\"msw\":1,\"lsw\":2},\"beginFreq\":1E2,\"endFreq\":9E2,\"interval\":1E2,"
            "\"values\":" +
            levels9 + "}," +
            "{\"nerimGraphTimestamp\":{\"msw\":0,\"lsw\":3},\"beginFreq\":1E2,\"endFreq\":9.05E2,\"interval\":1E2,"
            "\"values\":" +
            levels9 + "}," +
            "{\"nerimGraphTimestamp\":{\"msw\":0,\"lsw\":4},\"beginFreq\":2.405E3,\"endFreq\":2.405E3,"
            "\"interval\":0E0,\"values\":[-9E1]}]);"});
    // The push above emptied the queue, so another one sends nothing and the count stays at one.
    baseStation.pushRfSweepResults();
    EXPECT_EQ(pushes.all().size(), 1u);

    // Shunt-calibration readings likewise, with a shunt calibration as the activity.
    baseStation.appendShuntCalResults({1, 2});
    // The RF sweep is still the activity here, so the readings 1 and 2 are dropped and must not
    // show up in the later call.
    baseStation.pushRfSweepResults();
    hold(baseStation, Stateful::shuntCal);
    baseStation.appendShuntCalResults({3});
    baseStation.appendShuntCalResults({4, 5});
    baseStation.pushRfSweepResults();
    // Two appends before one push are joined into a single list in the order they came.
    EXPECT_EQ(pushes.containing("shuntCal"), std::vector<std::string>{object + ".shuntCalJsonHandler([3,4,5]);"});

    // Raw bytes whatever the activity.
    hold(baseStation, std::nullopt);
    vexa::RawBytePacket packet;
    packet.payload = vexa::ByteStream(vexa::Bytes{0xAA, 0x07});
    baseStation.monitorRawBytes(true);
    baseStation.addRawBytePackets({packet});
    baseStation.pushRfSweepResults();
    const std::vector<std::string> raw = pushes.containing("rawBytesHandler");
    ASSERT_EQ(raw.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the beginning of the call
    // and leaves the rest of the record open.
    EXPECT_EQ(raw[0].rfind(object + ".rawBytesHandler({\"data\":[", 0), 0u) << raw[0];
}

TEST_F(CollectDataTest, RfSweepsWaitBoundedAndRawBytesToo)
{
    BaseStation baseStation(1, "base-bounded", "local");
    PushRecorder pushes;
    // Five more than the queue holds, each stamped with its own index, so that the lsw in the text
    // tells which ones survived. Queueing needs no activity; only the push looks at it.
    for (std::size_t sweep = 0; sweep < BaseStation::maxQueuedRfSweeps + 5; ++sweep)
        baseStation.queueRfSweeps(rfSweepOf(levelsFrom(100, 200, 2), sweep));
    hold(baseStation, Stateful::rfSweep);
    baseStation.pushRfSweepResults();
    ASSERT_EQ(pushes.all().size(), 1u);
    const std::string text = pushes.all()[0];
    std::size_t records = 0;
    for (std::size_t at = text.find("\"values\""); at != std::string::npos; at = text.find("\"values\"", at + 1))
        ++records;
    // Each record has one "values" key, so counting the keys counts the sweeps.
    EXPECT_EQ(records, BaseStation::maxQueuedRfSweeps);
    // The oldest went.
    EXPECT_EQ(text.find("\"lsw\":4}"), std::string::npos);
    // Stamps 0 to 4 were pushed out and 5 is the oldest left. The closing brace in the search text
    // keeps 4 from matching 40 and 5 from matching 50.
    EXPECT_NE(text.find("\"lsw\":5}"), std::string::npos);

    vexa::RawBytePacket packet;
    packet.payload = vexa::ByteStream(vexa::Bytes(64 * 1024, 0x55));
    baseStation.monitorRawBytes(true);
    // 80 packets of 64 KiB offer 5 MiB in all, and what stays is limited by bytes, not by a number
    // of packets.
    for (int i = 0; i < 80; ++i)
        baseStation.addRawBytePackets({packet});
    const std::string json = baseStation.rawBytesToJson();
    // Each packet is one object in the list and the enclosing object adds one more brace, hence
    // the minus one.
    EXPECT_EQ(static_cast<std::size_t>(std::count(json.begin(), json.end(), '{')) - 1,
              ConnectedDevice::maxQueuedRawBytes / (64 * 1024));
}

// The link to a sampling network ends and comes back a second later, through a base station that restarted: the
// node that samples again lost what came meanwhile, and the one that came back idle samples no more. Both are told.
TEST_F(CollectDataTest, ALinkThatComesBackTellsWhatItsNodesLost)
{
    // Held by pointer so that the process can be ended and another started in the middle of the
    // test.
    auto simulator = std::make_unique<DevsimProcess>(std::vector<std::string>{"basestation", "--tcp", "0", "--node",
                                                                              "300:ldc:rate=108:mask=0x0001", "--node",
                                                                              "301:ldc:rate=108:mask=0x0001"});
    // Kept from the first simulator because the second must listen on the same port, where the
    // base station will look for it.
    const std::uint16_t port = simulator->port();
    const std::shared_ptr<BaseStation> baseStation = connectedTo(*simulator);
    // The end of the node's stored ch1 data, or 0 as long as the sensor, its channel or its stream
    // does not exist yet.
    const auto stored = [&](std::uint32_t address)
    {
        const std::string name = vexa::WirelessNode::nameFromAddress(address);
        const std::shared_ptr<Channel> channel =
            repo().hasWirelessSensor(name) ? repo().findWirelessSensor(name)->findChannel("ch1") : nullptr;
        const std::shared_ptr<Stream> stream = channel ? channel->findStream(0) : nullptr;
        return stream ? stream->endTime().nanoseconds(vexa::Timestamp::EPOCH_UNIX) : std::uint64_t{0};
    };
    // Both nodes need stored data before the link ends; without it there would be no earlier time
    // to measure a loss from.
    ASSERT_TRUE(eventually([&] { return stored(300) > 0 && stored(301) > 0; }));
    const PushRecorder pushes;
    simulator.reset();
    ASSERT_TRUE(eventually([&] { return !baseStation->isConnected(); }));
    // Away for a second: some thirty sweeps of each node.
    const auto lost = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return std::chrono::steady_clock::now() - lost >= std::chrono::seconds(1); }));
    // Node 301 comes back without its sampling settings and so stays idle, while 300 samples as
    // before.
    simulator = std::make_unique<DevsimProcess>(std::vector<std::string>{
        "basestation", "--tcp", std::to_string(port), "--node", "300:ldc:rate=108:mask=0x0001", "--node", "301"});
    call("POST", "devices/local/basestations/" + baseStation->name() + "/connection");

    ASSERT_TRUE(eventually([&] { return !pushes.containing("dataNotStored(").empty(); }));
    const std::vector<std::string> told = pushes.containing("dataNotStored(");
    ASSERT_EQ(told.size(), 1u);
    // The number of seconds is left out of the comparison because it depends on how long the
    // restart took.
    EXPECT_NE(told[0].find("\"" + baseStation->name() + "\", \"local\", false, [{\"node\":\"300\",\"seconds\":"),
              std::string::npos)
        << told[0];
    // An idle node sends no new sweep that would show a gap, so 301 belongs in the other message
    // only.
    EXPECT_EQ(told[0].find("\"node\":\"301\""), std::string::npos) << told[0];
    // Waited for separately, as this message may come later than the one about lost data.
    ASSERT_TRUE(eventually([&] { return !pushes.containing("networkNotSampling(").empty(); }));
    EXPECT_NE(pushes.containing("networkNotSampling(")[0].find(", [\"301\"], 5)"), std::string::npos)
        << pushes.containing("networkNotSampling(")[0];
}
