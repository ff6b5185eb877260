// The parse loop over a receive buffer: what is routed, what is handed to the raw-byte view with which
// classification, and what stays in the buffer for the next chunk.
#include "vexa/wireless/WirelessParser.h"
#include "support/WirelessFrames.h"
#include "vexa/core/Log.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/ResponsePattern.h"
#include "vexa/wireless/commands/BaseStationCommand.h"
#include "vexa/wireless/commands/BaseStation_ReadEeprom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace vexa;
using namespace wirelesstest;

namespace
{

constexpr int flag0OnWire = 0x07; // first framing: flag0 alone, low nibble complemented
constexpr int sampleRate1Hz = 113;

// One sweep of two channels (mask 0x03) in the first framing. The number of values is fixed, so
// frames for different ticks and nodes have the same size.
Bytes ldcFrame(uint16_t tick, uint16_t node = 300)
{
    return frame_v1(flag0OnWire, 0x04, node, ldcPayload(0x03, sampleRate1Hz, 3, tick, {0x0102, 0x0304}));
}

// What the tests compare of a raw-byte packet: its classification and its length, not its
// contents.
struct ByteRun
{
    RawBytePacketType type;
    std::size_t size;
    bool operator==(const ByteRun& other) const = default;
};

// Lets a failed comparison print readable runs.
std::ostream& operator<<(std::ostream& out, const ByteRun& run)
{
    return out << "{type " << run.type << ", " << run.size << " bytes}";
}

class WirelessParserTest : public ::testing::Test
{
protected:
    // Appends one chunk, parses it and drops what was consumed, as a base station's callback does.
    void feed(const Bytes& bytes)
    {
        append(buffer, bytes);
        // The 15 is the base station's frequency, which the parser passes on to the sweeps it
        // routes.
        parser.parse(buffer, 15);
        // Compacting shifts the unread bytes to the front. Waiting patterns hold positions in this
        // buffer, so these must move back by the same count, or their searches would resume at the
        // wrong byte.
        const uint32_t consumed = buffer.compact();
        responses->adjustMinBytePositions(consumed);
    }

    // Draining empties the collector, so each call returns only the sweeps since the last one.
    std::vector<DataSweep> sweeps()
    {
        std::vector<DataSweep> out;
        collector.getDataSweeps(out);
        return out;
    }

    // Draining empties the raw collector as well, so the runs are gathered in m_runs and each call
    // returns the whole history of the test.
    std::vector<ByteRun> runs()
    {
        std::vector<RawBytePacket> packets;
        raw.getRawBytePackets(packets, 0);
        for (const RawBytePacket& packet : packets)
            m_runs.push_back({packet.type, packet.payload.size()});
        return m_runs;
    }

