// The packet collector: sweeps in arrival order, its bounds, its short wait, and the node
// communication record it keeps up to date.
#include "vexa/wireless/WirelessPacketCollector.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeCommTimes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vexa;
using namespace wirelesstest;

namespace
{

// Rate codes as they stand in a payload; the tests here compare ticks and values, so the rates
// only have to be well formed.
constexpr uint8_t rate1Hz = 113;
constexpr uint8_t rate4Hz = 111;

// Builds a packet from its fields, with no frame bytes or checksum, so the collector is exercised
// without the parser. The type is an int so that a test can write the wire value in hex; only the
// first delivery flag is set.
WirelessPacket received(int type, uint32_t node, const Bytes& payload,
                        WirelessPacket::AsppVersion version = WirelessPacket::aspp_v1)
{
    WirelessPacket packet;
    packet.asppVersion(version);
    packet.type(static_cast<WirelessPacket::PacketType>(type));
    packet.deliveryStopFlags(DeliveryStopFlags{true, false, false, false});
    packet.nodeAddress(node);
    packet.payload(ByteStream(payload));
    return packet;
}

// One packet that yields one sweep, whose single value equals its tick, so a sweep can be traced
// back to its packet.
WirelessPacket ldc(uint32_t node, uint16_t tick)
{
    return received(0x04, node, ldcPayload(0x01, rate1Hz, 3, tick, {tick}));
}

TEST(WirelessPacketCollectorTest, SweepsComeOutInArrivalOrder)
{
    WirelessPacketCollector collector;
    Bytes buffered = ldcPayload(0x01, rate1Hz, 3, 100, {0});
    // The builder wrote value 0; these four follow it as 16-bit values. With one channel active,
    // that makes five sweeps in one packet, at ticks 100 to 104.
    for (int value = 1; value < 5; ++value)
        put16(buffered, static_cast<uint32_t>(value));
    collector.addDataPacket(received(0x0D, 9001, buffered));
    const uint32_t now = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // Three two-byte values, 5, 6 and 7, at ticks 200 to 202. They continue the first packet's 0
    // to 4, so a value is also the expected index in the drained list.
    collector.addDataPacket(
        received(0x0A, 9002, syncPayload(0, 0x01, rate4Hz, 3, 200, now, 0, bytesOf({0, 5, 0, 6, 0, 7}))));

    std::vector<DataSweep> sweeps;
    collector.getDataSweeps(sweeps);
    ASSERT_EQ(sweeps.size(), 8u);
    // For example, i = 6 falls in the second packet: node 9002, tick 200 + 6 - 5 = 201, value 6.
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(sweeps[i].nodeAddress(), i < 5 ? 9001u : 9002u);
        EXPECT_EQ(sweeps[i].tick(), i < 5 ? 100 + i : 200 + i - 5);
        EXPECT_EQ(sweeps[i].data().at(0).as_uint16(), i);
    }

    // The list is appended to, not replaced.
    collector.addDataPacket(ldc(9001, 7));
    collector.getDataSweeps(sweeps);
    EXPECT_EQ(sweeps.size(), 9u);
}

