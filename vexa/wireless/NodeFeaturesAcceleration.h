// Features of the accelerometer nodes (first and second generation, the 200-series and its r variant),
// the IEPE accelerometer node, the wireless impact sensor and the displacement node.
#pragma once

#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeatures200Series.h"

namespace vexa
{

class NodeFeatures_pelto : public NodeFeatures
{
public:
    explicit NodeFeatures_pelto(const NodeInfo& info);
};

// The second generation samples its bursts and datalogs at up to 10 kHz through an anti-aliasing filter.
// External single-axis sensor.
class NodeFeatures_pelto2External : public NodeFeatures
{
public:
    explicit NodeFeatures_pelto2External(const NodeInfo& info);
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters antiAliasingFilters() const override;
};

// Internal triaxial sensor.
class NodeFeatures_pelto2Internal : public NodeFeatures
{
public:
    explicit NodeFeatures_pelto2Internal(const NodeInfo& info);
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters antiAliasingFilters() const override;
};

// Pitch and roll channels and the tilt output mode from firmware 12.41495.0 on.
class NodeFeatures_pelto200 : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_pelto200(const NodeInfo& info);
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    SensorOutputModes sensorOutputModes() const override;
    Filters lowPassFilters() const override;
    HighPassFilters highPassFilters() const override;
    DerivedChannelMasks channelsPerDerivedCategory() const override;
};

class NodeFeatures_pelto200r : public NodeFeatures_200series
{
public:
    explicit NodeFeatures_pelto200r(const NodeInfo& info);
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    CfcFilters cfcFilterConfigs() const override;
};

// IEPE accelerometer: bursts only, from a large buffer.
class NodeFeatures_corvane : public NodeFeatures
{
public:
    explicit NodeFeatures_corvane(const NodeInfo& info);
    uint32_t sampleBufferSize() const override;
    bool supportsSensorDelay() const override;
    DataFormats dataFormats() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters antiAliasingFilters() const override;
};

class NodeFeatures_wirelessImpactSensor : public NodeFeatures
{
public:
    explicit NodeFeatures_wirelessImpactSensor(const NodeInfo& info);
    uint32_t sampleBufferSize() const override;
    SamplingModes samplingModes() const override;
    WirelessSampleRates sampleRates(WirelessTypes::SamplingMode mode, WirelessTypes::DataCollectionMethod method,
                                    WirelessTypes::DataMode dataMode) const override;
    Filters antiAliasingFilters() const override;
    StorageLimitModes storageLimitModes() const override;
};

// Displacement transducer: no channels 1 and 2.
class NodeFeatures_wexo : public NodeFeatures
{
public:
    explicit NodeFeatures_wexo(const NodeInfo& info);
    bool supportsSensorDelay() const override;
};

} // namespace vexa
