// The base station's node operations against the simulator over a pseudo-terminal: pings that succeed
// and fail, sleep, the wait after the base station's notice, late replies, resets, the node's recorded
// time and state, page and batch reads in the node's command forms, and the protocol test.
#include "support/SimulatedBaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string>

using namespace vexa;
using namespace basetest;
using Clock = std::chrono::steady_clock;

namespace
{

// Addresses no other test uses: the record of node times and states is shared by the whole process.
constexpr uint32_t present = 4100;
constexpr uint32_t absent = 4199;

template <typename E> std::string messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const E& error)
    {
        return error.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

int64_t millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::vector<std::string> withNode(uint32_t node, std::vector<std::string> options)
{
    options.insert(options.begin(), {"--node", std::to_string(node)});
    return options;
}

TEST(BaseStationNodeLinkTest, PingsInEachTablesForm)
{
    SimulatedBase sim(Link::pty, withNode(present, {"--rssi", "-40,-50"}));
    BaseStation_Impl& base = sim.base().impl();
    sim.base().timeout(3000);
    struct Case
    {
        const char* name;
        WirelessProtocol table;
        int framing;
    };
    const Case cases[] = {
        {"legacy table", WirelessProtocol::buildBaseProtocol(), 1},
        {"first framing", WirelessProtocol::buildProtocolRevision9(), 1},
        {"third framing", WirelessProtocol::buildProtocolAspp3(), 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t before = sim.count(word(0x0002), c.framing);
        const PingResponse answer = base.pingNode(c.table, present);
        EXPECT_TRUE(answer.success());
        EXPECT_EQ(answer.nodeRssi(), -40);
        EXPECT_EQ(answer.baseRssi(), -50);
        EXPECT_EQ(sim.count(word(0x0002), c.framing), before + 1);
    }

    // A node that does not answer: a failed ping, no exception.
    sim.base().timeout(20);
    const PingResponse none = base.pingNode(WirelessProtocol::buildProtocolAspp3(), absent);
    EXPECT_FALSE(none.success());
    EXPECT_EQ(none.nodeRssi(), 999);
    EXPECT_EQ(none.baseRssi(), 999);
}

TEST(BaseStationNodeLinkTest, ASuccessRecordsTheNodesTimeAndState)
{
    constexpr uint32_t node = 4101;
    SimulatedBase sim(Link::pty, withNode(node, {"--node-eeprom", "4101:12=5"}));
    BaseStation_Impl& base = sim.base().impl();
    sim.base().timeout(3000);
    const WirelessProtocol table = WirelessProtocol::buildProtocolAspp3();

    NodeCommTimes::updateDeviceState(node, DeviceState::sampling);
    const uint64_t before = Utils::getCurrentSystemTime();
    uint16_t value = 0;
    ASSERT_TRUE(base.readNodeEeprom(table, node, 12, value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::idle);
    EXPECT_GE(NodeCommTimes::getLastCommTime(node).nanoseconds(), before);

    // Sleep pings first, then puts the node to sleep, which is recorded.
    EXPECT_TRUE(base.sleepNode(table, node));
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::sleep);
    EXPECT_EQ(sim.count(word(0x0002), 3), 1u);
    EXPECT_EQ(sim.count(word(0x0032), 3), 1u);
    // Asleep now: the next ping fails, and so does sleep without sending the command.
    sim.base().timeout(20);
    EXPECT_FALSE(base.sleepNode(table, node));
    EXPECT_EQ(sim.count(word(0x0002), 3), 2u);
    EXPECT_EQ(sim.count(word(0x0032), 3), 1u);
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::sleep);
}

TEST(BaseStationNodeLinkTest, LegacySleepIsSentWithoutAnAnswer)
{
    constexpr uint32_t node = 4102;
    SimulatedBase sim(Link::pty, withNode(node, {}));
    sim.base().timeout(3000);
    const auto start = Clock::now();
    EXPECT_TRUE(sim.base().impl().sleepNode(WirelessProtocol::buildBaseProtocol(), node));
    EXPECT_LT(millisecondsSince(start), 3000); // the ping's answer was waited for, nothing more
    EXPECT_EQ(sim.waitForCount(Bytes{0x32, 0x10, 0x06}, 1, 0), 1u);
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::sleep);
}

TEST(BaseStationNodeLinkTest, TheNoticeExtendsTheWait)
{
    // The notice announces 6 s; the node answers after 3 s. Each margin is seconds wide, so that a loaded machine
    // that delays the notice or the answer by a second still takes the same path.
    constexpr int64_t announced = 6000;
    constexpr int64_t answer = 3000;
    SimulatedBase sim(Link::pty, withNode(present, {"--base-received", std::to_string(announced) + "," +
                                                                           std::to_string(answer)}));
    BaseStation_Impl& base = sim.base().impl();
    // The first wait only has to see the notice; it ends when the notice comes.
    sim.base().timeout(2000);
    const WirelessProtocol table = WirelessProtocol::buildProtocolRevision1();

    // An answer past the first wait: only the notice's wait can have taken it.
    auto start = Clock::now();
    EXPECT_TRUE(base.pingNode(table, present).success());
    EXPECT_GE(millisecondsSince(start), answer);

    // Nobody answers: the second wait is the announced time and 75 ms (a serial link), no more.
    start = Clock::now();
    EXPECT_FALSE(base.pingNode(table, absent).success());
    const int64_t waited = millisecondsSince(start);
    EXPECT_GE(waited, announced + 75);
    // Short of the announced time taken twice, with room for a loaded machine.
    EXPECT_LT(waited, 2 * announced);
}

