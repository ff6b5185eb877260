// A wireless node's routes against simulated base stations: binding to the base station each request
// names (with the stored device information read once), the route table, the node commands, and the
// radio and raw EEPROM routes as the simulator's log shows them.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/DevsimProcess.h"
#include "support/TempFolder.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeFeatures.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;

namespace
{

// Addresses no other test of the program uses: the library's record of node times is process-wide.
constexpr std::uint32_t modelled = 4610;
constexpr std::uint32_t secondModelled = 4611;
constexpr std::uint32_t silent = 4619;
constexpr std::uint32_t neverHeard = 4618;

std::string hexWord(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", value >> 8, value & 0xFF);
    return text;
}

// The bytes of a framed node EEPROM write as the simulator logs them.
std::string nodeWrite(std::uint16_t location, std::uint16_t value)
{
    return "00 08 " + hexWord(location) + " " + hexWord(value);
}

class WirelessSensorRoutesTest : public DevicesTest
{
protected:
    struct Simulated
    {
        std::unique_ptr<DevsimProcess> process;
        std::string log;
        std::string base;
    };

    Simulated simulate(const std::string& base, std::vector<std::string> more = {})
    {
        Simulated sim;
        sim.log = (folder_.path / (base + ".log")).string();
        std::vector<std::string> args{"basestation",
                                      "--tcp",
                                      "0",
                                      "--log",
                                      sim.log,
                                      "--node",
                                      std::to_string(modelled),
                                      "--node-model",
                                      std::to_string(modelled) + "=kestro200"};
        args.insert(args.end(), more.begin(), more.end());
        sim.process = std::make_unique<DevsimProcess>(args);
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", sim.process->port()));
        device.timeout(300);
        sim.base = repo().newBaseStation(base, 0, device, "local", TcpIpAddress{"127.0.0.1", sim.process->port()});
        return sim;
    }

    static std::shared_ptr<WirelessSensor> node(std::uint32_t address)
    {
        bool created = false;
        return repo().wirelessSensorFor(address, 0, "local", created);
    }

    static std::string path(std::uint32_t address, const std::string& route)
    {
        return "devices/local/sensors/" + vexa::WirelessNode::nameFromAddress(address) + "/" + route;
    }

