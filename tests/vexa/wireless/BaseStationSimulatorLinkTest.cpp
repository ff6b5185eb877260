// The wireless parser and collector on a real link to the base-station simulator (TCP on 127.0.0.1
// and a pseudo-terminal): pings in both command framings and the legacy form, and nodes streaming
// low-duty-cycle and synchronised data in mixed framings, also through noise and split writes.
#include "support/DevsimProcess.h"
#include "vexa/core/Connection.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/ResponsePattern.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/WirelessParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace vexa;
using testsupport::DevsimProcess;

namespace
{

// Given to the parser with every buffer and expected back from every sweep in expectNodeStream,
// which shows the parser passes it through.
constexpr int32_t frequency = 15;

// What a base station object will own: its link, parser and collectors.
class BaseStationLink
{
public:
    // Members are initialised in declaration order, so both packet collectors exist before the
    // parser is built with them. The response collector is built on m_connection, not on the
    // parameter, which has been moved from by then.
    explicit BaseStationLink(Connection connection)
        : m_connection(std::move(connection)), m_responses(std::make_shared<ResponseCollector>(m_connection)),
          m_parser(collector, m_responses, raw)
    {
        // The callback captures `this`, so the link must stay where it was built until the
        // destructor unregisters it.
        m_connection.registerParser(
            [this](DataBuffer& data)
            {
                // The order matters: parse first, then compact the bytes already read out of the
                // buffer, then tell the response collector how many went. Positions it holds into
                // the buffer would otherwise point too far along once the remaining bytes have
                // moved.
                m_parser.parse(data, frequency);
                const uint32_t consumed = data.compact();
                m_responses->adjustMinBytePositions(consumed);
            });
    }
    // Unregistering comes before the members are destroyed. m_parser, declared last, is destroyed
    // first, and a callback arriving after that would use a dead parser.
    ~BaseStationLink() { m_connection.unregisterParser(); }

    // Collects sweeps until `enough` says so or a minute passes (a loaded machine may deliver them slowly).
    std::vector<DataSweep> sweepsUntil(const std::function<bool(const std::vector<DataSweep>&)>& enough)
    {
        // The vector keeps growing over the calls and `enough` sees all of it each time, so its
        // condition can be a count per node. On time-out the partial result is returned without an
        // error, which is why the tests check the counts again.
        std::vector<DataSweep> sweeps;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!enough(sweeps) && std::chrono::steady_clock::now() < end)
            collector.getDataSweeps(sweeps);
        return sweeps;
    }

    Connection& connection() { return m_connection; }
    // Handed out as a weak pointer, so a reply pattern does not extend the collector's life beyond
    // that of the link.
    std::weak_ptr<ResponseCollector> responses() { return m_responses; }

    // Public, as the tests read parsed sweeps and raw byte runs straight from these. They stand
    // before m_parser so that they outlive it.
    WirelessPacketCollector collector;
    RawBytePacketCollector raw;

private:
    Connection m_connection;
    std::shared_ptr<ResponseCollector> m_responses;
    WirelessParser m_parser;
};

// Waits for the answer to a framed ping. It overrides the match for whole packets, so the parser
// must have recognised a frame before this is asked.
class FramedPingReply : public ResponsePattern
{
public:
    explicit FramedPingReply(std::weak_ptr<ResponseCollector> collector) : ResponsePattern(std::move(collector))
    {
        // Activated on construction, so a pattern built before its command is written cannot miss
        // a quick reply.
        activate();
    }
    // Deactivated here and not left to the base class, because once this destructor has finished,
    // a match call would no longer reach this override.
    ~FramedPingReply() override { deactivate(); }
    bool match_success(const WirelessPacket& packet) override
    {
        // The payload size is tested before its word is read. That word must be the 0x0001 which
        // expectPings sends, so a success reply to another command does not count.
        return packet.deliveryStopFlags().flag0 && packet.type() == WirelessPacket::packetType_baseSuccessReply &&
               packet.nodeAddress() == WirelessPacket::baseStationAddress && packet.payload().size() == 2 &&
               packet.payload().read_uint16(0) == 0x0001;
    }
};

// Waits for the unframed answer, a single byte 0x01. It overrides the match on the raw buffer, as
// there is no packet to look at.
class LegacyPingReply : public ResponsePattern
{
public:
    explicit LegacyPingReply(std::weak_ptr<ResponseCollector> collector) : ResponsePattern(std::move(collector))
    {
        activate();
    }
    ~LegacyPingReply() override { deactivate(); }
    bool match_success(DataBuffer& data) override
    {
        // Only peeks, so a byte that does not match stays in the buffer for whoever reads next.
        // The check for remaining bytes comes first, since an empty buffer has nothing to peek at.
        if (!data.moreToRead() || data.peekByte() != 0x01)
            return false;
        // A match takes the byte out, so it is not parsed again as the start of something else.
        data.read_uint8();
        return true;
    }
};

