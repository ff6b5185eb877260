/*
 * Parses Intel HEX text into a flash picture of one microcontroller and notes which rows and erase
 * blocks have to be written. The layout table turns a device code into sizes, and the constructor
 * sorts each parsed segment into flash, EEPROM or configuration by its first address. Only flash
 * bytes are kept; the other two regions are just counted. Once all segments are in, the reset
 * vector is moved and replaced by a jump, and only then are the used rows and blocks totalled.
 */
#include "Backend/firmware/HexImage.h"

#include "vexa/core/Error.h"
#include "vexa/firmware/IntelHex.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Quennix
{

namespace
{

constexpr uint32_t vectorBytes = 4;
constexpr uint8_t jumpOpcode = 0xEF;
constexpr uint8_t jumpSecondWord = 0xF0;

struct LayoutByCode
{
    uint16_t code;
    MicrocontrollerLayout layout;
};

const LayoutByCode layouts[] = {
    {32, {0x10000, 1, 32, 1024, 16, 4}},
    {33, {0x10000, 1, 32, 1024, 16, 4}},
    {34, {0x20000, 2, 32, 1024, 16, 4}},
};

// Tests the first byte only, so callers compare the segment's end themselves. The 64-bit sum keeps
// start + size from wrapping.
bool inside(const vexa::IntelHex::Segment& segment, uint32_t start, uint32_t size)
{
    return segment.address >= start && segment.address < static_cast<uint64_t>(start) + size;
}

} // namespace

MicrocontrollerLayout MicrocontrollerLayout::forCode(uint16_t code)
{
    for (const LayoutByCode& known : layouts)
        if (known.code == code)
            return known.layout;
    throw std::out_of_range("bad micro controller specified");
}

HexImage::HexImage(std::string_view text, const MicrocontrollerLayout& layout)
    : m_layout(layout), m_flash(layout.flashSize, 0xFF), m_rowUsed(layout.flashSize / layout.rowBytes(), false)
{
    const vexa::IntelHex hex = vexa::IntelHex::parse(text);
    const uint32_t bootByte = layout.bootByte();
    // With code 32, rows are 64 bytes and bootByte is 0x10000 - 4 * 64 = 0xFF00, so the moved
    // vector takes 0xFEFC to 0xFEFF.
    const uint32_t vectorPlace = bootByte - vectorBytes;
    std::vector<bool> blockUsed(layout.flashSize / layout.blockBytes(), false);

    for (const vexa::IntelHex::Segment& segment : hex.segments())
    {
        if (inside(segment, 0, layout.flashSize))
        {
            if (segment.end() > layout.flashSize)
                vexa::IntelHex::refuse(segment.line, "the record runs past the end of flash");
            if (segment.end() > bootByte)
                vexa::IntelHex::refuse(segment.line, "the record writes into the bootloader's rows");
            // A segment may end exactly at vectorPlace. One byte more would be overwritten when
            // the vector is moved there.
            if (segment.end() > vectorPlace)
                vexa::IntelHex::refuse(segment.line, "the record writes where the reset vector is moved to");
            std::copy(segment.bytes.begin(), segment.bytes.end(), m_flash.begin() + segment.address);
            for (uint64_t byte = segment.address; byte < segment.end(); byte += 1)
            {
                m_rowUsed[byte / layout.rowBytes()] = true;
                blockUsed[byte / layout.blockBytes()] = true;
            }
        }
        else if (inside(segment, eepromStart, layout.eepromSize))
        {
            if (segment.end() > eepromStart + layout.eepromSize)
                vexa::IntelHex::refuse(segment.line, "the record runs past the end of the EEPROM");
            m_eepromBytes += segment.bytes.size();
        }
        else if (inside(segment, configStart, configRegion))
        {
            if (segment.end() > configStart + configRegion)
                vexa::IntelHex::refuse(segment.line, "the record runs past the end of the configuration");
            m_configBytes += segment.bytes.size();
        }
        else
            vexa::IntelHex::refuse(segment.line, "the record's data lie outside flash, EEPROM and configuration");
    }

    // Flash starts out filled with 0xFF, so four such bytes at address 0 count as no vector even
    // when the image spells them out.
    const bool vectorGiven = m_rowUsed[0] && std::any_of(m_flash.begin(), m_flash.begin() + vectorBytes,
                                                         [](uint8_t byte) { return byte != 0xFF; });
    if (!vectorGiven)
        throw vexa::Error("The HEX image has no reset vector.");
    if (m_eepromBytes == 0)
        throw vexa::Error("The HEX image has no EEPROM data.");
    if (m_configBytes == 0 || m_configBytes > layout.configSize)
        throw vexa::Error("The HEX image has no configuration data.");

    // The bootloader starts the application through the vector it finds below its own rows.
    std::copy(m_flash.begin(), m_flash.begin() + vectorBytes, m_flash.begin() + vectorPlace);
    // No segment can reach these four bytes, so their row and block may still be unmarked. Row 0
    // needs no mark, as the vector check has already required it.
    m_rowUsed[vectorPlace / layout.rowBytes()] = true;
    blockUsed[vectorPlace / layout.blockBytes()] = true;
    // The jump takes a word address, low byte first. For bootByte 0xFF00 the word is 0x7F80, which
    // gives the bytes 80 EF 7F F0.
    const uint32_t bootWord = bootByte / 2;
    m_flash[0] = static_cast<uint8_t>(bootWord & 0xFF);
    m_flash[1] = jumpOpcode;
    m_flash[2] = static_cast<uint8_t>((bootWord >> 8) & 0xFF);
    m_flash[3] = static_cast<uint8_t>(jumpSecondWord + ((bootWord >> 16) & 0x0F));

    m_usedRows = static_cast<std::size_t>(std::count(m_rowUsed.begin(), m_rowUsed.end(), true));
    for (uint32_t block = 0; block < blockUsed.size(); ++block)
        if (blockUsed[block])
            m_usedBlocks.push_back(block);
}

bool isIntelHexText(const vexa::Bytes& image)
{
    const auto blank = [](uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; };
    const auto first = std::find_if_not(image.begin(), image.end(), blank);
    // An empty or all-blank image is not HEX text.
    if (first == image.end() || *first != ':')
        return false;
    return std::all_of(first, image.end(),
                       [&](uint8_t byte) { return byte == ':' || blank(byte) || std::isxdigit(byte) != 0; });
}

} // namespace Quennix