    WirelessPacketCollector collector;
    RawBytePacketCollector raw;
    // Shared ownership is needed because the reply patterns refer to the collector through a
    // weak_ptr.
    std::shared_ptr<ResponseCollector> responses = std::make_shared<ResponseCollector>();
    // The parser is built from the three members above, so it has to be declared after them:
    // members are initialized in the order of declaration.
    WirelessParser parser{collector, responses, raw};
    DataBuffer buffer{1'024'000};

private:
    std::vector<ByteRun> m_runs;
};

// Table-driven: each case feeds its chunks to a fresh parser and buffer and compares the totals
// after every chunk.
TEST_F(WirelessParserTest, ParseLoop)
{
    const Bytes frame = ldcFrame(1);
    const Bytes junk = bytesOf({0x01, 0x02, 0x03});
    Bytes badChecksum = ldcFrame(2);
    // Flipping the bits of the last byte spoils the checksum and leaves the length right.
    badChecksum.back() ^= 0xFF;
    // Looks like a frame header for node 300 whose length field, FF FF, announces far more than
    // will arrive. Waiting for it would hold up the good frame behind it. The raw view then shows
    // these 9 bytes and that frame as a single data run.
    const Bytes falseStart = bytesOf({0xAB, 0x08, 0x04, 0x00, 0x00, 0x01, 0x2C, 0xFF, 0xFF});
    const Bytes later = ldcFrame(7);
    // Five bytes are too few to tell a frame from noise, so they must stay unread until the rest
    // comes in the next chunk.
    const Bytes tail(later.begin(), later.begin() + 5);
    const Bytes v3Ldc = frame_v3(0x08, 0x04, 300, ldcPayload(0x03, sampleRate1Hz, 3, 9, {1, 2}));
    const Bytes baseReply = frame_v1(flag0OnWire, 0x31, 0x1234, bytesOf({0x00, 0x01}));
    const Bytes discovery = frame_v1(0x00, 0x00, 301, bytesOf({0x0F, 0x12, 0x34}));

    // One chunk and what must hold after it. The sweeps and runs are totals since the start of the
    // case, not the gain of this step; unread is what stays in the buffer once the consumed bytes
    // are gone.
    struct Step
    {
        Bytes chunk;
        std::size_t sweepsSoFar;
        std::vector<ByteRun> runsSoFar;
        uint32_t unread;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const std::size_t frameSize = frame.size();
    // A frame is a duplicate only if it repeats the node's latest tick: ticks 1, 1, 2, 1 give
    // three sweeps, and the dropped repeat doesn't appear in the raw view either. After a bad
    // checksum the noise before the frame is shown as INVALID_PACKET and the bad frame itself as
    // NO_PACKET_FOUND.
    const Case cases[] = {
        {"half a frame waits for the rest",
         {{Bytes(frame.begin(), frame.begin() + 7), 0, {}, 7},
          {Bytes(frame.begin() + 7, frame.end()), 1, {{DATA_PACKET, frameSize}}, 0}}},
        {"two frames back to back",
         {{join({frame, ldcFrame(2)}), 2, {{DATA_PACKET, frameSize}, {DATA_PACKET, frameSize}}, 0}}},
        {"junk before a frame is reported once",
         {{junk, 0, {{NO_PACKET_FOUND, 3}}, 0},
          {join({junk, frame}), 1, {{NO_PACKET_FOUND, 3}, {NO_PACKET_FOUND, 3}, {DATA_PACKET, frameSize}}, 0}}},
        {"a bad checksum resyncs on the next frame",
         {{join({junk, badChecksum, frame}),
           1,
           {{INVALID_PACKET, 3}, {NO_PACKET_FOUND, frameSize}, {DATA_PACKET, frameSize}},
           0}}},
        {"the same tick twice is routed once",
         {{join({frame, frame}), 1, {{DATA_PACKET, frameSize}}, 0},
          {ldcFrame(2), 2, {{DATA_PACKET, frameSize}, {DATA_PACKET, frameSize}}, 0},
          {frame, 3, {{DATA_PACKET, frameSize}, {DATA_PACKET, frameSize}, {DATA_PACKET, frameSize}}, 0}}},
        {"the same tick from another node is new",
         {{join({frame, ldcFrame(1, 301)}), 2, {{DATA_PACKET, frameSize}, {DATA_PACKET, frameSize}}, 0}}},
        {"a false start byte near the end waits",
         {{join({frame, junk, tail}), 1, {{DATA_PACKET, frameSize}, {NO_PACKET_FOUND, 3}}, 5},
          {Bytes(later.begin() + 5, later.end()),
           2,
           {{DATA_PACKET, frameSize}, {NO_PACKET_FOUND, 3}, {DATA_PACKET, frameSize}},
           0}}},
        {"a false start with a huge length does not stall the stream",
         {{join({falseStart, frame}), 1, {{DATA_PACKET, falseStart.size() + frameSize}}, 0}}},
        {"a third-framing LDC frame is no packet", {{v3Ldc, 0, {{NO_PACKET_FOUND, v3Ldc.size()}}, 0}}},
        {"a reply nobody waits for is shown and dropped", {{baseReply, 0, {{COMMAND_PACKET, baseReply.size()}}, 0}}},
        {"a discovery is a command packet in the raw view", {{discovery, 0, {{COMMAND_PACKET, discovery.size()}}, 0}}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New objects for every case, so ticks remembered or bytes left over from one case can't
        // affect the next. The response collector is shared, but nothing waits on it here, so
        // noise is dropped and no pattern positions need adjusting.
        WirelessPacketCollector localCollector;
        RawBytePacketCollector localRaw;
        WirelessParser localParser(localCollector, responses, localRaw);
        DataBuffer localBuffer(4096);
        std::size_t sweepCount = 0;
        std::vector<ByteRun> seen;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            append(localBuffer, step.chunk);
            localParser.parse(localBuffer, 15);
            localBuffer.compact();

            // Both collectors are emptied after each step and added to the running totals that the
            // step is compared with.
            std::vector<DataSweep> out;
            localCollector.getDataSweeps(out);
            sweepCount += out.size();
            std::vector<RawBytePacket> packets;
            localRaw.getRawBytePackets(packets, 0);
            for (const RawBytePacket& packet : packets)
                seen.push_back({packet.type, packet.payload.size()});

            EXPECT_EQ(sweepCount, step.sweepsSoFar);
            EXPECT_EQ(seen, step.runsSoFar);
            EXPECT_EQ(localBuffer.bytesRemaining(), step.unread);
        }
    }
}

TEST_F(WirelessParserTest, RoutedPacketsCarryTheBaseStationsFrequency)
{
    // A single chunk with both kinds of frame: the sweep must land in the data list and the
    // discovery in its own list.
    feed(join({ldcFrame(1), frame_v1(0x00, 0x00, 301, bytesOf({0x0F, 0x12, 0x34}))}));
    const std::vector<DataSweep> out = sweeps();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].frequency(), 15u);
    EXPECT_EQ(out[0].nodeAddress(), 300u);
    ASSERT_EQ(collector.getNodeDiscoveries().size(), 1u);
}

