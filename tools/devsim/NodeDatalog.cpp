/*
 * Builds in memory the bytes a simulated node would have logged, as checked blocks in a ring of
 * the flash's size or as one unbroken run of pages. The constructor picks the layout once and
 * fills it with sessions of computed sweeps until the requested size has no room for the next
 * piece. Checked blocks go through one placing step that owns the cursor and the written count, so
 * the sessions made up front and those logged live later line up in the same ring. A live session
 * has to be started before sweeps are counted into it, and ending it writes out the sweeps still
 * pending. The option parser here fills the settings that the constructor takes.
 */
#include "tools/devsim/NodeDatalog.h"

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/OptionNumber.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace devsim
{

namespace
{

constexpr std::uint32_t sweepsPerSession = 5000;
// Has to stay at 255 or below, because a block stores its sweep count in one byte.
constexpr std::uint32_t sweepsPerBlock = 100;
constexpr std::uint64_t firstSessionSeconds = 1700000000;
constexpr std::uint64_t secondsBetweenSessions = 3600;
constexpr std::uint8_t dataType = 3;
constexpr std::uint32_t derivedSweeps = 10;
// ORed into the rate, which is why the option parser refuses rates that reach this bit: 1 hertz is
// stored as 0x80000001.
constexpr std::uint32_t derivedHertzBit = 0x80000000u; // set: the derived rate is in hertz, else in seconds
constexpr std::uint8_t derivedRms = 0;

void le16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void le32(Bytes& out, std::uint32_t value)
{
    le16(out, value & 0xFFFF);
    le16(out, value >> 16);
}

void le64(Bytes& out, std::uint64_t value)
{
    le32(out, static_cast<std::uint32_t>(value));
    le32(out, static_cast<std::uint32_t>(value >> 32));
}

void be16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Equation, unit, slope and offset (floats low byte first).
void calibration(Bytes& out, const LoggedCalibration& channel = {})
{
    out.push_back(4);
    out.push_back(channel.unit);
    le32(out, std::bit_cast<std::uint32_t>(channel.slope));
    le32(out, std::bit_cast<std::uint32_t>(channel.offset));
}

// Appends one 16-bit word per set channel bit, lowest channel first. Channel 2 at sweep 5 gives
// 2005. The mask lets a long live session wrap at 65536 instead of spilling over.
void sweep(Bytes& out, std::uint16_t channels, std::uint32_t k, bool littleEndian)
{
    for (std::uint32_t c = 1; c <= 16; ++c)
        if (channels & (1u << (c - 1)))
        {
            const std::uint32_t value = (c * 1000 + k) & 0xFFFF;
            littleEndian ? le16(out, value) : be16(out, value);
        }
}

// Runs over everything already in the block, its marker included, so it must be the last step
// before placing. Both sums wrap at 256. For the bytes 01 02, sum1 ends at 3 and sum2 at 1 + 3 =
// 4, so 04 03 is appended.
void sealBlock(Bytes& block)
{
    std::uint8_t sum1 = 0;
    std::uint8_t sum2 = 0;
    for (std::uint8_t byte : block)
    {
        sum1 = static_cast<std::uint8_t>(sum1 + byte);
        sum2 = static_cast<std::uint8_t>(sum2 + sum1);
    }
    block.push_back(sum2);
    block.push_back(sum1);
}

// Splits at the first '=' and throws when there is none. --drop-reads uses it too, with an EEPROM
// location in the place of the node.
std::pair<std::uint32_t, std::uint32_t> nodeAndNumber(const std::string& text, const std::string& option)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw std::invalid_argument(option + " takes ADDR=N: " + text);
    return {static_cast<std::uint32_t>(parseOptionNumber(text.substr(0, equals), option, 0xFFFFFFFF)),
            static_cast<std::uint32_t>(parseOptionNumber(text.substr(equals + 1), option, 0xFFFFFFFF))};
}

} // namespace

