#include "tools/devsim/NodeDatalog.h"

#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/OptionNumber.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace devsim
{

namespace
{

constexpr std::uint32_t sweepsPerSession = 5000;
constexpr std::uint32_t sweepsPerBlock = 100;
constexpr std::uint64_t firstSessionSeconds = 1700000000;
constexpr std::uint64_t secondsBetweenSessions = 3600;
constexpr std::uint8_t dataType = 3;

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

// Equation, unit, slope 1 and offset 0 (floats low byte first).
void calibration(Bytes& out)
{
    out.push_back(4);
    out.push_back(0);
    le32(out, std::bit_cast<std::uint32_t>(1.0f));
    le32(out, std::bit_cast<std::uint32_t>(0.0f));
}

void sweep(Bytes& out, std::uint16_t channels, std::uint32_t k, bool littleEndian)
{
    for (std::uint32_t c = 1; c <= 16; ++c)
        if (channels & (1u << (c - 1)))
        {
            const std::uint32_t value = (c * 1000 + k) & 0xFFFF;
            littleEndian ? le16(out, value) : be16(out, value);
        }
}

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

std::pair<std::uint32_t, std::uint32_t> nodeAndNumber(const std::string& text, const std::string& option)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw std::invalid_argument(option + " takes ADDR=N: " + text);
    return {static_cast<std::uint32_t>(parseOptionNumber(text.substr(0, equals), option, 0xFFFFFFFF)),
            static_cast<std::uint32_t>(parseOptionNumber(text.substr(equals + 1), option, 0xFFFFFFFF))};
}

} // namespace