// Waits for raw bytes that never come; counts what it is offered.
class RawReplyPattern : public ResponsePattern
{
public:
    explicit RawReplyPattern(std::weak_ptr<ResponseCollector> collector) : ResponsePattern(std::move(collector))
    {
        // Activated in the body of the constructor, when this class's own match_success is already
        // in place. The destructor deactivates for the same reason, before this part of the object
        // is gone.
        activate();
    }
    ~RawReplyPattern() override { deactivate(); }
    // Declining without reading leaves the bytes to the parser, which has to keep them while the
    // pattern waits.
    bool match_success(DataBuffer&) override { return false; }
};

TEST_F(WirelessParserTest, JunkStaysWhileAReplyMayWantItAndIsDroppedOnceNoneWaits)
{
    {
        // The pattern lives only in this block, so the next feed finds nobody waiting.
        RawReplyPattern waiting(responses);
        feed(bytesOf({0x01, 0x02, 0x03}));
        EXPECT_EQ(buffer.bytesRemaining(), 3u);
        EXPECT_TRUE(runs().empty());
    }
    feed(bytesOf({0x04}));
    EXPECT_EQ(buffer.bytesRemaining(), 0u);
    // The three bytes held back and the new one come out as one run of four, not as two runs.
    EXPECT_EQ(runs(), (std::vector<ByteRun>{{NO_PACKET_FOUND, 4}}));
}

// A reply pattern that fails on every packet it is offered.
class BrokenReplyPattern : public ResponsePattern
{
public:
    explicit BrokenReplyPattern(std::weak_ptr<ResponseCollector> collector) : ResponsePattern(std::move(collector))
    {
        activate();
    }
    ~BrokenReplyPattern() override { deactivate(); }
    bool match_success(const WirelessPacket&) override
    {
        // Counted before the throw, so a frame offered a second time would show up.
        ++offered;
        throw std::runtime_error("broken reply");
    }
    std::atomic<int> offered{0};
};

