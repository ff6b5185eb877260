// The sampling, idle and datalog commands byte for byte and their replies; set to idle, sampling starts,
// erase, arm and trigger through the base-station simulator; the raw stream's records.
#include "support/ParsedPacket.h"
#include "support/Eventually.h"
#include "support/SimulatedBaseStation.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/commands/DatalogCommands.h"
#include "vexa/wireless/commands/NodeSampling.h"
#include "vexa/wireless/commands/SetToIdle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace vexa;
using namespace wirelesstest;
using basetest::Link;
using basetest::SimulatedBase;

namespace
{

// Checks node commands at three depths. The command builders are compared with frames that small
// helpers assemble independently from header, payload and checksum. Response objects are then fed
// hand-made packets or buffers, with no collector behind them. The remaining tests run a simulated
// base station over TCP: a command goes out through BaseStation or WirelessNode, the simulator
// answers it, and the test asks how often given bytes were received. Results on the link come in
// after the call that asked for them, so those tests poll until a deadline instead of reading
// once.
constexpr auto v1 = WirelessPacket::aspp_v1;
constexpr auto v3 = WirelessPacket::aspp_v3;

// Appends the 16-bit sum that ends a first-framing packet. The loop starts at index 1, so the
// start byte 0xAA is left out: for AA 05 00 01 2C 02 00 40 the other bytes add up to 0x74, and 00
// 74 is appended, as the session info row below spells out.
Bytes summed(Bytes out)
{
    uint32_t sum = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        sum += out[i];
    put16(out, sum & 0xFFFF);
    return out;
}

// Builds a first-framing packet to a node. The payload size is a single byte here, so this helper
// only suits payloads of up to 255 bytes; the sum has to come last because it covers the address,
// size and payload.
Bytes nodeFirst(uint16_t address, const Bytes& payload)
{
    Bytes out{0xAA, 0x05, 0x00};
    put16(out, address);
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return summed(out);
}

// Ends a third-framing packet. The two 0x7F bytes go in before the checksum is taken, so the CRC
// covers them, and unlike the plain sum it also covers the start byte.
Bytes withCrc(Bytes out)
{
    out.push_back(0x7F);
    out.push_back(0x7F);
    put32(out, bitwiseCrc32(out));
    return out;
}

// Differs from nodeFirst in its field widths: the address takes four bytes and the size two, so
// payloads longer than 255 bytes fit.
Bytes nodeThird(uint32_t address, const Bytes& payload)
{
    Bytes out{0xAC, 0x04, 0x00};
    put32(out, address);
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return withCrc(out);
}

// Third-framing packet addressed to the base station, whose address 0x1234 is fixed in the header.
// The node a command is meant for therefore has to travel inside the payload.
Bytes baseThird(const Bytes& payload)
{
    Bytes out{0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34};
    put16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return withCrc(out);
}

// Several rows write out the whole frame, sum included, so a mistake shared by the helpers and the
// library would still show up there. The other rows give only the payload and leave the framing to
// the helpers.
TEST(NodeSamplingCommandsTest, EveryCommandByteForByte)
{
    const std::string sixty(60, 'x');
    // 49 letters and a two-byte character that the 50-byte cut would split.
    const std::string split = std::string(49, 'y') + "\xC3\xA9";
    // The expected arm payload is the two command bytes and at most 50 bytes of text, so 10 of the
    // 60 characters are dropped.
    Bytes armed = bytesOf({0x00, 0x0D});
    armed.insert(armed.end(), 50, 'x');
    // The text is 49 + 2 = 51 bytes long. Cutting at byte 50 would leave half a character, so the
    // whole character goes and 49 bytes remain.
    Bytes armedSplit = bytesOf({0x00, 0x0D});
    armedSplit.insert(armedSplit.end(), 49, 'y');
    // Nanoseconds since 1970 with a fraction of 250,000,000, so that both parts show in the
    // frames. The non-sync start carries the value as one 64-bit number, 17979CFE4510B280; the
    // trigger carries seconds 6553F100 and nanoseconds 0EE6B280 separately.
    const uint64_t quarterPast = 1700000000ull * 1000000000 + 250000000;

    struct Case
    {
        const char* name;
        ByteStream built;
        Bytes expected;
    };
    const Case cases[] = {
        {"legacy set to idle", SetToIdle::buildCommand(100),
         bytesOf({0xAA, 0xFE, 0x00, 0x00, 0x64, 0x02, 0x00, 0x90, 0x01, 0xF4})},
        {"set to idle, first", SetToIdle_v2::buildCommand(v1, 100),
         bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x04, 0x00, 0x91, 0x00, 0x64, 0x01, 0x7D})},
        {"set to idle, third", SetToIdle_v2::buildCommand(v3, 100),
         baseThird(bytesOf({0x00, 0x91, 0x00, 0x00, 0x00, 0x64}))},
        {"every node, first", SetToIdle_v2::buildCommand(v1, 0xFFFF),
         summed(bytesOf({0xAA, 0x0E, 0x30, 0x12, 0x34, 0x04, 0x00, 0x91, 0xFF, 0xFF}))},
        {"every node, third", SetToIdle_v2::buildCommand(v3, 0xFFFFFFFF),
         baseThird(bytesOf({0x00, 0x91, 0xFF, 0xFF, 0xFF, 0xFF}))},
        {"sync start", StartSyncSampling::buildCommand(v1, 100), nodeFirst(100, bytesOf({0x00, 0x3B}))},
        {"sync start, third", StartSyncSampling::buildCommand(v3, 100), nodeThird(100, bytesOf({0x00, 0x3B}))},
        {"legacy non-sync start", StartNonSyncSampling::buildCommand(100), nodeFirst(100, bytesOf({0x00, 0x38}))},
        {"non-sync start", StartNonSyncSampling_v2::buildCommand(v1, 100, quarterPast),
         nodeFirst(100, bytesOf({0x00, 0x39, 0x17, 0x97, 0x9C, 0xFE, 0x45, 0x10, 0xB2, 0x80}))},
        {"stream", Node_StartStreaming::buildCommand(100), bytesOf({0x38, 0x00, 0x64})},
        {"legacy erase", Erase::buildCommand(100), bytesOf({0x06, 0x00, 0x64, 0x08, 0x10, 0x0C, 0xFF})},
        {"erase, third", Erase_v2::buildCommand(v3, 100), nodeThird(100, bytesOf({0x00, 0x42}))},
        {"arm, 60 characters", ArmForDatalogging::buildCommand(100, sixty), nodeFirst(100, armed)},
        {"arm, cut at a character", ArmForDatalogging::buildCommand(100, split), nodeFirst(100, armedSplit)},
        {"trigger", TriggerDatalogging::buildCommand(100, quarterPast),
         nodeFirst(100, bytesOf({0x00, 0x0E, 0x65, 0x53, 0xF1, 0x00, 0x0E, 0xE6, 0xB2, 0x80}))},
        {"session info", GetDatalogSessionInfo::buildCommand(v1, 300),
         bytesOf({0xAA, 0x05, 0x00, 0x01, 0x2C, 0x02, 0x00, 0x40, 0x00, 0x74})},
        {"logged data, third", GetLoggedData::buildCommand(v3, 300, 0x00010203),
         nodeThird(300, bytesOf({0x00, 0x41, 0x00, 0x01, 0x02, 0x03}))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.data(), c.expected) << c.name;
    // Byte 5 of a first-framing packet is the payload size: 2 command bytes + 50 characters = 52.
    EXPECT_EQ(ArmForDatalogging::buildCommand(100, sixty).read_uint8(5), 52);
}

