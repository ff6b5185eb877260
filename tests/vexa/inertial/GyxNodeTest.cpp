// The inertial node against the simulated device, over TCP on 127.0.0.1 and over a pseudo-terminal.
#include "vexa/inertial/GyxNode.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/DataStreamCommands.h"
#include "vexa/inertial/FilterCommands.h"
#include "vexa/inertial/GyxCommand.h"

#include "support/DevsimProcess.h"
#include "vexa/inertial/GyxSimulatorLink.h"
#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vexa;
using gyxtest::errorOf;
using namespace std::chrono_literals;
using gyxtest::Link;
using gyxtest::simArgs;
using testsupport::DevsimProcess;

namespace
{

// Each test calls start() with the simulator options it needs. A second call within one test
// replaces both the simulator and the node, so a reference returned by an earlier call must not be
// used afterwards.
class GyxNodeOverLink : public ::testing::TestWithParam<Link>
{
protected:
    // A fresh simulator with the given options and a node connected to it.
    InertialNode& start(std::vector<std::string> options = {})
    {
        m_sim = std::make_unique<DevsimProcess>(simArgs(GetParam(), std::move(options)));
        m_node = std::make_unique<InertialNode>(gyxtest::connect(GetParam(), *m_sim));
        m_node->setTimeout(2000); // a loaded machine must not turn this into a timing test
        return *m_node;
    }

    // Members are destroyed in reverse order, so the node declared below goes first, while the
    // device it is connected to still runs.
    std::unique_ptr<DevsimProcess> m_sim;
    std::unique_ptr<InertialNode> m_node;
};

} // namespace

TEST_P(GyxNodeOverLink, PingsAndReadsTheDeviceInformation)
{
    InertialNode& node =
        start({"--firmware", "1105", "--serial", "SN 12/3", "--model-number", "6251-4220", "--lot", "  L7"});
    EXPECT_TRUE(node.ping());
    const GyxDeviceInfo info = node.getDeviceInfo();
    // 1105 splits into 1, 1 and 05: the thousands, the hundreds and the last two digits.
    EXPECT_EQ(info.fwVersion.majorPart(), 1);
    EXPECT_EQ(info.fwVersion.minorPart(), 1);
    EXPECT_EQ(info.fwVersion.patchPart(), 5);
    EXPECT_EQ(info.modelNumber, "6251-4220");
    EXPECT_EQ(info.serialNumber, "SN 12/3");
    EXPECT_EQ(info.lotNumber, "L7");
    // Only the name turns the blank and the slash into dashes; the serial number itself keeps
    // them.
    EXPECT_EQ(node.deviceName(), "inertial-SN-12-3");
    EXPECT_EQ(GyxNode::buildDeviceName("SN 12/3"), "inertial-SN-12-3");
    EXPECT_NO_THROW(node.lastCommunicationTime());
}

// One refusal reaches the caller in two ways: doCommand() throws with the device's code, while
// ping() turns it into false. The option 0x0101:3 pairs the command id with the error code.
TEST_P(GyxNodeOverLink, DeviceErrorCodeBecomesCommandFailed)
{
    InertialNode& node = start({"--nack", "0x0101:3"});
    Ping::Response response{std::weak_ptr<ResponseCollector>()};
    try
    {
        node.doCommand(response, Ping::buildCommand(), false);
        FAIL() << "no error";
    }
    catch (const Error_GyxCmdFailed& error)
    {
        EXPECT_STREQ(error.what(), "The Ping command has failed. (Error Code: 3)");
        EXPECT_EQ(error.code(), 3);
    }
    EXPECT_FALSE(node.ping());
}

// The device answers the ping with an ACK that names another command. The node must go on waiting
// instead of taking it, so the call ends only with the time-out; 250 ms keeps that wait short.
TEST_P(GyxNodeOverLink, AnAckForAnotherCommandIsNotTaken)
{
    InertialNode& node = start({"--wrong-echo", "0x0101"});
    node.setTimeout(250);
    Ping::Response response{std::weak_ptr<ResponseCollector>()};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_THROW(node.doCommand(response, Ping::buildCommand(), false), Error_Communication);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 240ms);    // the whole time-out
    EXPECT_EQ(errorOf([&] { node.getDeviceInfo(); }), "no error"); // the link is fine
}