    static std::size_t linesWith(const Simulated& sim, const std::string& text)
    {
        std::ifstream file(sim.log);
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
    static std::size_t lines(const Simulated& sim) { return linesWith(sim, ""); }

    testsupport::TempFolder folder_;
};

std::string codeOf(const std::string& error)
{
    return error.substr(0, error.find(' '));
}

} // namespace

TEST_F(WirelessSensorRoutesTest, BindingNamesItsBaseStationAndReadsTheNodeOnce)
{
    const std::vector<std::string> onFifteen{"--node-eeprom", std::to_string(modelled) + ":90=15"};
    Simulated a = simulate("baseA", onFifteen);
    Simulated b = simulate("baseB", onFifteen);
    Simulated off = simulate("baseOff");
    repo().findBaseStation(off.base)->disconnect(false);
    const std::shared_ptr<WirelessSensor> sensor = node(modelled);

    // Each failure of the base station comes before the wrong method.
    const std::size_t unread = lines(a);
    struct Case
    {
        const char* query;
        const char* code;
    };
    for (const Case& c : {Case{"", "400-001"}, Case{"?baseStation=nowhere", "404-012"},
                          Case{"?baseStation=baseOff", "503-001"}, Case{"?baseStation=baseA", "405-001"}})
        EXPECT_EQ(codeOf(errorOf("POST", path(modelled, std::string("percentFull") + c.query))), c.code) << c.query;

    // That first binding read the node and stored what it is; later ones only look at the row.
    EXPECT_EQ(query("SELECT vexaInfoValid, modelNumber, serialNumber FROM sensors WHERE sensor_id = " +
                    std::to_string(sensor->id()) + ";"),
              "1,20900008,2090-0008-04610");
    EXPECT_GT(lines(a), unread);
    const std::size_t before = lines(a);
    EXPECT_EQ(call("GET", path(modelled, "frequency?baseStation=baseA")).readUint(), 15u);
    EXPECT_EQ(call("GET", path(modelled, "frequency?baseStation=baseA")).readUint(), 15u);
    EXPECT_EQ(lines(a), before);

    // Another base station moves the node object; no other is made.
    vexa::WirelessNode_Impl* const object = &sensor->vexaNode()->impl();
    EXPECT_EQ(call("GET", path(modelled, "frequency?baseStation=baseB")).readUint(), 15u);
    EXPECT_EQ(&sensor->vexaNode()->impl(), object);
    EXPECT_TRUE(sensor->vexaNode()->impl().baseStation() == *repo().findBaseStation(b.base)->vexaBaseStation());
}

TEST_F(WirelessSensorRoutesTest, DeviceInformationOfASilentNode)
{
    Simulated a = simulate("baseA");
    const std::shared_ptr<WirelessSensor> sensor = node(silent);
    execute("UPDATE sensors SET vexaInfoValid = 1, modelNumber = 20900008, firmwareMajor = 10, firmwareMinor = 33392, "
            "serialNumber = 'S-1', minQnMajor = 1, minQnMinor = 0, regionCode = 1, dataStorageSize = 8589934592, "
            "firmwareArchitectureVersion = 3 WHERE sensor_id = " +
            std::to_string(sensor->id()) + ";");
    // The stored answer stands in for the silent node.
    Xdr info = call("GET", path(silent, "vexaInfo?baseStation=baseA"));
    EXPECT_EQ(info.readUint(), 20900008u);
    EXPECT_EQ(info.readUint(), 10u);
    EXPECT_EQ(info.readUint(), 33392u);
    EXPECT_EQ(info.readString(), "S-1");
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readUint(), 0u);
    EXPECT_EQ(info.readUint(), 1u);
    EXPECT_EQ(info.readHyper(), 8589934592u);
    EXPECT_EQ(info.readUint(), 3u);
    EXPECT_TRUE(info.empty());
    // Once reset, nothing stands in.
    EXPECT_EQ(codeOf(errorOf("GET", path(silent, "vexaInfo?baseStation=baseA&resetCache=true"))), "500-013");
    EXPECT_EQ(query("SELECT vexaInfoValid FROM sensors WHERE sensor_id = " + std::to_string(sensor->id()) + ";"), "0");
    EXPECT_EQ(codeOf(errorOf("GET", path(silent, "vexaInfo?baseStation=baseA&resetCache=maybe"))), "400-001");

    // The word-to-unit rule at its edges.
    struct Unit
    {
        std::uint16_t word;
        std::int32_t unit;
    };
    for (const Unit& u : {Unit{0x00AA, 0}, Unit{0x00FF, 0}, Unit{0xAAAA, 0}, Unit{0x0012, 0x12}, Unit{0x0100, 0}})
        EXPECT_EQ(WirelessSensor::unitOfWord(u.word), u.unit) << u.word;
}

