/*
 * Runs many threads that send commands over one connection and checks that each gets its own
 * reply. A loopback peer echoes the bytes, so the reply to a frame is the frame itself, made
 * unique by thread and sequence number. The registered parser offers received bytes to the
 * collector, whose patterns wake the waiting threads.
 */
#include "vexa/core/Connection.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/ResponsePattern.h"

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using vexa::Bytes;
using vexa::DataBuffer;

// Echoes every byte back until the client goes.
class EchoPeer
{
public:
    // Port 0 lets the system choose a free port. The acceptor listens before the thread starts, so
    // a client may connect before accept() is reached.
    EchoPeer() : m_acceptor(m_context, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        m_thread = std::thread(
            [this]
            {
                boost::asio::ip::tcp::socket socket(m_context);
                m_acceptor.accept(socket);
                uint8_t buffer[4096];
                boost::system::error_code error;
                while (true)
                {
                    const size_t count = socket.read_some(boost::asio::buffer(buffer), error);
                    if (error)
                        break;
                    boost::asio::write(socket, boost::asio::buffer(buffer, count), error);
                    if (error)
                        break;
                }
            });
    }

    // The join returns once the echo loop ends, which takes a client that has connected and then
    // gone.
    ~EchoPeer() { m_thread.join(); }

    uint16_t port() const { return m_acceptor.local_endpoint().port(); }

private:
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
};

// A 4-byte frame: marker, thread, sequence (16 bits).
Bytes frame(uint8_t thread, uint16_t sequence)
{
    return {0xC5, thread, static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
}

class FrameReply : public vexa::ResponsePattern
{
public:
    FrameReply(std::weak_ptr<vexa::ResponseCollector> collector, Bytes expected)
        : ResponsePattern(std::move(collector)), m_expected(std::move(expected))
    {
        // Activated last, when the expected bytes are in place for matching.
        activate();
    }

    // Deactivated here, before m_expected is destroyed, so that no match can still read it.
    ~FrameReply() override { deactivate(); }

    bool match_success(DataBuffer& data) override
    {
        // On a mismatch or a reply that is still incomplete, the read position goes back to where
        // it was, leaving the bytes for another pattern or a later attempt.
        vexa::ReadPositionRestorer restore(data);
        for (uint8_t byte : m_expected)
        {
            if (!data.moreToRead() || data.read_uint8() != byte)
                return false;
        }
        // A full match moves the saved position to the end of the frame, so those bytes count as
        // consumed.
        restore.setSavedPosition(data.readPosition());
        return true;
    }

private:
    Bytes m_expected;
};

TEST(ConnectionStressTest, ManyThreadsOfCommandsLoseNoReply)
{
    constexpr int THREADS = 50;
    constexpr int COMMANDS_EACH = 200;

    EchoPeer peer;
    vexa::Connection connection = vexa::Connection::TcpIp("127.0.0.1", peer.port());
    auto collector = std::make_shared<vexa::ResponseCollector>(connection);

    // As a device's parser does: offer the bytes, then drop what was used from the front.
    connection.registerParser(
        [collector](DataBuffer& buffer)
        {
            while (buffer.moreToRead() && collector->matchExpected(buffer))
            {
            }
            // compact() returns how many bytes it dropped; the collector needs that count because
            // the remaining bytes now sit that much lower.
            collector->adjustMinBytePositions(buffer.compact());
        });

    std::atomic<int> answered{0};
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < COMMANDS_EACH; ++i)
                {
                    const Bytes command = frame(static_cast<uint8_t>(t), static_cast<uint16_t>(i));
                    // The pattern must exist before the command is written, or a fast echo could
                    // arrive with nobody expecting it.
                    FrameReply reply(collector, command);
                    connection.write(command);
                    // Not a speed limit: long enough that only a lost reply runs into it.
                    if (reply.wait(30000))
                        ++answered;
                    else
                        ++lost;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(lost, 0);
    EXPECT_EQ(answered, THREADS * COMMANDS_EACH);
    EXPECT_FALSE(collector->waitingForResponse());
    connection.unregisterParser();
    // Disconnecting ends the peer's read loop, which its destructor waits for.
    connection.disconnect();
}

} // namespace