// The lengths lie one below and one above 82. Neither reply is matched to the request, so the
// caller sees a communication error and not a half-filled record.
TEST_P(GyxNodeOverLink, DeviceInformationOfTheWrongLengthIsRefused)
{
    for (const char* length : {"81", "83"})
    {
        InertialNode& node = start({"--info-bytes", length});
        node.setTimeout(250); // no answer will match
        EXPECT_EQ(errorOf([&] { node.getDeviceInfo(); }), "Failed to communicate with the device.") << length;
    }
}

TEST_P(GyxNodeOverLink, RepliesSurviveNoiseAndSplitWrites)
{
    InertialNode& node = start({"--noise", "--split-writes", "11", "--nack", "0x0102:4"});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(node.ping()) << i;
    EXPECT_EQ(node.getDeviceInfo().fwVersion.patchPart(), 5);
    // The noise carries a well-formed ping ACK with a broken checksum: taking it would hide this NACK.
    EXPECT_THROW(node.setToIdle(), Error_GyxCmdFailed);

    std::map<RawBytePacketType, int> runs;
    int sent = 0;
    for (const RawBytePacket& packet : node.getDebugData(0))
        packet.source == FROM_SEND ? ++sent : ++runs[packet.type];
    // Five pings, one device information request and one idle command. The count holds because
    // this is the test's first getDebugData() call and each command goes out once, with no support
    // check.
    EXPECT_EQ(sent, 7);
    EXPECT_GE(runs[COMMAND_PACKET], 7);
    // Proves that the noise really arrived: without a rejected run, the test would have passed on
    // a quiet line.
    EXPECT_GT(runs[INVALID_PACKET] + runs[NO_PACKET_FOUND], 0);
}

// Runs each TEST_P above once per link; the TEST cases below use TCP only. The link name becomes
// part of the test name, so it must be unique.
INSTANTIATE_TEST_SUITE_P(Links, GyxNodeOverLink, ::testing::Values(Link::tcp, Link::pty),
                         [](const auto& info) { return gyxtest::linkName(info.param); });

TEST(GyxNode, FreshNodeAndOneNodePerConnection)
{
    DevsimProcess sim(simArgs(Link::tcp, {}));
    Connection connection = Connection::TcpIp("127.0.0.1", sim.port());
    InertialNode node(connection);
    EXPECT_EQ(node.timeout(), 250u);
    node.setTimeout(2000); // a loaded machine must not turn this into a timing test
    // Nothing has been exchanged yet, so there is no last communication time to return. These
    // checks must come before the ping.
    EXPECT_EQ(node.deviceState(), DeviceState::unknown);
    EXPECT_EQ(errorOf([&] { node.lastCommunicationTime(); }), "The Inertial Node has not yet been communicated with.");
    EXPECT_EQ(errorOf([&] { InertialNode second(connection); }), "The Connection is already in use.");
    EXPECT_TRUE(node.ping());
}

TEST(GyxNode, ANodeNeedsAnOpenConnectionAndFreesItWhenGone)
{
    DevsimProcess sim(simArgs(Link::tcp, {}));
    Connection connection = Connection::TcpIp("127.0.0.1", sim.port());
    {
        // The inner scope matters: a connection serves one node at a time, so the first must be
        // destroyed before the second is built.
        InertialNode first(connection);
        first.setTimeout(2000);
        EXPECT_TRUE(first.ping());
    }
    InertialNode second(connection); // the first one's parser is gone with it
    second.setTimeout(2000);
    EXPECT_TRUE(second.ping());

    Connection closed = Connection::TcpIp("127.0.0.1", sim.port());
    closed.disconnect();
    // The braces are needed: with parentheses the statement would declare a new variable called
    // closed instead of building a node from the connection.
    EXPECT_THROW(InertialNode{closed}, Error_Connection);
}

