// The simulated base station's armed firmware upgrade (see SimulatedBaseStation.h).
#include "tools/devsim/SimulatedBaseStation.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>

namespace devsim
{

namespace
{

constexpr std::uint8_t upgradeSuccessType = 0x31;
constexpr std::uint8_t upgradeErrorType = 0x32;
constexpr std::uint16_t writePageCommand = 0xB2B2;
constexpr std::uint16_t armCommand = 0xB2B3;
constexpr std::uint16_t finalizeCommand = 0xB2B4;
constexpr std::uint8_t notArmedCode = 1;
constexpr std::size_t pageHeader = 8; // id, page, zero word, length

// Reads two bytes, high byte first. The caller has to make sure that at + 1 lies inside the
// payload, as the page handler does by checking for the whole header before it reads offsets 2, 4
// and 6.
std::uint16_t u16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

} // namespace

// Takes the digits and dots right behind the first mark, so an image holding "QNXFW 7.15.0" and
// then a zero byte hands "7.15.0" to the parser. Without a mark, or when the parser throws
// invalid_argument, there is no version.
std::optional<FirmwareVersion> firmwareInImage(const Bytes& image)
{
    static const std::string mark = "QNXFW ";
    const std::string text(image.begin(), image.end());
    const std::size_t at = text.find(mark);
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t end = at + mark.size();
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    try
    {
        return parseFirmwareVersion(text.substr(at + mark.size(), end - at - mark.size()));
    }
    catch (const std::invalid_argument&)
    {
        return std::nullopt;
    }
}

void SimulatedBaseStation::addUpgradeCommands()
{
    using Frames = std::vector<WirelessFrame>;
    // A countdown of its own, so the settings keep the number asked for. With two refusals the
    // first two arm commands get the error reply and the third one arms.
    m_upgrade.refusalsLeft = m_settings.armRefusals;

    m_framedCommands[armCommand] = [this](const WirelessFrame& c, TimePoint)
    {
        if (c.payload.size() != 2)
            return Frames{};
        if (m_upgrade.refusalsLeft > 0)
        {
            --m_upgrade.refusalsLeft;
            Bytes payload = c.payload;
            payload.push_back(notArmedCode);
            return Frames{reply(c, upgradeErrorType, payload)};
        }
        m_upgrade.armed = true;
        // Arming again starts over: pages left from an earlier attempt must not end up in the new
        // image.
        m_upgrade.pages.clear();
        return Frames{reply(c, upgradeSuccessType, c.payload)};
    };

    m_framedCommands[writePageCommand] = [this](const WirelessFrame& c, TimePoint now)
    {
        // The size check comes first, as it keeps the header reads in range and the subtraction
        // from wrapping. A page of 256 data bytes has to come in a payload of 264; a wrong length
        // gets no answer at all.
        if (c.payload.size() < pageHeader || u16At(c.payload, 4) != 0 ||
            u16At(c.payload, 6) != c.payload.size() - pageHeader)
            return Frames{};
        Bytes echo(c.payload.begin(), c.payload.begin() + pageHeader);
        if (!m_upgrade.armed)
        {
            echo.push_back(notArmedCode);
            return Frames{reply(c, upgradeErrorType, echo)};
        }
        // Stored by page number, so a page sent twice replaces the first copy, while pagesTaken
        // counts both.
        m_upgrade.pages[u16At(c.payload, 2)] = Bytes(c.payload.begin() + pageHeader, c.payload.end());
        ++m_upgrade.pagesTaken;
        Frames out{reply(c, upgradeSuccessType, echo)};
        // The flag makes this happen once, even if the upgrade is run again. The success reply is
        // already built and is still returned after the restart.
        if (m_settings.powerCutAfter && !m_upgrade.powerCut && m_upgrade.pagesTaken == *m_settings.powerCutAfter)
        {
            m_upgrade.powerCut = true;
            restart(now);
        }
        return out;
    };

    m_framedCommands[finalizeCommand] = [this](const WirelessFrame& c, TimePoint)
    {
        // An empty map has to be ruled out here because the next check reads its last key. Pages
        // 0, 1 and 3 fail there: 3 + 1 is not 3 pages.
        if (c.payload.size() != 2 || !m_upgrade.armed || m_upgrade.pages.empty())
            return Frames{};
        // Pages 0 to n-1, every one of them.
        if (m_upgrade.pages.rbegin()->first + 1u != m_upgrade.pages.size())
            return Frames{};
        Bytes image;
        // The map runs in page order, so the order in which the pages arrived does not matter.
        for (const auto& [index, page] : m_upgrade.pages)
            image.insert(image.end(), page.begin(), page.end());
        if (!m_settings.imageOut.empty())
        {
            std::ofstream out(m_settings.imageOut, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        m_upgrade.pending = firmwareInImage(image);
        m_upgrade.armed = false;
        m_upgrade.pages.clear();
        return Frames{reply(c, upgradeSuccessType, c.payload)};
    };
}

} // namespace devsim
