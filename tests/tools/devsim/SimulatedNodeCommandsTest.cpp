// The simulated base station's node side: node commands passed on and answered in the framing they came
// in, refusals, silence of unknown, sleeping and restarting nodes, batch and page reads, the base station's
// notice with the answer after it, the protocol test and the node options of the command line.
#include "tools/devsim/BaseStationSimulator.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/WirelessFraming.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>

using namespace devsim;

namespace
{

// High byte first, the order of the multi-byte fields in these commands and answers: 12 becomes
// 0x00 0x0C.
Bytes word(std::uint16_t value)
{
    return Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Joins the parts in the order given, so a payload can be written as its fields: a read of word 12
// is cat({word(0x0007), word(12)}).
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Puts the mode and the port option in front, so a test names just the options it is about. A bad
// option leaves here as the parser's std::invalid_argument, which the tests of refused options
// rely on.
BaseStationOptions optionsOf(std::vector<std::string> args)
{
    args.insert(args.begin(), {"basestation", "--pty"});
    return parseOptions(args).baseStation;
}

// A received frame taken apart again (the computer's view).
struct Frame
{
    Framing framing;
    std::uint8_t flags; // canonical
    std::uint8_t type;
    std::uint32_t address;
    Bytes payload;
    // Both signal strengths are held as signed values whatever the framing, so a test can compare
    // them with the numbers given to --rssi.
    std::int16_t nodeRssi;
    std::int16_t baseRssi;
};

// Tells the framings apart by the first byte: 0xAA is the first, anything else is read as the
// third. A test that expects a certain framing therefore has to compare the framing field as well.
Frame parse(const Bytes& r)
{
    if (r.at(0) == 0xAA)
    {
        const std::size_t n = r[5];
        // The first framing carries the flags inverted in the low four bits: 0x07 on the wire
        // gives ~0x07 & 0x0F = 0x08. Undoing that here lets both framings be compared with the
        // same flag values. The address has 16 bits, and the signal strengths are signed bytes, so
        // 0xD8 is -40.
        return {Framing::first,
                static_cast<std::uint8_t>(~r[1] & 0x0F),
                r[2],
                static_cast<std::uint32_t>((r[3] << 8) | r[4]),
                Bytes(r.begin() + 6, r.begin() + 6 + n),
                static_cast<std::int8_t>(r[6 + n]),
                static_cast<std::int8_t>(r[7 + n])};
    }
    // The third framing has a 32-bit address and a 16-bit length, which moves the payload from
    // byte 6 to byte 9. Its signal strengths are sent with 205 added, so 165 reads as -40 and 155
    // as -50.
    const std::size_t n = (r[7] << 8) | r[8];
    return {Framing::third,
            r[1],
            r[2],
            static_cast<std::uint32_t>((r[3] << 24) | (r[4] << 16) | (r[5] << 8) | r[6]),
            Bytes(r.begin() + 9, r.begin() + 9 + n),
            static_cast<std::int16_t>(r[9 + n] - 205),
            static_cast<std::int16_t>(r[10 + n] - 205)};
}

// Encodes the command as the computer would send it and returns what the simulator answers at
// once. An answer that is put off is not in the result; it has to be fetched with due(). Tests
// about time pass their own instant, so that they do not depend on how fast they run.
std::vector<Bytes> nodeCommand(BaseStationSimulator& simulator, Framing framing, std::uint32_t node,
                               const Bytes& payload, Clock::time_point at = Clock::now())
{
    WirelessFrame command;
    command.framing = framing;
    command.flags = framing == Framing::first ? 0x0A : 0x04;
    command.type = 0x00;
    command.address = node;
    command.payload = payload;
    const Bytes bytes = encodeCommand(command);
    return simulator.receive(bytes.data(), bytes.size(), at);
}

// For commands that have no frame around them, such as the page read that starts with 0x05 and the
// sleep that starts with 0x32; encodeCommand is not involved.
std::vector<Bytes> raw(BaseStationSimulator& simulator, const Bytes& bytes, Clock::time_point at = Clock::now())
{
    return simulator.receive(bytes.data(), bytes.size(), at);
}

TEST(SimulatedNodeCommands, AnswersInTheFramingOfTheCommand)
{
    // Word 12 is set so that the reads have a known value to find, and the two signal strengths
    // differ so that swapping them would show.
    BaseStationSimulator simulator(optionsOf({"--node", "100", "--rssi", "-40,-50", "--node-eeprom", "100:12=0x0102"}),
                                   Clock::now());
    struct Case
    {
        const char* name;
        Framing framing;
        Bytes payload;
        std::uint8_t flags;
        std::uint8_t type;
        Bytes answer;
    };
    // The cases share one simulator and run in this order. The last write to word 70 stores 6 over
    // the 5 of the legacy write, so the read back must give 6; moving a case changes what the
    // later ones see. Word 14 was never set and reads as 0xFFFF.
    const Case cases[] = {
        {"ping, first framing", Framing::first, word(0x0002), 0x08, 0x02, word(0x0000)},
        {"ping, third framing", Framing::third, word(0x0002), 0x08, 0x22, word(0x0002)},
        {"legacy read", Framing::first, cat({word(0x0003), word(12)}), 0x0F, 0x00, word(0x0102)},
        {"framed read, first", Framing::first, cat({word(0x0007), word(12)}), 0x08, 0x00,
         cat({word(0x0007), word(12), word(0x0102)})},
        {"framed read, third", Framing::third, cat({word(0x0007), word(14)}), 0x08, 0x22,
         cat({word(0x0007), word(14), word(0xFFFF)})},
        {"legacy write", Framing::first, cat({word(0x0004), word(70), word(5)}), 0x0F, 0x00, word(0x0004)},
        {"framed write", Framing::third, cat({word(0x0008), word(70), word(6)}), 0x08, 0x22,
         cat({word(0x0008), word(70), word(6)})},
        {"read back", Framing::first, cat({word(0x0007), word(70)}), 0x08, 0x00,
         cat({word(0x0007), word(70), word(6)})},
        {"node address word", Framing::third, cat({word(0x0007), word(50)}), 0x08, 0x22,
         cat({word(0x0007), word(50), word(100)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> replies = nodeCommand(simulator, c.framing, 100, c.payload);
        // Stops the test here when there is no reply, since the next line takes the first one.
        ASSERT_EQ(replies.size(), 1u);
        const Frame frame = parse(replies[0]);
        EXPECT_EQ(frame.framing, c.framing);
        EXPECT_EQ(frame.flags, c.flags);
        EXPECT_EQ(frame.type, c.type);
        EXPECT_EQ(frame.address, 100u);
        EXPECT_EQ(frame.payload, c.answer);
        EXPECT_EQ(frame.nodeRssi, -40);
        EXPECT_EQ(frame.baseRssi, -50);
    }
    // Wrong lengths and unknown commands go unanswered, as do nodes nobody declared.
    EXPECT_TRUE(nodeCommand(simulator, Framing::first, 100, cat({word(0x0007), word(12), Bytes{0}})).empty());
    EXPECT_TRUE(nodeCommand(simulator, Framing::first, 100, word(0x0099)).empty());
    EXPECT_TRUE(nodeCommand(simulator, Framing::first, 101, word(0x0002)).empty());
}

TEST(SimulatedNodeCommands, RefusedWordsAndOldFirmware)
{
    BaseStationSimulator simulator(optionsOf({"--node", "100", "--node-eeprom-error", "100:12=3", "--node", "200",
                                              "--node-firmware", "200=9.20.0"}),
                                   Clock::now());
    // A refused read comes back as type 0x02 with the command repeated and the error code behind
    // it, here the 3 given on the command line. The at(0) turns a missing answer into an
    // exception, which fails the test.
    auto reply = parse(nodeCommand(simulator, Framing::first, 100, cat({word(0x0007), word(12)})).at(0));
    EXPECT_EQ(reply.type, 0x02);
    EXPECT_EQ(reply.payload, cat({word(0x0007), word(12), Bytes{3}}));
    // A refused write repeats the value as well, so the error code comes after three words and not
    // after two.
    reply = parse(nodeCommand(simulator, Framing::third, 100, cat({word(0x0008), word(12), word(1)})).at(0));
    EXPECT_EQ(reply.type, 0x02);
    EXPECT_EQ(reply.payload, cat({word(0x0008), word(12), word(1), Bytes{3}}));
    // The legacy forms have no refusal.
    EXPECT_TRUE(nodeCommand(simulator, Framing::first, 100, cat({word(0x0003), word(12)})).empty());

    // Firmware words of node 200 (below 10: major and minor in word 108), and no extended EEPROM.
    reply = parse(nodeCommand(simulator, Framing::first, 200, cat({word(0x0007), word(108)})).at(0));
    // Major and minor share the word, one byte each: 9 is 0x09 and 20 is 0x14, together 0x0914.
    EXPECT_EQ(reply.payload, cat({word(0x0007), word(108), word(0x0914)}));
    reply = parse(nodeCommand(simulator, Framing::first, 200, cat({word(0x0007), word(1024)})).at(0));
    // A word the node does not have is refused with code 1, although no --node-eeprom-error was
    // given for it.
    EXPECT_EQ(reply.payload, cat({word(0x0007), word(1024), Bytes{1}}));
    // From 10 on the minor spans the low byte of 108 and word 110: 10.33392 is 0x0A00, 0x8270.
    reply = parse(nodeCommand(simulator, Framing::first, 100, cat({word(0x0007), word(108)})).at(0));
    EXPECT_EQ(reply.payload, cat({word(0x0007), word(108), word(0x0A00)}));
    reply = parse(nodeCommand(simulator, Framing::first, 100, cat({word(0x0007), word(110)})).at(0));
    EXPECT_EQ(reply.payload, cat({word(0x0007), word(110), word(33392)}));
    // The same word that node 200 refuses is answered normally by node 100, so the refusal comes
    // from the older firmware and not from the address.
    reply = parse(nodeCommand(simulator, Framing::first, 100, cat({word(0x0007), word(1024)})).at(0));
    EXPECT_EQ(reply.type, 0x00);
}

TEST(SimulatedNodeCommands, TheProtocolWordFollowsTheFirmwareThatPolls)
{
    // Word 124 names protocol 1.9, the first with the poll command, from the firmware that polls on; a word
    // given on the command line wins.
    struct Case
    {
        const char* firmware;
        std::vector<std::string> more;
        std::uint16_t word;
    };
    // 12.44848 and 12.44849 lie on either side of the limit. 13.0.0 shows that the major number is
    // compared first: its minor number 0 is far below 44849, yet it polls.
    const Case cases[] = {{"10.33392.0", {}, 0xFFFF},
                          {"12.44848.0", {}, 0xFFFF},
                          {"12.44849.0", {}, 0x0109},
                          {"13.0.0", {}, 0x0109},
                          {"12.45139.0", {"--node-eeprom", "100:124=0x0300"}, 0x0300}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firmware);
        std::vector<std::string> args{"--node", "100", "--node-firmware", std::string("100=") + c.firmware};
        // The extra options go behind the firmware of the same node, and the word given there
        // replaces the one the firmware implies: 12.45139 alone would name 0x0109, but 0x0300 is
        // expected.
        args.insert(args.end(), c.more.begin(), c.more.end());
        BaseStationSimulator simulator(optionsOf(args), Clock::now());
        const Frame reply = parse(nodeCommand(simulator, Framing::first, 100, cat({word(0x0007), word(124)})).at(0));
        EXPECT_EQ(reply.payload, cat({word(0x0007), word(124), word(c.word)}));
    }
}

TEST(SimulatedNodeCommands, BatchAndPageReads)
{
    BaseStationSimulator simulator(
        optionsOf({"--node", "100", "--batch-words", "3", "--node-eeprom", "100:300=7", "--node-eeprom", "100:302=8",
                   "--node-eeprom-error", "100:304=1", "--node-eeprom", "100:264=0x1234"}),
        Clock::now());
    // Three pairs from 300 on, leaving out the refused 304.
    auto reply = parse(nodeCommand(simulator, Framing::third, 100, cat({word(0x000A), word(300)})).at(0));
    EXPECT_EQ(reply.type, 0x22);
    // The answer lists address and value in pairs. The refused 304 does not use up one of the
    // three places, so the third pair is 306, which was never set and holds 0xFFFF.
    EXPECT_EQ(reply.payload, cat({word(0x000A), word(300), word(7), word(302), word(8), word(306), word(0xFFFF)}));

    // Page 1: 0x05, 264 bytes of words from 264 on, then their sum.
    const std::vector<Bytes> page = raw(simulator, {0x05, 0x00, 0x64, 0x00, 0x01});
    ASSERT_EQ(page.size(), 1u);
    // 1 command byte, 264 data bytes and 2 bytes of sum.
    ASSERT_EQ(page[0].size(), 267u);
    EXPECT_EQ(page[0][0], 0x05);
    EXPECT_EQ(Bytes(page[0].begin() + 1, page[0].begin() + 5), cat({word(0x1234), word(0xFFFF)}));
    // Adds the data bytes one at a time without the leading 0x05, modulo 65536. The wrap matters
    // on a nearly blank page: 264 bytes of 0xFF would give 67320, more than 16 bits hold.
    std::uint16_t sum = 0;
    for (std::size_t i = 1; i < 265; ++i)
        sum = static_cast<std::uint16_t>(sum + page[0][i]);
    EXPECT_EQ(Bytes(page[0].end() - 2, page[0].end()), word(sum));
    EXPECT_TRUE(raw(simulator, {0x05, 0x00, 0x65, 0x00, 0x00}).empty()); // no node 101

    // With no words allowed in a batch the node still answers, but with the command word alone: no
    // start address and no pairs.
    BaseStationSimulator empty(optionsOf({"--node", "100", "--batch-words", "0"}), Clock::now());
    reply = parse(nodeCommand(empty, Framing::third, 100, cat({word(0x000A), word(0)})).at(0));
    EXPECT_EQ(reply.payload, word(0x000A));
}

TEST(SimulatedNodeCommands, SleepingAndRestartingNodesAreSilent)
{
    // Each step below is given its time relative to this instant, so the restart can be checked to
    // the millisecond without waiting.
    const Clock::time_point start = Clock::now();
    BaseStationSimulator simulator(optionsOf({"--node", "100", "--node", "101", "--node", "102:ldc:rate=104", "--node",
                                              "103", "--restart-ms", "300"}),
                                   start);
    const Bytes ping = word(0x0002);

    // Framed sleep: answered, then silent; raw sleep: silent at once.
    auto reply = parse(nodeCommand(simulator, Framing::third, 100, word(0x0032), start).at(0));
    EXPECT_EQ(reply.payload, word(0x0032));
    EXPECT_TRUE(nodeCommand(simulator, Framing::third, 100, ping, start).empty());
    // The raw form names node 0x0065 = 101 and gets no answer, so the only proof that it worked is
    // the silence after the ping that follows.
    EXPECT_TRUE(raw(simulator, {0x32, 0x00, 0x65}, start).empty());
    EXPECT_TRUE(nodeCommand(simulator, Framing::first, 101, ping, start).empty());

    // A reset is acknowledged with exactly flag0; the node is silent and sends no data for the restart time.
    EXPECT_FALSE(simulator.due(start + std::chrono::milliseconds(100)).empty());
    reply = parse(nodeCommand(simulator, Framing::third, 102, cat({word(0x0031), Bytes{2}}),
                              start + std::chrono::milliseconds(100))
                      .at(0));
    EXPECT_EQ(reply.flags, 0x08);
    // The reset came at 100 ms and the restart takes 300, so the node is silent up to 399 ms and
    // answers again at exactly 400.
    const auto during = start + std::chrono::milliseconds(399);
    EXPECT_TRUE(nodeCommand(simulator, Framing::third, 102, ping, during).empty());
    EXPECT_TRUE(simulator.due(during).empty());
    const auto after = start + std::chrono::milliseconds(400);
    EXPECT_EQ(nodeCommand(simulator, Framing::third, 102, ping, after).size(), 1u);
    // Sampling resumes by itself after the restart; nobody sends the node a start command.
    EXPECT_FALSE(simulator.due(after + std::chrono::milliseconds(10)).empty());

    // 1 or 2 written to Cycle Power restarts the node after the acknowledgement.
    EXPECT_EQ(nodeCommand(simulator, Framing::first, 103, cat({word(0x0008), word(250), word(1)}), after).size(), 1u);
    EXPECT_TRUE(nodeCommand(simulator, Framing::first, 103, ping, after).empty());
}

TEST(SimulatedNodeCommands, TheBaseStationAnnouncesNodeCommandsWhenAsked)
{
    const Clock::time_point start = Clock::now();
    BaseStationSimulator simulator(optionsOf({"--node", "100", "--base-received", "3000"}), start);
    // The command yields the notice alone at first; the node's own answer is held back until its
    // time comes.
    const std::vector<Bytes> now = nodeCommand(simulator, Framing::third, 100, word(0x0002), start);
    ASSERT_EQ(now.size(), 1u);
    const Frame notice = parse(now[0]);
    EXPECT_EQ(notice.type, 0x34);
    // The notice carries an address of its own and not that of node 100, which appears in the
    // payload instead.
    EXPECT_EQ(notice.address, 0x1234u);
    ASSERT_EQ(notice.payload.size(), 11u);
    EXPECT_EQ(Bytes(notice.payload.begin(), notice.payload.begin() + 2), word(0x0002));
    // Puts the announced time together again from its four bytes, high byte first, to read them as
    // a float: 0x40400000 is 3.0, the 3000 ms of the option in seconds.
    const std::uint32_t seconds =
        (notice.payload[3] << 24) | (notice.payload[4] << 16) | (notice.payload[5] << 8) | notice.payload[6];
    EXPECT_EQ(std::bit_cast<float>(seconds), 3.0f);
    // The last four bytes are the node's address as two words, the high one first. With the
    // command word, one byte and the time this makes 2 + 1 + 4 + 4 = 11 bytes.
    EXPECT_EQ(Bytes(notice.payload.begin() + 7, notice.payload.end()), cat({word(0), word(100)}));

    // The node's answer follows 3 s later.
    EXPECT_EQ(simulator.nextDue(), start + std::chrono::milliseconds(3000));
    // One millisecond early there must be nothing; due() hands the answer out at exactly the
    // announced time.
    EXPECT_TRUE(simulator.due(start + std::chrono::milliseconds(2999)).empty());
    const std::vector<Bytes> later = simulator.due(start + std::chrono::milliseconds(3000));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(parse(later[0]).type, 0x22);

    // Asked to, the node answers before the announced time is out, the notice unchanged.
    BaseStationSimulator early(optionsOf({"--node", "100", "--base-received", "3000,2000"}), start);
    // Compares the whole notice with the one from the first simulator, so the earlier answer time
    // of 2000 ms must not show in it: it still announces 3 s.
    EXPECT_EQ(nodeCommand(early, Framing::third, 100, word(0x0002), start), now);
    EXPECT_EQ(early.nextDue(), start + std::chrono::milliseconds(2000));

    // An unknown node gets the notice and nothing after it; the first framing's notice has 16-bit addresses.
    const std::vector<Bytes> unknown = nodeCommand(simulator, Framing::first, 7, word(0x0002), start);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(parse(unknown[0]).payload.size(), 9u);
    // The answer to the earlier ping was already taken by due() above. A remaining due time could
    // therefore only belong to the unknown node, which must not answer.
    EXPECT_FALSE(simulator.nextDue().has_value());
}

TEST(SimulatedNodeCommands, TheBaseStationTestsANodesProtocol)
{
    BaseStationSimulator simulator(optionsOf({"--node", "100"}), Clock::now());
    // Sends the test command to the base station and returns its first reply taken apart. The node
    // to be tested stands in the payload, while the frame is addressed to the base station.
    const auto test = [&](Framing framing, std::uint32_t node)
    {
        WirelessFrame command;
        command.framing = framing;
        command.flags = flag3;
        command.type = 0x30;
        command.address = baseStationAddress;
        command.payload = word(0x0013);
        // The node's address has the width of the framing: two words in the third, high word
        // first, and one in the first. The word 1 follows in both.
        if (framing == Framing::third)
            command.payload = cat({command.payload, word(static_cast<std::uint16_t>(node >> 16)),
                                   word(static_cast<std::uint16_t>(node))});
        else
            command.payload = cat({command.payload, word(static_cast<std::uint16_t>(node))});
        command.payload = cat({command.payload, word(1)});
        const Bytes bytes = encodeCommand(command);
        return parse(simulator.receive(bytes.data(), bytes.size(), Clock::now()).at(0));
    };
    // Type 0x31 reports a node that was reached and 0x32 one that was not; node 101 is not
    // declared, so it stands for the second case.
    EXPECT_EQ(test(Framing::first, 100).type, 0x31);
    EXPECT_EQ(test(Framing::third, 100).payload.size(), 8u);
    const Frame absent = test(Framing::third, 101);
    EXPECT_EQ(absent.type, 0x32);
    EXPECT_EQ(absent.payload.size(), 9u);
    EXPECT_EQ(test(Framing::first, 101).payload.size(), 6u);
}

// A node of one protocol hears the base station only while both words 1024 name the same protocol (1 and 2
// the second, anything else the first); other nodes hear it on either. Below node firmware 11 the word names
// no protocol: such a node speaks the first whatever its word says.
TEST(SimulatedNodeCommands, ANodeOfOneProtocolHearsOnlyThatProtocol)
{
    // Node 102 is given no protocol and hears both. Node 103 is set to the second, but keeps the
    // default firmware, which is below 11, so it must behave like node 100.
    BaseStationSimulator simulator(optionsOf({"--node", "100", "--node", "101", "--node", "102", "--node", "103",
                                              "--node-protocol", "100=0", "--node-protocol", "101=1",
                                              "--node-firmware", "101=11.0.0", "--node-protocol", "103=1"}),
                                   Clock::now());
    // Writes the base station's own word 1024 and checks that it was acknowledged. The ASSERT
    // needs a function without a return value and leaves just this lambda when it fails, not the
    // test around it.
    const auto setBase = [&](std::uint16_t value)
    {
        WirelessFrame command;
        command.framing = Framing::first;
        command.flags = flag3;
        command.type = 0x30;
        command.address = baseStationAddress;
        command.payload = cat({word(0x0078), word(1024), word(value)});
        const Bytes bytes = encodeCommand(command);
        ASSERT_EQ(simulator.receive(bytes.data(), bytes.size(), Clock::now()).size(), 1u);
    };
    // A ping is enough to tell: a node that hears the base station answers it, and one on the
    // other protocol leaves the list empty.
    const auto heard = [&](std::uint32_t node)
    { return !nodeCommand(simulator, Framing::first, node, word(0x0002)).empty(); };
    struct Case
    {
        std::uint16_t base; // the base station's word 1024
        bool first;         // node 100, first protocol
        bool second;        // node 101, second protocol
    };
    // The last case leaves the base station's word at 2, the second protocol. The steps after the
    // loop build on that, because node 101 could not hear their write otherwise.
    for (const Case c : {Case{0xFFFF, true, false}, Case{1, false, true}, Case{0, true, false}, Case{2, false, true}})
    {
        SCOPED_TRACE(c.base);
        setBase(c.base);
        EXPECT_EQ(heard(100), c.first);
        EXPECT_EQ(heard(101), c.second);
        EXPECT_TRUE(heard(102));
        EXPECT_EQ(heard(103), c.first);
    }
    // The node's word follows a write: it then speaks the protocol written.
    EXPECT_FALSE(nodeCommand(simulator, Framing::first, 101, cat({word(0x0008), word(1024), word(0)})).empty());
    // The write itself was still answered, but node 101 now speaks the first protocol while the
    // base station is on the second. It is heard again once the base station changes as well.
    EXPECT_FALSE(heard(101));
    setBase(0);
    EXPECT_TRUE(heard(101));
    // The option takes 0 or 1 here and refuses 2, although the word itself may hold 2 for the
    // second protocol.
    EXPECT_THROW(optionsOf({"--node-protocol", "100=2"}), std::invalid_argument);

    // Below base station firmware 5 its word names no protocol either: it speaks the first.
    BaseStationSimulator older(optionsOf({"--firmware", "4.39166.0", "--eeprom", "1024=1", "--node", "100",
                                          "--node-protocol", "100=0", "--node", "101", "--node-firmware",
                                          "101=11.0.0", "--node-protocol", "101=1"}),
                               Clock::now());
    // The base station's word is 1, which would name the second protocol from firmware 5 on. Here
    // node 100 on the first is heard and node 101 on the second is not.
    EXPECT_FALSE(nodeCommand(older, Framing::first, 100, word(0x0002)).empty());
    EXPECT_TRUE(nodeCommand(older, Framing::first, 101, word(0x0002)).empty());
}

TEST(SimulatedNodeCommands, NodeOptionsOfTheCommandLine)
{
    const BaseStationOptions options =
        optionsOf({"--node", "100", "--node", "101:rssi=70", "--node", "102:ldc", "--node-firmware", "100=9.20.0",
                   "--node-eeprom", "100:40=0x10", "--node-eeprom-error", "101:12=3", "--rssi", "-41,-51",
                   "--base-received", "250", "--batch-words", "5"});
    ASSERT_EQ(options.nodes.size(), 3u);
    // Declaring a node, or giving it a signal strength, does not make it send; of the three, the
    // one with a sampling mode does.
    EXPECT_FALSE(options.nodes[0].samples);
    EXPECT_FALSE(options.nodes[1].samples);
    EXPECT_TRUE(options.nodes[2].samples);
    EXPECT_EQ(options.nodeEeproms.at(100).firmware.major, 9u);
    EXPECT_EQ(options.nodeEeproms.at(100).eeprom.at(40), 0x10);
    EXPECT_EQ(options.nodeEeproms.at(101).eepromErrors.at(12), 3);
    EXPECT_EQ(options.base.nodeRssi, -41);
    EXPECT_EQ(options.base.rssi, -51);
    EXPECT_EQ(options.base.baseReceivedMs, 250u);
    // A single number sets the announced time and leaves the answer time unset, which is not the
    // same as an answer after 0 ms.
    EXPECT_FALSE(options.base.baseAnswerMs);
    EXPECT_EQ(options.base.batchWords, 5);
    const BaseStationOptions early = optionsOf({"--base-received", "3000,2000"});
    EXPECT_EQ(early.base.baseReceivedMs, 3000u);
    EXPECT_EQ(early.base.baseAnswerMs, 2000u);

    // One mistake per entry: no version, an odd address, no address, a code above one byte, one
    // signal strength of two, a strength that is no number, a negative count, and an answer 1 ms
    // after the announced time.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--node-firmware", "100"},
                                               {"--node-eeprom", "100:41=1"},
                                               {"--node-eeprom", "100=40"},
                                               {"--node-eeprom-error", "100:12=256"},
                                               {"--rssi", "-40"},
                                               {"--rssi", "x,-50"},
                                               {"--batch-words", "-1"},
                                               {"--base-received", "3000,3001"}})
        EXPECT_THROW(optionsOf(bad), std::invalid_argument) << bad[0] << " " << bad[1];
    // Node options for a node nobody declared.
    EXPECT_THROW(BaseStationSimulator(optionsOf({"--node-eeprom", "5:40=1"}), Clock::now()), std::invalid_argument);
}

} // namespace
