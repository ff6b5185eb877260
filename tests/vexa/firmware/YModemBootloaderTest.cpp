/*
 * Checks the YMODEM bootloader driver at two levels. The packet functions are compared with fixed
 * bytes, with no device involved. The other tests start a simulator whose options choose how its
 * bootloader behaves, and drive it through the node it supplies. A transfer runs in a set order:
 * prepareTransfer, initializeDownload, sendFileBlock per block, endTransfer, finalizeTransfer.
 * Calls to sim.writes() between steps discard the earlier traffic, so that later counts cover one
 * phase only.
 */
#include "vexa/firmware/YModemBootloader.h"

#include "support/TempFolder.h"
#include "vexa/firmware/BootloaderOnSimulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

vexa::Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // The empty braces become the end-of-stream iterator. A file that cannot be opened gives empty
    // bytes, so the comparison in the caller fails instead of an exception being thrown.
    return vexa::Bytes(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(YModemBootloader, PacketsAndCrc)
{
    const std::string digits = "123456789";
    // 0x31C3 is the standard check value for these nine digits with polynomial 0x1021 and a
    // starting value of zero.
    EXPECT_EQ(YModemBootloader::crc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x31C3);

    const vexa::Bytes block0 = YModemBootloader::announcement("filename.bin", 2049);
    vexa::Bytes expected{'f', 'i', 'l', 'e', 'n', 'a', 'm', 'e', '.', 'b', 'i', 'n', 0, '2', '0', '4', '9'};
    expected.resize(128, 0);
    EXPECT_EQ(block0, expected);
    const vexa::Bytes packet0 = YModemBootloader::buildPacket(0, block0);
    // Three header bytes, 128 data bytes and two CRC bytes make 133.
    EXPECT_EQ(packet0.size(), 133u);
    EXPECT_EQ(packet0[0], YModemBootloader::SOH);
    EXPECT_EQ(YModemBootloader::announcement(std::string(200, 'x'), 1)[116], 0); // name cut to 116

    // With a starting value of zero, the CRC of all-zero data is zero too; it sits at 131 and 132,
    // after 3 + 128 bytes.
    const vexa::Bytes closing = YModemBootloader::buildPacket(0, vexa::Bytes(128, 0));
    EXPECT_EQ(closing[131], 0);
    EXPECT_EQ(closing[132], 0);

    // The block number is a single byte, so block 256 is sent as 0 with complement 0xFF. The
    // 1024-byte payload is what selects STX.
    const vexa::Bytes wrapped = YModemBootloader::buildPacket(static_cast<uint8_t>(256 % 256), vexa::Bytes(1024, 1));
    EXPECT_EQ(wrapped[0], YModemBootloader::STX);
    EXPECT_EQ(wrapped[1], 0);
    EXPECT_EQ(wrapped[2], 0xFF);
}

// The whole batch as the upgrade drives it, on the simulator's receiver, with the bytes checked.
TEST(YModemBootloader, TransfersAnImageOverAPseudoTerminal)
{
    testsupport::TempFolder folder;
    const auto out = folder.path / "image.bin";
    bltest::BootloaderOnSimulator sim({"--bootloader", "console", "--image-out", out.string()});
    YModemBootloader driver(sim.node());
    // 2049 is two full blocks plus one byte, so the third block is nearly all padding.
    vexa::Bytes image(2049);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);

    ASSERT_TRUE(driver.ping());
    ASSERT_TRUE(driver.prepareTransfer());
    ASSERT_TRUE(driver.initializeDownload("filename.bin", 2049));
    sim.writes();
    for (uint32_t block = 0; block < 3; ++block)
    {
        const auto from = image.begin() + block * 1024;
        // Block 2 would end at 3072; the minimum stops it at 2049, leaving one byte to send.
        const auto to = image.begin() + std::min<std::size_t>((block + 1) * 1024, image.size());
        ASSERT_TRUE(driver.sendFileBlock(block, vexa::ByteStream(vexa::Bytes(from, to))));
    }
    std::vector<vexa::Bytes> blocks;
    for (const vexa::Bytes& w : sim.writes())
        blocks.insert(blocks.end(), w);
    vexa::Bytes all;
    for (const vexa::Bytes& w : blocks)
        all.insert(all.end(), w.begin(), w.end());
    ASSERT_EQ(all.size(), 3u * 1029u);
    // Packet numbers start at 1 while the driver's block index starts at 0, because number 0
    // belongs to the announcement.
    for (uint8_t number = 1; number <= 3; ++number)
    {
        const std::size_t at = (number - 1u) * 1029u;
        EXPECT_EQ(all[at], YModemBootloader::STX);
        EXPECT_EQ(all[at + 1], number);
        EXPECT_EQ(all[at + 2], 255 - number);
    }
    // Offset 2061 skips two packets of 1029 bytes and the third header. It holds the one real
    // byte, and the 1023 bytes after it must be filler.
    const std::size_t last = 2 * 1029 + 3;
    EXPECT_EQ(all[last], image[2048]);
    EXPECT_TRUE(std::all_of(all.begin() + last + 1, all.begin() + last + 1024, [](uint8_t b) { return b == 0xFF; }));

    ASSERT_TRUE(driver.endTransfer());
    std::size_t eots = 0;
    for (const vexa::Bytes& w : sim.writes())
        eots += (w == vexa::Bytes{YModemBootloader::EOT});
    EXPECT_EQ(eots, 2u); // NAK on the first, ACK on the second
    ASSERT_TRUE(driver.finalizeTransfer());
    EXPECT_EQ(readFile(out), image);
    EXPECT_TRUE(driver.runApplicationFirmware());
    EXPECT_FALSE(sim.connection().isRawByteMode());
}

