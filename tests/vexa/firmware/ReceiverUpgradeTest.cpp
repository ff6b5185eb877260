/*
 * Runs whole receiver upgrades against a simulated inertial device that passes its serial line to
 * a simulated receiver. ReceiverUpgrade borrows the port from the node's connection, flashes the
 * image packet by packet, reports through hooks and hands the port back, also after a failure. The
 * tests therefore ask the node for its mode after a run, to see that the connection is alive. Mode
 * 5 passes the line through, while the recovery query is made in mode 1. Failures are compared by
 * their full text.
 */
#include "vexa/firmware/ReceiverUpgrade.h"

#include "vexa/core/SerialConnection.h"
#include "vexa/firmware/ReceiverRecovery.h"
#include "vexa/inertial/GyxNode.h"

#include "support/DevsimProcess.h"
#include "support/LogRecorder.h"
#include "vexa/firmware/ReceiverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

using vexa::Bytes;

// A simulated inertial device on a pseudo-terminal, passing its line to receiver 1.
class ReceiverOnSimulator
{
public:
    // Further options go behind the fixed ones. The simulator must start first, because the
    // connection needs its address and the node needs the connection.
    explicit ReceiverOnSimulator(std::vector<std::string> options = {})
    {
        std::vector<std::string> args{"inertial", "--pty", "--comm-mode", "5"};
        args.insert(args.end(), options.begin(), options.end());
        sim = std::make_unique<testsupport::DevsimProcess>(args);
        connection = std::make_unique<vexa::Connection>(vexa::Connection::Serial(sim->address(), 115200));
        node = std::make_unique<vexa::InertialNode>(*connection);
        node->setTimeout(3000);
    }

    // The software text the receiver reports now, asked on a link of its own.
    std::string receiverVersion()
    {
        // The link opens the same device path, so the node's connection lets go of it first.
        connection->disconnect();
        std::string version;
        {
            ReceiverLink link(clock);
            EXPECT_TRUE(link.open(vexa::SerialConnection::devicePath(sim->address()), 115200));
            // The software text ends at the first zero of the payload. Without an answer the
            // version stays empty, which fails the caller's comparison.
            if (std::optional<ReceiverFrame> answer = link.poll(0x0A, 0x04, {}, 2000))
                version.assign(answer->payload.begin(), std::find(answer->payload.begin(), answer->payload.end(), 0));
        }
        connection->reconnect();
        return version;
    }

    // Members are destroyed from the last to the first, so the node goes before its connection and
    // the simulator outlives both.
    std::unique_ptr<testsupport::DevsimProcess> sim;
    std::unique_ptr<vexa::Connection> connection;
    std::unique_ptr<vexa::InertialNode> node;
    rxtest::InstantClock clock;
};

// What the hooks saw during a run. A test that runs two upgrades with one object gets both added
// up.
struct Recorded
{
    int starts = 0;
    std::vector<float> erased;
    std::vector<float> written;
    int cancelChecks = 0;
};

// The hooks hold a reference to the record, so it must outlive the run. Their order is cancel
// check, start, erase progress, write progress.
ReceiverUpgradeHooks hooksInto(Recorded& recorded)
{
    return ReceiverUpgradeHooks{[&recorded] { ++recorded.cancelChecks; }, [&recorded] { ++recorded.starts; },
                                [&recorded](float f) { recorded.erased.push_back(f); },
                                [&recorded](float f) { recorded.written.push_back(f); }};
}

// Short reply waits: a receiver that stays silent is silent at any wait.
ReceiverTimings quickTimings()
{
    ReceiverTimings timings;
    timings.eraseReplyMs = 400;
    timings.writeReplyMs = 400;
    timings.portSettle = std::chrono::milliseconds(0);
    return timings;
}

// Returns the error's text, or an empty string when the action succeeds, so an expected failure
// that does not happen shows up as a mismatch.
std::string failureOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