// Calls value() only inside a branch that matched, so an option not known here takes no argument
// and returns false. Bad values throw.
bool parseNodeLogOption(NodeLogOptions& options, const std::string& option,
                        const std::function<const std::string&()>& value)
{
    if (option == "--node-datalog")
    {
        // ADDR=BYTES[:start=FLASHADDRESS]
        std::string text = value();
        std::uint32_t start = 0;
        // The suffix is cut off before the ADDR=BYTES part is parsed; 7 is the length of
        // ":start=".
        if (const std::size_t colon = text.find(":start="); colon != std::string::npos)
        {
            start = static_cast<std::uint32_t>(
                parseOptionNumber(text.substr(colon + 7), option, NodeDatalog::storageSize - 1));
            text = text.substr(0, colon);
        }
        const auto [node, bytes] = nodeAndNumber(text, option);
        if (bytes > NodeDatalog::storageSize)
            throw std::invalid_argument(option + ": at most 4194304 bytes");
        // Sets the two fields one by one instead of replacing the entry, so a derived rate or
        // corrupt offset given earlier for the node is kept.
        options.datalogs[node].bytes = bytes;
        options.datalogs[node].start = start;
    }
    else if (option == "--node-datalog-derived")
    {
        const auto [node, hertz] = nodeAndNumber(value(), option);
        if (hertz == 0 || hertz >= derivedHertzBit)
            throw std::invalid_argument(option + " takes a rate of 1 hertz or more");
        options.datalogs[node].derivedHz = hertz;
    }
    else if (option == "--node-datalog-corrupt")
    {
        const auto [node, offset] = nodeAndNumber(value(), option);
        options.datalogs[node].corruptAt = offset;
    }
    else if (option == "--drop-answers")
    {
        const auto [node, every] = nodeAndNumber(value(), option);
        // With 1, the node would leave every command unanswered.
        if (every < 2)
            throw std::invalid_argument(option + " takes N of 2 or more");
        options.dropAnswers[node] = every;
    }
    else if (option == "--fail-logged-reads")
    {
        // ADDR=N[:after=M]
        std::string text = value();
        std::uint32_t after = 0;
        if (const std::size_t colon = text.find(":after="); colon != std::string::npos)
        {
            after = static_cast<std::uint32_t>(parseOptionNumber(text.substr(colon + 7), option, 0xFFFFFFFF));
            text = text.substr(0, colon);
        }
        const auto [node, count] = nodeAndNumber(text, option);
        // Appends, so repeating the option adds another run of failures, while the other per-node
        // options overwrite their earlier value.
        options.failLoggedReads[node].push_back(LoggedReadFailures{count, after});
    }
    else if (option == "--drop-reads")
    {
        // ADDR:LOC=N
        const std::string& text = value();
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument(option + " takes ADDR:LOC=N: " + text);
        // The text after the colon has the shape LOC=N, so the first number of the pair is the
        // location here. The node address is parsed separately below.
        const auto [location, count] = nodeAndNumber(text.substr(colon + 1), option);
        if (location > 0xFFFE || location % 2 != 0)
            throw std::invalid_argument(option + ": EEPROM locations are even, up to 0xFFFE: " + text);
        const auto node = static_cast<std::uint32_t>(parseOptionNumber(text.substr(0, colon), option, 0xFFFFFFFF));
        options.dropReads[node][static_cast<std::uint16_t>(location)] = count;
    }
    else if (option == "--logged-chunk")
        options.loggedChunk = static_cast<std::uint32_t>(parseOptionNumber(value(), option, 65000));
    else if (option == "--link-rate")
        options.linkRate = static_cast<std::uint32_t>(parseOptionNumber(value(), option, 1000000000));
    else if (option == "--idle-ms")
        options.idleMs = static_cast<unsigned>(parseOptionNumber(value(), option, 600000));
    else
        return false;
    return true;
}

std::string nodeLogUsage()
{
    return "  --node-datalog ADDR=BYTES[:start=FLASHADDRESS]  the node's flash holds BYTES of logged sessions\n"
           "                        (pages below node firmware 10.31758, checked blocks from it on)\n"
           "  --node-datalog-derived ADDR=HZ  (blocks) each session ends in 10 derived RMS sweeps of its\n"
           "                        channels at HZ, channel c's j-th being c x 100 + j + 0.5\n"
           "  --node-datalog-corrupt ADDR=OFFSET  breaks the logged byte at OFFSET\n"
           "  --fail-logged-reads ADDR=N[:after=M]  the node answers N logged-data reads in a row with an\n"
           "                        error once M reads were answered (0); may be given again\n"
           "  --drop-reads ADDR:LOC=N  the node leaves the first N reads of word LOC unanswered (single,\n"
           "                        batch or page reads that would hold it)\n"
           "  --logged-chunk N      bytes in a logged-data reply (1000, at most what the framing holds)\n"
           "  --drop-answers ADDR=N the node leaves every Nth command unanswered\n"
           "  --link-rate BYTES_PER_S  paces what the base station sends\n"
           "  --idle-ms N           how long a node takes to go idle (200)\n";
}