TEST(YModemBootloader, CancelledClosingBlockFailsAtOnce)
{
    bltest::BootloaderOnSimulator sim({"--bootloader", "console", "--cancel-transfer"});
    YModemBootloader driver(sim.node());
    ASSERT_TRUE(driver.prepareTransfer());
    ASSERT_TRUE(driver.initializeDownload("a.bin", 10));
    ASSERT_TRUE(driver.sendFileBlock(0, vexa::ByteStream(vexa::Bytes(10, 7))));
    ASSERT_TRUE(driver.endTransfer());
    // Drops the announcement from the record, since it is also a 133-byte SOH packet and would be
    // counted below.
    sim.writes();
    EXPECT_FALSE(driver.finalizeTransfer());
    std::size_t closingBlocks = 0;
    for (const vexa::Bytes& w : sim.writes())
        closingBlocks += (w.size() == 133 && w[0] == YModemBootloader::SOH);
    EXPECT_EQ(closingBlocks, 1u);
}

TEST(YModemBootloader, AbortedConsoleIsAskedAgainLater)
{
    bltest::BootloaderOnSimulator sim({"--bootloader", "console", "--console-aborted"});
    YModemBootloader driver(sim.node());
    std::vector<uint32_t> sleeps;
    // Records the requested pause instead of spending it, so the test does not wait three seconds.
    driver.setSleepFunction([&sleeps](uint32_t ms) { sleeps.push_back(ms); });
    const BootloaderInfo info = driver.getBootloaderInfo(true, 200);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{3000});
    EXPECT_TRUE(info.valid);
    EXPECT_FALSE(info.aborted);
    EXPECT_EQ(info.coreName, "NAV");
}

TEST(YModemBootloader, SilentConsole)
{
    bltest::BootloaderOnSimulator sim({"--silent"});
    YModemBootloader driver(sim.node());
    // Silence is reported through return values: false, or an empty serial number. An exception
    // from any of these calls would fail the test.
    EXPECT_FALSE(driver.ping());
    EXPECT_FALSE(sim.connection().isRawByteMode());
    EXPECT_FALSE(driver.getBootloaderStatus(50));
    EXPECT_EQ(driver.readDeviceInfo().serialNumber, "");
}
