// What a wireless node logged into its flash, as one stream of bytes with a read position, fetched from
// the node on demand. Two forms, one per datalogging generation:
//   NodeMemory_v1  264-byte pages from page 2 on, by page download; keeps the last two pages
//   NodeMemory_v2  a ring of the flash's storage size from the session's start address, by logged-data
//                  reads; hands out only blocks whose checksum holds and skips a corrupt block with the
//                  rest of its flash block
//
// The readers never go back to the node for bytes they hold; a failed fetch leaves the read position
// where it was, so reading again retries it.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/wireless/FlashInfo.h"

#include <cstdint>
#include <string>

namespace vexa
{

// Where a reader fetches from: a node behind its base station, or a test's image.
class NodeMemorySource
{
public:
    virtual ~NodeMemorySource() = default;
    virtual uint32_t nodeAddress() const = 0;
    // One 264-byte page; false when the node does not answer.
    virtual bool downloadPage(uint16_t page, ByteStream& data) = 0;
    // Appends what the node sends from the flash address; false when it does not answer.
    virtual bool getLoggedData(uint32_t flashAddress, ByteStream& data) = 0;
};

class NodeMemory
{
public:
    static constexpr const char* noMoreData = "There is no more data available to download from the Node.";
    static constexpr const char* downloadFailed = "Failed to download data from the Node.";

    virtual ~NodeMemory() = default;

    // vexa::Error_NoData past the end; vexa::Error_NodeCommunication when a fetch fails.
    virtual uint8_t nextByte() = 0;
    virtual bool isNextByteNewHeader() = 0;
    virtual uint32_t readPosition() const = 0;
    virtual void setReadPosition(uint32_t position) = 0;
    virtual uint32_t bytesRemaining() const = 0;
    virtual float percentComplete() const = 0;

    // littleEndian: the first byte is the least significant.
    uint16_t readUint16(bool littleEndian);
    uint32_t readUint24(bool littleEndian);
    uint32_t readUint32(bool littleEndian);
    int32_t readInt24(bool littleEndian);
    uint64_t readUint64(); // always least significant byte first
    float readFloat(bool littleEndian);
    void readString(uint32_t count, std::string& text);
    void skip(uint32_t count);
};

class NodeMemory_v1 : public NodeMemory
{
public:
    static constexpr uint32_t pageSize = 264;
    static constexpr uint16_t firstLogPage = 2;

    // The node's datalog page index and page offset: where its logging would write next.
    NodeMemory_v1(NodeMemorySource& source, uint16_t logPage, uint16_t pageOffset);

    uint8_t nextByte() override;
    // Consumes nothing.
    bool isNextByteNewHeader() override;
    uint32_t readPosition() const override { return m_position; }
    void setReadPosition(uint32_t position) override { m_position = position; }
    uint32_t bytesRemaining() const override;
    float percentComplete() const override;
    uint32_t totalBytes() const { return m_totalBytes; }

private:
    const ByteStream& page(uint16_t number);

    NodeMemorySource& m_source;
    uint32_t m_totalBytes = 0;
    uint32_t m_position = 0;
    uint16_t m_currentPageNumber = 0;
    ByteStream m_currentPage;
    uint16_t m_previousPageNumber = 0;
    ByteStream m_previousPage;
};

class NodeMemory_v2 : public NodeMemory
{
public:
    // Fetches in a row that bring nothing before the reader gives up.
    static constexpr int maxFetchesWithoutProgress = 100;

    // The flash must be known (storage and block size above 0): vexa::Error_NotSupported otherwise.
    NodeMemory_v2(NodeMemorySource& source, const FlashInfo& flash, uint32_t startAddress, uint32_t totalBytes);

    uint8_t nextByte() override;
    // True at the start of a block.
    bool isNextByteNewHeader() override;
    // Within the current block.
    uint32_t readPosition() const override { return m_readIndex; }
    void setReadPosition(uint32_t) override {}
    uint32_t bytesRemaining() const override;
    float percentComplete() const override;

private:
    enum class Check
    {
        valid,
        incomplete,
        invalid,
    };

    struct BlockState
    {
        uint32_t rawBytesPerSweep = 0;
        uint32_t derivedBytesPerSweep = 0;
        bool derived = false;
    };

    // The fetch buffer's first block; its length without the checksum in `length`, and the sweep sizes it
    // sets in `state`.
    Check checkBlock(uint64_t& length, BlockState& state) const;
    // The next good block into `target`; leaves it empty at the end of the data.
    void fetchBlock(ByteStream& target);
    uint64_t stillToFetch() const { return m_totalBytes - m_fetchOffset; }

    NodeMemorySource& m_source;
    uint32_t m_totalBytes;
    FlashInfo m_flash;
    uint32_t m_startAddress;
    // Offsets from the start address along the ring.
    uint64_t m_fetchOffset = 0;  // where the next fetch reads
    uint64_t m_bufferOffset = 0; // where the fetch buffer's first byte lies
    ByteStream m_currentBlock;
    uint32_t m_readIndex = 0;
    ByteStream m_fetchBuffer;
    BlockState m_state;
    bool m_endReached = false;
};

} // namespace vexa
