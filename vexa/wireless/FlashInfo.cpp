/*
 * Searches a two-row table for the id: the matching row sets the storage size along with fixed
 * sizes, and without a match the in-class zeros stay.
 */
#include "vexa/wireless/FlashInfo.h"

#include <array>

namespace vexa
{

namespace
{

struct KnownFlash
{
    uint16_t id;
    uint32_t storageSize;
};

constexpr std::array<KnownFlash, 2> knownFlashes{{{0, 0x400000}, {1, 0x1000000}}};

} // namespace

FlashInfo::FlashInfo(uint16_t flashId)
{
    for (const KnownFlash& flash : knownFlashes)
    {
        if (flash.id != flashId)
            continue;
        storageSize = flash.storageSize;
        blockSize = 0x10000;
        pageSize = 0x100;
        fourthValue = 0xFFFF;
    }
}

} // namespace vexa