// Pings in both framings and then in the legacy form, one at a time. The checks are EXPECTs, so a
// failure in one form still lets the others be tried.
void expectPings(BaseStationLink& link)
{
    const DeliveryStopFlags baseCommand{false, false, false, true};
    for (WirelessPacket::AsppVersion version : {WirelessPacket::aspp_v1, WirelessPacket::aspp_v3})
    {
        // Built before the write and destroyed at the end of each turn, so the pattern for one
        // framing is gone before the next ping is sent.
        FramedPingReply reply(link.responses());
        link.connection().write(
            WirelessFraming::buildFrame(version, baseCommand, 0x30, 0x1234, ByteStream(Bytes{0x00, 0x01})));
        EXPECT_TRUE(reply.wait(5000)) << "framing " << version;
        EXPECT_TRUE(reply.success());
    }
    LegacyPingReply legacy(link.responses());
    link.connection().write(Bytes{0x01});
    EXPECT_TRUE(legacy.wait(5000));
    EXPECT_TRUE(legacy.success());
}

std::size_t countFrom(const std::vector<DataSweep>& sweeps, uint32_t node)
{
    return static_cast<std::size_t>(
        std::count_if(sweeps.begin(), sweeps.end(), [node](const DataSweep& s) { return s.nodeAddress() == node; }));
}

// Ticks count up by one with no gap, and every value is channel x 1000 + sample number. Times rise too,
// except for buffered data, whose times are counted back from each packet's arrival.
void expectNodeStream(const std::vector<DataSweep>& sweeps, uint32_t node, std::vector<uint8_t> channels,
                      bool timesRise = true)
{
    // Empty until the node's first sweep, which has no predecessor to be compared with. The stream
    // may therefore start at any tick.
    std::optional<uint32_t> lastTick;
    std::optional<uint64_t> lastTime;
    for (const DataSweep& sweep : sweeps)
    {
        // Sweeps of several nodes are interleaved in one vector, so ticks and times are followed
        // for the one node only.
        if (sweep.nodeAddress() != node)
            continue;
        if (lastTick)
        {
            // Ticks are 16 bits wide: after 65535 comes (65535 + 1) & 0xFFFF = 0. A failed ASSERT
            // leaves this function only; the calling test goes on.
            ASSERT_EQ(sweep.tick(), (*lastTick + 1) & 0xFFFF) << "node " << node;
        }
        if (lastTime && timesRise)
        {
            ASSERT_GT(sweep.timestamp().nanoseconds(), *lastTime);
        }
        lastTick = sweep.tick();
        lastTime = sweep.timestamp().nanoseconds();
        // Must be an ASSERT, as the loop below indexes the data by the expected channels.
        ASSERT_EQ(sweep.data().size(), channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i)
        {
            const WirelessDataPoint& point = sweep.data()[i];
            EXPECT_EQ(point.channelNumber(), channels[i]);
            // Channel 3 at tick 40 must read 3040. Both sides are cut to 16 bits because larger
            // sums wrap: channel 16 at tick 60000 gives 76000, compared as 10464.
            EXPECT_EQ(static_cast<uint32_t>(std::lround(point.as_double())) & 0xFFFF,
                      (channels[i] * 1000u + sweep.tick()) & 0xFFFF);
        }
        EXPECT_EQ(sweep.frequency(), static_cast<uint32_t>(frequency));
        EXPECT_EQ(sweep.baseRssi(), -55);
    }
}

