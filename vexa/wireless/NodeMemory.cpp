/*
 * Turns a node's logged memory into a stream of bytes and builds numbers and strings from it. The
 * readers rest on nextByte() alone, which each generation supplies: v1 downloads pages and keeps
 * the last two, while v2 gathers data from a ring of flash and releases a block only after its
 * checksum matches. Running out of log throws Error_NoData; a failed download throws
 * Error_NodeCommunication.
 */
#include "vexa/wireless/NodeMemory.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/WirelessTypes.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace vexa
{

namespace
{

// A first-generation header starts with FF FF FD, so this marker is tested twice in a row.
constexpr uint8_t headerMarker1 = 0xFF;
constexpr uint8_t headerMarker2 = 0xFD;
constexpr uint8_t maxTriggerType = 4;
constexpr uint16_t minHeaderLength = 10;
constexpr uint16_t maxHeaderLength = 62;

constexpr uint8_t plainBlock = 0xBA;
constexpr uint8_t sessionHeader = 0xBB;
constexpr uint8_t timedBlock = 0xBC;
constexpr uint8_t timedFlaggedBlock = 0xBD;
constexpr uint32_t checksumSize = 2;
constexpr uint8_t highestDerivedCategory = 5;
constexpr uint32_t bytesPerCalibration = 10;
constexpr uint32_t bytesPerDerivedEntry = 3;
// Header bytes before the calibrations: type, kind, length, count, ... data type (kind 0), and the
// derived count and rate on top (kind 1).
constexpr uint32_t kind0Fixed = 20;
constexpr uint32_t kind1Fixed = 26;
constexpr uint32_t kind0MinLength = 27;
constexpr uint32_t kind0MaxLength = 177;
constexpr uint32_t kind1MinLength = 26;

// Accepts 2.1, 2.0 and 1.0 only; 1.1, for instance, is refused.
bool knownVersion(uint8_t major, uint8_t minor)
{
    return (major == 2 && (minor == 1 || minor == 0)) || (major == 1 && minor == 0);
}

} // namespace

// ---- readers ---------------------------------------------------------------------------------------------

uint16_t NodeMemory::readUint16(bool littleEndian)
{
    // Each byte gets its own statement because C++ does not fix the order in which function
    // arguments are evaluated; calling nextByte() inside the argument list could swap bytes.
    const uint8_t b0 = nextByte();
    const uint8_t b1 = nextByte();
    return Utils::make_uint16(b0, b1, littleEndian);
}

uint32_t NodeMemory::readUint24(bool littleEndian)
{
    const uint8_t b0 = nextByte();
    const uint8_t b1 = nextByte();
    const uint8_t b2 = nextByte();
    // The zero goes in at the most significant end: bytes 01 02 03 give 0x030201 in little-endian
    // order and 0x010203 otherwise.
    return littleEndian ? Utils::make_uint32(b0, b1, b2, 0, true) : Utils::make_uint32(0, b0, b1, b2);
}

uint32_t NodeMemory::readUint32(bool littleEndian)
{
    const uint8_t b0 = nextByte();
    const uint8_t b1 = nextByte();
    const uint8_t b2 = nextByte();
    const uint8_t b3 = nextByte();
    return Utils::make_uint32(b0, b1, b2, b3, littleEndian);
}

int32_t NodeMemory::readInt24(bool littleEndian)
{
    uint32_t value = readUint24(littleEndian);
    // Bit 23 is the sign, so it is copied into the top byte: 0xFFFFFE becomes 0xFFFFFFFE, which is
    // -2, while 0x7FFFFF stays positive.
    if (value & 0x800000)
        value |= 0xFF000000;
    return static_cast<int32_t>(value);
}

uint64_t NodeMemory::readUint64()
{
    uint8_t b[8];
    for (uint8_t& byte : b)
        byte = nextByte();
    return Utils::make_uint64(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], true);
}

float NodeMemory::readFloat(bool littleEndian)
{
    const uint8_t b0 = nextByte();
    const uint8_t b1 = nextByte();
    const uint8_t b2 = nextByte();
    const uint8_t b3 = nextByte();
    return Utils::make_float(b0, b1, b2, b3, littleEndian);
}

void NodeMemory::readString(uint32_t count, std::string& text)
{
    // Appends without clearing text, and if the log ends midway the characters read so far stay in
    // it.
    for (uint32_t i = 0; i < count; ++i)
        text.push_back(static_cast<char>(nextByte()));
}

void NodeMemory::skip(uint32_t count)
{
    // Steps through nextByte() so that page changes, block checks and the end of the log are
    // handled as in a normal read.
    for (uint32_t i = 0; i < count; ++i)
        nextByte();
}

