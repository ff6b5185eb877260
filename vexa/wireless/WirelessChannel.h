// One configurable channel of a node model, and the fixed text name of every channel id that data
// points carry ("ch1", "ch1_rms", "diagnostic_totalTx", ...): the name the rest of the system shows
// and stores.
#pragma once

#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <string>

namespace vexa
{

class WirelessChannel
{
public:
    // Ids 1..16 are the analog channels; the other ranges are listed with channelName.
    using ChannelId = uint32_t;

    static constexpr ChannelId channel_1 = 1;
    static constexpr ChannelId channel_digital_1 = 17;
    static constexpr ChannelId channel_structuralHealth = 33;
    static constexpr ChannelId channel_rawAngleStrain = 109;
    static constexpr ChannelId channel_beaconEcho = 110;
    static constexpr ChannelId channel_rfSweep = 111;
    static constexpr ChannelId channel_diagnostic_state = 112;
    static constexpr ChannelId channel_diagnostic_externalPower = 141;
    static constexpr ChannelId channel_diagnostic_internalTemp = 142;
    static constexpr ChannelId channel_1_rms = 143;
    static constexpr ChannelId channel_1_peakToPeak = 159;
    static constexpr ChannelId channel_1_ips = 175;
    static constexpr ChannelId channel_1_crestFactor = 191;
    static constexpr ChannelId channel_diagnostic_syncAttempts = 207;
    static constexpr ChannelId channel_diagnostic_syncFailures = 208;
    static constexpr ChannelId channel_diagnostic_secsSinceLastSync = 209;
    static constexpr ChannelId channel_beaconConflict = 210;
    static constexpr ChannelId channel_1_mean = 211;
    static constexpr ChannelId channel_1_mmps = 227;
    static constexpr ChannelId channel_diagnostic_memoryFull = 243;

    // The description is stored with " (chN)" appended.
    WirelessChannel(uint8_t channelNumber, ChannelId id, WirelessTypes::ChannelType type,
                    const std::string& description, uint8_t adcResolution = 0);

    uint8_t channelNumber() const { return m_channelNumber; }
    ChannelId id() const { return m_id; }
    WirelessTypes::ChannelType type() const { return m_type; }
    const std::string& description() const { return m_description; }
    // Bits of the channel's converter; 0 when the model gives none.
    uint8_t adcResolution() const { return m_adcResolution; }
    std::string name() const { return channelName(m_id); }

    // "unknown_<id>" for an id outside the table.
    static std::string channelName(ChannelId id);

private:
    uint8_t m_channelNumber;
    ChannelId m_id;
    WirelessTypes::ChannelType m_type;
    std::string m_description;
    uint8_t m_adcResolution;
};

} // namespace vexa
