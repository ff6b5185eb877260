/*
 * Describes each node type through two steps. The constructor registers the calibration groups,
 * channels and channel groups with their EEPROM settings, and the overrides then answer with fixed
 * lists of rates, formats, modes and filters. Whatever a class does not override comes from
 * NodeFeatures or NodeFeatures_200series. Rates are chosen by sampling mode, and for some nodes by
 * collection method or data mode too; a mode that a switch does not name ends in
 * samplingModeNotSupported. Channel masks hold channel n at bit n - 1, so a mask must be kept in
 * step with the ids passed to addChannel.
 */
#include "vexa/wireless/NodeFeaturesAcceleration.h"

#include "vexa/wireless/NodeEepromMap.h"

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using M = NodeEepromMap;

// The limit is inclusive: a node at exactly 12.41495.0 already has the tilt channels.
const Version firstTiltChannels(12, 41495, 0);

// Both second-generation classes send their rate queries here with the mode alone, so collection
// method and data mode have no effect on the answer.
WirelessSampleRates pelto2SampleRates(SamplingMode mode)
{
    switch (mode)
    {
    case samplingMode_sync:
    case samplingMode_nonSync:
        return NodeSampleRates::rates_512Hz_to_32Hz();
    case samplingMode_syncBurst:
    case samplingMode_armedDatalog:
        return NodeSampleRates::rates_10kHz_steps_then_512Hz_to_32Hz();
    default:
        // No return follows, so this call must not come back: running off the end of a function
        // that returns a value is undefined behaviour. It is made from a free function, so it also
        // has to stay a public static member.
        NodeFeatures::samplingModeNotSupported();
    }
}

// One list serves the external and the internal node, so an edit here changes both.
NodeFeatures::Filters pelto2AntiAliasingFilters()
{
    return {filter_1000hz, filter_2000hz, filter_500hz, filter_200hz, filter_100hz, filter_50hz, filter_26hz};
}

} // namespace

// Adds no channel group, so no channel is tied to an EEPROM setting here. Rates, filters and
// formats are all inherited.
NodeFeatures_pelto::NodeFeatures_pelto(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Acceleration X");
    addCalibrationGroup(2, "Acceleration Y");
    addCalibrationGroup(3, "Acceleration Z");
    addCalibrationGroup(4, "Internal Temperature");

    addChannel(1, chType_acceleration, "Acceleration X", 12);
    addChannel(2, chType_acceleration, "Acceleration Y", 12);
    addChannel(3, chType_acceleration, "Acceleration Z", 12);
    addChannel(4, chType_temperature, "Internal Temperature");
}

NodeFeatures_pelto2External::NodeFeatures_pelto2External(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Acceleration");
    addCalibrationGroup(4, "Internal Temperature");
    // The mask holds only bit 0, channel 1. The temperature channel would be bit 3 (0b1000) and so
    // gets no anti-aliasing setting.
    addChannelGroup(0b1, "Acceleration", {{chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_1}});

    addChannel(1, chType_acceleration, "Acceleration", 16);
    addChannel(4, chType_temperature, "Internal Temperature");
}

WirelessSampleRates NodeFeatures_pelto2External::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return pelto2SampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_pelto2External::antiAliasingFilters() const
{
    return pelto2AntiAliasingFilters();
}

NodeFeatures_pelto2Internal::NodeFeatures_pelto2Internal(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Acceleration X");
    addCalibrationGroup(2, "Acceleration Y");
    addCalibrationGroup(3, "Acceleration Z");
    addCalibrationGroup(4, "Internal Temperature");
    // One EEPROM location serves the three axes: 0b111 is 0b001 + 0b010 + 0b100, channels 1 to 3.
    // The filter therefore can't be set for one axis alone.
    addChannelGroup(0b111, "Acceleration X,Y,Z", {{chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_1}});

    addChannel(1, chType_acceleration, "Acceleration X", 16);
    addChannel(2, chType_acceleration, "Acceleration Y", 16);
    addChannel(3, chType_acceleration, "Acceleration Z", 16);
    addChannel(4, chType_temperature, "Internal Temperature");
}

WirelessSampleRates NodeFeatures_pelto2Internal::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    return pelto2SampleRates(mode);
}

NodeFeatures::Filters NodeFeatures_pelto2Internal::antiAliasingFilters() const
{
    return pelto2AntiAliasingFilters();
}