// ---- first generation: pages ---------------------------------------------------------------------------

NodeMemory_v1::NodeMemory_v1(NodeMemorySource& source, uint16_t logPage, uint16_t pageOffset) : m_source(source)
{
    uint32_t page = logPage;
    uint32_t offset = pageOffset;
    // A full page is carried over as offset 0 of the next one. With logPage just below
    // firstLogPage and a full offset, this carry makes the total 0 instead of one page.
    if (offset >= pageSize)
    {
        page += 1;
        offset -= pageSize;
    }
    // Guards the unsigned subtraction, which would wrap for a page below firstLogPage. Two pages
    // past firstLogPage with offset 10 gives 2 * pageSize + 10 bytes.
    const uint32_t fullPages = page < firstLogPage ? 0 : page - firstLogPage;
    m_totalBytes = offset + fullPages * pageSize;
}

// Two pages are kept because isNextByteNewHeader() may read across a page boundary and then step
// back, which would otherwise cost another download. The reference returned holds only until the
// next call, which may move the pages.
const ByteStream& NodeMemory_v1::page(uint16_t number)
{
    if (m_currentPageNumber == number && !m_currentPage.empty())
        return m_currentPage;
    if (m_previousPageNumber == number && !m_previousPage.empty())
        return m_previousPage;
    // Downloads into a local, so a failure leaves both kept pages and their numbers as they were.
    ByteStream downloaded;
    if (!m_source.downloadPage(number, downloaded))
        throw Error_NodeCommunication(m_source.nodeAddress(), downloadFailed);
    if (!m_currentPage.empty())
    {
        m_previousPage = std::move(m_currentPage);
        m_previousPageNumber = m_currentPageNumber;
    }
    m_currentPage = std::move(downloaded);
    m_currentPageNumber = number;
    return m_currentPage;
}

uint8_t NodeMemory_v1::nextByte()
{
    if (m_position >= m_totalBytes)
        throw Error_NoData(noMoreData);
    const auto number = static_cast<uint16_t>(m_position / pageSize + firstLogPage);
    const ByteStream& bytes = page(number);
    const uint32_t offset = m_position % pageSize;
    // A short page raises a different error from the end of the log. The position has not moved
    // yet, so the same byte can be asked for again.
    if (offset >= bytes.size())
        throw std::out_of_range("The page from the Node is short");
    ++m_position;
    return bytes.read_uint8(offset);
}

bool NodeMemory_v1::isNextByteNewHeader()
{
    const uint32_t start = m_position;
    // The destructor puts the position back on every return, and also when a download throws
    // during the look-ahead.
    struct Restore
    {
        NodeMemory_v1& memory;
        uint32_t position;
        ~Restore() { memory.m_position = position; }
    } restore{*this, start};

    // The look-ahead reads eight bytes at most, so with 14 left it cannot run into the end of the
    // log.
    if (bytesRemaining() < 14)
        return false;
    if (nextByte() != headerMarker1 || nextByte() != headerMarker1 || nextByte() != headerMarker2)
        return false;
    if (nextByte() > maxTriggerType)
        return false;
    const uint8_t major = nextByte();
    const uint8_t minor = nextByte();
    if (!knownVersion(major, minor))
        return false;
    const uint16_t length = readUint16(false);
    // An unknown rate code is not tested here: the header is parsed and refused as a whole, so its bytes
    // are never taken for sweeps.
    return length >= minHeaderLength && length <= maxHeaderLength;
}

uint32_t NodeMemory_v1::bytesRemaining() const
{
    return m_position >= m_totalBytes ? 0 : m_totalBytes - m_position;
}

float NodeMemory_v1::percentComplete() const
{
    // An empty log counts as complete, which also avoids dividing by zero.
    if (m_totalBytes == 0 || m_position > m_totalBytes)
        return 100.0f;
    return static_cast<float>(static_cast<double>(m_position) / m_totalBytes * 100.0);
}

// ---- second generation: checked blocks -------------------------------------------------------------------

NodeMemory_v2::NodeMemory_v2(NodeMemorySource& source, const FlashInfo& flash, uint32_t startAddress,
                             uint32_t totalBytes)
    : m_source(source), m_totalBytes(totalBytes), m_flash(flash), m_startAddress(startAddress)
{
    // Must come before the modulo below and those in fetchBlock(), which divide by these sizes.
    if (flash.storageSize == 0 || flash.blockSize == 0)
        throw Error_NotSupported("The flash memory of this Node is not supported.");
    m_startAddress = startAddress % flash.storageSize;
    m_totalBytes = std::min(totalBytes, flash.storageSize);
}

