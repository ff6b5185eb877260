// The two node memory readers over images from the test's own writer: page addressing and the header
// test of the first generation; checked blocks, corrupt blocks, the ring's wrap and the cut at the end
// of the logged area in the second; and what bad answers from the node lead to.
#include "vexa/wireless/NodeMemory.h"
#include "support/DatalogImage.h"
#include "vexa/core/Error.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace datalogtest;

namespace
{

// Feeds NodeMemory_v1 and NodeMemory_v2 from a FakeSource and compares what nextByte hands out
// with bytes the test worked out itself. The first reader takes its size from a page and an offset
// and reads from the source's pages; the second takes a start address and a logged length, usually
// both from a Flash that the test filled block by block. The source's chunk and failEvery settings
// shape the answers, and its calls and readsAt records show which downloads were made. An image
// has to be complete before it is assigned to the source.
constexpr uint32_t fourMiB = 4 * 1024 * 1024;

TEST(NodeMemoryTest, FirstGenerationCountsFromPageTwo)
{
    struct Case
    {
        uint16_t page;
        uint16_t offset;
        uint32_t total;
    };
    // The total is (page - 2) * 264 + offset: page 4 with offset 100 gives 2 * 264 + 100 = 628,
    // and offset 300 gives 828, the same as 3 * 264 + 36. Pages 0 and 1 count as page 2, so they
    // add nothing and do not go negative.
    const Case cases[] = {{2, 0, 0}, {0, 0, 0}, {1, 100, 100}, {2, 264, 264}, {4, 100, 628}, {4, 300, 3 * 264 + 36}};
    FakeSource source;
    for (const Case& c : cases)
    {
        NodeMemory_v1 memory(source, c.page, c.offset);
        EXPECT_EQ(memory.totalBytes(), c.total) << c.page << "/" << c.offset;
        EXPECT_EQ(memory.bytesRemaining(), c.total);
    }
    NodeMemory_v1 empty(source, 2, 0);
    // An empty log counts as fully read, where dividing 0 by 0 would give no usable percentage.
    EXPECT_FLOAT_EQ(empty.percentComplete(), 100.0f);
    EXPECT_FALSE(empty.isNextByteNewHeader());
    EXPECT_THROW(empty.nextByte(), Error_NoData);
    // The totals come from the constructor's arguments alone, and even the refused nextByte asks
    // the source for nothing.
    EXPECT_EQ(source.calls, 0u);
}

TEST(NodeMemoryTest, FirstGenerationReadsAcrossPagesFromTwoCachedPages)
{
    FakeSource source;
    // The pattern repeats every 256 bytes but a page has 264, so the same offset one page on
    // differs by 8 * 7 = 56. A byte taken from the wrong page therefore shows up.
    for (uint32_t i = 0; i < 3 * 264; ++i)
        source.pages.push_back(static_cast<uint8_t>(i * 7));
    NodeMemory_v1 memory(source, 5, 0);
    for (uint32_t i = 0; i < 3 * 264; ++i)
        ASSERT_EQ(memory.nextByte(), static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(source.calls, 3u);
    // Back into the previous page: still held.
    memory.setReadPosition(264 + 10);
    EXPECT_EQ(memory.nextByte(), static_cast<uint8_t>((264 + 10) * 7));
    EXPECT_EQ(source.calls, 3u);
    // Reading the byte at 274 moved the position to 275, so 275 of 792 bytes are done, about 34.7
    // percent, and 517 remain.
    EXPECT_FLOAT_EQ(memory.percentComplete(), 275.0f / (3 * 264) * 100);
    EXPECT_EQ(memory.bytesRemaining(), 3 * 264 - 275u);

    // A failed download names the node and leaves the position for a retry.
    NodeMemory_v1 failing(source, 3, 0);
    source.failEvery = 1;
    // Caught by hand because the test looks into the exception; ADD_FAILURE covers the case that
    // nothing is thrown.
    try
    {
        failing.nextByte();
        ADD_FAILURE() << "no exception";
    }
    catch (const Error_NodeCommunication& error)
    {
        EXPECT_EQ(error.nodeAddress(), 300u);
        EXPECT_NE(std::string(error.what()).find(NodeMemory::downloadFailed), std::string::npos);
    }
    EXPECT_EQ(failing.readPosition(), 0u);
    source.failEvery = 0;
    // The same reader succeeds once the source answers again, and it starts with byte 0 of the
    // pattern, so the failure skipped nothing.
    EXPECT_EQ(failing.nextByte(), 0);
}

TEST(NodeMemoryTest, TheHeaderTestConsumesNothingAndRefusesWhatIsNoHeader)
{
    // Builds an image of five filler bytes and one header, after letting the caller alter the
    // header's fields.
    const auto header = [](auto change)
    {
        HeaderV1 h;
        change(h);
        Bytes bytes(5, 0x11); // the header starts at 5
        const Bytes written = headerV1(h);
        bytes.insert(bytes.end(), written.begin(), written.end());
        return bytes;
    };
    struct Case
    {
        const char* name;
        Bytes image;
        bool header;
    };
    Bytes lengthAt9 = header([](HeaderV1&) {});
    // The header's bytes 6 and 7 hold the length, set here to 0 and 9. The two copies below keep
    // the 0 and change only the second byte.
    lengthAt9[5 + 6] = 0;
    lengthAt9[5 + 7] = 9;
    Bytes lengthAt63 = lengthAt9;
    lengthAt63[5 + 7] = 63;
    Bytes lengthAt62 = lengthAt9;
    lengthAt62[5 + 7] = 62;
    // The cases sit on both sides of each limit: trigger 4 passes and 5 does not, version 2.1
    // passes and 2.2 does not, length 62 passes and 63 does not.
    const Case cases[] = {
        {"good 2.1", header([](HeaderV1&) {}), true},
        {"1.0", header([](HeaderV1& h) { h.major = 1, h.minor = 0; }), true},
        {"2.0", header([](HeaderV1& h) { h.minor = 0; }), true},
        {"trigger 4", header([](HeaderV1& h) { h.trigger = 4; }), true},
        {"trigger 5", header([](HeaderV1& h) { h.trigger = 5; }), false},
        {"version 2.2", header([](HeaderV1& h) { h.minor = 2; }), false},
        {"length 9", lengthAt9, false},
        {"length 63", lengthAt63, false},
        {"length 62", lengthAt62, true},
    };
    for (const Case& c : cases)
    {
        FakeSource source;
        source.pages = c.image;
        NodeMemory_v1 memory(source, 3, 0);
        memory.setReadPosition(5);
        EXPECT_EQ(memory.isNextByteNewHeader(), c.header) << c.name;
        EXPECT_EQ(memory.readPosition(), 5u) << c.name;
        // One byte early the reader sees filler 0x11, so the answer is no even when a good header
        // follows directly.
        memory.setReadPosition(4);
        EXPECT_FALSE(memory.isNextByteNewHeader()) << c.name;
        EXPECT_EQ(memory.readPosition(), 4u) << c.name;
    }
}

// Every byte the reader hands out, until it says there is no more.
Bytes drain(NodeMemory& memory)
{
    Bytes out;
    while (memory.bytesRemaining() > 0)
    {
        try
        {
            out.push_back(memory.nextByte());
        }
        catch (const Error_NoData&)
        {
            // The bytes remaining may include erased or corrupt blocks that are never handed out,
            // so the reader can run out of data while the count is still above zero.
            break;
        }
    }
    return out;
}

// The reader checks the last two bytes of a block but does not hand them out, so expected data has
// to drop them. The block must hold at least two bytes.
Bytes withoutChecksum(const Bytes& block)
{
    return Bytes(block.begin(), block.end() - 2);
}

TEST(NodeMemoryTest, SecondGenerationHandsOutCheckedBlocks)
{
    SessionV2 session;
    const Bytes header = headerV2(session, 2, sweepsV2(0x0003, 2));
    const Bytes plain = plainBlockV2(3, sweepsV2(0x0003, 3, 2));
    Flash flash(fourMiB, 1000);
    flash.add(header);
    flash.add(plain);

    FakeSource source;
    source.flash = flash.bytes();
    source.chunk = 7; // a block arrives over several reads
    NodeMemory_v2 memory(source, FlashInfo(0), flash.start(), flash.logged());
    EXPECT_TRUE(memory.isNextByteNewHeader());
    // The count covers the whole logged area, including the two checksum bytes of each block, so
    // it starts higher than the number of bytes nextByte will return and still ends at 0.
    EXPECT_EQ(memory.bytesRemaining(), flash.logged());

    Bytes expected = withoutChecksum(header);
    const Bytes second = withoutChecksum(plain);
    Bytes got;
    // Reads exactly one block instead of draining, so that the header test below is asked right at
    // the boundary between the blocks.
    for (std::size_t i = 0; i < expected.size(); ++i)
        got.push_back(memory.nextByte());
    EXPECT_EQ(got, expected);
    // True before the plain block as well, so a new block is announced here even when it does not
    // start a session.
    EXPECT_TRUE(memory.isNextByteNewHeader());
    EXPECT_EQ(drain(memory), second);
    EXPECT_EQ(memory.bytesRemaining(), 0u);
    EXPECT_FLOAT_EQ(memory.percentComplete(), 100.0f);
    EXPECT_FALSE(memory.isNextByteNewHeader());
    EXPECT_THROW(memory.nextByte(), Error_NoData);
}

TEST(NodeMemoryTest, ACorruptBlockIsSkippedWithTheRestOfItsFlashBlock)
{
    SessionV2 session;
    Flash flash(fourMiB, 0);
    flash.add(headerV2(session, 0, {}));
    const uint32_t bad = flash.add(plainBlockV2(2, sweepsV2(0x0003, 2)));
    // Fills the first flash block with good data until at most 20 bytes are left. All of it lies
    // behind the bad block and must be lost with it.
    while (flash.logged() < 65536 - 20)
        flash.add(plainBlockV2(1, sweepsV2(0x0003, 1, 3)));
    // 44 bytes do not fit before 65,536: the block goes there, the rest before it stays 0xFF.
    const Bytes afterBoundary = plainBlockV2(10, sweepsV2(0x0003, 10, 9));
    const uint32_t at = flash.add(afterBoundary);
    // Without this the block might sit in the first flash block, and its loss or survival would
    // say nothing about where reading resumes.
    ASSERT_EQ(at % 65536, 0u);
    // Flips one bit after the block was written, and before the image goes to the source, so the
    // block no longer agrees with its checksum.
    flash.bytes()[bad + 3] ^= 0x40;

    FakeSource source;
    source.flash = flash.bytes();
    NodeMemory_v2 memory(source, FlashInfo(0), flash.start(), flash.logged());
    const Bytes all = drain(memory);
    const Bytes header = withoutChecksum(headerV2(session, 0, {}));
    // Only the header and the block at 65,536 are expected; the filler between them is missing
    // although it was not damaged.
    Bytes expected = header;
    const Bytes tail = withoutChecksum(afterBoundary);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(all, expected);
}

TEST(NodeMemoryTest, ASessionWrapsPastTheEndOfTheStorageAndTheLastFetchIsCut)
{
    SessionV2 session;
    Flash flash(fourMiB, fourMiB - 100);
    Bytes expected;
    // Writes a block and notes its bytes without the checksum, which keeps the image and the
    // expectation in step.
    const auto add = [&](const Bytes& block)
    {
        flash.add(block);
        const Bytes body = withoutChecksum(block);
        expected.insert(expected.end(), body.begin(), body.end());
    };
    add(headerV2(session, 1, sweepsV2(0x0003, 1)));
    for (uint32_t k = 1; k < 20; ++k)
        add(plainBlockV2(1, sweepsV2(0x0003, 1, k)));
    // Taken before the extra block is added, so the reader is told of an end that the image goes
    // beyond.
    const uint32_t logged = flash.logged();
    // A good block past the end of the logged area must not be handed out.
    flash.add(plainBlockV2(1, sweepsV2(0x0003, 1, 99)));

    FakeSource source;
    source.flash = flash.bytes();
    source.chunk = 1000;
    NodeMemory_v2 memory(source, FlashInfo(0), flash.start(), logged);
    EXPECT_EQ(drain(memory), expected);
    // The session starts 100 bytes before the end, and a chunk of 1000 could run over it. A read
    // starting at address 0 shows that the reader goes round to the beginning.
    EXPECT_EQ(source.readsAt.count(0), 1u);
    EXPECT_EQ(source.readsAt.count(fourMiB - 100), 1u);
}

TEST(NodeMemoryTest, BadAnswersEndInErrorsNotLoops)
{
    FakeSource source;
    source.flash = Bytes(fourMiB, 0xFF);
    // An unknown flash cannot be read.
    EXPECT_THROW(NodeMemory_v2(source, FlashInfo(7), 0, 100), Error_NotSupported);

    // A node that answers with no bytes.
    source.chunk = 0;
    NodeMemory_v2 silent(source, FlashInfo(0), 0, 1000);
    EXPECT_THROW(silent.nextByte(), Error_NodeCommunication);
    // The reader gives up after this many fetches without a byte. The source counts calls from all
    // readers, so the refused one above must not have fetched either.
    EXPECT_EQ(source.calls, static_cast<uint32_t>(NodeMemory_v2::maxFetchesWithoutProgress));

    // Nothing but erased flash: every block is skipped, then the data ends.
    source.chunk = 4096;
    NodeMemory_v2 erased(source, FlashInfo(0), 0, 3 * 65536);
    EXPECT_THROW(erased.nextByte(), Error_NoData);
    // The count falls to 0 along with the error, so a loop that watches bytesRemaining ends too.
    EXPECT_EQ(erased.bytesRemaining(), 0u);

    // Lengths that the counts make larger than the storage, and header lengths out of range.
    struct Case
    {
        const char* name;
        Bytes block;
    };
    SessionV2 wide;
    wide.mask = 0xFFFF;
    wide.dataType = 4;
    wide.calibrations.assign(16, Calibration{});
    Bytes shortHeader = headerV2(SessionV2{}, 0, {});
    shortHeader[2] = 26;
    Bytes longHeader = headerV2(wide, 0, {});
    longHeader[2] = 178;
    Bytes derivedFlag = headerV2(SessionV2{}, 0, {});
    derivedFlag[0] = 0xBB;
    derivedFlag[1] = 2;
    const Case cases[] = {
        {"header length 26", shortHeader},
        {"header length 178", longHeader},
        {"kind 2", derivedFlag},
        {"flag 2", timedBlockV2(0, 0, 1, {}, 2)},
        {"unknown type", Bytes{0x42, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        FakeSource image;
        Flash flash(fourMiB, 0);
        flash.add(c.block);
        image.flash = flash.bytes();
        // The logged area holds just this one block, so once it is refused nothing is left and the
        // first nextByte reports the end instead of returning a byte of it.
        NodeMemory_v2 memory(image, FlashInfo(0), 0, flash.logged());
        EXPECT_THROW(memory.nextByte(), Error_NoData) << c.name;
    }
}

} // namespace
