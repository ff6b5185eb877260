/*
 * Exercises a TCP connection against a loopback peer: parser registration, raw byte mode, debug
 * records, errors, reconnecting and the receive buffer. Incoming bytes go to the registered
 * parser, or to the raw byte calls while that mode is on, and are dropped when neither wants them.
 * Reception runs alongside the test thread, so tests poll with a time limit before they check a
 * result. The fixture connects first and then lets the peer accept, a step that has to be repeated
 * after each reconnect.
 */
#include "vexa/core/Connection.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/Error.h"
#include "vexa/core/TcpIpConnection.h"

#include "vexa/core/support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{

using testsupport::eventually;
using testsupport::LoopbackPeer;
using vexa::Bytes;
using vexa::Connection;
using vexa::DataBuffer;

// Collects what a parser is handed, consuming everything (as a protocol parser would).
struct RecordingParser
{
    // Guards seen, which the parser fills while the test thread polls it.
    std::mutex mutex;
    Bytes seen;

    Connection::ParseFunction function()
    {
        return [this](DataBuffer& buffer)
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (buffer.moreToRead())
                seen.push_back(buffer.read_uint8());
            // Everything has been read by now, so compacting frees the whole buffer for the next
            // bytes.
            buffer.compact();
        };
    }

    // Returns a copy, so the caller can compare it without holding the lock.
    Bytes bytes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

struct ConnectionTest : ::testing::Test
{
    // Declaration order matters: impl needs the peer's port when it is constructed, and connection
    // wraps impl. The tests keep impl because they call the three-argument getRawBytes on it.
    LoopbackPeer peer;
    std::shared_ptr<vexa::TcpIpConnection> impl = std::make_shared<vexa::TcpIpConnection>("127.0.0.1", peer.port(), "");
    Connection connection{impl};

    void SetUp() override { peer.accept(); }
};

// Gives the error's text and code as one pair so that whole errors can be compared. An exception
// of another type is not caught and fails the test.
template <typename E> std::pair<std::string, int32_t> caught(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const E& e)
    {
        return {e.what(), e.code()};
    }
    return {"<nothing thrown>", 0};
}

TEST_F(ConnectionTest, OneParserPerConnection)
{
    RecordingParser first, second;
    connection.registerParser(first.function());
    auto failure = caught<vexa::Error_Connection>([&] { connection.registerParser(second.function()); });
    EXPECT_EQ(failure.first, "The Connection is already in use.");
    EXPECT_EQ(failure.second, -1);

    // The refused registration must leave the first parser in place, so these bytes still reach
    // it.
    peer.send({1, 2, 3});
    ASSERT_TRUE(eventually([&] { return first.bytes().size() == 3; }));

    connection.unregisterParser();
    connection.registerParser(second.function());
    peer.send({4});
    ASSERT_TRUE(eventually([&] { return second.bytes() == Bytes{4}; }));
    // Byte 4 went to the second parser alone.
    EXPECT_EQ(first.bytes(), (Bytes{1, 2, 3}));
}