// Examines the block at the front of the buffer without changing any member. The new state goes to
// the caller's copy; incomplete asks for more bytes, invalid means no further bytes can help.
NodeMemory_v2::Check NodeMemory_v2::checkBlock(uint64_t& length, BlockState& state) const
{
    const Bytes& b = m_fetchBuffer.data();
    const std::size_t have = b.size();
    if (have == 0)
        return Check::incomplete;
    // Does no bounds check, so each use must come after a test that enough bytes are present.
    const auto le16 = [&](std::size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    const auto sweepBytes = [&](bool derived) { return derived ? state.derivedBytesPerSweep : state.rawBytesPerSweep; };

    switch (b[0])
    {
    case plainBlock:
        if (have < 2)
            return Check::incomplete;
        // Sweep sizes come from the last valid session header: 10 sweeps of 6 bytes make a block
        // of 62 bytes, checksum not included.
        length = 2 + static_cast<uint64_t>(b[1]) * sweepBytes(state.derived);
        break;
    case timedBlock:
        if (have < 12)
            return Check::incomplete;
        length = 12 + static_cast<uint64_t>(b[1]) * sweepBytes(state.derived);
        break;
    case timedFlaggedBlock:
        if (have < 13)
            return Check::incomplete;
        if (b[2] > 1)
            return Check::invalid;
        // If the block proves valid, the flag also applies to later blocks that carry none of
        // their own.
        state.derived = b[2] == 1;
        length = 13 + static_cast<uint64_t>(b[1]) * sweepBytes(state.derived);
        break;
    case sessionHeader:
    {
        if (have < 2)
            return Check::incomplete;
        const uint8_t kind = b[1];
        if (kind > 1)
            return Check::invalid;
        if (have < (kind == 0 ? kind0Fixed : kind1Fixed))
            return Check::incomplete;
        const uint32_t headerLength = b[2];
        const uint32_t count = b[3];
        // Kind 1 carries the derived flag before the fields kind 0 has.
        const std::size_t shift = kind == 0 ? 0 : 1;
        // Each set bit is one channel: mask 0x0007 means three channels, 30 calibration bytes and,
        // for kind 0, a fixed part of 50.
        const uint32_t channels = static_cast<uint32_t>(std::popcount(le16(17 + shift)));
        const uint8_t dataType = b[19 + shift];
        uint32_t fixed = kind0Fixed + channels * bytesPerCalibration;
        bool derived = false;
        uint32_t derivedBytes = 0;
        if (kind == 0)
        {
            // The length leaves out the first three bytes, so the bounds match one channel (20 +
            // 10 = 30) and sixteen (20 + 160 = 180).
            if (headerLength < kind0MinLength || headerLength > kind0MaxLength)
                return Check::invalid;
        }
        else
        {
            if (b[4] > 1 || headerLength < kind1MinLength)
                return Check::invalid;
            derived = b[4] == 1;
            const uint32_t entries = b[21];
            fixed = kind1Fixed + channels * bytesPerCalibration + entries * bytesPerDerivedEntry;
            // Tested before waiting for more data, so a header too short for its own tables is
            // refused at once.
            if (headerLength + 3 < fixed)
                return Check::invalid;
            if (have < fixed)
                return Check::incomplete;
            for (uint32_t entry = 0; entry < entries; ++entry)
            {
                const std::size_t at = kind1Fixed + channels * bytesPerCalibration + entry * bytesPerDerivedEntry;
                if (b[at] > highestDerivedCategory)
                    continue;
                // Four bytes for each channel in the entry's mask: 0x0005 adds 8. Entries of a
                // higher category add nothing to the sweep.
                derivedBytes += static_cast<uint32_t>(std::popcount(le16(at + 1))) * 4;
            }
        }
        if (headerLength + 3 < fixed)
            return Check::invalid;
        state.rawBytesPerSweep = channels * WirelessTypes::dataTypeSize(dataType);
        state.derivedBytesPerSweep = derivedBytes;
        state.derived = derived;
        length = headerLength + 3 + static_cast<uint64_t>(count) * sweepBytes(derived);
        break;
    }
    default:
        return Check::invalid;
    }

    // Stops a nonsense length from making the caller fetch data for a block that could not fit in
    // the flash.
    if (length > m_flash.storageSize)
        return Check::invalid;
    if (have < length + checksumSize)
        return Check::incomplete;
    // The sum covers the block from its type byte on and is stored little-endian right behind it.
    const uint16_t sum = ByteStream::fletcherOf(b.data(), static_cast<std::size_t>(length));
    const uint16_t stored = static_cast<uint16_t>(le16(static_cast<std::size_t>(length)));
    return sum == stored ? Check::valid : Check::invalid;
}

// Loops until a valid block is at the front of the buffer, and leaves target untouched when the
// log ends first.
void NodeMemory_v2::fetchBlock(ByteStream& target)
{
    int fetchesWithoutProgress = 0;
    for (;;)
    {
        uint64_t length = 0;
        // Works on a copy, so a block that fails its check cannot change the sweep sizes used for
        // the next one.
        BlockState state = m_state;
        const Check check = checkBlock(length, state);
        if (check == Check::valid)
        {
            m_state = state;
            Bytes& buffer = m_fetchBuffer.data();
            target.data().assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length + checksumSize));
            m_bufferOffset += length + checksumSize;
            return;
        }
        if (check == Check::invalid)
        {
            // The rest of the flash block the bad block lies in is skipped.
            const uint64_t address = (m_startAddress + m_bufferOffset) % m_flash.storageSize;
            // With 4096-byte flash blocks and a bad block at address 5000, reading resumes 3192
            // bytes on, at 8192. At least one byte is skipped each time, so the loop advances;
            // buffered bytes past the boundary are fetched again.
            const uint64_t boundary = m_bufferOffset + m_flash.blockSize - address % m_flash.blockSize;
            m_fetchBuffer.clear();
            m_fetchOffset = std::min<uint64_t>(boundary, m_totalBytes);
            m_bufferOffset = m_fetchOffset;
            continue;
        }
        // A block still incomplete when nothing is left to fetch was cut off, so its bytes are
        // dropped.
        if (stillToFetch() == 0)
        {
            m_endReached = true;
            m_fetchBuffer.clear();
            m_bufferOffset = m_fetchOffset;
            return;
        }

        const auto address = static_cast<uint32_t>((m_startAddress + m_fetchOffset) % m_flash.storageSize);
        ByteStream received;
        if (!m_source.getLoggedData(address, received))
            throw Error_NodeCommunication(m_source.nodeAddress(), downloadFailed);
        // Nothing past the logged area, and nothing across the end of the ring (the next fetch wraps).
        const uint64_t usable =
            std::min<uint64_t>({received.size(), stillToFetch(), m_flash.storageSize - static_cast<uint64_t>(address)});
        // Only an empty reply gets here, since there is still data to fetch and the address lies
        // inside the ring. A run of such replies ends in an error instead of an endless loop.
        if (usable == 0)
        {
            if (++fetchesWithoutProgress >= maxFetchesWithoutProgress)
                throw Error_NodeCommunication(m_source.nodeAddress(), downloadFailed);
            continue;
        }
        fetchesWithoutProgress = 0;
        Bytes& buffer = m_fetchBuffer.data();
        buffer.insert(buffer.end(), received.data().begin(),
                      received.data().begin() + static_cast<std::ptrdiff_t>(usable));
        m_fetchOffset += usable;
    }
}