TEST(NodeSamplingCommandsTest, DatalogReplies)
{
    // An empty collector pointer: these responses are not registered anywhere and see only the
    // packets handed to match().
    const std::weak_ptr<ResponseCollector> none;
    Bytes info = bytesOf({0x00, 0x40, 0x00, 0x03});
    put32(info, 4096);
    put32(info, 123456);
    GetDatalogSessionInfo::Response session(none, 300);
    // The packet is correct except for its sender, 301 instead of 300, so the response must leave
    // it for someone else.
    EXPECT_FALSE(session.match(packetOf(frame_v1(0x07, 0x22, 301, info))));
    EXPECT_TRUE(session.match(packetOf(frame_v1(0x07, 0x22, 300, info))));
    EXPECT_TRUE(session.success());
    EXPECT_EQ(session.result().sessionCount, 3);
    EXPECT_EQ(session.result().startAddress, 4096u);
    EXPECT_EQ(session.result().maxLoggedBytes, 123456u);
    GetDatalogSessionInfo::Response refused(none, 300);
    // A refusal still has to match, because it answers this command; only success() tells it apart
    // from the good reply. It differs from that reply in its type byte, 0x02 instead of 0x22.
    EXPECT_TRUE(refused.match(packetOf(frame_v1(0x07, 0x02, 300, bytesOf({0x00, 0x40, 0x05})))));
    EXPECT_FALSE(refused.success());

    Bytes logged = bytesOf({0x00, 0x41, 0x00, 0x00, 0x10, 0x00});
    // Keeps the six header bytes (command and address 0x1000) and fills the rest, which leaves
    // 1000 - 6 = 994 data bytes. A payload this long needs the third framing, since the first has
    // only one byte for the size.
    logged.resize(1000, 0x5A);
    GetLoggedData::Response other(none, 300, 0x2000);
    // The reply repeats the address it was read from. Here it says 0x1000 while 0x2000 was asked
    // for, so data from another read is not mistaken for this one.
    EXPECT_FALSE(other.match(packetOf(frame_v3(0x08, 0x22, 300, logged))));
    GetLoggedData::Response data(none, 300, 0x1000);
    EXPECT_TRUE(data.match(packetOf(frame_v3(0x08, 0x22, 300, logged))));
    EXPECT_EQ(data.data().size(), 994u);
    GetLoggedData::Response empty(none, 300, 0x1000);
    // A reply that stops after the address is a valid answer with no data, not an error.
    EXPECT_TRUE(empty.match(packetOf(frame_v3(0x08, 0x22, 300, bytesOf({0x00, 0x41, 0x00, 0x00, 0x10, 0x00})))));
    EXPECT_TRUE(empty.success());
    EXPECT_EQ(empty.data().size(), 0u);
}