// The member initialisers must run before the writers, which read the start and the target. A
// start address is used only for blocks; a paged log begins at offset 0 of its bytes.
NodeDatalog::NodeDatalog(const NodeDatalogSettings& settings, bool paged, std::uint8_t rateCode, std::uint16_t channels)
    : m_paged(paged), m_start(paged ? 0 : settings.start % storageSize), m_target(settings.bytes)
{
    // A sweep without channels would have no bytes, so an empty mask becomes channel 1.
    if (channels == 0)
        channels = 0x0001;
    if (paged)
        writePages(rateCode, channels);
    else
        writeBlocks(rateCode, channels, settings.derivedHz);
    // Runs after the sums were computed, so the flipped byte no longer matches them. The offset
    // counts from the start of the log and wraps in the ring: start 4194300 with offset 10 hits
    // address 6. An offset at or past the logged size changes nothing.
    if (settings.corruptAt && *settings.corruptAt < m_logged)
    {
        const std::uint32_t at = paged ? *settings.corruptAt : (m_start + *settings.corruptAt) % storageSize;
        m_bytes[at] ^= 0x5A;
    }
}

// 32 samples per second give 31,250,000 ns, and a value of -30 gives 30 s. Zero falls through to
// one second, which also avoids a division by zero.
std::uint64_t NodeDatalog::periodNs(std::uint8_t rateCode)
{
    // Seconds between samples come as a negative number.
    const double perSecond = samplesPerSecondOfCode(rateCode);
    return perSecond > 0   ? static_cast<std::uint64_t>(1e9 / perSecond)
           : perSecond < 0 ? static_cast<std::uint64_t>(-perSecond * 1e9)
                           : 1000000000ull;
}

// Changes nothing when it returns false, so a caller can simply stop. Blocks must be no larger
// than a flash block, and m_bytes must already have the full storage size.
bool NodeDatalog::place(const Bytes& block, std::uint32_t limit)
{
    // With the cursor 65,000 bytes into a flash block, a block of 1,000 bytes does not fit in the
    // remaining 536, so pad is 536. The padding is not written and keeps the 0xFF of erased flash,
    // but it counts towards the limit.
    const std::uint32_t pad =
        m_cursor % flashBlock + block.size() > flashBlock ? flashBlock - m_cursor % flashBlock : 0;
    if (m_written + pad + block.size() > limit)
        return false;
    // The storage size is a whole number of flash blocks, so padding at the end of the ring lands
    // on address 0, itself the start of a flash block. A limit no larger than the storage keeps
    // the ring from overwriting its own start.
    m_cursor = (m_cursor + pad) % storageSize;
    for (std::uint8_t byte : block)
    {
        m_bytes[m_cursor] = byte;
        m_cursor = (m_cursor + 1) % storageSize;
    }
    m_written += pad + static_cast<std::uint32_t>(block.size());
    return true;
}

// The third byte counts what follows it up to the sum: 17 bytes plus 10 per channel, or 26 plus 10
// with derived data. Three raw channels give 47, and sixteen derived ones give 186, which still
// fits the byte. Any field added here has to be added to those numbers.
bool NodeDatalog::placeHeader(const Session& session, std::uint32_t limit)
{
    const auto channelCount = static_cast<std::uint32_t>(std::popcount(session.channels));
    const bool derived = session.derivedHz.has_value();
    // Kind 1 adds the derived flag (raw first), the entry count, the derived rate and one RMS entry.
    Bytes header{0xBB, static_cast<std::uint8_t>(derived ? 1 : 0),
                 static_cast<std::uint8_t>((derived ? 26 : 17) + 10 * channelCount), 0};
    if (derived)
        header.push_back(0);
    header.insert(header.end(), {0, 0});
    le16(header, session.number);
    le64(header, session.startNs);
    header.push_back(session.rateCode);
    le16(header, session.channels);
    header.push_back(dataType);
    if (derived)
    {
        header.push_back(1);
        le32(header, *session.derivedHz | derivedHertzBit);
    }
    for (std::uint32_t c = 0; c < channelCount; ++c)
        calibration(header, c < session.calibrations.size() ? session.calibrations[c] : LoggedCalibration{});
    if (derived)
    {
        header.push_back(derivedRms);
        le16(header, session.channels);
    }
    sealBlock(header);
    return place(header, limit);
}