// The first binding reads the node with two retries a word: two unanswered reads of the region word are
// made good, a third is not. Batches of one word keep a batch read to the word it asks for.
TEST_F(WirelessSensorRoutesTest, TheFirstBindingRetriesEachReadTwice)
{
    struct Case
    {
        std::uint32_t node;
        std::uint32_t dropped;
        const char* valid;
    };
    for (const Case& c : {Case{4615, 2, "1"}, Case{4616, 3, "0"}})
    {
        SCOPED_TRACE(c.dropped);
        const std::string a = std::to_string(c.node);
        const std::string base = "base" + a;
        Simulated sim = simulate(base, {"--node", a, "--node-model", a + "=kestro200", "--batch-words", "1",
                                        "--drop-reads", a + ":280=" + std::to_string(c.dropped)});
        const std::shared_ptr<WirelessSensor> sensor = node(c.node);
        const std::string error = errorOf("GET", path(c.node, "vexaInfo?baseStation=" + base));
        EXPECT_EQ(error == "no error", c.dropped == 2) << error;
        EXPECT_EQ(query("SELECT vexaInfoValid FROM sensors WHERE sensor_id = " + std::to_string(sensor->id()) + ";"),
                  c.valid);
        // One first attempt (a group read: a batch, or the page that holds the word) and two retries.
        const std::size_t pageReads = linesWith(sim, "05 " + hexWord(static_cast<std::uint16_t>(c.node)) + " 00 01");
        EXPECT_EQ(linesWith(sim, "00 07 01 18") + linesWith(sim, "00 0A 01 18") + pageReads, 3u);
    }
}

// The unit a binding stores comes from the low byte of the node's Channel Action ID word; the two values a
// node leaves there when no unit was ever written store unit 0.
TEST_F(WirelessSensorRoutesTest, UnitWordsOfTheNodesEeprom)
{
    struct Case
    {
        std::uint32_t node;
        std::uint16_t word;
        std::string stored; // type (4: linear) and unit of ch1
    };
    const Case cases[] = {{4612, 0x00AA, "4,0"}, {4613, 0x00FF, "4,0"}, {4614, 0x0112, "4,18"}};
    std::vector<std::string> nodes;
    for (const Case& c : cases)
    {
        const std::string a = std::to_string(c.node);
        nodes.insert(nodes.end(), {"--node", a, "--node-model", a + "=kestro200", "--node-eeprom",
                                   a + ":150=" + std::to_string(c.word)});
    }
    Simulated a = simulate("baseA", nodes);
    for (const Case& c : cases)
    {
        const std::shared_ptr<WirelessSensor> sensor = node(c.node);
        call("GET", path(c.node, "vexaInfo?baseStation=baseA"));
        EXPECT_EQ(query("SELECT units.type, units.stored FROM units JOIN streams ON units.stream_id = "
                        "streams.stream_id JOIN channels ON streams.channel_id = channels.channel_id WHERE "
                        "channels.sensor_id = " +
                        std::to_string(sensor->id()) + " AND channels.name = 'ch1';"),
                  c.stored)
            << c.word;
    }
}

TEST_F(WirelessSensorRoutesTest, TheRouteTableAndTheNodeCommands)
{
    Simulated a = simulate("baseA", {"--node-eeprom", std::to_string(modelled) + ":24=1", "--node-datalog",
                                     std::to_string(modelled) + "=200000"});
    node(modelled);
    node(neverHeard);

    const std::vector<std::pair<std::string, bool>> routes = WirelessSensor::routePatterns();
    ASSERT_EQ(routes.size(), 31u);
    EXPECT_EQ(routes.front().first, "^resetCache$");
    EXPECT_EQ(routes[12].first, "^frequency$");
    EXPECT_EQ(routes.back().first, "^poll$");
    EXPECT_EQ(std::count_if(routes.begin(), routes.end(), [](const auto& route) { return route.second; }), 31);
    // A path the table does not match goes to the sensor's own routes.
    EXPECT_NE(errorOf("POST", path(modelled, "resetCache/")).find("No ApiFunc corresponding to URI path: resetCache/"),
              std::string::npos);

    Xdr last = call("GET", path(neverHeard, "lastCommunication"));
    EXPECT_FALSE(last.readBool());
    EXPECT_EQ(last.readHyper(), 0u);
    EXPECT_EQ(last.readUint(), 255u);

    EXPECT_EQ(codeOf(errorOf("GET", path(modelled, "poll?baseStation=baseA&channelMask=65536"))), "400-001");
    EXPECT_NE(codeOf(errorOf("GET", path(modelled, "poll?baseStation=baseA&channelMask=65535"))), "400-001");

    const std::uint32_t sessions = call("GET", path(modelled, "datalogSessions?baseStation=baseA")).readUint();
    EXPECT_GE(sessions, 2u);
    EXPECT_EQ(call("DELETE", path(modelled, "datalogSessions?baseStation=baseA")).readUint(), sessions);
    EXPECT_EQ(call("GET", path(modelled, "datalogSessions?baseStation=baseA")).readUint(), 0u);

    const std::string start = errorOf("POST", path(modelled, "startNonSyncSampling?baseStation=baseA"));
    EXPECT_EQ(codeOf(start), "500-008");
    EXPECT_NE(start.find("Configuration is not set for Non-Synchronized Sampling Mode."), std::string::npos) << start;
}