TEST(NodeSamplingCommandsTest, StreamRecords)
{
    struct Case
    {
        Version firmware;
        uint16_t delivered;
    };
    // The two versions lie on either side of 7.15.0. The same record value 0x0101 (257) is halved
    // to 0x0080 (128) for 7.14.9 and passed on unchanged for 7.15.0.
    for (const Case& c : {Case{Version(7, 14, 9), 0x0080}, Case{Version(7, 15, 0), 0x0101}})
    {
        std::vector<std::vector<uint16_t>> got;
        Node_StartStreaming::Response stream(std::weak_ptr<ResponseCollector>(), 100, c.firmware,
                                             [&](const std::vector<uint16_t>& values) { got.push_back(values); });
        // A good record, one whose sum is wrong (left in the buffer), then the end.
        DataBuffer good(bytesOf({0xFF, 0x01, 0x01, 0x02}));
        // The last byte is the sum of the two value bytes: 01 + 01 = 02.
        EXPECT_TRUE(stream.match(good));
        DataBuffer bad(bytesOf({0xFF, 0x01, 0x01, 0x03}));
        EXPECT_FALSE(stream.match(bad));
        // A rejected record must not move the read position, so the bytes can still be examined by
        // whoever reads the buffer next.
        EXPECT_EQ(bad.readPosition(), 0u);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], std::vector<uint16_t>{c.delivered});
        // Records on their own do not complete the response; it stays open until the end marker is
        // read.
        EXPECT_FALSE(stream.fullyMatched());
        DataBuffer end(bytesOf({0xAA, 0xAA, 0xAA}));
        EXPECT_TRUE(stream.match(end));
        EXPECT_TRUE(stream.fullyMatched());
        EXPECT_TRUE(stream.success());
    }
}

