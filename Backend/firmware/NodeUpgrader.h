// Firmware upgrade of a wireless node through its base station. A HEX image goes to the node packed:
// each record in binary (":" as 0x3A, then its bytes) in slots of 22 bytes, twelve slots to a 264-byte
// node page, padding 0xB5, which the node's bootloader unpacks and checks after its power cycle.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>
#include <string_view>

namespace Quennix
{

class NodeUpgrader
{
public:
    static constexpr std::size_t recordSlot = 22;
    static constexpr std::size_t nodePage = 264;
    static constexpr uint8_t padding = 0xB5;

    // Checks the text with the strict HEX reader (vexa::Error naming the line) and packs every record,
    // the end record too; an empty text gives an empty image.
    static vexa::Bytes packHexImage(std::string_view text);
};

} // namespace Quennix
