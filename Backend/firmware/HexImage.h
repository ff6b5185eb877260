// The memory of a base station's microcontroller as a HEX image fills it, checked against the part's
// layout before the bootloader is touched: flash below the bootloader's rows, EEPROM at 0xF00000 and
// configuration at 0x300000, each record wholly inside one of them. The image must carry a reset vector,
// EEPROM and configuration bytes. A good image has its reset vector moved to just below the bootloader's
// rows and a jump into the bootloader written in its place, as the bootloader expects to find them.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Quennix
{

struct MicrocontrollerLayout
{
    uint32_t flashSize = 0;
    uint32_t rowsPerBlock = 0;
    uint32_t wordsPerRow = 0;
    uint32_t eepromSize = 0;
    uint32_t configSize = 0;
    uint32_t bootRows = 0;

    // From the code the base station keeps at EEPROM location "Microcontroller"; another code throws
    // std::out_of_range("bad micro controller specified").
    static MicrocontrollerLayout forCode(uint16_t code);

    uint32_t rowBytes() const { return 2 * wordsPerRow; }
    uint32_t blockBytes() const { return rowBytes() * rowsPerBlock; }
    // The lowest byte of the bootloader's rows.
    uint32_t bootByte() const { return flashSize - rowBytes() * bootRows; }
};

class HexImage
{
public:
    static constexpr uint32_t eepromStart = 0xF00000;
    static constexpr uint32_t configStart = 0x300000;
    // Configuration bytes 0x300000 to 0x30000D.
    static constexpr uint32_t configRegion = 14;

    // Throws vexa::Error naming the fault (and its line, where it has one).
    HexImage(std::string_view text, const MicrocontrollerLayout& layout);

    const MicrocontrollerLayout& layout() const { return m_layout; }
    // flashSize bytes, 0xFF where the image gives none.
    const vexa::Bytes& flash() const { return m_flash; }
    // Erase blocks to be erased and written, in address order.
    const std::vector<uint32_t>& usedBlocks() const { return m_usedBlocks; }
    std::size_t usedRows() const { return m_usedRows; }
    std::size_t eepromBytes() const { return m_eepromBytes; }
    std::size_t configBytes() const { return m_configBytes; }

private:
    MicrocontrollerLayout m_layout;
    vexa::Bytes m_flash;
    std::vector<bool> m_rowUsed;
    std::vector<uint32_t> m_usedBlocks;
    std::size_t m_usedRows = 0;
    std::size_t m_eepromBytes = 0;
    std::size_t m_configBytes = 0;
};

// True for Intel HEX text: records of ':' and hexadecimal digits, with line ends or blanks between them. A binary
// upgrade would write such text into flash as it stands, so the binary routes refuse it.
bool isIntelHexText(const vexa::Bytes& image);

} // namespace Quennix
