/*
 * Expands a field id into its counterparts in other data classes and looks up qualifier and
 * position pairs. The expansion needs only the two bytes of the id, while both lookups pass the id
 * unchanged to GyxFieldQualifiers::find and treat null as an unknown field.
 */
#include "vexa/inertial/GyxFieldIds.h"

namespace vexa
{

namespace
{

constexpr uint8_t sharedClasses[] = {0x80, 0x82, 0x81, 0x91, 0x92, 0x93, 0x94, 0x95, 0xA0};
constexpr uint8_t gnssClasses[] = {0x81, 0x91, 0x92, 0x93, 0x94, 0x95};

uint16_t withClass(uint8_t descriptorSet, uint16_t fieldId)
{
    // Only the low byte survives: 0x8109 with class 0x91 gives 0x9109.
    return GyxFieldIds::fieldId(descriptorSet, static_cast<uint8_t>(fieldId & 0xFF));
}

} // namespace

std::vector<uint16_t> GyxFieldIds::sharedFieldIds(uint16_t fieldId)
{
    std::vector<uint16_t> ids;
    // The shared test must come first: 0x81D3 passes both tests and needs nine ids, not six.
    if (isSharedField(fieldId))
        for (uint8_t descriptorSet : sharedClasses)
            ids.push_back(withClass(descriptorSet, fieldId));
    else if (isGnssDataClass(fieldId))
        for (uint8_t descriptorSet : gnssClasses)
            ids.push_back(withClass(descriptorSet, fieldId));
    else
        ids.push_back(fieldId);
    return ids;
}

GyxQualifierPosition GyxFieldIds::qualifiersOf(uint16_t fieldId, uint32_t qualifier, uint8_t position)
{
    GyxQualifierPosition result;
    const GyxFieldQualifiers::Entry* entry = GyxFieldQualifiers::find(fieldId);
    if (entry == nullptr)
        return result;
    const auto pairs = entry->list();
    // Zero means not given, for position and qualifier alike; the first match in list order wins.
    if (position != 0)
        for (const GyxQualifierPosition& pair : pairs)
            if (pair.position == position)
            {
                result = pair;
                break;
            }
    // Runs second so that a qualifier match overrides the position match; without one, the earlier
    // result stands.
    if (qualifier != 0)
        for (const GyxQualifierPosition& pair : pairs)
            if (pair.qualifier == qualifier)
            {
                result = pair;
                break;
            }
    return result;
}

std::map<uint16_t, std::vector<GyxQualifierPosition>>
GyxFieldIds::qualifiersForFields(const std::vector<uint16_t>& fieldIds)
{
    std::map<uint16_t, std::vector<GyxQualifierPosition>> result;
    for (uint16_t fieldId : fieldIds)
        if (const GyxFieldQualifiers::Entry* entry = GyxFieldQualifiers::find(fieldId))
        {
            const auto pairs = entry->list();
            // Assigning replaces the list, so a repeated id does not double its pairs.
            result[fieldId].assign(pairs.begin(), pairs.end());
        }
    return result;
}

} // namespace vexa
