// Everything the library knows of each GYX command, one row per command: its name, which class of
// command serves it, the selectors it takes, its payloads and reply (as layouts), the descriptor of its
// reply data field, the values a reply must echo, and whether the node asks the device's descriptor
// list before sending it. Command classes, builders, reply patterns and the node read their facts here.
//
// Two names: `name` is what the command's reply pattern and failure texts say; `genericName` is the name
// the generic command (GyxCommand) knows the id by, and is null for ids the generic command treats as
// unknown (no accepted selectors, a reply of plain bytes, no echo checks).
#pragma once

#include "vexa/inertial/GyxLayout.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>

namespace vexa
{

// Which class turns the command into bytes and reads its reply.
enum class GyxFamily : uint8_t
{
    generic,            // GyxCommand with a list of values
    builder,            // a class of static builders and a reply pattern
    settings,           // a settings command class of its own
    uint8Command,       // Uint8Command
    uint16Command,      // Uint16Command
    floatCommand,       // FloatCommand
    vectorCommand,      // GeometricVectorCommand
    matrixCommand,      // Matrix3x3Command
    adaptiveMeasurement // AdaptiveMeasurement
};

// When the device answers with a data field.
enum class GyxReplyData : uint8_t
{
    none,      // ACK/NACK only
    whenRead,  // to the read form (selector 2)
    whenAsked, // when the caller's reply pattern asks for it
    always
};

// Values a reply must echo so that it counts as this command's reply.
enum class GyxEcho : uint8_t
{
    none,
    firstParameterAt0,
    fourthParameterAt10
};

class GyxSelectors
{
public:
    constexpr GyxSelectors() = default;
    constexpr GyxSelectors(std::initializer_list<uint8_t> selectors)
    {
        for (uint8_t selector : selectors)
            m_mask = static_cast<uint8_t>(m_mask | (1u << selector));
    }
    constexpr bool has(uint8_t selector) const { return selector < 8 && ((m_mask >> selector) & 1) != 0; }
    constexpr bool empty() const { return m_mask == 0; }
    constexpr bool operator==(const GyxSelectors&) const = default;

private:
    uint8_t m_mask = 0;
};

struct GyxCommandRow
{
    uint16_t id;
    const char* name;
    GyxFamily family = GyxFamily::builder;
    const char* genericName = nullptr;
    // Selectors the command takes; none: its payload has no selector byte.
    GyxSelectors selectors = {};
    uint8_t replyDescriptor = 0;
    GyxReplyData replyData = GyxReplyData::none;
    bool supportCheck = true;
    GyxLayout request = {}; // after the selector of the set form (or the whole payload without one)
    GyxLayout query = {};   // after the selector of the read form
    GyxLayout reply = {};
    GyxLayout block = {}; // what the block marker of the layouts above stands for
    GyxEcho echo = GyxEcho::none;
    // Polls and message formats: their data class, and its name in their failure texts.
    uint8_t dataClass = 0;
    const char* dataClassName = nullptr;

