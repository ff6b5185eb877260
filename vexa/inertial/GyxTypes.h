// Codes of the GYX protocol shared by its commands, data fields and the inertial node: command ids,
// function selectors, data classes, channel fields and qualifiers.
#pragma once

#include <cstdint>

namespace vexa
{

// Names protocol numbers in unscoped enumerations of fixed width, so a name turns into its integer
// without a cast. Their enumerators share the scope of the struct, so a new name must differ from
// those in the other enumerations too. Command and ChannelField split their 16 bits alike, set
// above field, and a DataClass value is the high byte of a ChannelField. ChannelField and
// ChannelQualifier name no values here, yet their fixed type lets them hold any 16-bit number
// through a cast.
struct GyxTypes
{
    // The byte in front of a settings command's parameters.
    enum FunctionSelector : uint8_t
    {
        // Numbering starts at 1, so a zeroed byte matches no selector.
        USE_NEW_SETTINGS = 1,
        READ_BACK_CURRENT_SETTINGS = 2,
        SAVE_CURRENT_SETTINGS = 3,
        LOAD_STARTUP_SETTINGS = 4,
        RESET_TO_DEFAULT = 5,
        USE_NEW_SETTINGS_NO_ACKNACK = 6
    };

    // A data descriptor set.
    enum DataClass : uint8_t
    {
        // Shifted up by eight bits, the class starts a field id: 0x80 with field 0x04 gives
        // 0x8004, the default descriptor of LowPassFilterData.
        CLASS_AHRS_IMU = 0x80,
        CLASS_GNSS = 0x81,
        CLASS_ESTFILTER = 0x82,
        CLASS_DISPLACEMENT = 0x90,
        // The NMEA source lists of descriptorSetsFor() use this class and CLASS_GNSS2, not
        // CLASS_GNSS (0x81).
        CLASS_GNSS1 = 0x91,
        CLASS_GNSS2 = 0x92,
        CLASS_GNSS3 = 0x93,
        CLASS_GNSS4 = 0x94,
        CLASS_GNSS5 = 0x95,
        CLASS_SYSTEM = 0xA0
    };

    // Command ids: descriptor set in the high byte, field descriptor in the low byte. Names only; what
    // each command takes and answers is its row in the command table (GyxCommandTable.h).
    enum Command : uint16_t
    {
        PING = 0x0101,
        SET_IDLE = 0x0102,
        GET_DEVICE_INFO = 0x0103,
        GET_DESCRIPTOR_SETS = 0x0104,
        BUILT_IN_TEST = 0x0105,
        RESUME = 0x0106,
        GET_EXT_DESCRIPTOR_SETS = 0x0107,
        COMM_PORT_SPEED = 0x0109,
        GPS_TIME_UPDATE = 0x0172,
        RESET = 0x017E,

