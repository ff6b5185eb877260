// The synchronized sampling network: its slot arithmetic, each node's figures against a table worked out
// by hand (tests/fixtures/sync-network-figures.txt), and whole networks of nodes on the base-station
// simulator over TCP: placement, status, the words written, starting, and nodes that stop answering.
#include "vexa/wireless/SyncSamplingNetwork.h"
#include "support/BuildPaths.h"
#include "support/Eventually.h"
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/SyncSlotMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::WirelessTypes;
using namespace basetest;

namespace
{

// The major version decides how the network treats a node: the edge cases expect sync sampling
// version 1 from a 9.5.0 node, and the figures table picks its node by the same split.
const std::string firmware10 = "10.33392.0";
const std::string firmware9 = "9.5.0";

// Simulator options for a kestro200 node with the given EEPROM words.
std::vector<std::string> nodeOptions(uint32_t address, const std::string& firmware,
                                     const std::vector<std::pair<uint16_t, uint16_t>>& words = {})
{
    // Each value is tied to its node by prefix, for example "100=kestro200" or, for a word,
    // "100:24=" followed by the value, so the lists of several nodes can be joined without mixing
    // them up.
    const std::string a = std::to_string(address);
    std::vector<std::string> options{"--node",          a, "--node-model", a + "=kestro200", "--node-firmware",
                                     a + "=" + firmware};
    for (const auto& [location, value] : words)
        options.insert(options.end(),
                       {"--node-eeprom", a + ":" + std::to_string(location) + "=" + std::to_string(value)});
    return options;
}

// Words of a node sampling 8 channels, raw 16-bit, at 256 Hz in sync mode, transmit only.
std::vector<std::pair<uint16_t, uint16_t>> syncWords(uint16_t rate = sampleRate_256Hz, uint16_t channels = 0x00FF)
{
    // The pairs are EEPROM location and value. These words are what the network reads when addNode
    // is given no configuration. With the defaults a sweep is 8 x 2 = 16 bytes, so 256 Hz makes
    // 4,096 bytes a second, or 64 packets of 64 bytes.
    return {{24, samplingMode_sync},
            {262, 1},
            {72, rate},
            {12, channels},
            {76, dataFormat_raw_uint16},
            {38, collectionMethod_transmitOnly},
            {282, dataMode_raw},
            {300, 0},
            {1024, 0}};
}

std::vector<std::string> join(std::vector<std::vector<std::string>> parts)
{
    // Order is kept, which matters because each option must stay directly in front of its own
    // value.
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

WirelessNodeConfig syncConfig(SamplingMode mode, uint16_t channels, DataFormat format, WirelessSampleRate rate)
{
    // This builds a configuration held by the test, not by a node. Passed to addNode it stays
    // pending, and applyConfiguration refuses it. To apply the network, a test writes it to the
    // node with applyEeprom first and then adds the node without it.
    WirelessNodeConfig config;
    config.samplingMode(mode);
    config.activeChannels(ChannelMask(channels));
    config.dataFormat(format);
    config.sampleRate(rate);
    config.dataCollectionMethod(collectionMethod_transmitOnly);
    config.dataMode(dataMode_raw);
    // The diagnostic interval starts at 0 so that it adds nothing to the bandwidth. The figures
    // test overrides it per row and also sets the burst fields, which are left unset here.
    config.diagnosticInterval(0);
    return config;
}

WirelessSampleRate rateOf(unsigned hertz)
{
    // A rate used in the fixture must have a case here or be 32: any other number ends in the
    // default and is worked out as 32 Hz.
    switch (hertz)
    {
    case 1024:
        return sampleRate_1024Hz;
    case 512:
        return sampleRate_512Hz;
    case 256:
        return sampleRate_256Hz;
    case 128:
        return sampleRate_128Hz;
    case 64:
        return sampleRate_64Hz;
    default:
        return sampleRate_32Hz;
    }
}

template <typename E> std::string messageOf(const std::function<void()>& call)
{
    // Only E and types derived from it are caught. Any other exception leaves this function and
    // fails the test, so a matching message also proves the error type.
    try
    {
        call();
    }
    catch (const E& error)
    {
        return error.what();
    }
    // Returned when the call succeeds, so a missing error shows up as a plain text mismatch in the
    // caller's EXPECT_EQ.
    return "(no error)";
}

// True once every node answers again after the radio reset that applying ends with.
bool nodesBack(SyncSamplingNetwork& network, const std::vector<uint32_t>& addresses)
{
    // Nodes are waited for one after another, and the first that stays silent ends the wait. Every
    // address must already be in the network, since getNodeNetworkInfo throws for an unknown one.
    for (uint32_t address : addresses)
        if (!testsupport::eventually([&] { return network.getNodeNetworkInfo(address).node().ping().success(); }))
            return false;
    return true;
}

} // namespace

TEST(SyncSamplingNetworkTest, SlotArithmetic)
{
    const SampleRate hz512 = SampleRate::fromWirelessSampleRate(sampleRate_512Hz);
    const SampleRate hz256 = SampleRate::fromWirelessSampleRate(sampleRate_256Hz);
    const SampleRate hz16 = SampleRate::fromWirelessSampleRate(sampleRate_16Hz);
    const SampleRate hz32 = SampleRate::fromWirelessSampleRate(sampleRate_32Hz);

    // Rows differ in one or two inputs to isolate each effect: optimizing halves the payload (138
    // to 69, 64 to 32), version 1 drops to 48 at 512 Hz but not at 256 Hz, and giving up lossless
    // raises 64 to 96.
    const struct
    {
        SampleRate rate;
        bool lossless, optimized;
        uint8_t version;
        CommProtocol protocol;
        uint32_t bytes;
    } packets[] = {
        {hz256, true, false, 2, commProtocol_zyntPlus, 138}, {hz256, true, true, 2, commProtocol_zyntPlus, 69},
        {hz256, true, true, 2, commProtocol_zynt, 32},       {hz512, true, false, 1, commProtocol_zynt, 48},
        {hz256, true, false, 1, commProtocol_zynt, 64},      {hz512, true, false, 2, commProtocol_zynt, 64},
        {hz256, false, false, 2, commProtocol_zynt, 96},
    };
    for (const auto& c : packets)
        EXPECT_EQ(SyncSlotMath::maxBytesPerPacket(c.rate, c.lossless, c.optimized, c.version, c.protocol), c.bytes);

    // Diagnostics cost more when lossless is on (1.5 against 1.05), and the last row shows that
    // with nothing special the demand is unchanged at 1.0.
    const struct
    {
        bool lossless, optimized, diagnostics;
        SampleRate rate;
        uint8_t version;
        float factor;
    } factors[] = {
        {false, false, false, hz512, 1, 2.0f}, {false, true, false, hz256, 2, 2.0f},
        {true, false, true, hz256, 2, 1.5f},   {false, false, true, hz256, 2, 1.05f},
        {false, false, false, hz256, 2, 1.0f},
    };
    // The comparison is exact, so the function must return the very float written in the table,
    // such as 1.05f, and not a value close to it.
    for (const auto& c : factors)
        EXPECT_EQ(SyncSlotMath::slotDemandFactor(c.lossless, c.optimized, c.diagnostics, c.rate, c.version), c.factor);

    // Always a power of two from 1 to 64.
    const struct
    {
        // The time to send in is the interval less 4 s and less the burst itself. For 63 packets
        // that is 60 - 4 - 0.98 = 55.02 s, or 1.15 a second, rounded up to 2. For 100 packets in
        // 95 s it is 1.05, again 2. No packets still gives 1.
        uint32_t packets, seconds;
        double burst;
        bool lossless;
        uint32_t transmissions;
    } bursts[] = {
        {77, 60, 1000.0 / 1024, true, 4}, // 1.4 a second, doubled: 77 / 2 + 4 + 1 s is over a minute
        {63, 60, 1000.0 / 1024, false, 2},
        {0, 60, 0.5, false, 1},
        {5000, 10, 1.0, true, 64},
        {10, 4, 0.5, true, 64}, // no room after the 4 s a burst needs: every transmission there is
        {10, 2, 0.5, false, 64},
        {100, 100, 1.0, false, 2},
    };
    for (const auto& c : bursts)
        EXPECT_EQ(SyncSlotMath::burstTransmissionsPerGroup(c.packets, c.seconds, c.burst, c.lossless), c.transmissions)
            << c.packets << " packets every " << c.seconds << " s";

    using namespace WirelessModels;
    // The answer depends on mode, rate and model together: kestro200 needs the check at 16 Hz but
    // not at 32 Hz, while ombrix_1ch still needs it at 32 Hz.
    EXPECT_FALSE(SyncSlotMath::needsSampleDelayCheck(samplingMode_syncBurst, hz16, nimbo));
    EXPECT_TRUE(SyncSlotMath::needsSampleDelayCheck(samplingMode_sync, hz256, nimbo201));
    EXPECT_TRUE(SyncSlotMath::needsSampleDelayCheck(samplingMode_sync, hz16, kestro200));
    EXPECT_FALSE(SyncSlotMath::needsSampleDelayCheck(samplingMode_sync, hz32, kestro200));
    EXPECT_TRUE(SyncSlotMath::needsSampleDelayCheck(samplingMode_sync, hz32, ombrix_1ch));
    EXPECT_TRUE(SyncSlotMath::needsSampleDelayCheck(samplingMode_sync, hz256, fennow));
    // These models may not have the first slot. The networks below are built from kestro200 nodes,
    // which may, in keeping with the address 1 that their first node is expected to get.
    for (auto model : {ombrix_1ch, ombrix_3ch, ombrix_6ch, ombrix_6ch_ip67, fennow, hulvar_mini, hulvar_pro})
        EXPECT_FALSE(SyncSlotMath::firstSlotAllowed(model)) << model;
    EXPECT_TRUE(SyncSlotMath::firstSlotAllowed(kestro200));
}

TEST(SyncSamplingNetworkTest, EachNodesFiguresMatchTheHandWorkedTable)
{
    // One simulator serves every row, with one node per firmware. The nodes get no words here
    // because each row hands its own configuration to addNode.
    SimulatedBase sim(Link::tcp, join({nodeOptions(100, firmware10), nodeOptions(109, firmware9)}));
    std::ifstream file(testsupport::sourcePath("tests/fixtures/sync-network-figures.txt"));
    ASSERT_TRUE(file) << "missing fixture";
    std::string line;
    int rows = 0;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // Puts the row's text into any failure message, since the checks below are the same for
        // all rows.
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string protocol, mode, format, bar;
        unsigned firmware = 0, rate = 0, lossless = 0, diagnostics = 0, sweeps = 0, gap = 0;
        std::string mask;
        uint32_t sweepBytes = 0, packetBytes = 0, burstPackets = 0, transmissions = 0, slot = 0, maxTdma = 0;
        // Both percentages are later compared exactly, so the fixture must give enough digits to
        // read back as the same float the network computes.
        float percent = 0, currentPercent = 0;
        in >> protocol >> firmware >> mode >> mask >> format >> rate >> lossless >> diagnostics >> sweeps >> gap >>
            bar >> sweepBytes >> packetBytes >> burstPackets >> transmissions >> slot >> maxTdma >> percent >>
            currentPercent;
        // Ten inputs stand before the bar. A missing or extra column puts something other than "|"
        // here, and the test stops before it compares shifted numbers.
        ASSERT_EQ(bar, "|");

        // The mask was read as text because it is hexadecimal: "00FF" becomes 255, which is 8
        // channels.
        WirelessNodeConfig config =
            syncConfig(mode == "burst" ? samplingMode_syncBurst : samplingMode_sync,
                       static_cast<uint16_t>(std::stoul(mask, nullptr, 16)),
                       format == "float" ? dataFormat_cal_float : dataFormat_raw_uint16, rateOf(rate));
        // The interval replaces the zero set by syncConfig, and the sweeps and gap are set for
        // non-burst rows as well.
        config.diagnosticInterval(static_cast<uint16_t>(diagnostics));
        config.numSweeps(sweeps);
        config.timeBetweenBursts(TimeSpan::Seconds(gap));

        const uint32_t address = firmware == 9 ? 109 : 100;
        // A new network for each row keeps the node alone on the air, which is why its address is
        // expected to be 1 every time. The lossless and protocol settings go in before the node,
        // so its figures are worked out under the row's settings.
        SyncSamplingNetwork network(sim.base());
        network.lossless(lossless != 0);
        network.communicationProtocol(protocol == "zyntPlus" ? commProtocol_zyntPlus : commProtocol_zynt);
        network.addNode(WirelessNode(address, sim.base()), config);

        SyncNetworkInfo& info = network.getNodeNetworkInfo(address);
        EXPECT_EQ(info.bytesPerSweep(), sweepBytes);
        EXPECT_EQ(info.maxBytesPerPacket(), packetBytes);
        EXPECT_EQ(info.maxRetransmissionsPerBurst(), burstPackets);
        EXPECT_EQ(info.transmissionsPerGroup(), transmissions);
        EXPECT_EQ(info.slotSize(), slot);
        EXPECT_EQ(info.maxTdmaAddress(), maxTdma);
        EXPECT_EQ(info.percentBandwidth(), percent);
        EXPECT_EQ(info.currentPercentBandwidth(), currentPercent);
        EXPECT_EQ(info.status(), SyncNetworkInfo::status_OK);
        EXPECT_EQ(info.tdmaAddress(), 1u);
        EXPECT_TRUE(network.ok());
        ++rows;
    }
    // Without this count, a fixture that lost its rows would pass, because the loop would simply
    // compare nothing.
    EXPECT_EQ(rows, 11);
}