TEST_F(WirelessParserTest, AFrameWhoseRoutingFailsIsCommittedAndLoggedOnce)
{
    std::vector<std::string> warnings;
    // The sink holds a reference to the local list, so it is taken out again before the test ends.
    log::setSink(
        [&](log::Severity severity, const std::string& text)
        {
            if (severity == log::Severity::warning)
                warnings.push_back(text);
        });
    BrokenReplyPattern broken(responses);
    const Bytes reply = frame_v1(flag0OnWire, 0x31, 0x1234, bytesOf({0x00, 0x01}));

    feed(join({reply, ldcFrame(1)}));
    // If the failed frame were still unread, this second pass would offer it again and log another
    // warning. Instead the count stays at one and both data frames get through.
    feed(ldcFrame(2));
    log::setSink({});

    EXPECT_EQ(broken.offered, 1);
    EXPECT_EQ(buffer.bytesRemaining(), 0u);
    EXPECT_EQ(sweeps().size(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("broken reply"), std::string::npos);
    // The failing pattern doesn't keep the frame out of the raw-byte view.
    EXPECT_EQ(runs().front(), (ByteRun{COMMAND_PACKET, reply.size()}));
}

// Matches the framed ping reply of the base station.
class PingReplyPattern : public ResponsePattern
{
public:
    explicit PingReplyPattern(std::weak_ptr<ResponseCollector> collector) : ResponsePattern(std::move(collector))
    {
        activate();
    }
    ~PingReplyPattern() override { deactivate(); }
    bool match_success(const WirelessPacket& packet) override
    {
        // Type, address and payload must all agree, so another success reply of the base station
        // isn't mistaken for this one.
        return packet.type() == WirelessPacket::packetType_baseSuccessReply &&
               packet.nodeAddress() == WirelessPacket::baseStationAddress &&
               packet.payload().data() == bytesOf({0x00, 0x01});
    }
};

TEST_F(WirelessParserTest, RepliesReachTheirWaitingPatternBetweenDataFrames)
{
    PingReplyPattern ping(responses);
    // The reply uses the second framing and the data frames around it the first, so one chunk
    // mixes both.
    const Bytes reply = frame_v2(0x08, 0x31, 0x1234, bytesOf({0x00, 0x01}));
    feed(join({ldcFrame(1), reply, ldcFrame(2)}));
    // The match already happened inside feed(), on this thread, so the wait has nothing left to
    // wait for.
    EXPECT_TRUE(ping.wait(1000));
    EXPECT_TRUE(ping.success());
    EXPECT_EQ(sweeps().size(), 2u);
    // Once matched, the pattern no longer counts as waiting.
    EXPECT_FALSE(responses->waitingForResponse());
}

// The legacy one-byte ping reply: 0x01 at the read position.
class LegacyPingReplyPattern : public ResponsePattern
{
public:
    explicit LegacyPingReplyPattern(std::weak_ptr<ResponseCollector> collector) : ResponsePattern(std::move(collector))
    {
        activate();
    }
    ~LegacyPingReplyPattern() override { deactivate(); }
    bool match_success(DataBuffer& data) override
    {
        // Peeking doesn't move the read position, so a refusal consumes nothing.
        if (data.peekByte() != 0x01)
            return false;
        // Reading the byte consumes it, so it isn't taken for noise or matched again.
        data.read_uint8();
        return true;
    }
};

// Node 300 is 01 2C on the wire: a search for the reply that ran on into the frame took the frame for
// noise in front of the reply and lost it.
TEST_F(WirelessParserTest, AOneByteReplyIsNotTakenFromInsideAWholeFrameFurtherOn)
{
    // The address 0x0505 contains no 01 byte that the waiting pattern could match.
    Bytes falseStart = ldcFrame(9, 0x0505);
    falseStart[5] = 0xFF; // announces far more bytes than follow
    falseStart.resize(7);
    const struct
    {
        const char* name;
        Bytes before;
    } cases[] = {
        {"noise", bytesOf({0x00, 0x02})},
        {"a false start byte", falseStart},
    };
    // The parser is shared by both cases and drops a node's repeated tick, so the ticks run on: 1
    // and 2, then 3 and 4.
    uint16_t tick = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LegacyPingReplyPattern ping(responses);
        feed(join({c.before, ldcFrame(tick), ldcFrame(tick + 1)}));
        tick += 2;
        EXPECT_EQ(sweeps().size(), 2u);
        EXPECT_FALSE(ping.success());
        // Now 0x01 arrives by itself and not as part of a frame, so it is the reply.
        feed(bytesOf({0x01}));
        EXPECT_TRUE(ping.wait(1000));
        EXPECT_TRUE(ping.success());
        // Skips whatever noise is still held, so the next case starts with an empty buffer, and
        // moves the pattern positions back to match.
        buffer.setReadPosition(buffer.appendPosition());
        responses->adjustMinBytePositions(buffer.compact());
    }
}

} // namespace

// Noise that arrives a byte at a time while a reply waits: each pass once rescanned every byte kept since the
// last frame. The reply still matches, and the noise reaches the raw-byte view once, all but the few bytes
// that the reply's search passes over.
TEST_F(WirelessParserTest, LongNoiseWhileAReplyWaitsIsShownOnceAndTheReplyStillMatches)
{
    BaseStation_ReadEeprom::Response read(responses);
    read.activate();
    constexpr std::size_t noise = 20'000;
    // The values cycle from 0x40 to 0x6F, with one full parse for each byte.
    for (std::size_t i = 0; i < noise; ++i)
        feed(bytesOf({static_cast<int>(0x40 + i % 0x30)})); // no start byte, command id or refusal byte
    // What is kept while waiting must not grow with the noise: 20000 bytes came in and at most 64
    // may remain.
    EXPECT_LE(buffer.bytesRemaining(), 64u);

    const uint16_t value = 0x1234;
    const uint16_t sum = BaseStationCommand::legacyChecksum(value);
    // The command id, then value and checksum with the high byte first, so the value travels as
    // 0x12, 0x34. Each byte has its own pass, and the match can succeed only on the fifth. The int
    // braces give every element one type, which the loop's list needs.
    for (const int byte : {int{BaseStation_ReadEeprom::commandId}, value >> 8, value & 0xFF, sum >> 8, sum & 0xFF})
        feed(bytesOf({byte}));

    ASSERT_TRUE(read.wait(1000));
    EXPECT_TRUE(read.success());
    EXPECT_EQ(read.result(), value);
    std::size_t shown = 0;
    // The size of the runs doesn't matter, only their sum: noise may be shown in pieces of any
    // length.
    for (const ByteRun& run : runs())
    {
        EXPECT_EQ(run.type, NO_PACKET_FOUND);
        shown += run.size;
    }
    EXPECT_LE(shown, noise);
    // With the check above, between 19936 and 20000 bytes were shown. More would mean a byte shown
    // twice, fewer that noise vanished unseen.
    EXPECT_GE(shown, noise - 64);
}
