// Features of the structural-health-monitoring nodes: strain-gauge nodes that compute fatigue,
// histograms and activity on board. The first and second generation, the 200, the 201 (quarter and
// half bridge), the 201 full-bridge family and the 210.
#pragma once

#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeatures200Series.h"

namespace vexa
{

// Overrides flags, curve counts, histogram transmit rates and fatigue modes, but leaves data
// formats, sampling modes and sample rates to NodeFeatures. A change to those base answers
// therefore reaches this class but not nimbo2, which overrides all three.
class NodeFeatures_nimbo : public NodeFeatures
{
public:
    // explicit keeps a NodeInfo from converting silently into a features object where one is
    // expected.
    explicit NodeFeatures_nimbo(const NodeInfo& info);
    bool supportsFatigueConfig() const override;
    bool supportsHistogramConfig() const override;
    bool supportsSensorDelay() const override;
    // A separate question from supportsSensorDelay, so code that offers a sensor delay has to ask
    // both before offering the always-on setting.
    bool supportsSensorDelayAlwaysOn() const override;
    uint8_t numDamageAngles() const override;
    uint8_t numSnCurveSegments() const override;
    // Takes no sampling mode, collection method or data mode, so one node gives the same list
    // whatever it is set to sample; sampleRates in the classes below depends on its arguments
    // instead.
    WirelessSampleRates histogramTransmitRates() const override;
    FatigueModes fatigueModes() const override;
};

// Streams without a sweep limit; its nonSync rates gained 300 Hz at firmware 10.33151.
class NodeFeatures_nimbo2 : public NodeFeatures
{
public:
    explicit NodeFeatures_nimbo2(const NodeInfo& info);
    bool supportsFatigueConfig() const override;
    bool supportsYoungsModConfig() const override;
    bool supportsPoissonsRatioConfig() const override;
    bool supportsFatigueDebugModeConfig() const override;
    bool supportsFatigueModeConfig() const override;
    bool supportsHistogramConfig() const override;
    bool supportsHistogramRateConfig() const override;
    bool supportsHistogramEnableConfig() const override;
    bool supportsActivitySense() const override;
    bool supportsAutoCal_nimbo() const override;
    bool supportsLimitedDuration() const override;
    bool supportsSensorDelay() const override;
    bool supportsSensorDelayAlwaysOn() const override;
    // The minimum and default delay are overridden here but not in nimbo, although both classes
    // answer supportsSensorDelay. A limit changed here leaves the first generation on the base
    // values.
    uint32_t minSensorDelay() const override;
    uint32_t defaultSensorDelay() const override;
    uint8_t numDamageAngles() const override;
    uint8_t numSnCurveSegments() const override;
    DataCollectionMethods dataCollectionMethods() const override;
    DataFormats dataFormats() const override;
    // Must list the same modes that sampleRates accepts; a mode offered here without rates there
    // would leave a caller with a choice it cannot configure.
    SamplingModes samplingModes() const override;
    // The result can depend on the node's firmware as well as on the three arguments, so a list
    // obtained for one node must not be reused for another.
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    WirelessSampleRates histogramTransmitRates() const override;
    FatigueModes fatigueModes() const override;
};

// Histograms only; sync sampling from firmware 10.34589.
class NodeFeatures_nimbo200 : public NodeFeatures_200series
{
public:
    // The base is NodeFeatures_200series, not NodeFeatures, so whatever is not overridden below is
    // answered by the 200-series class first.
    explicit NodeFeatures_nimbo200(const NodeInfo& info);
    bool supportsHistogramConfig() const override;
    bool supportsHistogramRateConfig() const override;
    bool supportsHistogramEnableConfig() const override;
    // The 200 answers the same auto-calibration question as nimbo2, while the 201 and 210 classes
    // override supportsAutoCal_nimbo201. The two flags are independent, so callers must ask the
    // one that fits the node.
    bool supportsAutoCal_nimbo() const override;
    bool supportsSensorDelay() const override;
    bool supportsSensorDelayAlwaysOn() const override;
    DataFormats dataFormats() const override;
    // Sync depends on the firmware, so this list and sampleRates have to change over at the same
    // version.
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    WirelessSampleRates histogramTransmitRates() const override;
};

// Quarter and half bridge; the cal_int16_x10 format from firmware 12.41596.
class NodeFeatures_nimbo201 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_nimbo201(const NodeInfo& info);
    bool supportsFatigueConfig() const override;
    bool supportsYoungsModConfig() const override;
    bool supportsPoissonsRatioConfig() const override;
    bool supportsFatigueDebugModeConfig() const override;
    // One of several separate fatigue flags: the general configuration, Young's modulus, Poisson's
    // ratio, debug mode and mode each have their own, so support for one says nothing about
    // another.
    bool supportsFatigueModeConfig() const override;
    bool supportsHistogramConfig() const override;
    bool supportsHistogramRateConfig() const override;
    bool supportsHistogramEnableConfig() const override;
    bool supportsActivitySense() const override;
    bool supportsAutoCal_nimbo201() const override;
    uint8_t numDamageAngles() const override;
    uint8_t numSnCurveSegments() const override;
    DataCollectionMethods dataCollectionMethods() const override;
    // The formats depend on the firmware, so the list belongs to one node and not to the model as
    // a whole.
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    WirelessSampleRates histogramTransmitRates() const override;
    FatigueModes fatigueModes() const override;
    // The filter list is overridden in the 201, full-bridge and 210 classes; the 200 leaves it to
    // the 200-series base.
    Filters lowPassFilters() const override;
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

// Full bridge: gauge resistance and active gauges instead of fatigue.
class NodeFeatures_nimbo201FullBridge : public NodeFeatures_200series
{
public:
    // A sibling of NodeFeatures_nimbo201, not derived from it: both inherit directly from the
    // 200-series class. A change to an answer they share has to be made in each.
    explicit NodeFeatures_nimbo201FullBridge(const NodeInfo& info);
    bool supportsGaugeResistance() const override;
    bool supportsNumActiveGauges() const override;
    bool supportsActivitySense() const override;
    bool supportsAutoCal_nimbo201() const override;
    DataCollectionMethods dataCollectionMethods() const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    WirelessSampleRates histogramTransmitRates() const override;
    Filters lowPassFilters() const override;
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

// No accelerometer; excitation voltage is configurable.
class NodeFeatures_nimbo210 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_nimbo210(const NodeInfo& info);
    bool supportsFatigueConfig() const override;
    bool supportsYoungsModConfig() const override;
    bool supportsPoissonsRatioConfig() const override;
    bool supportsFatigueDebugModeConfig() const override;
    bool supportsFatigueModeConfig() const override;
    bool supportsHistogramConfig() const override;
    bool supportsHistogramRateConfig() const override;
    bool supportsHistogramEnableConfig() const override;
    bool supportsActivitySense() const override;
    bool supportsAutoCal_nimbo201() const override;
    // Belongs together with excitationVoltages: this flag says that the setting exists and the
    // list gives the values it may take. No other class in this header overrides either one, so
    // both have to change together.
    bool supportsExcitationVoltageConfig() const override;
    uint8_t numDamageAngles() const override;
    uint8_t numSnCurveSegments() const override;
    DataCollectionMethods dataCollectionMethods() const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    WirelessSampleRates histogramTransmitRates() const override;
    FatigueModes fatigueModes() const override;
    Filters lowPassFilters() const override;
    Voltages excitationVoltages() const override;
    // Tells which kind of voltage the converter input measures. The 201 classes override it too,
    // so code that converts readings must ask the features object instead of assuming one type for
    // the series.
    WirelessTypes::VoltageType adcVoltageInputType() const override;
};

} // namespace vexa
