// The base station's node routes against the base-station simulator: node pings on the base station's
// own channel and on others (the radio always back on its own, one retune at a time, with the simulator's
// own reset times), sweeps kept while pings run, and the nodes' last communication times.
#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/support/CsvExportTesting.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <sstream>
#include <string>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Node addresses are 67xx here: the library's record of node times is process-wide.
class BaseStationNodeRoutesTest : public DevicesTest
{
protected:
    std::shared_ptr<BaseStation> connectedTo(const DevsimProcess& simulator)
    {
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
        device.timeout(5000);
        const std::string name =
            repo().newBaseStation(device.deviceName(), 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
        activity();
        return repo().findBaseStation(name);
    }
    static std::string pathOf(const BaseStation& baseStation)
    {
        return "devices/local/basestations/" + baseStation.name() + "/";
    }
    // "answered nodeRssi baseRssi" of a node ping.
    static std::string ping(const std::string& path, const std::string& query)
    {
        Xdr reply = call("GET", path + "nodePing?" + query);
        std::ostringstream text;
        text << reply.readBool() << " " << reply.readFloat() << " " << reply.readFloat();
        EXPECT_TRUE(reply.empty());
        return text.str();
    }
    // Lines of the simulator's command log with the bytes.
    static std::size_t linesWith(const fs::path& log, const std::string& bytes)
    {
        std::istringstream lines(fileText(log));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.find(bytes) != std::string::npos ? 1 : 0;
        return count;
    }
};

// The framed EEPROM write of word 90 (the radio channel) to the base station.
const std::string channelWrite = " 00 78 00 5A ";

} // namespace

TEST_F(BaseStationNodeRoutesTest, NodePingsOnTheOwnChannelAndOthers)
{
    // Node 6700 listens on channel 15, 6701 on the base station's own, 11; nobody is 6702.
    const fs::path log = home() / (name + ".log");
    DevsimProcess simulator({"basestation", "--tcp", "0", "--frequency", "11", "--node", "6700",
                             "--node-eeprom", "6700:90=15", "--node", "6701", "--rssi", "-40,-55", "--log",
                             log.string()});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string path = pathOf(*baseStation);
    repo().newWirelessSensor(6701, 0, "local");
    // Soon after the connect every node announces itself, 6700 too though it listens on another channel:
    // past that, only the pings could add a node.
    ASSERT_TRUE(eventually([&] { return repo().hasWirelessSensor("6700"); }));

    struct Case
    {
        const char* query;
        const char* reply;
        std::size_t channelWrites; // the retune there and back
    };
    for (const Case& c : {
             Case{"nodeAddress=6701", "1 -40 -55", 0},
             Case{"nodeAddress=6701&frequency=11", "1 -40 -55", 0},
             Case{"nodeAddress=6700", "0 999 999", 0},
             Case{"nodeAddress=6700&frequency=15", "1 -40 -55", 2},
             Case{"nodeAddress=6702&frequency=15", "0 999 999", 2},
         })
    {
        const std::size_t before = linesWith(log, channelWrite);
        EXPECT_EQ(ping(path, c.query), c.reply) << c.query;
        EXPECT_EQ(linesWith(log, channelWrite) - before, c.channelWrites) << c.query;
        EXPECT_EQ(baseStation->vexaBaseStation()->frequency(), 11) << c.query;
        EXPECT_EQ(baseStation->busyState.load(), 0) << c.query;
    }
    // The known node now belongs to this base station; the unknown one was not added.
    EXPECT_EQ(repo().findWirelessSensor("6701")->vexaNode()->impl().baseStation(), *baseStation->vexaBaseStation());
    EXPECT_FALSE(repo().hasWirelessSensor("6702"));

    EXPECT_EQ(errorOf("GET", path + "nodePing?nodeAddress=6700&nodeAddress=6701"),
              "400-001 too many: nodeAddress=<node id> parameter not specified.");
    EXPECT_EQ(errorOf("GET", path + "nodePing"), "400-001 missing: nodeAddress=<node id> parameter not specified.");
    // Refused before the radio moves or a node hears anything: 70000 cut to 16 bits would ping 4464.
    const std::size_t writesBefore = linesWith(log, channelWrite);
    for (const char* query : {"nodeAddress=70000", "nodeAddress=65536&frequency=15"})
        EXPECT_EQ(errorOf("GET", path + "nodePing?" + query), "400-001 <node id> out of range parameter not specified.")
            << query;
    for (const char* query : {"nodeAddress=6700&frequency=10", "nodeAddress=6700&frequency=27",
                              "nodeAddress=6700&frequency=-1"})
        EXPECT_EQ(errorOf("GET", path + "nodePing?" + query), "400-001 <freq> out of range parameter not specified.")
            << query;
    EXPECT_EQ(linesWith(log, channelWrite), writesBefore);
    EXPECT_EQ(errorOf("POST", path + "nodePing?nodeAddress=6700"), "405-001 Method (POST) Not Allowed.");
}

