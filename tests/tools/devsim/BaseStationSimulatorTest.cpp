// The base-station simulator's own pieces: its framing against fixed bytes, its command reader, its
// node models and its command line.
#include "tools/devsim/BaseStationSimulator.h"
#include "support/TempFolder.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/WirelessFraming.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

using namespace devsim;

namespace
{

// Written out byte by byte, so the encoder and the simulator are both held to fixed bytes and not
// to each other. The sixth byte is the payload length, 2. The last two are the sum of all bytes
// after 0xAA: 0E+30+12+34+02+00+01 = 0x0087.
const Bytes firstFramingPing{0xAA, 0x0E, 0x30, 0x12, 0x34, 0x02, 0x00, 0x01, 0x00, 0x87};

// The base of the framed commands in these tests: callers keep the flags, type and address and
// replace the payload, whose first two bytes name the command. Payload 00 01 is the ping.
WirelessFrame pingCommand(Framing framing)
{
    WirelessFrame frame;
    frame.framing = framing;
    frame.flags = flag3;
    frame.type = 0x30;
    frame.address = baseStationAddress;
    frame.payload = {0x00, 0x01};
    return frame;
}

// Returns one element per answer, and an empty list for silence. Tests that check timing must pass
// their own `at`: the default reads the real clock on each call, which would not fit the made-up
// times given to due().
std::vector<Bytes> send(BaseStationSimulator& simulator, const Bytes& bytes, Clock::time_point at = Clock::now())
{
    return simulator.receive(bytes.data(), bytes.size(), at);
}

// High byte first, as the payloads carry their numbers: word(1024) gives 04 00.
Bytes word(std::uint16_t value)
{
    return Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A framed command to the base station; the reply's type and payload when there is exactly one reply.
struct Reply
{
    std::uint8_t type = 0;
    // Without the header before it or the signal bytes and checksum after it.
    Bytes payload;
};

// Sends through pingCommand(), encodeCommand() and send(), then cuts the reply apart by hand, so
// the simulator's output is not read by its own decoder. An empty result means no reply or more
// than one; a test that must tell these apart calls send() and counts.
std::optional<Reply> framed(BaseStationSimulator& simulator, Framing framing, const Bytes& payload,
                            Clock::time_point at = Clock::now())
{
    WirelessFrame command = pingCommand(framing);
    command.payload = payload;
    const std::vector<Bytes> replies = send(simulator, encodeCommand(command), at);
    if (replies.size() != 1)
        return std::nullopt;
    const Bytes& r = replies[0];
    // This framing has a two-byte address, then a one-byte length at 5 and the payload from 6. In
    // AA 07 31 12 34 02 00 01 ... the type is 0x31 and the payload 00 01.
    if (r[0] == 0xAA)
        return Reply{r[2], Bytes(r.begin() + 6, r.begin() + 6 + r[5])};
    // The address takes four bytes in the longer header, which moves the payload to 9 and leaves
    // room for a two-byte length, high byte first, at 7 and 8.
    return Reply{r[2], Bytes(r.begin() + 9, r.begin() + 9 + ((r[7] << 8) | r[8]))};
}

// Goes through the real command-line parser, so a test's arguments meet the same checks as a
// user's, and a bad one throws from here. The two words put in front are the subcommand and a port
// choice, which the callers then need not repeat.
BaseStationOptions optionsOf(std::vector<std::string> args)
{
    args.insert(args.begin(), {"basestation", "--pty"});
    return parseOptions(args).baseStation;
}

TEST(WirelessSimFraming, CommandFramesAndChecksums)
{
    EXPECT_EQ(encodeCommand(pingCommand(Framing::first)), firstFramingPing);
    const Bytes third = encodeCommand(pingCommand(Framing::third));
    ASSERT_EQ(third.size(), 17u);
    // The four bytes left out of the comparison, 13 to 16, are the checksum. The function behind
    // it is checked on its own below, against the standard CRC-32 check value for the text
    // 123456789.
    EXPECT_EQ(Bytes(third.begin(), third.begin() + 13),
              (Bytes{0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34, 0x00, 0x02, 0x00, 0x01, 0x7F, 0x7F}));
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32(check.data(), check.size()), 0xCBF43926u);

    WirelessFrame reply = pingCommand(Framing::second);
    reply.flags = flag0;
    reply.type = 0x31;
    // The two ends of the range, 0 and -205, are used because they must still fit one byte each.
    // An offset of 205 does that: 0 becomes 205, which is 0xCD, and -205 becomes 0.
    reply.nodeRssi = 0;
    reply.baseRssi = -205;
    const Bytes second = encodeToComputer(reply);
    // Nine header bytes, two of payload, the two signal bytes at 11 and 12, and a two-byte
    // checksum.
    ASSERT_EQ(second.size(), 15u);
    EXPECT_EQ(second[11], 0xCD);
    EXPECT_EQ(second[12], 0x00);
}

// One stream holds a stray byte, a damaged frame, a good frame, a legacy byte and the start of
// another frame. The reader must find its place again after the damage without losing the good
// frame right behind it, and must keep an unfinished frame until the next feed().
TEST(WirelessSimFraming, CommandReaderTakesFramesAndLegacyBytesAndSkipsTheRest)
{
    CommandReader reader;
    Bytes stream{0x55};
    // A frame of another command with a wrong checksum (no byte of it is a legacy command).
    const Bytes broken{0xAA, 0x0E, 0x30, 0x12, 0x34, 0x02, 0x00, 0x02, 0x00, 0x89};
    stream.insert(stream.end(), broken.begin(), broken.end());
    stream.insert(stream.end(), firstFramingPing.begin(), firstFramingPing.end());
    stream.push_back(0x01);
    const Bytes third = encodeCommand(pingCommand(Framing::third));
    // Five of the 17 bytes: enough to show a frame has begun, but ending before its length field
    // at 7 and 8.
    stream.insert(stream.end(), third.begin(), third.begin() + 5);
    reader.feed(stream.data(), stream.size());

    auto first = reader.next();
    ASSERT_TRUE(first && first->frame);
    EXPECT_EQ(first->frame->framing, Framing::first);
    EXPECT_EQ(first->frame->flags, flag3);
    EXPECT_EQ(first->frame->address, baseStationAddress);
    auto legacy = reader.next();
    // A legacy command comes back without a frame, with its bytes in `raw`; callers tell the two
    // kinds apart by that.
    ASSERT_TRUE(legacy && !legacy->frame);
    EXPECT_EQ(legacy->raw, Bytes{0x01});
    EXPECT_FALSE(reader.next()); // half a third-framing frame waits
    // The stray 0x55 and the ten bytes of the damaged frame, 11 in all. The waiting half frame
    // must not be counted as skipped.
    EXPECT_EQ(reader.skippedBytes(), 1 + broken.size());

    reader.feed(third.data() + 5, third.size() - 5);
    auto last = reader.next();
    ASSERT_TRUE(last && last->frame);
    EXPECT_EQ(last->frame->framing, Framing::third);
    EXPECT_EQ(last->frame->payload, (Bytes{0x00, 0x01}));
}

TEST(BaseStationSimulator, AnswersPingsInTheFramingOfTheCommand)
{
    BaseStationSimulator simulator(BaseStationOptions{}, Clock::now());
    EXPECT_EQ(send(simulator, {0x01}), std::vector<Bytes>{Bytes{0x01}});

    const std::vector<Bytes> first = send(simulator, firstFramingPing);
    ASSERT_EQ(first.size(), 1u);
    // The payload is followed by two signal bytes, C9 C9, which the checksum leaves out:
    // 07+31+12+34+02+00+01 = 0x0081.
    EXPECT_EQ(first[0], (Bytes{0xAA, 0x07, 0x31, 0x12, 0x34, 0x02, 0x00, 0x01, 0xC9, 0xC9, 0x00, 0x81}));

    const std::vector<Bytes> third = send(simulator, encodeCommand(pingCommand(Framing::third)));
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0][0], 0xAC);
    EXPECT_EQ(third[0][1], flag0);
    EXPECT_EQ(third[0][2], 0x31);

    WirelessFrame unknown = pingCommand(Framing::first);
    // A command the simulator does not know gets silence, not an error reply.
    unknown.payload = {0x12, 0x34};
    EXPECT_TRUE(send(simulator, encodeCommand(unknown)).empty());
}