// The block carries the time just after the last raw sweep, start + rawSweeps x period. It is
// timed wherever it lands, unlike the raw sweeps, and its third byte flags it as derived.
bool NodeDatalog::placeDerived(const Session& session, std::uint32_t rawSweeps, std::uint32_t limit)
{
    Bytes block{0xBD, static_cast<std::uint8_t>(derivedSweeps), 1};
    le64(block, session.startNs + rawSweeps * periodNs(session.rateCode));
    le16(block, session.number);
    // Sweep j of channel c holds c x 100 + j + 0.5.
    for (std::uint32_t j = 0; j < derivedSweeps; ++j)
        for (std::uint32_t c = 1; c <= 16; ++c)
            if (session.channels & (1u << (c - 1)))
                le32(block, std::bit_cast<std::uint32_t>(static_cast<float>(c * 100 + j) + 0.5f));
    sealBlock(block);
    return place(block, limit);
}

// Sweep numbers run on through the session, so k sets both the values and the time of the block.
// count must fit one byte.
bool NodeDatalog::placeSweeps(const Session& session, std::uint32_t k, std::uint32_t count, std::uint32_t limit)
{
    Bytes sweeps;
    for (std::uint32_t i = k; i < k + count; ++i)
        sweep(sweeps, session.channels, i, true);
    // A flash block opens with a timed block, so a reader that skipped to it knows where it is.
    const std::uint32_t plainSize = static_cast<std::uint32_t>(sweeps.size()) + 4;
    // Has to agree with what place will do at the same cursor. One channel gives 200 bytes of
    // sweeps and a plain size of 204 (marker, count, two sum bytes). At offset 65,400 that would
    // cross, so the timed form is chosen; being 10 bytes longer it crosses as well, and place
    // moves it to the next flash block.
    const bool opensFlashBlock = m_cursor % flashBlock == 0 || m_cursor % flashBlock + plainSize > flashBlock;
    Bytes block{static_cast<std::uint8_t>(opensFlashBlock ? 0xBC : 0xBA), static_cast<std::uint8_t>(count)};
    if (opensFlashBlock)
    {
        le64(block, session.startNs + k * periodNs(session.rateCode));
        le16(block, session.number);
    }
    block.insert(block.end(), sweeps.begin(), sweeps.end());
    sealBlock(block);
    return place(block, limit);
}

void NodeDatalog::writeBlocks(std::uint8_t rateCode, std::uint16_t channels, std::optional<std::uint32_t> derivedHz)
{
    m_bytes.assign(storageSize, 0xFF);
    m_cursor = m_start;
    // Ends only when a piece does not fit. A session counts as soon as its header is placed, so
    // the last one may hold fewer sweeps than the others, or none.
    for (std::uint16_t number = 1;; ++number)
    {
        const Session session{number, (firstSessionSeconds + secondsBetweenSessions * (number - 1)) * 1000000000ull,
                              rateCode, channels, derivedHz, {}};
        if (!placeHeader(session, m_target))
            break;
        m_sessions = number;
        bool full = false;
        for (std::uint32_t k = 0; k < sweepsPerSession && !full; k += sweepsPerBlock)
            full = !placeSweeps(session, k, sweepsPerBlock, m_target);
        if (!full && derivedHz)
            full = !placeDerived(session, sweepsPerSession, m_target);
        if (full)
            break;
    }
    // The rest of the logged size stays erased: the reader skips it as it skips any bad block.
    m_logged = m_target;
}

// Appends after what was really written, with the whole flash as limit instead of the configured
// size. False means a paged log or no room for the header; the session number is then not used up.
bool NodeDatalog::startSession(std::uint64_t startNs, std::uint8_t rateCode, std::uint16_t channels,
                               const std::vector<LoggedCalibration>& calibrations)
{
    // Writes out the sweeps still pending from an earlier session before the new header goes in,
    // so they stay with their own session.
    endSession();
    if (m_paged)
        return false;
    Session session{static_cast<std::uint16_t>(m_sessions + 1), startNs, rateCode,
                    channels ? channels : std::uint16_t{0x0001}, std::nullopt, calibrations};
    if (!placeHeader(session, storageSize))
        return false;
    m_sessions = session.number;
    // The log size may already be larger than what was written, because writeBlocks sets it to the
    // target. With a target of 1000 and one raw channel, 848 bytes are written; a 32-byte header
    // brings that to 880, and the size stays 1000.
    m_logged = std::max(m_logged, m_written);
    m_logging = session;
    m_loggedSweeps = 0;
    m_pendingSweeps = 0;
    return true;
}

void NodeDatalog::logSweeps(std::uint64_t count)
{
    if (!m_logging)
        return;
    m_pendingSweeps += count;
    // A call with 250 sweeps writes two blocks and leaves 50 pending. When the flash is full,
    // logBlock drops the session, so the loop must stop and later calls return at the check above.
    while (m_pendingSweeps >= sweepsPerBlock)
        if (!logBlock(sweepsPerBlock))
            return;
}