TEST_F(WirelessSensorRoutesTest, RawEepromWordsByFormat)
{
    Simulated a = simulate("baseA");
    node(modelled);
    const std::string eeprom = path(modelled, "eeprom?baseStation=baseA");
    const auto post = [&](std::uint32_t location, std::uint32_t format, auto value)
    {
        Xdr body;
        body.writeUint(location);
        body.writeUint(format);
        if constexpr (std::is_same_v<decltype(value), float>)
            body.writeRaw32(value);
        else
            body.writeUint(static_cast<std::uint32_t>(value));
        return errorOf("POST", eeprom, body);
    };
    const auto get = [&](std::uint32_t location, std::uint32_t format)
    { return call("GET", eeprom + "&location=" + std::to_string(location) + "&format=" + std::to_string(format)); };

    EXPECT_EQ(post(500, 2, 65538u), "no error");
    EXPECT_EQ(linesWith(a, nodeWrite(500, 1)), 1u);
    EXPECT_EQ(linesWith(a, nodeWrite(502, 2)), 1u);
    Xdr twoWords = get(500, 2);
    EXPECT_EQ(twoWords.readUint(), 500u);
    EXPECT_EQ(twoWords.readUint(), 2u);
    EXPECT_EQ(twoWords.readUint(), 65538u);

    EXPECT_EQ(post(504, 4, 1.0f), "no error");
    EXPECT_EQ(linesWith(a, nodeWrite(504, 0x0000)), 1u);
    EXPECT_EQ(linesWith(a, nodeWrite(506, 0x803F)), 1u);
    Xdr binary = get(504, 4);
    binary.readUint();
    binary.readUint();
    EXPECT_EQ(binary.readFloat(), 1.0f);

    EXPECT_EQ(post(508, 1, 0xFFFEu), "no error");
    Xdr signedWord = get(508, 3);
    signedWord.readUint();
    signedWord.readUint();
    EXPECT_EQ(signedWord.readInt(), -2);
    Xdr locationOnly = get(508, 5);
    EXPECT_EQ(locationOnly.readUint(), 508u);
    EXPECT_TRUE(locationOnly.empty());

    // Refused before anything is written.
    const std::size_t writes = linesWith(a, "00 08 ");
    for (const auto& [location, format] : {std::pair{510u, 9u}, std::pair{0x10000u, 1u}, std::pair{511u, 1u},
                                           std::pair{0xFFFEu, 2u}, std::pair{0xFFFEu, 4u}})
        EXPECT_EQ(codeOf(post(location, format, 1u)), "400-001") << location << " " << format;
    EXPECT_EQ(linesWith(a, "00 08 "), writes);
}

