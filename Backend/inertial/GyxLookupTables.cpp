/*
 * Answers look-ups from constant rows in two ways: command names by binary search in the row array
 * itself, and a channel's unit and stream type from one hash map that both functions share.
 */
#include "Backend/inertial/GyxLookupTables.h"

#include "Backend/inertial/GyxTableData.h"
#include "vexa/inertial/GyxFieldIds.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>

namespace Quennix
{

namespace
{

uint64_t keyOf(uint16_t field, uint32_t qualifier)
{
    // The id fills the upper 32 bits and the qualifier the lower 32, so different pairs never
    // share a key: canonical 0x8001 with qualifier 3 gives 0x0000800100000003. The cast must
    // precede the shift.
    return (static_cast<uint64_t>(vexa::GyxFieldIds::canonicalFieldId(field)) << 32) | qualifier;
}

struct ChannelFieldValues
{
    int unit;
    uint16_t streamType;
};

// The first row of a key wins.
const std::unordered_map<uint64_t, ChannelFieldValues>& channelFieldMap()
{
    static const std::unordered_map<uint64_t, ChannelFieldValues> map = []
    {
        std::unordered_map<uint64_t, ChannelFieldValues> built;
        for (const gyxdata::ChannelFieldRow& row : gyxdata::channelFields)
            built.try_emplace(keyOf(row.field, row.qualifier),
                              ChannelFieldValues{static_cast<int>(row.unit), row.streamType});
        return built;
    }();
    return map;
}

} // namespace

std::string gyxCommandName(uint16_t commandId)
{
    const auto* begin = std::begin(gyxdata::commandNames);
    const auto* end = std::end(gyxdata::commandNames);
    // The search needs commandNames sorted by ascending id; a row out of order could be missed and
    // its command shown as hexadecimal.
    const auto* row = std::lower_bound(begin, end, commandId,
                                       [](const gyxdata::CommandNameRow& r, uint16_t id) { return r.id < id; });
    if (row != end && row->id == commandId)
        return row->name;
    // "0x", four digits and the terminator take 7 bytes; 3073 becomes "0x0c01".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", commandId);
    return text;
}

int channelFieldUnitTable(uint16_t channelField, uint32_t qualifier)
{
    const auto& map = channelFieldMap();
    const auto found = map.find(keyOf(channelField, qualifier));
    return found == map.end() ? 0 : found->second.unit;
}

uint16_t channelFieldTypeTable(uint16_t channelField, uint32_t qualifier)
{
    const auto& map = channelFieldMap();
    const auto found = map.find(keyOf(channelField, qualifier));
    return found == map.end() ? gyxdata::byValueType : found->second.streamType;
}

} // namespace Quennix
