// The value a node will have once a configuration is applied: the configured one where the option is
// set, else what the node holds now, read through its EEPROM settings (and so through the EEPROM cache).
// Used by the configuration's checks of combinations and by its writes that depend on another setting.
#pragma once

#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/WirelessNodeConfig.h"

#include <utility>

namespace vexa
{

// A getter asks the configuration first and goes to the EEPROM helper only when the option is
// unset, so the checks read no more of the node than they need. Results are not kept between
// calls: a repeated getter decides again. Errors of an EEPROM read pass through to the caller.
class NodeConfigCurrent
{
public:
    // Keeps references only: the configuration, the features and the EEPROM helper must outlive
    // this object.
    NodeConfigCurrent(const WirelessNodeConfig& config, const NodeFeatures& features, NodeEepromHelper& eeprom)
        : m_config(config), m_features(features), m_eeprom(eeprom)
    {
    }

    uint16_t excitationVoltage()
    {
        // The cast gives the configured voltage the plain number type of this getter, so that both
        // sources can be used alike.
        return m_config.m_excitationVoltage ? static_cast<uint16_t>(*m_config.m_excitationVoltage)
                                            : m_eeprom.readExcitationVoltage();
    }
    WirelessTypes::SamplingMode samplingMode()
    {
        return m_config.m_samplingMode ? *m_config.m_samplingMode : m_eeprom.readSamplingMode();
    }
    WirelessTypes::WirelessSampleRate sampleRate()
    {
        // The stored rate is read for the sampling mode that will hold after the configuration,
        // not for the node's present one. When only the mode is set, the stored rate is thus read
        // under the new mode.
        return m_config.m_sampleRate ? *m_config.m_sampleRate : m_eeprom.readSampleRate(samplingMode());
    }
    ChannelMask activeChannels()
    {
        return m_config.m_activeChannels ? *m_config.m_activeChannels : m_eeprom.readActiveChannels();
    }
    uint32_t numSweeps() { return m_config.m_numSweeps ? *m_config.m_numSweeps : m_eeprom.readNumSweeps(); }
    bool unlimitedDuration()
    {
        // As with the sample rate, the stored flag is read with the resulting sampling mode.
        return m_config.m_unlimitedDuration ? *m_config.m_unlimitedDuration
                                            : m_eeprom.readUnlimitedDuration(samplingMode());
    }
    WirelessTypes::DataFormat dataFormat()
    {
        return m_config.m_dataFormat ? *m_config.m_dataFormat : m_eeprom.readDataFormat();
    }
    DataModeFlags dataMode()
    {
        return DataModeFlags::of(m_config.m_dataMode ? *m_config.m_dataMode : m_eeprom.readDataMode());
    }
    WirelessTypes::WirelessSampleRate derivedDataRate()
    {
        return m_config.m_derivedDataRate ? *m_config.m_derivedDataRate : m_eeprom.readDerivedDataRate();
    }
    WirelessTypes::DataCollectionMethod dataCollectionMethod()
    {
        return m_config.m_dataCollectionMethod ? *m_config.m_dataCollectionMethod : m_eeprom.readDataCollectionMethod();
    }
    WirelessTypes::CommProtocol commProtocol()
    {
        if (m_config.m_commProtocol)
            return *m_config.m_commProtocol;
        // The node keeps the protocol as a flag: set gives zyntPlus, clear gives zynt.
        return m_eeprom.readAltCommProtocolFlag() ? WirelessTypes::commProtocol_zyntPlus
                                                  : WirelessTypes::commProtocol_zynt;
    }
    TimeSpan timeBetweenBursts()
    {
        return m_config.m_timeBetweenBursts ? *m_config.m_timeBetweenBursts : m_eeprom.readTimeBetweenSessions();
    }
    std::pair<uint32_t, uint32_t> eventDurations()
    {
        // Both durations come from one source: options that are set replace the pair, not just one
        // of them.
        if (m_config.m_eventTriggerOptions)
            return {m_config.m_eventTriggerOptions->preDuration(), m_config.m_eventTriggerOptions->postDuration()};
        return m_eeprom.readEventTriggerDurations();
    }
    BitMask eventTriggerMask()
    {
        return m_config.m_eventTriggerOptions ? m_config.m_eventTriggerOptions->triggerMask()
                                              : m_eeprom.readEventTriggerMask();
    }
    LinearEquation linearEquation(const ChannelMask& mask)
    {
        // Found by the exact mask: an equation configured for another mask, even an overlapping
        // one, does not count.
        const auto found = m_config.m_linearEquation.find(mask);
        return found != m_config.m_linearEquation.end() ? found->second : m_eeprom.readLinearEquation(mask);
    }
    ChannelMask derivedChannelMask(WirelessTypes::DerivedCategory category)
    {
        const auto found = m_config.m_derivedChannelMask.find(category);
        return found != m_config.m_derivedChannelMask.end() ? found->second : m_eeprom.readDerivedChannelMask(category);
    }
    // Every category the model has, with its current mask.
    NodeFeatures::DerivedChannelMasks derivedChannelMasks()
    {
        NodeFeatures::DerivedChannelMasks masks;
        // The model's categories drive the loop, so a configured category that the model lacks
        // does not appear, and one that is not configured gets the node's mask.
        for (const auto& [category, allowed] : m_features.channelsPerDerivedCategory())
            masks[category] = derivedChannelMask(category);
        return masks;
    }
    bool derivedCategoryEnabled(WirelessTypes::DerivedCategory category)
    {
        return derivedChannelMask(category).count() > 0;
    }

private:
    const WirelessNodeConfig& m_config;
    const NodeFeatures& m_features;
    NodeEepromHelper& m_eeprom;
};

} // namespace vexa
