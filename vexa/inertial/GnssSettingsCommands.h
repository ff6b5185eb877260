// The two GNSS receiver settings with lists: constellations (command 0x0C21) and SBAS (0x0C22). The
// read form sends the selector 2 alone; the set form the value, lists counted by a leading byte.
//
//   SBAS set, enabled, options (true, false, true), PRNs 131 and 133:  01 01 0005 02 0083 0085
#pragma once

#include "vexa/inertial/GyxSettingsCommand.h"
#include "vexa/inertial/GyxSettingsValues.h"

namespace vexa
{

// Set: channels to use, the count, then per constellation id, enabled, reserved and maximum channels
// and an option word (bit 0 the option flag).
class GNSS_ConstellationSettings : public GyxSettingOf<GyxTypes::GNSS_CONSTELLATION_SETTINGS, ConstellationSettingsData>
{
public:
    using GyxSettingOf::GyxSettingOf;
    // The reply adds the supported channel count in front.
    static ConstellationSettingsData getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
};

// Set: enabled, the option word (bits 0-2), the PRN count and the PRNs. More than 255 PRNs throw
// std::out_of_range before anything is sent.
class SBASSettings : public GyxSettingOf<GyxTypes::GNSS_SBAS_SETTINGS, SbasSettingsData>
{
public:
    using GyxSettingOf::GyxSettingOf;
    static SbasSettingsData getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
};

} // namespace vexa
