/*
 * Feeds handmade byte sequences to the packet parser and checks which byte runs it reports, which
 * packets reach the data collector, whether a waiting command gets its reply and how many bytes
 * stay unread. A harness joins a receive buffer, the collectors and the parser. Its receive step
 * appends a read, parses and compacts, so bytes the parser leaves unread are still there when the
 * next read comes. The single-packet entry point is also called directly on a buffer, without
 * collectors. Everything runs in the test's own thread, so replies are settled when parsing
 * returns and waits can use a timeout of zero.
 */
#include "vexa/inertial/GyxParser.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/ResponseCollector.h"

#include "vexa/inertial/GyxTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vexa;
using gyxtest::hex;
using gyxtest::join;
using gyxtest::packet;
using gyxtest::toHex;

namespace
{

// The count must not exceed the size, as the iterator arithmetic is unchecked. Used with tail() at
// the same position, it cuts a packet into two reads that together give the original bytes.
Bytes head(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + count);
}
Bytes tail(const Bytes& bytes, std::size_t from)
{
    return Bytes(bytes.begin() + from, bytes.end());
}

// Sums up to the last index, then appends the high byte first. The size is taken before the bytes
// are added, so the checksum does not cover itself.
Bytes withChecksum(Bytes bytes)
{
    const ByteStream stream(bytes);
    const uint16_t sum = stream.fletcherChecksum(stream.size() - 1);
    bytes.push_back(static_cast<uint8_t>(sum >> 8));
    bytes.push_back(static_cast<uint8_t>(sum));
    return bytes;
}

const Bytes pingAck = packet(0x01, {{0xF1, "01 00"}});
const Bytes imuData = packet(0x80, {{0x04, "3F 80 00 00 00 00 00 00 BF 80 00 00"}});
// One flipped checksum byte leaves header, length and fields valid, so the checksum alone can
// reject this packet. It copies pingAck, which must stay defined above it to be initialized first.
const Bytes badChecksumAck = []
{
    Bytes b = pingAck;
    b.back() ^= 0xFF;
    return b;
}();
// The payload is 4 bytes, but its one field claims 3, leaving a lone 00 that cannot be a field.
// The checksum is right, so the rejection can come only from the field chain.
const Bytes brokenChain = withChecksum(hex("75 65 01 04 03 F1 01 00"));
// The length byte 0x20 promises 32 payload bytes, so the whole packet would be 4 + 32 + 2 = 38
// bytes. Even with the 20 bytes of imuData behind it there are just 26, and the candidate stays
// incomplete.
const Bytes truncated = hex("75 65 01 20 04 F1");

struct ByteRun
{
    RawBytePacketType type;
    Bytes bytes;
};

// The node's side of a connection, without the connection: a receive buffer, the three collectors
// and the parser, with a ping waiting for its reply.
class ParserHarness
{
public:
    // The ping expects an acknowledgement of command 0x01 in set 0x01 and no data field. It is
    // active from the start, so each case can tell whether its bytes answered it.
    ParserHarness()
        : responses(std::make_shared<ResponseCollector>()), parser(dataPackets, responses, rawBytes), buffer(4096),
          ping(0x0101, true, false, "Ping", 0, responses)
    {
        ping.activate();
    }

    // Appends the bytes, parses, then keeps only the unread bytes, as the node's parse callback does.
    void receive(const Bytes& bytes)
    {
        // The bytes must fit in what is left of the 4096, since the copy itself checks nothing.
        BufferWriter writer = buffer.getBufferWriter();
        std::memcpy(writer.buffer(), bytes.data(), bytes.size());
        writer.commit(static_cast<uint32_t>(bytes.size()));
        parser.parse(buffer);
        buffer.compact();
    }

    std::vector<ByteRun> runs()
    {
        std::vector<RawBytePacket> packets;
        rawBytes.getRawBytePackets(packets, 0);
        std::vector<ByteRun> out;
        for (const RawBytePacket& p : packets)
        {
            EXPECT_EQ(p.source, FROM_READ);
            out.push_back(ByteRun{p.type, p.payload.data()});
        }
        return out;
    }

    std::size_t dataPacketCount()
    {
        std::vector<GyxDataPacket> packets;
        dataPackets.getDataPackets(packets);
        return packets.size();
    }

    // Declaration order matters: the parser is built from the three collectors and the ping from
    // the responses, so those come first and are destroyed last.
    GyxPacketCollector dataPackets;
    RawBytePacketCollector rawBytes;
    std::shared_ptr<ResponseCollector> responses;
    GyxParser parser;
    DataBuffer buffer;
    GenericGyxCommand::Response ping;
};

} // namespace

