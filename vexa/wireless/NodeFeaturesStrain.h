// Features of the strain-gauge nodes: the first generation with its oem, oem-without-XR, micro,
// hermetic and rugged variants, the 200-series three-bridge node, its oem variant with pulse inputs and
// the single-channel 200-series node. The 200-series torque nodes share their rates and low-pass limit.
#pragma once

#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeatures200Series.h"

namespace vexa
{

namespace Strain200
{

// The rates of the 200-series strain nodes; collection method and data mode are not looked at.
WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode);
// The fastest rate the low-pass filter passes; vexa::Error_NotSupported "Invalid Low Pass Filter".
WirelessTypes::WirelessSampleRate lowPassLimit(WirelessTypes::Filter filter);

} // namespace Strain200

// Sensor delay from 1 ms to 1 s, 5 ms by default.
class NodeFeatures_kestro : public NodeFeatures
{
public:
    // Explicit, so a NodeInfo does not turn into a feature object by implicit conversion; the
    // other constructors in this header follow the same rule.
    explicit NodeFeatures_kestro(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    // The three delay limits only make sense together: minimum <= default <= maximum. They share
    // one unit, so changing one bound means checking the default as well.
    uint32_t minSensorDelay() const override;
    uint32_t maxSensorDelay() const override;
    uint32_t defaultSensorDelay() const override;
};

// Overrides the same five sensor-delay methods as NodeFeatures_kestro but derives straight from
// NodeFeatures. A change made to the limits of NodeFeatures_kestro therefore does not reach this
// class and has to be repeated here if both should agree.
class NodeFeatures_kestrooem : public NodeFeatures
{
public:
    explicit NodeFeatures_kestrooem(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    uint32_t minSensorDelay() const override;
    uint32_t maxSensorDelay() const override;
    uint32_t defaultSensorDelay() const override;
};

// Overrides just the yes-or-no question about the sensor delay. The minimum, maximum and default
// come from NodeFeatures, so a change to those base values shows through here, unlike in
// NodeFeatures_kestrooem.
class NodeFeatures_kestrooemNoXR : public NodeFeatures
{
public:
    explicit NodeFeatures_kestrooemNoXR(const NodeInfo& info);
    bool supportsSensorDelay() const override;
};

// Streams only.
class NodeFeatures_kestroMicro : public NodeFeatures
{
public:
    explicit NodeFeatures_kestroMicro(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    // This override and the two after it replace the base lists of collection methods, formats and
    // sampling modes. They describe one way of working, so a mode added to one list has to fit the
    // other two.
    DataCollectionMethods dataCollectionMethods() const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
};

// Answers the always-on question separately from the plain sensor delay, because a node can have a
// settable delay without being able to keep its sensors powered. The delay limits themselves stay
// those of NodeFeatures.
class NodeFeatures_kestrooemHermetic : public NodeFeatures
{
public:
    explicit NodeFeatures_kestrooemHermetic(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    bool supportsSensorDelayAlwaysOn() const override;
};

// Four bridges and an accelerometer.
class NodeFeatures_kestrorgd : public NodeFeatures
{
public:
    explicit NodeFeatures_kestrorgd(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    bool supportsSensorDelayAlwaysOn() const override;
};

// Three bridges; from firmware 12.42801 one low-pass setting serves all of them.
class NodeFeatures_kestro200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_kestro200(const NodeInfo& info);
    bool supportsPullUpResistor() const override;
    bool supportsPoll() const override;
    bool supportsSensorDelay() const override;
    bool supportsExcitationVoltageConfig() const override;
    // The one maxSampleRate override among the three 200-series classes here; the other two keep
    // the result of NodeFeatures_200series. The channel mask is a parameter, so the limit can
    // depend on which channels are active.
    WirelessTypes::WirelessSampleRate maxSampleRate(WirelessTypes::SamplingMode mode, const ChannelMask& channels,
                                                    WirelessTypes::DataCollectionMethod method,
                                                    WirelessTypes::DataMode dataMode) const override;
    // Strain200::lowPassLimit takes the filter alone and reports an unknown one as an error, so a
    // filter offered by lowPassFilters() must also be known to the limit lookup.
    WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                    WirelessTypes::SamplingMode mode,
                                                                    WirelessTypes::DataCollectionMethod method,
                                                                    WirelessTypes::DataMode dataMode,
                                                                    const ChannelMask& channels) const override;
    SamplingModes samplingModes() const override;
    // The method and data mode are part of the base signature, whereas Strain200::sampleRates
    // takes the sampling mode alone. A mode listed by samplingModes() needs a rate list here.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters lowPassFilters() const override;
    DerivedChannelMasks channelsPerDerivedCategory() const override;
    Voltages excitationVoltages() const override;
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

// Two analog inputs and two pulse inputs.
class NodeFeatures_kestro200oem : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_kestro200oem(const NodeInfo& info);
    bool supportsPullUpResistor() const override;
    bool supportsPoll() const override;
    bool supportsSensorDelay() const override;
    // Belongs with excitationVoltages(): the flag says the voltage can be set, the list says to
    // which values. Change the two together.
    bool supportsExcitationVoltageConfig() const override;
    WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                    WirelessTypes::SamplingMode mode,
                                                                    WirelessTypes::DataCollectionMethod method,
                                                                    WirelessTypes::DataMode dataMode,
                                                                    const ChannelMask& channels) const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters lowPassFilters() const override;
    // Names the channels behind each derived category as masks, so it has to follow the channels
    // the constructor registers.
    DerivedChannelMasks channelsPerDerivedCategory() const override;
    Voltages excitationVoltages() const override;
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

// One bridge with a factory calibration.
class NodeFeatures_joskar200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_joskar200(const NodeInfo& info);
    bool supportsPoll() const override;
    bool supportsSensorDelay() const override;
    // Minimum and default are replaced but the maximum is not, so the upper bound is the inherited
    // one. Both values here must stay at or below it, and a change of the base maximum also
    // affects this class.
    uint32_t minSensorDelay() const override;
    uint32_t defaultSensorDelay() const override;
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
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

} // namespace vexa
