// A node's configuration, limit, features and calibration routes against one simulated base station with a
// node of each family, the simulator's log witnessing what reached the nodes; and the configuration body
// decoder on its own.
#include "Backend/repository/DeviceTesting.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "support/BuildPaths.h"
#include "support/DevsimProcess.h"
#include "support/TempFolder.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeInfo.h"

#include <gtest/gtest.h>

#include <any>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

using namespace Quennix;
using namespace Quennix::testing;
using testsupport::DevsimProcess;
namespace WT = vexa::WirelessTypes;

namespace
{

// Addresses no other test of the program uses: the library's record of node times is process-wide.
constexpr std::uint32_t pelto = 4710;
constexpr std::uint32_t kestro = 4711;
constexpr std::uint32_t ombrix = 4712;
constexpr std::uint32_t nimbo = 4713;
// The same model as kestro with firmware 9.0.0, for the features that depend on the firmware:
// timestamps in non-sync logging and event durations in centiseconds.
constexpr std::uint32_t oldKestro = 4714;
constexpr std::uint32_t balancing = 4715;
// A model without limited duration, so that a sweep count of 0 has a node on which it stays 0.
constexpr std::uint32_t unlimited = 4716;

struct Node
{
    std::uint32_t address;
    const char* model;
    const char* firmware;
};
// SetUp passes each row to the simulator and makes a sensor for it. Loops that want one node of
// each family stop after the first four rows, so further nodes belong after those.
const Node nodes[] = {{pelto, "pelto_200_8g", "12.45139.0"},    {kestro, "kestro200", "12.45139.0"},
                      {ombrix, "ombrix200", "12.45139.0"},      {nimbo, "nimbo201", "12.45139.0"},
                      {oldKestro, "kestro200", "9.0.0"},        {balancing, "kestro", "12.45139.0"},
                      {unlimited, "nimbo2_cust1", "12.45139.0"}};
// The first four are one node of each family.
constexpr std::size_t families = 4;

// The setting goes in the high 16 bits and the channel mask in the low 16. key(14, 1) is 14 *
// 65536 + 1 = 917505, the number that the requests below spell out in decimal. A setting without
// channels keeps mask 0, so key(1) is 65536.
constexpr std::uint32_t key(std::uint16_t setting, std::uint16_t mask = 0)
{
    return std::uint32_t{setting} << 16 | mask;
}
constexpr std::uint16_t samplingModeId = 1;
constexpr std::uint16_t dataCollectionMethodId = 7;
constexpr std::uint16_t timeBetweenBurstsId = 8;
constexpr std::uint16_t linearEqId = 14;
constexpr std::uint16_t fatigueId = 15;
constexpr std::uint16_t inputRangeId = 17;
constexpr std::uint16_t hardwareOffsetId = 18;
constexpr std::uint16_t gaugeFactorId = 20;
constexpr std::uint16_t unitId = 25;
constexpr std::uint16_t excitationVoltageId = 44;

// The code ends at the first space: "400-001 <sweeps> ..." gives "400-001". Text without a space
// comes back whole, and "no error" gives "no", which matches no code.
std::string codeOf(const std::string& error)
{
    return error.substr(0, error.find(' '));
}

// Writes a word as the simulator's log shows it, high byte first: 1234 is 0x04D2 and gives "04
// D2".
std::string hexWord(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", value >> 8, value & 0xFF);
    return text;
}

// A body of entries, each a key and its items as given.
Xdr body(std::initializer_list<std::pair<std::uint32_t, std::vector<std::uint32_t>>> entries)
{
    Xdr out;
    // The leading count is of entries, not of items. One unit entry for channel 1 with the value 3
    // becomes 1, 1638401, 3. Nothing marks where an entry ends; the decoder knows how many items
    // follow from the key.
    out.writeUint(static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries)
    {
        out.writeUint(entry.first);
        for (const std::uint32_t item : entry.second)
            out.writeUint(item);
    }
    return out;
}

std::uint32_t bitsOf(float value)
{
    // A float travels as its 32-bit pattern, so it can stand in the same item list as the
    // integers: 1.0f becomes 0x3F800000. Copying the bytes also keeps NaN and infinity as they
    // are.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Runs one simulated base station with all the nodes of the table and judges the routes by two
// witnesses: their replies and the simulator's log. The log only grows during a test, so a test
// takes a count before the request and compares it with the count afterwards.
class NodeConfigRoutesTest : public DevicesTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the repository used further down belongs to it.
        DevicesTest::SetUp();
        log_ = (folder_.path / "base.log").string();
        // Nodes restart at once after a change, as a test need not wait for the radio.
        std::vector<std::string> args{"basestation", "--tcp", "0", "--log", log_, "--restart-ms", "20"};
        for (const Node& node : nodes)
        {
            // Each node adds three options, for example --node 4711 --node-model 4711=kestro200
            // --node-firmware 4711=12.45139.0.
            const std::string address = std::to_string(node.address);
            for (const std::string& item :
                 {std::string("--node"), address, std::string("--node-model"), address + "=" + node.model,
                  std::string("--node-firmware"), address + "=" + node.firmware})
                args.push_back(item);
        }
        process_ = std::make_unique<DevsimProcess>(args);
        vexa::BaseStation device(vexa::Connection::TcpIp("127.0.0.1", process_->port()));
        device.timeout(300);
        // The name "base" is the one path() puts into every request, so the two have to change
        // together.
        repo().newBaseStation("base", 0, device, "local", TcpIpAddress{"127.0.0.1", process_->port()});
        // The sensors are made now, so that the routes can find them by name. They have no node
        // object yet; handle() sees to that.
        for (const Node& node : nodes)
        {
            bool created = false;
            repo().wirelessSensorFor(node.address, 0, "local", created);
        }
    }

    static std::shared_ptr<WirelessSensor> sensor(std::uint32_t address)
    {
        // SetUp has already made the sensors of the table, so this finds them and the flag is of
        // no interest.
        bool created = false;
        return repo().wirelessSensorFor(address, 0, "local", created);
    }

    static std::string path(std::uint32_t address, const std::string& route, const std::string& query = "")
    {
        // The base station is the first parameter, so anything passed as query has to start with
        // "&".
        return "devices/local/sensors/" + vexa::WirelessNode::nameFromAddress(address) + "/" + route +
               "?baseStation=base" + query;
    }

    std::size_t linesWith(const std::string& text) const
    {
        // The log is opened anew on each call, as the simulator keeps writing to it. Lines are
        // counted, not occurrences: a line that holds the text twice still adds one.
        std::ifstream file(log_);
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
    // The empty text is found in any line, so this counts the whole log, whatever the lines are
    // about.
    std::size_t lines() const { return linesWith(""); }
    // The framed node EEPROM writes of the log.
    std::size_t writes() const { return linesWith("00 08 "); }
    std::size_t writesOf(std::uint16_t location, std::uint16_t value) const
    {
        // writesOf(250, 2) looks for "00 08 00 FA 00 02": the write command, the location, then
        // the value.
        return linesWith("00 08 " + hexWord(location) + " " + hexWord(value));
    }
    // Radio resets of the log: the framed reset command of kind 2, or word 250 written with 2.
    std::size_t restarts() const { return linesWith("00 31 02") + writesOf(250, 2); }

    // The node object, made by a first request through the base station when there is none yet.
    static vexa::WirelessNode handle(std::uint32_t address)
    {
        // The node object appears once a request has gone through the base station. The frequency
        // route serves for that, and without it the dereference below would have nothing to point
        // to.
        if (!sensor(address)->vexaNode())
            call("GET", path(address, "frequency"));
        return *sensor(address)->vexaNode();
    }
    static std::shared_ptr<const vexa::NodeFeatures> features(std::uint32_t address)
    {
        return handle(address).features();
    }

    testsupport::TempFolder folder_;
    std::string log_;
    // Declared after the folder and so destroyed before it: the simulator that writes the log goes
    // first, then the folder the log is in.
    std::unique_ptr<DevsimProcess> process_;
};

} // namespace

