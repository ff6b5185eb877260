// What a node says it logged: images of both logging formats through the two memory readers and the
// datalog downloader, over a node stand-in that answers with chunks of the image, loses some answers
// and may send nothing at all. Every way must end in sweeps or the library's errors, in a bounded number
// of calls. The first byte picks the format (even: pages, odd: checked blocks); then come the node's
// page index and offset (pages) or start address, logged size and chunk size (blocks), how often an
// answer is lost, and the image.
#include "FuzzInput.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/DatalogDownloader.h"
#include "vexa/wireless/NodeMemory.h"

#include <memory>
#include <vector>

using namespace vexa;

namespace
{

std::size_t sink = 0;

// The image from page 2 on, or from the start address on (0xFF everywhere else in the flash).
class ImageSource : public NodeMemorySource
{
public:
    ImageSource(std::vector<std::uint8_t> image, std::uint32_t start, std::uint32_t storage, std::uint32_t chunk,
                std::uint8_t loseEvery)
        : m_image(std::move(image)), m_start(start), m_storage(storage), m_chunk(chunk), m_loseEvery(loseEvery)
    {
    }

    uint32_t nodeAddress() const override { return 300; }

    bool downloadPage(uint16_t page, ByteStream& data) override
    {
        if (lost())
            return false;
        Bytes bytes(264, 0xFF);
        const std::size_t from = page < 2 ? m_image.size() : static_cast<std::size_t>(page - 2) * 264;
        for (std::size_t i = 0; i < 264 && from + i < m_image.size(); ++i)
            bytes[i] = m_image[from + i];
        data = ByteStream(bytes);
        return true;
    }

    bool getLoggedData(uint32_t address, ByteStream& data) override
    {
        FUZZ_CHECK(address < m_storage);
        if (lost())
            return false;
        const std::uint64_t offset = (static_cast<std::uint64_t>(address) + m_storage - m_start) % m_storage;
        for (std::uint32_t i = 0; i < m_chunk && address + i < m_storage; ++i)
            data.append_uint8(offset + i < m_image.size() ? m_image[offset + i] : 0xFF);
        return true;
    }

private:
    bool lost() { return m_loseEvery > 1 && ++m_calls % m_loseEvery == 0; }

    std::vector<std::uint8_t> m_image;
    std::uint32_t m_start;
    std::uint32_t m_storage;
    std::uint32_t m_chunk;
    std::uint8_t m_loseEvery;
    std::uint64_t m_calls = 0;
};

// A caller gives up on a node that fails this many times in a row.
constexpr int giveUpAfter = 3;

// Reads everything the reader hands out.
void drain(NodeMemory& memory, std::uint64_t limit)
{
    std::uint64_t reads = 0;
    int failures = 0;
    while (memory.bytesRemaining() > 0)
    {
        FUZZ_CHECK(++reads < limit);
        try
        {
            sink += memory.isNextByteNewHeader();
            sink += memory.nextByte();
            failures = 0;
        }
        catch (const Error_NoData&)
        {
            break;
        }
        catch (const Error_NodeCommunication&)
        {
            if (++failures == giveUpAfter)
                return;
        }
    }
    const float percent = memory.percentComplete();
    FUZZ_CHECK(percent >= 0.0f && percent <= 100.0f);
}

void download(DatalogDownloader& downloader, std::uint64_t limit)
{
    std::uint64_t calls = 0;
    int failures = 0;
    while (!downloader.isFinished())
    {
        FUZZ_CHECK(++calls < limit);
        try
        {
            const DatalogSweep sweep = downloader.getNextData();
            sink += sweep.data.size() + sweep.tick;
            failures = 0;
        }
        catch (const Error_NoData&)
        {
            FUZZ_CHECK(downloader.isFinished());
        }
        catch (const Error_NodeCommunication&)
        {
            if (++failures == giveUpAfter)
                return;
        }
        catch (const Error_UnknownSampleRate&)
        {
            FUZZ_CHECK(false); // a header's rate ends the download as corrupt data, not as a rate error
        }
        catch (const Error&)
        {
            FUZZ_CHECK(downloader.isFinished()); // corrupt data ends the download
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in(data, size);
    const bool blocks = in.flag();
    if (!blocks)
    {
        const std::uint16_t page = in.word() % 64;
        const std::uint16_t offset = in.word() % 600;
        const std::uint8_t loseEvery = in.byte() % 8;
        const std::vector<std::uint8_t> image = in.bytes(in.remaining());
        // Every call reads a byte or fails a fetch; a lost answer costs one more call.
        const std::uint64_t limit = 4 * (static_cast<std::uint64_t>(page) * 264 + offset + 16);
        {
            ImageSource source(image, 0, 0xFFFFFFFF, 264, loseEvery);
            NodeMemory_v1 memory(source, page, offset);
            drain(memory, limit);
        }
        ImageSource source(image, 0, 0xFFFFFFFF, 264, loseEvery);
        DatalogDownloader downloader(std::make_unique<NodeMemory_v1>(source, page, offset), 1);
        download(downloader, limit);
        return 0;
    }

    const FlashInfo flash(0);
    const std::uint32_t start = in.longWord() % flash.storageSize;
    // Up to three flash blocks, so an erased rest is skipped quickly.
    const std::uint32_t logged = in.longWord() % (3 * flash.blockSize);
    const std::uint32_t chunk = in.word() % 1200;
    const std::uint8_t loseEvery = in.byte() % 8;
    const std::vector<std::uint8_t> image = in.bytes(in.remaining());
    // Each sweep or block takes at least a byte; every failed fetch and skip is bounded by the reader.
    const std::uint64_t limit = 4 * (static_cast<std::uint64_t>(logged) + 16) + 400;
    {
        ImageSource source(image, start, flash.storageSize, chunk, loseEvery);
        NodeMemory_v2 memory(source, flash, start, logged);
        drain(memory, limit);
    }
    ImageSource source(image, start, flash.storageSize, chunk, loseEvery);
    DatalogDownloader downloader(std::make_unique<NodeMemory_v2>(source, flash, start, logged), 2);
    download(downloader, limit);
    return 0;
}