TEST(SyncSamplingNetworkTest, NodesShareTheAirUntilItIsFullThenApplyWritesTheirSlots)
{
    SimulatedBase sim(Link::tcp,
                      join({nodeOptions(10, firmware10, syncWords()), nodeOptions(20, firmware10, syncWords()),
                            nodeOptions(30, firmware10, syncWords())}));
    // Each node needs 64 transmissions of 8 slots, 512 of the 1,024 in a group, so two nodes fill
    // the air. Each returns every 16 slots: node 10 takes the first 8 of them and node 20 the
    // other 8, hence addresses 1 and 9.
    SyncSamplingNetwork network(sim.base());
    network.addNode(WirelessNode(10, sim.base()));
    network.addNode(WirelessNode(20, sim.base()));
    EXPECT_EQ(network.getNodeNetworkInfo(10).tdmaAddress(), 1u);
    EXPECT_EQ(network.getNodeNetworkInfo(20).tdmaAddress(), 9u);
    EXPECT_FLOAT_EQ(network.percentBandwidth(), 100.0f);
    EXPECT_TRUE(network.ok());

    // A node that does not fit is still added and counted, so the total reads 150 percent. The
    // whole network then stops being OK, and applying is refused until the node is removed.
    network.addNode(WirelessNode(30, sim.base()));
    EXPECT_EQ(network.getNodeNetworkInfo(30).status(), SyncNetworkInfo::status_DoesNotFit);
    EXPECT_FLOAT_EQ(network.percentBandwidth(), 150.0f);
    EXPECT_FALSE(network.ok());
    EXPECT_EQ(messageOf<Error>([&] { network.applyConfiguration(); }),
              "Network status is not OK. Configuration cannot be applied.");

    network.removeNode(30);
    EXPECT_TRUE(network.ok());
    // An OK status is not enough to start: the slots have to be written to the nodes first.
    EXPECT_EQ(messageOf<Error>([&] { network.startSampling(); }),
              "Network configuration has not been applied. Cannot start sampling.");
    network.applyConfiguration();
    // The pattern searched for is 0x0008, then location, then value. A count of exactly 2 means
    // one write for each node, so a skipped node and a repeated write both fail.
    for (const auto& [location, value] : std::vector<std::pair<uint16_t, uint16_t>>{{264, 64}, {266, 1}, {272, 1}})
        EXPECT_EQ(sim.count(join({word(0x0008), word(location), word(value)})), 2u) << location;
    // Location 36 receives the node's own TDMA address, so the values 1 and 9 are each expected
    // once, not twice.
    EXPECT_EQ(sim.count(join({word(0x0008), word(36), word(1)})), 1u);
    EXPECT_EQ(sim.count(join({word(0x0008), word(36), word(9)})), 1u);
    // The value is left out of this pattern, so it would match a write of anything to location
    // 276.
    EXPECT_EQ(sim.count(join({word(0x0008), word(276)})), 0u);          // not a burst network
    EXPECT_EQ(sim.count(join({word(0x0008), word(250), word(2)})), 2u); // each node's radio reset, last

    ASSERT_TRUE(nodesBack(network, {10, 20}));
    network.startSampling();
    for (uint32_t address : {10u, 20u})
    {
        EXPECT_TRUE(network.getNodeNetworkInfo(address).startedSampling());
        // The state is looked up by address alone, without the network or the base station, so
        // this checks that starting also updates what is recorded outside the network object.
        EXPECT_EQ(NodeCommTimes::getDeviceState(address), DeviceState::sampling);
    }
}