TEST_F(NodeConfigRoutesTest, ReadingKeysAnswersEachAsAskedAndRefusesBadKeys)
{
    for (std::size_t index = 0; index < families; ++index)
    {
        const Node& node = nodes[index];
        // Key 65536 is asked for twice on purpose. The reply has three entries in the order asked,
        // so repeated keys are neither merged nor sorted.
        Xdr reply = call("GET", path(node.address, "config", "&key=65536&key=917505&key=65536"));
        EXPECT_EQ(reply.readUint(), 3u) << node.model;
        EXPECT_EQ(reply.readUint(), 65536u);
        EXPECT_EQ(reply.readUint(), 3u) << "non-synchronised sampling of the image";
        EXPECT_EQ(reply.readUint(), 917505u);
        // Slope and offset of channel 1. They are read to move past them; their values are not
        // what this test is about.
        reply.readFloat();
        reply.readFloat();
        EXPECT_EQ(reply.readUint(), 65536u);
        EXPECT_EQ(reply.readUint(), 3u);
        EXPECT_TRUE(reply.empty()) << node.model;
    }

    struct Bad
    {
        const char* key;
        const char* text;
    };
    // The last numbers mark the borders: 4294967296 is one beyond 32 bits and out of range, while
    // 4294967295 still fits, is parsed, and is then refused as an unknown key.
    for (const Bad& bad : {Bad{"abc", "<config key> could not be parsed"},
                           Bad{"65536xyz", "<config key> could not be parsed"},
                           Bad{"65536.5", "<config key> could not be parsed"},
                           Bad{"0x10000", "<config key> could not be parsed"},
                           Bad{"4294967296", "<config key> out of range"}, Bad{"-1", "<config key> out of range"},
                           Bad{"4294967295", "<config key> 4294967295 unknown"}, Bad{"0", "<config key> 0 unknown"}})
    {
        // A good key stands before the bad one, so this also shows that one bad key fails the
        // whole request instead of shortening the reply.
        const std::string error = errorOf("GET", path(kestro, "config", std::string("&key=65536&key=") + bad.key));
        EXPECT_EQ(codeOf(error), "400-001") << bad.key;
        EXPECT_NE(error.find(bad.text), std::string::npos) << error;
    }
    EXPECT_EQ(codeOf(errorOf("GET", path(kestro, "config"))), "400-001");
    EXPECT_EQ(codeOf(errorOf("DELETE", path(kestro, "config", "&key=65536"))), "405-001");

    // A voltage the model lacks reads as 0; a gauge factor it lacks fails the request.
    ASSERT_FALSE(features(pelto)->supportsExcitationVoltageConfig());
    Xdr voltage = call("GET", path(pelto, "config", "&key=" + std::to_string(key(excitationVoltageId))));
    // The entry count and the key come before the value.
    voltage.readUint();
    voltage.readUint();
    EXPECT_EQ(voltage.readUint(), 0u);
    EXPECT_EQ(codeOf(errorOf("GET", path(pelto, "config", "&key=" + std::to_string(key(gaugeFactorId, 1))))),
              "500-014");
}

