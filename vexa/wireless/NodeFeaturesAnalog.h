// Features of the eight-channel analog-input nodes (first generation, its legacy-firmware form and the
// 200-series) and of the torque nodes (first generation, the 200-series one-bridge node and the
// 200-series three-bridge node with its s variant).
#pragma once

#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeatures200Series.h"

namespace vexa
{

// Its burst and datalog rates fall with the number of active channels.
class NodeFeatures_darvo : public NodeFeatures
{
public:
    explicit NodeFeatures_darvo(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    // Upper limit for one selection of channels: two active channels in a burst give 9 kHz. Modes
    // other than burst and armed datalog are answered by the base class.
    WirelessTypes::WirelessSampleRate maxSampleRate(WirelessTypes::SamplingMode mode, const ChannelMask& channels,
                                                    WirelessTypes::DataCollectionMethod method,
                                                    WirelessTypes::DataMode dataMode) const override;
    // The three delay values belong together: the default of 10000 has to stay between the minimum
    // of 1000 and the maximum of 1'000'000.
    uint32_t minSensorDelay() const override;
    uint32_t maxSensorDelay() const override;
    uint32_t defaultSensorDelay() const override;
    // The result does not depend on the channels, so a rate from the list still has to be held
    // against maxSampleRate.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// Channels 1-2 and 3-4 share an input range.
class NodeFeatures_darvo_legacy : public NodeFeatures
{
public:
    explicit NodeFeatures_darvo_legacy(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    // No maxSampleRate override goes with this one, so the inherited limit also applies to bursts
    // and datalogs, unlike in NodeFeatures_darvo.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// Four differential and four single-ended inputs without a temperature channel. Polling depends on
// the firmware, and the fastest continuous rate on whether data is only logged.
class NodeFeatures_darvo200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_darvo200(const NodeInfo& info);
    bool supportsPoll() const override;
    bool supportsSensorDelay() const override;
    uint32_t minSensorDelay() const override;
    // Half the default of NodeFeatures_darvo, with the same minimum.
    uint32_t defaultSensorDelay() const override;
    SamplingModes samplingModes() const override;
    // The collection method matters for sync and non-sync sampling only; the data mode is ignored.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    // These choices apply to channels 1 to 4, whose groups hold the filter setting; the
    // single-ended inputs have none.
    Filters antiAliasingFilters() const override;
};

// One bridge on channel 1 and a temperature channel on 3. Sample rates and delay limits are not
// overridden and come from the base class.
class NodeFeatures_yarvik : public NodeFeatures
{
public:
    explicit NodeFeatures_yarvik(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    SamplingModes samplingModes() const override;
};

// One bridge and two pulse inputs.
class NodeFeatures_yarvik200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_yarvik200(const NodeInfo& info);
    bool supportsPullUpResistor() const override;
    bool supportsPoll() const override;
    bool supportsSensorDelay() const override;
    bool supportsExcitationVoltageConfig() const override;
    // Depends on filter and mode alone; the other arguments are ignored. A filter that is not in
    // lowPassFilters throws Error_NotSupported.
    WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                    WirelessTypes::SamplingMode mode,
                                                                    WirelessTypes::DataCollectionMethod method,
                                                                    WirelessTypes::DataMode dataMode,
                                                                    const ChannelMask& channels) const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters lowPassFilters() const override;
    // The masks may name only channels that the constructor adds, so both change together.
    DerivedChannelMasks channelsPerDerivedCategory() const override;
    Voltages excitationVoltages() const override;
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

// Three bridges and two pulse inputs. A subclass that makes its own content passes true and gets none.
class NodeFeatures_yarvik200_3ch : public NodeFeatures_200series
{
public:
    // The default gives a plain three-bridge node its full content. Passing true makes the caller
    // responsible for registering every channel, group and calibration group.
    explicit NodeFeatures_yarvik200_3ch(const NodeInfo& info, bool subclassMakesContent = false);
    bool supportsPullUpResistor() const override;
    bool supportsPoll() const override;
    bool supportsSensorDelay() const override;
    bool supportsExcitationVoltageConfig() const override;
    // Same rule as for the one-bridge node; the number of active bridges does not lower the
    // result.
    WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                    WirelessTypes::SamplingMode mode,
                                                                    WirelessTypes::DataCollectionMethod method,
                                                                    WirelessTypes::DataMode dataMode,
                                                                    const ChannelMask& channels) const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters lowPassFilters() const override;
    DerivedChannelMasks channelsPerDerivedCategory() const override;
    Voltages excitationVoltages() const override;
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

// Three bridges without pulse inputs, low-pass group or excitation choice.
class NodeFeatures_yarvik200_3ch_s : public NodeFeatures_yarvik200_3ch
{
public:
    // Passes true to the base and then registers its own three bridges.
    explicit NodeFeatures_yarvik200_3ch_s(const NodeInfo& info);
    // This override and the ones below withdraw what goes with the missing pulse inputs and
    // excitation choice. Modes, rates and the poll check stay inherited, so changes to them in the
    // base reach this class too.
    bool supportsPullUpResistor() const override;
    bool supportsDebounceFilter() const override;
    bool supportsExcitationVoltageConfig() const override;
    DerivedChannelMasks channelsPerDerivedCategory() const override;
    Voltages excitationVoltages() const override;
};

} // namespace vexa
