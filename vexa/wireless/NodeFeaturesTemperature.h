// Features of the environmental nodes (small and large), the RTD temperature nodes, the thermocouple
// nodes and the bearing-temperature node. Most limit their rate by the filter settling time, or by the
// low-pass filter and the number of active channels in each converter bank.
#pragma once

#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeatures200Series.h"

namespace vexa
{

// Small environmental node (rate limit by maxSampleRateForSettlingTime4, settling times by
// settlingTimeForSampleRate64).
class NodeFeatures_hulvarMini : public NodeFeatures
{
public:
    // Explicit, so a NodeInfo passed where this class is expected is not silently turned into a
    // features object. Copies of a NodeInfo share their lazily read values, so features made from
    // copies of one NodeInfo reuse what was already read from the node.
    explicit NodeFeatures_hulvarMini(const NodeInfo& info);
    // Of the classes in this header, only the two environmental ones override this; the others
    // keep the answer they inherit.
    bool supportsSensorDelay() const override;
    // Maps a settling time to a rate, while maxFilterSettlingTime maps a rate to a settling time.
    // The two describe one trade-off from opposite ends, so change them together, or a pair that
    // one accepts may be refused by the other.
    WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                   WirelessTypes::SamplingMode mode,
                                                                   WirelessTypes::DataCollectionMethod method,
                                                                   WirelessTypes::DataMode dataMode) const override;
    // Takes the rate alone: sampling mode, collection method and data mode cannot influence this
    // limit, although they are passed to the rate limit above.
    WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    // The list is asked for one combination of mode, method and data mode. After any of the three
    // changes, ask again instead of reusing an earlier list.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// Large environmental node (rate limit by maxSampleRateForSettlingTime4, settling times by settlingTimeForSampleRate8).
class NodeFeatures_hulvarPro : public NodeFeatures
{
public:
    explicit NodeFeatures_hulvarPro(const NodeInfo& info);
    bool supportsSensorDelay() const override;
    // The rate limit rests on the same function as the small node's but the settling times on
    // another, so a change to the shared limit reaches both nodes, while a settling-time change
    // for one leaves the other as it was.
    WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                   WirelessTypes::SamplingMode mode,
                                                                   WirelessTypes::DataCollectionMethod method,
                                                                   WirelessTypes::DataMode dataMode) const override;
    // Shares its settling-time function with the three-channel and six-channel thermocouple nodes
    // below, so an edit to that function must suit all three classes.
    WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// RTD node (rate limit by maxSampleRateForSettlingTime32, settling times by settlingTimeForSampleRate64).
class NodeFeatures_fennow : public NodeFeatures
{
public:
    explicit NodeFeatures_fennow(const NodeInfo& info);
    // There is no channel mask among the parameters, so this limit cannot depend on which channels
    // are active. The 200-series RTD node below does receive the mask.
    WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                   WirelessTypes::SamplingMode mode,
                                                                   WirelessTypes::DataCollectionMethod method,
                                                                   WirelessTypes::DataMode dataMode) const override;
    // Uses the same settling-time function as the small environmental node and the one-channel
    // thermocouple node; a change made there for this node alters those two as well.
    WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    // Neither the settling time nor the channels are passed in, so a rate in this list can still
    // exceed what maxSampleRateForSettlingTime allows for the chosen filter. Check both before
    // accepting a configuration.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// One-channel thermocouple node (rate limit by maxSampleRateForSettlingTime32, settling times by
// settlingTimeForSampleRate64).
class NodeFeatures_ombrix1ch : public NodeFeatures
{
public:
    explicit NodeFeatures_ombrix1ch(const NodeInfo& info);
    // Has the same pairing of rate limit and settling times as the RTD node above, so the two
    // classes should keep agreeing unless one is deliberately given its own functions.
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

// Three-channel thermocouple node (rate limit by maxSampleRateForSettlingTime4, settling times by
// settlingTimeForSampleRate8).
class NodeFeatures_ombrix3ch : public NodeFeatures
{
public:
    explicit NodeFeatures_ombrix3ch(const NodeInfo& info);
    // Follows the large environmental node in both its limit and its settling times, not the
    // one-channel thermocouple node, so values cannot be carried over between the two thermocouple
    // classes.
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

// Six-channel thermocouple nodes (rate limit by maxSampleRateForSettlingTime4, settling times by
// settlingTimeForSampleRate8); the ip67 model has no humidity channel.
class NodeFeatures_ombrix6ch : public NodeFeatures
{
public:
    // One class serves several models, and info is the only argument, so the model that decides
    // whether there is a humidity channel has to come from it.
    explicit NodeFeatures_ombrix6ch(const NodeInfo& info);
    WirelessTypes::WirelessSampleRate maxSampleRateForSettlingTime(WirelessTypes::SettlingTime settlingTime,
                                                                   WirelessTypes::SamplingMode mode,
                                                                   WirelessTypes::DataCollectionMethod method,
                                                                   WirelessTypes::DataMode dataMode) const override;
    WirelessTypes::SettlingTime maxFilterSettlingTime(WirelessTypes::WirelessSampleRate rate) const override;
    // Takes no arguments, so the formats offered cannot vary with the mode, rate or channels being
    // configured.
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

// 200-series RTD node: one low-pass filter for every channel, read in two converter banks, ch1-ch3
// and ch4-ch6.
class NodeFeatures_fennow200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_fennow200(const NodeInfo& info);
    bool supportsLowBatteryThreshold() const override;
    // The mask is needed because active channels are counted per bank: with ch1, ch2 and ch4 on,
    // the banks hold two and one. A rate accepted for one mask may be too high for another, so ask
    // again after channels change.
    WirelessTypes::WirelessSampleRate maxSampleRateForLowPassFilter(WirelessTypes::Filter filter,
                                                                    WirelessTypes::SamplingMode mode,
                                                                    WirelessTypes::DataCollectionMethod method,
                                                                    WirelessTypes::DataMode dataMode,
                                                                    const ChannelMask& channels) const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    // No channel is passed in, because the filter is not chosen per channel. A filter taken from
    // this list is what maxSampleRateForLowPassFilter expects as its first argument.
    Filters lowPassFilters() const override;
    TransducerTypes transducerTypes() const override;
    bool supportsNewTransmitPowers() const override;
};

// 200-series twelve-channel thermocouple node: banks ch1-ch6 and ch7-ch12.
class NodeFeatures_ombrix200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_ombrix200(const NodeInfo& info);
    bool supportsLowBatteryThreshold() const override;
    // Counts by the banks of this node, not those of the RTD node: with ch1 to ch4 and ch7 on, the
    // banks hold four and one. The same mask would be split differently in the RTD class, so the
    // bank bounds must not be shared.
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
    bool supportsNewTransmitPowers() const override;
};

// One-channel thermocouple node, oem: fixed limits per filter.
class NodeFeatures_ombrix200oem : public NodeFeatures_200series
{
public:
    // Unlike the other two 200-series classes here, this one overrides neither
    // supportsLowBatteryThreshold nor supportsNewTransmitPowers, so both answers are inherited.
    explicit NodeFeatures_ombrix200oem(const NodeInfo& info);
    // The mask is in the signature because the override must match the inherited declaration. With
    // one channel and a fixed limit per filter there is nothing to count per bank.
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
    // The other classes in this header keep the inherited list of collection methods; this is the
    // only one that replaces it.
    DataCollectionMethods dataCollectionMethods() const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    // This class overrides no settling-time or low-pass filter limit, so this list is the only
    // restriction on the rate that it declares itself.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
};

} // namespace vexa