TEST(GyxParser, FramesRoutesAndClassifiesByteRuns)
{
    struct Case
    {
        const char* name;
        // Each entry is one receive() call, so a packet cut across two entries tests that its
        // first half survives in the buffer.
        std::vector<Bytes> reads;
        std::vector<ByteRun> runs;
        std::size_t dataPackets;
        bool pingAnswered;
        std::size_t leftInBuffer;
    };
    // In the 0x75 case, AA and 75 12 are two runs: the bytes before a failed candidate are
    // reported apart from the candidate itself. A half packet at the end is not reported at all:
    // from 00 11 plus 5 bytes of pingAck, the 2 stray bytes are consumed and 5 stay for the next
    // read.
    const Case cases[] = {
        {"stray bytes before a packet",
         {join({hex("00 13"), pingAck})},
         {{NO_PACKET_FOUND, hex("00 13")}, {COMMAND_PACKET, pingAck}},
         0,
         true,
         0},
        {"0x75 not followed by 0x65",
         {join({hex("AA 75 12"), imuData})},
         {{INVALID_PACKET, hex("AA")}, {NO_PACKET_FOUND, hex("75 12")}, {DATA_PACKET, imuData}},
         1,
         false,
         0},
        {"wrong checksum",
         {join({badChecksumAck, imuData})},
         {{NO_PACKET_FOUND, badChecksumAck}, {DATA_PACKET, imuData}},
         1,
         false,
         0},
        {"field lengths that do not sum up",
         {join({brokenChain, imuData})},
         {{NO_PACKET_FOUND, brokenChain}, {DATA_PACKET, imuData}},
         1,
         false,
         0},
        {"packet split over two reads", {head(pingAck, 5), tail(pingAck, 5)}, {{COMMAND_PACKET, pingAck}}, 0, true, 0},
        {"truncated candidate followed by a whole packet",
         {join({truncated, imuData})},
         {{COMMAND_PACKET, join({truncated, imuData})}}, // typed by the candidate's own descriptor set
         1,
         false,
         0},
        {"data sets to the data collector, others are replies",
         {join({packet(0x90, {{0x01, "00"}}), packet(0xA0, {{0x01, "00"}}), packet(0x83, {{0x01, "00"}}),
                packet(0x96, {{0x01, "00"}}), packet(0x82, {{0x01, "00"}})})},
         {{DATA_PACKET, packet(0x90, {{0x01, "00"}})},
          {DATA_PACKET, packet(0xA0, {{0x01, "00"}})},
          {COMMAND_PACKET, packet(0x83, {{0x01, "00"}})},
          {COMMAND_PACKET, packet(0x96, {{0x01, "00"}})},
          {DATA_PACKET, packet(0x82, {{0x01, "00"}})}},
         3,
         false,
         0},
        {"stray bytes at the end are consumed unreported",
         {join({pingAck, hex("00 11 22")})},
         {{COMMAND_PACKET, pingAck}},
         0,
         true,
         0},
        {"a buffer ending in half a packet keeps it", {join({hex("00 11"), head(pingAck, 5)})}, {}, 0, false, 5},
        {"an empty packet waits for 8 bytes", {hex("75 65 01 00 DB 05")}, {}, 0, false, 6},
        {"an ACK for another command is not taken",
         {packet(0x01, {{0xF1, "02 00"}})},
         {{COMMAND_PACKET, packet(0x01, {{0xF1, "02 00"}})}},
         0,
         false,
         0},
    };
    for (const Case& c : cases)
    {
        ParserHarness harness;
        for (const Bytes& read : c.reads)
            harness.receive(read);
        const std::vector<ByteRun> runs = harness.runs();
        // Must stop here on a mismatch, because the loop below indexes the expected runs by the
        // actual count.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ(runs[i].type, c.runs[i].type) << c.name << ", run " << i;
            EXPECT_EQ(toHex(runs[i].bytes), toHex(c.runs[i].bytes)) << c.name << ", run " << i;
        }
        EXPECT_EQ(harness.dataPacketCount(), c.dataPackets) << c.name;
        EXPECT_EQ(harness.ping.wait(0), c.pingAnswered) << c.name;
        EXPECT_EQ(harness.buffer.bytesRemaining(), c.leftInBuffer) << c.name;
    }
}

