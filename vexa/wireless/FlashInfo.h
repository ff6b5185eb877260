// The logging memory of a wireless node, looked up from the flash id in its EEPROM. An unknown id gives
// a record of zeros: such a node has no logging memory that a download could read.
#pragma once

#include <cstdint>

namespace vexa
{

struct FlashInfo
{
    explicit FlashInfo(uint16_t flashId);
    static FlashInfo fromFlashId(uint16_t flashId) { return FlashInfo(flashId); }

    // False for an unknown flash id: storageSize is 0 and must not be divided by.
    bool known() const { return storageSize != 0; }

    uint32_t storageSize = 0; // bytes of the circular logging memory
    uint32_t blockSize = 0;
    uint32_t pageSize = 0;
    uint32_t fourthValue = 0; // carried as read; 0xFFFF for every known flash
};

} // namespace vexa
