/*
 * Converts the constellation and SBAS records to wire values and back. Both lists follow a fixed
 * head that ends in their count; a write fills that count from the list, while a read takes
 * entries until the decoded values run out. An empty payload makes the read form.
 */
#include "vexa/inertial/GnssSettingsCommands.h"

#include "vexa/core/RangeCheck.h"

namespace vexa
{

GyxValues GNSS_ConstellationSettings::payload() const
{
    if (!m_value)
        return {};
    GyxValues values{Value(m_value->maxChannelsToUse), Value(static_cast<uint8_t>(m_value->constellations.size()))};
    // Each entry adds exactly five values, the step the decoder uses; two constellations give 2 +
    // 10 = 12 values in all.
    for (const ConstellationSettingsData::Constellation& entry : m_value->constellations)
    {
        values.emplace_back(entry.constellationId);
        values.emplace_back(entry.enabled);
        values.emplace_back(entry.reservedChannels);
        values.emplace_back(entry.maxChannels);
        values.emplace_back(uint16_t(entry.option ? 1 : 0));
    }
    return values;
}

ConstellationSettingsData GNSS_ConstellationSettings::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    ConstellationSettingsData data;
    data.supportedChannels = v[0].as_uint16();
    data.maxChannelsToUse = v[1].as_uint16();
    // Slots 0 to 2 are supported channels, channels to use and the count. With 13 values, entries
    // start at 3 and 8; an incomplete group at the end is dropped.
    for (std::size_t at = 3; at + 5 <= v.size(); at += 5)
        data.constellations.push_back({v[at].as_uint8(), v[at + 1].as_bool(), v[at + 2].as_uint8(),
                                       v[at + 3].as_uint8(), (v[at + 4].as_uint16() & 1) != 0});
    return data;
}

GyxValues SBASSettings::payload() const
{
    if (!m_value)
        return {};
    // Checked before the cast to one byte, where 256 PRNs would turn into a count of 0.
    const std::size_t count =
        checkRange<std::size_t>(m_value->satellitePrns.size(), "number of Satellite PRNs", 0, 255);
    uint16_t options = 0;
    for (std::size_t bit = 0; bit < m_value->options.size(); ++bit)
        if (m_value->options[bit])
            options = static_cast<uint16_t>(options | (1u << bit));
    GyxValues values{Value(m_value->enabled), Value(options), Value(static_cast<uint8_t>(count))};
    for (uint16_t prn : m_value->satellitePrns)
        values.emplace_back(prn);
    return values;
}

SbasSettingsData SBASSettings::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues v = replyValues(response);
    SbasSettingsData data;
    data.enabled = v[0].as_uint8() == 1;
    // Undoes the packing of the write: a word of 5 gives true, false, true, and bits beyond the
    // options are ignored.
    for (std::size_t bit = 0; bit < data.options.size(); ++bit)
        data.options[bit] = ((v[1].as_uint16() >> bit) & 1) != 0;
    // The PRNs follow enabled, options and count, hence the start at 3.
    for (std::size_t at = 3; at < v.size(); ++at)
        data.satellitePrns.push_back(v[at].as_uint16());
    return data;
}

} // namespace vexa