TEST(GyxParser, OffersAckThenDataFieldToTheWaitingPattern)
{
    ParserHarness harness;
    GenericGyxCommand::Response stream(0x0C11, true, true, "Continuous Data Stream", 0x85, harness.responses);
    stream.activate();
    // The acknowledgement and field 0x85 are in one packet, and both are needed before the pattern
    // is complete. The data packets on either side show that routing the reply neither loses nor
    // duplicates its neighbours.
    harness.receive(join({imuData, packet(0x0C, {{0xF1, "11 00"}, {0x85, "01 01"}}), imuData}));
    ASSERT_TRUE(stream.wait(0));
    const GenericGyxCmdResponse result = stream.result();
    EXPECT_EQ(result.state(), GyxCmdResponse::SUCCEEDED);
    EXPECT_EQ(result.data(), ByteStream(hex("01 01")));
    EXPECT_EQ(harness.dataPacketCount(), 2u);
}

TEST(GyxParser, ParseAsPacketLeavesTheBufferAloneUnlessOk)
{
    struct Case
    {
        Bytes bytes;
        GyxParseResult result;
    };
    // The last case also has a wrong checksum, 00 00, yet gives INVALID and not BAD_CHECKSUM: the
    // field chain is checked before the checksum.
    const Case cases[] = {
        {pingAck, GyxParseResult::OK},
        {head(pingAck, 7), GyxParseResult::NOT_ENOUGH_DATA},
        {join({truncated, hex("00 00")}), GyxParseResult::NOT_ENOUGH_DATA},
        {hex("75 66 01 02 02 01 E0 C6"), GyxParseResult::INVALID},
        {brokenChain, GyxParseResult::INVALID},
        {badChecksumAck, GyxParseResult::BAD_CHECKSUM},
        {hex("75 65 01 02 00 01 00 00"), GyxParseResult::INVALID}, // a zero field length stops the chain
    };
    for (const Case& c : cases)
    {
        DataBuffer data(c.bytes);
        // 0x77 is in none of the packets, so a failed parse that wrote to the output would show.
        GyxPacket framed{0x77, ByteStream()};
        EXPECT_EQ(data.bytesRemaining(), c.bytes.size());
        EXPECT_EQ(GyxParser::parseAsPacket(data, framed), c.result) << toHex(c.bytes);
        if (c.result == GyxParseResult::OK)
        {
            EXPECT_EQ(data.readPosition(), c.bytes.size());
            EXPECT_EQ(framed.descriptorSet, 0x01);
            EXPECT_EQ(framed.payload, ByteStream(hex("04 F1 01 00")));
        }
        else
        {
            EXPECT_EQ(data.readPosition(), 0u);
            EXPECT_EQ(framed.descriptorSet, 0x77);
        }
    }
}

// A command that returns must find its reply's bytes in the debug data, so the run is reported before
// the reply reaches the waiting pattern, however the packet was found.
TEST(GyxParser, ReportsAReplysBytesBeforeTheCommandSeesIt)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> reads;
        Bytes replyRun;
    };
    const Case cases[] = {
        {"packet framed where it starts", {join({hex("00 13"), pingAck})}, pingAck},
        {"packet found behind a truncated candidate", {join({truncated, pingAck})}, join({truncated, pingAck})},
        {"the same over split reads",
         {head(truncated, 4), join({tail(truncated, 4), head(pingAck, 5)}), tail(pingAck, 5)},
         join({truncated, pingAck})},
    };
    for (const Case& c : cases)
    {
        ParserHarness harness;
        std::vector<bool> pingWaitedAtReport; // one entry per reported run
        // Runs inside receive(), at the moment a run is reported. Had the reply been matched
        // first, nothing would be waiting any more and the entry would be false.
        harness.rawBytes.setCallback([&] { pingWaitedAtReport.push_back(harness.responses->waitingForResponse()); });
        for (const Bytes& read : c.reads)
            harness.receive(read);
        // The callback refers to a local vector that is destroyed before the harness, so it is
        // removed while both still exist.
        harness.rawBytes.setCallback(nullptr);

        const std::vector<ByteRun> runs = harness.runs();
        // One flag per run is what lets the last flag stand for the last run, the one holding the
        // reply.
        ASSERT_EQ(runs.size(), pingWaitedAtReport.size()) << c.name;
        ASSERT_FALSE(runs.empty()) << c.name;
        EXPECT_EQ(runs.back().type, COMMAND_PACKET) << c.name;
        EXPECT_EQ(toHex(runs.back().bytes), toHex(c.replyRun)) << c.name;
        EXPECT_TRUE(pingWaitedAtReport.back()) << c.name << ": the ping was answered before its bytes were reported";
        EXPECT_TRUE(harness.ping.wait(0)) << c.name;
    }
}