NodeFeatures_pelto200::NodeFeatures_pelto200(const NodeInfo& info) : NodeFeatures_200series(info)
{
    // Tested once and used twice, so that the calibration groups and the channels for pitch and
    // roll appear together or not at all. sensorOutputModes later looks for channel 4 instead of
    // testing the firmware again.
    const bool tilt = firmwareAtLeast(firstTiltChannels);

    addCalibrationGroup(1, "Acceleration X");
    addCalibrationGroup(2, "Acceleration Y");
    addCalibrationGroup(3, "Acceleration Z");
    if (tilt)
    {
        addCalibrationGroup(4, "Pitch");
        addCalibrationGroup(5, "Roll");
    }
    // Input range and both filters are shared by the three axes. The mask stays 0b111 on tilt
    // firmware too, so pitch and roll (0b11000) get none of these settings.
    addChannelGroup(0b111, "Acceleration X,Y,Z",
                    {{chSetting_inputRange, M::HARDWARE_GAIN_1},
                     {chSetting_lowPassFilter, M::LOW_PASS_FILTER_1},
                     {chSetting_highPassFilter, M::HIGH_PASS_FILTER_1}});

    addChannel(1, chType_acceleration, "Acceleration X", 20);
    addChannel(2, chType_acceleration, "Acceleration Y", 20);
    addChannel(3, chType_acceleration, "Acceleration Z", 20);
    if (tilt)
    {
        addChannel(4, chType_tilt, "Pitch", 20);
        addChannel(5, chType_tilt, "Roll", 20);
    }
}

