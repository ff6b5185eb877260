// Field ids that stand for the same field in several data classes: shared fields (descriptor 0xD0 and
// above, found in every data class) and the fields of the GNSS classes (0x81 and 0x91-0x95). Also the
// translation between a field's qualifiers and the positions event triggers address them by.
#pragma once

#include "vexa/inertial/GyxChannelNames.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vexa
{

struct GyxFieldIds
{
    static constexpr uint16_t fieldId(uint8_t descriptorSet, uint8_t descriptor)
    {
        return static_cast<uint16_t>((descriptorSet << 8) | descriptor);
    }

    // Shared fields map to class 0x80, GNSS fields to class 0x81; any other id is returned unchanged.
    static constexpr uint16_t canonicalFieldId(uint16_t fieldId)
    {
        if (isSharedField(fieldId))
            return static_cast<uint16_t>(0x8000 | (fieldId & 0xFF));
        if (isGnssDataClass(fieldId))
            return static_cast<uint16_t>(0x8100 | (fieldId & 0xFF));
        return fieldId;
    }
    // Every id under which the field occurs: nine for a shared field, six for a GNSS field, else itself.
    static std::vector<uint16_t> sharedFieldIds(uint16_t fieldId);
    static constexpr bool isSharedField(uint16_t fieldId) { return (fieldId & 0xFF) >= 0xD0; }
    // Whether the field's class (high byte) is 0x81 or one of 0x91-0x95.
    static constexpr bool isGnssDataClass(uint16_t fieldId) { return isGnssDescriptorSet(fieldId >> 8); }
    static constexpr bool isGnssDescriptorSet(uint8_t descriptorSet)
    {
        return descriptorSet == 0x81 || (descriptorSet >= 0x91 && descriptorSet <= 0x95);
    }

    // The field's (qualifier, position) pair whose position is the given one, then, when a qualifier is
    // given, the pair of that qualifier instead if there is one. (0, 0) when nothing matches, the field
    // is unknown or neither is given.
    static GyxQualifierPosition qualifiersOf(uint16_t fieldId, uint32_t qualifier, uint8_t position);
    // The qualifier lists of the given fields the table knows; the others are left out.
    static std::map<uint16_t, std::vector<GyxQualifierPosition>>
    qualifiersForFields(const std::vector<uint16_t>& fieldIds);
};

} // namespace vexa
