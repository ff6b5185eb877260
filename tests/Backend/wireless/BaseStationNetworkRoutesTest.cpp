// The base station's synchronized-sampling network routes against simulated sync-capable nodes: the
// bandwidth of proposed configurations entry by entry, and applying the stored ones.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/support/GoldenBytes.h"
#include "Backend/wireless/BaseStation.h"
#include "support/DevsimProcess.h"
#include "support/Eventually.h"
#include "vexa/wireless/WirelessTypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;
namespace Types = vexa::WirelessTypes;

namespace
{

// Simulator options of a kestro200 node sampling channel 1 at 32 Hz in sync mode, transmit only.
std::vector<std::string> syncNode(std::uint32_t address)
{
    const std::string a = std::to_string(address);
    std::vector<std::string> options{"--node",         a, "--node-model", a + "=kestro200", "--node-firmware",
                                     a + "=10.33392.0"};
    const std::pair<int, std::uint32_t> words[] = {{24, Types::samplingMode_sync},
                                                   {262, 1},
                                                   {72, Types::sampleRate_32Hz},
                                                   {12, 1},
                                                   {76, Types::dataFormat_raw_uint16},
                                                   {38, Types::collectionMethod_transmitOnly},
                                                   {282, Types::dataMode_raw},
                                                   {300, 0},
                                                   {1024, 0},
                                                   // Stored derived data: 1 Hz, no channels.
                                                   {284, Types::sampleRate_1Hz},
                                                   {286, 0},
                                                   {288, 0},
                                                   {290, 0},
                                                   {294, 0},
                                                   {296, 0}};
    for (const auto& [location, value] : words)
        options.insert(options.end(),
                       {"--node-eeprom", a + ":" + std::to_string(location) + "=" + std::to_string(value)});
    return options;
}

// One proposed node entry of the bandwidth request: the address, its channels and data mode, and the
// derived data rate with one category's channels when present.
struct Entry
{
    using Derived = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    Entry(std::uint32_t address, std::uint32_t channels = 0x0001, std::uint32_t dataMode = Types::dataMode_raw,
          Derived derived = std::nullopt)
        : address(address), channels(channels), dataMode(dataMode), derived(derived)
    {
    }
    std::uint32_t address;
    std::uint32_t channels;
    std::uint32_t dataMode;
    Derived derived;
};

Xdr bandwidthRequest(const std::vector<Entry>& entries, std::optional<std::uint32_t> announced = std::nullopt)
{
    Xdr request;
    request.writeBool(true);
    request.writeUint(static_cast<std::uint32_t>(Types::commProtocol_zynt));
    request.writeUint(announced.value_or(static_cast<std::uint32_t>(entries.size())));
    for (const Entry& entry : entries)
    {
        request.writeUint(entry.address);
        request.writeUint(static_cast<std::uint32_t>(Types::samplingMode_sync));
        request.writeUint(entry.channels);
        request.writeUint(static_cast<std::uint32_t>(Types::sampleRate_64Hz));
        request.writeUint(100);
        request.writeBool(true);
        request.writeUint(static_cast<std::uint32_t>(Types::dataFormat_raw_uint16));
        request.writeUint(static_cast<std::uint32_t>(Types::collectionMethod_transmitOnly));
        request.writeUint(0);
        request.writeUint(entry.dataMode);
        request.writeBool(entry.derived.has_value());
        if (entry.derived)
        {
            request.writeUint(entry.derived->first);
            request.writeUint(1);
            request.writeUint(static_cast<std::uint32_t>(Types::derivedCategory_rms));
            request.writeUint(entry.derived->second);
        }
    }
    return request;
}

struct Bandwidth
{
    float total = 0;
    bool ok = false;
    // Per node in request order: address, percent, status.
    std::vector<std::tuple<std::uint32_t, float, std::uint32_t>> nodes;
};

Bandwidth bandwidthOf(Xdr reply)
{
    Bandwidth bandwidth;
    bandwidth.total = reply.readFloat();
    bandwidth.ok = reply.readBool();
    for (std::uint32_t n = reply.readUint(); n > 0; --n)
    {
        const std::uint32_t address = reply.readUint();
        const float percent = reply.readFloat();
        bandwidth.nodes.emplace_back(address, percent, reply.readUint());
    }
    EXPECT_TRUE(reply.empty());
    return bandwidth;
}

class BaseStationNetworkRoutesTest : public DevicesTest
{
};

} // namespace