void NodeDatalog::endSession()
{
    // Fewer than 100 sweeps are left here, because logSweeps writes full blocks as soon as it can,
    // so the count fits the block's byte.
    if (m_logging && m_pendingSweeps > 0)
        logBlock(static_cast<std::uint32_t>(m_pendingSweeps));
    m_logging.reset();
}

bool NodeDatalog::logBlock(std::uint32_t count)
{
    // On failure the session is closed without advancing the counters.
    if (!placeSweeps(*m_logging, static_cast<std::uint32_t>(m_loggedSweeps), count, storageSize))
    {
        m_logging.reset();
        return false;
    }
    m_loggedSweeps += count;
    m_pendingSweeps -= count;
    m_logged = std::max(m_logged, m_written);
    return true;
}

void NodeDatalog::writePages(std::uint8_t rateCode, std::uint16_t channels)
{
    // Codes 101 to 108 are stored as 0 to 7, so 108 becomes 7; other codes are stored as they are.
    const std::uint16_t dataloggingRate =
        rateCode >= 101 && rateCode <= 108 ? static_cast<std::uint16_t>(rateCode - 101) : rateCode;
    const auto channelCount = static_cast<std::uint32_t>(std::popcount(channels));
    const std::uint32_t sweepBytes = channelCount * 2;
    for (std::uint16_t session = 1;; ++session)
    {
        Bytes header{0xFF, 0xFF, 0xFD, 0x00, 0x02, 0x01};
        // Counts the bytes up to and including the text length word: four words, two single bytes
        // and that word make 12.
        be16(header, 12);
        // Sweeps are counted in hundreds, so 5000 is stored as 50, even when the target cuts the
        // session short.
        be16(header, sweepsPerSession / 100);
        be16(header, session);
        be16(header, channels);
        be16(header, dataloggingRate);
        header.push_back(dataType);
        header.push_back(0);
        be16(header, 0); // no text
        // Size of one channel's calibration, matching what calibration appends.
        be16(header, 10);
        for (std::uint32_t c = 0; c < channelCount; ++c)
            calibration(header);
        // Size of the time that follows: 32 bits of seconds, high half first, then two zero words.
        be16(header, 8);
        const std::uint64_t seconds = firstSessionSeconds + secondsBetweenSessions * (session - 1);
        be16(header, static_cast<std::uint32_t>(seconds >> 16));
        be16(header, static_cast<std::uint32_t>(seconds & 0xFFFF));
        be16(header, 0);
        be16(header, 0);
        // A header is written only when at least one sweep fits behind it. Nothing is aligned to
        // pages, so sessions and sweeps may run across a page boundary.
        if (m_bytes.size() + header.size() + sweepBytes > m_target)
            break;
        m_bytes.insert(m_bytes.end(), header.begin(), header.end());
        m_sessions = session;
        std::uint32_t k = 0;
        for (; k < sweepsPerSession && m_bytes.size() + sweepBytes <= m_target; ++k)
            sweep(m_bytes, channels, k, false);
        if (k < sweepsPerSession)
            break;
    }
    m_logged = static_cast<std::uint32_t>(m_bytes.size());
}

// Stops at the end of the flash instead of wrapping: 1000 bytes asked for at 4194300 return 4.
// Reading the part of a ring that wrapped takes another read from address 0.
Bytes NodeDatalog::read(std::uint32_t address, std::uint32_t count) const
{
    if (m_paged || address >= storageSize)
        return {};
    const std::uint32_t end = std::min<std::uint32_t>(storageSize, address + count);
    return Bytes(m_bytes.begin() + address, m_bytes.begin() + end);
}

// The stored bytes begin with page 2, so page 3 starts at offset 264. Lower page numbers and block
// logs give a page of 0xFF.
Bytes NodeDatalog::page(std::uint16_t number) const
{
    Bytes out(pageSize, 0xFF);
    if (!m_paged || number < 2)
        return out;
    const std::size_t from = static_cast<std::size_t>(number - 2) * pageSize;
    for (std::size_t i = 0; i < pageSize && from + i < m_bytes.size(); ++i)
        out[i] = m_bytes[from + i];
    return out;
}

// Drops a running session without ending it, since ending it would write its pending sweeps into
// the fresh flash. Sweeps are then ignored until the next session starts, which is number 1 again.
// The cursor returns to the start address, not to 0.
void NodeDatalog::erase()
{
    m_bytes.assign(m_paged ? 0 : storageSize, 0xFF);
    m_logged = 0;
    m_sessions = 0;
    m_cursor = m_start;
    m_written = 0;
    m_logging.reset();
}

} // namespace devsim
