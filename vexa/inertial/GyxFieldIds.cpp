#include "vexa/inertial/GyxFieldIds.h"

namespace vexa
{

namespace
{

constexpr uint8_t sharedClasses[] = {0x80, 0x82, 0x81, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};
constexpr uint8_t gnssClasses[] = {0x81, 0x91, 0x92, 0x93, 0x94, 0x95};

uint16_t withClass(uint8_t descriptorSet, uint16_t fieldId)
{
    return static_cast<uint16_t>((descriptorSet << 8) | (fieldId & 0xFF));
}

} // namespace

bool GyxFieldIds::isGnssDataClass(uint8_t descriptorSet)
{
    return descriptorSet == 0x81 || (descriptorSet >= 0x91 && descriptorSet <= 0x95);
}

uint16_t GyxFieldIds::canonicalFieldId(uint16_t fieldId)
{
    if (isSharedField(fieldId))
        return withClass(0x80, fieldId);
    if (isGnssDataClass(static_cast<uint8_t>(fieldId >> 8)))
        return withClass(0x81, fieldId);
    return fieldId;
}

std::vector<uint16_t> GyxFieldIds::sharedFieldIds(uint16_t fieldId)
{
    std::vector<uint16_t> ids;
    if (isSharedField(fieldId))
        for (uint8_t descriptorSet : sharedClasses)
            ids.push_back(withClass(descriptorSet, fieldId));
    else if (isGnssDataClass(static_cast<uint8_t>(fieldId >> 8)))
        for (uint8_t descriptorSet : gnssClasses)
            ids.push_back(withClass(descriptorSet, fieldId));
    else
        ids.push_back(fieldId);
    return ids;
}

} // namespace vexa