TEST_F(BaseStationNetworkRoutesTest, BandwidthOfProposedConfigurationsAndApply)
{
    std::vector<std::string> options{"basestation", "--tcp", "0"};
    for (const std::uint32_t address : {6740u, 6741u})
    {
        const std::vector<std::string> node = syncNode(address);
        options.insert(options.end(), node.begin(), node.end());
    }
    DevsimProcess simulator(options);
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    device.timeout(5000);
    const std::string name =
        repo().newBaseStation(device.deviceName(), 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    const std::string path = "devices/local/basestations/" + name + "/";
    repo().newWirelessSensor(6740, 0, "local");
    repo().newWirelessSensor(6741, 0, "local");
    const auto bandwidth = [&](const std::vector<Entry>& entries)
    { return bandwidthOf(call("POST", path + "networkBandwidth", bandwidthRequest(entries))); };

    // No nodes: an empty network.
    const Bandwidth empty = bandwidth({});
    EXPECT_EQ(empty.total, 0.0f);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.nodes.empty());

    // A node alone, with channel bits above 15 that name no channel, and with derived data as well.
    const float alone = std::get<1>(bandwidth({{6741}}).nodes.at(0));
    EXPECT_GT(alone, 0.0f);
    EXPECT_EQ(std::get<1>(bandwidth({{6741, 0xFFFF0001}}).nodes.at(0)), alone);
    const Entry derived{6740, 0x0001, Types::dataMode_raw_derived,
                        std::pair<std::uint32_t, std::uint32_t>{Types::sampleRate_1Hz, 0x0001}};
    const float withDerived = std::get<1>(bandwidth({derived}).nodes.at(0));
    EXPECT_GT(withDerived, alone);

    // A derived entry, then a plain one asking for derived data too: the second has no derived settings of
    // its own, so it takes its stored ones, as it does alone.
    const std::vector<Entry> twoNodes{derived, {6741, 0x0001, Types::dataMode_raw_derived}};
    // The page's sampling screen sends these very bytes (tests/web).
    const Xdr twoNodesRequest = bandwidthRequest(twoNodes);
    expectGolden(Xdr::Bytes(twoNodesRequest.begin(), twoNodesRequest.end()),
                 "basestation/network-bandwidth-request.hex");
    expectGolden(callRaw("POST", path + "networkBandwidth", twoNodesRequest), "basestation/network-bandwidth.hex");
    const Bandwidth both = bandwidth(twoNodes);
    ASSERT_EQ(both.nodes.size(), 2u);
    EXPECT_EQ(std::get<0>(both.nodes[0]), 6740u);
    EXPECT_EQ(std::get<1>(both.nodes[0]), withDerived);
    EXPECT_EQ(std::get<0>(both.nodes[1]), 6741u);
    EXPECT_EQ(std::get<1>(both.nodes[1]),
              std::get<1>(bandwidth({{6741, 0x0001, Types::dataMode_raw_derived}}).nodes[0]));
    EXPECT_TRUE(both.ok);
    EXPECT_NEAR(both.total, std::get<1>(both.nodes[0]) + std::get<1>(both.nodes[1]), 0.001);

    // Refused: a node the repository does not hold, a body shorter than it announces, another method.
    EXPECT_EQ(errorOf("POST", path + "networkBandwidth", bandwidthRequest({{6740}, {99}})).substr(0, 7), "404-001");
    EXPECT_EQ(errorOf("POST", path + "networkBandwidth", bandwidthRequest({{6740}}, 0xFFFFFFFF)).substr(0, 7),
              "400-007");
    EXPECT_EQ(errorOf("GET", path + "networkBandwidth"), "405-001 Method (GET) Not Allowed.");

    // Applied without a start: every node reported not started.
    Xdr apply;
    apply.writeBool(true);
    apply.writeUint(static_cast<std::uint32_t>(Types::commProtocol_zynt));
    apply.writeUint(2);
    apply.writeUint(6740);
    apply.writeUint(6741);
    apply.writeBool(false);
    expectGolden(Xdr::Bytes(apply.begin(), apply.end()), "basestation/network-apply-request.hex");
    Xdr applied = call("POST", path + "networkApply", apply);
    EXPECT_EQ(applied.readUint(), 2u);
    for (const std::uint32_t address : {6740u, 6741u})
    {
        EXPECT_EQ(applied.readUint(), address);
        EXPECT_FALSE(applied.readBool()) << address;
    }
    EXPECT_TRUE(applied.empty());
    Xdr tooShort;
    tooShort.writeBool(true);
    tooShort.writeUint(0);
    tooShort.writeUint(1000);
    tooShort.writeUint(6740);
    EXPECT_EQ(errorOf("POST", path + "networkApply", tooShort).substr(0, 7), "400-007");

    repo().findBaseStation(name)->disconnect(false);
    EXPECT_EQ(errorOf("POST", path + "networkApply", apply), "503-001 The device (" + name + ") is not connected.");
}

