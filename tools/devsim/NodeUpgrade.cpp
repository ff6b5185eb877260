// The simulated node's firmware upgrade (see NodeResponder.h).
#include "tools/devsim/NodeResponder.h"
#include "tools/devsim/SimulatedBaseStation.h"

#include <algorithm>
#include <fstream>

namespace devsim
{

namespace
{

constexpr std::uint8_t upgradeFlags = flag0;
constexpr std::uint8_t firstArmReplyType = 0x00;
constexpr std::uint8_t firstPageReplyType = 0x02;
constexpr std::uint8_t secondReplyType = 0x22;
constexpr std::uint16_t writePageCommand = 0xB2B2;
constexpr std::uint16_t armCommand = 0xB2B3;
constexpr std::uint16_t finalizeCommand = 0xB2B4;
constexpr std::size_t nodePageSize = 264;
constexpr std::uint16_t bootloaderPageWord = 230;
constexpr std::uint16_t bootloaderEnableWord = 232;
// Used when word 230 names no page, that is, when it reads 0xAAAA or 0xFFFF.
constexpr std::uint16_t defaultBootloaderPage = 7390;
constexpr std::uint32_t secondFormMajor = 10;
// Records start at multiples of 22 bytes. One with 16 data bytes fills a slot exactly: mark,
// count, two of address, type, data and checksum. A 264-byte page holds 12 slots.
constexpr std::size_t recordSlot = 22;
constexpr std::uint8_t recordMark = 0x3A;
constexpr std::uint8_t endRecordType = 1;

std::uint16_t u16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The data bytes of a packed HEX image, or nothing when a record's checksum fails or no end record comes.
std::optional<Bytes> unpackHex(const Bytes& packed)
{
    Bytes data;
    // Six bytes are the shortest record, one without data, so the header can be read before the
    // full length is checked.
    for (std::size_t slot = 0; slot + 6 <= packed.size();)
    {
        if (packed[slot] != recordMark)
            return std::nullopt;
        const std::size_t length = packed[slot + 1];
        const std::size_t size = 5 + length; // count, address, type, data, checksum
        if (slot + 1 + size > packed.size())
            return std::nullopt;
        // The checksum byte is part of the sum, which must come to 0 modulo 256. The end record 3A
        // 00 00 00 01 FF adds up to 0x100 and passes.
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < size; ++i)
            sum = static_cast<std::uint8_t>(sum + packed[slot + 1 + i]);
        if (sum != 0)
            return std::nullopt;
        const std::uint8_t type = packed[slot + 4];
        if (type == endRecordType)
            return data;
        // Data is joined in the order of the records; their addresses are not used. Records of
        // other types are checked and then passed over.
        if (type == 0)
            data.insert(data.end(), packed.begin() + static_cast<std::ptrdiff_t>(slot + 5),
                        packed.begin() + static_cast<std::ptrdiff_t>(slot + 5 + length));
        // Rounds up to the next slot: 16 data bytes take 22 and advance by 22, while 17 take 23
        // and advance by 44.
        slot += (1 + size + recordSlot - 1) / recordSlot * recordSlot;
    }
    return std::nullopt;
}

} // namespace

