/*
 * Builds a group's display name and setting list once, at construction, from its channel mask and
 * settings map; later lookups go to the stored map.
 */
#include "vexa/wireless/ChannelGroup.h"

#include "vexa/core/Error.h"

namespace vexa
{

namespace
{

// " (chN)" for one channel, " (chFirst-chLast)" for more (also with gaps), nothing for none.
std::string rangeSuffix(const ChannelMask& channels)
{
    const uint8_t last = channels.lastChEnabled();
    if (last == 0)
        return {};
    if (channels.count() == 1)
        return " (ch" + std::to_string(last) + ")";
    uint8_t first = 1;
    // Needs no upper bound: a nonzero last means some channel is enabled. Channels 2 and 5 stop it
    // at 2, giving " (ch2-ch5)".
    while (!channels.enabled(first))
        ++first;
    return " (ch" + std::to_string(first) + "-ch" + std::to_string(last) + ")";
}

} // namespace

ChannelGroup::ChannelGroup(const ChannelMask& channels, const std::string& name, const SettingsMap& settings)
    : m_channels(channels), m_name(name + rangeSuffix(channels)), m_settingLocations(settings)
{
    for (const auto& entry : m_settingLocations)
        m_settings.push_back(entry.first);
}

const EepromLocation& ChannelGroup::eepromLocation(WirelessTypes::ChannelGroupSetting setting) const
{
    const auto found = m_settingLocations.find(setting);
    if (found == m_settingLocations.end())
        throw Error_NotSupported("The requested setting is not supported for this ChannelGroup.");
    // Refers into the group's own map, so it must not outlive the group.
    return found->second;
}

} // namespace vexa