bool parseNodeLogOption(NodeLogOptions& options, const std::string& option,
                        const std::function<const std::string&()>& value)
{
    if (option == "--node-datalog")
    {
        // ADDR=BYTES[:start=FLASHADDRESS]
        std::string text = value();
        std::uint32_t start = 0;
        if (const std::size_t colon = text.find(":start="); colon != std::string::npos)
        {
            start = static_cast<std::uint32_t>(
                parseOptionNumber(text.substr(colon + 7), option, NodeDatalog::storageSize - 1));
            text = text.substr(0, colon);
        }
        const auto [node, bytes] = nodeAndNumber(text, option);
        if (bytes > NodeDatalog::storageSize)
            throw std::invalid_argument(option + ": at most 4194304 bytes");
        options.datalogs[node].bytes = bytes;
        options.datalogs[node].start = start;
    }
    else if (option == "--node-datalog-corrupt")
    {
        const auto [node, offset] = nodeAndNumber(value(), option);
        options.datalogs[node].corruptAt = offset;
    }
    else if (option == "--drop-answers")
    {
        const auto [node, every] = nodeAndNumber(value(), option);
        if (every < 2)
            throw std::invalid_argument(option + " takes N of 2 or more");
        options.dropAnswers[node] = every;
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
           "  --node-datalog-corrupt ADDR=OFFSET  breaks the logged byte at OFFSET\n"
           "  --logged-chunk N      bytes in a logged-data reply (1000, at most what the framing holds)\n"
           "  --drop-answers ADDR=N the node leaves every Nth command unanswered\n"
           "  --link-rate BYTES_PER_S  paces what the base station sends\n"
           "  --idle-ms N           how long a node takes to go idle (200)\n";
}

NodeDatalog::NodeDatalog(const NodeDatalogSettings& settings, bool paged, std::uint8_t rateCode, std::uint16_t channels)
    : m_paged(paged), m_start(paged ? 0 : settings.start % storageSize), m_target(settings.bytes)
{
    if (channels == 0)
        channels = 0x0001;
    if (paged)
        writePages(rateCode, channels);
    else
        writeBlocks(rateCode, channels);
    if (settings.corruptAt && *settings.corruptAt < m_logged)
    {
        const std::uint32_t at = paged ? *settings.corruptAt : (m_start + *settings.corruptAt) % storageSize;
        m_bytes[at] ^= 0x5A;
    }
}

void NodeDatalog::writeBlocks(std::uint8_t rateCode, std::uint16_t channels)
{
    m_bytes.assign(storageSize, 0xFF);
    const double perSecond = samplesPerSecondOfCode(rateCode);
    // Seconds between samples come as a negative number; an unknown code logs at 1 Hz.
    const std::uint64_t periodNs = perSecond > 0   ? static_cast<std::uint64_t>(1e9 / perSecond)
                                   : perSecond < 0 ? static_cast<std::uint64_t>(-perSecond * 1e9)
                                                   : 1000000000ull;
    const auto channelCount = static_cast<std::uint32_t>(std::popcount(channels));
    std::uint32_t cursor = m_start;
    std::uint32_t written = 0;
    // Places the block, first moving to the next flash block when it would cross one; false when it no
    // longer fits the logged size.
    const auto place = [&](const Bytes& block)
    {
        const std::uint32_t pad =
            cursor % flashBlock + block.size() > flashBlock ? flashBlock - cursor % flashBlock : 0;
        if (written + pad + block.size() > m_target)
            return false;
        cursor = (cursor + pad) % storageSize;
        for (std::uint8_t byte : block)
        {
            m_bytes[cursor] = byte;
            cursor = (cursor + 1) % storageSize;
        }
        written += pad + static_cast<std::uint32_t>(block.size());
        return true;
    };

    for (std::uint16_t session = 1;; ++session)
    {
        Bytes header{0xBB, 0x00, static_cast<std::uint8_t>(17 + 10 * channelCount), 0, 0, 0};
        le16(header, session);
        le64(header, (firstSessionSeconds + secondsBetweenSessions * (session - 1)) * 1000000000ull);
        header.push_back(rateCode);
        le16(header, channels);
        header.push_back(dataType);
        for (std::uint32_t c = 0; c < channelCount; ++c)
            calibration(header);
        sealBlock(header);
        if (!place(header))
            break;
        m_sessions = session;
        const std::uint64_t sessionStart =
            (firstSessionSeconds + secondsBetweenSessions * (session - 1)) * 1000000000ull;
        bool full = false;
        for (std::uint32_t k = 0; k < sweepsPerSession && !full; k += sweepsPerBlock)
        {
            Bytes sweeps;
            for (std::uint32_t i = k; i < k + sweepsPerBlock; ++i)
                sweep(sweeps, channels, i, true);
            // A flash block opens with a timed block, so a reader that skipped to it knows where it is.
            const std::uint32_t plainSize = static_cast<std::uint32_t>(sweeps.size()) + 4;
            const bool opensFlashBlock = cursor % flashBlock == 0 || cursor % flashBlock + plainSize > flashBlock;
            Bytes block{static_cast<std::uint8_t>(opensFlashBlock ? 0xBC : 0xBA),
                        static_cast<std::uint8_t>(sweepsPerBlock)};
            if (opensFlashBlock)
            {
                le64(block, sessionStart + k * periodNs);
                le16(block, session);
            }
            block.insert(block.end(), sweeps.begin(), sweeps.end());
            sealBlock(block);
            full = !place(block);
        }
        if (full)
            break;
    }
    // The rest of the logged size stays erased: the reader skips it as it skips any bad block.
    m_logged = m_target;
}

void NodeDatalog::writePages(std::uint8_t rateCode, std::uint16_t channels)
{
    const std::uint16_t dataloggingRate =
        rateCode >= 101 && rateCode <= 108 ? static_cast<std::uint16_t>(rateCode - 101) : rateCode;
    const auto channelCount = static_cast<std::uint32_t>(std::popcount(channels));
    const std::uint32_t sweepBytes = channelCount * 2;
    for (std::uint16_t session = 1;; ++session)
    {
        Bytes header{0xFF, 0xFF, 0xFD, 0x00, 0x02, 0x01};
        be16(header, 12);
        be16(header, sweepsPerSession / 100);
        be16(header, session);
        be16(header, channels);
        be16(header, dataloggingRate);
        header.push_back(dataType);
        header.push_back(0);
        be16(header, 0); // no text
        be16(header, 10);
        for (std::uint32_t c = 0; c < channelCount; ++c)
            calibration(header);
        be16(header, 8);
        const std::uint64_t seconds = firstSessionSeconds + secondsBetweenSessions * (session - 1);
        be16(header, static_cast<std::uint32_t>(seconds >> 16));
        be16(header, static_cast<std::uint32_t>(seconds & 0xFFFF));
        be16(header, 0);
        be16(header, 0);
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

Bytes NodeDatalog::read(std::uint32_t address, std::uint32_t count) const
{
    if (m_paged || address >= storageSize)
        return {};
    const std::uint32_t end = std::min<std::uint32_t>(storageSize, address + count);
    return Bytes(m_bytes.begin() + address, m_bytes.begin() + end);
}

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

void NodeDatalog::erase()
{
    m_bytes.assign(m_paged ? 0 : storageSize, 0xFF);
    m_logged = 0;
    m_sessions = 0;
}

} // namespace devsim
