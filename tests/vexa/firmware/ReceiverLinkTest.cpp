/*
 * Tests the receiver protocol from single frames up to the loader commands. The frame tests need
 * no port: they build bytes with buildReceiverFrame and push them through ReceiverFrameReader. The
 * link tests open a ReceiverLink on a pseudo-terminal and play the receiver at its other end.
 * Where a call blocks until it is answered, a second thread reads the sent frame and replies, and
 * is joined before its counters are read.
 */
#include "vexa/firmware/ReceiverLink.h"

#include "support/Eventually.h"
#include "support/LogRecorder.h"
#include "vexa/firmware/ReceiverTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace ReceiverMessage;
using rxtest::le32Bytes;
using vexa::Bytes;

// Joins frames into one stream in the given order, so they can reach the reader or the port in a
// single write.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Gives each test an open link with the pseudo-terminal as its port. The link is declared last
// because it is built with the clock, and so it is also destroyed before the clock and the
// terminal.
class ReceiverLinkTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running on a closed link.
    void SetUp() override { ASSERT_TRUE(link.open(pty.path, 115200)); }

    rxtest::PseudoTerminal pty;
    rxtest::InstantClock clock;
    ReceiverLink link{clock};
};

} // namespace

TEST(ReceiverFrame, VersionPollIsTheKnownEightBytes)
{
    // After the two sync bytes come class, id and a two-byte length, then two checksums. The first
    // is the sum 0x0A + 0x04 = 0x0E; the second adds up the running sums, 0x0A + 3 x 0x0E = 0x34.
    EXPECT_EQ(buildReceiverFrame(monitorClass, monitorVersion, {}),
              (Bytes{0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}));
}

// What the reader hands out from a stream of bytes: frames only, past noise, broken frames and frames
// whose length no receiver sends.
TEST(ReceiverFrame, ReaderSkipsWhatIsNoFrame)
{
    testsupport::LogRecorder log;
    const Bytes good = buildReceiverFrame(0x09, 0x0B, {1, 2, 3, 4, 5});
    Bytes badSum = buildReceiverFrame(0x09, 0x0C, {9});
    badSum.back() ^= 0xFF;
    // A header alone, with its length low byte first: 0x3FF9. With the 8 bytes that frame a
    // payload this makes 16385, one over 2*8192. A reader that waited for the payload would
    // swallow the good frame behind it.
    const Bytes tooLong{0xB5, 0x62, 0x09, 0x0C, 0xF9, 0x3F}; // 16377
    // The largest payload still accepted, to hold the limit from its other side.
    const Bytes longest = buildReceiverFrame(0x09, 0x0C, Bytes(receiverMaxPayload, 0x11));
    struct Case
    {
        const char* name;
        Bytes stream;
        std::vector<uint8_t> ids; // ids of the frames handed out, in order
        // A text that must be in the log; null leaves the log unchecked.
        const char* logged;
    } cases[] = {
        {"garbage before", concat({{0x00, 0xB5, 0x13, 0x62, 0xB5}, good}), {0x0B}, nullptr},
        {"bad checksum", concat({badSum, good}), {0x0B}, "Packet (CLSID 09-0C): CRC-error"},
        {"length over the limit",
         concat({tooLong, good}),
         {0x0B},
         "Corrupt Packet (0x09-0x0C): msg-length 16377 > 2*8192"},
        {"longest length", concat({longest, good}), {0x0C, 0x0B}, nullptr},
        {"two frames", concat({good, good}), {0x0B, 0x0B}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReceiverFrameReader reader;
        reader.append(c.stream.data(), c.stream.size());
        std::vector<uint8_t> ids;
        // One append can complete several frames, so next() is called until it has none left.
        while (std::optional<ReceiverFrame> frame = reader.next())
            ids.push_back(frame->id);
        EXPECT_EQ(ids, c.ids);
        if (c.logged)
        {
            const auto texts = log.texts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), c.logged), texts.end());
        }
    }
}

TEST(ReceiverFrame, AFrameInPiecesComesWhenWhole)
{
    const Bytes frame = buildReceiverFrame(0x0A, 0x04, Bytes(40, 0x30));
    ReceiverFrameReader reader;
    // Stops before the last byte: 47 of the 48 bytes must yield nothing.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
    {
        reader.append(&frame[i], 1);
        ASSERT_FALSE(reader.next()) << i;
    }
    reader.append(&frame.back(), 1);
    const std::optional<ReceiverFrame> whole = reader.next();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->payload, Bytes(40, 0x30));
}