TEST(BaseStationSimulator, NodesStreamPredictableValues)
{
    BaseStationOptions options;
    // Mask 0x5 has bits 0 and 2 set, so channels 1 and 3 are sent. Rate code 107 gives 64 samples
    // a second and 108 gives 32.
    options.nodes.push_back(parseNodeSettings("300:ldc:rate=107:mask=0x5"));
    options.nodes.push_back(parseNodeSettings("301:sync:rate=108:mask=0x3:type=2"));
    // All times are counted from this one moment and handed in, so seconds of streaming are tested
    // without waiting.
    const Clock::time_point start = Clock::now();
    BaseStationSimulator simulator(options, start);

    // One second of data: 64 LDC packets, and 32 synchronised sweeps in packets of four.
    const std::vector<Bytes> packets = simulator.due(start + std::chrono::seconds(1));
    std::size_t ldc = 0;
    std::size_t sync = 0;
    for (const Bytes& packet : packets)
    {
        ASSERT_EQ(packet[0], 0xAA);
        if (packet[2] == 0x04)
        {
            // Payload: 02, mask, rate, type, tick, ch1, ch3.
            const unsigned tick = (packet[10] << 8) | packet[11];
            // The tick counts up by one per packet from 0, so comparing it with the running count
            // finds a lost, repeated or reordered packet. Channel n then holds n x 1000 + tick: at
            // tick 5, channel 1 sends 1005 and channel 3 sends 3005.
            EXPECT_EQ(tick, ldc);
            EXPECT_EQ((packet[12] << 8) | packet[13], 1000 + tick);
            EXPECT_EQ((packet[14] << 8) | packet[15], 3000 + tick);
            ++ldc;
        }
        else if (packet[2] == 0x0A)
        {
            // A length of 46: 14 bytes ahead of the samples, then 4 sweeps x 2 channels x 4 bytes.
            // 32 sweeps a second in fours make the 8 packets counted below.
            EXPECT_EQ(packet[5], 14 + 4 * 8); // four sweeps of two floats
            ++sync;
        }
    }
    EXPECT_EQ(ldc, 64u);
    EXPECT_EQ(sync, 8u);
    EXPECT_TRUE(simulator.nextDue().has_value());

    // A loop that stalls for four seconds sends every packet it owes, late, none left out.
    for (const Bytes& packet : simulator.due(start + std::chrono::seconds(5)))
        if (packet[2] == 0x04)
        {
            // `ldc` goes on from 64, so this also shows that the second call to due() starts where
            // the first one ended.
            EXPECT_EQ(static_cast<unsigned>((packet[10] << 8) | packet[11]), ldc);
            ++ldc;
        }
    EXPECT_EQ(ldc, 5 * 64u);
}