TEST(BaseStationSimulatorLinkTest, PingsAndMixedFramingStreamsOverTcp)
{
    // A mask bit n stands for channel n + 1: 0x5 has bits 0 and 2 and gives channels 1 and 3,
    // while 0x3 gives 1 and 2. Port 0 is no fixed port, so the link asks the simulator which one
    // it got.
    DevsimProcess sim({"basestation", "--tcp", "0", "--framing", "mixed", "--node", "300:ldc:rate=107:mask=0x5",
                       "--node", "301:sync:rate=108:mask=0x3:type=2"});
    BaseStationLink link(Connection::TcpIp("127.0.0.1", sim.port()));
    expectPings(link);

    const std::vector<DataSweep> sweeps = link.sweepsUntil(
        [](const std::vector<DataSweep>& got) { return countFrom(got, 300) >= 40 && countFrom(got, 301) >= 40; });
    // sweepsUntil may have given up at its deadline. These ASSERTs also make sure that the search
    // for node 301 below finds a sweep to dereference.
    ASSERT_GE(countFrom(sweeps, 300), 40u);
    ASSERT_GE(countFrom(sweeps, 301), 40u);
    expectNodeStream(sweeps, 300, {1, 3});
    expectNodeStream(sweeps, 301, {1, 2});

    const auto sync =
        std::find_if(sweeps.begin(), sweeps.end(), [](const DataSweep& s) { return s.nodeAddress() == 301; });
    EXPECT_EQ(sync->samplingType(), DataSweep::samplingType_sync);
    EXPECT_TRUE(sync->calApplied());
    EXPECT_EQ(sync->nodeRssi(), -40);
    EXPECT_EQ(sync->sampleRate(), SampleRate(SampleRate::rateType_hertz, 32));
    // Consecutive synchronised sweeps lie 1/32 s apart, to rounding.
    const auto next = std::find_if(sync + 1, sweeps.end(), [](const DataSweep& s) { return s.nodeAddress() == 301; });
    ASSERT_NE(next, sweeps.end());
    // The unsigned difference is turned into a signed one, so a time that went backwards shows as
    // a small negative gap and not as a huge number. The expected gap is 1,000,000,000 / 32 =
    // 31,250,000 ns.
    const int64_t gap = static_cast<int64_t>(next->timestamp().nanoseconds() - sync->timestamp().nanoseconds());
    EXPECT_NEAR(static_cast<double>(gap), 31'250'000.0, 1000.0);
    // The state is looked up by node address alone, without the link, so receiving the data must
    // have recorded it there.
    EXPECT_EQ(NodeCommTimes::getDeviceState(300), DeviceState::sampling);
}

TEST(BaseStationSimulatorLinkTest, NoiseAndSplitWritesLoseNothing)
{
    // Both node addresses exceed 65535 and so do not fit in 16 bits. The masks reach the higher
    // channels: 0x0101 has bits 0 and 8, channels 1 and 9, and 0x8000 has bit 15, channel 16.
    DevsimProcess sim({"basestation", "--tcp", "0", "--framing", "2", "--noise", "--split-writes", "11", "--node",
                       "70000:sync2:rate=108:mask=0x0101", "--node", "71000:ldc2:rate=110:mask=0x8000"});
    BaseStationLink link(Connection::TcpIp("127.0.0.1", sim.port()));
    expectPings(link);
    const std::vector<DataSweep> sweeps = link.sweepsUntil(
        [](const std::vector<DataSweep>& got) { return countFrom(got, 70000) >= 24 && countFrom(got, 71000) >= 24; });
    ASSERT_GE(countFrom(sweeps, 70000), 24u);
    ASSERT_GE(countFrom(sweeps, 71000), 24u);
    // A sweep lost to noise or to a split frame would leave a gap in the ticks, which this check
    // does not allow.
    expectNodeStream(sweeps, 70000, {1, 9});
    expectNodeStream(sweeps, 71000, {16});

    std::vector<RawBytePacket> runs;
    link.raw.getRawBytePackets(runs, 0);
    // Invalid runs prove that noise did reach the parser; without them the test could pass on an
    // undisturbed stream.
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const RawBytePacket& r) { return r.type == INVALID_PACKET; }));
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const RawBytePacket& r) { return r.type == DATA_PACKET; }));
}

TEST(BaseStationSimulatorLinkTest, PseudoTerminal)
{
    // No mask is given, so channels 1 and 2 expected below are the simulator's own choice.
    DevsimProcess sim({"basestation", "--pty", "--node", "302:buffered:rate=107"});
    BaseStationLink link(Connection::Serial(sim.address(), 921600));
    expectPings(link);
    const std::vector<DataSweep> sweeps =
        link.sweepsUntil([](const std::vector<DataSweep>& got) { return countFrom(got, 302) >= 24; });
    ASSERT_GE(countFrom(sweeps, 302), 24u);
    // Buffered sweeps have their times counted back from the arrival of their packet, so times of
    // neighbouring packets may overlap and only the ticks are checked for order.
    expectNodeStream(sweeps, 302, {1, 2}, false);
    EXPECT_EQ(sweeps.front().samplingType(), DataSweep::samplingType_nonSyncBuffered);
}

} // namespace