    constexpr GyxShape requestShape() const { return {request, block}; }
    constexpr GyxShape queryShape() const { return {query, block}; }
    constexpr GyxShape replyShape() const { return {reply, block}; }
};

namespace GyxCommandRows
{

using enum GyxCode;
using enum GyxTypes::Command;

inline constexpr GyxSelectors allSettings{1, 2, 3, 4, 5};
inline constexpr GyxSelectors setAndRead{1, 2};
inline constexpr GyxSelectors setOnly{1};

inline constexpr GyxLayout floats3 = GyxLayout::repeat(f32, 3);
inline constexpr GyxLayout floats4 = GyxLayout::repeat(f32, 4);
inline constexpr GyxLayout floats9 = GyxLayout::repeat(f32, 9);
inline constexpr GyxLayout anyBytes{block}; // with block {u8}: every data byte one uint8

// The generic reply descriptor: the command's field descriptor with bit 7 set when below 0x70, else 0.
constexpr uint8_t genericReplyDescriptor(uint16_t id)
{
    const auto descriptor = static_cast<uint8_t>(id & 0xFF);
    return descriptor < 0x70 ? static_cast<uint8_t>(descriptor | 0x80) : 0;
}

// A command the generic GyxCommand knows: its name doubles as the generic name unless one is given,
// the reply descriptor and layout default to the generic ones.
constexpr GyxCommandRow generic(GyxCommandRow row)
{
    row.family = GyxFamily::generic;
    if (row.genericName == nullptr)
        row.genericName = row.name;
    if (row.replyDescriptor == 0)
        row.replyDescriptor = genericReplyDescriptor(row.id);
    if (row.reply.empty())
    {
        row.reply = anyBytes;
        row.block = {u8};
    }
    if (row.replyData == GyxReplyData::none)
        row.replyData = GyxReplyData::whenRead;
    return row;
}

// A settings command class of its own.
constexpr GyxCommandRow settings(GyxCommandRow row)
{
    row.family = GyxFamily::settings;
    return row;
}

// The class families whose command id is chosen at construction.
constexpr GyxCommandRow ofFamily(GyxFamily family, uint16_t id, const char* name, uint8_t replyDescriptor,
                                 GyxLayout request, GyxLayout reply)
{
    return GyxCommandRow{.id = id,
                         .name = name,
                         .family = family,
                         .selectors = setAndRead,
                         .replyDescriptor = replyDescriptor,
                         .replyData = GyxReplyData::whenRead,
                         .request = request,
                         .reply = reply};
}

constexpr GyxLayout aidingPosition{u8, u8, u64, u8, f64, f64, f64, f32, f32, f32, u16};
constexpr GyxLayout aidingScalar{u8, u8, u64, u8, f32, f32, u16};
constexpr GyxLayout aidingVector{u8, u8, u64, u8, f32, f32, f32, f32, f32, f32, u16};

// Sorted by id; every id once (checked below).
inline constexpr GyxCommandRow table[] = {
    // Device commands of descriptor set 0x01.
    {.id = PING, .name = "Ping", .supportCheck = false},
    {.id = SET_IDLE, .name = "Set to Idle", .supportCheck = false},
    {.id = GET_DEVICE_INFO,
     .name = "Get Device Info",
     .replyDescriptor = 0x81,
     .replyData = GyxReplyData::always,
     .supportCheck = false},
    {.id = GET_DESCRIPTOR_SETS,
     .name = "Get Device Descriptor Sets",
     .replyDescriptor = 0x82,
     .replyData = GyxReplyData::always,
     .supportCheck = false,
     .reply = {block},
     .block = {u16}},
    {.id = RESUME, .name = "Resume", .supportCheck = false},
    {.id = GET_EXT_DESCRIPTOR_SETS,
     .name = "Get Extended Device Descriptor Sets",
     .replyDescriptor = 0x86,
     .replyData = GyxReplyData::always,
     .supportCheck = false,
     .reply = {block},
     .block = {u16}},
    generic({.id = COMM_PORT_SPEED, .name = "CommPortSpeed", .selectors = allSettings, .reply = {u8, u32}}),
    // Sent twice in a row, week (field 1) then seconds (field 2); the caller names the reply descriptor.
    {.id = GPS_TIME_UPDATE, .name = "GPSTimeUpdate", .selectors = setOnly, .request = {u8, u32}},
    {.id = RESET, .name = "CyclePower", .supportCheck = false},

    // Sensor and device settings, descriptor set 0x0C.
    {.id = POLL_SENSOR_DATA,
     .name = "Poll IMU Data",
     .request = {u8, u8, block},
     .block = {u8, u16},
     .dataClass = GyxTypes::CLASS_AHRS_IMU,
     .dataClassName = "AHRS/IMU"},
    {.id = POLL_GNSS_DATA,
     .name = "Poll GNSS Data",
     .request = {u8, u8, block},
     .block = {u8, u16},
     .dataClass = GyxTypes::CLASS_GNSS,
     .dataClassName = "GNSS"},
    {.id = POLL_EF_DATA,
     .name = "Poll Estimation Filter Data",
     .request = {u8, u8, block},
     .block = {u8, u16},
     .dataClass = GyxTypes::CLASS_ESTFILTER,
     .dataClassName = "Estimation Filter"},
    {.id = GET_SENSOR_RATE_BASE,
     .name = "Get Sensor Data Rate Base",
     .replyDescriptor = 0x83,
     .replyData = GyxReplyData::always,
     .reply = {u16}},
    {.id = GET_GNSS_RATE_BASE,
     .name = "Get GNSS Data Rate Base",
     .replyDescriptor = 0x84,
     .replyData = GyxReplyData::always,
     .reply = {u16}},
    {.id = SENSOR_MESSAGE_FORMAT,
     .name = "Sensor Message Format",
     .selectors = {1, 2, 3},
     .replyDescriptor = 0x80,
     .replyData = GyxReplyData::whenAsked,
     .request = {u8, block},
     .query = {u8},
     .reply = {u8, block},
     .block = {u8, u16},
     .dataClass = GyxTypes::CLASS_AHRS_IMU,
     .dataClassName = "Sensor"},
    {.id = GNSS_MESSAGE_FORMAT,
     .name = "GNSS Message Format",
     .selectors = {1, 2, 3},
     .replyDescriptor = 0x81,
     .replyData = GyxReplyData::whenAsked,
     .request = {u8, block},
     .query = {u8},
     .reply = {u8, block},
     .block = {u8, u16},
     .dataClass = GyxTypes::CLASS_GNSS,
     .dataClassName = "GNSS"},
    {.id = EF_MESSAGE_FORMAT,
     .name = "Estimation Filter Message Format",
     .selectors = {1, 2, 3},
     .replyDescriptor = 0x82,
     .replyData = GyxReplyData::whenAsked,
     .request = {u8, block},
     .query = {u8},
     .reply = {u8, block},
     .block = {u8, u16},
     .dataClass = GyxTypes::CLASS_ESTFILTER,
     .dataClassName = "Estimation Filter"},
    {.id = GET_EF_RATE_BASE,
     .name = "Get Estimation Filter Data Rate Base",
     .replyDescriptor = 0x8A,
     .replyData = GyxReplyData::always,
     .reply = {u16}},
    generic({.id = NMEA_MESSAGE_FORMAT,
             .name = "NmeaMessageFormat",
             .selectors = allSettings,
             .reply = {u8, block},
             .block = {u8, u8, u8, u16}}),
    generic({.id = POLL, .name = "PollData"}),
    generic({.id = GET_BASE_RATE, .name = "GetDataBaseRate", .reply = {u8, u16}, .echo = GyxEcho::firstParameterAt0}),
    generic({.id = MESSAGE_FORMAT,
             .name = "MessageFormat",
             .selectors = allSettings,
             .reply = {u8, u8, block},
             .block = {u8, u16},
             .echo = GyxEcho::firstParameterAt0}),
    generic({.id = FACTORY_STREAMING, .name = "FactoryStreaming"}),
    // Also a builder: the data class as its device selector (1, 2, 3), then the enable byte.
    generic({.id = CONTINUOUS_DATA_STREAM,
             .name = "Continuous Data Stream",
             .genericName = "ContinuousDataStream",
             .selectors = allSettings,
             .replyDescriptor = 0x85,
             .replyData = GyxReplyData::whenAsked,
             .request = {u8, flag},
             .query = {u8, u8},
             .reply = {u8, flag},
             .echo = GyxEcho::firstParameterAt0}),
    settings({.id = GNSS_CONSTELLATION_SETTINGS,
              .name = "GNSS_ConstellationSettings",
              .selectors = setAndRead,
              .replyDescriptor = 0xA0,
              .replyData = GyxReplyData::whenRead,
              .request = {u16, u8, block},
              .reply = {u16, u16, u8, block},
              .block = {u8, flag, u8, u8, u16}}),
    settings({.id = GNSS_SBAS_SETTINGS,
              .name = "SBASSettings",
              .selectors = setAndRead,
              .replyDescriptor = 0xA1,
              .replyData = GyxReplyData::whenRead,
              .request = {flag, u16, u8, block},
              .reply = {u8, u16, u8, block},
              .block = {u16}}),
    {.id = GNSS_ASSIST_FIX_CONTROL,
     .name = "GNSS_AssistedFixControl",
     .selectors = setAndRead,
     .replyDescriptor = 0xA2,
     .replyData = GyxReplyData::whenAsked,
     .request = {flag, u8},
     .reply = {u8}},
    generic({.id = PPS_SOURCE, .name = "PpsSource", .selectors = allSettings, .reply = {u8}}),
    generic({.id = EVENT_SUPPORT,
             .name = "EventSupport",
             .replyDescriptor = 0xB4,
             .reply = {u8, u8, u8, block},
             .block = {u8, u8}}),
    generic({.id = EVENT_CONTROL,
             .name = "EventControl",
             .selectors = allSettings,
             .replyDescriptor = 0xB5,
             .reply = {u8, u8},
             .echo = GyxEcho::firstParameterAt0}),
    generic({.id = EVENT_TRIGGER_STATUS,
             .name = "EventTriggerStatus",
             .replyDescriptor = 0xB6,
             .reply = {u8, block},
             .block = {u8, u8}}),
    generic({.id = EVENT_ACTION_STATUS,
             .name = "EventActionStatus",
             .replyDescriptor = 0xB7,
             .reply = {u8, block},
             .block = {u8, u8}}),
    generic({.id = EVENT_TRIGGER_CONFIGURATION,
             .name = "EventTriggerConfiguration",
             .selectors = allSettings,
             .replyDescriptor = 0xB8,
             .echo = GyxEcho::firstParameterAt0}),
    generic({.id = EVENT_ACTION_CONFIGURATION,
             .name = "EventActionConfiguration",
             .selectors = allSettings,
             .replyDescriptor = 0xB9,
             .echo = GyxEcho::firstParameterAt0}),
    // Selector 3 save, 4 load, 5 default; of every setting at once.
    {.id = SAVE_STARTUP_SETTINGS, .name = "Device Startup Settings", .selectors = {3, 4, 5}},
    generic({.id = EF_SENS_VEHIC_FRAME_TRANSFORM_EULER,
             .name = "SensorToVehicleFrameTransformationEulerAngles",
             .selectors = allSettings,
             .reply = floats3}),
    generic({.id = EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT,
             .name = "SensorToVehicleFrameTransformationQuaternion",
             .selectors = allSettings,
             .reply = floats4}),
    generic({.id = EF_SENS_VEHIC_FRAME_TRANSFORM_DCM,
             .name = "SensorToVehicleFrameTransformationDCM",
             .selectors = allSettings,
             .reply = floats9}),
    ofFamily(GyxFamily::uint8Command, GPS_DYNAMICS_MODE, "GPSDynamicsMode", 0x92, {u8}, {u8}),
    // The 16-bit word after value7 is reserved (sent 0, not read back).
    settings({.id = SENSOR_SIG_COND_SETTINGS,
              .name = "AHRSSignalConditioningSettings",
              .selectors = setAndRead,
              .replyDescriptor = 0x86,
              .replyData = GyxReplyData::whenRead,
              .request = {u16, u16, u8, u8, u16, u16, u8, u16},
              .reply = {u16, u16, u8, u8, u16, u16, u8}}),
    settings({.id = ACCEL_BIAS,
              .name = "AccelBias",
              .selectors = setAndRead,
              .replyDescriptor = 0x9A,
              .replyData = GyxReplyData::whenRead,
              .request = floats3,
              .reply = floats3}),
    settings({.id = GYRO_BIAS,
              .name = "GyroBias",
              .selectors = setAndRead,
              .replyDescriptor = 0x9B,
              .replyData = GyxReplyData::whenRead,
              .request = floats3,
              .reply = floats3}),
    // No selector: the sampling time in milliseconds; the reply carries the captured gyro bias.
    settings({.id = CAP_GYRO_BIAS,
              .name = "CaptureGyroBias",
              .replyDescriptor = 0x9B,
              .replyData = GyxReplyData::always,
              .request = {u16},
              .reply = floats3}),
    settings({.id = MAG_HARD_IRON_OFFSET,
              .name = "MagnetometerHardIronOffset",
              .selectors = setAndRead,
              .replyDescriptor = 0x9C,
              .replyData = GyxReplyData::whenRead,
              .request = floats3,
              .reply = floats3}),
    settings({.id = MAG_SOFT_IRON_MATRIX,
              .name = "MagnetometerSoftIronMatrix",
              .selectors = setAndRead,
              .replyDescriptor = 0x9D,
              .replyData = GyxReplyData::whenRead,
              .request = floats9,
              .reply = floats9}),
    // A reply byte counts as enabled only when it is 1, so replies read plain bytes.
    settings({.id = CONING_SCULLING,
              .name = "ConingAndScullingEnable",
              .selectors = setAndRead,
              .replyDescriptor = 0x9E,
              .replyData = GyxReplyData::whenRead,
              .request = {flag},
              .reply = {u8}}),
    settings({.id = UART_BAUD_RATE,
              .name = "UARTBaudRate",
              .selectors = setAndRead,
              .replyDescriptor = 0x87,
              .replyData = GyxReplyData::whenRead,
              .request = {u32},
              .reply = {u32}}),
    generic(
        {.id = GPIO_CONFIGURATION, .name = "GpioConfiguration", .selectors = allSettings, .reply = {u8, i8, i8, i8}}),
    generic({.id = GPIO_STATE, .name = "GpioState", .selectors = setAndRead, .reply = {u8, flag}}),
    generic({.id = ODOMETER_SETTINGS, .name = "OdometerSettings", .selectors = allSettings, .reply = {u8, f32, f32}}),
    // Both forms name the filtered data field (its descriptor in set 0x80) right after the selector.
    settings({.id = LOWPASS_FILTER_SETTINGS,
              .name = "AdvancedLowPassFilterSettings",
              .selectors = setAndRead,
              .replyDescriptor = 0x8B,
              .replyData = GyxReplyData::whenRead,
              .request = {u8, flag, u8, u16, u8},
              .query = {u8},
              .reply = {u8, u8, u8, u16}}),
    // The two flags go first, the two time constants after them.
    settings({.id = COMPLEMENTARY_FILTER_SETTINGS,
              .name = "ComplementaryFilterSettings",
              .selectors = setAndRead,
              .replyDescriptor = 0x97,
              .replyData = GyxReplyData::whenRead,
              .request = {flag, flag, f32, f32},
              .reply = {u8, u8, f32, f32}}),
    generic({.id = SENSOR_RANGE,
             .name = "SensorRange",
             .selectors = allSettings,
             .reply = {u8, u8},
             .echo = GyxEcho::firstParameterAt0}),
    generic({.id = SUPPORTED_SENSOR_RANGES,
             .name = "SupportedSensorRanges",
             .reply = {u8, u8, block},
             .block = {u8, f32},
             .echo = GyxEcho::firstParameterAt0}),
    generic({.id = LOWPASS_ANTIALIASING_FILTER,
             .name = "LowPassAntiAliasingFilter",
             .selectors = allSettings,
             .reply = {u16, flag, flag, f32},
             .echo = GyxEcho::firstParameterAt0}),
    // The read names the setting's instance (1 or 2); the reply starts with it.
    ofFamily(GyxFamily::uint8Command, DATA_STREAM_FORMAT, "DeviceDataStreamFormat", 0x88, {u8, u8}, {u8}),
    ofFamily(GyxFamily::uint8Command, POWER_STATES, "DevicePowerStates", 0x89, {u8, u8}, {u8}),

    // Estimation filter, descriptor set 0x0D.
    {.id = EF_RESET_FILTER, .name = "Reset Filter"},
    {.id = EF_INIT_ATTITUDE, .name = "Set Initial Attitude", .request = floats3},
    {.id = EF_INIT_HEADING, .name = "Set Initial Heading", .request = {f32}},
    generic({.id = EF_RUN_FILTER, .name = "RunEstimationFilter"}),
    settings({.id = EF_VEHIC_DYNAMICS_MODE,
              .name = "VehicleDynamicsMode",
              .selectors = setAndRead,
              .replyDescriptor = 0x80,
              .replyData = GyxReplyData::whenRead,
              .request = {u8},
              .reply = {u8}}),
    {.id = EF_SENS_VEHIC_FRAME_ROTATION_EULER,
     .name = "Sensor to Vehicle Frame Transformation",
     .selectors = setAndRead,
     .replyDescriptor = 0x81,
     .replyData = GyxReplyData::whenAsked,
     .request = floats3,
     .reply = floats3},
    {.id = EF_SENS_VEHIC_FRAME_OFFSET,
     .name = "Sensor to Vehicle Frame Offset",
     .selectors = setAndRead,
     .replyDescriptor = 0x82,
     .replyData = GyxReplyData::whenAsked,
     .request = floats3,
     .reply = floats3},
    {.id = EF_ANTENNA_OFFSET,
     .name = "Antenna Offset",
     .selectors = setAndRead,
     .replyDescriptor = 0x83,
     .replyData = GyxReplyData::whenAsked,
     .request = floats3,
     .reply = floats3},
    settings({.id = EF_BIAS_EST_CTRL,
              .name = "EstimationControlFlags",
              .selectors = setAndRead,
              .replyDescriptor = 0x84,
              .replyData = GyxReplyData::whenRead,
              .request = {u16},
              .reply = {u16}}),
    settings({.id = EF_GNSS_SRC_CTRL,
              .name = "GNSS_SourceControl",
              .selectors = setAndRead,
              .replyDescriptor = 0x86,
              .replyData = GyxReplyData::whenRead,
              .request = {u8},
              .reply = {u8}}),
    // No selector: 70 bytes of time, week, position, velocity and their uncertainties; ACK only.
    settings({.id = EF_EXTERN_GNSS_UPDATE,
              .name = "ExternalGNSSUpdate",
              .request = GyxLayout{f64, u16, f64, f64, f64} + floats9}),
    settings({.id = EF_HEADING_UPDATE_CTRL,
              .name = "HeadingUpdateControl",
              .selectors = setAndRead,
              .replyDescriptor = 0x87,
              .replyData = GyxReplyData::whenRead,
              .request = {u8},
              .reply = {u8}}),
    {.id = EF_AUTO_INIT_CTRL,
     .name = "Auto-Initialization Control",
     .selectors = setAndRead,
     .replyDescriptor = 0x88,
     .replyData = GyxReplyData::whenAsked,
     .request = {flag},
     .reply = {u8}},
    ofFamily(GyxFamily::vectorCommand, EF_ACCEL_WHT_NSE_STD_DEV, "AccelerometerNoiseStandardDeviation", 0x89, floats3,
             floats3),
    ofFamily(GyxFamily::vectorCommand, EF_GYRO_WHT_NSE_STD_DEV, "GyroscopeNoiseStandardDeviation", 0x8A, floats3,
             floats3),
    // Two vectors: the bias model's beta, then its noise.
    ofFamily(GyxFamily::vectorCommand, EF_ACCEL_BIAS_MODEL_PARAMS, "AccelerometerBiasModelParameters", 0x8B,
             floats3 + floats3, floats3 + floats3),
    ofFamily(GyxFamily::vectorCommand, EF_GYRO_BIAS_MODEL_PARAMS, "GyroscopeBiasModelParameters", 0x8C,
             floats3 + floats3, floats3 + floats3),
    {.id = EF_ZERO_VEL_UPDATE_CTRL,
     .name = "Velocity ZUPT Control",
     .selectors = setAndRead,
     .replyDescriptor = 0x8D,
     .replyData = GyxReplyData::whenAsked,
     .request = {flag, f32},
     .reply = {u8, f32}},
    {.id = EF_ZERO_ANG_RATE_UPDATE_CTRL,
     .name = "Angular Rate ZUPT Control",
     .selectors = setAndRead,
     .replyDescriptor = 0x8E,
     .replyData = GyxReplyData::whenAsked,
     .request = {flag, f32},
     .reply = {u8, f32}},
    // The axis mask: bit 0 the first axis flag, bit 1 the second, bit 2 the third.
    {.id = EF_TARE_ORIENT,
     .name = "Tare Orientation",
     .selectors = setOnly,
     .replyDescriptor = 0xF1,
     .replyData = GyxReplyData::whenAsked,
     .request = {u8}},
    // The reference position's frame is not sent; a read gives it as LLH.
    settings({.id = EF_SET_REF_POSITION,
              .name = "SetReferencePosition",
              .selectors = setAndRead,
              .replyDescriptor = 0x90,
              .replyData = GyxReplyData::whenRead,
              .request = {flag, f64, f64, f64},
              .reply = {u8, f64, f64, f64}}),
    settings({.id = EF_MAG_CAPTURE_AUTO_CAL,
              .name = "MagnetometerCaptureAutoCalibration",
              .selectors = setOnly,
              .replyDescriptor = 0xF1}),
    ofFamily(GyxFamily::vectorCommand, EF_GRAVITY_NOISE_STD_DEV, "GravityNoiseStandardDeviation", 0x93, floats3,
             floats3),
    ofFamily(GyxFamily::floatCommand, EF_PRESS_ALT_NOISE_STD_DEV, "PressureAltitudeNoiseStandardDeviation", 0x94, {f32},
             {f32}),
    ofFamily(GyxFamily::vectorCommand, EF_GRAVITY_NOISE_MINIMUM, "GravityNoiseMinimum", 0x95, floats3, floats3),
    ofFamily(GyxFamily::vectorCommand, EF_HARD_IRON_OFFSET_PROCESS_NOISE, "HardIronOffsetProcessNoise", 0x96, floats3,
             floats3),
    ofFamily(GyxFamily::matrixCommand, EF_SOFT_IRON_OFFSET_PROCESS_NOISE, "SoftIronMatrixProcessNoise", 0x97, floats9,
             floats9),
    ofFamily(GyxFamily::uint16Command, EF_ENABLE_DISABLE_MEASUREMENTS, "EnableDisableMeasurements", 0xB0, {u16}, {u16}),
    ofFamily(GyxFamily::vectorCommand, EF_MAG_NOISE_STD_DEV, "MagnetometerNoiseStandardDeviation", 0xB1, floats3,
             floats3),
    settings({.id = EF_DECLINATION_SRC,
              .name = "DeclinationSource",
              .selectors = setAndRead,
              .replyDescriptor = 0xB2,
              .replyData = GyxReplyData::whenRead,
              .request = {u8, f32},
              .reply = {u8, f32}}),
    // Mode, then the filter cutoff, limits and uncertainties; the floats only with mode 1.
    ofFamily(GyxFamily::adaptiveMeasurement, EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE,
             "GravityMagnitudeErrorAdaptiveMeasurement", 0xB3, GyxLayout{u8} + GyxLayout::repeat(f32, 6),
             GyxLayout{u8} + GyxLayout::repeat(f32, 6)),
    ofFamily(GyxFamily::adaptiveMeasurement, EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE,
             "MagnetometerMagnitudeErrorAdaptiveMeasurement", 0xB4, GyxLayout{u8} + GyxLayout::repeat(f32, 6),
             GyxLayout{u8} + GyxLayout::repeat(f32, 6)),
    // The dip angle has no low limit and no low uncertainty.
    ofFamily(GyxFamily::adaptiveMeasurement, EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE,
             "MagnetometerDipAngleErrorAdaptiveMeasurement", 0xB5, GyxLayout{u8} + floats4, GyxLayout{u8} + floats4),
    {.id = EF_ALTITUDE_AID_CTRL,
     .name = "Altitude Aid Control",
     .selectors = setAndRead,
     .replyDescriptor = 0xB7,
     .replyData = GyxReplyData::whenAsked,
     .request = {flag},
     .reply = {u8}},
    {.id = EF_PITCH_ROLL_AID_CTRL,
     .name = "Pitch/Roll Aid Control",
     .selectors = setAndRead,
     .replyDescriptor = 0xBB,
     .replyData = GyxReplyData::whenAsked,
     .request = {flag},
     .reply = {u8}},
    settings({.id = EF_INCLINATION_SRC,
              .name = "InclinationSource",
              .selectors = setAndRead,
              .replyDescriptor = 0xBC,
              .replyData = GyxReplyData::whenRead,
              .request = {u8, f32},
              .reply = {u8, f32}}),
    settings({.id = EF_FIELD_MAGNITUDE_SRC,
              .name = "MagneticFieldMagnitudeSource",
              .selectors = setAndRead,
              .replyDescriptor = 0xBD,
              .replyData = GyxReplyData::whenRead,
              .request = {u8, f32},
              .reply = {u8, f32}}),
    generic({.id = EF_SENS_VEHIC_FRAME_ROTATION_DCM,
             .name = "SensorToVehicleFrameRotationDCM",
             .selectors = allSettings,
             .replyDescriptor = 0xBE,
             .reply = floats9}),
    generic({.id = EF_SENS_VEHIC_FRAME_ROTATION_QUAT,
             .name = "SensorToVehicleFrameRotationQuaternion",
             .selectors = allSettings,
             .replyDescriptor = 0xBF,
             .reply = floats4}),
    generic({.id = EF_AIDING_MEASUREMENT_ENABLE,
             .name = "AidingMeasurementEnable",
             .selectors = allSettings,
             .reply = {u16, flag}}),
    // Auto-initialise is sent inverted (0 on); the attitude goes heading, pitch, roll; position and
    // velocity as floats; one frame code for both.
    settings({.id = EF_INITIALIZATION_CONFIG,
              .name = "FilterInitializationConfig",
              .selectors = setAndRead,
              .replyDescriptor = 0xD2,
              .replyData = GyxReplyData::whenRead,
              .request = GyxLayout{u8, u8, u8} + floats9 + GyxLayout{u8},
              .reply = GyxLayout{u8, u8, u8} + floats9 + GyxLayout{u8}}),
    generic({.id = EF_ADAPTIVE_FILTER_OPTIONS,
             .name = "AdaptiveFilterOptions",
             .selectors = allSettings,
             .reply = {u8, u16}}),
    generic({.id = EF_MULTI_ANTENNA_OFFSET,
             .name = "MultiAntennaOffset",
             .selectors = allSettings,
             .reply = {u8, f32, f32, f32}}),
    generic({.id = EF_RELATIVE_POSITION_REF,
             .name = "RelativePositionReference",
             .selectors = allSettings,
             .reply = {u8, u8, f64, f64, f64}}),
    generic({.id = EF_LEVER_ARM_OFFSET_REF,
             .name = "LeverArmOffsetReference",
             .selectors = allSettings,
             .reply = {u8, f32, f32, f32},
             .echo = GyxEcho::firstParameterAt0}),
    generic({.id = EF_EXTERN_SPEED_UPDATE, .name = "ExternalSpeedMeasurementUpdate"}),
    generic({.id = EF_SPEED_MEASUREMENT_OFFSET,
             .name = "SpeedMeasurementLeverArmOffset",
             .selectors = allSettings,
             .reply = {u8, f32, f32, f32}}),
    generic({.id = EF_VERTICAL_GYRO_CONSTRAINT,
             .name = "VerticalGyroConstraint",
             .selectors = allSettings,
             .reply = {flag}}),
    generic({.id = EF_WHEELED_VEHICLE_CONSTRAINT,
             .name = "WheeledVehicleConstraint",
             .selectors = allSettings,
             .reply = {flag}}),
    generic({.id = EF_GNSS_ANTENNA_LEVER_ARM_CAL,
             .name = "GnssAntennaLeverArmCalibration",
             .selectors = allSettings,
             .reply = {flag, f32}}),

    // GNSS receivers, descriptor set 0x0E.
    generic({.id = GNSS_RECEIVER_INFO, .name = "GnssReceiverInfo", .reply = {u8, block}, .block = {u8, u8, text}}),
    generic({.id = GNSS_SIGNAL_CONFIG,
             .name = "GnssSignalConfiguration",
             .selectors = allSettings,
             .reply = {u8, u8, u8, u8}}),
    generic({.id = GNSS_RTK_CONFIG, .name = "GnssRtkConfiguration", .selectors = allSettings, .reply = {flag}}),
    generic({.id = GNSS_SPARTN_CONFIG,
             .name = "GnssSpartnConfiguration",
             .selectors = allSettings,
             .reply = {u8, u8, u32, u16, text, u32, u16, text}}),

    // RTK correction devices: the 32-bit status word.
    {.id = RTK_DEVICE_STATUS_FLAGS,
     .name = "Get RTK Device Status Flags",
     .replyDescriptor = 0x81,
     .replyData = GyxReplyData::always,
     .reply = {u32}},

    // Displacement sensors: output rate in hertz; device time in nanoseconds since 1970.
    {.id = DISPLACEMENT_OUTPUT_RATE,
     .name = "Displacement Output Data Rate",
     .selectors = {2},
     .replyDescriptor = 0x82,
     .replyData = GyxReplyData::always,
     .reply = {u32}},
    {.id = DISPLACEMENT_DEVICE_TIME,
     .name = "Device Time",
     .selectors = setOnly,
     .replyDescriptor = 0x82,
     .request = {u64}},

    // Aiding measurements, descriptor set 0x13. The measurements themselves go without a selector
    // and must come back echoed at byte 10.
    generic({.id = AIDING_FRAME_CONFIG,
             .name = "AidingMeasurementReferenceFrameConfig",
             .selectors = allSettings,
             .reply = {u8, u8, flag, f32, f32, f32, block},
             .block = {f32},
             .echo = GyxEcho::firstParameterAt0}),
    generic(
        {.id = AIDING_ECHO_CONTROL, .name = "AidingMeasurementEchoControl", .selectors = allSettings, .reply = {u8}}),
    generic({.id = AIDING_POS_ECEF,
             .name = "AidingMeasurementEcefPosition",
             .reply = aidingPosition,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_POS_LLH,
             .name = "AidingMeasurementLlhPosition",
             .reply = aidingPosition,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_HEIGHT_ABOVE_ELLIPSOID,
             .name = "AidingMeasurementHeightAboveEllipsoid",
             .reply = aidingScalar,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_VEL_ECEF,
             .name = "AidingMeasurementEcefVelocity",
             .reply = aidingVector,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_VEL_NED,
             .name = "AidingMeasurementNedVelocity",
             .reply = aidingVector,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_VEL_BODY_FRAME,
             .name = "AidingMeasurementVehicelFrameVelocity",
             .reply = aidingVector,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_HEADING_TRUE,
             .name = "AidingMeasurementTrueHeading",
             .reply = aidingScalar,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_MAGNETIC_FIELD,
             .name = "AidingMeasurementMagneticField",
             .reply = aidingVector,
             .echo = GyxEcho::fourthParameterAt10}),
    generic({.id = AIDING_PRESSURE,
             .name = "AidingMeasurementPressure",
             .reply = aidingScalar,
             .echo = GyxEcho::fourthParameterAt10}),

    // System commands, descriptor set 0x7F: reached in every mode, so never checked against the
    // device's descriptor list. The port byte: port type in the high four bits, number in the low four.
    {.id = INTERFACE_CONTROL,
     .name = "Interface Control",
     .selectors = setAndRead,
     .replyDescriptor = 0x82,
     .replyData = GyxReplyData::whenRead,
     .supportCheck = false,
     .request = {u8, u32, u32},
     .query = {u8},
     .reply = {u8, u32, u32}},
    // The read carries a second byte, 0.
    {.id = COMMUNICATION_MODE,
     .name = "Communication Mode",
     .selectors = setAndRead,
     .replyDescriptor = 0x90,
     .replyData = GyxReplyData::whenRead,
     .supportCheck = false,
     .request = {u8},
     .query = {u8},
     .reply = {u8}},
};

constexpr bool sortedAndUnique()
{
    for (std::size_t i = 1; i < std::size(table); ++i)
        if (table[i - 1].id >= table[i].id)
            return false;
    return true;
}
static_assert(sortedAndUnique(), "the command table must be sorted by id, every id once");

} // namespace GyxCommandRows

// Every row, sorted by id.
constexpr std::span<const GyxCommandRow> gyxCommandTable()
{
    return GyxCommandRows::table;
}

// The index of a command id's row in gyxCommandTable(), or the table's size when it has none.
constexpr std::size_t gyxCommandIndex(uint16_t id)
{
    const auto rows = gyxCommandTable();
    std::size_t low = 0;
    std::size_t high = rows.size();
    while (low < high)
    {
        const std::size_t middle = (low + high) / 2;
        if (rows[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low < rows.size() && rows[low].id == id ? low : rows.size();
}

// The row of a command id, or null.
constexpr const GyxCommandRow* findGyxCommand(uint16_t id)
{
    const std::size_t index = gyxCommandIndex(id);
    return index < gyxCommandTable().size() ? &gyxCommandTable()[index] : nullptr;
}

// The row of a command the code names; at compile time a missing row does not build. It compares
// indexes, not pointers: GCC's sanitizer builds cannot compare a table pointer with null in a constant.
constexpr const GyxCommandRow& gyxCommand(uint16_t id)
{
    const std::size_t index = gyxCommandIndex(id);
    if (index == gyxCommandTable().size())
        throw std::out_of_range("no such GYX command in the command table");
    return gyxCommandTable()[index];
}

} // namespace vexa