// ---- through the simulator ------------------------------------------------------------------------------

constexpr uint32_t node = 6100;
// No simulator below is given a node with this address, so commands sent to it get no answer from
// a node.
constexpr uint32_t absent = 6199;

// Options shared by the link tests: one node of a known model that needs 50 ms to go idle. Extra
// options are appended after these.
std::vector<std::string> modelNode(std::vector<std::string> more = {})
{
    std::vector<std::string> options{
        "--node", std::to_string(node), "--node-model", std::to_string(node) + "=kestro200", "--idle-ms", "50"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// The status object is updated as replies arrive, so it is polled; a single read straight after
// the command could still give notComplete.
bool waitForResult(const SetToIdleStatus& status, SetToIdle::SetToIdleResult wanted)
{
    return testsupport::eventually([&] { return status.result() == wanted; });
}

// Sweeps of the node arrive (within a generous deadline).
bool dataArrives(BaseStation& base)
{
    return testsupport::eventually(
        [&]
        {
            // Each poll takes a fresh batch and accepts only sweeps from the simulated node, so
            // other traffic cannot satisfy the check.
            for (const DataSweep& sweep : base.getData())
                if (sweep.nodeAddress() == node)
                    return true;
            return false;
        });
}

// Covers the whole cycle on one link: a refused start, a good start, idle for one node, then idle
// for every node. The command counts add up over the test, which is why the second check expects
// 2.
TEST(NodeSamplingCommandsTest, FramedSetToIdleStopsASamplingNode)
{
    // A base station of protocol 1.6 sets nodes to idle with the framed command.
    SimulatedBase sim(Link::tcp, modelNode({"--eeprom", "124=262"}));
    // The word 262 is 0x0106, which gives major version 1 and minor version 6.
    WirelessNode wireless(node, sim.base());
    // The inner handler checks which issue was reported and then throws again, so that
    // EXPECT_THROW still sees the exception type. Without the rethrow the outer check would fail.
    EXPECT_THROW(
        {
            try
            {
                wireless.startSyncSampling();
            }
            catch (const Error_InvalidNodeConfig& error)
            {
                ASSERT_EQ(error.issues().size(), 1u);
                EXPECT_EQ(error.issues()[0].description(), "Configuration is not set for Synchronized Sampling Mode.");
                throw;
            }
        },
        Error_InvalidNodeConfig);
    ASSERT_TRUE(wireless.startNonSyncSampling());
    // The state is looked up by node address alone, not through the WirelessNode object that
    // started the sampling.
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::sampling);
    ASSERT_TRUE(dataArrives(sim.base()));

    const SetToIdleStatus status = wireless.setToIdle();
    EXPECT_TRUE(waitForResult(status, SetToIdle::setToIdleResult_success));
    EXPECT_EQ(NodeCommTimes::getDeviceState(node), DeviceState::idle);
    EXPECT_EQ(sim.count(basetest::word(0x0091)), 1u);
    // Whatever was on its way drains; then nothing more comes.
    sim.base().getData();
    // Success here means that the wait runs out, so this step takes the full 500 ms when the node
    // has really stopped.
    EXPECT_FALSE(testsupport::eventually(
        [&]
        {
            for (const DataSweep& sweep : sim.base().getData())
                if (sweep.nodeAddress() == node)
                    return true;
            return false;
        },
        std::chrono::milliseconds(500)));

    const SetToIdleStatus everyNode = sim.base().broadcastSetToIdle();
    EXPECT_TRUE(waitForResult(everyNode, SetToIdle::setToIdleResult_success));
    ASSERT_EQ(sim.count(basetest::word(0x0091)), 2u);
    // Of the two idle commands counted above, only one carries FFFF; the other named the node
    // itself.
    EXPECT_EQ(sim.count(bytesOf({0x00, 0x91, 0xFF, 0xFF}), 1), 1u); // zynt: the 16-bit broadcast address
}

// On the newer radio protocol every node is the 32-bit broadcast address, in the third framing.
TEST(NodeSamplingCommandsTest, BroadcastSetToIdleOnTheNewerProtocolStopsASamplingNode)
{
    SimulatedBase sim(Link::tcp, modelNode({"--eeprom", "124=262", "--eeprom", "126=0x0301", "--eeprom", "1024=1",
                                            "--node-eeprom", std::to_string(node) + ":124=768"}));
    // Guards the rest of the test: under another protocol the broadcast would go out in a
    // different form, and the byte count further down would fail for a less obvious reason.
    ASSERT_EQ(sim.base().communicationProtocol(), WirelessTypes::commProtocol_zyntPlus);
    WirelessNode wireless(node, sim.base());
    ASSERT_TRUE(wireless.startNonSyncSampling());
    ASSERT_TRUE(dataArrives(sim.base()));

    const SetToIdleStatus everyNode = sim.base().broadcastSetToIdle();
    EXPECT_TRUE(waitForResult(everyNode, SetToIdle::setToIdleResult_success));
    EXPECT_EQ(sim.count(bytesOf({0x00, 0x91, 0xFF, 0xFF, 0xFF, 0xFF}), 3), 1u);
    // Sweeps that were queued before the node stopped have to be taken out first, or the wait
    // below would find them and report a node that is still sampling.
    sim.base().getData();
    EXPECT_FALSE(testsupport::eventually(
        [&]
        {
            for (const DataSweep& sweep : sim.base().getData())
                if (sweep.nodeAddress() == node)
                    return true;
            return false;
        },
        std::chrono::milliseconds(500)));
}

// The raw stream of a channel over the link, in the form the node's words set (12 channel, 16 sweeps,
// 56 shunt, 100 continuous): every record in order, readings sent doubled by firmware before 7.15.0 and
// halved again by the library, a finite stream ending by itself with AA AA AA, a continuous one at the
// computer's next byte.
TEST(NodeSamplingCommandsTest, TheRawStreamOverTheLink)
{
    // Run-length form of the expected readings: {1000, 50} stands for fifty readings of 1000 in a
    // row.
    struct Run
    {
        uint16_t value;
        std::size_t count;
    };
    struct Case
    {
        const char* name;
        // The version is given twice: as text for the simulated node and as a Version for the
        // library. They have to agree, because one decides whether readings are sent doubled and
        // the other whether they are halved.
        const char* firmware;
        Version version;
        std::vector<std::string> words; // LOC=WORD
        std::vector<Run> runs;          // the readings, in order: a whole finite stream, or the start
        bool continuous;
    };
    // For the finite cases the runs must add up to the sweeps set by word 16: 1 gives 50 + 50 =
    // 100 and 3 gives 3 x 100 = 300. The continuous case lists only the first 1010 readings.
    const std::vector<Case> cases{
        {"own shunt, 100 sweeps, old firmware", "7.14.9", Version(7, 14, 9), {"12=1", "16=1", "56=1"}, {{1000, 50}, {1500, 50}}, false},
        {"external shunt, 300 sweeps", "7.15.0", Version(7, 15, 0), {"12=1", "16=3", "56=0"}, {{1000, 100}, {1500, 100}, {1000, 100}}, false},
        {"continuous, own shunt on channel 2", "10.33392.0", Version(10, 33392, 0), {"12=6", "100=1", "56=2", "16=1"},
         {{2000, 500}, {2500, 500}, {2000, 10}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 512 Hz.
        std::vector<std::string> options{"--node-eeprom", std::to_string(node) + ":72=104", "--node-firmware",
                                         std::to_string(node) + "=" + c.firmware};
        for (const std::string& word : c.words)
            options.insert(options.end(), {"--node-eeprom", std::to_string(node) + ":" + word});
        // The node's words are fixed by the simulator's options, so every case needs a simulator
        // of its own.
        SimulatedBase sim(Link::tcp, modelNode(options));
        std::vector<uint16_t> expected;
        for (const Run& run : c.runs)
            expected.insert(expected.end(), run.count, run.value);

        // Guards got, which the stream callback fills while the test polls its size.
        std::mutex lock;
        std::vector<uint16_t> got;
        const auto pattern =
            sim.base().impl().startNodeStreaming(node, c.version,
                                                 [&](const std::vector<uint16_t>& values)
                                                 {
                                                     std::lock_guard guard(lock);
                                                     got.insert(got.end(), values.begin(), values.end());
                                                 });
        // Takes the lock itself, so it must not be called while the test already holds it;
        // std::mutex is not recursive.
        const auto count = [&]
        {
            std::lock_guard guard(lock);
            return got.size();
        };
        // A continuous stream does not finish on its own. The test first waits for enough
        // readings, checks that the stream is still open, and only then writes a byte to stop it.
        if (c.continuous)
        {
            ASSERT_TRUE(testsupport::eventually([&] { return count() >= expected.size(); }));
            EXPECT_FALSE(pattern->fullyMatched());
            sim.connection().write(Bytes{0x01});
        }
        ASSERT_TRUE(testsupport::eventually([&] { return pattern->fullyMatched(); }));
        EXPECT_TRUE(pattern->success());
        // The stream command is sent without framing: 38 and then the address 6100 as 17 D4.
        EXPECT_EQ(sim.count(Bytes{0x38, node >> 8, node & 0xFF}, 0), 1u);
        std::lock_guard guard(lock);
        if (c.continuous)
        {
            // More readings may arrive between reaching the wanted count and the stop, so the
            // surplus is cut off before comparing. The size check comes first because resize would
            // otherwise pad a short result with zeros.
            ASSERT_GE(got.size(), expected.size());
            got.resize(expected.size());
        }
        EXPECT_EQ(got, expected);
    }
}

// Runs cancel() against both outcomes of the older command: after it has finished, and while it
// still waits for a node.
TEST(NodeSamplingCommandsTest, LegacySetToIdleAndItsCancel)
{
    SimulatedBase sim(Link::tcp, {"--legacy-only", "--firmware", "3.20.0", "--node", std::to_string(node),
                                  "--node-model", std::to_string(node) + "=kestro200", "--idle-ms", "50"});
    BaseStation& base = sim.base();
    const SetToIdleStatus idle = base.setNodeToIdle(node);
    EXPECT_TRUE(waitForResult(idle, SetToIdle::setToIdleResult_success));
    EXPECT_EQ(sim.count(bytesOf({0x00, 0x90}), 1), 1u);
    // Taken as a baseline instead of expecting zero, since the stop byte 0x01 is also the legacy
    // ping and may have been sent earlier for that reason.
    const std::size_t stops = sim.count(Bytes{0x01}, 0);
    SetToIdleStatus done = idle;
    done.cancel(); // finished: nothing is written
    EXPECT_EQ(sim.count(Bytes{0x01}, 0), stops);

    // A node that is not there: the stop byte ends it.
    SetToIdleStatus waiting = base.setNodeToIdle(absent);
    // Nothing has answered yet, which proves that the cancel below ends a command still in
    // progress.
    EXPECT_EQ(waiting.result(), SetToIdle::setToIdleResult_notComplete);
    waiting.cancel();
    EXPECT_TRUE(waitForResult(waiting, SetToIdle::setToIdleResult_canceled));
    EXPECT_TRUE(waiting.canceled());
}

TEST(NodeSamplingCommandsTest, ACancelNobodyAnswersWritesFiveStopBytesThenFails)
{
    SimulatedBase sim(Link::tcp, {"--legacy-only", "--firmware", "3.20.0"});
    BaseStation& base = sim.base();
    // No command was sent, so the simulator takes each stop byte for a legacy ping.
    auto pattern = std::make_shared<SetToIdle::Response>(absent, base, base.impl().responseCollector());
    pattern->activate();
    SetToIdleStatus status(pattern);
    const auto start = std::chrono::steady_clock::now();
    status.cancel();
    const auto took = std::chrono::steady_clock::now() - start;
    // cancel() itself blocks while it repeats the stop byte. Only a lower limit is checked,
    // because a busy machine can make it longer but not shorter.
    EXPECT_GE(took, std::chrono::milliseconds(200));
    // Waits for the count, since bytes already written may reach the simulator a little later than
    // cancel() returns.
    EXPECT_EQ(sim.waitForCount(Bytes{0x01}, 5, 0), 5u);
    // The outcome is failed and not canceled, because the cancel was never confirmed.
    EXPECT_TRUE(waitForResult(status, SetToIdle::setToIdleResult_failed));
}

// The framed command finishes in two steps that must come in order: a 0x34 notice that marks it as
// started, then a 0x31 packet with the outcome. The packets are fed by hand to control both.
TEST(NodeSamplingCommandsTest, FramedSetToIdleNeedsTheBaseStationsInfiniteNotice)
{
    SimulatedBase sim(Link::tcp, {});
    BaseStation& base = sim.base();
    auto pattern = std::make_shared<SetToIdle_v2::Response>(100, base, std::weak_ptr<ResponseCollector>());
    // Bytes 3 to 6 hold a big-endian float and the last two the node address, 0x0064 = 100. 40 40
    // 00 00 is 3.0, a finite time, so this notice does not count as the start.
    Bytes notice = bytesOf({0x00, 0x91, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x64});
    EXPECT_FALSE(pattern->match(packetOf(frame_v1(0x07, 0x34, 0x1234, notice))));
    EXPECT_FALSE(pattern->started());
    // Together with the next line this turns the float into 7F 80 00 00, which is positive
    // infinity.
    notice[3] = 0x7F;
    notice[4] = 0x80;
    EXPECT_TRUE(pattern->match(packetOf(frame_v1(0x07, 0x34, 0x1234, notice))));
    EXPECT_TRUE(pattern->started());
    // The last byte is the outcome. With 02 the packet is not taken and the command stays open;
    // with 00, below, it completes with success.
    EXPECT_FALSE(pattern->match(packetOf(frame_v1(0x07, 0x31, 0x1234, bytesOf({0x00, 0x91, 0x00, 0x64, 0x02})))));
    EXPECT_EQ(pattern->result(), SetToIdle::setToIdleResult_notComplete);
    EXPECT_TRUE(pattern->match(packetOf(frame_v1(0x07, 0x31, 0x1234, bytesOf({0x00, 0x91, 0x00, 0x64, 0x00})))));
    EXPECT_EQ(pattern->result(), SetToIdle::setToIdleResult_success);
    EXPECT_TRUE(pattern->fullyMatched());
}

// The fill level and session count are read before the erase, as the erase resets both to zero.
TEST(NodeSamplingCommandsTest, EraseArmTriggerAndTheFillLevel)
{
    const std::string address = std::to_string(node);
    SimulatedBase sim(Link::tcp, modelNode({"--node-datalog", address + "=419430"}));
    WirelessNode wireless(node, sim.base());
    // 419430 logged units read as 10 percent, so the simulated memory holds about 4.19 million.
    // The tolerance absorbs the rounding.
    EXPECT_NEAR(wireless.percentFull(), 10.0f, 0.01f);
    EXPECT_GT(wireless.getNumDatalogSessions(), 0);
    EXPECT_TRUE(sim.base().impl().armNodeForDatalogging(node, "first run"));
    sim.base().impl().triggerNodeDatalogging(node);
    // The trigger call gives no result to check, so the test waits until the simulator has seen
    // the command.
    EXPECT_EQ(sim.waitForCount(basetest::word(0x000E), 1, 1), 1u);
    wireless.erase();
    EXPECT_EQ(wireless.getNumDatalogSessions(), 0);
    EXPECT_FLOAT_EQ(wireless.percentFull(), 0.0f);

    // A second node with older firmware must be erased with the unframed command, here carrying
    // the address 17 D4.
    SimulatedBase legacy(Link::tcp, modelNode({"--node-firmware", address + "=10.30000.0"}));
    WirelessNode old(node, legacy.base());
    EXPECT_NO_THROW(old.erase());
    EXPECT_EQ(legacy.count(bytesOf({0x06, 0x17, 0xD4, 0x08, 0x10, 0x0C, 0xFF}), 0), 1u);
}

} // namespace
