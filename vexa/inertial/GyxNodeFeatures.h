// What one connected GYX device can do: the commands and data fields it lists, the rates, receivers,
// sensor ranges and event resources it reports (through its GyxNodeInfo), and, for settings whose
// allowed values the device does not report, the option values the library offers for its product
// model. Per-model decisions are tables keyed by the base number of the device's model after custom
// resolution (GyxModel::baseModel); a model no table names gets the table's default row.
//
// Owned by the node's implementation, created on first use. The node information is created on first
// use under a lock and handed out as a shared pointer, so that resetNodeInfo on one thread cannot pull
// it from under a load running on another; the next use after a reset builds a new, empty one.
#pragma once

#include "vexa/inertial/GyxCapabilities.h"
#include "vexa/inertial/GyxModel.h"
#include "vexa/inertial/GyxNodeInfo.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/InertialTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vexa
{

class GyxNode_Impl;

class GyxNodeFeatures
{
public:
    // A port of the device: its type and its number within the type.
    struct CommPort
    {
        InertialTypes::CommPortType type;
        uint8_t id;
        bool operator==(const CommPort&) const = default;
    };

    // Pin-mode values (InertialTypes::PinModes bits) per GPIO behaviour.
    using GpioBehaviors = std::map<uint8_t, std::vector<uint8_t>>;
    // Pin -> feature -> behaviours.
    using GpioConfigurations = std::map<uint8_t, std::map<uint8_t, GpioBehaviors>>;

    // Every data class, for supportedChannelFields.
    static constexpr int32_t allDataClasses = -1;

    static std::unique_ptr<GyxNodeFeatures> create(GyxNode_Impl& node);
    virtual ~GyxNodeFeatures() = default;

    GyxNodeFeatures(const GyxNodeFeatures&) = delete;
    GyxNodeFeatures& operator=(const GyxNodeFeatures&) = delete;

    // Created when absent; the caller keeps it alive while it reads.
    std::shared_ptr<GyxNodeInfo> nodeInfo();
    // The next use reads the device again.
    void resetNodeInfo();

    // From the descriptor list.
    bool supportsCommand(uint16_t commandId);
    bool supportsDescriptorSet(uint8_t descriptorSet);
    // Every descriptor that is not a data field, in the device's order.
    std::vector<uint32_t> supportedCommands();
    // The data fields of a class (allDataClasses: of every class). vexa::Error_NotSupported "The
    // requested DataClass is not supported by this Node." when there are none.
    std::vector<uint32_t> supportedChannelFields(int32_t dataClass);
    // The given fields the device has, in the given order; a class the device lacks throws as above.
    std::vector<uint32_t> filterSupportedChannelFields(const std::vector<uint32_t>& fields);
    // Set byte 0x80-0x82, 0x91-0x95 or 0xA0.
    static bool isDataField(uint32_t descriptor);

    // From the node information.
    std::vector<SampleRate> supportedSampleRates(uint8_t dataClass);
    uint16_t baseDataRate(uint8_t dataClass);
    GnssReceivers gnssReceiverInfo();
    SupportedSensorRanges supportedSensorRanges();
    // vexa::Error_NotSupported "Sensor Range Type (<type>) not supported on this device." for a type
    // the device does not report.
    std::vector<SensorRange> supportedSensorRangeOptions(uint8_t sensorType);
    EventSupportInfo supportedEventTriggerInfo();
    EventSupportInfo supportedEventActionInfo();
    GyxDeviceInfo deviceInfo();
    // The device's model after custom resolution.
    GyxModel baseModel();

    // Option lists by model; the command each checks first gives the result for a device without it.
    std::vector<InertialTypes::GNSS_Source> supportedGnssSources();
    std::vector<InertialTypes::VehicleModeTypes> supportedVehicleDynamicsModes();
    std::vector<HeadingUpdateOptions> supportedHeadingUpdateOptions();
    // Bits of InertialTypes::HeadingAlignmentOption.
    uint8_t supportedHeadingAlignmentMethods();
    EstimationControlOptions supportedEstimationControlOptions();
    std::vector<InertialTypes::AdaptiveMeasurementMode> supportedAdaptiveMeasurementModes();
    std::vector<InertialTypes::AutoAdaptiveFilteringLevel> supportedAdaptiveFilterLevels();
    std::vector<InertialTypes::AidingMeasurementSource> supportedAidingMeasurementSources();
    std::vector<InertialTypes::PpsSource> supportedPpsSources();
    std::vector<InertialTypes::GeographicSourceOption> supportedGeographicSourceOptions();
    // Constellation (InertialTypes::GnssConstellationIds) -> signal masks (bit 0 first signal, bit 1 second).
    std::map<uint8_t, std::vector<uint8_t>> supportedGnssSignalConfigurations();
    bool supportsNorthCompensation();
    // True up to generation 5: the continuous data stream takes the old per-class form and needs no Resume.
    bool legacyDataStreamControl();
    std::vector<CommPort> supportedCommPorts();
    // Aiding frame ids run from 1 to this.
    uint8_t aidingFrameCount();
    // The fields a low-pass filter can sit on.
    std::vector<uint32_t> supportedLowPassFilterFields();
    // The fields an event trigger can watch against a threshold (0x0C2E), with the qualifiers of their
    // values; fields the device lacks or that have no qualifier list are left out.
    std::map<uint32_t, std::vector<GyxTypes::ChannelQualifier>> supportedEventThresholdChannels();

    // GPIO (command 0x0C41).
    std::vector<uint8_t> supportedGpioPins();
    std::vector<uint8_t> supportedGpioPinModes(uint8_t feature, uint8_t behavior);
    // Pin 0 skips the pin check; a non-zero pin the model does not have gives none.
    GpioBehaviors supportedGpioBehaviors(uint8_t feature, uint8_t pin);
    GpioConfigurations supportedGpioConfigurations();

protected:
    explicit GyxNodeFeatures(GyxNode_Impl& node) : m_node(node) {}

private:
    int32_t baseNumber();
    Version firmwareVersion();

    GyxNode_Impl& m_node;
    std::mutex m_infoMutex;
    std::shared_ptr<GyxNodeInfo> m_info;
};

} // namespace vexa