TEST(SyncSamplingNetworkTest, EdgeCases)
{
    // All the blocks below share these nodes, each with its own network. Node 40 must keep its
    // stored 32 Hz until the last block, which works because the earlier blocks only hold
    // configurations as pending and never write them.
    SimulatedBase sim(Link::tcp, join({nodeOptions(40, firmware10, syncWords(sampleRate_32Hz, 0x0001)),
                                       nodeOptions(41, firmware9, syncWords(sampleRate_32Hz, 0x0001)),
                                       nodeOptions(42, firmware10, {{24, samplingMode_nonSync}})}));
    const auto node = [&](uint32_t address) { return WirelessNode(address, sim.base()); };

    {
        SCOPED_TRACE("an empty network");
        SyncSamplingNetwork network(sim.base());
        // With no nodes, refreshing, applying and starting must all return quietly. An exception
        // from any of them would fail the test.
        network.refresh();
        EXPECT_EQ(network.percentBandwidth(), 0.0f);
        EXPECT_TRUE(network.ok());
        network.applyConfiguration();
        network.startSampling();
        EXPECT_EQ(messageOf<Error>([&] { network.getNodeNetworkInfo(40); }), "Node 40 was not found in the network.");
    }
    {
        SCOPED_TRACE("the same node twice keeps the first; a bad second configuration removes nothing");
        SyncSamplingNetwork network(sim.base());
        network.addNode(node(40), syncConfig(samplingMode_sync, 0x0001, dataFormat_raw_uint16, sampleRate_64Hz));
        // The second add raises no error and changes nothing: 64 Hz stays pending, not 128 Hz.
        network.addNode(node(40), syncConfig(samplingMode_sync, 0x0001, dataFormat_raw_uint16, sampleRate_128Hz));
        EXPECT_EQ(network.getNodeNetworkInfo(40).pendingConfig().sampleRate(), sampleRate_64Hz);
        WirelessNodeConfig nonSync;
        nonSync.samplingMode(samplingMode_nonSync);
        try
        {
            // The address is already in the network, yet the configuration is still checked and
            // rejected. The first entry must survive that, as the sample rate read again below
            // shows.
            network.addNode(node(40), nonSync);
            // Reached only if nothing was thrown. Without it the try block would pass silently.
            ADD_FAILURE() << "added";
        }
        catch (const Error_InvalidNodeConfig& error)
        {
            EXPECT_EQ(error.nodeAddress(), 40u);
            ASSERT_EQ(error.issues().size(), 1u);
            EXPECT_EQ(error.issues()[0].description(),
                      "Pending configuration is not set for Synchronized Sampling mode.");
        }
        EXPECT_EQ(network.getNodeNetworkInfo(40).pendingConfig().sampleRate(), sampleRate_64Hz);
        EXPECT_EQ(messageOf<Error>([&] { network.applyConfiguration(); }),
                  "Cannot apply network settings with a pending config.");
    }
    {
        SCOPED_TRACE("a node not set for sync sampling");
        SyncSamplingNetwork network(sim.base());
        // This message says "Configuration" where the one above says "Pending configuration": here
        // the mode comes from the node's own words and not from a configuration passed to addNode.
        EXPECT_EQ(messageOf<Error_InvalidNodeConfig>([&] { network.addNode(node(42)); }),
                  "Invalid Configuration: Configuration is not set for Synchronized Sampling mode.");
        // A rejected node must leave no entry behind.
        EXPECT_EQ(messageOf<Error>([&] { network.getNodeNetworkInfo(42); }), "Node 42 was not found in the network.");
    }
    {
        SCOPED_TRACE("log only, and neither raw nor derived data");
        SyncSamplingNetwork network(sim.base());
        WirelessNodeConfig logOnly = syncConfig(samplingMode_sync, 0x0001, dataFormat_raw_uint16, sampleRate_64Hz);
        logOnly.dataCollectionMethod(collectionMethod_logOnly);
        network.addNode(node(40), logOnly);
        WirelessNodeConfig noData = syncConfig(samplingMode_sync, 0x0001, dataFormat_raw_uint16, sampleRate_64Hz);
        noData.dataMode(dataMode_none);
        network.addNode(node(41), noData);
        // A log-only node sends nothing and holds no address, hence 0. It still counts as OK, so
        // it does not block the network.
        const SyncNetworkInfo& logged = network.getNodeNetworkInfo(40);
        EXPECT_EQ(logged.tdmaAddress(), 0u);
        EXPECT_EQ(logged.percentBandwidth(), 0.0f);
        EXPECT_EQ(logged.status(), SyncNetworkInfo::status_OK);
        // Zero transmissions must not upset the slot arithmetic: the highest address is still a
        // valid 1 and the share is 0.
        const SyncNetworkInfo& silent = network.getNodeNetworkInfo(41);
        EXPECT_EQ(silent.transmissionsPerGroup(), 0u);
        EXPECT_EQ(silent.maxTdmaAddress(), 1u);
        EXPECT_EQ(silent.percentBandwidth(), 0.0f);
        EXPECT_TRUE(network.ok());
    }
    {
        SCOPED_TRACE("a legacy node keeps the last slots and moves the others' addresses");
        SyncSamplingNetwork network(sim.base());
        network.addNode(node(40));
        network.addNode(node(41));
        // Version 1 is what makes node 41 the legacy node in this network. Node 40 has the newer
        // firmware.
        EXPECT_EQ(network.getNodeNetworkInfo(41).syncSamplingVersion(), 1);
        // 1 channel at 32 Hz: 1 transmission a second, 8 slots of 1023.
        EXPECT_NEAR(network.getNodeNetworkInfo(40).percentBandwidth(), 8.0f / 1023 * 100, 0.0001);
        // This is the address the network reports. With a legacy node present, the word written
        // for the modern node is 4 higher, while the legacy node's address is written exactly as
        // reported.
        const uint32_t modern = network.getNodeNetworkInfo(40).tdmaAddress();
        network.applyConfiguration();
        EXPECT_EQ(sim.count(join({word(0x0008), word(36), word(static_cast<uint16_t>(modern + 4))})), 1u);
        EXPECT_EQ(sim.count(join({word(0x0008), word(36),
                                  word(static_cast<uint16_t>(network.getNodeNetworkInfo(41).tdmaAddress()))})),
                  1u);
    }
}