// Looks for the whole text of an entry, not a part of it.
bool logged(const testsupport::LogRecorder& log, const std::string& text)
{
    const auto texts = log.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

TEST(ReceiverUpgrade, FlashesTheImageAndTheReceiverReportsItsVersion)
{
    testsupport::LogRecorder log;
    // Runs once with the simulator's default flash structure and once with its 68-byte form; the
    // empty string stands for no option.
    for (const char* fis : {"", "--receiver-fis68"})
    {
        SCOPED_TRACE(fis);
        ReceiverOnSimulator device(*fis ? std::vector<std::string>{fis} : std::vector<std::string>{});
        // Three packets: the simulated receiver answers erases only at sector starts from 72 and takes
        // writes only into erased sectors, so they must be erased at 72, 584 and 1096.
        const Bytes image = rxtest::receiverImage("UBX8", 1024, 1025);
        Recorded recorded;
        ReceiverUpgrade upgrade(*device.connection, device.clock, quickTimings());
        upgrade.run(115200, image, hooksInto(recorded));
        EXPECT_EQ(upgrade.generation(), 80);
        EXPECT_EQ(recorded.starts, 1);
        // Progress is the share of packets done, reported after each one and ending at exactly 1.
        EXPECT_EQ(recorded.erased, (std::vector<float>{1.f / 3, 2.f / 3, 1.f}));
        EXPECT_EQ(recorded.written, (std::vector<float>{1.f / 3, 2.f / 3, 1.f}));
        // At least one check for each of the three erases and three writes, so a cancel can take
        // hold between packets.
        EXPECT_GE(recorded.cancelChecks, 6);
        EXPECT_TRUE(logged(log, "Receiver upgrade succeeded."));
        // The node's connection is back: the device answers its mode query.
        EXPECT_EQ(device.node->getCommunicationMode(), 5);
        // The text receiverImage puts at byte 28 of the image.
        EXPECT_EQ(device.receiverVersion(), "ROM CORE 3.01");
    }
}

// Each way the flash loader fails ends with its text, and the node's connection is open again after it.
TEST(ReceiverUpgrade, FailuresNameThePacketAndGiveTheConnectionBack)
{
    testsupport::LogRecorder log;
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        // The failure texts count packets of 512 bytes: 900 * 512 gives 900, and 2000 gives 4, the
        // last one partly filled.
        std::size_t imageSize;
        const char* failure;
    } cases[] = {
        {"three time-outs",
         {"--receiver-silent-packet", "7"},
         900 * 512,
         "Receiver write command timed out at packet 7 of 900."},
        {"refused three times", {"--receiver-status0", "3"}, 2000, "Receiver erase failed at packet 1 of 4."},
        {"another generation",
         {"--receiver-generation", "70"},
         2000,
         "Receiver firmware image does not fit the receiver."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReceiverOnSimulator device(c.options);
        const Bytes image = rxtest::receiverImage("UBX8", 1024, c.imageSize);
        Recorded recorded;
        ReceiverUpgrade upgrade(*device.connection, device.clock, quickTimings());
        // The run must throw, and its text must name the step and the packet, counted from 1.
        EXPECT_EQ(failureOf([&] { upgrade.run(115200, image, hooksInto(recorded)); }), c.failure);
        EXPECT_TRUE(logged(log, "Sending connection back to Quennix."));
        EXPECT_EQ(device.node->getCommunicationMode(), 5);
    }
}

// The third try of a packet is still allowed. Three refusals in a row end the upgrade, as the
// failure table shows.
TEST(ReceiverUpgrade, TwoRefusalsOfAPacketAreRetried)
{
    ReceiverOnSimulator device({"--receiver-status0", "2"});
    Recorded recorded;
    ReceiverUpgrade upgrade(*device.connection, device.clock, quickTimings());
    upgrade.run(115200, rxtest::receiverImage("UBX8", 1024, 1500), hooksInto(recorded));
    EXPECT_EQ(recorded.written.back(), 1.f);
}

TEST(ReceiverUpgrade, AnInvalidImageOrALinkWithoutPortOpensNothing)
{
    testsupport::LogRecorder log;
    {
        ReceiverOnSimulator device;
        ReceiverUpgrade upgrade(*device.connection, device.clock, quickTimings());
        Bytes image = rxtest::receiverImage("UBX8", 1024, 1500);
        // Byte 100 lies in the checksummed part, so the image is refused before the start hook is
        // called.
        image[100] ^= 1;
        Recorded recorded;
        EXPECT_EQ(failureOf([&] { upgrade.run(115200, image, hooksInto(recorded)); }),
                  "Receiver firmware image invalid.");
        EXPECT_EQ(recorded.starts, 0);
    }
    {
        // A TCP connection has no serial device to lend to the receiver link.
        testsupport::DevsimProcess sim({"inertial", "--tcp", "0", "--comm-mode", "5"});
        vexa::Connection connection = vexa::Connection::TcpIp("127.0.0.1", sim.port());
        vexa::InertialNode node(connection);
        rxtest::InstantClock clock;
        ReceiverUpgrade upgrade(connection, clock, quickTimings());
        Recorded recorded;
        // The image is valid here, which leaves the missing port as the reason for the failure.
        EXPECT_EQ(failureOf([&] { upgrade.run(115200, rxtest::receiverImage(), hooksInto(recorded)); }),
                  "Receiver module connection failed.");
        EXPECT_EQ(node.getCommunicationMode(), 5);
    }
    // The recorder spans both blocks, so neither attempt may have got as far as connecting.
    EXPECT_FALSE(logged(log, "Connecting to receiver module."));
}

// A receiver that lost its firmware mid-flash is silent and flagged; its safe mode lets a second upgrade
// write it, after which it answers with the new version.
TEST(ReceiverUpgrade, ACutReceiverIsRecoveredInSafeMode)
{
    testsupport::LogRecorder log;
    ReceiverOnSimulator device({"--receiver-cut-after", "2"});
    const Bytes image = rxtest::receiverImage("UBX8", 1024, 1500);
    Recorded recorded;
    {
        ReceiverUpgrade upgrade(*device.connection, device.clock, quickTimings());
        // 1500 bytes make 3 packets, and the receiver falls silent at the second.
        EXPECT_EQ(failureOf([&] { upgrade.run(115200, image, hooksInto(recorded)); }),
                  "Receiver write command timed out at packet 2 of 3.");
    }
    EXPECT_FALSE(receiverResponds(*device.node, 300));
    // The recovery flag is read in mode 1. Mode 5 is set again afterwards, because the receiver is
    // reached through it.
    device.node->setCommunicationMode(1);
    EXPECT_EQ(vexa::receiversNeedRecovery(*device.node), 1);
    device.node->setCommunicationMode(5);

    // The flag reads the other way round than the name suggests: false enables safe mode and true
    // disables it, as the logged texts show.
    setGnssReceiverSafeMode(*device.node, 1, false, 10000, device.clock);
    EXPECT_TRUE(logged(log, "Enabling safe mode on GNSS1."));
    EXPECT_EQ(device.node->getCommunicationMode(), 5);
    // In safe mode the receiver answers again although its firmware is incomplete, which is what
    // the second upgrade needs.
    EXPECT_TRUE(receiverResponds(*device.node));
    {
        ReceiverUpgrade upgrade(*device.connection, device.clock, quickTimings());
        // The same image is written from its beginning, this time to the end.
        upgrade.run(115200, image, hooksInto(recorded));
    }
    setGnssReceiverSafeMode(*device.node, 1, true, 30000, device.clock);
    EXPECT_TRUE(logged(log, "Disabling safe mode on GNSS1."));
    // Leaving safe mode stays in the GNSS processor's mode.
    EXPECT_EQ(device.node->getCommunicationMode(), 3);
    device.node->setCommunicationMode(1);
    // With the firmware whole and safe mode left, the receiver is no longer flagged.
    EXPECT_EQ(vexa::receiversNeedRecovery(*device.node), 0);
    device.node->setCommunicationMode(5);
    EXPECT_EQ(device.receiverVersion(), "ROM CORE 3.01");
    const auto texts = log.texts();
    // Searching backwards from position 0 tests just the start of the entry, so what follows the
    // time does not matter. The time can be given exactly because the clock moves by the requested
    // sleeps alone.
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& t) {
                               return t.rfind("Enabling safe mode on GNSS1 completed successfully after 5.00 seconds",
                                              0) == 0;
                           }),
              texts.end());
}

// The simulator is told to refuse a command. The error must name the receiver asked for, here 2,
// and say that enabling failed.
TEST(ReceiverUpgrade, SafeModeRefusedNamesTheKind)
{
    ReceiverOnSimulator device({"--nack", "0x0E60:3"});
    const uint64_t timeout = device.node->timeout();
    EXPECT_EQ(failureOf([&] { setGnssReceiverSafeMode(*device.node, 2, false, 3000, device.clock); }),
              "Enabling safe mode on GNSS2 failed. Command Failed.");
    // A failed call must leave the node's own time-out as it was.
    EXPECT_EQ(device.node->timeout(), timeout);
}

TEST(ReceiverUpgrade, ResponderNeedsAReceiverFrame)
{
    ReceiverOnSimulator device;
    EXPECT_TRUE(receiverResponds(*device.node));
    device.node->setCommunicationMode(1);
    // In mode 1 the line no longer leads to the receiver, so no receiver frame arrives within the
    // 300 ms, although the device itself is well.
    EXPECT_FALSE(receiverResponds(*device.node, 300));
}