TEST(WirelessPacketCollectorTest, AnEmptyDrainWaitsAboutTenMilliseconds)
{
    WirelessPacketCollector collector;
    std::vector<DataSweep> sweeps;
    // The steady clock is used because a change of the system time during the wait would falsify
    // the measurement.
    const auto start = std::chrono::steady_clock::now();
    collector.getDataSweeps(sweeps);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(sweeps.empty());
    // The lower bound leaves a millisecond for rounding. The upper bound is wide, so a busy
    // machine passes and only a wait that hangs fails.
    EXPECT_GE(waited, std::chrono::milliseconds(9));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

// One thread adds while this one drains; a lost, doubled or reordered packet would show up in the
// ticks checked at the end.
TEST(WirelessPacketCollectorTest, DrainsWhileTheDataThreadAddsKeepEveryPacketInOrder)
{
    WirelessPacketCollector collector;
    std::vector<DataSweep> sweeps;
    std::thread producer(
        [&]
        {
            // Ticks 1 to 199, one packet each. The yield gives the draining thread chances to run
            // between two additions.
            for (uint16_t tick = 1; tick < 200; ++tick)
            {
                collector.addDataPacket(ldc(9003, tick));
                std::this_thread::yield();
            }
        });
    // A drain may come back empty after its short wait, so this repeats until the first sweeps
    // arrive. The join then guarantees that the last drain sees the remainder, and it must precede
    // the ASSERT: leaving the test with a joinable thread would terminate the process.
    while (sweeps.empty())
        collector.getDataSweeps(sweeps);
    producer.join();
    collector.getDataSweeps(sweeps);
    ASSERT_EQ(sweeps.size(), 199u);
    for (std::size_t i = 0; i < sweeps.size(); ++i)
        EXPECT_EQ(sweeps[i].tick(), i + 1);
}

TEST(WirelessPacketCollectorTest, TheOldestPacketGoesWhenFull)
{
    WirelessPacketCollector collector;
    // One packet more than fits, so exactly one has to go.
    const uint32_t total = WirelessPacketCollector::dataPacketCapacity + 1;
    // A tick has 16 bits, so the node address moves on by one every 65536 packets and no two
    // packets share both. Packet 65535 is node 9004 with tick 65535, packet 65536 is node 9005
    // with tick 0.
    for (uint32_t i = 0; i < total; ++i)
        collector.addDataPacket(received(0x04, 9004 + i / 65536, ldcPayload(0x01, rate1Hz, 3, i & 0xFFFF, {1})));
    std::vector<DataSweep> sweeps;
    collector.getDataSweeps(sweeps);
    ASSERT_EQ(sweeps.size(), WirelessPacketCollector::dataPacketCapacity);
    // Packet 0 was dropped, so index 0 holds tick 1 and index 65535 holds tick 0 of the next node.
    // ASSERT stops at the first mismatch instead of printing one failure for each of the packets.
    for (uint32_t i = 0; i < sweeps.size(); ++i)
        ASSERT_EQ(sweeps[i].tick(), (i + 1) & 0xFFFF) << i;
    EXPECT_EQ(sweeps.front().nodeAddress(), 9004u);
    EXPECT_EQ(sweeps.back().nodeAddress(), 9005u);
}

TEST(WirelessPacketCollectorTest, NodesAreHeardFromEvenWhenTheirPacketIsDropped)
{
    // The record keeps every address for the life of the process: a repeated run takes addresses not yet heard.
    static uint32_t runs = 0;
    // Each run uses two addresses, hence the factor: 9100 and 9101 first, then 9102 and 9103.
    const uint32_t node = 9100 + 2 * runs++;
    const uint32_t echoing = node + 1;
    EXPECT_THROW(NodeCommTimes::getLastCommTime(node), Error_NoData);
    // EXPECT_THROW checks the type alone, so a second call catches the error to compare its text.
    // That it throws at all is settled by the line above.
    try
    {
        NodeCommTimes::getLastCommTime(node);
    }
    catch (const Error_NoData& error)
    {
        EXPECT_STREQ(error.what(), "The Node has not yet been communicated with.");
    }
    // Asking for the state of an unheard node is not an error, unlike asking for its time.
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::unknown);

    WirelessPacketCollector collector;
    // Taken before the packet is added, so the recorded time can't be earlier than this.
    const auto before = std::chrono::system_clock::now();
    // The same type and payload give a sweep in the first framing, but under aspp_v3 they give
    // none. The node still has to be recorded as heard from and as sampling.
    collector.addDataPacket(received(0x04, node, ldcPayload(0x01, rate1Hz, 3, 1, {1}), WirelessPacket::aspp_v3));
    std::vector<DataSweep> sweeps;
    collector.getDataSweeps(sweeps);
    EXPECT_TRUE(sweeps.empty());
    EXPECT_GE(
        NodeCommTimes::getLastCommTime(node).nanoseconds(),
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count()));
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::sampling);

    // A beacon echo counts as heard from but says nothing of sampling.
    NodeCommTimes::updateDeviceState(echoing, DeviceState::idle);
    collector.addDataPacket(received(0x10, echoing, bytesOf({0, 0, 0, 0})));
    EXPECT_NO_THROW(NodeCommTimes::getLastCommTime(echoing));
    EXPECT_EQ(NodeCommTimes::getDeviceState(echoing), DeviceState::idle);
    collector.addDataPacket(ldc(echoing, 1));
    EXPECT_EQ(NodeCommTimes::getDeviceState(echoing), DeviceState::sampling);
}