NodeFeatures::DataFormats NodeFeatures_pelto200::dataFormats() const
{
    // Signed raw formats replace the unsigned ones of the 200-series base; the calibrated float
    // format stays.
    return {dataFormat_raw_int16, dataFormat_raw_int24, dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_pelto200::samplingModes() const
{
    return {samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_syncEvent};
}

WirelessSampleRates NodeFeatures_pelto200::sampleRates(SamplingMode mode, DataCollectionMethod method,
                                                       DataMode dataMode) const
{
    // Must come before the switch, because derived data ignores the sampling mode: a sync burst
    // query for derived data gets this list, not the burst rates.
    if (dataMode == dataMode_derived)
        return NodeSampleRates::rates_4096Hz_to_60Min();
    switch (mode)
    {
    case samplingMode_sync:
        return NodeSampleRates::rates_4096Hz_to_60Min();
    case samplingMode_syncBurst:
    case samplingMode_syncEvent:
        return NodeSampleRates::burstSampleRates();
    case samplingMode_nonSync:
        // Logged data is not limited by the radio.
        if (method == collectionMethod_logOnly)
            return NodeSampleRates::rates_4096Hz_to_60Min();
        // Reached for each collection method other than log-only.
        return NodeSampleRates::standardSampleRates();
    default:
        samplingModeNotSupported();
    }
}

NodeFeatures::SensorOutputModes NodeFeatures_pelto200::sensorOutputModes() const
{
    // The tilt channels came with the tilt output mode.
    if (supportsChannel(4))
        return {sensorOutput_accel, sensorOutput_tilt};
    // Without channel 4 there is no output to choose between, hence the empty list.
    return {};
}

NodeFeatures::Filters NodeFeatures_pelto200::lowPassFilters() const
{
    return {filter_800hz, filter_418hz, filter_209hz, filter_104hz, filter_52hz, filter_26hz};
}

NodeFeatures::HighPassFilters NodeFeatures_pelto200::highPassFilters() const
{
    return {highPass_off, highPass_auto};
}

NodeFeatures::DerivedChannelMasks NodeFeatures_pelto200::channelsPerDerivedCategory() const
{
    // Channels 1 to 3 only. Pitch and roll are left out of the derived categories even where the
    // firmware has them.
    const ChannelMask axes(0b111);
    return {{derivedCategory_rms, axes},
            {derivedCategory_peakToPeak, axes},
            {derivedCategory_velocity, axes},
            {derivedCategory_crestFactor, axes}};
}

NodeFeatures_pelto200r::NodeFeatures_pelto200r(const NodeInfo& info) : NodeFeatures_200series(info)
{
    addCalibrationGroup(1, "Acceleration X");
    addCalibrationGroup(2, "Acceleration Y");
    addCalibrationGroup(3, "Acceleration Z");

    // The ids are the same on all firmware: this class has no version test and no tilt channels.
    addChannel(1, chType_acceleration, "Acceleration X", 20);
    addChannel(2, chType_acceleration, "Acceleration Y", 20);
    addChannel(3, chType_acceleration, "Acceleration Z", 20);
}

NodeFeatures::DataFormats NodeFeatures_pelto200r::dataFormats() const
{
    return {dataFormat_raw_int16, dataFormat_raw_int24, dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_pelto200r::samplingModes() const
{
    return {samplingMode_sync, samplingMode_nonSync, samplingMode_syncEvent};
}

// The collection method counts only in non-sync mode: log-only gives 1024 Hz to 128 Hz, while
// another method stops at 512 Hz. The data mode is ignored. Sync burst, absent from samplingModes,
// falls to the default branch.
WirelessSampleRates NodeFeatures_pelto200r::sampleRates(SamplingMode mode, DataCollectionMethod method, DataMode) const
{
    switch (mode)
    {
    case samplingMode_sync:
    case samplingMode_syncEvent:
        return NodeSampleRates::rates_1024Hz_to_128Hz();
    case samplingMode_nonSync:
        if (method == collectionMethod_logOnly)
            return NodeSampleRates::rates_1024Hz_to_128Hz();
        return NodeSampleRates::rates_512Hz_to_128Hz();
    default:
        samplingModeNotSupported();
    }
}

NodeFeatures::CfcFilters NodeFeatures_pelto200r::cfcFilterConfigs() const
{
    return {cfc_10, cfc_21, cfc_60};
}

NodeFeatures_corvane::NodeFeatures_corvane(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Acceleration");
    addCalibrationGroup(4, "Internal Temperature");
    addChannelGroup(0b1, "Acceleration", {{chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_1}});

    addChannel(1, chType_acceleration, "Acceleration", 23);
    // Ids need not be consecutive: 2 and 3 are unused, so code that walks the channels can't count
    // up from 1.
    addChannel(4, chType_temperature, "Internal Temperature");
}

uint32_t NodeFeatures_corvane::sampleBufferSize() const
{
    return 600000;
}

bool NodeFeatures_corvane::supportsSensorDelay() const
{
    return true;
}

NodeFeatures::DataFormats NodeFeatures_corvane::dataFormats() const
{
    return {dataFormat_cal_float};
}

NodeFeatures::SamplingModes NodeFeatures_corvane::samplingModes() const
{
    return {samplingMode_syncBurst};
}

WirelessSampleRates NodeFeatures_corvane::sampleRates(SamplingMode mode, DataCollectionMethod, DataMode) const
{
    // Agrees with samplingModes, which offers sync burst alone. The call must not return, or
    // another mode would be given the burst rates below. A mode added there needs a branch here.
    if (mode != samplingMode_syncBurst)
        samplingModeNotSupported();
    return NodeSampleRates::rates_104170Hz_to_1kHz();
}

NodeFeatures::Filters NodeFeatures_corvane::antiAliasingFilters() const
{
    return {filter_33000hz, filter_20000hz, filter_10000hz, filter_5000hz, filter_2000hz, filter_1000hz,
            filter_500hz,   filter_200hz,   filter_100hz,   filter_50hz,   filter_26hz};
}

NodeFeatures_wirelessImpactSensor::NodeFeatures_wirelessImpactSensor(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(1, "Acceleration X");
    addCalibrationGroup(2, "Acceleration Y");
    addCalibrationGroup(3, "Acceleration Z");
    // Each axis has a group and an EEPROM location of its own, so the three filters can be set
    // separately. Mask and location must move together: 0b100 is channel 3 and goes with
    // ANTI_ALIASING_FILTER_3.
    addChannelGroup(0b001, "Acceleration X", {{chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_1}});
    addChannelGroup(0b010, "Acceleration Y", {{chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_2}});
    addChannelGroup(0b100, "Acceleration Z", {{chSetting_antiAliasingFilter, M::ANTI_ALIASING_FILTER_3}});

    addChannel(1, chType_acceleration, "Acceleration X", 16);
    addChannel(2, chType_acceleration, "Acceleration Y", 16);
    addChannel(3, chType_acceleration, "Acceleration Z", 16);
}

uint32_t NodeFeatures_wirelessImpactSensor::sampleBufferSize() const
{
    return 524288;
}

NodeFeatures::SamplingModes NodeFeatures_wirelessImpactSensor::samplingModes() const
{
    return {samplingMode_sync, samplingMode_syncBurst, samplingMode_nonSync, samplingMode_syncEvent};
}

WirelessSampleRates NodeFeatures_wirelessImpactSensor::sampleRates(SamplingMode mode, DataCollectionMethod,
                                                                   DataMode) const
{
    switch (mode)
    {
    case samplingMode_sync:
        return NodeSampleRates::burstSampleRates();
    case samplingMode_syncBurst:
    case samplingMode_syncEvent:
    case samplingMode_nonSyncEvent:
        return NodeSampleRates::rates_8192Hz_to_32Hz();
    case samplingMode_nonSync:
        return NodeSampleRates::rates_512Hz_to_32Hz();
    default:
        samplingModeNotSupported();
    }
}

NodeFeatures::Filters NodeFeatures_wirelessImpactSensor::antiAliasingFilters() const
{
    return {filter_4096hz, filter_2048hz, filter_1024hz, filter_512hz, filter_256hz, filter_128hz};
}

NodeFeatures::StorageLimitModes NodeFeatures_wirelessImpactSensor::storageLimitModes() const
{
    // Overwrite is the sole choice, and it is given without the supportsLoggedData test that the
    // 200-series makes.
    return {storageLimit_overwrite};
}

NodeFeatures_wexo::NodeFeatures_wexo(const NodeInfo& info) : NodeFeatures(info)
{
    addCalibrationGroup(3, "Internal Temperature");
    addCalibrationGroup(4, "Displacement");

    // Temperature sits on channel 3 here, while the other nodes in this file that have it use
    // channel 4. Look it up by channel type, not by number.
    addChannel(3, chType_temperature, "Internal Temperature");
    addChannel(4, chType_displacement, "Displacement", 12);
}

bool NodeFeatures_wexo::supportsSensorDelay() const
{
    return true;
}

} // namespace vexa
