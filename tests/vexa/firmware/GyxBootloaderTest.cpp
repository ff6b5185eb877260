/*
 * Runs GyxBootloader against a simulated device and checks both ends: the commands the driver
 * wrote and the image the simulator stored. Written packets come from the connection's debug
 * records through sim.writes(), and commandsOf() splits them into ids and payloads. Calling
 * sim.writes() without using the result discards earlier traffic, so that indexes into the next
 * list start at a known command. The simulator options choose the state, the refusals or the
 * silence a test needs.
 */
#include "vexa/firmware/GyxBootloader.h"
#include "vexa/core/Error.h"
#include "vexa/firmware/GyxBootloaderCommands.h"

#include "support/TempFolder.h"
#include "vexa/firmware/BootloaderOnSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace
{

struct SentCommand
{
    // Descriptor set in the high byte and field descriptor in the low byte: set 0x7E with field
    // 0x0C gives 0x7E0C.
    uint16_t id;
    vexa::Bytes payload;
};

// Commands of the written packets: sync (2), set, length, field length, field descriptor, payload.
std::vector<SentCommand> commandsOf(const std::vector<vexa::Bytes>& writes)
{
    // Takes each write as one packet with one field. The length w[3] counts from byte 4 and
    // includes the field length and descriptor, so a length of 6 gives bytes 6 to 9, a payload of
    // four. What follows the payload is left out, and writes under 8 bytes are skipped.
    std::vector<SentCommand> commands;
    for (const vexa::Bytes& w : writes)
        if (w.size() >= 8)
            commands.push_back(
                {static_cast<uint16_t>((w[2] << 8) | w[5]), vexa::Bytes(w.begin() + 6, w.begin() + 4 + w[3])});
    return commands;
}

// Most significant byte first: 744 becomes 00 00 02 E8.
vexa::Bytes be32(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// The pattern repeats only every 256 bytes, so it does not line up with 248-byte blocks: block 0
// starts with 7 and block 1 with 15. A swapped or repeated block therefore changes the stored
// image.
vexa::Bytes imageOf(std::size_t size)
{
    vexa::Bytes image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 31 + 7);
    return image;
}

vexa::Bytes readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives no bytes, so the comparison with the image fails.
    std::ifstream file(path, std::ios::binary);
    return vexa::Bytes(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(GyxBootloader, BlocksGoOutByByteAddressUnpadded)
{
    testsupport::TempFolder folder;
    const auto out = folder.path / "image.bin";
    bltest::BootloaderOnSimulator sim(
        {"--bootloader", "gyx", "--in-bootloader", "--bootloader-status", "0", "--image-out", out.string()});
    GyxBootloader driver(sim.node());
    const vexa::Bytes image = imageOf(1000);
    ASSERT_TRUE(driver.initializeDownload("ignored.bin", 1000));
    // Drops the commands of initializeDownload(), so sent[0] below is block 0.
    sim.writes();
    // 1000 bytes make four blocks of 248, together 992, and a fifth with the last 8. std::min
    // keeps that last range inside the image, because 5 * 248 is 1240.
    for (uint32_t block = 0; block < 5; ++block)
    {
        const auto from = image.begin() + block * 248;
        const auto to = image.begin() + std::min<std::size_t>((block + 1) * 248, image.size());
        ASSERT_TRUE(driver.sendFileBlock(block, vexa::ByteStream(vexa::Bytes(from, to))));
    }
    ASSERT_TRUE(driver.endTransfer());
    const std::vector<SentCommand> sent = commandsOf(sim.writes());
    // Five blocks and the end command.
    ASSERT_EQ(sent.size(), 6u);
    // Expected payload of block index 3: its byte address 3 * 248 = 744, one 0xFF byte, then the
    // data.
    vexa::Bytes third = be32(744);
    third.push_back(0xFF);
    third.insert(third.end(), image.begin() + 744, image.begin() + 992);
    EXPECT_EQ(sent[3].payload, third);
    EXPECT_EQ(sent[4].payload.size(), 5u + 8u); // the last 8 bytes, no padding
    // The transfer ends with a block that carries no data and whose address is the image size.
    vexa::Bytes end = be32(1000);
    end.push_back(0xFF);
    EXPECT_EQ(sent[5].payload, end);
    EXPECT_EQ(readFile(out), image);
}

TEST(GyxBootloader, StatusDecidesTheAbortBlock)
{
    struct Case
    {
        std::string status;
        bool ready;
    };
    // Only status 1 counts as ready; the other answers must not throw but read as not ready.
    const Case cases[] = {{"1", true}, {"0", false}, {"2", false}, {"empty", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--in-bootloader", "--bootloader-status", c.status});
        GyxBootloader driver(sim.node());
        EXPECT_EQ(driver.getBootloaderStatus(0), c.ready);
        // Drops the status query just made, so the ids below belong to initializeDownload() alone.
        sim.writes();
        ASSERT_TRUE(driver.initializeDownload("", 500));
        const std::vector<SentCommand> sent = commandsOf(sim.writes());
        std::vector<uint16_t> ids;
        for (const SentCommand& s : sent)
            ids.push_back(s.id);
        if (c.ready)
        {
            // A ready bootloader gets one extra command, 0x7E0F, before the download starts. It
            // has the shape of a data block with address 0xFFFFFFFF and no data.
            ASSERT_EQ(ids, (std::vector<uint16_t>{0x7E0C, 0x7E0F, 0x7E0D}));
            vexa::Bytes abort = be32(0xFFFFFFFF);
            abort.push_back(0xFF);
            EXPECT_EQ(sent[1].payload, abort);
        }
        else
            EXPECT_EQ(ids, (std::vector<uint16_t>{0x7E0C, 0x7E0D}));
        // Twelve bytes: the address 0xFFFFFFFC, the image size 500 and a zero, each big-endian.
        vexa::Bytes init = be32(0xFFFFFFFC);
        for (uint8_t b : be32(500))
            init.push_back(b);
        for (uint8_t b : be32(0))
            init.push_back(b);
        EXPECT_EQ(sent.back().payload, init);
        // 2000 ms is the default of BootloaderOnSimulator, so the driver must leave the timeout as
        // it found it.
        EXPECT_EQ(sim.node().timeout(), 2000u);
    }
}

TEST(GyxBootloader, EnterBootloaderFallsBackToUnlock)
{
    {
        // The simulator refuses 0x017D, so the driver has to go on to a second command, 0x7E01,
        // and still report success.
        bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--nack", "0x017D:3"});
        GyxBootloader driver(sim.node());
        EXPECT_TRUE(driver.enterBootloader());
        const std::vector<SentCommand> sent = commandsOf(sim.writes());
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].payload, be32(0xFFFFFFFF));
        EXPECT_EQ(sent[1].id, 0x7E01);
        EXPECT_EQ(sent[1].payload.at(0), 0);
        EXPECT_EQ(sent[1].payload.size(), 5u);
    }
    {
        // Without any answer the result is false rather than an exception. The 100 ms timeout
        // keeps the failing attempts short.
        bltest::BootloaderOnSimulator sim({"--silent"}, 100);
        GyxBootloader driver(sim.node());
        EXPECT_FALSE(driver.enterBootloader());
    }
    {
        // From the application into the bootloader, then only the bootloader answers.
        bltest::BootloaderOnSimulator sim({"--bootloader", "gyx"});
        GyxBootloader driver(sim.node());
        EXPECT_TRUE(driver.enterBootloader());
        EXPECT_TRUE(driver.ping());
    }
}

TEST(GyxBootloader, RunApplicationWaitsThreeSecondsAndRestoresTheTimeout)
{
    // The node's own timeout is 250 ms, so a wait of at least 3000 ms shows that the run command
    // uses a longer one. The old value must be back even though the call throws.
    bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--in-bootloader", "--silent"}, 250);
    GyxBootloader driver(sim.node());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(driver.runApplicationFirmware(), vexa::Error_Communication);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(sim.node().timeout(), 250u);
    EXPECT_THROW(driver.getBootloaderStatus(0), vexa::Error_Communication);
    EXPECT_EQ(sim.node().timeout(), 250u);
}

TEST(GyxBootloader, RunApplicationLeavesTheBootloader)
{
    bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--in-bootloader", "--restart-delay", "100"});
    GyxBootloader driver(sim.node());
    // A short timeout, so that the ping expected to fail and the polling below return quickly.
    sim.node().setTimeout(200);
    EXPECT_FALSE(sim.node().ping()); // the bootloader knows no base commands
    EXPECT_TRUE(driver.runApplicationFirmware());
    // The device is away while it restarts, so early pings may fail; polling up to a deadline
    // avoids depending on the exact delay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline)
        answered = sim.node().ping();
    EXPECT_TRUE(answered);
}

TEST(GyxBootloader, AWholeImageArrives)
{
    testsupport::TempFolder folder;
    const auto out = folder.path / "image.bin";
    bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--in-bootloader", "--image-out", out.string()});
    GyxBootloader driver(sim.node());
    const vexa::Bytes image = imageOf(100 * 1024);
    // The full order of a transfer: prepare, initialize, send the blocks, end, finalize.
    ASSERT_TRUE(driver.prepareTransfer());
    ASSERT_TRUE(driver.initializeDownload("", static_cast<uint32_t>(image.size())));
    // Rounds up: 102400 bytes give 413 blocks, of which 412 are full and the last holds 224 bytes.
    const uint32_t blocks = static_cast<uint32_t>((image.size() + 247) / 248);
    for (uint32_t block = 0; block < blocks; ++block)
    {
        const auto from = image.begin() + block * 248;
        const auto to = image.begin() + std::min<std::size_t>((block + 1) * 248, image.size());
        ASSERT_TRUE(driver.sendFileBlock(block, vexa::ByteStream(vexa::Bytes(from, to))));
    }
    ASSERT_TRUE(driver.endTransfer());
    ASSERT_TRUE(driver.finalizeTransfer());
    EXPECT_EQ(readFile(out), image);
}

TEST(GyxBootloader, BootloaderInfoFromTheDevice)
{
    bltest::BootloaderOnSimulator sim({"--bootloader", "gyx", "--in-bootloader"});
    GyxBootloader driver(sim.node());
    // No option sets a version or core here, so the expected values are the simulator's defaults.
    const BootloaderInfo info = driver.readBootloaderInfo(50);
    EXPECT_TRUE(info.valid);
    EXPECT_TRUE(info.deviceInfoSupported);
    EXPECT_EQ(info.versionText, "1.4.3");
    EXPECT_EQ(info.coreName, "NAV");
}