TEST(SyncSamplingNetworkTest, ANodeThatStopsAnsweringIsMarkedAndItsErrorPasses)
{
    // Only node 50 exists in the simulator. Node 59 can be added because its settings are read
    // from the cache, but anything that has to reach it over the air fails.
    SimulatedBase sim(Link::tcp, join({nodeOptions(50, firmware10, syncWords(sampleRate_32Hz, 0x0001))}));
    // Node 59 is not on the air: what it would say comes from a cache the test fills.
    WirelessNode absent(59, sim.base());
    // The cache must be filled before addNode, which reads these words. Locations 24, 72 and 12
    // give sync mode, 32 Hz and one channel, the same as node 50, so the two ask for equal shares.
    absent.impl().importEepromCache({{46, 2090},
                                     {48, 8},
                                     {108, 0x0A00},
                                     {110, 0x8270},
                                     {124, 0x0100},
                                     {126, 0xFFFF},
                                     {24, samplingMode_sync},
                                     {72, sampleRate_32Hz},
                                     {12, 1},
                                     {76, 1},
                                     {38, 2},
                                     {282, 1},
                                     {300, 0},
                                     {1024, 0},
                                     {262, 1},
                                     {136, 0}});
    SyncSamplingNetwork network(sim.base());
    network.addNode(WirelessNode(50, sim.base()));
    network.addNode(absent);
    ASSERT_TRUE(network.ok());

    // Apply writes in network order (equal shares: the smaller address first); node 50 stays written.
    EXPECT_THROW(network.applyConfiguration(), Error);
    EXPECT_TRUE(network.getNodeNetworkInfo(50).configApplied());
    EXPECT_FALSE(network.getNodeNetworkInfo(59).configApplied());

    // The network's copy of the node shares this cache, so clearing it here takes the words away
    // from the network too.
    absent.clearEepromCache();
    // Changing the setting makes the network work out its nodes again. Node 59 can no longer be
    // read, so the error reaches the caller, and the node is also marked, which keeps the network
    // from being OK afterwards.
    EXPECT_THROW(network.lossless(false), Error);
    EXPECT_EQ(network.getNodeNetworkInfo(59).status(), SyncNetworkInfo::status_PoorCommunication);
    EXPECT_FALSE(network.ok());
}