TEST(BaseStationSimulator, AStallHoldsTheAnswersToItsCommandForItsTime)
{
    const Clock::time_point start = Clock::now();
    BaseStationSimulator simulator(optionsOf({"--stall", "0xB2B3:500"}), start);
    // Sends the stalled command and returns what is answered at once, so an empty result means the
    // answer was held back.
    const auto arm = [&](Clock::time_point at)
    {
        WirelessFrame command = pingCommand(Framing::first);
        command.payload = word(0xB2B3);
        return send(simulator, encodeCommand(command), at);
    };
    const auto ms = [](int count) { return std::chrono::milliseconds(count); };
    EXPECT_TRUE(framed(simulator, Framing::first, word(0x0001), start)); // other commands at once
    EXPECT_TRUE(arm(start).empty());
    EXPECT_TRUE(arm(start + ms(100)).empty());
    // The wait runs from the first stalled command. The second one, sent at 100 ms, joins it and
    // does not move the end to 600 ms; both answers come out together at 500.
    EXPECT_EQ(simulator.nextDue(), start + ms(500));
    EXPECT_TRUE(simulator.due(start + ms(499)).empty());
    const std::vector<Bytes> held = simulator.due(start + ms(500));
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0][2], 0x31);
    // Once: later ones are answered at once.
    EXPECT_EQ(arm(start + ms(600)).size(), 1u);

    // In turn: no time given, a command number above 16 bits, and a time that is not a number.
    for (const char* bad : {"0xB2B3", "0x1B2B3:10", "0xB2B3:x"})
        EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--stall", bad}), std::invalid_argument) << bad;
}