TEST_F(NodeConfigRoutesTest, BurstTimeReadsInWholeSeconds)
{
    ASSERT_TRUE(features(kestro)->supportsSamplingMode(WT::samplingMode_syncBurst));
    struct Case
    {
        std::uint16_t word;
        std::uint32_t seconds;
    };
    // Seconds, or minutes with the high bit set.
    for (const Case& c : {Case{90, 90}, Case{0x8002, 120}})
    {
        // The word is written straight to the node, so the route has to do the conversion. 90 is
        // read as 90 seconds; 0x8002 has the high bit set, and its remaining 2 counts minutes,
        // which makes 120 seconds.
        handle(kestro).writeEeprom(268, c.word);
        Xdr reply = call("GET", path(kestro, "config", "&key=" + std::to_string(key(timeBetweenBurstsId))));
        reply.readUint();
        reply.readUint();
        EXPECT_EQ(reply.readUint(), c.seconds) << c.word;
    }
    // No node stores parts of a second, but a span that has them still answers whole seconds, rounded down.
    struct Span
    {
        std::int64_t nanoseconds;
        std::uint32_t seconds;
    };
    // 90.5 s gives 90, and one nanosecond short of a second gives 0. The last span is one
    // nanosecond short of 4294967296 s and gives the largest 32-bit number.
    for (const Span& s : {Span{90'500'000'000, 90}, Span{999'999'999, 0}, Span{4'294'967'295'999'999'999, 4294967295u}})
        EXPECT_EQ(wholeSeconds(vexa::TimeSpan::NanoSeconds(s.nanoseconds)), s.seconds) << s.nanoseconds;
    // 4294967296 s is the first span that no longer fits; a plain conversion would wrap it to 0.
    // The negative span below would likewise turn into a huge number of seconds.
    EXPECT_THROW(wholeSeconds(vexa::TimeSpan::NanoSeconds(4'294'967'296'000'000'000)), std::runtime_error);
    EXPECT_THROW(wholeSeconds(vexa::TimeSpan::NanoSeconds(-1'000'000'000)), std::runtime_error);
}

TEST_F(NodeConfigRoutesTest, ApplyingWritesOnlyChangesAndRestartsOnlyThen)
{
    // Channel 1's linear equation: slope 2 and offset 0.5.
    const Xdr change = body({{key(linearEqId, 1), {bitsOf(2.0f), bitsOf(0.5f)}}});
    const std::size_t before = writes();
    // restarts() counts both ways a reset can reach a node, so the check below does not depend on
    // which of them is used.
    const std::size_t restartsBefore = restarts();
    EXPECT_EQ(errorOf("POST", path(kestro, "config"), change), "no error");
    EXPECT_GT(writes(), before);
    // One restart for the whole change, although the slope and the offset are two values.
    EXPECT_EQ(restarts(), restartsBefore + 1);
    Xdr read = call("GET", path(kestro, "config", "&key=" + std::to_string(key(linearEqId, 1))));
    read.readUint();
    read.readUint();
    EXPECT_EQ(read.readFloat(), 2.0f);
    EXPECT_EQ(read.readFloat(), 0.5f);

    // The same again: nothing reaches the node, not even a restart.
    const std::size_t quiet = lines();
    EXPECT_EQ(errorOf("POST", path(kestro, "config"), change), "no error");
    // The whole log is compared and not just the writes, so even a read sent to the node would
    // fail this.
    EXPECT_EQ(lines(), quiet);
}

TEST_F(NodeConfigRoutesTest, FloatsNoNodeHoldsAreRefusedAndWriteNothing)
{
    // The body carries these as bit patterns, which the decoder turns back into floats before it
    // can refuse them. The refusals name them as "nan", "inf" and "-inf".
    const std::uint32_t nan = bitsOf(std::numeric_limits<float>::quiet_NaN());
    const std::uint32_t infinity = bitsOf(std::numeric_limits<float>::infinity());
    const std::uint32_t minusInfinity = bitsOf(-std::numeric_limits<float>::infinity());
    const struct
    {
        const char* what;
        Xdr body;
        const char* refusal;
    } cases[] = {
        {"a NaN slope", body({{key(linearEqId, 1), {nan, bitsOf(0.0f)}}}), "<slope> nan is not a finite number"},
        {"an infinite offset", body({{key(linearEqId, 1), {bitsOf(1.0f), infinity}}}),
         "<offset> inf is not a finite number"},
        {"a gauge factor of -infinity", body({{key(gaugeFactorId, 1), {minusInfinity}}}),
         "<gaugeFactor> -inf is not a finite number"},
        {"a NaN low battery threshold", body({{key(49), {nan}}}), "<lowBatteryThreshold> nan is not a finite number"},
        {"a NaN Young's modulus", body({{key(fatigueId), {nan, bitsOf(0.3f)}}}),
         "<youngs modulus> nan is not a finite number"},
        {"an infinite activity threshold", body({{key(19), {1, infinity}}}),
         "<active threshold> inf is not a finite number"},
        {"an infinite event trigger value", body({{key(23), {1, 0, 0, 1, 1, 0, infinity}}}),
         "<event trigger value> inf is not a finite number"},
        // A valid entry before the refused one is not written either.
        {"after a valid entry", body({{key(unitId, 1), {3}}, {key(linearEqId, 2), {infinity, bitsOf(0.0f)}}}),
         "<slope> inf is not a finite number"},
    };
    // Taken once for all the cases, so a write by any of them, by either method, shows at the end.
    const std::size_t before = writes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // POST applies a configuration and PUT only verifies it. Both decode the same body first,
        // so both have to refuse it in the same way.
        for (const char* method : {"POST", "PUT"})
        {
            const std::string error = errorOf(method, path(kestro, "config"), c.body);
            EXPECT_EQ(codeOf(error), "400-001") << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
    EXPECT_EQ(writes(), before);

    // The largest finite float is a number the node holds.
    const float largest = std::numeric_limits<float>::max();
    EXPECT_EQ(
        errorOf("POST", path(kestro, "config"), body({{key(linearEqId, 1), {bitsOf(largest), bitsOf(-largest)}}})),
        "no error");
    Xdr read = call("GET", path(kestro, "config", "&key=" + std::to_string(key(linearEqId, 1))));
    read.readUint();
    read.readUint();
    // Compared exactly: the largest float must come back bit for bit, with no rounding on the way
    // to the node and back.
    EXPECT_EQ(read.readFloat(), largest);
    EXPECT_EQ(read.readFloat(), -largest);
}

TEST_F(NodeConfigRoutesTest, NonSyncSamplingRefusesLoggingItCannotDo)
{
    // Asks for a check of non-sync sampling with the given collection method and returns the
    // issues as text, "id,mask,description". The list is empty when the node accepts the
    // configuration.
    const auto verify = [&](std::uint32_t address, WT::DataCollectionMethod method)
    {
        Xdr reply =
            call("PUT", path(address, "config"),
                 body({{key(samplingModeId), {WT::samplingMode_nonSync}}, {key(dataCollectionMethodId), {method}}}));
        std::vector<std::string> issues;
        // The count and the issues follow only a false; after a true the reply is at its end,
        // which the check below the loop confirms in both cases.
        if (!reply.readBool())
            for (std::uint32_t count = reply.readUint(); count > 0; --count)
            {
                const std::uint32_t id = reply.readUint();
                const std::uint32_t mask = reply.readUint();
                issues.push_back(std::to_string(id) + "," + std::to_string(mask) + "," + reply.readString());
            }
        EXPECT_TRUE(reply.empty());
        return issues;
    };
    const std::string logAndTransmit = "6,0,Log and Transmit is not supported by Non-Sync Sampling.";
    const std::string logOnly = "6,0,Log Only is not supported by Non-Sync Sampling.";
    // All the nodes are tried, not just one of each family. Log and Transmit has to be refused by
    // every one of them, while Log Only depends on whether the node can log with timestamps.
    for (const Node& node : nodes)
    {
        const std::vector<std::string> both = verify(node.address, WT::collectionMethod_logAndTransmit);
        EXPECT_NE(std::find(both.begin(), both.end(), logAndTransmit), both.end()) << node.model;
        const std::vector<std::string> only = verify(node.address, WT::collectionMethod_logOnly);
        const bool refused = std::find(only.begin(), only.end(), logOnly) != only.end();
        EXPECT_EQ(refused, !features(node.address)->supportsNonSyncLogWithTimestamps()) << node.model;
    }
    // Guards the table: without a node that lacks the feature, the refusal of Log Only would never
    // be seen.
    EXPECT_FALSE(features(oldKestro)->supportsNonSyncLogWithTimestamps()) << "the table has a node without it";

    // An apply makes the same checks and writes nothing.
    const std::size_t before = writes();
    // PUT lists its issues in a normal reply. POST turns the same finding into an error, so here
    // the text is looked for in the message.
    const std::string error = errorOf("POST", path(kestro, "config"),
                                      body({{key(samplingModeId), {WT::samplingMode_nonSync}},
                                            {key(dataCollectionMethodId), {WT::collectionMethod_logAndTransmit}}}));
    EXPECT_EQ(codeOf(error), "500-008");
    EXPECT_NE(error.find("Log and Transmit is not supported by Non-Sync Sampling."), std::string::npos) << error;
    EXPECT_EQ(writes(), before);
}

TEST_F(NodeConfigRoutesTest, BodiesThatCannotBeReadWriteNothing)
{
    struct Case
    {
        const char* what;
        Xdr body;
    };
    // Announces two unit entries; the second has its key but no value.
    Xdr shortBody;
    for (const std::uint32_t item : {2u, key(unitId, 1), 3u, key(unitId, 2)})
        shortBody.writeUint(item);
    // Announces two entries and ends after the first.
    Xdr counted;
    counted.writeUint(2);
    counted.writeUint(key(unitId, 1));
    counted.writeUint(3);
    // The last item is the number of damage angles, 256, and no angle follows it.
    Xdr angles;
    angles.writeUint(1);
    angles.writeUint(key(fatigueId));
    for (const std::uint32_t item : {bitsOf(1.0f), bitsOf(0.3f), 0u, 0u, 256u})
        angles.writeUint(item);
    // The integer cases lie just beyond what their field holds, or cut down to something that
    // looks valid: mask 0x10001 would become channel 1, and 6553600 sweeps are 65536 hundreds, one
    // more than 16 bits hold. The read-only key is followed by a valid unit, which must not be
    // written either.
    const Case cases[] = {
        {"a value missing", shortBody},
        {"an entry missing", counted},
        {"a read-only key", body({{key(45), {}}, {key(unitId, 1), {3}}})},
        {"factory calibration", body({{key(51, 1), {}}})},
        {"an unknown key", body({{key(52), {}}})},
        {"256 damage angles", angles},
        // Values wider than their field are refused, never cut to fit (257 s would become 1 s).
        {"a check radio interval of 257 s", body({{key(12), {257}}})},
        {"an inactivity time-out of 65537 s", body({{key(11), {65537}}})},
        {"a lost beacon time-out of 65538 min", body({{key(9), {65538}}})},
        {"65537 active gauges", body({{key(40), {65537}}})},
        {"a gauge resistance of 70000", body({{key(39), {70000}}})},
        {"a hardware offset of 65536", body({{key(hardwareOffsetId, 1), {65536}}})},
        // The node keeps at most 250 ms: a longer one would be written as 250 while the page kept its own.
        {"a debounce filter of 251 ms", body({{key(42, 16), {251}}})},
        {"a channel mask of 17 bits", body({{key(2), {0x10001}}})},
        // The unit is the low byte of a word it shares, and sweeps are stored in hundreds in 16 bits.
        {"a unit of 256", body({{key(unitId, 1), {256}}})},
        {"6553600 sweeps", body({{key(4), {6553600}}})},
        {"an input range of 17 bits", body({{key(17, 1), {0x10000}}})},
        {"bytes after the entries",
         []
         {
             // body() ends with its last entry, so the extra item is added by hand after a
             // complete, valid body.
             Xdr extra = body({{key(unitId, 1), {3}}});
             extra.writeUint(0);
             return extra;
         }()},
    };
    const std::size_t before = writes();
    for (const Case& c : cases)
    {
        // Only the first three digits are compared: the cases fail for different reasons and need
        // not share the rest of the code.
        EXPECT_EQ(codeOf(errorOf("POST", path(kestro, "config"), c.body)).substr(0, 3), "400") << c.what;
        EXPECT_EQ(codeOf(errorOf("PUT", path(kestro, "config"), c.body)).substr(0, 3), "400") << c.what;
    }
    EXPECT_EQ(writes(), before);
    // The message names the value as it was sent, 257, and not the 1 that would be left after
    // cutting it to a byte.
    EXPECT_NE(errorOf("POST", path(kestro, "config"), body({{key(12), {257}}})).find("257 out of range"),
              std::string::npos);
}

TEST(NodeConfigBodyTest, EntriesFillTheConfiguration)
{
    // The written body is turned into its bytes and read from a new reader, as a request's body
    // would be, so the decoder starts at the entry count.
    const auto decode = [](const Xdr& written)
    {
        Xdr reader(std::vector<Xdr::Bytes>{Xdr::Bytes(written)});
        return decodeWirelessNodeConfig(reader);
    };
    // The later unit of a mask replaces the earlier; other masks keep theirs.
    const vexa::WirelessNodeConfig units =
        decode(body({{key(unitId, 1), {3}}, {key(unitId, 1), {7}}, {key(unitId, 2), {9}}}));
    // Channel 1 was given 3 and then 7, channel 2 only 9.
    EXPECT_EQ(static_cast<std::uint32_t>(units.unit(vexa::ChannelMask(1))), 7u);
    EXPECT_EQ(static_cast<std::uint32_t>(units.unit(vexa::ChannelMask(2))), 9u);

    // Damage angles are kept in [0, 360).
    Xdr fatigue;
    fatigue.writeUint(1);
    fatigue.writeUint(key(fatigueId));
    // The 7 is read back below as the peak-valley threshold. The 3 counts the angles after it, the
    // next 1 counts the S-N curve segments, here one of slope 3 and logA 12.5, and the closing 0
    // turns the histogram off.
    for (const std::uint32_t item :
         {bitsOf(1.0f), bitsOf(0.3f), 7u, 1u, 3u, bitsOf(-90.0f), bitsOf(725.0f), bitsOf(-360.0f), 1u, bitsOf(3.0f),
          bitsOf(12.5f), 1u, 4u, bitsOf(0.0f), bitsOf(180.0f), 0u})
        fatigue.writeUint(item);
    const vexa::FatigueOptions options = decode(fatigue).fatigueOptions();
    // -90 gains one turn and becomes 270, 725 loses two turns and becomes 5, and -360 becomes 0.
    EXPECT_EQ(options.damageAngle(0), 270.0f);
    EXPECT_EQ(options.damageAngle(1), 5.0f);
    EXPECT_EQ(options.damageAngle(2), 0.0f);
    // The remainder of -360 by 360 is minus zero, which compares equal to 0, so the check above
    // cannot tell them apart. The sign has to be looked at on its own.
    EXPECT_FALSE(std::signbit(options.damageAngle(2)));
    EXPECT_EQ(options.snCurveSegment(0).logA(), 12.5f);
    EXPECT_EQ(options.peakValleyThreshold(), 7u);
    EXPECT_FALSE(options.histogramEnable());

    // Counts above the model's are refused before any item is read.
    Xdr triggers;
    triggers.writeUint(1);
    triggers.writeUint(key(23));
    // The last item announces nine triggers, one more than the limit of eight set below.
    for (const std::uint32_t item : {1u, 100u, 100u, 9u})
        triggers.writeUint(item);
    Xdr reader(std::vector<Xdr::Bytes>{Xdr::Bytes(triggers)});
    NodeConfigLimits limits;
    limits.eventTriggers = 8;
    EXPECT_THROW(decodeWirelessNodeConfig(reader, limits), ApiCallHandler::Error_MissingInputParameter);

    // Per-channel settings stay with their mask; an input range and offset are only those given.
    const vexa::WirelessNodeConfig ranges =
        decode(body({{key(inputRangeId, 3), {5}}, {key(hardwareOffsetId, 1), {0x2345}}}));
    // The value was given for mask 3 and is found under mask 3. Asking for mask 1 has no data,
    // although channel 1 is part of mask 3: masks are matched whole, not channel by channel.
    EXPECT_EQ(ranges.inputRange(vexa::ChannelMask(3)), static_cast<WT::InputRange>(5));
    EXPECT_EQ(ranges.hardwareOffset(vexa::ChannelMask(1)), 0x2345u);
    EXPECT_THROW(ranges.inputRange(vexa::ChannelMask(1)), vexa::Error_NoData);
    // An offset wider than the device's 16 bits is refused, never cut.
    EXPECT_THROW(decode(body({{key(hardwareOffsetId, 1), {0x12345}}})), ApiCallHandler::Error_MissingInputParameter);
}

TEST_F(NodeConfigRoutesTest, NormalizersRoundToWhatTheNodeStores)
{
    // The table needs models with and without limited duration, centisecond durations and sensor delay.
    ASSERT_TRUE(features(kestro)->supportsLimitedDuration());
    ASSERT_FALSE(features(unlimited)->supportsLimitedDuration());
    ASSERT_TRUE(features(kestro)->supportsCentisecondEventDuration());
    ASSERT_FALSE(features(oldKestro)->supportsCentisecondEventDuration());
    ASSERT_TRUE(features(kestro)->supportsSensorDelay());
    struct Case
    {
        std::uint32_t node;
        const char* route;
        const char* value;
        std::uint32_t expected;
    };
    // Sweeps round up to the next hundred. Burst times beyond 15 bits are stored in minutes, so
    // 40000 s rounds up to 667 minutes, which is 40020 s, and the longest answer is one day. An
    // event lasts at most 65535 hundredths, 655350 ms, while the older firmware counts whole
    // seconds and turns 1 ms into 1000.
    const Case cases[] = {
        {kestro, "normalizeNumSweeps", "1", 100},
        {kestro, "normalizeNumSweeps", "250", 300},
        {kestro, "normalizeNumSweeps", "300", 300},
        // The most the node stores: 65535 hundreds.
        {kestro, "normalizeNumSweeps", "6553401", 6553500},
        {kestro, "normalizeNumSweeps", "6553500", 6553500},
        {unlimited, "normalizeNumSweeps", "0", 0},
        {unlimited, "normalizeNumSweeps", "1", 100},
        {kestro, "normalizeTimeBetweenBursts", "0", 1},
        {kestro, "normalizeTimeBetweenBursts", "100000", 86400},
        {kestro, "normalizeTimeBetweenBursts", "40000", 40020},
        {kestro, "normalizeEventDuration", "1", 10},
        {oldKestro, "normalizeEventDuration", "1", 1000},
        {kestro, "normalizeEventDuration", "700000", 655350},
        {kestro, "normalizeSensorDelay", "0", 0},
        {kestro, "normalizeSensorDelay", "4294967295", 4294967295u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("GET", path(c.node, c.route, std::string("&value=") + c.value)).readUint(), c.expected)
            << c.route << " " << c.value;
    // Counts that round beyond what the node stores are refused, not answered as a count it cannot keep.
    for (const char* value : {"6553501", "4294967200", "4294967295"})
        EXPECT_EQ(errorOf("GET", path(kestro, "normalizeNumSweeps", std::string("&value=") + value)),
                  std::string("400-001 <sweeps> ") + value + " out of range parameter not specified.");
    // A delay beyond 32 bits is refused, not cut to its low bits (4294967296 would ask for 0).
    for (const char* value : {"4294967296", "-1"})
        EXPECT_EQ(errorOf("GET", path(kestro, "normalizeSensorDelay", std::string("&value=") + value)),
                  "400-001 <requested sensor delay> out of range parameter not specified.")
            << value;
    // Here the value is fine and the model is not: pelto has no sensor delay, so the error is the
    // unsupported one and not a parameter error.
    const std::string noDelay = errorOf("GET", path(pelto, "normalizeSensorDelay", "&value=5"));
    EXPECT_EQ(codeOf(noDelay), "500-014");
    EXPECT_NE(noDelay.find("Sensor Delay is not supported by this Node."), std::string::npos) << noDelay;
}

TEST_F(NodeConfigRoutesTest, LimitsTakeDerivedMasksAndCheckEveryCountFirst)
{
    // The parameters that the requests below share. expected() repeats the same values as library
    // types, so a change here needs the same change there.
    const std::string layout =
        "&dataMode=1&dataFormat=1&rawChannelMask=7&rawSampleRate=" + std::to_string(WT::sampleRate_256Hz) +
        "&sweepsPerBurst=1000&commProtocol=0";
    // The local takes the name of the fixture's method, which is why the call goes through this->.
    const std::shared_ptr<const vexa::NodeFeatures> features = this->features(pelto);
    // The library is the reference: it gets the layout's mode, format, channels, rate, sweeps and
    // protocol, and only the derived masks differ from one check to the next.
    const auto expected = [&](const vexa::NodeFeatures::DerivedChannelMasks& masks)
    {
        return static_cast<std::uint32_t>(features
                                              ->minTimeBetweenBursts(WT::dataMode_raw, WT::dataFormat_raw_uint16,
                                                                     vexa::ChannelMask(7), masks, WT::sampleRate_256Hz,
                                                                     1000, WT::commProtocol_zynt)
                                              .seconds());
    };
    // A category given twice keeps its last mask.
    EXPECT_EQ(call("GET", path(pelto, "minTimeBetweenBursts", layout + "&derivedMask=1,3&derivedMask=1,5")).readUint(),
              expected({{WT::derivedCategory_peakToPeak, vexa::ChannelMask(5)}}));
    // Without derived masks the request is still complete; they are an addition, not a required
    // parameter.
    EXPECT_EQ(call("GET", path(pelto, "minTimeBetweenBursts", layout)).readUint(), expected({}));
    // A mask wider than 16 bits is refused, never cut.
    EXPECT_EQ(
        codeOf(errorOf("GET", path(pelto, "minTimeBetweenBursts",
                                   "&dataMode=1&dataFormat=1&rawChannelMask=65543&rawSampleRate=" +
                                       std::to_string(WT::sampleRate_256Hz) + "&sweepsPerBurst=1000&commProtocol=0"))),
        "400-001");

    struct Bad
    {
        const char* query;
        const char* text;
    };
    // Appended to a layout that is otherwise valid, so the derived mask is the only thing to
    // refuse. One has no comma between its numbers, the other has nothing after the comma.
    const Bad bad[] = {
        {"&derivedMask=1x3", "<derived channel type>,<derived channel mask> cound not be parsed"},
        {"&derivedMask=1,", "<derived channel type>,<derived channel mask> cound not be parsed"},
    };
    for (const Bad& b : bad)
    {
        const std::string error = errorOf("GET", path(pelto, "minTimeBetweenBursts", layout + b.query));
        EXPECT_EQ(codeOf(error), "400-001") << b.query;
        EXPECT_NE(error.find(b.text), std::string::npos) << error;
    }
    // A missing parameter is reported before a malformed earlier one.
    const std::string missing = errorOf("GET", path(pelto, "minTimeBetweenBursts",
                                                    "&dataMode=x&dataFormat=1&rawChannelMask=7&rawSampleRate=1"
                                                    "&sweepsPerBurst=1"));
    EXPECT_EQ(codeOf(missing), "400-001");
    EXPECT_NE(missing.find("<comm protocol>"), std::string::npos) << missing;
    EXPECT_EQ(codeOf(errorOf("POST", path(pelto, "normalizeEventDuration", "&value=1"))), "405-001");
}

namespace
{

// The features records the page's decoder reads: "label hex" per line.
const std::string featuresFile = testsupport::sourcePath("tests/fixtures/wireless-node/features.txt");

// Two lower-case digits for each byte, high half first, so 10 gives "0a". The bytes are unsigned,
// which keeps the shifted index between 0 and 15.
std::string hexOf(const Xdr::Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string featuresHex(vexa::WirelessModels::NodeModel model)
{
    // Made from a fixed firmware, model and region without any node, so the records do not change
    // with the simulator. The firmware is the one the table gives kestro, and the route's reply
    // for it can therefore be compared with this record.
    const std::unique_ptr<vexa::NodeFeatures> made =
        vexa::NodeFeatures::create(vexa::NodeInfo(vexa::Version(12, 45139, 0), model, WT::region_usa));
    Xdr reply;
    writeFeatures(*made, reply);
    return hexOf(reply);
}

} // namespace

TEST_F(NodeConfigRoutesTest, FeaturesComeFromTheStoredModelAndMatchTheGoldenRecords)
{
    using vexa::WirelessModels::NodeModel;
    // The first of each pair is the label in the fixture file. The file is read word by word, so a
    // label must not contain a space.
    const std::pair<const char*, NodeModel> models[] = {
        {"pelto_200_8g", vexa::WirelessModels::pelto_200_8g},
        {"kestro200", vexa::WirelessModels::kestro200},
        {"ombrix200", vexa::WirelessModels::ombrix200},
        {"nimbo201", vexa::WirelessModels::nimbo201},
        {"bare", vexa::WirelessModels::ruskel},
        // 16-bit converters beside the 24-bit ones above.
        {"impact", vexa::WirelessModels::wirelessImpactSensor},
    };
    // A sorted map, so the file is written in the same order each time and read back in whatever
    // order its lines have.
    std::map<std::string, std::string> records;
    for (const auto& model : models)
        records[model.first] = featuresHex(model.second);

    // The route answers the model the row stores, without reading the node's EEPROM again.
    call("GET", path(kestro, "features"));
    // Counted after a first request, which is free to talk to the node. From here on, a single new
    // line in the log means the route went back to the node.
    const std::size_t before = lines();
    EXPECT_EQ(hexOf(callRaw("GET", path(kestro, "features"))), records["kestro200"]);
    EXPECT_EQ(lines(), before);

    // The bare model has none of the optional blocks.
    const std::unique_ptr<vexa::NodeFeatures> bare = vexa::NodeFeatures::create(
        vexa::NodeInfo(vexa::Version(12, 45139, 0), vexa::WirelessModels::ruskel, WT::region_usa));
    // With these false, the record labelled "bare" shows the page's decoder a reply in which the
    // optional parts are left out. A feature gained by this model would quietly spoil that.
    for (const bool optional :
         {bare->supportsFatigueConfig(), bare->supportsHistogramConfig(),
          bare->supportsInputRangePerExcitationVoltage(), bare->supportsInputRange(), bare->supportsLostBeaconTimeout(),
          bare->supportsAntiAliasingFilter(), bare->supportsLowPassFilter(), bare->supportsHighPassFilter(),
          bare->supportsLoggedData(), bare->supportsSensorDelay(), bare->supportsSensorOutputMode(),
          bare->supportsCfcFilterConfig(), bare->supportsDerivedDataMode(), bare->supportsExcitationVoltageConfig()})
        EXPECT_FALSE(optional);

    // A model the library does not know.
    execute("UPDATE sensors SET modelNumber = 99900001 WHERE sensor_id = " + std::to_string(sensor(kestro)->id()) +
            ";");
    // The number in the message is the one just put into the row, so the route went by the row and
    // not by the node it had read before.
    const std::string unknown = errorOf("GET", path(kestro, "features"));
    EXPECT_EQ(codeOf(unknown), "500-014");
    EXPECT_NE(unknown.find("The Node model (99900001) is not supported by VEXA."), std::string::npos) << unknown;

    // Setting the variable to 1 writes the records instead of checking them. The return then skips
    // the comparison, so a writing run says nothing about whether the old file still matched.
    if (const char* write = std::getenv("QUENNIX_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1")
    {
        std::ofstream out(featuresFile);
        for (const auto& [label, hex] : records)
            out << label << " " << hex << "\n";
        ASSERT_TRUE(out.good());
        return;
    }
    std::ifstream file(featuresFile);
    ASSERT_TRUE(file) << featuresFile;
    std::map<std::string, std::string> golden;
    for (std::string label, hex; file >> label >> hex;)
        golden[label] = hex;
    // The whole maps are compared, so a label missing from the file fails just as a changed or
    // superfluous one does.
    EXPECT_EQ(golden, records) << "run with QUENNIX_WRITE_FIXTURES=1 to write " << featuresFile;
}

TEST_F(NodeConfigRoutesTest, AutoCalibrationAnswersTheModelsLayout)
{
    Xdr reply = call("GET", path(nimbo, "autoCal"));
    EXPECT_EQ(reply.readUint(), 2u);
    EXPECT_EQ(reply.readUint(), 0u) << "success";
    // Three groups of one integer and two floats, then one closing float. The values are the
    // node's own; what is checked is that the reply has this shape and ends there.
    for (int channel = 0; channel < 3; ++channel)
    {
        reply.readUint();
        reply.readFloat();
        reply.readFloat();
    }
    reply.readFloat();
    EXPECT_TRUE(reply.empty());
    // A model of another family, which has no automatic calibration of this kind, is refused.
    const std::string refused = errorOf("GET", path(kestro, "autoCal"));
    EXPECT_EQ(codeOf(refused), "500-014");
    EXPECT_NE(refused.find("Auto cal is not supported on this node."), std::string::npos) << refused;
}

TEST(NodeAutoCalTypeTest, TheFirstKindWinsWhereAModelHasBoth)
{
    // Lets the test choose both answers freely, including a combination that the table of nodes
    // does not offer. The nimbo201 given to the base class merely makes it constructible; the two
    // overrides decide.
    struct Kinds : vexa::NodeFeatures
    {
        Kinds(bool first, bool second)
            : vexa::NodeFeatures(
                  vexa::NodeInfo(vexa::Version(12, 45139, 0), vexa::WirelessModels::nimbo201, WT::region_usa)),
              first_(first), second_(second)
        {
        }
        bool supportsAutoCal_nimbo() const override { return first_; }
        bool supportsAutoCal_nimbo201() const override { return second_; }
        bool first_;
        bool second_;
    };
    // When both are supported, nimbo is chosen before nimbo201. With neither there is no kind to
    // fall back on, and the function throws.
    EXPECT_EQ(WirelessSensor::autoCalType(Kinds(true, true)), WirelessSensor::AutoCalType::nimbo);
    EXPECT_EQ(WirelessSensor::autoCalType(Kinds(false, true)), WirelessSensor::AutoCalType::nimbo201);
    EXPECT_THROW(WirelessSensor::autoCalType(Kinds(false, false)), vexa::Error_NotSupported);
}

TEST_F(NodeConfigRoutesTest, AutoBalancePutsTheNodeBack)
{
    const std::shared_ptr<const vexa::NodeFeatures> features = this->features(balancing);
    ASSERT_TRUE(features->supportsAutoBalance());
    // The locations are asked of the model's features, as they depend on the model and on the
    // channel group.
    const std::uint16_t rangeLocation =
        features->channelGroupSettingEeprom(WT::chSetting_inputRange, vexa::ChannelMask(1)).location();
    const std::uint16_t offsetLocation =
        features->channelGroupSettingEeprom(WT::chSetting_hardwareOffset, vexa::ChannelMask(1)).location();
    vexa::WirelessNode node = handle(balancing);
    // A known offset that the balance has to replace while it runs. Finding 1234 there afterwards
    // then shows that it was put back.
    node.writeEeprom(offsetLocation, 1234);
    const vexa::InputRangeEntries ranges = features->inputRanges(vexa::ChannelMask(1));
    // The requests below use the last range of the list. With a single range there would be no
    // other one for the route to switch to and back from.
    ASSERT_GE(ranges.size(), 2u);
    // The cache is turned off for the read, so the word comes from the node and not from what this
    // side believes it wrote. It is turned on again at once.
    const auto word = [&](std::uint16_t location)
    {
        node.useEepromCache(false);
        const std::uint16_t value = node.readEeprom(location);
        node.useEepromCache(true);
        return value;
    };
    const std::uint16_t savedRange = word(rangeLocation);

    // Ends with "inputRange=", so each request below appends its range to it.
    const std::string balance = "&offsetMask=1&target=50&inputRangeMask=1&inputRange=";
    Xdr reply = call("GET", path(balancing, "autoBalance", balance + std::to_string(ranges.back().range)));
    // The reply gives the result, the offset that was found and the level that was reached, which
    // equals the target of 50.
    EXPECT_EQ(reply.readUint(), 0u) << "success";
    EXPECT_NE(reply.readUint(), 1234u) << "the offset the node found";
    EXPECT_EQ(reply.readFloat(), 50.0f);
    // The balance needs the requested range on the node while it runs, so both words are compared
    // with what they were before the request.
    EXPECT_EQ(word(rangeLocation), savedRange);
    EXPECT_EQ(word(offsetLocation), 1234u);

    // A range the group does not take fails before the balance; the node is as it was.
    EXPECT_EQ(codeOf(errorOf("GET", path(balancing, "autoBalance", balance + "99999"))), "500-008");
    EXPECT_EQ(word(rangeLocation), savedRange);
    EXPECT_EQ(word(offsetLocation), 1234u);

    // No group for the mask: refused before any EEPROM access.
    const std::size_t before = writes();
    const std::string noGroup = errorOf(
        "GET", path(balancing, "autoBalance",
                    "&offsetMask=1&target=50&inputRangeMask=6&inputRange=" + std::to_string(ranges.back().range)));
    EXPECT_EQ(codeOf(noGroup), "500-014");
    EXPECT_NE(noGroup.find("The requested ChannelMask is not supported for this Node."), std::string::npos) << noGroup;
    // A mask beyond 16 bits would balance the channel of its low bits (65537 is channel 1): refused.
    const std::string range = std::to_string(ranges.back().range);
    // 65537 is 65536 + 1, so its low 16 bits name channel 1. Each mask is tried in turn while the
    // other one is valid.
    for (const char* mask : {"offsetMask=65537&inputRangeMask=1", "offsetMask=1&inputRangeMask=-1"})
        EXPECT_EQ(codeOf(errorOf("GET", path(balancing, "autoBalance",
                                              std::string("&target=50&inputRange=") + range + "&" + mask))),
                  "400-001")
            << mask;
    EXPECT_EQ(errorOf("GET", path(balancing, "autoBalance",
                                  "&offsetMask=65537&target=50&inputRangeMask=1&inputRange=" + range)),
              "400-001 <offset mask> out of range parameter not specified.");
    EXPECT_EQ(writes(), before);
}

TEST_F(NodeConfigRoutesTest, ShuntCalibrationChecksItsParameters)
{
    // A range channel 1 takes at the default 1500 mV.
    const std::shared_ptr<const vexa::NodeFeatures> features = this->features(kestro);
    // On some models the ranges depend on the excitation voltage. Those are asked for the ranges
    // at 1500 mV, the voltage the query below sends, so that the first range found is one the node
    // accepts.
    const vexa::InputRangeEntries ranges =
        features->supportsInputRangePerExcitationVoltage()
            ? features->inputRangesForExcitationVoltage(vexa::ChannelMask(1), static_cast<WT::Voltage>(1500))
            : features->inputRanges(vexa::ChannelMask(1));
    ASSERT_FALSE(ranges.empty());
    const std::string range = std::to_string(ranges.front().range);
    // Builds a complete set of parameters with one of them replaced: "gaugeFactor=x" changes the
    // gauge factor and leaves the other eight valid. Empty text changes nothing. A misspelt name
    // would be added as an extra parameter and leave the good value in place.
    const auto query = [&range](const std::string& changed)
    {
        std::map<std::string, std::string> values{
            {"channelMask", "1"},       {"useInternalShunt", "true"},  {"numActiveGauges", "4"},
            {"gaugeResistance", "350"}, {"shuntResistance", "499000"}, {"gaugeFactor", "2.0"},
            {"inputRange", range},      {"hardwareOffset", "0"},       {"excitationVoltage", "1500"}};
        const std::size_t equals = changed.find('=');
        if (equals != std::string::npos)
            values[changed.substr(0, equals)] = changed.substr(equals + 1);
        std::string text;
        for (const auto& [name, value] : values)
            text += "&" + name + "=" + value;
        return text;
    };
    // The command as the node receives it with the default 1500 mV.
    EXPECT_EQ(errorOf("GET", path(kestro, "autoShuntCal", query(""))), "no error");
    // Searches the log from its start and keeps the last match. When no further command arrives
    // the same line comes back, which is what the refusals below rely on.
    const auto lastCommandLine = [&]
    {
        std::ifstream file(log_);
        std::string last;
        for (std::string line; std::getline(file, line);)
            if (line.find("00 64") != std::string::npos)
                last = line;
        return last;
    };
    const std::string atDefault = lastCommandLine();
    // With an empty line the comparisons below would hold even if no command had ever been logged.
    ASSERT_FALSE(atDefault.empty());
    {
        Xdr reply = call("GET", path(kestro, "autoShuntCal", query("excitationVoltage=0")));
        EXPECT_EQ(reply.readUint(), 0u);
        EXPECT_EQ(reply.readFloat(), 1.25f) << "the slope the node found";
        // A voltage of 0 puts the same bytes on the air as 1500 did, so 0 stands for the default
        // and is not sent as it is.
        EXPECT_EQ(lastCommandLine(), atDefault);
    }

    struct Bad
    {
        const char* change;
        const char* text;
    };
    // The numbers are the first beyond their field: 65536 for 16 bits and 256 for 8. The flag is
    // compared exactly, so "True" is refused where "true" is taken.
    const Bad bad[] = {
        {"channelMask=65536", "channelMask value out of range"},
        {"useInternalShunt=True", "useInternalShunt = <true|false> cound not be parsed"},
        {"numActiveGauges=256", "num active gauges value out of range"},
        {"gaugeResistance=65536", "gauge resistance value out of range"},
        {"hardwareOffset=65536", "hardware offset value out of range"},
        {"gaugeFactor=x", "<gauge factor>"},
        // Beyond 16 bits: refused, never cut to its low bits (65537 mV would have sent 1 mV).
        {"excitationVoltage=65536", "excitation voltage value out of range"},
        {"excitationVoltage=65537", "excitation voltage value out of range"},
    };
    for (const Bad& b : bad)
    {
        const std::string error = errorOf("GET", path(kestro, "autoShuntCal", query(b.change)));
        EXPECT_EQ(codeOf(error), "400-001") << b.change;
        EXPECT_NE(error.find(b.text), std::string::npos) << error;
        // The refusal has to come before the command is sent, not from the node's answer to it.
        EXPECT_EQ(lastCommandLine(), atDefault) << "nothing reached the node: " << b.change;
    }
}

TEST_F(NodeConfigRoutesTest, RefreshRecordsTheNodesCalibrationAsLoggedUnits)
{
    const std::shared_ptr<WirelessSensor> node = sensor(kestro);
    vexa::WirelessNode nodeHandle = handle(kestro);
    const std::shared_ptr<const vexa::NodeFeatures> features = nodeHandle.features();
    // The channel and its stream exist once a session brought a calibration.
    vexa::DatalogSweep sweep;
    sweep.timestamp = vexa::Timestamp(1'000'000'000, vexa::Timestamp::EPOCH_UNIX);
    sweep.calibrated = false;
    sweep.data = {vexa::WirelessDataPoint(vexa::WirelessChannel::channel_1, 1, vexa::valueType_float, std::any(1.0f))};
    vexa::DatalogDownloader::Calibrations calibrations;
    // Stored under 1, the channel that the sweep's data point belongs to; together they make the
    // channel ch1 looked up below.
    calibrations[1] = vexa::DatalogCalibration{1, 12, 2.5f, -1.0f};
    node->addDatalogSweep(sweep, calibrations);
    const std::string channelId =
        query("SELECT channel_id FROM channels WHERE sensor_id = " + std::to_string(node->id()) + " AND name = 'ch1';");
    // The id is put into the SQL text of newest(), which would not be a valid query without it.
    ASSERT_FALSE(channelId.empty());
    // The newest units row of the channel, found through its stream. Two rows may carry the same
    // time, so the row id decides between them and the later insert wins.
    const auto newest = [&]
    {
        return query("SELECT units.type, units.stored, units.preferred, units.slope, units.offset, units.logged FROM "
                     "units JOIN streams ON units.stream_id = streams.stream_id WHERE streams.channel_id = " +
                     channelId + " ORDER BY units.timestamp DESC, units.rowid DESC LIMIT 1;");
    };

    // The unit's location comes from the model's features, as for the other channel settings. The
    // write comes before the first refresh, so both rounds work from the same unit word.
    nodeHandle.writeEeprom(features->channelGroupSettingEeprom(WT::chSetting_unit, vexa::ChannelMask(1)).location(),
                           0x00FF);
    struct Case
    {
        std::uint16_t format;
        const char* unit;
    };
    // Calibrated formats carry values in units; raw ones need the equation.
    for (const Case& c : {Case{2, "3,0,0,"}, Case{1, "4,0,0,"}})
    {
        // The data format is changed on the node before the refresh, which has to notice it:
        // format 2 must yield a row of type 3 and format 1 a row of type 4, neither of them stored
        // or preferred.
        nodeHandle.writeEeprom(76, c.format);
        EXPECT_EQ(errorOf("POST", path(kestro, "refreshCalCoefficients")), "no error");
        EXPECT_EQ(newest().substr(0, std::strlen(c.unit)), c.unit) << c.format;
        // logged is the last column of the query, so the text has to end with ",1".
        EXPECT_EQ(newest().substr(newest().size() - 2), ",1") << "logged";
    }
}

namespace
{

const std::string configRepliesFile = testsupport::sourcePath("tests/fixtures/wireless-node/config-replies.txt");
const std::string configBodyFile = testsupport::sourcePath("tests/fixtures/wireless-node/config-body.txt");

// A reader over the bytes of a hex text.
Xdr fromHex(const std::string& text)
{
    // The reverse of hexOf: two digits make one byte, so "0a" gives 10. Pairs are taken by
    // position, hence the text must hold no blanks or line breaks; a single digit left at the end
    // is passed over.
    Xdr::Bytes bytes;
    for (std::size_t at = 0; at + 1 < text.size(); at += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(at, 2), nullptr, 16)));
    return Xdr(std::vector<Xdr::Bytes>{bytes});
}

} // namespace

// The replies the page's configuration decoder reads, and the body its encoder writes.
TEST_F(NodeConfigRoutesTest, ConfigurationBytesMatchThePagesFixtures)
{
    // Taken as raw bytes, since the page decodes exactly these. The keys are in decimal: 1638401
    // is 25 * 65536 + 1, the unit of channel 1, and 2883584 is 44 * 65536, the excitation voltage.
    const std::map<std::string, std::string> replies{
        {"kestro200", hexOf(callRaw("GET", path(kestro, "config",
                                                "&key=65536&key=917505&key=1638401&key=851968&key=327680"
                                                "&key=2883584")))},
        {"ombrix200", hexOf(callRaw("GET", path(ombrix, "config", "&key=2687039")))},
        {"pelto_200_8g", hexOf(callRaw("GET", path(pelto, "config", "&key=1507328")))},
        {"nimbo201", hexOf(callRaw("GET", path(nimbo, "config", "&key=983040&key=1310721")))},
    };
    // Unlike in the features test, a writing run does not return here: the body below is still
    // read and checked, and that file is not written by this test.
    if (const char* write = std::getenv("QUENNIX_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1")
    {
        std::ofstream out(configRepliesFile);
        for (const auto& [label, hex] : replies)
            out << label << " " << hex << "\n";
        ASSERT_TRUE(out.good());
    }
    else
    {
        std::ifstream file(configRepliesFile);
        ASSERT_TRUE(file) << configRepliesFile;
        std::map<std::string, std::string> golden;
        for (std::string label, hex; file >> label >> hex;)
            golden[label] = hex;
        // Compares all the labels at once, so a node missing from the file or left over in it
        // fails too.
        EXPECT_EQ(golden, replies) << "run with QUENNIX_WRITE_FIXTURES=1 to write " << configRepliesFile;
    }

    // The page writes this body (tests/web); every entry lands where the route needs it.
    std::ifstream file(configBodyFile);
    ASSERT_TRUE(file) << configBodyFile;
    std::string hex;
    // Reads up to the first blank or line break, so the body has to be one unbroken run of digits.
    file >> hex;
    Xdr body = fromHex(hex);
    const vexa::WirelessNodeConfig config = decodeWirelessNodeConfig(body);
    EXPECT_EQ(config.samplingMode(), WT::samplingMode_sync);
    EXPECT_EQ(config.activeChannels().toMask(), 5u);
    EXPECT_EQ(config.timeBetweenBursts().seconds(), 90);
    // A negative power, which shows that the sign survives the trip through the body.
    EXPECT_EQ(config.transmitPower(), static_cast<WT::TransmitPower>(-5));
    EXPECT_EQ(config.linearEquation(vexa::ChannelMask(2)).slope(), 2.5f);
    EXPECT_EQ(config.linearEquation(vexa::ChannelMask(2)).offset(), -1.0f);
    EXPECT_EQ(static_cast<std::uint32_t>(config.unit(vexa::ChannelMask(1))), 7u);
    EXPECT_EQ(static_cast<std::uint32_t>(config.unit(vexa::ChannelMask(2))), 9u);
    EXPECT_EQ(config.derivedChannelMask(WT::derivedCategory_velocity).toMask(), 3u);
    // The mask is 4, a channel that no other entry checked here uses, so a value filed under the
    // wrong mask would be noticed.
    EXPECT_TRUE(config.pullUpResistor(vexa::ChannelMask(4)));
    EXPECT_EQ(config.tempSensorOptions(vexa::ChannelMask(1)).rtdType(), static_cast<WT::RtdType>(2));
    EXPECT_EQ(config.tempSensorOptions(vexa::ChannelMask(1)).rtdWireType(), static_cast<WT::RtdWireType>(3));
    const vexa::FatigueOptions fatigue = config.fatigueOptions();
    EXPECT_EQ(fatigue.damageAngle(0), 270.0f);
    EXPECT_EQ(fatigue.damageAngle(1), 5.0f);
    EXPECT_EQ(fatigue.snCurveSegment(0).m(), 3.0f);
    const vexa::EventTriggerOptions events = config.eventTriggerOptions();
    EXPECT_EQ(events.triggerMask().toMask(), 1u);
    EXPECT_EQ(events.trigger(0).triggerValue(), 1.5f);
}

TEST_F(NodeConfigRoutesTest, AProtocolChangeIsAConfigurationApply)
{
    ASSERT_TRUE(features(kestro)->supportsCommProtocol(WT::commProtocol_zyntPlus));
    // Returns the error text of the request, or "no error". The check of the reply sits inside the
    // call, so it applies to an accepted protocol, which the route echoes, and is skipped when the
    // request is refused.
    const auto post = [&](std::uint32_t protocol)
    {
        Xdr body;
        body.writeUint(protocol);
        return bridgeErrorOf([&] { EXPECT_EQ(call("POST", path(kestro, "commProtocol"), body).readUint(), protocol); });
    };
    const std::size_t before = writes();
    EXPECT_EQ(post(WT::commProtocol_zyntPlus), "no error");
    EXPECT_GT(writes(), before);
    // The plain 1 fixes the number the page receives, which the enumerator alone would not.
    EXPECT_EQ(call("GET", path(kestro, "commProtocol")).readUint(), 1u);
    // Nothing changes the second time, so nothing is written.
    const std::size_t quiet = writes();
    EXPECT_EQ(post(WT::commProtocol_zyntPlus), "no error");
    EXPECT_EQ(writes(), quiet);
    // A protocol that does not exist is refused as the sibling routes refuse it; nothing is written.
    const std::size_t written = writes();
    // The code is 400-007, not the 400-001 of a parameter that cannot be read: 7 is a readable
    // number that names no protocol.
    EXPECT_EQ(codeOf(post(7)), "400-007");
    EXPECT_EQ(writes(), written);
}

// A row of the sampling network screen writes this body (tests/web); every one of its entries decodes.
TEST(SamplingRowBody, EveryEntryOfTheScreensRowDecodes)
{
    std::ifstream file(testsupport::sourcePath("tests/fixtures/wireless-node/sampling-row-body.hex"));
    ASSERT_TRUE(file);
    std::string text;
    // The text after a "#" is dropped. A line without one is kept whole, since a failed search
    // gives the largest length there is.
    for (std::string line; std::getline(file, line);)
        text += line.substr(0, line.find('#'));
    // fromHex takes the digits in pairs by position, so the blanks have to go first. The cast is
    // needed because isspace must not be given a negative char.
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    Xdr body = fromHex(text);
    const vexa::WirelessNodeConfig config = decodeWirelessNodeConfig(body);
    // Has to follow the decoding: the entries must have used up the whole body, or the screen
    // wrote something the decoder does not know about.
    body.readEnd();
    EXPECT_EQ(config.commProtocol(), WT::commProtocol_zynt);
    EXPECT_EQ(config.samplingMode(), WT::samplingMode_syncBurst);
    EXPECT_EQ(config.activeChannels().toMask(), 5u);
    EXPECT_EQ(config.sampleRate(), WT::sampleRate_64Hz);
    EXPECT_EQ(config.numSweeps(), 300u);
    // Checked next to the sweep count, because the 300 sweeps count for something only when the
    // duration is limited.
    EXPECT_FALSE(config.unlimitedDuration());
    EXPECT_EQ(config.dataFormat(), WT::dataFormat_raw_uint16);
    EXPECT_EQ(config.dataCollectionMethod(), WT::collectionMethod_transmitOnly);
    EXPECT_EQ(config.timeBetweenBursts().seconds(), 90);
    EXPECT_EQ(config.defaultMode(), WT::defaultMode_sync);
    const vexa::EventTriggerOptions events = config.eventTriggerOptions();
    EXPECT_EQ(events.triggerMask().toMask(), 0u); // not sampling on events
    EXPECT_EQ(events.preDuration(), 2000u);
    EXPECT_EQ(events.postDuration(), 3000u);
    // The trigger is decoded although the mask above is 0, so the values of a switched-off trigger
    // are not lost.
    EXPECT_EQ(events.trigger(0).triggerValue(), 1.5f);
    EXPECT_EQ(config.dataMode(), WT::dataMode_raw_derived);
    EXPECT_EQ(config.derivedDataRate(), WT::sampleRate_1Hz);
    EXPECT_EQ(config.derivedVelocityUnit(), WT::derivedVelocity_mmps);
}