TEST(SyncSamplingNetworkTest, ThreeNodesStartTogetherOnTheBeaconsGridInTheirOwnSlots)
{
    const std::vector<uint32_t> addresses{70, 71, 72};
    SimulatedBase sim(Link::tcp,
                      join({nodeOptions(70, firmware10), nodeOptions(71, firmware10), nodeOptions(72, firmware10)}));
    SyncSamplingNetwork network(sim.base());
    for (uint32_t address : addresses)
    {
        WirelessNode node(address, sim.base());
        WirelessNodeConfig config = syncConfig(samplingMode_sync, 0x0003, dataFormat_raw_uint16, sampleRate_64Hz);
        for (uint16_t group : {0x0001, 0x0002, 0x0004})
            config.lowPassFilter(ChannelMask(group), static_cast<Filter>(4416)); // the images' 12 Hz stops 64 Hz
        // Written straight to the node, so that addNode below needs no pending configuration and
        // applyConfiguration is allowed.
        config.applyEeprom(*node.features(), node.eepromHelper());
        network.addNode(node);
    }
    // The three nodes are set up alike, so this is 3 x 3.125 percent.
    EXPECT_NEAR(network.percentBandwidth(), 9.375f, 0.0001);
    for (std::size_t i = 0; i < addresses.size(); ++i)
    {
        const SyncNetworkInfo& info = network.getNodeNetworkInfo(addresses[i]);
        EXPECT_EQ(info.transmissionsPerGroup(), 8u);
        // Blocks are 8 slots wide, which gives the addresses 1, 9 and 17.
        EXPECT_EQ(info.tdmaAddress(), 1u + 8 * i);
    }
    network.applyConfiguration();
    // The beacon's start time is the origin that every sweep's timestamp is measured against
    // below.
    const uint64_t beacon = sim.base().enableBeacon().nanoseconds();
    ASSERT_TRUE(nodesBack(network, addresses));
    network.startSampling();

    // Ten seconds of sweeps of each node (they come in real time: the deadline only guards a hang).
    std::map<uint32_t, std::vector<DataSweep>> sweeps;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto enough = [&]
    {
        // Indexing creates an empty list for a node that has sent nothing yet, so a silent node
        // counts as zero sweeps. Ten seconds at 64 Hz are 640 sweeps.
        for (uint32_t address : addresses)
            if (sweeps[address].size() < 64 * 10)
                return false;
        return true;
    };
    while (!enough() && std::chrono::steady_clock::now() < end)
        for (DataSweep& sweep : sim.base().getData(100))
            sweeps[sweep.nodeAddress()].push_back(std::move(sweep));
    ASSERT_TRUE(enough());

    constexpr uint64_t period = 15'625'000; // 64 Hz
    // These limits start as wide as possible and are narrowed by each node, to the latest first
    // sweep and the earliest last one. What remains is the time covered by all three nodes.
    uint64_t from = 0;
    uint64_t to = UINT64_MAX;
    for (uint32_t address : addresses)
    {
        SCOPED_TRACE(address);
        const auto& list = sweeps[address];
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const uint64_t at = list[i].timestamp().nanoseconds();
            ASSERT_EQ((at - beacon) % period, 0u) << "sweep " << i << " off the grid";
            if (i > 0)
            {
                // The tick has 16 bits, so 0 follows 65535. A lost sweep shows in the tick, and a
                // wrongly dated one shows in the timestamp check after it.
                ASSERT_EQ(list[i].tick(), (list[i - 1].tick() + 1) % 65536) << "a gap after sweep " << i - 1;
                ASSERT_EQ(at, list[i - 1].timestamp().nanoseconds() + period);
            }
        }
        from = std::max<uint64_t>(from, list.front().timestamp().nanoseconds());
        to = std::min<uint64_t>(to, list.back().timestamp().nanoseconds());
    }
    // Each node's first sample is on a whole beacon second, the three within a second of each other (a start
    // just before a second's turn begins a second earlier), so all sample the same instants from `from` on.
    for (uint32_t address : addresses)
    {
        const uint64_t first = sweeps[address].front().timestamp().nanoseconds();
        EXPECT_EQ((first - beacon) % 1'000'000'000, 0u) << address;
        // The subtraction cannot go below zero, because `from` is the latest of the first
        // timestamps.
        EXPECT_LE(from - first, 1'000'000'000u) << address;
    }
    // 640 sweeps span 639 periods, about 9.98 s. Starts up to 1 s apart still leave nearly 9 s in
    // common, so 8 s is a bound with some room.
    EXPECT_GE(to - from, 8 * 1'000'000'000ull);

    // Each node sent in its own blocks, and no two blocks met.
    std::map<uint32_t, std::set<unsigned>> slots;
    for (const std::string& note : sim.notes())
    {
        EXPECT_EQ(note.find("slot clash"), std::string::npos) << note;
        unsigned node = 0;
        unsigned slot = 0;
        // Only notes that yield both numbers are transmissions. All others are skipped once they
        // have been checked for a clash.
        if (std::sscanf(note.c_str(), "tx node %u slot %u", &node, &slot) == 2)
            slots[node].insert(slot);
    }
    for (std::size_t i = 0; i < addresses.size(); ++i)
    {
        std::set<unsigned> own;
        // Slots count from 0 while addresses count from 1. Eight transmissions over 1,024 slots
        // come 128 apart, so node 71, with address 9, may use 8, 136, 264 and so on up to 904.
        for (unsigned k = 0; k < 8; ++k)
            own.insert(static_cast<unsigned>(8 * i + 128 * k));
        // The loop after this passes on an empty set, so a node that never sent has to be caught
        // here.
        EXPECT_FALSE(slots[addresses[i]].empty());
        for (unsigned slot : slots[addresses[i]])
            EXPECT_TRUE(own.count(slot)) << addresses[i] << " sent in slot " << slot;
    }
}

// A slow node sends once a second: each packet carries the second's sweeps, so it keeps pace.
TEST(SyncSamplingNetworkTest, AFourHertzNodeAtOneTransmissionASecondKeepsPace)
{
    SimulatedBase sim(Link::tcp, nodeOptions(73, firmware10));
    SyncSamplingNetwork network(sim.base());
    WirelessNode node(73, sim.base());
    // One 2-byte channel at 4 Hz is only 8 bytes a second, far less than a packet, so the node
    // gets the smallest share, a single transmission.
    syncConfig(samplingMode_sync, 0x0001, dataFormat_raw_uint16, sampleRate_4Hz)
        .applyEeprom(*node.features(), node.eepromHelper());
    network.addNode(node);
    EXPECT_EQ(network.getNodeNetworkInfo(73).transmissionsPerGroup(), 1u);
    network.applyConfiguration();
    sim.base().enableBeacon();
    ASSERT_TRUE(nodesBack(network, {73}));
    network.startSampling();

    // Sweeps as they arrive, with the time each arrived.
    std::vector<std::pair<uint64_t, uint64_t>> arrived; // sweep time, arrival, both ns since 1970
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // 32 sweeps are eight seconds of data. The deadline ends the loop if the node falls silent.
    while (arrived.size() < 4 * 8 && std::chrono::steady_clock::now() < end)
        for (const DataSweep& sweep : sim.base().getData(100))
            arrived.emplace_back(sweep.timestamp().nanoseconds(), Utils::getCurrentSystemTime());
    ASSERT_GE(arrived.size(), 4u * 8) << "a 4 Hz node sent fewer than 4 sweeps a second";
    // At full pace, 32 sweeps cover 31 quarter-second steps, or 7.75 s. If sweeps were dropped,
    // the same number would stretch over a longer time and pass the 9 s limit.
    const uint64_t span = arrived.back().first - arrived.front().first;
    EXPECT_LE(span, 9'000'000'000ull) << "32 sweeps span " << span << " ns";
    // The inner min turns the delay into 0 when a sweep is stamped later than the clock reads.
    // Plain unsigned subtraction would wrap to a huge number there.
    for (const auto& [time, at] : arrived)
        EXPECT_LE(at - std::min(at, time), 3'000'000'000ull) << "a sweep arrived long after it was sampled";
    const std::vector<std::string> notes = sim.notes();
    // Searching backwards from position 0 tests for a prefix, and the space after 73 keeps longer
    // node numbers from matching.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::string& note) { return note.rfind("tx node 73 ", 0) == 0; }));
}

TEST(SyncSamplingNetworkTest, ANodeThatNeverStartsIsNamedAndTheOthersStayStarted)
{
    SimulatedBase sim(Link::tcp, join({nodeOptions(80, firmware10, syncWords(sampleRate_32Hz, 0x0001)),
                                       nodeOptions(81, firmware10, syncWords(sampleRate_32Hz, 0x0001))}));
    SyncSamplingNetwork network(sim.base());
    network.addNode(WirelessNode(80, sim.base()));
    network.addNode(WirelessNode(81, sim.base()));
    network.applyConfiguration();
    // Once back from the radio reset, node 81 goes to sleep, and a sleeping node hears nothing.
    ASSERT_TRUE(nodesBack(network, {80, 81}));
    // Sleep has to come after applying and after the wait: a sleeping node would miss the writes
    // and never answer the ping.
    ASSERT_TRUE(network.getNodeNetworkInfo(81).node().sleep());
    try
    {
        network.startSampling();
        ADD_FAILURE() << "every node started";
    }
    catch (const Error_NodeCommunication& error)
    {
        // Only the node that failed is named. Node 80 is not stopped because of it, as the checks
        // after the catch show.
        EXPECT_EQ(error.nodeAddress(), 81u);
        EXPECT_STREQ(error.what(), "Failed to start Synchronized Sampling on Node(s) 81.");
    }
    EXPECT_TRUE(network.getNodeNetworkInfo(80).startedSampling());
    EXPECT_FALSE(network.getNodeNetworkInfo(81).startedSampling());
    EXPECT_EQ(NodeCommTimes::getDeviceState(80), DeviceState::sampling);
}

TEST(SyncSamplingNetworkTest, EventNodesShareTheSlotsTheSyncNodesLeave)
{
    std::vector<std::vector<std::string>> options;
    for (uint32_t address = 90; address <= 94; ++address)
        options.push_back(nodeOptions(address, firmware10));
    SimulatedBase sim(Link::tcp, join(options));
    SyncSamplingNetwork network(sim.base());
    // Sync nodes of 64, 32 and 16 transmissions leave 128 slots: 16 blocks of 8.
    network.addNode(WirelessNode(90, sim.base()),
                    syncConfig(samplingMode_sync, 0x00FF, dataFormat_raw_uint16, sampleRate_256Hz));
    network.addNode(WirelessNode(91, sim.base()),
                    syncConfig(samplingMode_sync, 0x0007, dataFormat_raw_uint16, sampleRate_256Hz));
    network.addNode(WirelessNode(92, sim.base()),
                    syncConfig(samplingMode_sync, 0x0001, dataFormat_raw_uint16, sampleRate_512Hz));
    // Alone, each event node would ask for 128 transmissions (8 float channels at 256 Hz); two nodes of
    // 8,192 bytes a second share the 16 blocks half and half.
    for (uint32_t address : {93u, 94u})
        network.addNode(WirelessNode(address, sim.base()),
                        syncConfig(samplingMode_syncEvent, 0x00FF, dataFormat_cal_float, sampleRate_256Hz));

    const struct
    {
        // A node returns every 1,024 / transmissions slots, which is also its highest address.
        // Node 90 takes the first 8 of every 16 slots, node 91 slots 9-16 of every 32, and node 92
        // slots 25-32 of every 64. That leaves 57-64 and 121-128 of every 128 for the two event
        // nodes.
        uint32_t address, transmissions, tdma, maxTdma;
        float percent;
    } expected[] = {
        {90, 64, 1, 16, 50.0f},  {91, 32, 9, 32, 25.0f},   {92, 16, 25, 64, 12.5f},
        {93, 8, 57, 128, 6.25f}, {94, 8, 121, 128, 6.25f},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.address);
        const SyncNetworkInfo& info = network.getNodeNetworkInfo(e.address);
        EXPECT_EQ(info.transmissionsPerGroup(), e.transmissions);
        EXPECT_EQ(info.tdmaAddress(), e.tdma);
        EXPECT_EQ(info.maxTdmaAddress(), e.maxTdma);
        // The share is transmissions x 8 / 1,024: 64 gives 50 percent and 8 gives 6.25. The five
        // shares add up to exactly 100, so the network is full and still OK.
        EXPECT_FLOAT_EQ(info.percentBandwidth(), e.percent);
        EXPECT_EQ(info.status(), SyncNetworkInfo::status_OK);
    }
    EXPECT_FLOAT_EQ(network.percentBandwidth(), 100.0f);
    EXPECT_TRUE(network.ok());
}