TEST(BaseStationSimulator, CommandLine)
{
    const Options options =
        parseOptions({"basestation", "--tcp", "0", "--node", "300", "--node",
                      "70000:sync2:rate=104:mask=0x8001:type=2:rssi=70", "--framing", "mixed", "--frequency", "20"});
    ASSERT_EQ(options.baseStation.nodes.size(), 2u);
    // A bare address takes the defaults: ldc mode and rate code 110.
    EXPECT_EQ(options.baseStation.nodes[0].mode, NodeSettings::Mode::ldc);
    EXPECT_EQ(options.baseStation.nodes[0].sampleRate, 110);
    const NodeSettings& second = options.baseStation.nodes[1];
    EXPECT_EQ(second.address, 70000u);
    EXPECT_EQ(second.mode, NodeSettings::Mode::sync2);
    EXPECT_EQ(second.sampleRate, 104);
    EXPECT_EQ(second.channels, 0x8001);
    EXPECT_EQ(second.dataType, 2);
    // Given as a positive number and stored negative.
    EXPECT_EQ(second.rssi, -70);
    EXPECT_EQ(options.baseStation.dataFramings, (std::vector<Framing>{Framing::first, Framing::second}));
    EXPECT_EQ(options.baseStation.base.frequency, 20);

    // Mask 0x100 is refused because of the ldc mode, whose packet has one byte for the mask; the
    // sync2 node above may use 0x8001. The others are an unknown mode, a rate code out of range,
    // no channels at all, a missing address and an unknown key.
    for (const char* bad : {"300:fast", "300:rate=59", "300:mask=0", "300:ldc:mask=0x100", "x", "300:colour=2"})
        EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--node", bad}), std::invalid_argument) << bad;
    EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--frequency", "27"}), std::invalid_argument);
    EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--framing", "3"}), std::invalid_argument);

    // The parser accepts address 70000, since the longer framings have four address bytes. The
    // refusal comes from the constructor, where the address meets the default first framing, whose
    // two bytes end at 65535.
    BaseStationOptions wide;
    wide.nodes.push_back(parseNodeSettings("70000"));
    EXPECT_THROW(BaseStationSimulator(wide, Clock::now()), std::invalid_argument);
}

TEST(BaseStationSimulator, ReportModesTheirFramingsAndDamagedFrames)
{
    const NodeSettings health = parseNodeSettings("400:shm2:framing=3:bins=5:bad=3");
    EXPECT_EQ(health.mode, NodeSettings::Mode::shm2);
    EXPECT_EQ(health.framing, Framing::third);
    EXPECT_EQ(health.bins, 5u);
    EXPECT_EQ(health.bad, 3u);
    // `conflict` is a bare word, with no value after it.
    EXPECT_TRUE(parseNodeSettings("401:beaconecho:conflict").conflict);
    for (const char* bad : {"300:roller:framing=3", "300:bearing:framing=3", "300:math:bad=1", "300:math:framing=4"})
        EXPECT_THROW(parseNodeSettings(bad), std::invalid_argument) << bad;

    // Declared before the simulator, so it is destroyed after it and the log's folder outlasts its
    // writer.
    testsupport::TempFolder folder;
    BaseStationOptions options;
    options.base.logPath = (folder.path / "log").string();
    options.nodes.push_back(parseNodeSettings("300:roller:rate=110:bad=2"));
    options.nodes.push_back(parseNodeSettings("301:shm2:rate=110:framing=3:bins=5"));
    const Clock::time_point start = Clock::now();
    BaseStationSimulator simulator(options, start);
    // One second at 8 Hz: eight roller frames (every second one damaged, in turn short, long, bad sum) and
    // eight third-framing structural-health frames of 19 + 5 x 4 bytes.
    std::vector<std::size_t> rollerSizes;
    std::size_t health3 = 0;
    for (const Bytes& packet : simulator.due(start + std::chrono::seconds(1)))
    {
        if (packet[0] == 0xAC)
        {
            EXPECT_EQ(packet[2], 0xA0);
            // 19 fixed bytes + 5 bins x 4 = 39.
            EXPECT_EQ((packet[7] << 8) | packet[8], 39);
            ++health3;
        }
        else if (packet[2] == 0xA4)
            rollerSizes.push_back(packet[5]);
    }
    EXPECT_EQ(health3, 8u);
    // Frames 2, 4, 6 and 8 are the damaged ones. The kinds take turns: 4 is one short, 6 one long,
    // the sixth keeps length 5 because just its checksum is wrong, and the eighth is short again.
    EXPECT_EQ(rollerSizes, (std::vector<std::size_t>{5, 4, 5, 6, 5, 5, 5, 4}));
    // The simulator still lives here, so the test also needs each log line to have reached the
    // file by now, not just when the log is closed.
    std::ifstream log(options.base.logPath);
    std::string line;
    std::vector<std::string> damaged;
    // Keeps what follows the first colon and the space after it; the text in front is not
    // compared.
    while (std::getline(log, line))
        damaged.push_back(line.substr(line.find(':') + 2));
    EXPECT_EQ(damaged,
              (std::vector<std::string>{"one byte short", "one byte long", "wrong checksum", "one byte short"}));
}

