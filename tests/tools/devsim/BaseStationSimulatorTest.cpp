// The base-station simulator's own pieces: its framing against fixed bytes, its command reader, its
// node models and its command line.
#include "tools/devsim/BaseStationSimulator.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/WirelessFraming.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace devsim;

namespace
{

const Bytes firstFramingPing{0xAA, 0x0E, 0x30, 0x12, 0x34, 0x02, 0x00, 0x01, 0x00, 0x87};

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

std::vector<Bytes> send(BaseStationSimulator& simulator, const Bytes& bytes)
{
    return simulator.receive(bytes.data(), bytes.size(), Clock::now());
}

TEST(WirelessSimFraming, CommandFramesAndChecksums)
{
    EXPECT_EQ(encodeCommand(pingCommand(Framing::first)), firstFramingPing);
    const Bytes third = encodeCommand(pingCommand(Framing::third));
    ASSERT_EQ(third.size(), 17u);
    EXPECT_EQ(Bytes(third.begin(), third.begin() + 13),
              (Bytes{0xAC, 0x01, 0x30, 0x00, 0x00, 0x12, 0x34, 0x00, 0x02, 0x00, 0x01, 0x7F, 0x7F}));
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32(check.data(), check.size()), 0xCBF43926u);

    WirelessFrame reply = pingCommand(Framing::second);
    reply.flags = flag0;
    reply.type = 0x31;
    reply.nodeRssi = 0;
    reply.baseRssi = -205;
    const Bytes second = encodeToComputer(reply);
    ASSERT_EQ(second.size(), 15u);
    EXPECT_EQ(second[11], 0xCD);
    EXPECT_EQ(second[12], 0x00);
}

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
    stream.insert(stream.end(), third.begin(), third.begin() + 5);
    reader.feed(stream.data(), stream.size());

    auto first = reader.next();
    ASSERT_TRUE(first && first->frame);
    EXPECT_EQ(first->frame->framing, Framing::first);
    EXPECT_EQ(first->frame->flags, flag3);
    EXPECT_EQ(first->frame->address, baseStationAddress);
    auto legacy = reader.next();
    ASSERT_TRUE(legacy && !legacy->frame);
    EXPECT_EQ(legacy->raw, Bytes{0x01});
    EXPECT_FALSE(reader.next()); // half a third-framing frame waits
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
    EXPECT_EQ(first[0], (Bytes{0xAA, 0x07, 0x31, 0x12, 0x34, 0x02, 0x00, 0x01, 0xC9, 0xC9, 0x00, 0x81}));

    const std::vector<Bytes> third = send(simulator, encodeCommand(pingCommand(Framing::third)));
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0][0], 0xAC);
    EXPECT_EQ(third[0][1], flag0);
    EXPECT_EQ(third[0][2], 0x31);

    WirelessFrame unknown = pingCommand(Framing::first);
    unknown.payload = {0x12, 0x34};
    EXPECT_TRUE(send(simulator, encodeCommand(unknown)).empty());
}

TEST(BaseStationSimulator, NodesStreamPredictableValues)
{
    BaseStationOptions options;
    options.nodes.push_back(parseNodeSettings("300:ldc:rate=107:mask=0x5"));
    options.nodes.push_back(parseNodeSettings("301:sync:rate=108:mask=0x3:type=2"));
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
            EXPECT_EQ(tick, ldc);
            EXPECT_EQ((packet[12] << 8) | packet[13], 1000 + tick);
            EXPECT_EQ((packet[14] << 8) | packet[15], 3000 + tick);
            ++ldc;
        }
        else if (packet[2] == 0x0A)
        {
            EXPECT_EQ(packet[5], 14 + 4 * 8); // four sweeps of two floats
            ++sync;
        }
    }
    EXPECT_EQ(ldc, 64u);
    EXPECT_EQ(sync, 8u);
    EXPECT_TRUE(simulator.nextDue().has_value());
}

TEST(BaseStationSimulator, CommandLine)
{
    const Options options =
        parseOptions({"basestation", "--tcp", "0", "--node", "300", "--node",
                      "70000:sync2:rate=104:mask=0x8001:type=2:rssi=70", "--framing", "mixed", "--frequency", "20"});
    ASSERT_EQ(options.baseStation.nodes.size(), 2u);
    EXPECT_EQ(options.baseStation.nodes[0].mode, NodeSettings::Mode::ldc);
    EXPECT_EQ(options.baseStation.nodes[0].sampleRate, 110);
    const NodeSettings& second = options.baseStation.nodes[1];
    EXPECT_EQ(second.address, 70000u);
    EXPECT_EQ(second.mode, NodeSettings::Mode::sync2);
    EXPECT_EQ(second.sampleRate, 104);
    EXPECT_EQ(second.channels, 0x8001);
    EXPECT_EQ(second.dataType, 2);
    EXPECT_EQ(second.rssi, -70);
    EXPECT_EQ(options.baseStation.dataFramings, (std::vector<Framing>{Framing::first, Framing::second}));
    EXPECT_EQ(options.baseStation.base.frequency, 20);

    for (const char* bad : {"300:fast", "300:rate=59", "300:mask=0", "300:ldc:mask=0x100", "x", "300:colour=2"})
        EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--node", bad}), std::invalid_argument) << bad;
    EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--frequency", "27"}), std::invalid_argument);
    EXPECT_THROW(parseOptions({"basestation", "--tcp", "0", "--framing", "3"}), std::invalid_argument);

    BaseStationOptions wide;
    wide.nodes.push_back(parseNodeSettings("70000"));
    EXPECT_THROW(BaseStationSimulator(wide, Clock::now()), std::invalid_argument);
}

} // namespace
