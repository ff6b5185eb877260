// Features of the environmental nodes (small and large), the RTD temperature nodes, the thermocouple
// nodes and the bearing-temperature node. Most limit their rate by the filter settling time, or by the
// low-pass filter and the number of active channels in each converter bank.
#pragma once

#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeatures200Series.h"

namespace vexa
{

// Small environmental node.
class NodeFeatures_hulvarMini : public NodeFeatures
{
public:
    explicit NodeFeatures_hulvarMini(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                   WirelessTypes::SamplingMode mode,
                                                                   WirelessTypes::DataCollectionMethod method,
                                                                   WirelessTypes::DataMode dataMode) const override;
    WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// Large environmental node.
class NodeFeatures_hulvarPro : public NodeFeatures
{
public:
    explicit NodeFeatures_hulvarPro(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                   WirelessTypes::SamplingMode mode,
                                                                   WirelessTypes::DataCollectionMethod method,
                                                                   WirelessTypes::DataMode dataMode) const override;
    WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// The RTD node and the one-channel thermocouple node share their rates and limits.
#define VEXA_NODE_FEATURES_SLOW_TEMPERATURE(name)                                                                      \
    class name : public NodeFeatures                                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit name(const NodeInfo& info);                                                                           \
        WirelessTypes::WirelessSampleRate                                                                              \
        maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime, WirelessTypes::SamplingMode mode,       \
                                     WirelessTypes::DataCollectionMethod method,                                       \
                                     WirelessTypes::DataMode dataMode) const override;                                 \
        WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;      \
        DataFormats dataFormats() const override;                                                                      \
        SamplingModes samplingModes() const override;                                                                  \
        WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,  \
                                        WirelessTypes::DataMode dataMode) const override;                              \
    };

VEXA_NODE_FEATURES_SLOW_TEMPERATURE(NodeFeatures_fennow)
VEXA_NODE_FEATURES_SLOW_TEMPERATURE(NodeFeatures_ombrix1ch)
VEXA_NODE_FEATURES_SLOW_TEMPERATURE(NodeFeatures_ombrix3ch)
// The ip67 model has no humidity channel.
VEXA_NODE_FEATURES_SLOW_TEMPERATURE(NodeFeatures_ombrix6ch)

#undef VEXA_NODE_FEATURES_SLOW_TEMPERATURE

// The 200-series temperature nodes: one low-pass filter for every channel, read in two converter banks.
#define VEXA_NODE_FEATURES_TEMPERATURE_200(name)                                                                       \
    class name : public NodeFeatures_200series                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit name(const NodeInfo& info);                                                                           \
        bool supportsLowBatteryThreshold() const override;                                                             \
        WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,                  \
                                                                        WirelessTypes::SamplingMode mode,              \
                                                                        WirelessTypes::DataCollectionMethod method,    \
                                                                        WirelessTypes::DataMode dataMode,              \
                                                                        const ChannelMask& channels) const override;   \
        DataFormats dataFormats() const override;                                                                      \
        SamplingModes samplingModes() const override;                                                                  \
        WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,  \
                                        WirelessTypes::DataMode dataMode) const override;                              \
        Filters lowPassFilters() const override;                                                                       \
        TransducerTypes transducerTypes() const override;                                                              \
        bool supportsNewTransmitPowers() const override;                                                               \
    };

// RTD node: banks ch1-ch3 and ch4-ch6.
VEXA_NODE_FEATURES_TEMPERATURE_200(NodeFeatures_fennow200)
// Twelve-channel thermocouple node: banks ch1-ch6 and ch7-ch12.
VEXA_NODE_FEATURES_TEMPERATURE_200(NodeFeatures_ombrix200)

#undef VEXA_NODE_FEATURES_TEMPERATURE_200

// One-channel thermocouple node, oem: fixed limits per filter.
class NodeFeatures_ombrix200oem : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_ombrix200oem(const NodeInfo& info);
    WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                    WirelessTypes::SamplingMode mode,
                                                                    WirelessTypes::DataCollectionMethod method,
                                                                    WirelessTypes::DataMode dataMode,
                                                                    const ChannelMask& channels) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters lowPassFilters() const override;
    TransducerTypes transducerTypes() const override;
};

// Bearing-temperature node: channels without groups, streaming only.
class NodeFeatures_ruskel : public NodeFeatures
{
public:
    explicit NodeFeatures_ruskel(const NodeInfo& info);
    DataCollectionMethods dataCollectionMethods() const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

} // namespace vexa
