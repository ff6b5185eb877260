// Field ids that stand for the same field in several data classes: shared fields (descriptor 0xD0 and
// above, found in every data class) and the fields of the GNSS classes (0x81 and 0x91-0x95).
#pragma once

#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <vector>

namespace vexa
{

struct GyxFieldIds
{
    // Shared fields map to class 0x80, GNSS fields to class 0x81; any other id is returned unchanged.
    static uint16_t canonicalFieldId(uint16_t fieldId);
    // Every id under which the field occurs: nine for a shared field, six for a GNSS field, else itself.
    static std::vector<uint16_t> sharedFieldIds(uint16_t fieldId);
    static bool isSharedField(uint16_t fieldId) { return (fieldId & 0xFF) >= 0xD0; }
    static bool isGnssDataClass(uint8_t descriptorSet);
};

} // namespace vexa