TEST(GyxNode, SupportCheckRefusesBeforeWriting)
{
    DevsimProcess sim(simArgs(Link::tcp, {"--without", "0x0D01"})); // a model without the filter reset
    InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
    node.setTimeout(2000); // a loaded machine must not turn this into a timing test
    ResetFilter::Response response{std::weak_ptr<ResponseCollector>()};
    // The last argument turns the support check on. 0x0D01 is 3329 in decimal, the form used in
    // the error text.
    EXPECT_EQ(errorOf([&] { node.doCommand(response, ResetFilter::buildCommand(), true); }),
              "The command (3329) is not supported.");
    std::vector<Bytes> sent;
    for (const RawBytePacket& packet : node.getDebugData(0))
        if (packet.source == FROM_SEND)
            sent.push_back(packet.payload.data());
    // The refused command is recorded first, then the descriptor reads of the support check.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], ResetFilter::buildCommand().data());
    EXPECT_EQ(sent[1], GetDeviceDescriptorSets::buildCommand().data());
    EXPECT_EQ(sent[2], GetExtendedDeviceDescriptorSets::buildCommand().data());

    Ping::Response ping{std::weak_ptr<ResponseCollector>()};
    EXPECT_TRUE(node.doCommand(ping, Ping::buildCommand(), true).success()); // listed, so sent
}

TEST(GyxNode, GenericSettingsReadBackWhatWasWritten)
{
    DevsimProcess sim(simArgs(Link::tcp, {"--without", "0x0D01"})); // a model without the filter reset
    InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
    node.setTimeout(2000); // a loaded machine must not turn this into a timing test
    // A data class, a count and that many pairs: class 0x80, count 2, then 0x04 with 10 and 0x05
    // with 20. The count must match the pairs that follow.
    const GyxCommand::Values written{Value(uint8_t(0x80)), Value(uint8_t(2)),    Value(uint8_t(0x04)),
                                     Value(uint16_t(10)),  Value(uint8_t(0x05)), Value(uint16_t(20))};
    node.runCommand(GyxCommand(0x0C0F, GyxTypes::USE_NEW_SETTINGS, written));
    // Writes an empty list to another class in between, so the read-back must pick class 0x80 and
    // not just return the last settings written.
    node.runCommand(GyxCommand(0x0C0F, GyxTypes::USE_NEW_SETTINGS, {Value(uint8_t(0x82)), Value(uint8_t(0))}));

    const GyxCommand read(0x0C0F, GyxTypes::READ_BACK_CURRENT_SETTINGS, {Value(uint8_t(0x80))});
    const GyxCommand::Values values = read.getResponseResult(node.runCommand(read));
    ASSERT_EQ(values.size(), written.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // Type and value are compared apart: a 10 stored as one byte would match the value but not
        // the uint16 that was written.
        EXPECT_EQ(values[i].storedAs(), written[i].storedAs()) << i;
        EXPECT_EQ(values[i].as_uint32(), written[i].as_uint32()) << i;
    }
    EXPECT_THROW(node.runCommand(GyxCommand(0x0D01, 0)), Error_NotSupported); // not in the device's list
}

TEST(GyxNode, CommandForDataAndItsErrorText)
{
    DevsimProcess sim(simArgs(Link::tcp, {"--nack", "0x0C07:2"}));
    InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
    node.setTimeout(2000); // a loaded machine must not turn this into a timing test
    EXPECT_EQ(node.doCommandForData(0x0C, 0x06, ByteStream(), true, true, 0x83).read_uint16(0), 1000);
    try
    {
        node.doCommandForData(0x0C, 0x07, ByteStream(), true, true, 0x84);
        FAIL() << "no error";
    }
    catch (const Error_GyxCmdFailed& error)
    {
        // The two spaces are expected: a command given as bare numbers brings no name to put
        // between them.
        EXPECT_STREQ(error.what(), "The  command has failed. (Error Code: 2)");
        EXPECT_EQ(error.code(), 2);
    }
}