        // The ids of a set have gaps, here from 0x0C11 to 0x0C20, so they can't serve as array
        // positions or be found by counting on from a neighbour.
        POLL_SENSOR_DATA = 0x0C01,
        POLL_GNSS_DATA = 0x0C02,
        POLL_EF_DATA = 0x0C03,
        GET_SENSOR_RATE_BASE = 0x0C06,
        GET_GNSS_RATE_BASE = 0x0C07,
        SENSOR_MESSAGE_FORMAT = 0x0C08,
        GNSS_MESSAGE_FORMAT = 0x0C09,
        EF_MESSAGE_FORMAT = 0x0C0A,
        GET_EF_RATE_BASE = 0x0C0B,
        // NmeaMessageFormat reads and writes the values: a count, then four values for each
        // sentence.
        NMEA_MESSAGE_FORMAT = 0x0C0C,
        POLL = 0x0C0D,
        GET_BASE_RATE = 0x0C0E,
        MESSAGE_FORMAT = 0x0C0F,
        FACTORY_STREAMING = 0x0C10,
        CONTINUOUS_DATA_STREAM = 0x0C11,
        RAW_RTCM_2_3_MESSAGE = 0x0C20,
        GNSS_CONSTELLATION_SETTINGS = 0x0C21,
        GNSS_SBAS_SETTINGS = 0x0C22,
        GNSS_ASSIST_FIX_CONTROL = 0x0C23,
        GNSS_ASSIST_TIME_UPDATE = 0x0C24,
        PPS_SOURCE = 0x0C28,
        EVENT_SUPPORT = 0x0C2A,
        // InertialTypes::EventMode lists the run modes, among them two test modes besides on and
        // off.
        EVENT_CONTROL = 0x0C2B,
        EVENT_TRIGGER_STATUS = 0x0C2C,
        EVENT_ACTION_STATUS = 0x0C2D,
        EVENT_TRIGGER_CONFIGURATION = 0x0C2E,
        EVENT_ACTION_CONFIGURATION = 0x0C2F,
        SAVE_STARTUP_SETTINGS = 0x0C30,
        EF_SENS_VEHIC_FRAME_TRANSFORM_EULER = 0x0C31,
        EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT = 0x0C32,
        EF_SENS_VEHIC_FRAME_TRANSFORM_DCM = 0x0C33,
        GPS_DYNAMICS_MODE = 0x0C34,
        SENSOR_SIG_COND_SETTINGS = 0x0C35,
        SENSOR_TIMESTAMP = 0x0C36,
        ACCEL_BIAS = 0x0C37,
        GYRO_BIAS = 0x0C38,
        CAP_GYRO_BIAS = 0x0C39,
        MAG_HARD_IRON_OFFSET = 0x0C3A,
        MAG_SOFT_IRON_MATRIX = 0x0C3B,
        CF_REALIGN_UP = 0x0C3C,
        CF_REALIGN_NORTH = 0x0C3D,
        CONING_SCULLING = 0x0C3E,
        UART_BAUD_RATE = 0x0C40,
        // GpioConfiguration takes the reply apart. Because a UART pin keeps only the low four bits
        // of its behavior, UART_PORT2_TX (33, 0x21) and UART_PORT3_TX (49, 0x31) both end up as 1,
        // and the port can't be told from the stored value.
        GPIO_CONFIGURATION = 0x0C41,
        GPIO_STATE = 0x0C42,
        ODOMETER_SETTINGS = 0x0C43,
        LOWPASS_FILTER_SETTINGS = 0x0C50,
        COMPLEMENTARY_FILTER_SETTINGS = 0x0C51,
        // InertialTypes::SensorRangeType numbers the sensors for this command and the next one,
        // with 0 standing for all of them.
        SENSOR_RANGE = 0x0C52,
        SUPPORTED_SENSOR_RANGES = 0x0C53,
        LOWPASS_ANTIALIASING_FILTER = 0x0C54,
        DATA_STREAM_FORMAT = 0x0C60,
        POWER_STATES = 0x0C61,
        GPS_STARTUP_SETTINGS = 0x0C62,
        DEVICE_STATUS = 0x0C64,