TEST(ReceiverFrame, GenerationFromTheHardwareText)
{
    // Builds the 40-byte version answer: software text in bytes 0 to 29, hardware text in 30 to
    // 39, zeros behind each. Without termination the hardware field is filled with '7' to its last
    // byte.
    const auto answer = [](const std::string& software, const std::string& hardware, bool terminated = true)
    {
        Bytes payload(40, 0);
        std::copy(software.begin(), software.end(), payload.begin());
        std::copy(hardware.begin(), hardware.end(), payload.begin() + 30);
        if (!terminated)
            std::fill(payload.begin() + 30, payload.end(), '7');
        return ReceiverFrame{0x0A, 0x04, payload};
    };
    // The hardware number decides the generation; an unknown one gives 0.
    const std::pair<const char*, int> table[] = {{"00040005", 50}, {"00040006", 51}, {"00040007", 60}, {"00070000", 70},
                                                 {"00080000", 80}, {"00190000", 90}, {"00990000", 0}};
    for (const auto& [hardware, generation] : table)
        EXPECT_EQ(parseReceiverVersion(answer("ROM CORE 3.01", hardware)), generation) << hardware;
    EXPECT_EQ(parseReceiverVersion(answer("ROM", "00080000", false)), 0);
    // Thirty characters leave no room for the closing zero, so the answer is refused although its
    // hardware text is good.
    EXPECT_EQ(parseReceiverVersion(answer(std::string(30, 'x'), "00080000")), 0);
}

TEST_F(ReceiverLinkTest, ReceiveFiltersAndTimesOut)
{
    pty.send(concat({buildReceiverFrame(0x01, 0x07, {1}), buildReceiverFrame(0x09, 0x06, {0x21})}));
    // The class 0x01 frame comes first and must be passed over. An id of -1 accepts any id of the
    // class.
    const std::optional<ReceiverFrame> loader = link.receive(5000, 0x09, -1);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->payload, Bytes{0x21});
    // Time-out 0: one pass over what is there, no wait.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.receive(0, -1, -1));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    pty.send(buildReceiverFrame(0x0A, 0x04, {}));
    // The bytes may take a moment to cross the terminal, so the call that does not wait is
    // repeated until it finds the frame.
    EXPECT_TRUE(testsupport::eventually([&] { return link.receive(0, 0x0A, 0x04).has_value(); }));
}