TEST(BaseStationNodeLinkTest, ALateReplyIsIgnored)
{
    SimulatedBase sim(Link::pty, withNode(present, {"--reply-delay", "400", "--node-eeprom", "4100:12=12",
                                                    "--node-eeprom", "4100:14=14"}));
    BaseStation_Impl& base = sim.base().impl();
    const WirelessProtocol table = WirelessProtocol::buildProtocolRevision1();
    uint16_t value = 0;
    sim.base().timeout(20);
    EXPECT_FALSE(base.readNodeEeprom(table, present, 12, value));
    // The answer for 12 arrives while the read of 14 waits; the read takes only its own.
    sim.base().timeout(3000);
    EXPECT_TRUE(base.readNodeEeprom(table, present, 14, value));
    EXPECT_EQ(value, 14);
}

TEST(BaseStationNodeLinkTest, RefusalsOfTheNode)
{
    SimulatedBase sim(Link::pty,
                      withNode(present, {"--node-eeprom-error", "4100:12=3", "--node-eeprom-error", "4100:14=7"}));
    BaseStation_Impl& base = sim.base().impl();
    sim.base().timeout(3000);
    const WirelessProtocol table = WirelessProtocol::buildProtocolAspp3();
    uint16_t value = 0;
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.writeNodeEeprom(table, present, 12, 1); }),
              "EEPROM 12 is read only.");
    EXPECT_EQ(messageOf<Error_NotSupported>([&] { base.readNodeEeprom(table, present, 12, value); }),
              "EEPROM 12 is read only.");
    EXPECT_FALSE(base.writeNodeEeprom(table, present, 14, 1));
    EXPECT_FALSE(base.readNodeEeprom(table, present, 14, value));
}

TEST(BaseStationNodeLinkTest, ResetsOfThirdFramingNodes)
{
    SimulatedBase sim(Link::pty, withNode(present, {"--restart-ms", "100000"}));
    BaseStation_Impl& base = sim.base().impl();
    sim.base().timeout(3000);
    EXPECT_NO_THROW(base.execNodeResetRadio_v2(present));
    EXPECT_EQ(sim.count(join({word(0x0031), Bytes{2}}), 3), 1u);
    // Restarting now: silent.
    sim.base().timeout(20);
    try
    {
        base.execNodeCyclePower_v2(present);
        ADD_FAILURE() << "no exception";
    }
    catch (const Error_NodeCommunication& error)
    {
        EXPECT_STREQ(error.what(), "Failed to reset the Node");
        EXPECT_EQ(error.nodeAddress(), present);
    }
}

TEST(BaseStationNodeLinkTest, PagesAndBatches)
{
    SimulatedBase sim(Link::pty, withNode(present, {"--node-eeprom", "4100:264=0x1234", "--node-eeprom", "4100:300=3",
                                                    "--batch-words", "2", "--split-writes", "7"}));
    BaseStation_Impl& base = sim.base().impl();
    sim.base().timeout(3000);

    ByteStream page;
    ASSERT_TRUE(base.downloadNodePage(WirelessProtocol::buildProtocolRevision1(), present, 1, page));
    ASSERT_EQ(page.size(), 264u);
    EXPECT_EQ(page.read_uint16(0), 0x1234);
    EXPECT_EQ(page.read_uint16(2), 0xFFFF);
    EXPECT_EQ(sim.count(Bytes{0x05, 0x10, 0x04, 0x00, 0x01}, 0), 1u);

    std::map<uint16_t, uint16_t> words{{1, 1}};
    ASSERT_TRUE(base.readNodeEepromBatch(WirelessProtocol::buildProtocolAspp3(), present, 300, words));
    EXPECT_EQ(words, (std::map<uint16_t, uint16_t>{{300, 3}, {302, 0xFFFF}}));

    // Nobody to answer: false, and the map emptied.
    sim.base().timeout(20);
    EXPECT_FALSE(base.readNodeEepromBatch(WirelessProtocol::buildProtocolAspp3(), absent, 300, words));
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(base.downloadNodePage(WirelessProtocol::buildProtocolRevision1(), absent, 0, page));
}

TEST(BaseStationNodeLinkTest, TheProtocolTest)
{
    {
        // Firmware 4 speaks zynt only.
        SimulatedBase sim(Link::pty, withNode(present, {"--firmware", "4.30448.0", "--eeprom", "124=0x0300"}));
        sim.base().timeout(3000);
        EXPECT_EQ(messageOf<Error_NotSupported>(
                      [&] { sim.base().testNodeCommProtocol(present, WirelessTypes::commProtocol_zyntPlus); }),
                  "The Communication Protocol is not supported by this BaseStation.");
        EXPECT_TRUE(sim.base().testNodeCommProtocol(present, WirelessTypes::commProtocol_zynt));
        EXPECT_EQ(sim.count(word(0x0013), 3), 1u);
    }
    {
        // A table before 1.7 cannot ask.
        SimulatedBase sim(Link::pty, withNode(present, {"--eeprom", "124=0x0106"}));
        sim.base().timeout(3000);
        EXPECT_EQ(messageOf<Error_NotSupported>(
                      [&] { sim.base().testNodeCommProtocol(present, WirelessTypes::commProtocol_zyntPlus); }),
                  "The Test Communication Protocol function is not supported by this BaseStation.");
    }
    {
        SimulatedBase sim(Link::pty, withNode(present, {"--eeprom", "124=0x0107"}));
        sim.base().timeout(3000);
        EXPECT_TRUE(sim.base().testNodeCommProtocol(present, WirelessTypes::commProtocol_zyntPlus));
        EXPECT_FALSE(sim.base().testNodeCommProtocol(absent, WirelessTypes::commProtocol_zyntPlus));
        EXPECT_EQ(sim.count(word(0x0013), 1), 2u);
    }
}

} // namespace