        EF_RESET_FILTER = 0x0D01,
        EF_INIT_ATTITUDE = 0x0D02,
        EF_INIT_HEADING = 0x0D03,
        EF_INIT_ATTITUDE_FROM_AHRS = 0x0D04,
        EF_RUN_FILTER = 0x0D05,
        EF_VEHIC_DYNAMICS_MODE = 0x0D10,
        EF_SENS_VEHIC_FRAME_ROTATION_EULER = 0x0D11,
        EF_SENS_VEHIC_FRAME_OFFSET = 0x0D12,
        EF_ANTENNA_OFFSET = 0x0D13,
        // Despite the name, the option word covers more than biases: scale factors, antenna offset
        // and the magnetometer's hard and soft iron have bits too. Gyro bias with hard iron is
        // 0x01 + 0x20 = 0x21.
        EF_BIAS_EST_CTRL = 0x0D14,
        EF_GNSS_SRC_CTRL = 0x0D15,
        EF_EXTERN_GNSS_UPDATE = 0x0D16,
        EF_EXTERN_HEADING_UPDATE = 0x0D17,
        // Carries an option id, not a bit mask. Id 3 is external messages alone, while
        // magnetometer with GNSS is 4, so combining ids with OR picks the wrong sources;
        // HeadingUpdateOptions converts between the id and three switches.
        EF_HEADING_UPDATE_CTRL = 0x0D18,
        EF_AUTO_INIT_CTRL = 0x0D19,
        EF_ACCEL_WHT_NSE_STD_DEV = 0x0D1A,
        EF_GYRO_WHT_NSE_STD_DEV = 0x0D1B,
        EF_ACCEL_BIAS_MODEL_PARAMS = 0x0D1C,
        EF_GYRO_BIAS_MODEL_PARAMS = 0x0D1D,
        EF_ZERO_VEL_UPDATE_CTRL = 0x0D1E,
        EF_EXT_HEADING_UPDATE_TS = 0x0D1F,
        EF_ZERO_ANG_RATE_UPDATE_CTRL = 0x0D20,
        EF_TARE_ORIENT = 0x0D21,
        EF_CMDED_ZERO_VEL_UPDATE = 0x0D22,
        EF_CMDED_ZERO_ANG_RATE_UPDATE = 0x0D23,
        EF_SET_REF_POSITION = 0x0D26,
        EF_MAG_CAPTURE_AUTO_CAL = 0x0D27,
        EF_GRAVITY_NOISE_STD_DEV = 0x0D28,
        EF_PRESS_ALT_NOISE_STD_DEV = 0x0D29,
        EF_GRAVITY_NOISE_MINIMUM = 0x0D2A,
        EF_HARD_IRON_OFFSET_PROCESS_NOISE = 0x0D2B,
        EF_SOFT_IRON_OFFSET_PROCESS_NOISE = 0x0D2C,
        EF_ENABLE_DISABLE_MEASUREMENTS = 0x0D41,
        EF_MAG_NOISE_STD_DEV = 0x0D42,
        EF_DECLINATION_SRC = 0x0D43,
        EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE = 0x0D44,
        EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE = 0x0D45,
        EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE = 0x0D46,
        EF_ALTITUDE_AID_CTRL = 0x0D47,
        EF_PITCH_ROLL_AID_CTRL = 0x0D4B,
        EF_INCLINATION_SRC = 0x0D4C,
        EF_FIELD_MAGNITUDE_SRC = 0x0D4D,
        EF_SENS_VEHIC_FRAME_ROTATION_DCM = 0x0D4E,
        EF_SENS_VEHIC_FRAME_ROTATION_QUAT = 0x0D4F,
        EF_AIDING_MEASUREMENT_ENABLE = 0x0D50,
        EF_INITIALIZATION_CONFIG = 0x0D52,
        EF_ADAPTIVE_FILTER_OPTIONS = 0x0D53,
        EF_MULTI_ANTENNA_OFFSET = 0x0D54,
        EF_RELATIVE_POSITION_REF = 0x0D55,
        EF_LEVER_ARM_OFFSET_REF = 0x0D56,
        EF_EXTERN_SPEED_UPDATE = 0x0D60,
        EF_SPEED_MEASUREMENT_OFFSET = 0x0D61,
        EF_VERTICAL_GYRO_CONSTRAINT = 0x0D62,
        EF_WHEELED_VEHICLE_CONSTRAINT = 0x0D63,
        EF_GNSS_ANTENNA_LEVER_ARM_CAL = 0x0D64,

        GNSS_RECEIVER_INFO = 0x0E01,
        // GnssSignalConfiguration holds one mask per constellation, and only the low byte of each
        // is sent.
        GNSS_SIGNAL_CONFIG = 0x0E02,
        GNSS_RTK_CONFIG = 0x0E10,
        GNSS_SPARTN_CONFIG = 0x0E20,

        // The top two bits of the status word (rtkStatusVersionMask) give its layout version and
        // have to be read first. The same bits mean different things in the two layouts:
        // 0x000000F0 is the connection type in the second, but lies within the platform state in
        // the first.
        RTK_DEVICE_STATUS_FLAGS = 0x0F01,

        GET_ANALOG_DISPLACEMENT_CALS = 0x1101,
        DISPLACEMENT_OUTPUT_RATE = 0x1102,
        DISPLACEMENT_DEVICE_TIME = 0x1104,

        AIDING_FRAME_CONFIG = 0x1301,
        AIDING_ECHO_CONTROL = 0x131F,
        AIDING_POS_ECEF = 0x1321,
        AIDING_POS_LLH = 0x1322,
        AIDING_HEIGHT_ABOVE_ELLIPSOID = 0x1323,
        AIDING_VEL_ECEF = 0x1328,
        AIDING_VEL_NED = 0x1329,
        AIDING_VEL_BODY_FRAME = 0x132A,
        AIDING_HEADING_TRUE = 0x1331,
        AIDING_MAGNETIC_FIELD = 0x1332,
        AIDING_PRESSURE = 0x1333,

        // InterfaceControlConfig packs the port into one byte, so UART port 2 is (1 << 4) | 2 =
        // 0x12.
        INTERFACE_CONTROL = 0x7F02,
        COMMUNICATION_MODE = 0x7F10,
        HARDWARE_CTRL = 0x7F11
    };

    // Field id of a data field: data class in the high byte, field descriptor in the low byte. The
    // named ids belong to the data-field tables.
    enum ChannelField : uint16_t
    {
    };

    // Which value of a field a data point holds (X, Y, Z, ...).
    enum ChannelQualifier : uint16_t
    {
    };
};

} // namespace vexa