// Registers arm, page write and finalize. The form is looked up when a command arrives, not here,
// so a node upgraded across major 10 changes its form after the restart.
void NodeResponder::addUpgradeCommands()
{
    using Frames = std::vector<WirelessFrame>;
    const auto secondForm = [this] { return m_settings.firmware.major >= secondFormMajor; };

    m_commands[armCommand] = [this, secondForm](const WirelessFrame& c, TimePoint)
    {
        if (c.payload.size() != 2)
            return Frames{};
        // Arming starts a fresh page store. The count of writes and the power-cut mark are kept,
        // so a simulated cut happens once for the node, not once per attempt.
        m_upgrade.armed = true;
        m_upgrade.pages.clear();
        m_upgrade.written.clear();
        if (secondForm())
            return Frames{reply(c, upgradeFlags, secondReplyType, c.payload)};
        Bytes payload = c.payload;
        payload.push_back(0);
        return Frames{reply(c, upgradeFlags, firstArmReplyType, payload)};
    };

    m_commands[writePageCommand] = [this, secondForm](const WirelessFrame& c, TimePoint now)
    {
        // Id, page and offset take 6 bytes; the second form adds a two-byte count, which must
        // match the data that follows.
        const std::size_t header = secondForm() ? 8 : 6;
        if (!m_upgrade.armed || c.payload.size() < header)
            return Frames{};
        if (secondForm() && u16(c.payload, 6) != c.payload.size() - header)
            return Frames{};
        const std::uint16_t page = u16(c.payload, 2);
        const std::size_t offset = u16(c.payload, 4);
        const std::size_t count = c.payload.size() - header;
        // A write may not cross into the next page: 8 bytes at offset 256 fit, 9 do not and get no
        // reply.
        if (offset + count > nodePageSize)
            return Frames{};
        // A page is created full of 0xFF at its first write and kept at later ones, so several
        // writes can build up one page.
        Bytes& stored = m_upgrade.pages.try_emplace(page, Bytes(nodePageSize, 0xFF)).first->second;
        std::copy(c.payload.begin() + static_cast<std::ptrdiff_t>(header), c.payload.end(),
                  stored.begin() + static_cast<std::ptrdiff_t>(offset));
        if (m_settings.damagedPage == page)
            stored[offset] = static_cast<std::uint8_t>(stored[offset] ^ 0x5A);
        std::size_t& end = m_upgrade.written[page];
        // The larger end wins, so repeating an earlier part does not shorten the page: writes
        // ending at 264 and then at 128 leave 264.
        end = std::max(end, offset + count);

        Frames out;
        if (secondForm())
            out.push_back(reply(c, upgradeFlags, secondReplyType,
                                Bytes(c.payload.begin(), c.payload.begin() + static_cast<std::ptrdiff_t>(header))));
        else
            out.push_back(reply(c, upgradeFlags, firstPageReplyType, Bytes{0x00, 0x00}));
        ++m_upgrade.writes;
        // Tested after the reply is built, so the write that triggers the cut is still stored and
        // acknowledged.
        if (m_settings.powerCutAfter && !m_upgrade.powerCut && m_upgrade.writes == *m_settings.powerCutAfter)
        {
            // Back in its bootloader: still armed, the pages kept.
            m_upgrade.powerCut = true;
            restart(now);
        }
        return out;
    };

    m_commands[finalizeCommand] = [this, secondForm](const WirelessFrame& c, TimePoint)
    {
        // Page numbers are unique and sorted, so the highest plus one equals the count only when
        // they run from 0 without a gap: 0, 1, 2 passes, 0, 2 does not.
        if (c.payload.size() != 2 || !secondForm() || !m_upgrade.armed || m_upgrade.pages.empty() ||
            m_upgrade.pages.rbegin()->first + 1u != m_upgrade.pages.size())
            return Frames{};
        Bytes image;
        // Each page gives its bytes up to the end of its highest write, so the 0xFF filling behind
        // the last data stays out of the image.
        for (const auto& [page, bytes] : m_upgrade.pages)
            image.insert(image.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(m_upgrade.written[page]));
        takeImage(image);
        m_upgrade.armed = false;
        return Frames{reply(c, upgradeFlags, secondReplyType, c.payload)};
    };
}

std::optional<Bytes> NodeResponder::upgradePage(std::uint16_t page) const
{
    // Outside an upgrade, reads of pages 0 and 1 are of the EEPROM image again.
    const auto found = m_upgrade.pages.find(page);
    if (!m_upgrade.armed || found == m_upgrade.pages.end())
        return std::nullopt;
    return found->second;
}

// Both upgrade paths end here. The firmware found is only noted; restart() applies it, and when
// none is found the node keeps the version it has.
void NodeResponder::takeImage(const Bytes& image)
{
    if (!m_settings.imageOut.empty())
    {
        std::ofstream out(m_settings.imageOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    m_upgrade.pending = firmwareInImage(image);
}

// Runs at every restart, so word 232 must be 1 for anything to happen. It gathers the pages from
// the first one up to the first gap.
void NodeResponder::takeHexImage()
{
    if (word(bootloaderEnableWord) != 1)
        return;
    std::uint16_t first = word(bootloaderPageWord);
    if (first == 0xAAAA || first == 0xFFFF)
        first = defaultBootloaderPage;
    Bytes packed;
    // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop. If the first page
    // is missing, nothing is gathered and unpacking fails.
    for (std::uint32_t page = first; page <= 0xFFFF; ++page)
    {
        const auto found = m_upgrade.pages.find(static_cast<std::uint16_t>(page));
        if (found == m_upgrade.pages.end())
            break;
        packed.insert(packed.end(), found->second.begin(), found->second.end());
    }
    // A damaged image leaves the node in its bootloader, waiting for another.
    const std::optional<Bytes> data = unpackHex(packed);
    if (!data)
        return;
    takeImage(*data);
    // Cleared only after a good image, so that the next restart does not take it again; after a
    // failed one the word stays 1 and the next restart tries anew.
    m_eeprom[bootloaderEnableWord] = 0;
    m_upgrade.armed = false;
}

} // namespace devsim