TEST(GyxNode, StreamingDataDoesNotDisturbCommands)
{
    DevsimProcess sim(simArgs(Link::tcp, {}));
    InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
    node.setTimeout(2000); // a loaded machine must not turn this into a timing test
    ContinuousDataStream::Response on(std::weak_ptr<ResponseCollector>(), false, 0x80);
    node.doCommand(on, ContinuousDataStream::buildSetCommand(true, 0x80), false);

    std::vector<GyxDataPacket> packets;
    // The number of reads is capped so that a device that streams nothing fails the next assertion
    // instead of hanging the test.
    for (int i = 0; i < 500 && packets.size() < 5; ++i)
        for (GyxDataPacket& packet : node.getDataPackets())
            packets.push_back(std::move(packet));
    ASSERT_GE(packets.size(), 5u);
    EXPECT_EQ(packets[0].descriptorSet(), 0x80);
    EXPECT_TRUE(packets[0].hasUtcTime());
    EXPECT_EQ(node.deviceState(), DeviceState::sampling);

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(node.ping()) << i;
    // Asks the device whether the stream is still on, since the pings must not have switched it
    // off.
    ContinuousDataStream::Response read(std::weak_ptr<ResponseCollector>(), true, 0x80);
    EXPECT_TRUE(ContinuousDataStream::getResponseResult(
        node.doCommand(read, ContinuousDataStream::buildGetCommand(0x80), false)));

    node.setToIdle();
    EXPECT_EQ(node.deviceState(), DeviceState::idle);
    node.resume();
    // The node is read until it reports sampling again, 500 times at most, because the state is
    // not expected to change at once on resume().
    for (int i = 0; i < 500 && node.deviceState() != DeviceState::sampling; ++i)
        node.getDataPackets();
    EXPECT_EQ(node.deviceState(), DeviceState::sampling);
}

TEST(GyxNode, CommandsFromManyThreadsWhileDataStreams)
{
    DevsimProcess sim(simArgs(Link::tcp, {}));
    InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
    node.setTimeout(5000); // a loaded machine must not turn this into a timing test
    ContinuousDataStream::Response on(std::weak_ptr<ResponseCollector>(), false, 0x80);
    node.doCommand(on, ContinuousDataStream::buildSetCommand(true, 0x80), false);

    std::atomic<int> answered{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    // Even threads ping and odd ones read the device information, so a reply lost to the wrong
    // caller would leave the total below 8 * 25 = 200. t is captured by value because the loop
    // changes it while threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 25; ++i)
                {
                    if (t % 2 == 0 ? node.ping() : node.getDeviceInfo().fwVersion.patchPart() == 5)
                        ++answered;
                }
                ++finished;
            });
    std::size_t packets = 0;
    // Data packets are taken while the commands run. Each thread raises finished after its last
    // call, which ends this loop before the joins.
    while (finished < 8)
        packets += node.getDataPackets().size();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answered, 200);
    EXPECT_GT(packets, 0u);
}

TEST(GyxNode, TimeoutsAndSilence)
{
    {
        DevsimProcess sim(simArgs(Link::tcp, {"--reply-delay", "100"}));
        InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
        node.setTimeout(2000);
        EXPECT_TRUE(node.ping());
        // With no time allowed, the reply delayed by 100 ms comes too late, although the same
        // device answered the ping just before.
        node.setTimeout(0);
        EXPECT_EQ(errorOf([&] { node.getDeviceInfo(); }), "Failed to communicate with the device.");
    }
    {
        DevsimProcess sim(simArgs(Link::tcp, {"--silent"}));
        InertialNode node(Connection::TcpIp("127.0.0.1", sim.port()));
        // The default time-out of 250 ms is kept, so silence is noticed quickly. Both calls report
        // it as false, where getDeviceInfo() throws.
        EXPECT_FALSE(node.ping());
        EXPECT_FALSE(node.cyclePower());
    }
}

// An RTK node reports mode 1 and rejects a change with a text of its own, not with a device error
// code.
TEST(GyxNode, RtkNodeHasOneCommunicationMode)
{
    DevsimProcess sim(simArgs(Link::tcp, {}));
    RTKNode node(Connection::TcpIp("127.0.0.1", sim.port()));
    EXPECT_EQ(node.getCommunicationMode(), 1);
    EXPECT_EQ(errorOf([&] { node.setCommunicationMode(2); }), "Set communication mode (0x7F10) not supported.");
}
