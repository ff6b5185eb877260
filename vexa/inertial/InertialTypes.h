// The inertial enumerations the node's settings, features and status words are made of
// (vexa::InertialTypes), and small values the commands carry: the device's identity and a channel
// with its sample rate.
#pragma once

#include "vexa/core/Version.h"
#include "vexa/inertial/GeometricValues.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/wireless/SampleRate.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vexa
{

// Each enumeration is scoped: several share enumerator names (NONE, GPS, SIGNAL_QUALITY). The values
// are the device's and go to it unchanged; inertialValue() gives the number.
struct InertialTypes
{
    // Masks of the second layout of an RTK device's status word (RTKDeviceStatusFlags).
    enum class RtkStatusFlags : uint32_t
    {
        MODEM_STATE = 0x0000000F,
        CONNECTION_TYPE = 0x000000F0,
        RSSI = 0x0000FF00,
        SIGNAL_QUALITY = 0x000F0000,
        TOWER_CHANGE_INDICATOR = 0x00F00000,
        NMEA_TIMEOUT = 0x01000000,
        SERVER_TIMEOUT = 0x02000000,
        RTCM_TIMEOUT = 0x04000000,
        DEVICE_OUT_OF_RANGE = 0x08000000,
        CORRECTIONS_UNAVAILABLE = 0x10000000
    };

    // The layout version of the status word, in both layouts; 0 is the first generation.
    static constexpr uint32_t rtkStatusVersionMask = 0xC0000000;

    // Masks of the first-generation layout (RTKDeviceStatusFlags_v1).
    enum class RtkStatusFlags_v1 : uint32_t
    {
        CONTROLLER_STATE = 0x00000007,
        PLATFORM_STATE = 0x000000F8,
        CONTROLLER_STATUS_CODE = 0x00000700,
        PLATFORM_STATUS_CODE = 0x00003800,
        RESET_REASON = 0x0000C000,
        SIGNAL_QUALITY = 0x000F0000
    };

    enum class RtkModemState : uint8_t
    {
        OFF = 0,
        NO_NETWORK = 1,
        NETWORK_CONNECTED = 2,
        CONFIGURING_DATA_CONTEXT = 3,
        ACTIVATING_DATA_CONTEXT = 4,
        CONFIGURING_SOCKET = 5,
        WAITING_ON_SERVER_HANDSHAKE = 6,
        CONNECTED_AND_IDLE = 7,
        CONNECTED_AND_STREAMING = 8
    };

    enum class RtkConnectionType : uint8_t
    {
        NO_CONNECTION = 0,
        CONNECTION_2G = 2,
        CONNECTION_3G = 3,
        CONNECTION_4G = 4,
        CONNECTION_5G = 5
    };

    enum class RtkControllerState_v1 : uint8_t
    {
        IDLE = 0,
        ACTIVE = 4
    };

    enum class RtkPlatformState_v1 : uint8_t
    {
        MODEM_OFF = 0,
        MODEM_POWERING_ON = 1,
        MODEM_CONFIGURE = 2,
        MODEM_POWERING_DOWN = 3,
        MODEM_READY = 4,
        MODEM_CONNECTING = 5,
        MODEM_DISCONNECTING = 6,
        MODEM_CONNECTED = 7,
        SERVICE_CONNECTING = 8,
        SERVICE_CONNECTION_FAILED = 9,
        SERVICE_CONNECTION_CANCELED = 10,
        SERVICE_DISCONNECTING = 11,
        SERVICE_CONNECTED = 12,
        PLATFORM_ERROR = 13,
        RESET_MODEM = 14
    };

    enum class RtkControllerStatusCode_v1 : uint8_t
    {
        CONTROLLER_OK = 0,
        WAITING_NMEA = 1,
        RTK_TIMEOUT = 2,
        RTK_UNAVAILABLE = 3,
        CONFIG_INVALID = 7
    };

    enum class RtkPlatformStatusCode_v1 : uint8_t
    {
        PLATFORM_OK = 0,
        RTK_CONNECTION_DROPPED = 4,
        CELL_CONNECTION_DROPPED = 6,
        MODEM_ERROR = 7
    };

    enum class RtkResetReasons_v1 : uint8_t
    {
        POWER_ON = 0,
        UNKNOWN = 1,
        SOFT_RESET = 2,
        HARDWARE_ERROR_RESET = 3
    };

    // On the wire of 0x0D18: which sources update the heading.
    enum class HeadingUpdateEnableOption : uint8_t
    {
        NONE = 0,
        INTERNAL_MAGNETOMETER = 1,
        INTERNAL_GNSS_ALL = 2,
        EXTERNAL_MESSAGES = 3,
        MAGNETOMETER_AND_GNSS = 4,
        GNSS_AND_EXTERNAL = 5,
        MAGNETOMETER_AND_EXTERNAL = 6,
        ALL = 7
    };

    // Bits of the estimation filter's self-calibration word (0x0D14).
    enum class EstimationControlOptions : uint16_t
    {
        ENABLE_GYRO_BIAS_ESTIMATION = 0x01,
        ENABLE_ACCEL_BIAS_ESTIMATION = 0x02,
        ENABLE_GYRO_SCALE_FACTOR_ESTIMATION = 0x04,
        ENABLE_ACCEL_SCALE_FACTOR_ESTIMATION = 0x08,
        ENABLE_GNSS_ANTENNA_OFFSET_ESTIMATION = 0x10,
        ENABLE_HARD_IRON_AUTO_CALIBRATION = 0x20,
        ENABLE_SOFT_IRON_AUTO_CALIBRATION = 0x40
    };

    enum class RotationFormat : uint32_t
    {
        EULER_ANGLES = 1,
        QUATERNION = 2
    };

    enum class NmeaSentenceType : uint8_t
    {
        GGA = 1,
        GLL = 2,
        GSV = 3,
        RMC = 4,
        VTG = 5,
        HDT = 6,
        ZDA = 7,
        KVRA = 129,
        KVRR = 130
    };

    enum class NmeaTalkerId : uint8_t
    {
        GNSS = 1,
        GPS = 2,
        GALILEO = 3,
        GLONASS = 4
    };

    enum class GpioFeature : uint8_t
    {
        UNUSED_FEATURE = 0,
        GPIO_FEATURE = 1,
        PPS_FEATURE = 2,
        ENCODER_FEATURE = 3,
        EVENT_TIMESTAMP_FEATURE = 4,
        UART_FEATURE = 5
    };

    // The behaviours of each GPIO feature.
    enum class GpioBehavior : uint8_t
    {
        GPIO_INPUT = 1,
        GPIO_OUTPUT_LOW = 2,
        GPIO_OUTPUT_HIGH = 3
    };
    enum class PpsBehavior : uint8_t
    {
        PPS_INPUT = 1,
        PPS_OUTPUT = 2
    };
    enum class EncoderBehavior : uint8_t
    {
        ENCODER_A = 1,
        ENCODER_B = 2
    };
    enum class EventTimestampBehavior : uint8_t
    {
        TIMESTAMP_RISING = 1,
        TIMESTAMP_FALLING = 2,
        TIMESTAMP_EITHER = 3
    };
    enum class UartBehavior : uint8_t
    {
        UART_PORT2_TX = 33,
        UART_PORT2_RX = 34,
        UART_PORT3_TX = 49,
        UART_PORT3_RX = 50
    };

    // Bits of a GPIO pin mode.
    enum class PinModes : uint8_t
    {
        OPEN_DRAIN = 1,
        PULLDOWN = 2,
        PULLUP = 4
    };

    // The event system: what a trigger watches, what an action does, and how a trigger runs (0x0C2B).
    enum class EventTriggerType : uint32_t
    {
        NONE = 0,
        GPIO = 1,
        THRESHOLD = 2,
        COMBINATION = 3
    };
    enum class EventTriggerGpioMode : uint32_t
    {
        DISABLED = 0,
        WHILE_HIGH = 1,
        WHILE_LOW = 2,
        EDGE = 4
    };
    enum class EventTriggerThresholdMode : uint32_t
    {
        WINDOW_TYPE = 1,
        INTERVAL_TYPE = 2
    };
    enum class EventActionType : uint32_t
    {
        NONE = 0,
        GPIO = 1,
        MESSAGE = 2
    };
    enum class EventActionGpioMode : uint32_t
    {
        DISABLED = 0,
        ACTIVE_HIGH = 1,
        ACTIVE_LOW = 2,
        ONESHOT_HIGH = 5,
        ONESHOT_LOW = 6,
        EDGE = 7
    };
    enum class EventMode : uint8_t
    {
        DISABLED = 0,
        ENABLED = 1,
        TEST = 2,
        TEST_PULSE = 3
    };

    enum class GNSS_Source : uint8_t
    {
        INTERNAL_GNSS_ALL = 1,
        EXTERNAL_GNSS = 2,
        INTERNAL_GNSS1 = 3,
        INTERNAL_GNSS2 = 4
    };

    enum class VehicleModeTypes : uint8_t
    {
        PORTABLE_VEHICLE = 1,
        AUTOMOTIVE_VEHICLE = 2,
        AIRBORNE_VEHICLE = 3,
        AIRBORNE_HIGH_G_VEHICLE = 4
    };

    // Bits of the filter's automatic heading alignment.
    enum class HeadingAlignmentOption : uint8_t
    {
        GNSS_DualAntenna = 1,
        GNSS_Kinematic = 2,
        Magnetometer = 4,
        External = 8
    };

    enum class AdaptiveMeasurementMode : uint8_t
    {
        DISABLE = 0,
        ENABLE_FIXED = 1,
        ENABLE_AUTO = 2
    };

    enum class AutoAdaptiveFilteringLevel : uint8_t
    {
        FILTERING_OFF = 0,
        FILTERING_CONSERVATIVE = 1,
        FILTERING_MODERATE = 2,
        FILTERING_AGGRESSIVE = 3
    };

    enum class AidingMeasurementSource : uint16_t
    {
        GNSS_POS_VEL_AIDING = 0,
        GNSS_HEADING_AIDING = 1,
        ALTIMETER_AIDING = 2,
        ODOMETER_AIDING = 3,
        MAGNETOMETER_AIDING = 4,
        EXTERNAL_HEADING_AIDING = 5,
        EXTERNAL_ALTIMETER_AIDING = 6,
        EXTERNAL_MAGNETOMETER_AIDING = 7,
        BODY_FRAME_VEL_AIDING = 8
    };

    enum class PpsSource : uint8_t
    {
        DISABLED = 0,
        RECEIVER_1 = 1,
        RECEIVER_2 = 2,
        GPIO = 3,
        GENERATED = 4
    };

    enum class GeographicSourceOption : uint8_t
    {
        NONE = 1,
        WORLD_MAGNETIC_MODEL = 2,
        MANUAL = 3
    };

    enum class GnssConstellationIds : uint8_t
    {
        GPS = 1,
        GLONASS = 2,
        GALILEO = 3,
        BEIDOU = 4
    };

    enum class CommPortType : uint8_t
    {
        SPECIAL = 0,
        UART = 1,
        USB = 2
    };

    // The sensor types of 0x0C52 and 0x0C53.
    enum class SensorRangeType : uint8_t
    {
        ALL_SENSORS = 0,
        ACCEL = 1,
        GYRO = 2,
        MAG = 3,
        PRESSURE = 4
    };
};

template <typename E> constexpr std::underlying_type_t<E> inertialValue(E value)
{
    return static_cast<std::underlying_type_t<E>>(value);
}

// What the device reports about itself (command 0x0103).
struct GyxDeviceInfo
{
    Version fwVersion;
    std::string modelName;
    std::string modelNumber;
    std::string serialNumber;
    std::string lotNumber;
    std::string deviceOptions;
};

// A data field with the rate at which the device sends it.
struct GyxChannel
{
    GyxChannel(uint16_t channelField, SampleRate rate) : channelField(channelField), rate(rate) {}
    uint16_t channelField;
    SampleRate rate;
};

using GyxChannels = std::vector<GyxChannel>;

// A zero-velocity or zero-angular-rate update: on or off, and the threshold that triggers it.
struct ZUPTSettings
{
    bool enabled = false;
    float threshold = 0.0f;
};

} // namespace vexa
