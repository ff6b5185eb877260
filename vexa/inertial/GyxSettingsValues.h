// The values that the inertial settings commands carry: sensor conditioning, filter and aiding
// settings, GNSS constellations, signals and SBAS, port protocols, GPIO, odometer and event records. Plain values,
// copied where they are needed.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/Value.h"
#include "vexa/inertial/Bitfield.h"
#include "vexa/inertial/InertialTypes.h"
#include "vexa/inertial/RTKDeviceStatusFlags.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vexa
{

// Passed through unchanged: the device knows what they mean.
struct SignalConditioningValues
{
    uint16_t value1 = 0;
    uint16_t value2 = 0;
    uint8_t value3 = 0;
    uint8_t value4 = 0;
    uint16_t value5 = 0;
    uint16_t value6 = 0;
    uint8_t value7 = 0;
};

// Also known as LowPassFilterConfig; a default filter is on, on the scaled accelerometer.
struct LowPassFilterData
{
    // A field of descriptor set 0x80, such as 0x8004.
    uint16_t dataDescriptor = 0x8004;
    // 1: the cutoff frequency is given by hand.
    uint32_t manualBandwidthConfig = 0;
    bool applyLowPassFilter = true;
    float cutoffFrequency = 0.0f;
};

struct ComplementaryFilterData
{
    bool upEnabled = false;
    float upSeconds = 0.0f;
    bool northEnabled = false;
    float northSeconds = 0.0f;
};

// With frame LLH_NED, x, y and z are latitude, longitude and altitude.
struct Position
{
    uint32_t referenceFrame = GeometricVector::LLH_NED;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct FixedReferencePositionData
{
    bool enabled = false;
    Position position;
};

struct GeographicSourceOptions
{
    enum Source : uint32_t
    {
        NONE = 1,
        WORLD_MAGNETIC_MODEL = 2,
        MANUAL = 3
    };
    uint32_t source = NONE;
    // The value used with MANUAL.
    float fixed = 0.0f;
};

struct ExternalGNSSUpdateData
{
    double time = 0.0; // GPS time of week, seconds
    uint16_t week = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    float northVelocity = 0.0f;
    float eastVelocity = 0.0f;
    float downVelocity = 0.0f;
    float latUnc = 0.0f;
    float longUnc = 0.0f;
    float altUnc = 0.0f;
    float northUnc = 0.0f;
    float eastUnc = 0.0f;
    float downUnc = 0.0f;
};

struct FilterInitializationValues
{
    // Bits of autoHeadingAlignmentMethod.
    enum HeadingAlignment : uint8_t
    {
        GNSS_DualAntenna = 1,
        GNSS_Kinematic = 2,
        Magnetometer = 4,
        External = 8
    };

    bool autoInitialize = true;
    // 0 none given by hand, 1 the heading, 2 the attitude, 3 attitude, position and velocity.
    uint32_t initialValueSource = 0;
    uint8_t autoHeadingAlignmentMethod = 0;
    EulerAngles initialAttitude{0.0f, 0.0f, 0.0f};
    Position initialPosition;
    // North, east, down.
    GeometricVector initialVelocity{0.0f, 0.0f, 0.0f};
    uint32_t referenceFrame = GeometricVector::LLH_NED;
};

// Which sources update the filter's heading; on the wire one option id (0-7).
class HeadingUpdateOptions
{
public:
    HeadingUpdateOptions(bool magnetometer, bool gnss, bool external)
        : magnetometer(magnetometer), gnss(gnss), external(external)
    {
    }
    // An id above 7 throws vexa::Error_GyxCmdFailed "An invalid option value was passed in to HeadingUpdateOptions.".
    explicit HeadingUpdateOptions(uint8_t optionId);
    uint8_t asOptionId() const;

    bool magnetometer;
    bool gnss;
    bool external;
};

// The filter's self-calibration switches, flag n being bit n of the option word (n = 0 to 6).
class EstimationControlOptions
{
public:
    EstimationControlOptions() = default;
    // Bits 7 and up are ignored.
    explicit EstimationControlOptions(uint16_t word);
    uint16_t asFlags() const;

    // Gyro bias, accel bias, gyro scale factor, accel scale factor, GNSS antenna offset, hard iron, soft iron.
    std::array<bool, 7> flags{};
};

struct AdaptiveMeasurementData
{
    enum Mode : uint32_t
    {
        DISABLE = 0,
        ENABLE_FIXED = 1,
        ENABLE_AUTO = 2
    };
    uint32_t mode = DISABLE;
    float lowPassFilterCutoff = 0.0f;
    float lowLimit = 0.0f;
    float highLimit = 0.0f;
    float lowUncertainty = 0.0f;
    float highUncertainty = 0.0f;
    float minUncertainty = 0.0f;
};

struct ConstellationSettingsData
{
    // Ids: 0 GPS, 1 SBAS, 2 GALILEO, 3 BEIDOU, 5 QZSS, 6 GLONASS.
    struct Constellation
    {
        uint8_t constellationId = 0;
        bool enabled = false;
        uint8_t reservedChannels = 0;
        uint8_t maxChannels = 0;
        bool option = false;
    };

    uint16_t supportedChannels = 0;
    uint16_t maxChannelsToUse = 0;
    std::vector<Constellation> constellations;
};

struct SbasSettingsData
{
    bool enabled = false;
    // Bits 0, 1 and 2 of the option word.
    std::array<bool, 3> options{};
    std::vector<uint16_t> satellitePrns;
};

// The protocols of one device port (command 0x7F02).
struct InterfaceControlConfig
{
    enum PortType : uint8_t
    {
        SPECIAL = 0,
        UART = 1,
        USB = 2
    };
    uint8_t portType = SPECIAL;
    uint8_t portNumber = 0; // four bits on the wire
    uint32_t inputProtocols = 0;
    uint32_t outputProtocols = 0;

    // Port type in the high four bits, port number in the low four.
    uint8_t portByte() const { return static_cast<uint8_t>((portType << 4) | portNumber); }
};

// The GNSS signals in use per constellation; on the wire each member is its low byte.
struct GnssSignalConfiguration
{
    // GPS: 1 L1CA, 2 L2C.
    Bitfield gpsSignals;
    // GLONASS: 1 L1OF, 2 L2OF.
    Bitfield glonassSignals;
    // Galileo: 1 E1, 2 E5B.
    Bitfield galileoSignals;
    // BeiDou: 1 B1, 2 B2.
    Bitfield beidouSignals;
};

// One GPIO pin's use (0x0C41).
struct GpioConfiguration
{
    GpioConfiguration() = default;
    // Reply values 0-3: pin, feature, behavior, pin mode, each read as a uint8. A UART pin keeps only
    // the low four bits of its behavior.
    explicit GpioConfiguration(const std::vector<Value>& values);

    Bitfield pinMode; // bits of InertialTypes::PinModes
    uint8_t pin = 0;
    uint8_t feature = 0; // InertialTypes::GpioFeature
    uint8_t behavior = 0;
};

struct OdometerConfiguration
{
    // +infinity is stored as 0.0.
    void setScaling(float value);
    // +infinity is stored as 0.01.
    void setUncertainty(float value);

    uint8_t mode = 0;
    float scaling = 0.0f;
    float uncertainty = 0.0f;
};

// What an event action of the data kind sends: a rate, a data class and up to twelve data descriptors.
struct EventActionDataConfig
{
    static constexpr std::size_t slotCount = 12;

    // The data class becomes `dataClass`; the descriptors of that class, in order, fill the slots from
    // the first; those beyond twelve are dropped, the slots left over are 0.
    void setDescriptors(uint8_t dataClass, const std::vector<uint32_t>& descriptors);
    // The non-zero slots, in slot order.
    std::vector<uint32_t> descriptors() const;

    SampleRate rate;
    uint8_t dataClass = 0;
    std::array<uint32_t, slotCount> slots{};
};

struct EventTriggerStatus
{
    // Bit 0 of the status.
    bool active() const { return (status.value & 1) != 0; }

    uint8_t type = 0;
    uint8_t instance = 0;
    Bitfield status;
};

} // namespace vexa