TEST(WirelessPacketCollectorTest, DiscoveriesKeepTheLastHundred)
{
    WirelessPacketCollector collector;
    const DeliveryStopFlags allFlags{true, true, true, true};
    // Addresses 9201 to 9301, one more than the list holds, so 9201 is the one that goes.
    for (uint32_t node = 1; node <= 101; ++node)
    {
        WirelessPacket packet = received(0x07, 9200 + node, bytesOf({0x0F, 0x12, 0x34}));
        // Replaces the flags set by received(), so the discovery is added with all four set.
        packet.deliveryStopFlags(allFlags);
        collector.addNodeDiscovery(packet);
    }
    const std::vector<NodeDiscovery> discoveries = collector.getNodeDiscoveries();
    ASSERT_EQ(discoveries.size(), 100u);
    EXPECT_EQ(discoveries.front().nodeAddress(), 9202u);
    EXPECT_EQ(discoveries.back().nodeAddress(), 9301u);
    // Reading the discoveries also empties the list, so a second call returns nothing.
    EXPECT_TRUE(collector.getNodeDiscoveries().empty());
    // A discovery updates the communication record too, not just a data packet.
    EXPECT_NO_THROW(NodeCommTimes::getLastCommTime(9301));
}

TEST(WirelessPacketCollectorTest, NodeCommunicationRecordIsSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; ++t)
        threads.emplace_back(
            [t]
            {
                for (uint32_t i = 0; i < 2000; ++i)
                {
                    // Every thread walks the same 50 addresses, each starting one further on, so
                    // they collide on the same entries. Thread 3 at i = 49 gets 52 % 50 = 2, which
                    // is node 9402.
                    const uint32_t node = 9400 + (i + t) % 50;
                    NodeCommTimes::updateCommTime(node);
                    // Odd threads write sleep and even ones sampling. Which write comes last
                    // depends on scheduling, so the final check asks only that the state is no
                    // longer unknown.
                    NodeCommTimes::updateDeviceState(node, t % 2 ? DeviceState::sleep : DeviceState::sampling);
                    // Can't throw Error_NoData here, since this thread has just stored a time for
                    // the node. An exception leaving the thread function would end the process.
                    NodeCommTimes::getLastCommTime(node);
                    NodeCommTimes::getDeviceState(node);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (uint32_t node = 9400; node < 9450; ++node)
        EXPECT_NE(NodeCommTimes::getDeviceState(node), DeviceState::unknown);
}

TEST(WirelessDataPointTest, TheNameSourceRunsOnce)
{
    int calls = 0;
    // The name is given as a callable that counts its runs, so the test can tell a stored name
    // from one worked out again.
    const WirelessDataPoint named(
        33, 0,
        [&]
        {
            ++calls;
            return std::string("custom");
        },
        valueType_uint16, uint16_t{7});
    EXPECT_EQ(named.channelName(), "custom");
    EXPECT_EQ(named.channelName(), "custom");
    EXPECT_EQ(calls, 1);
    // Copied after the name was resolved: the copy gives the same name without running the
    // callable once more.
    const WirelessDataPoint copy = named;
    EXPECT_EQ(copy.channelName(), "custom");
    EXPECT_EQ(calls, 1);

    // Without a name source the name is built from the channel number, and asking for a property
    // the point doesn't carry throws.
    const WirelessDataPoint plain(1, 1, valueType_uint16, uint16_t{7});
    EXPECT_EQ(plain.channelName(), "ch1");
    EXPECT_THROW(plain.channelProperty(channelPropertyId_sourceChannels), Error_NotSupported);
}

} // namespace