uint8_t NodeMemory_v2::nextByte()
{
    while (m_readIndex >= m_currentBlock.size())
    {
        if (m_endReached)
            throw Error_NoData(noMoreData);
        ByteStream block;
        fetchBlock(block);
        // A valid block has at least two bytes, so an empty one can only mean the end of the log.
        if (block.empty())
            throw Error_NoData(noMoreData);
        m_currentBlock = std::move(block);
        m_readIndex = 0;
    }
    return m_currentBlock.read_uint8(m_readIndex++);
}

// Blocks are loaded whole, so a new header can start only where the current block is used up. A
// true result does not promise a byte: what remains may fail its check.
bool NodeMemory_v2::isNextByteNewHeader()
{
    return bytesRemaining() > 0 && m_readIndex >= m_currentBlock.size();
}

// An upper bound, because the buffered and unfetched parts still include checksums and blocks that
// may be refused.
uint32_t NodeMemory_v2::bytesRemaining() const
{
    const uint64_t inBlock = m_readIndex < m_currentBlock.size() ? m_currentBlock.size() - m_readIndex : 0;
    if (m_endReached)
        return static_cast<uint32_t>(inBlock);
    return static_cast<uint32_t>(std::min<uint64_t>(inBlock + m_fetchBuffer.size() + stillToFetch(), UINT32_MAX));
}

float NodeMemory_v2::percentComplete() const
{
    if (m_totalBytes == 0)
        return 100.0f;
    const uint64_t inBlock = m_readIndex < m_currentBlock.size() ? m_currentBlock.size() - m_readIndex : 0;
    const uint64_t pending = m_endReached ? inBlock : inBlock + m_fetchBuffer.size() + stillToFetch();
    // Counts whatever is no longer pending as done, so skipped bad blocks move the percentage
    // forward too.
    const uint64_t done = m_totalBytes > pending ? m_totalBytes - pending : 0;
    return static_cast<float>(static_cast<double>(done) / m_totalBytes * 100.0);
}

} // namespace vexa