TEST_F(WirelessSensorRoutesTest, FrequencyRegionAndStoredProtocol)
{
    const std::string other = std::to_string(secondModelled);
    Simulated a = simulate("baseA", {"--restart-ms", "20", "--node-eeprom", std::to_string(modelled) + ":90=20",
                                     "--node", other, "--node-model", other + "=kestro200", "--node-eeprom",
                                     other + ":94=20", "--node-eeprom", other + ":280=0"});
    const std::shared_ptr<BaseStation> baseStation = repo().findBaseStation(a.base);
    node(modelled);
    node(secondModelled);
    node(silent);
    const auto retune = [&](std::uint32_t address)
    {
        Xdr body;
        body.writeUint(20u);
        body.writeUint(18u);
        return bridgeErrorOf(
            [&] { EXPECT_EQ(call("POST", path(address, "frequency?baseStation=baseA"), body).readUint(), 18u); });
    };
    // A node on another channel than the base station's does not answer it.
    EXPECT_EQ(codeOf(errorOf("GET", path(modelled, "frequency?baseStation=baseA"))), "500-013");
    // The base station goes to the node's channel, the node to its new one, the base station back.
    EXPECT_EQ(retune(modelled), "no error");
    EXPECT_EQ(linesWith(a, nodeWrite(90, 18)), 1u);
    EXPECT_EQ(baseStation->vexaBaseStation()->frequency(), 15);
    EXPECT_EQ(baseStation->busyState.load(), 0);
    // A silent node: the same way back, and the node's error.
    EXPECT_EQ(codeOf(retune(silent)), "500-013");
    EXPECT_EQ(baseStation->vexaBaseStation()->frequency(), 15);
    EXPECT_EQ(baseStation->busyState.load(), 0);
    // A new channel past the last is brought to it, and the answer names it; a node channel that no radio has
    // is refused before anything is sent.
    const auto retuneTo = [&](std::uint32_t from, std::uint32_t to)
    {
        Xdr body;
        body.writeUint(from);
        body.writeUint(to);
        std::uint32_t answer = 0;
        const std::string error = bridgeErrorOf(
            [&] { answer = call("POST", path(modelled, "frequency?baseStation=baseA"), body).readUint(); });
        return error == "no error" ? std::to_string(answer) : codeOf(error);
    };
    EXPECT_EQ(retuneTo(18, 99), "26");
    EXPECT_EQ(linesWith(a, nodeWrite(90, 26)), 1u);
    const std::size_t before = lines(a);
    for (const auto& [from, to] : {std::pair{99u, 18u}, std::pair{10u, 18u}, std::pair{0x1001Au, 18u}})
        EXPECT_EQ(retuneTo(from, to), "400-001") << from;
    EXPECT_EQ(lines(a), before) << "nothing sent";
    EXPECT_EQ(retuneTo(26, 18), "18");
    // A protocol that does not exist is refused as its sibling routes refuse it.
    Xdr seven;
    seven.writeUint(7u);
    EXPECT_EQ(codeOf(bridgeErrorOf([&] { call("POST", path(modelled, "commProtocol?baseStation=baseA"), seven); })),
              "400-007");

    // A region whose strongest power is weaker lowers the power with the new region's list.
    Xdr region;
    region.writeUint(static_cast<std::uint32_t>(vexa::WirelessTypes::region_europeanUnion));
    call("POST", path(secondModelled, "region?baseStation=baseA"), region);
    vexa::WirelessNode handle = *node(secondModelled)->vexaNode();
    const auto europe = handle.features()->maxTransmitPower(vexa::WirelessTypes::region_europeanUnion,
                                                            vexa::WirelessTypes::commProtocol_zynt);
    ASSERT_LT(static_cast<int>(europe), 20);
    EXPECT_EQ(linesWith(a, nodeWrite(280, 1)), 1u);
    EXPECT_EQ(linesWith(a, nodeWrite(94, static_cast<std::uint16_t>(europe))), 1u);

    // The stored protocol needs the sensor's row.
    const std::shared_ptr<WirelessSensor> rowless = node(silent);
    execute("DELETE FROM sensors WHERE sensor_id = " + std::to_string(rowless->id()) + ";");
    Xdr protocol;
    protocol.writeUint(1u);
    EXPECT_EQ(codeOf(errorOf("POST", path(silent, "commProtocolCache"), protocol)), "503-001");
}