TEST_F(ConnectionTest, BytesBothWaysAndTexts)
{
    EXPECT_EQ(connection.description(), "TCP/IP, 127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_EQ(connection.port(), std::to_string(peer.port()));
    EXPECT_EQ(connection.type(), Connection::tcp);
    connection.updateBaudRate(9600); // nothing on TCP
    connection.write(Bytes{0xAA, 0x55});
    // A byte stream can be written as well as plain bytes; the peer sees both writes in order, as
    // three bytes.
    connection.write(vexa::ByteStream(Bytes{0x01}));
    EXPECT_EQ(peer.receive(3), (Bytes{0xAA, 0x55, 0x01}));
}

TEST_F(ConnectionTest, RawByteModeDivertsBytesFromTheParser)
{
    RecordingParser parser;
    connection.registerParser(parser.function());
    connection.rawByteMode(true);
    EXPECT_TRUE(connection.isRawByteMode());
    peer.send({'O', 'K', '\r', '\n', 'N', 'E', 'X', 'T'});

    // The result runs up to and including the pattern, so NEXT stays behind for the calls below.
    EXPECT_EQ(connection.getRawBytesWithPattern({'\r', '\n'}, 5000), (Bytes{'O', 'K', '\r', '\n'}));
    EXPECT_EQ(connection.getRawBytesWithPattern({'!'}, 50), Bytes{}); // not there: nothing consumed
    // The second argument caps the count: one byte is taken and EXT is left. Elsewhere in this
    // test a cap of 0 means no limit.
    EXPECT_EQ(connection.getRawBytes(5000, 1), Bytes{'N'});
    EXPECT_EQ(connection.getRawBytesStr(0), "EXT");

    // Nothing there: an empty result once the time-out has passed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.getRawBytes(100, 1), Bytes{});
    // The bound sits 10 ms below the time-out to allow for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

    // With a minimum the drain waits for enough bytes.
    peer.send({1, 2, 3, 4});
    std::thread later(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            peer.send({5, 6, 7, 8, 9, 10});
        });
    // Four bytes are there at first and six follow after about 50 ms; the minimum of 10 keeps the
    // call from returning with the first four.
    EXPECT_EQ(impl->getRawBytes(10000, 0, 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    later.join();

    // Back to the parser from the next byte on.
    peer.send({11});
    EXPECT_EQ(connection.getRawBytes(10000, 0), Bytes{11});
    connection.rawByteMode(false);
    peer.send({13});
    // The parser sees 13 alone: the bytes received in raw mode are not replayed to it.
    ASSERT_TRUE(eventually([&] { return parser.bytes() == Bytes{13}; }));
}

TEST_F(ConnectionTest, DebugModeRecordsBothDirectionsInOrder)
{
    RecordingParser parser;
    connection.registerParser(parser.function());
    connection.debugMode(true);
    EXPECT_TRUE(connection.isDebugMode());
    connection.write(Bytes{0x10});
    EXPECT_EQ(peer.receive(1), Bytes{0x10});
    peer.send({0x20, 0x21});
    ASSERT_TRUE(eventually([&] { return parser.bytes().size() == 2; }));

    std::vector<vexa::ConnectionDebugData> records;
    // The records are gathered over several polls, because a call hands over what has been
    // recorded and does not return it again. The exact count of 2 below relies on that.
    ASSERT_TRUE(eventually(
        [&]
        {
            auto more = connection.getDebugData();
            records.insert(records.end(), more.begin(), more.end());
            return records.size() >= 2;
        }));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].fromRead);
    EXPECT_EQ(records[0].data, Bytes{0x10});
    EXPECT_TRUE(records[1].fromRead);
    EXPECT_EQ(records[1].data, (Bytes{0x20, 0x21}));
    EXPECT_LE(records[0].timestamp, records[1].timestamp);

    // With the mode off, a write leaves no record.
    connection.debugMode(false);
    connection.write(Bytes{0x11});
    EXPECT_TRUE(connection.getDebugData().empty());
}

TEST_F(ConnectionTest, PeerThatClosesLeavesTheErrorForEveryLaterCall)
{
    RecordingParser parser;
    connection.registerParser(parser.function());
    peer.closeClient();

    auto failure = [&] { return caught<vexa::Error_Connection>([&] { connection.throwIfError(); }); };
    // The close is noticed in the background, so the error is polled for before it is taken as the
    // reference.
    ASSERT_TRUE(eventually([&] { return failure().first != "<nothing thrown>"; }));
    const auto stored = failure();
    EXPECT_EQ(stored.first, "End of file");
    // Later calls must repeat the first error, text and code alike, and not report a new one of
    // their own.
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.write(Bytes{1}); }), stored);
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.clearBuffer(); }), stored);
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.byteAppendPos(); }), stored);
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.byteReadPos(); }), stored);

    connection.disconnect();
    connection.reconnect();
    // Reconnecting opens a new socket, which the peer has to accept anew; the stored error must be
    // gone afterwards.
    peer.accept();
    EXPECT_NO_THROW(connection.throwIfError());
    connection.write(Bytes{7});
    EXPECT_EQ(peer.receive(1), Bytes{7});
    peer.send({8}); // the parser was re-installed
    ASSERT_TRUE(eventually([&] { return parser.bytes() == Bytes{8}; }));
}