TEST(BaseStationSimulator, EepromImageFromTheCommandLine)
{
    // A model number is stored in two words, split at 10000: 99900001 becomes 9990 at 46 and 1 at
    // 48. This is the upper part for the named model.
    const std::uint16_t kivo1000 = static_cast<std::uint16_t>(*baseStationModelNumber("kivo_1000") / 10000);
    struct Case
    {
        std::vector<std::string> args;
        // A byte address. Words start at even ones, so 46 and 48 are neighbours, and 91 is refused
        // further down.
        std::uint16_t location;
        std::uint16_t word;
    };
    // A word nothing has set reads 0xFFFF. Three-part firmware versions spread the middle number
    // over the low byte of 108 and all of 110: 65537 is 0x010001, so 4.65537.0 gives 0x0401 and 1.
    // A two-part version puts its second number in that low byte, 20 as 0x14, and leaves 110
    // unset. When a location is given twice, the last value stands.
    const Case cases[] = {
        {{}, 90, 15},
        {{"--frequency", "20"}, 90, 20},
        {{}, 100, 0xFFFF},
        {{"--firmware", "5.39166.0"}, 108, 0x0500},
        {{"--firmware", "5.39166.0"}, 110, 39166},
        {{"--firmware", "4.65537.0"}, 108, 0x0401},
        {{"--firmware", "4.65537.0"}, 110, 1},
        {{"--firmware", "3.20"}, 108, 0x0314},
        {{"--firmware", "3.20"}, 110, 0xFFFF},
        {{"--model", "kivo_1000"}, 46, kivo1000},
        {{"--model", "99900001"}, 46, 9990},
        {{"--model", "99900001"}, 48, 1},
        {{"--eeprom", "108=0x0305"}, 108, 0x0305},
        {{"--eeprom", "1030=7", "--eeprom", "1030=8"}, 1030, 8},
        // The factory image: 5 dBm (its legacy code below firmware 4), USA, the first radio protocol; buttons
        // disabled for every node and analog pairing off where the model has them.
        {{}, 94, 5},
        {{"--firmware", "3.20"}, 94, 0x640B},
        {{}, 280, 0},
        {{}, 1024, 0},
        {{}, 224, 0xFFFF},
        {{"--model", "kivoBase_101_analog"}, 224, 0},
        {{"--model", "kivoBase_101_analog"}, 226, 0},
        {{"--model", "kivoBase_101_analog"}, 228, 0},
        {{"--model", "kivoBase_101_analog"}, 230, 0},
        {{"--model", "kivoBase_101_analog"}, 356, 0},
        {{"--model", "kivoBase_101_analog"}, 262, 0xFFFF},
        {{"--model", "kivoBase_101_analog"}, 128, 0xFFFF},
        // The command line sets any word over it.
        {{"--eeprom", "94=0xFFFF"}, 94, 0xFFFF},
        {{"--model", "kivoBase_101_analog", "--eeprom", "224=1"}, 224, 1},
    };
    for (const Case& c : cases)
    {
        // A new simulator per case, so no setting carries over to the next one.
        BaseStationSimulator simulator(optionsOf(c.args), Clock::now());
        const auto reply = framed(simulator, Framing::first, cat({word(0x0073), word(c.location)}));
        ASSERT_TRUE(reply) << c.location;
        EXPECT_EQ(reply->type, 0x31);
        EXPECT_EQ(reply->payload, cat({word(0x0073), word(c.location), word(c.word)})) << c.location;
    }

    // Mostly values just past their field: 256 for one byte, 16777216 for the 24 bits of a middle
    // number, 65536 for a word, 256 for an error code. The rest are a version of one part, an
    // unknown model, an odd location and a missing value.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--firmware", "3.256.0"},
                                                                                     {"--firmware", "5"},
                                                                                     {"--firmware", "4.16777216.0"},
                                                                                     {"--model", "kivo"},
                                                                                     {"--eeprom", "91=1"},
                                                                                     {"--eeprom", "90"},
                                                                                     {"--eeprom", "90=65536"},
                                                                                     {"--eeprom-error", "90=256"}})
        EXPECT_THROW(optionsOf(bad), std::invalid_argument) << bad[0] << " " << bad[1];
}

