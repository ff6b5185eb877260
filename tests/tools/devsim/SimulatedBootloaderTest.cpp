/*
 * Plays the sending side of a file transfer and of a bootloader session and compares the replies
 * byte by byte. The receiver tests feed hand-built packets to one receiver in transfer order (name
 * block, data blocks, end bytes, closing block), so each step rests on the state the earlier ones
 * left. The bootloader tests check the layout of the firmware information block, then the change
 * from application to bootloader and back, with one captured time passed in so that nothing has to
 * wait.
 */
#include "tools/devsim/InertialBootloader.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/YModemReceiver.h"

#include <gtest/gtest.h>

using namespace devsim;

namespace
{

// A sender's packet, built here by hand so the receiver is checked against the format, not itself.
Bytes packet(std::uint8_t number, Bytes data)
{
    // Exactly 1024 data bytes select 0x02 and other sizes 0x01, so callers pad short blocks to 128
    // themselves. The number is followed by its complement: block 2 goes out as 0x02 0xFD.
    Bytes out{static_cast<std::uint8_t>(data.size() == 1024 ? 0x02 : 0x01), number,
              static_cast<std::uint8_t>(255 - number)};
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the data without the three header bytes and goes out high byte first.
    const std::uint16_t crc = YModemReceiver::crc16(data.data(), data.size());
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
    return out;
}

Bytes feed(YModemReceiver& receiver, const Bytes& bytes)
{
    return receiver.receive(bytes.data(), bytes.size());
}

} // namespace

TEST(DevsimYModemReceiver, ReceivesOneFileCutToItsSize)
{
    const std::string digits = "123456789";
    EXPECT_EQ(YModemReceiver::crc16(reinterpret_cast<const std::uint8_t*>(digits.data()), 9), 0x31C3);

    YModemReceiver receiver;
    Bytes name{'a', '.', 'b', 'i', 'n', 0, '1', '0', '3', '0'};
    name.resize(128, 0);
    EXPECT_EQ(feed(receiver, packet(0, name)), (Bytes{0x06, 'C'}));
    EXPECT_EQ(receiver.fileName(), "a.bin");
    EXPECT_EQ(receiver.announcedSize(), 1030u);

    Bytes first(1024, 0x11);
    Bytes second(1024, 0xFF);
    // The announced 1030 bytes are 1024 of the first block and 6 of this one: 0x22 and five 0xFF.
    // Those 0xFF bytes must survive, so the cut has to follow the size and not the look of the
    // padding.
    second[0] = 0x22;
    // Split across reads; a repeated block is acknowledged but not stored twice.
    const Bytes p1 = packet(1, first);
    EXPECT_TRUE(receiver.receive(p1.data(), 500).empty());
    EXPECT_EQ(receiver.receive(p1.data() + 500, p1.size() - 500), Bytes{0x06});
    EXPECT_EQ(feed(receiver, p1), Bytes{0x06});
    Bytes broken = packet(2, second);
    // Byte 10 is data byte 7, behind the three header bytes. The stored checksum no longer fits,
    // and the same block number must still be accepted when it is sent again.
    broken[10] ^= 1;
    EXPECT_EQ(feed(receiver, broken), Bytes{0x15});
    EXPECT_EQ(feed(receiver, packet(2, second)), Bytes{0x06});

    // The first end byte is refused and the second accepted; the 'C' then asks for the next name
    // block, and an empty name ends the session.
    EXPECT_EQ(feed(receiver, {0x04}), Bytes{0x15});
    EXPECT_EQ(feed(receiver, {0x04}), (Bytes{0x06, 'C'}));
    EXPECT_EQ(feed(receiver, packet(0, Bytes(128, 0))), Bytes{0x06});
    EXPECT_EQ(receiver.state(), YModemReceiver::State::done);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 6);
    EXPECT_EQ(receiver.file(), expected);
}

TEST(DevsimYModemReceiver, CancelsTheClosingBlockWhenAsked)
{
    YModemReceiver receiver(true);
    Bytes name{'x', 0, '1'};
    name.resize(128, 0);
    feed(receiver, packet(0, name));
    feed(receiver, packet(1, Bytes(128, 5)));
    feed(receiver, {0x04, 0x04});
    EXPECT_EQ(feed(receiver, packet(0, Bytes(128, 0))), (Bytes{0x18, 0x18}));
    EXPECT_EQ(receiver.state(), YModemReceiver::State::cancelled);
}

TEST(DevsimBootloader, FirmwareInfoBlockChecksOut)
{
    const Bytes block = SimulatedBootloader::firmwareInfoBlock(0x02000008, false);
    ASSERT_EQ(block.size(), 192u);
    EXPECT_EQ(block[0] ^ block[1], 0xFF);
    EXPECT_EQ(block[4] | (block[5] << 8), 192);
    // The checksum starts behind itself at byte 4, hence 192 - 4 = 188 bytes, and is stored low
    // byte first.
    EXPECT_EQ(YModemReceiver::crc16(block.data() + 4, 188), block[2] | (block[3] << 8));
    EXPECT_EQ(block[36] | (block[39] << 24), 0x02000008);
    const Bytes damaged = SimulatedBootloader::firmwareInfoBlock(0x02000008, true);
    EXPECT_NE(YModemReceiver::crc16(damaged.data() + 4, 188), damaged[2] | (damaged[3] << 8));
}

TEST(DevsimBootloader, GyxBootloaderAnswersOnlyItsCommands)
{
    Options options = parseOptions({"inertial", "--pty", "--bootloader", "gyx", "--restart-delay", "100"});
    SimulatedBootloader bootloader(options);
    const auto now = SimulatedBootloader::Clock::now();
    const GyxPacket ping{0x01, {GyxField{0x01, {}}}};
    // A result that tests false leaves the packet to the application; an empty list, as for the
    // second ping below, means the bootloader took it and stays silent.
    EXPECT_FALSE(bootloader.handle(ping, now)); // the application answers
    const GyxPacket wrongEnter{0x01, {GyxField{0x7D, {0, 0, 0, 1}}}};
    EXPECT_EQ(bootloader.handle(wrongEnter, now)->front().fields[0].data, (Bytes{0x7D, 3}));
    const GyxPacket enter{0x01, {GyxField{0x7D, {0xFF, 0xFF, 0xFF, 0xFF}}}};
    EXPECT_EQ(bootloader.handle(enter, now)->front().fields[0].data, (Bytes{0x7D, 0}));
    EXPECT_TRUE(bootloader.holdsDevice(now));
    EXPECT_TRUE(bootloader.handle(ping, now)->empty()); // silent in the bootloader
    const GyxPacket run{0x7E, {GyxField{0x04, {0xFF, 0xFF, 0xFF, 0xFC}}}};
    EXPECT_EQ(bootloader.handle(run, now)->size(), 1u);
    // The restart delay of 100 ms runs from the run command: the device is still held at 50 ms and
    // free at exactly 100.
    EXPECT_TRUE(bootloader.holdsDevice(now + std::chrono::milliseconds(50)));
    EXPECT_FALSE(bootloader.holdsDevice(now + std::chrono::milliseconds(100)));
}
