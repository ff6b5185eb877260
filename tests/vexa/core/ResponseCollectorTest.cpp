/*
 * Checks how a ResponseCollector matches incoming data against the replies registered with it,
 * without a real device. A reply registers on activation, taking the link's append position as the
 * earliest byte it may match; matchExpected then tries the registered replies, and a match signals
 * the one that is waiting. The byte-level tests use a stub link and a simple pattern, while the
 * wireless test feeds hand-built packets. Most waits have a time-out of zero, so they report
 * whether the signal has already come instead of blocking.
 */
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Connection_Impl_Base.h"
#include "vexa/core/Error.h"
#include "vexa/core/ResponsePattern.h"
#include "vexa/core/WaitEvent.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessResponsePattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace
{

using namespace vexa;

// A link whose only live part is the append position a registering reply reads.
class AppendPositionLink : public Connection_Impl_Base
{
public:
    // A test must set this before it creates a reply, because the position is read at
    // registration.
    uint32_t appendPosition = 0;

    uint32_t byteAppendPos() override { return appendPosition; }

    void establishConnection() override {}
    std::string description() override { return "test"; }
    std::string port() override { return ""; }
    Connection::Type type() override { return Connection::tcp; }
    void disconnect() override {}
    void reconnect() override {}
    void registerParser(Connection::ParseFunction) override {}
    void unregisterParser() override {}
    void throwIfError() override {}
    void write(const Bytes&) override {}
    void write(const ByteStream&) override {}
    void clearBuffer() override {}
    uint32_t byteReadPos() override { return 0; }
    bool isRawByteMode() override { return false; }
    void rawByteMode(bool) override {}
    Bytes getRawBytes(uint32_t, uint32_t, uint32_t) override { return {}; }
    Bytes getRawBytesWithPattern(const uint8_t*, size_t, uint32_t) override { return {}; }
    bool isDebugMode() override { return false; }
    void debugMode(bool) override {}
    std::vector<ConnectionDebugData> getDebugData(uint32_t) override { return {}; }
    void updateBaudRate(uint32_t) override {}
};

// Recognises one run of bytes at the read position; a first byte 0xEE is a negative reply.
class BytesReply : public ResponsePattern
{
public:
    BytesReply(std::weak_ptr<ResponseCollector> collector, Bytes expected)
        : ResponsePattern(std::move(collector)), m_expected(std::move(expected))
    {
        // Comes after m_expected is initialised, since the collector may call the match functions
        // as soon as the reply is registered.
        activate();
    }

    // Unregisters while this object is still whole. Left to the base destructor, it would come
    // after m_expected and the overrides are gone, with the collector still holding the reply.
    ~BytesReply() override { deactivate(); }

    bool match_success(DataBuffer& data) override { return take(data, m_expected); }
    bool match_fail(DataBuffer& data) override { return take(data, Bytes{0xEE}); }

private:
    // Compares from the current read position. The restorer puts that position back on every early
    // return, so a mismatch or a buffer that ends too soon consumes nothing; a full match first
    // moves the saved position past the reply.
    static bool take(DataBuffer& data, const Bytes& expected)
    {
        ReadPositionRestorer restore(data);
        for (uint8_t byte : expected)
        {
            if (!data.moreToRead() || data.read_uint8() != byte)
                return false;
        }
        restore.setSavedPosition(data.readPosition());
        return true;
    }

    Bytes m_expected;
};

struct ResponseCollectorTest : ::testing::Test
{
    // Declared before the collector because members are initialised in order and the collector's
    // initialiser uses the link.
    std::shared_ptr<AppendPositionLink> link = std::make_shared<AppendPositionLink>();
    std::shared_ptr<ResponseCollector> collector = std::make_shared<ResponseCollector>(Connection(link));
};

// Builds a zero-filled buffer with the reply copied in at the given offset. The copy is unchecked,
// so the offset plus the reply's length must not exceed the size.
Bytes withReplyAt(size_t size, size_t at, const Bytes& reply)
{
    Bytes bytes(size, 0);
    std::copy(reply.begin(), reply.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

TEST_F(ResponseCollectorTest, RepliesOnlySeeBytesReceivedAfterTheyRegistered)
{
    // The reply registers with a minimum of 100, so the matching bytes at 50 count as received
    // earlier and are ignored.
    link->appendPosition = 100;
    BytesReply reply(collector, {'R', 'R', 'R'});
    DataBuffer data(withReplyAt(100, 50, {'R', 'R', 'R'}));
    EXPECT_FALSE(collector->matchExpected(data));
    EXPECT_EQ(data.readPosition(), 0u);

    collector->adjustMinBytePositions(60); // minimum 40: the reply at 50 is now eligible
    EXPECT_TRUE(collector->matchExpected(data));
    // The match starts at 50 and is three bytes long, so reading continues at 53.
    EXPECT_EQ(data.readPosition(), 53u);
    EXPECT_TRUE(reply.wait(0));
    EXPECT_TRUE(reply.success());
    EXPECT_FALSE(collector->waitingForResponse());
}

TEST_F(ResponseCollectorTest, AdjustingBelowZeroStopsAtZero)
{
    link->appendPosition = 100;
    BytesReply reply(collector, {'R'});
    // 100 - 150 has to stop at 0. Wrapped around as an unsigned number it would become a huge
    // minimum, and the reply at position 0 could not match.
    collector->adjustMinBytePositions(150);
    DataBuffer data(Bytes{'R'});
    EXPECT_TRUE(collector->matchExpected(data));
}

TEST_F(ResponseCollectorTest, MatchConsumesSkippedBytesAndFailureConsumesNothing)
{
    BytesReply reply(collector, {'R', 'R', 'R'});
    DataBuffer noise(Bytes{1, 2, 3, 4});
    EXPECT_FALSE(collector->matchExpected(noise));
    EXPECT_EQ(noise.readPosition(), 0u);
    DataBuffer empty(Bytes{});
    EXPECT_FALSE(collector->matchExpected(empty));

    DataBuffer data(Bytes{0, 0, 'R', 'R', 'R', 9});
    EXPECT_TRUE(collector->matchExpected(data));
    // Two skipped bytes and three reply bytes are consumed; the trailing 9 stays for the next
    // reader.
    EXPECT_EQ(data.readPosition(), 5u);
}

TEST_F(ResponseCollectorTest, EarlierRegistrationWinsAndNegativeRepliesEndTheWait)
{
    BytesReply first(collector, {'A'});
    BytesReply second(collector, {'A'});
    DataBuffer data(Bytes{'A'});
    EXPECT_TRUE(collector->matchExpected(data));
    EXPECT_TRUE(first.wait(0));
    // One reply in the data answers one waiter: the first registration took the only 'A', so the
    // second is still waiting.
    EXPECT_FALSE(second.wait(0));
    EXPECT_FALSE(second.fullyMatched());

    DataBuffer refusal(Bytes{0xEE});
    EXPECT_TRUE(collector->matchExpected(refusal));
    EXPECT_TRUE(second.wait(0));
    // A refusal counts as a full match too, so callers need success() to tell it from a positive
    // reply.
    EXPECT_TRUE(second.fullyMatched());
    EXPECT_FALSE(second.success());
    EXPECT_FALSE(collector->waitingForResponse());
}

TEST_F(ResponseCollectorTest, EndingTheWaitsOfAGoneLinkEndsEachWaitWithoutAReply)
{
    BytesReply first(collector, {'A'});
    BytesReply second(collector, {'B'});
    collector->endWaits();
    // A day's time-out ends at once.
    for (BytesReply* reply : {&first, &second})
    {
        // True only means that the wait was signalled; fullyMatched() shows that no reply was
        // behind it.
        EXPECT_TRUE(reply->wait(86'400'000));
        EXPECT_FALSE(reply->fullyMatched());
        EXPECT_FALSE(reply->success());
    }
    EXPECT_TRUE(collector->waitingForResponse()) << "still registered: a late reply is matched as before";
    DataBuffer data(Bytes{'A'});
    EXPECT_TRUE(collector->matchExpected(data));
    EXPECT_TRUE(first.success());
}

TEST_F(ResponseCollectorTest, DestroyedRepliesLeaveTheCollectorAndAnExpiredCollectorIsHarmless)
{
    {
        BytesReply reply(collector, {'A'});
        EXPECT_TRUE(collector->waitingForResponse());
    }
    EXPECT_FALSE(collector->waitingForResponse());

    // The pattern holds its collector weakly, so the reset below destroys the collector while the
    // pattern still exists.
    auto shortLived = std::make_shared<ResponseCollector>();
    auto outliving = std::make_unique<BytesReply>(shortLived, Bytes{'A'});
    shortLived.reset();
    outliving.reset(); // finds the collector gone and skips unregistering
}

TEST(ResponsePatternTest, RegistersOnlyWhenActivated)
{
    auto collector = std::make_shared<ResponseCollector>();
    ResponsePattern pattern(collector);
    EXPECT_FALSE(collector->waitingForResponse());
    pattern.activate();
    // A second activation must not register the pattern twice: the single deactivate below has to
    // leave the collector empty.
    pattern.activate();
    EXPECT_TRUE(collector->waitingForResponse());
    pattern.deactivate();
    EXPECT_FALSE(collector->waitingForResponse());

    ResponsePattern late;
    late.setResponseCollector(collector);
    DataBuffer data(Bytes{1});
    EXPECT_FALSE(collector->matchExpected(data)); // the base pattern recognises nothing

    try
    {
        ResponsePattern::throwCommandFailed("Ping");
    }
    catch (const Error& e)
    {
        EXPECT_STREQ(e.what(), "The Ping command has failed.");
    }
}

TEST(WaitEventTest, EachSignalEndsOneWait)
{
    WaitEvent event;
    // A signal given before anyone waits is remembered, so the following wait returns well before
    // its five seconds are over.
    event.notify();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(event.timedWait(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));

    const auto second = std::chrono::steady_clock::now();
    // The first wait used up the signal, so this one runs to its time-out. The check below allows
    // 95 ms instead of 100 to leave room for timer rounding.
    EXPECT_FALSE(event.timedWait(100));
    EXPECT_GE(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(95));

    std::thread notifier(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event.notify();
        });
    EXPECT_TRUE(event.timedWait(10000));
    notifier.join();
}

// Builds the notice the wireless pattern looks for: command, one zero byte, seconds as a float,
// then the node address. The address takes four bytes in aspp_v3 and two otherwise, making
// payloads of 11 and 9 bytes. With two bytes the node number must fit 16 bits, as the cast would
// cut it.
WirelessPacket baseNotice(WirelessPacket::AsppVersion version, uint16_t command, uint32_t node, float seconds)
{
    WirelessPacket packet;
    packet.asppVersion(version);
    packet.deliveryStopFlags(DeliveryStopFlags::fromByte(0x08));
    packet.type(WirelessPacket::packetType_baseNodeReply);
    packet.nodeAddress(0x1234);
    ByteStream payload;
    payload.append_uint16(command);
    payload.append_uint8(0);
    payload.append_float(seconds);
    if (version == WirelessPacket::aspp_v3)
        payload.append_uint32(node);
    else
        payload.append_uint16(static_cast<uint16_t>(node));
    packet.payload(payload);
    return packet;
}

TEST(WirelessResponsePatternTest, BaseStationNoticeWakesTheWaiterButKeepsThePattern)
{
    auto collector = std::make_shared<ResponseCollector>();
    WirelessResponsePattern pattern(collector, 0x0012, 321);
    pattern.activate();

    EXPECT_TRUE(collector->matchExpected(baseNotice(WirelessPacket::aspp_v1, 0x0012, 321, 1.5f), 0));
    EXPECT_TRUE(pattern.wait(0));
    EXPECT_TRUE(pattern.baseReceived());
    // The notice carries seconds and the pattern reports milliseconds: 1.5 becomes 1500.
    EXPECT_EQ(pattern.timeUntilCompletion(), 1500u);
    EXPECT_FALSE(pattern.fullyMatched());
    // The notice only announces when the command will be done, so the pattern stays registered for
    // the node's final reply.
    EXPECT_TRUE(collector->waitingForResponse());
    EXPECT_FALSE(pattern.wait(0)); // the notice was consumed

    // Each case departs in one respect from a notice that would match, so a failure's label names
    // the check that let it through.
    struct Case
    {
        const char* label;
        WirelessPacket packet;
    };
    WirelessPacket noFlag = baseNotice(WirelessPacket::aspp_v1, 0x0012, 321, 1);
    noFlag.deliveryStopFlags(DeliveryStopFlags{});
    WirelessPacket otherSender = baseNotice(WirelessPacket::aspp_v1, 0x0012, 321, 1);
    // Changes the packet's sender only; the payload still names node 321.
    otherSender.nodeAddress(321);
    const Case ignored[] = {
        {"other command", baseNotice(WirelessPacket::aspp_v1, 0x0013, 321, 1)},
        {"other node", baseNotice(WirelessPacket::aspp_v1, 0x0012, 322, 1)},
        {"wide address in a narrow framing", baseNotice(WirelessPacket::aspp_v3, 0x0012, 321, 1)},
        {"no delivery flag", noFlag},
        {"not from the base station", otherSender},
    };
    for (const auto& c : ignored)
    {
        // The table is const, so the relabelling below needs a copy. That packet was built with a
        // four-byte address and is then marked aspp_v2, whose address field has two bytes.
        WirelessPacket packet = c.packet;
        if (std::string(c.label) == "wide address in a narrow framing")
            packet.asppVersion(WirelessPacket::aspp_v2);
        EXPECT_FALSE(collector->matchExpected(packet, 0)) << c.label;
    }

    // This address does not fit 16 bits, so it needs the aspp_v3 layout. The first pattern is
    // still registered but waits for node 321, so the notice passes it by and reaches this one.
    WirelessResponsePattern wide(collector, 0x0012, 0x01020304);
    wide.activate();
    EXPECT_TRUE(collector->matchExpected(baseNotice(WirelessPacket::aspp_v3, 0x0012, 0x01020304, 0.25f), 0));
    EXPECT_EQ(wide.timeUntilCompletion(), 250u);
}

} // namespace