TEST(BaseStationSimulator, EepromCommandsInEveryForm)
{
    BaseStationSimulator simulator(optionsOf({"--eeprom-error", "12=3"}), Clock::now());
    // Framed write, then read back in the third framing.
    auto reply = framed(simulator, Framing::first, cat({word(0x0078), word(40), word(0x1234)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, cat({word(0x0078), word(40), word(0x1234)}));
    // Reading in another framing than the write shows that both reach the same stored words.
    reply = framed(simulator, Framing::third, cat({word(0x0073), word(40)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, cat({word(0x0073), word(40), word(0x1234)}));

    // Refused with the configured code, framed; with 0x21 in the legacy forms.
    reply = framed(simulator, Framing::first, cat({word(0x0073), word(12)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, 0x32);
    // A refusal repeats the whole command and adds the error code as one last byte; type 0x32
    // marks it, where success has 0x31.
    EXPECT_EQ(reply->payload, cat({word(0x0073), word(12), Bytes{3}}));
    reply = framed(simulator, Framing::first, cat({word(0x0078), word(12), word(1)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, cat({word(0x0078), word(12), word(1), Bytes{3}}));
    // The legacy read is 73, the location, then the sum of the location's bytes, here 0x000C. Its
    // refusal is a single byte with no room for the configured code 3.
    EXPECT_EQ(send(simulator, {0x73, 0x00, 0x0C, 0x00, 0x0C}), std::vector<Bytes>{Bytes{0x21}});

    // Legacy read and write: value and the sum of its bytes; a bad checksum is refused.
    EXPECT_EQ(send(simulator, {0x73, 0x00, 0x28, 0x00, 0x28}),
              std::vector<Bytes>{(Bytes{0x73, 0x12, 0x34, 0x00, 0x46})});
    // A write's checksum covers location and value: 2A+AB+CD = 0x01A2. The answer's covers the
    // value alone: AB+CD = 0x0178.
    EXPECT_EQ(send(simulator, {0x78, 0x00, 0x2A, 0xAB, 0xCD, 0x01, 0xA2}),
              std::vector<Bytes>{(Bytes{0x78, 0xAB, 0xCD, 0x01, 0x78})});
    EXPECT_EQ(send(simulator, {0x73, 0x00, 0x2A, 0x00, 0x2B}), std::vector<Bytes>{Bytes{0x21}});
    // Reads back the value just written, which also shows that the refused command before it did
    // no harm to the next one.
    EXPECT_EQ(send(simulator, {0x73, 0x00, 0x2A, 0x00, 0x2A}),
              std::vector<Bytes>{(Bytes{0x73, 0xAB, 0xCD, 0x01, 0x78})});

    // Older firmware has no words from 1024 on.
    BaseStationSimulator old(optionsOf({"--firmware", "3.20.0"}), Clock::now());
    reply = framed(old, Framing::first, cat({word(0x0073), word(1024)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, cat({word(0x0073), word(1024), Bytes{1}}));
}

TEST(BaseStationSimulator, LegacyOnlyLeavesFramedCommandsUnanswered)
{
    BaseStationSimulator simulator(optionsOf({"--legacy-only"}), Clock::now());
    EXPECT_FALSE(framed(simulator, Framing::first, word(0x0001)));
    EXPECT_FALSE(framed(simulator, Framing::third, cat({word(0x0073), word(90)})));
    EXPECT_EQ(send(simulator, {0x01}), std::vector<Bytes>{Bytes{0x01}});
    // The legacy beacon command carries a four-byte value and is answered with its two command
    // bytes alone.
    EXPECT_EQ(send(simulator, {0xBE, 0xAC, 0x00, 0x00, 0x00, 0x05}), std::vector<Bytes>{(Bytes{0xBE, 0xAC})});
}

TEST(BaseStationSimulator, BeaconStateAndStatus)
{
    BaseStationSimulator simulator(BaseStationOptions{}, Clock::now());
    const Bytes status = word(0xBEAD);
    auto reply = framed(simulator, Framing::first, status);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->payload.size(), 11u);
    // The byte after the repeated command number is the beacon's state, 0 for off and 1 for on.
    EXPECT_EQ(reply->payload[2], 0);
    reply = framed(simulator, Framing::third, cat({word(0xBEAC), word(0x6000), word(0)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, cat({word(0xBEAC), word(0x6000), word(0)}));
    EXPECT_EQ(framed(simulator, Framing::first, status)->payload[2], 1);
    // The value is 32 bits sent as two words; all ones switches the beacon off, any start time
    // such as 0x60000000 switches it on.
    framed(simulator, Framing::first, cat({word(0xBEAC), word(0xFFFF), word(0xFFFF)}));
    EXPECT_EQ(framed(simulator, Framing::first, status)->payload[2], 0);
}

TEST(BaseStationSimulator, ResetsSilenceTheBaseStationForTheRestartTime)
{
    const Clock::time_point start = Clock::now();
    // Rate code 104 is 512 samples a second, about one every 2 ms, so data is certain to be owed
    // within the 10 ms checked after the restart.
    BaseStationOptions options = optionsOf({"--restart-ms", "300", "--node", "300:ldc:rate=104"});
    BaseStationSimulator simulator(options, start);
    // Switches the beacon on first; without this the check for a beacon that is off after the
    // restart would prove nothing.
    framed(simulator, Framing::first, cat({word(0xBEAC), word(0x6000), word(0)}), start);

    // The reset is acknowledged with exactly flag0, then nothing is answered or relayed.
    const std::vector<Bytes> ack = send(simulator,
                                        encodeCommand(
                                            []
                                            {
                                                WirelessFrame reset = pingCommand(Framing::third);
                                                reset.payload = {0x00, 0x30, 0x01};
                                                return reset;
                                            }()),
                                        start);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0][1], flag0);
    // 299 and 300 ms sit on either side of the set restart time, so an end that is off by one
    // millisecond fails.
    const auto during = start + std::chrono::milliseconds(299);
    EXPECT_TRUE(send(simulator, firstFramingPing, during).empty());
    EXPECT_TRUE(simulator.due(during).empty());
    const auto after = start + std::chrono::milliseconds(300);
    EXPECT_EQ(send(simulator, firstFramingPing, after).size(), 1u);
    EXPECT_FALSE(simulator.due(after + std::chrono::milliseconds(10)).empty());
    // Restarted with the beacon off.
    EXPECT_EQ(framed(simulator, Framing::first, word(0xBEAD), after)->payload[2], 0);

    // A radio reset (kind 2) is silent for 50 ms only, well within the computer's wait after one.
    const auto radio = after + std::chrono::seconds(1);
    WirelessFrame radioReset = pingCommand(Framing::third);
    radioReset.payload = {0x00, 0x30, 0x02};
    ASSERT_EQ(send(simulator, encodeCommand(radioReset), radio).size(), 1u);
    EXPECT_TRUE(send(simulator, firstFramingPing, radio + std::chrono::milliseconds(49)).empty());
    EXPECT_EQ(send(simulator, firstFramingPing, radio + std::chrono::milliseconds(50)).size(), 1u);

    // 1 or 2 written to Cycle Power restarts it too, after the acknowledgement; other words do not.
    auto later = radio + std::chrono::seconds(1);
    // Writing 0 is the counter-example: the ping after it at the same moment is answered, while
    // the one after writing 1 is not.
    EXPECT_TRUE(framed(simulator, Framing::first, cat({word(0x0078), word(250), word(0)}), later));
    EXPECT_TRUE(framed(simulator, Framing::first, word(0x0001), later));
    EXPECT_TRUE(framed(simulator, Framing::first, cat({word(0x0078), word(250), word(1)}), later));
    EXPECT_FALSE(framed(simulator, Framing::first, word(0x0001), later));
    later += std::chrono::seconds(1);
    // The legacy form of the same write, value 2 to location 0xFA (250), with checksum FA+00+02 =
    // 0x00FC. The second added above lets the restart before it run out.
    EXPECT_EQ(send(simulator, {0x78, 0x00, 0xFA, 0x00, 0x02, 0x00, 0xFC}, later).size(), 1u);
    EXPECT_TRUE(send(simulator, {0x01}, later).empty());
}

TEST(BaseStationSimulator, RfSweepModeLastsUntilTheNextCommand)
{
    const Clock::time_point start = Clock::now();
    BaseStationSimulator simulator(optionsOf({"--node", "300:ldc:rate=104"}), start);
    // Command, sweep kind, then begin, end and interval as 32-bit numbers of two words each:
    // 0x0024B288 is 2405000 and 0x0024B2F0 is 2405104.
    const Bytes custom =
        cat({word(0x00ED), word(0x0102), word(0x0024), word(0xB288), word(0x0024), word(0xB2F0), word(0), word(20)});
    auto reply = framed(simulator, Framing::first, custom, start);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, custom);

    // Sweep results (type 0x33) only, no node data: begin 2405000, end 2405104, interval 20: six readings.
    const std::vector<Bytes> sent = simulator.due(start + std::chrono::milliseconds(300));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x33);
    // 13 fixed bytes and one byte per reading. The steps of 20 from 2405000 reach 2405100; the
    // next would pass the end, which makes six.
    EXPECT_EQ(sent[0][5], 13 + 6);
    EXPECT_EQ(Bytes(sent[0].begin() + 7, sent[0].begin() + 11), cat({word(0x0024), word(0xB288)}));

    // A plain ping is enough to end the sweep; no special stop command is needed.
    framed(simulator, Framing::first, word(0x0001), start + std::chrono::milliseconds(310));
    const std::vector<Bytes> after = simulator.due(start + std::chrono::milliseconds(700));
    // Node data must be flowing again; with an empty list the loop below would pass without
    // checking anything.
    ASSERT_FALSE(after.empty());
    for (const Bytes& packet : after)
        EXPECT_NE(packet[2], 0x33);
}

TEST(BaseStationSimulator, LogsEveryReceivedCommandAsOneLineOfHex)
{
    const testsupport::TempFolder folder;
    const std::string path = (folder.path / "commands.log").string();
    {
        BaseStationSimulator simulator(optionsOf({"--log", path, "--silent"}), Clock::now());
        // Three commands arrive in one buffer, and the log must still split them into a line each,
        // framed and legacy alike.
        send(simulator, cat({firstFramingPing, Bytes{0x01}, Bytes{0x73, 0x00, 0x5A, 0x00, 0x5A}}));
        std::ifstream file(path);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(file, line))
            lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"AA 0E 30 12 34 02 00 01 00 87", "01", "73 00 5A 00 5A"}));
    }
    // A log that cannot be opened is reported when the simulator is built, not at the first
    // command; parsing the path alone does not fail.
    EXPECT_THROW(BaseStationSimulator(optionsOf({"--log", "/nonexistent-folder/log"}), Clock::now()),
                 std::invalid_argument);
}

} // namespace