TEST_F(BaseStationNetworkRoutesTest, ANetworkRefusesAnotherBaseStationsNodeAndAnotherProtocol)
{
    // 6752 was last reached through another base station. 6754 and 6756 hold the second protocol in word 1024:
    // 6754's firmware 11 takes it as its protocol, 6756's firmware 10 does not.
    std::vector<std::string> options{"basestation", "--tcp", "0"};
    for (const std::uint32_t address : {6750u, 6752u, 6754u, 6756u})
    {
        const std::vector<std::string> node = syncNode(address);
        options.insert(options.end(), node.begin(), node.end());
    }
    options.insert(options.end(), {"--node-firmware", "6754=11.0.0", "--node-eeprom", "6754:1024=1",
                                   "--node-eeprom", "6756:1024=1"});
    DevsimProcess simulator(options);
    DevsimProcess otherSimulator({"basestation", "--tcp", "0"});
    vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", simulator.port()));
    device.timeout(5000);
    vexa::BaseStation other(vexa::Connection::TcpIp("127.0.0.1", otherSimulator.port()));
    const std::string name =
        repo().newBaseStation(device.deviceName(), 0, device, "local", TcpIpAddress{"127.0.0.1", simulator.port()});
    const std::string path = "devices/local/basestations/" + name + "/";
    for (const std::uint32_t address : {6750u, 6752u, 6754u, 6756u})
        repo().newWirelessSensor(address, 0, "local");
    // The nodes announce themselves through this base station after the connect, and an announcement binds its
    // node here: only once all are heard does 6752 stay with the other base station.
    ASSERT_TRUE(testsupport::eventually(
        []
        {
            for (const char* node : {"6750", "6752", "6754", "6756"})
                if (!repo().findWirelessSensor(node)->vexaNode())
                    return false;
            return true;
        }));
    repo().findWirelessSensor("6752")->setBaseStation(other);

    const auto apply = [](Types::CommProtocol protocol, std::uint32_t address)
    {
        Xdr request;
        request.writeBool(true);
        request.writeUint(static_cast<std::uint32_t>(protocol));
        request.writeUint(1);
        request.writeUint(address);
        request.writeBool(false);
        return request;
    };
    struct Case
    {
        const char* route;
        Xdr request;
        std::string error;
    };
    const std::string otherParent =
        "500-001 Unknown Error Occurred: The Node's parent BaseStation is different than the network's master "
        "BaseStation.";
    const Case cases[] = {
        {"networkBandwidth", bandwidthRequest({{6752}}), otherParent},
        {"networkApply", apply(Types::commProtocol_zynt, 6752), otherParent},
        {"networkApply", apply(Types::commProtocol_zyntPlus, 6750),
         "500-001 Unknown Error Occurred: The BaseStation is configured for a different Communication Protocol than "
         "the network is set to."},
        {"networkApply", apply(Types::commProtocol_zynt, 6754),
         "500-001 Unknown Error Occurred: A Node is configured for a different Communication Protocol than the "
         "network is set to."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf("POST", path + c.route, c.request), c.error) << c.route;
    // Refused before anything was written: the nodes of the base station's own protocol still apply, 6756 too,
    // whose firmware reads no protocol in word 1024.
    for (const std::uint32_t address : {6750u, 6756u})
    {
        Xdr applied = call("POST", path + "networkApply", apply(Types::commProtocol_zynt, address));
        EXPECT_EQ(applied.readUint(), 1u);
        EXPECT_EQ(applied.readUint(), address);
        EXPECT_FALSE(applied.readBool());
    }
}