// sendWithAck: the answer for the sent message decides; acknowledgements of other messages do not.
TEST_F(ReceiverLinkTest, AcknowledgementResults)
{
    struct Case
    {
        const char* name;
        // An attempt beyond the end of this list gets no answer.
        std::vector<Bytes> answers; // per attempt, in order
        // 1 for acknowledged, 0 for refused, -1 when no answer came after the last attempt.
        int result;
        std::size_t attempts;
    } cases[] = {
        {"ack", {buildReceiverFrame(ackClass, ackAck, {0x09, 0x16})}, 1, 1},
        {"nak", {buildReceiverFrame(ackClass, ackNak, {0x09, 0x16})}, 0, 1},
        {"ack of another message, then ack",
         {concat(
             {buildReceiverFrame(ackClass, ackNak, {0x09, 0x07}), buildReceiverFrame(ackClass, ackAck, {0x09, 0x16})})},
         1,
         1},
        {"silence", {}, -1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::size_t seen = 0;
        // sendWithAck blocks until its answer arrives, so the receiver's side has to run beside
        // it.
        std::thread receiver(
            [&]
            {
                while (std::optional<ReceiverFrame> sent = pty.nextFrame(std::chrono::milliseconds(3000)))
                {
                    EXPECT_EQ(sent->id, chipErase);
                    if (seen < c.answers.size())
                        pty.send(c.answers[seen]);
                    if (++seen == c.attempts)
                        break;
                }
            });
        // Silence has to use up the time-out on each attempt, so it gets a short one; the answered
        // cases get a long one, which a slow machine will not reach.
        EXPECT_EQ(link.sendWithAck(loaderClass, chipErase, {}, c.result == -1 ? 200 : 5000), c.result);
        // The thread writes seen, so it must have ended before the count is read.
        receiver.join();
        EXPECT_EQ(seen, c.attempts);
    }
}

TEST_F(ReceiverLinkTest, PollRetriesThreeTimesThenGivesUp)
{
    std::size_t polls = 0;
    std::thread receiver(
        [&]
        {
            // Takes the polls without answering, and leaves after the third or when none comes for
            // 3 seconds.
            while (pty.nextFrame(std::chrono::milliseconds(3000)))
                if (++polls == 3)
                    break;
        });
    EXPECT_FALSE(link.poll(loaderClass, romCrc, {}, 100));
    receiver.join();
    EXPECT_EQ(polls, 3u);
}

TEST_F(ReceiverLinkTest, WritePacketCarriesAddressLengthAndItsPart)
{
    Bytes image(1300);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    const ReceiverPacketState state(image, 72);
    // 1300 bytes make packets of 512, 512 and 276 bytes.
    EXPECT_EQ(state.packetCount, 3u);
    ASSERT_TRUE(link.writePacket(state, 2));
    const std::optional<ReceiverFrame> sent = pty.nextFrame();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, flashWrite);
    // Packets count from 0, so packet 2 starts at 1024 in the image and goes to address 72 + 1024
    // = 1096. Address and length lead the payload, low byte first.
    EXPECT_EQ(Bytes(sent->payload.begin(), sent->payload.begin() + 8), concat({le32Bytes(72 + 1024), le32Bytes(276)}));
    EXPECT_EQ(Bytes(sent->payload.begin() + 8, sent->payload.end()), Bytes(image.begin() + 1024, image.end()));
}

TEST_F(ReceiverLinkTest, CollectRepliesTakesTheLoaderStatus)
{
    const Bytes image(100);
    ReceiverPacketState state(image, 72);
    pty.send(concat({buildReceiverFrame(loaderClass, 0x0B, {1, 2, 3}), buildReceiverFrame(0x0A, 0x04, {}),
                     buildReceiverFrame(loaderClass, 0x0C, {0, 0, 0, 0, 7})}));
    EXPECT_TRUE(link.collectReplies(state, 5000));
    // The status is the fifth byte of the 0x0C reply; the frames sent before it do not set it.
    EXPECT_EQ(state.status, 7);
    // Cleared so that the next call has to wait for a new reply. With none sent, it returns false
    // after its limit.
    state.replied = false;
    EXPECT_FALSE(link.collectReplies(state, 50));
}

// The structure goes back as read, except that an old layout (bytes 32 to 35 empty) is marked 3.
TEST_F(ReceiverLinkTest, FlashInformationLayouts)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        // 0 for a structure that was read, 7 for one too short to use.
        int result;
        // Expected in byte 4 of the structure; not looked at when the read fails.
        uint8_t layout;
    } cases[] = {
        {"72 bytes", Bytes(72, 0x44), 0, 0x44},
        {"68 bytes with empty 32..35",
         []
         {
             Bytes b(68, 0x44);
             std::fill(b.begin() + 32, b.begin() + 36, 0);
             return b;
         }(),
         0, 3},
        {"40 bytes", Bytes(40, 0x44), 7, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::thread receiver(
            [&]
            {
                if (pty.nextFrame())
                    pty.send(buildReceiverFrame(loaderClass, fis, c.payload));
            });
        Bytes structure;
        EXPECT_EQ(link.readFis(structure), c.result);
        receiver.join();
        if (c.result == 0)
        {
            // The 68-byte answer is brought up to the full 72 bytes as well.
            ASSERT_EQ(structure.size(), 72u);
            EXPECT_EQ(structure[4], c.layout);
            // Marking the layout must leave the bytes near it as they came.
            EXPECT_EQ(structure[6], 0x44);
        }
    }
}

// Opening a missing device is reported by the return value, and the link stays closed.
TEST(ReceiverLink, OpenFailsForAMissingPort)
{
    testsupport::LogRecorder log;
    ReceiverLink link;
    EXPECT_FALSE(link.open("/dev/no-such-receiver-port", 115200));
    EXPECT_FALSE(link.isOpen());
}