TEST_F(BaseStationNodeRoutesTest, ABaseStationAwayOnAnotherChannelIsBusyUntilItIsBack)
{
    // While busy, the collect-data thread drops the node discoveries it hears: nodes of the other channel
    // are not taken for nodes of the own one.
    DevsimProcess simulator({"basestation", "--tcp", "0", "--frequency", "11"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string path = pathOf(*baseStation);
    std::future<std::string> away =
        std::async(std::launch::async, [&] { return ping(path, "nodeAddress=6702&frequency=15"); });
    bool seenBusy = false;
    while (away.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout)
        seenBusy = seenBusy || baseStation->busyState.load() != 0;
    EXPECT_EQ(away.get(), "0 999 999");
    EXPECT_TRUE(seenBusy);
    EXPECT_EQ(baseStation->busyState.load(), 0);
    EXPECT_EQ(call("GET", path + "frequency").readUint(), 11u);
}

TEST_F(BaseStationNodeRoutesTest, TwoRetunesAtOnceTakeTurns)
{
    // Nodes on two channels away from the base station's: each answers only if its ping ran while the radio
    // was on its channel.
    DevsimProcess simulator({"basestation", "--tcp", "0", "--frequency", "11", "--node", "6700",
                             "--node-eeprom", "6700:90=15", "--node", "6703", "--node-eeprom", "6703:90=20"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string path = pathOf(*baseStation);
    for (int round = 0; round < 3; ++round)
    {
        std::future<std::string> first =
            std::async(std::launch::async, [&] { return ping(path, "nodeAddress=6700&frequency=15"); });
        std::future<std::string> second =
            std::async(std::launch::async, [&] { return ping(path, "nodeAddress=6703&frequency=20"); });
        EXPECT_EQ(first.get().substr(0, 1), "1") << round;
        EXPECT_EQ(second.get().substr(0, 1), "1") << round;
        EXPECT_EQ(baseStation->vexaBaseStation()->frequency(), 11);
        EXPECT_EQ(call("GET", path + "frequency").readUint(), 11u);
        EXPECT_EQ(baseStation->busyState.load(), 0);
    }
}

TEST_F(BaseStationNodeRoutesTest, LastCommunicationTimesOfNodes)
{
    DevsimProcess simulator({"basestation", "--tcp", "0", "--node", "6701"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string path = pathOf(*baseStation);
    repo().newWirelessSensor(6701, 0, "local");
    repo().newWirelessSensor(6705, 0, "local");

    // 6705 was never heard: not valid, a time of 8 zero bytes.
    const auto times = [&]
    {
        Xdr reply = call("GET", path + "multiLastCommTime?address=6705&address=6701");
        std::string text = std::to_string(reply.readUint());
        for (int node = 0; node < 2; ++node)
        {
            const std::uint32_t address = reply.readUint();
            const bool valid = reply.readBool();
            const std::uint64_t time = reply.readHyper();
            text += " " + std::to_string(address) + " " + std::to_string(valid);
            text += time == 0 ? " 0" : " time";
        }
        EXPECT_TRUE(reply.empty());
        return text;
    };
    EXPECT_EQ(ping(path, "nodeAddress=6701").substr(0, 1), "1");
    EXPECT_EQ(times(), "2 6705 0 0 6701 1 time");
    EXPECT_EQ(repo().findWirelessSensor("6705")->vexaNode()->impl().baseStation(), *baseStation->vexaBaseStation());

    // An address the repository does not know, or that is no number.
    EXPECT_EQ(errorOf("GET", path + "multiLastCommTime?address=6701&address=7"),
              "500-001 Unknown Error Occurred: Node 7 is invalid.");
    EXPECT_EQ(errorOf("GET", path + "multiLastCommTime?address=x1"),
              "400-001 <node address> cound not be parsed parameter not specified.");
    EXPECT_EQ(errorOf("GET", path + "multiLastCommTime"),
              "400-001 missing: address=<node address> parameter not specified.");

    // Still answered from what the sensors keep once the base station is disconnected.
    baseStation->disconnect(false);
    EXPECT_EQ(times(), "2 6705 0 0 6701 1 time");
    EXPECT_EQ(errorOf("GET", path + "nodePing?nodeAddress=6701"),
              "503-001 The device (" + baseStation->name() + ") is not connected.");
}

TEST_F(BaseStationNodeRoutesTest, NodeTimesNeedABaseStationConnectedOnce)
{
    execute("INSERT INTO connections (connection_id, type, managed) VALUES (70, 3, 0);");
    execute("INSERT INTO wirelessBaseStations (name, parentDeviceSerial, connection_id) VALUES ('base-stored', '', "
            "70);");
    restart();
    EXPECT_EQ(errorOf("GET", "devices/local/basestations/base-stored/multiLastCommTime?address=6701"),
              "503-001 The device (base-stored) is not connected.");
}

TEST_F(BaseStationNodeRoutesTest, ANodeSamplingThroughTwoPingsKeepsEverySweep)
{
    // Node 6706 samples one channel at 32 Hz, its values counting up by one from 1000; nobody is 6799. Each
    // ping of the absent node waits out its time-out while 6706 goes on sending.
    constexpr unsigned dataSeconds = 8;
    const fs::path log = home() / (name + ".log");
    DevsimProcess simulator({"basestation", "--tcp", "0", "--log", log.string(), "--data-seconds",
                             std::to_string(dataSeconds), "--node", "6706:sync:rate=108:mask=0x0001"});
    const std::shared_ptr<BaseStation> baseStation = connectedTo(simulator);
    const std::string path = pathOf(*baseStation);
    const std::string node = vexa::WirelessNode::nameFromAddress(6706);
    std::shared_ptr<TimeseriesStream> stream;
    ASSERT_TRUE(eventually(
        [&]
        {
            if (!repo().hasWirelessSensor(node))
                return false;
            const std::shared_ptr<Channel> channel = repo().findWirelessSensor(node)->findChannel("ch1");
            stream = channel ? std::dynamic_pointer_cast<TimeseriesStream>(channel->findStream(Stream::timeseries))
                             : nullptr;
            return stream != nullptr;
        }));
    // Commands to 6799 (0x1A8F) in the simulator's log: the pings reached the base station.
    const std::size_t pingsBefore = linesWith(log, " 1A 8F ");
    EXPECT_EQ(ping(path, "nodeAddress=6799"), "0 999 999");
    EXPECT_EQ(ping(path, "nodeAddress=6799"), "0 999 999");
    EXPECT_GE(linesWith(log, " 1A 8F "), pingsBefore + 2);

    const std::string line = simulator.readLine(std::chrono::seconds(dataSeconds + 120));
    unsigned reported = 0;
    unsigned long long sent = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "sent %u %llu", &reported, &sent), 2) << line;
    ASSERT_EQ(reported, 6706u);
    const double last = 1000.0 + static_cast<double>(sent - 1);
    ASSERT_TRUE(eventually([&] { return stream->latestPoint().value == last; }, std::chrono::seconds(60)));
    const std::shared_ptr<WirelessSensor> sensor = repo().findWirelessSensor(node);
    repo().removeBaseStation(baseStation->name());
    sensor->closeStreams();

    const std::string file = chosenPath("ch1.csv").string();
    ASSERT_EQ(exportCsv(file, {{node, "ch1"}}), 0);
    const CountingCsv csv = readCountingCsv(fileText(file));
    ASSERT_EQ(csv.columns.size(), 1u);
    EXPECT_EQ(csv.columns[0].gaps, 0u);
    EXPECT_EQ(csv.columns[0].last, last);
    EXPECT_EQ(csv.columns[0].values, csv.rows);
}
