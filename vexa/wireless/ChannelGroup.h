// A set of a node model's channels that share settings, with the EEPROM location of each shared
// setting. Its name carries the channel range: "Accel (ch1-ch3)", "Temperature (ch2)".
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/wireless/EepromLocation.h"
#include "vexa/wireless/WirelessTypes.h"

#include <map>
#include <string>
#include <vector>

namespace vexa
{

class ChannelGroup
{
public:
    using SettingsMap = std::map<WirelessTypes::ChannelGroupSetting, EepromLocation>;

    ChannelGroup(const ChannelMask& channels, const std::string& name, const SettingsMap& settings);

    const ChannelMask& channels() const { return m_channels; }
    const std::string& name() const { return m_name; }
    // In ascending setting order.
    const std::vector<WirelessTypes::ChannelGroupSetting>& settings() const { return m_settings; }
    // vexa::Error_NotSupported when the group has no such setting.
    const EepromLocation& eepromLocation(WirelessTypes::ChannelGroupSetting setting) const;

private:
    ChannelMask m_channels;
    std::string m_name;
    std::vector<WirelessTypes::ChannelGroupSetting> m_settings;
    SettingsMap m_settingLocations;
};

} // namespace vexa