TEST_F(ConnectionTest, DisconnectedConnection)
{
    connection.disconnect();
    connection.disconnect();                    // harmless twice
    EXPECT_NO_THROW(connection.throwIfError()); // a requested stop is no failure
    // The write does throw, but with an empty text and code 0, since no failure was stored.
    // Comparing the pair tells this from the marker for nothing thrown.
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.write(Bytes{1}); }),
              (std::pair<std::string, int32_t>{"", 0}));
    // Switching a mode off is allowed without a connection; switching it on is refused.
    EXPECT_NO_THROW(connection.rawByteMode(false));
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.rawByteMode(true); }).first,
              "Connection has been disconnected.");
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.debugMode(true); }).first,
              "Connection has been disconnected.");
    RecordingParser parser;
    EXPECT_EQ(caught<vexa::Error_Connection>([&] { connection.registerParser(parser.function()); }),
              (std::pair<std::string, int32_t>{"Connection error.", -1}));
}

TEST_F(ConnectionTest, ReconnectReinstallsTheModesItsFlagsReport)
{
    connection.rawByteMode(true);
    connection.debugMode(true);
    // Both flags are left on across the disconnect, so the new connection must divert the byte to
    // the raw calls and record it as well.
    connection.disconnect();
    connection.reconnect();
    peer.accept();
    EXPECT_TRUE(connection.isRawByteMode());
    peer.send({'x'});
    EXPECT_EQ(connection.getRawBytes(10000, 0), Bytes{'x'});
    EXPECT_FALSE(connection.getDebugData().empty());
}

TEST_F(ConnectionTest, NoListenerDropsBytes)
{
    peer.send({1, 2, 3});
    connection.write(Bytes{0}); // a round trip later the bytes have surely been read
    peer.receive(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With no parser and no raw mode, received bytes must not pile up, so both positions stay at
    // 0.
    EXPECT_EQ(connection.byteAppendPos(), 0u);
    EXPECT_EQ(connection.byteReadPos(), 0u);
}

TEST_F(ConnectionTest, FullReceiveBufferEmptiesItselfAndReadingGoesOn)
{
    // A parser that never consumes: the buffer fills to its size, then starts over.
    std::mutex mutex;
    std::vector<uint32_t> appendPositions;
    // Atomic because the poll below reads it without taking the mutex.
    std::atomic<uint64_t> bytesSeen{0};
    uint32_t lastAppend = 0;
    connection.registerParser(
        [&](DataBuffer& buffer)
        {
            std::lock_guard<std::mutex> lock(mutex);
            const uint32_t append = buffer.appendPosition();
            // A position that grew adds the difference, so 1000 then 4000 adds 3000. One that
            // shrank means the buffer started over, so its whole content is new: 1024000 then 5000
            // adds 5000.
            bytesSeen += append >= lastAppend ? append - lastAppend : append;
            lastAppend = append;
            appendPositions.push_back(append);
        });

    const size_t total = 1024000 + 5000;
    // Sent from a thread of its own, since a send this large can block until the other side has
    // read enough.
    std::thread sender([&] { peer.send(Bytes(total, 0x5A)); });
    ASSERT_TRUE(eventually([&] { return bytesSeen == total; }, std::chrono::milliseconds(30000)));
    sender.join();

    std::lock_guard<std::mutex> lock(mutex);
    // The parser must be shown the completely full buffer before it is emptied. The remaining
    // 1029000 - 1024000 = 5000 bytes then start again from position 0.
    EXPECT_NE(std::find(appendPositions.begin(), appendPositions.end(), 1024000u), appendPositions.end());
    EXPECT_EQ(appendPositions.back(), 5000u);
    EXPECT_EQ(connection.byteAppendPos(), 5000u);
}

} // namespace
