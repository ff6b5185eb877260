// VEXA.GyxTypes and VEXA_LABELS.GyxTypes: the vocabulary of the inertial protocol
// (data classes, data fields, qualifiers, function selectors, command sets,
// commands and the additional identifiers of repeated field values), by the
// device library's numbers, so the page names a command or field exactly as the
// library sends and parses it.
#include "Backend/constants/ConstantsSections.h"

#include "Backend/constants/GyxChannelFields.h"
#include "Backend/inertial/GyxLookupTables.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/inertial/InertialTypes.h"

#include <cstdint>

namespace Quennix
{
namespace
{

using G = vexa::GyxTypes;
using Q = vexa::GyxTypes::ChannelQualifier;
using Id = vexa::GyxTypes::AdditionalIdentifiers;

// The displacement set 0x90 is not a class the page lists.
constexpr EnumerationRow dataClasses[] = {
    {G::CLASS_AHRS_IMU, "AHRS_IMU", "IMU"},
    {G::CLASS_GNSS, "GNSS", "GNSS"},
    {G::CLASS_ESTFILTER, "ESTFILTER", "Estimation Filter"},
    {G::CLASS_GNSS1, "GNSS1", "GNSS Receiver 1"},
    {G::CLASS_GNSS2, "GNSS2", "GNSS Receiver 2"},
    {G::CLASS_GNSS3, "GNSS3", "RTK"},
    {G::CLASS_GNSS4, "GNSS4", "GNSS 4"},
    {G::CLASS_GNSS5, "GNSS5", "GNSS 5"},
    {G::CLASS_SYSTEM, "SYSTEM", "System"},
};

// The names follow the spelling of the library's constants, while the labels are worded for
// display and can say something else: LAST_PPS is shown as "PPS Age" and UDREI is spelled out in
// full. The order of the rows does not reach the document, since twoWayObject sorts by number; it
// would count only if two rows had the same value, when the first would stay.
constexpr EnumerationRow channelQualifiers[] = {
    {Q::UNKNOWN, "UNKNOWN", "Unknown"},
    {Q::X, "X", "X"},
    {Q::Y, "Y", "Y"},
    {Q::Z, "Z", "Z"},
    {Q::MATRIX, "MATRIX", "Matrix"},
    {Q::QUATERNION, "QUATERNION", "Quaternion"},
    {Q::ROLL, "ROLL", "Roll"},
    {Q::PITCH, "PITCH", "Pitch"},
    {Q::YAW, "YAW", "Yaw"},
    {Q::TICK, "TICK", "Tick"},
    {Q::TIMESTAMP, "TIMESTAMP", "Timestamp"},
    {Q::STATUS, "STATUS", "Status"},
    {Q::TIME_OF_WEEK, "TIME_OF_WEEK", "Time of Week"},
    {Q::WEEK_NUMBER, "WEEK_NUMBER", "Week Number"},
    {Q::LATITUDE, "LATITUDE", "Latitude"},
    {Q::LONGITUDE, "LONGITUDE", "Longitude"},
    {Q::HEIGHT_ABOVE_ELLIPSOID, "HEIGHT_ABOVE_ELLIPSOID", "Height Above Ellipsoid"},
    {Q::HEIGHT_ABOVE_MSL, "HEIGHT_ABOVE_MSL", "Height Above MSL"},
    {Q::HORIZONTAL_ACCURACY, "HORIZONTAL_ACCURACY", "Horizontal Accuracy"},
    {Q::VERTICAL_ACCURACY, "VERTICAL_ACCURACY", "Vertical Accuracy"},
    {Q::POSITION_ACCURACY, "POSITION_ACCURACY", "Position Accuracy"},
    {Q::NORTH, "NORTH", "North"},
    {Q::EAST, "EAST", "East"},
    {Q::DOWN, "DOWN", "Down"},
    {Q::SPEED, "SPEED", "Speed"},
    {Q::GROUND_SPEED, "GROUND_SPEED", "Ground Speed"},
    {Q::HEADING, "HEADING", "Heading"},
    {Q::SPEED_ACCURACY, "SPEED_ACCURACY", "Speed Accuracy"},
    {Q::HEADING_ACCURACY, "HEADING_ACCURACY", "Heading Accuracy"},
    {Q::VELOCITY_ACCURACY, "VELOCITY_ACCURACY", "Velocity Accuracy"},
    {Q::GEOMETRIC_DOP, "GEOMETRIC_DOP", "Geometric DOP"},
    {Q::POSITION_DOP, "POSITION_DOP", "Position DOP"},
    {Q::HORIZONTAL_DOP, "HORIZONTAL_DOP", "Horizontal DOP"},
    {Q::VERTICAL_DOP, "VERTICAL_DOP", "Vertical DOP"},
    {Q::TIME_DOP, "TIME_DOP", "Time DOP"},
    {Q::NORTHING_DOP, "NORTHING_DOP", "Northing DOP"},
    {Q::EASTING_DOP, "EASTING_DOP", "Easting DOP"},
    {Q::FLAGS, "FLAGS", "Flags"},
    {Q::BIAS, "BIAS", "Bias"},
    {Q::DRIFT, "DRIFT", "Drift"},
    {Q::ACCURACY_ESTIMATE, "ACCURACY_ESTIMATE", "Accuracy Estimate"},
    {Q::FIX_TYPE, "FIX_TYPE", "Fix Type"},
    {Q::SV_COUNT, "SV_COUNT", "SV Count"},
    {Q::CHANNEL, "CHANNEL", "Channel"},
    {Q::ID, "ID", "ID"},
    {Q::CARRIER_TO_NOISE_RATIO, "CARRIER_TO_NOISE_RATIO", "Carrier to Noise Ratio"},
    {Q::AZIMUTH, "AZIMUTH", "Azimuth"},
    {Q::ELEVATION, "ELEVATION", "Elevation"},
    {Q::SENSOR_STATE, "SENSOR_STATE", "Sensor State"},
    {Q::ANTENNA_STATE, "ANTENNA_STATE", "Antenna State"},
    {Q::ANTENNA_POWER, "ANTENNA_POWER", "Antenna Power"},
    {Q::FILTER_STATE, "FILTER_STATE", "Filter State"},
    {Q::DYNAMICS_MODE, "DYNAMICS_MODE", "Dynamics Mode"},
    {Q::MAGNITUDE, "MAGNITUDE", "Magnitude"},
    {Q::HEADING_UNCERTAINTY, "HEADING_UNCERTAINTY", "Heading Uncertainty"},
    {Q::SOURCE, "SOURCE", "Source"},
    {Q::INCLINATION, "INCLINATION", "Inclination"},
    {Q::DECLINATION, "DECLINATION", "Declination"},
    {Q::PRESSURE, "PRESSURE", "Pressure"},
    {Q::AGE, "AGE", "Age"},
    {Q::NUM_CHANNELS, "NUM_CHANNELS", "Number of Channels"},
    {Q::CORRECTION, "CORRECTION", "Correction"},
    {Q::RATE_CORRECTION, "RATE_CORRECTION", "Rate Correction"},
    {Q::GEOMETRIC_ALTITUDE, "GEOMETRIC_ALTITUDE", "Geometric Altitude"},
    {Q::GEOPOTENTIAL_ALTITUDE, "GEOPOTENTIAL_ALTITUDE", "Geopotential Altitude"},
    {Q::TEMPERATURE, "TEMPERATURE", "Temperature"},
    {Q::DENSITY, "DENSITY", "Density"},
    {Q::ALTITUDE, "ALTITUDE", "Altitude"},
    {Q::DISPLACEMENT, "DISPLACEMENT", "Displacement"},
    {Q::MAX_TEMP, "MAX_TEMP", "Max Temperature"},
    {Q::MIN_TEMP, "MIN_TEMP", "Min Temperature"},
    {Q::MEAN_TEMP, "MEAN_TEMP", "Mean Temperature"},
    {Q::BIAS_ACCURACY_ESTIMATE, "BIAS_ACCURACY_ESTIMATE", "Bias Accuracy Estimate"},
    {Q::DRIFT_ACCURACY_ESTIMATE, "DRIFT_ACCURACY_ESTIMATE", "Drift Accuracy Estimate"},
    {Q::SECONDS, "SECONDS", "Seconds"},
    {Q::NUM_PACKETS, "NUM_PACKETS", "Number of Packets"},
    {Q::GPS_CORRECTION_LATENCY, "GPS_CORRECTION_LATENCY", "GPS Correction Latency"},
    {Q::GLONASS_CORRECTION_LATENCY, "GLONASS_CORRECTION_LATENCY", "GLONASS Correction Latency"},
    {Q::GALILEO_CORRECTION_LATENCY, "GALILEO_CORRECTION_LATENCY", "Galileo Correction Latency"},
    {Q::BEIDOU_CORRECTION_LATENCY, "BEIDOU_CORRECTION_LATENCY", "Beidou Correction Latency"},
    {Q::HEIGHT, "HEIGHT", "Height"},
    {Q::HEALTH, "HEALTH", "Health"},
    {Q::INDEX, "INDEX", "Index"},
    {Q::COUNT, "COUNT", "Count"},
    {Q::SIGNAL_STRENGTH, "SIGNAL_STRENGTH", "Signal Strength"},
    {Q::SIGNAL_QUALITY, "SIGNAL_QUALITY", "Signal Quality"},
    {Q::RANGE, "RANGE", "Range"},
    {Q::RANGE_UNC, "RANGE_UNC", "Range Uncertainty"},
    {Q::ALPHA, "ALPHA", "Alpha"},
    {Q::BETA, "BETA", "Beta"},
    {Q::DISTURBANCE_FLAGS, "DISTURBANCE_FLAGS", "Disturbance Flags"},
    {Q::CARRIER_PHASE, "CARRIER_PHASE", "Carrier Phase"},
    {Q::CARRIER_PHASE_UNC, "CARRIER_PHASE_UNC", "Carrier Phase Uncertainty"},
    {Q::DOPPLER, "DOPPLER", "Doppler"},
    {Q::DOPPLER_UNC, "DOPPLER_UNC", "Doppler Uncertainty"},
    {Q::DELTA_TIME, "DELTA_TIME", "Delta Time"},
    {Q::DELTA_TICK, "DELTA_TICK", "Delta Tick"},
    {Q::ERROR, "ERROR", "Error"},
    {Q::ERROR_UNC, "ERROR_UNC", "Error Uncertainty"},
    {Q::W, "W", "W"},
    {Q::M0, "M0", "M0"},
    {Q::M1, "M1", "M1"},
    {Q::M2, "M2", "M2"},
    {Q::M3, "M3", "M3"},
    {Q::M4, "M4", "M4"},
    {Q::M5, "M5", "M5"},
    {Q::M6, "M6", "M6"},
    {Q::M7, "M7", "M7"},
    {Q::M8, "M8", "M8"},
    {Q::NANOSECONDS, "NANOSECONDS", "Nanoseconds"},
    {Q::VALID_FLAGS, "VALID_FLAGS", "Valid Flags"},
    {Q::PPS_VALID, "PPS_VALID", "PPS Valid"},
    {Q::LAST_PPS, "LAST_PPS", "PPS Age"},
    {Q::UDREI, "UDREI", "User Differential Range Error Index"},
    {Q::PSEUDORANGE_CORRECTION, "PSEUDORANGE_CORRECTION", "Pseudorange Correction"},
    {Q::IONOSPHERIC_CORRECTION, "IONOSPHERIC_CORRECTION", "Ionospheric Correction"},
    {Q::JAMMING_STATE, "JAMMING_STATE", "Jamming State"},
    {Q::SPOOFING_STATE, "SPOOFING_STATE", "Spoofing State"},
    {Q::SYSTEM_ID, "SYSTEM_ID", "System ID"},
    {Q::SATELLITE_ID, "SATELLITE_ID", "Satellite ID"},
};

// The hexadecimal number in each label is typed text and is not derived from the constant next to
// it. If a value changed, the label would have to be changed by hand.
constexpr EnumerationRow functionSelectors[] = {
    {G::USE_NEW_SETTINGS, "USE_NEW_SETTINGS", "(0x01) Write"},
    {G::READ_BACK_CURRENT_SETTINGS, "READ_BACK_CURRENT_SETTINGS", "(0x02) Read"},
    {G::SAVE_CURRENT_SETTINGS, "SAVE_CURRENT_SETTINGS", "(0x03) Save as Startup"},
    {G::LOAD_STARTUP_SETTINGS, "LOAD_STARTUP_SETTINGS", "(0x04) Load Startup"},
    {G::RESET_TO_DEFAULT, "RESET_TO_DEFAULT", "(0x05) Reset to Default"},
    {G::USE_NEW_SETTINGS_NO_ACKNACK, "USE_NEW_SETTINGS_NO_ACKNACK", "(0x06) Write Without ACK/NACK"},
};

// A command's set is the high byte of its id. The GNSS (0x0E) and aiding (0x13)
// sets have commands but are not sets the page lists.
constexpr std::uint8_t commandSet(G::Command command)
{
    // Shifting by 8 moves the set byte down and pushes the command's own byte out: an id of 0x1321
    // gives 0x13. The result fits eight bits as long as ids are 16 bits wide, which commandLabels
    // relies on too.
    return static_cast<std::uint8_t>(command >> 8);
}

// Apart from OTHER, each set number is taken from one command that belongs to the set, so it
// follows the library instead of being typed again. Which command is used makes no difference as
// long as it lies in that set. OTHER has the plain number 0x00 because no command stands for it
// here.
constexpr EnumerationRow commandSets[] = {
    {0x00, "OTHER", "Other"},
    {commandSet(G::PING), "BASE", "Base Commands"},
    {commandSet(G::POLL_SENSOR_DATA), "OPX", "OPX Commands"},
    {commandSet(G::EF_RESET_FILTER), "ESTIMATION_FILTER", "Estimation Filter Commands"},
    {commandSet(G::RTK_DEVICE_STATUS_FLAGS), "RTK", "RTK Commands"},
    {commandSet(G::GET_ANALOG_DISPLACEMENT_CALS), "DISPLACEMENT", "Displacement Commands"},
    {commandSet(G::COMMUNICATION_MODE), "SYSTEM", "System Commands"},
};

// Command labels are not typed here: they are the display names the command log
// and error texts use (gyxCommandName).
constexpr EnumerationRow commands[] = {
    {G::PING, "PING"},
    {G::SET_IDLE, "SET_IDLE"},
    {G::GET_DEVICE_INFO, "GET_DEVICE_INFO"},
    {G::GET_DESCRIPTOR_SETS, "GET_DESCRIPTOR_SETS"},
    {G::BUILT_IN_TEST, "BUILT_IN_TEST"},
    {G::RESUME, "RESUME"},
    {G::GET_EXT_DESCRIPTOR_SETS, "GET_EXT_DESCRIPTOR_SETS"},
    {G::COMM_PORT_SPEED, "COMM_PORT_SPEED"},
    {G::GPS_TIME_UPDATE, "GPS_TIME_UPDATE"},
    {G::RESET, "RESET"},
    {G::POLL_SENSOR_DATA, "POLL_SENSOR_DATA"},
    {G::POLL_GNSS_DATA, "POLL_GNSS_DATA"},
    {G::POLL_EF_DATA, "POLL_EF_DATA"},
    {G::GET_SENSOR_RATE_BASE, "GET_SENSOR_RATE_BASE"},
    {G::GET_GNSS_RATE_BASE, "GET_GNSS_RATE_BASE"},
    {G::SENSOR_MESSAGE_FORMAT, "SENSOR_MESSAGE_FORMAT"},
    {G::GNSS_MESSAGE_FORMAT, "GNSS_MESSAGE_FORMAT"},
    {G::EF_MESSAGE_FORMAT, "EF_MESSAGE_FORMAT"},
    {G::GET_EF_RATE_BASE, "GET_EF_RATE_BASE"},
    {G::NMEA_MESSAGE_FORMAT, "NMEA_MESSAGE_FORMAT"},
    {G::POLL, "POLL"},
    {G::GET_BASE_RATE, "GET_BASE_RATE"},
    {G::MESSAGE_FORMAT, "MESSAGE_FORMAT"},
    {G::FACTORY_STREAMING, "FACTORY_STREAMING"},
    {G::CONTINUOUS_DATA_STREAM, "CONTINUOUS_DATA_STREAM"},
    {G::RAW_RTCM_2_3_MESSAGE, "RAW_RTCM_2_3_MESSAGE"},
    {G::GNSS_CONSTELLATION_SETTINGS, "GNSS_CONSTELLATION_SETTINGS"},
    {G::GNSS_SBAS_SETTINGS, "GNSS_SBAS_SETTINGS"},
    {G::GNSS_ASSIST_FIX_CONTROL, "GNSS_ASSIST_FIX_CONTROL"},
    {G::GNSS_ASSIST_TIME_UPDATE, "GNSS_ASSIST_TIME_UPDATE"},
    {G::PPS_SOURCE, "PPS_SOURCE"},
    {G::EVENT_SUPPORT, "EVENT_SUPPORT"},
    {G::EVENT_CONTROL, "EVENT_CONTROL"},
    {G::EVENT_TRIGGER_STATUS, "EVENT_TRIGGER_STATUS"},
    {G::EVENT_TRIGGER_CONFIGURATION, "EVENT_TRIGGER_CONFIGURATION"},
    {G::EVENT_ACTION_CONFIGURATION, "EVENT_ACTION_CONFIGURATION"},
    {G::SAVE_STARTUP_SETTINGS, "SAVE_STARTUP_SETTINGS"},
    {G::EF_SENS_VEHIC_FRAME_TRANSFORM_EULER, "EF_SENS_VEHIC_FRAME_TRANSFORM_EULER"},
    {G::EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT, "EF_SENS_VEHIC_FRAME_TRANSFORM_QUAT"},
    {G::EF_SENS_VEHIC_FRAME_TRANSFORM_DCM, "EF_SENS_VEHIC_FRAME_TRANSFORM_DCM"},
    {G::GPS_DYNAMICS_MODE, "GPS_DYNAMICS_MODE"},
    {G::SENSOR_SIG_COND_SETTINGS, "SENSOR_SIG_COND_SETTINGS"},
    {G::SENSOR_TIMESTAMP, "SENSOR_TIMESTAMP"},
    {G::ACCEL_BIAS, "ACCEL_BIAS"},
    {G::GYRO_BIAS, "GYRO_BIAS"},
    {G::CAP_GYRO_BIAS, "CAP_GYRO_BIAS"},
    {G::MAG_HARD_IRON_OFFSET, "MAG_HARD_IRON_OFFSET"},
    {G::MAG_SOFT_IRON_MATRIX, "MAG_SOFT_IRON_MATRIX"},
    {G::CF_REALIGN_UP, "CF_REALIGN_UP"},
    {G::CF_REALIGN_NORTH, "CF_REALIGN_NORTH"},
    {G::CONING_SCULLING, "CONING_SCULLING"},
    {G::UART_BAUD_RATE, "UART_BAUD_RATE"},
    {G::GPIO_CONFIGURATION, "GPIO_CONFIGURATION"},
    {G::GPIO_STATE, "GPIO_STATE"},
    {G::ODOMETER_SETTINGS, "ODOMETER_SETTINGS"},
    {G::LOWPASS_FILTER_SETTINGS, "LOWPASS_FILTER_SETTINGS"},
    {G::COMPLEMENTARY_FILTER_SETTINGS, "COMPLEMENTARY_FILTER_SETTINGS"},
    {G::SENSOR_RANGE, "SENSOR_RANGE"},
    {G::SUPPORTED_SENSOR_RANGES, "SUPPORTED_SENSOR_RANGES"},
    {G::LOWPASS_ANTIALIASING_FILTER, "LOWPASS_ANTIALIASING_FILTER"},
    {G::DATA_STREAM_FORMAT, "DATA_STREAM_FORMAT"},
    {G::POWER_STATES, "POWER_STATES"},
    {G::GPS_STARTUP_SETTINGS, "GPS_STARTUP_SETTINGS"},
    {G::DEVICE_STATUS, "DEVICE_STATUS"},
    {G::EF_RESET_FILTER, "EF_RESET_FILTER"},
    {G::EF_INIT_ATTITUDE, "EF_INIT_ATTITUDE"},
    {G::EF_INIT_HEADING, "EF_INIT_HEADING"},
    {G::EF_INIT_ATTITUDE_FROM_AHRS, "EF_INIT_ATTITUDE_FROM_AHRS"},
    {G::EF_RUN_FILTER, "EF_RUN_FILTER"},
    {G::EF_VEHIC_DYNAMICS_MODE, "EF_VEHIC_DYNAMICS_MODE"},
    {G::EF_SENS_VEHIC_FRAME_ROTATION_EULER, "EF_SENS_VEHIC_FRAME_ROTATION_EULER"},
    {G::EF_SENS_VEHIC_FRAME_OFFSET, "EF_SENS_VEHIC_FRAME_OFFSET"},
    {G::EF_ANTENNA_OFFSET, "EF_ANTENNA_OFFSET"},
    {G::EF_BIAS_EST_CTRL, "EF_BIAS_EST_CTRL"},
    {G::EF_GNSS_SRC_CTRL, "EF_GNSS_SRC_CTRL"},
    {G::EF_EXTERN_GNSS_UPDATE, "EF_EXTERN_GNSS_UPDATE"},
    {G::EF_EXTERN_HEADING_UPDATE, "EF_EXTERN_HEADING_UPDATE"},
    {G::EF_HEADING_UPDATE_CTRL, "EF_HEADING_UPDATE_CTRL"},
    {G::EF_AUTO_INIT_CTRL, "EF_AUTO_INIT_CTRL"},
    {G::EF_ACCEL_WHT_NSE_STD_DEV, "EF_ACCEL_WHT_NSE_STD_DEV"},
    {G::EF_GYRO_WHT_NSE_STD_DEV, "EF_GYRO_WHT_NSE_STD_DEV"},
    {G::EF_ACCEL_BIAS_MODEL_PARAMS, "EF_ACCEL_BIAS_MODEL_PARAMS"},
    {G::EF_GYRO_BIAS_MODEL_PARAMS, "EF_GYRO_BIAS_MODEL_PARAMS"},
    {G::EF_ZERO_VEL_UPDATE_CTRL, "EF_ZERO_VEL_UPDATE_CTRL"},
    {G::EF_EXT_HEADING_UPDATE_TS, "EF_EXT_HEADING_UPDATE_TS"},
    {G::EF_ZERO_ANG_RATE_UPDATE_CTRL, "EF_ZERO_ANG_RATE_UPDATE_CTRL"},
    {G::EF_TARE_ORIENT, "EF_TARE_ORIENT"},
    {G::EF_CMDED_ZERO_VEL_UPDATE, "EF_CMDED_ZERO_VEL_UPDATE"},
    {G::EF_CMDED_ZERO_ANG_RATE_UPDATE, "EF_CMDED_ZERO_ANG_RATE_UPDATE"},
    {G::EF_SET_REF_POSITION, "EF_SET_REF_POSITION"},
    {G::EF_MAG_CAPTURE_AUTO_CAL, "EF_MAG_CAPTURE_AUTO_CAL"},
    {G::EF_GRAVITY_NOISE_STD_DEV, "EF_GRAVITY_NOISE_STD_DEV"},
    {G::EF_PRESS_ALT_NOISE_STD_DEV, "EF_PRESS_ALT_NOISE_STD_DEV"},
    {G::EF_GRAVITY_NOISE_MINIMUM, "EF_GRAVITY_NOISE_MINIMUM"},
    {G::EF_HARD_IRON_OFFSET_PROCESS_NOISE, "EF_HARD_IRON_OFFSET_PROCESS_NOISE"},
    {G::EF_SOFT_IRON_OFFSET_PROCESS_NOISE, "EF_SOFT_IRON_OFFSET_PROCESS_NOISE"},
    {G::EF_ENABLE_DISABLE_MEASUREMENTS, "EF_ENABLE_DISABLE_MEASUREMENTS"},
    {G::EF_MAG_NOISE_STD_DEV, "EF_MAG_NOISE_STD_DEV"},
    {G::EF_DECLINATION_SRC, "EF_DECLINATION_SRC"},
    {G::EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE, "EF_GRAV_MAGNITUDE_ERR_ADAPT_MEASURE"},
    {G::EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE, "EF_MAG_MAGNITUDE_ERR_ADAPT_MEASURE"},
    {G::EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE, "EF_MAG_DIP_ANGLE_ERR_ADAPT_MEASURE"},
    {G::EF_ALTITUDE_AID_CTRL, "EF_ALTITUDE_AID_CTRL"},
    {G::EF_PITCH_ROLL_AID_CTRL, "EF_PITCH_ROLL_AID_CTRL"},
    {G::EF_INCLINATION_SRC, "EF_INCLINATION_SRC"},
    {G::EF_FIELD_MAGNITUDE_SRC, "EF_FIELD_MAGNITUDE_SRC"},
    {G::EF_SENS_VEHIC_FRAME_ROTATION_DCM, "EF_SENS_VEHIC_FRAME_ROTATION_DCM"},
    {G::EF_SENS_VEHIC_FRAME_ROTATION_QUAT, "EF_SENS_VEHIC_FRAME_ROTATION_QUAT"},
    {G::EF_AIDING_MEASUREMENT_ENABLE, "EF_AIDING_MEASUREMENT_ENABLE"},
    {G::EF_INITIALIZATION_CONFIG, "EF_INITIALIZATION_CONFIG"},
    {G::EF_ADAPTIVE_FILTER_OPTIONS, "EF_ADAPTIVE_FILTER_OPTIONS"},
    {G::EF_MULTI_ANTENNA_OFFSET, "EF_MULTI_ANTENNA_OFFSET"},
    {G::EF_RELATIVE_POSITION_REF, "EF_RELATIVE_POSITION_REF"},
    {G::EF_LEVER_ARM_OFFSET_REF, "EF_LEVER_ARM_OFFSET_REF"},
    {G::EF_EXTERN_SPEED_UPDATE, "EF_EXTERN_SPEED_UPDATE"},
    {G::EF_SPEED_MEASUREMENT_OFFSET, "EF_SPEED_MEASUREMENT_OFFSET"},
    {G::EF_VERTICAL_GYRO_CONSTRAINT, "EF_VERTICAL_GYRO_CONSTRAINT"},
    {G::EF_WHEELED_VEHICLE_CONSTRAINT, "EF_WHEELED_VEHICLE_CONSTRAINT"},
    {G::EF_GNSS_ANTENNA_LEVER_ARM_CAL, "EF_GNSS_ANTENNA_LEVER_ARM_CAL"},
    {G::GNSS_RECEIVER_INFO, "GNSS_RECEIVER_INFO"},
    {G::GNSS_SIGNAL_CONFIG, "GNSS_SIGNAL_CONFIG"},
    {G::GNSS_RTK_CONFIG, "GNSS_RTK_CONFIG"},
    {G::RTK_DEVICE_STATUS_FLAGS, "RTK_DEVICE_STATUS_FLAGS"},
    {G::GET_ANALOG_DISPLACEMENT_CALS, "GET_ANALOG_DISPLACEMENT_CALS"},
    {G::DISPLACEMENT_OUTPUT_RATE, "DISPLACEMENT_OUTPUT_RATE"},
    {G::DISPLACEMENT_DEVICE_TIME, "DISPLACEMENT_DEVICE_TIME"},
    {G::AIDING_FRAME_CONFIG, "AIDING_FRAME_CONFIG"},
    {G::AIDING_ECHO_CONTROL, "AIDING_ECHO_CONTROL"},
    {G::AIDING_POS_ECEF, "AIDING_POS_ECEF"},
    {G::AIDING_POS_LLH, "AIDING_POS_LLH"},
    {G::AIDING_HEIGHT_ABOVE_ELLIPSOID, "AIDING_HEIGHT_ABOVE_ELLIPSOID"},
    {G::AIDING_VEL_ECEF, "AIDING_VEL_ECEF"},
    {G::AIDING_VEL_NED, "AIDING_VEL_NED"},
    {G::AIDING_VEL_BODY_FRAME, "AIDING_VEL_BODY_FRAME"},
    {G::AIDING_HEADING_TRUE, "AIDING_HEADING_TRUE"},
    {G::AIDING_MAGNETIC_FIELD, "AIDING_MAGNETIC_FIELD"},
    {G::AIDING_PRESSURE, "AIDING_PRESSURE"},
    {G::COMMUNICATION_MODE, "COMMUNICATION_MODE"},
    {G::HARDWARE_CTRL, "HARDWARE_CTRL"},
};

// These rows give no label, so their label pointer is null. labelsOf would return an empty list
// for them, and the writer below calls only setNames.
constexpr EnumerationRow identifierTypes[] = {
    {Id::GNSS_RECEIVER_ID, "GNSS_RECEIVER_ID"},     {Id::GNSS_BASE_STATION_ID, "GNSS_BASE_STATION_ID"},
    {Id::GNSS_CONSTELLATION, "GNSS_CONSTELLATION"}, {Id::GNSS_SATELLITE_ID, "GNSS_SATELLITE_ID"},
    {Id::GNSS_SIGNAL_ID, "GNSS_SIGNAL_ID"},         {Id::AIDING_MEASUREMENT_TYPE, "AIDING_MEASUREMENT_TYPE"},
};

// An aiding input is identified by the low byte of the command that carries it.
constexpr std::uint8_t aidingMeasurement(G::Command command)
{
    // The mask is the counterpart of the shift in commandSet: of an id of 0x1321 it keeps 0x21 and
    // drops the set 0x13. The number is therefore unique only among commands of one set, so the
    // commands passed in should all come from the aiding set.
    return static_cast<std::uint8_t>(command & 0xFF);
}

// The first six inputs have fixed numbers of their own, and the other nine take theirs from aiding
// commands. Both kinds share one range of numbers, so a command whose low byte lay between 0x01
// and 0x06 would lose its name to the earlier row, because twoWayObject keeps the first name for a
// number. PRESSURE and AIDING_PRESSURE are separate entries for this reason and must keep
// different numbers. The commands AIDING_FRAME_CONFIG and AIDING_ECHO_CONTROL are not listed as
// inputs.
constexpr EnumerationRow aidingMeasurements[] = {
    {0x01, "GNSS"},
    {0x02, "DUAL_ANTENNA"},
    {0x03, "HEADING"},
    {0x04, "PRESSURE"},
    {0x05, "MAGNETOMETER"},
    {0x06, "SPEED"},
    {aidingMeasurement(G::AIDING_POS_ECEF), "AIDING_POS_ECEF"},
    {aidingMeasurement(G::AIDING_POS_LLH), "AIDING_POS_LLH"},
    {aidingMeasurement(G::AIDING_HEIGHT_ABOVE_ELLIPSOID), "AIDING_HEIGHT_ABOVE_ELLIPSOID"},
    {aidingMeasurement(G::AIDING_VEL_ECEF), "AIDING_VEL_ECEF"},
    {aidingMeasurement(G::AIDING_VEL_NED), "AIDING_VEL_NED"},
    {aidingMeasurement(G::AIDING_VEL_BODY_FRAME), "AIDING_VEL_BODY_FRAME"},
    {aidingMeasurement(G::AIDING_HEADING_TRUE), "AIDING_HEADING_TRUE"},
    {aidingMeasurement(G::AIDING_MAGNETIC_FIELD), "AIDING_MAGNETIC_FIELD"},
    {aidingMeasurement(G::AIDING_PRESSURE), "AIDING_PRESSURE"},
};

using Constellation = vexa::InertialTypes::GnssConstellationIds;

// The unknown entry is a plain 0, while the others take the library's numbers. All five rows have
// both a name and a label, so a single setEnumeration call can write the two objects.
constexpr EnumerationRow constellationIds[] = {
    {0, "UNKNOWN_CONSTELLATION", "Unknown Constellation"}, {Constellation::GPS, "GPS", "GPS"},
    {Constellation::GLONASS, "GLONASS", "GLONASS"},        {Constellation::GALILEO, "GALILEO", "Galileo"},
    {Constellation::BEIDOU, "BEIDOU", "BeiDou"},
};

// Pairs each number in the commands table with the text gyxCommandName returns for it. This takes
// the place of labelsOf, which would find nothing because the command rows carry no labels.
EnumerationList commandLabels()
{
    EnumerationList labels;
    // Going through the same table that supplies the names keeps both sides in step: a command
    // added there gets its label here without another edit.
    for (const auto& command : commands)
    {
        // A row stores its value in 32 bits, but a command id consists of a set byte and a command
        // byte, so the cast to 16 bits loses nothing. The uncast value is stored as the number,
        // which makes it match the one under the command's name.
        labels.emplace_back(command.value, gyxCommandName(static_cast<std::uint16_t>(command.value)));
    }
    return labels;
}

// Writes only the names of a table, at a path spelled out from the root. Unlike setEnumeration it
// adds no root key and writes the object even when no row has a name. The parents on the path must
// exist already, otherwise set throws std::out_of_range; an object already at the path is
// replaced, not merged.
void setNames(ConstantsDocument& document, std::initializer_list<std::string_view> path,
              std::span<const EnumerationRow> rows)
{
    document.set(path, twoWayObject(namesOf(rows)));
}

// The counterpart of setNames for the display texts, with the same demands on the path. Nothing
// ties the path to the kind of text, so the caller has to start it with VEXA_LABELS; starting it
// with VEXA would replace the names of that table with labels.
void setLabels(ConstantsDocument& document, std::initializer_list<std::string_view> path,
               std::span<const EnumerationRow> rows)
{
    document.set(path, twoWayObject(labelsOf(rows)));
}

} // namespace

// Opens the GyxTypes objects under both roots and then fills them, so it needs a document whose
// VEXA and VEXA_LABELS exist, which the ConstantsDocument constructor sees to. Calling it again
// starts GyxTypes afresh, since the empty objects replace the filled ones. An exception halfway
// would leave the section partly written; buildFrontendConstants then returns no text at all, as
// its document is a local object.
void writeGyxProtocolTypes(ConstantsDocument& document)
{
    // Built once and kept, because the names and the labels are written at different points below.
    // Both lists come from the same pass over the field tables and so cover the same ids.
    const auto fields = gyxChannelFieldLists();

    // This has to come before any path below GyxTypes, since set does not create missing parents.
    // Moving it further down would replace the object and wipe out what had been written into it.
    document.set({"VEXA", "GyxTypes"}, boost::json::object());
    // The label tree needs its own GyxTypes object; opening the one under VEXA does nothing for
    // this root.
    document.set({"VEXA_LABELS", "GyxTypes"}, boost::json::object());
    // These nine classes are the same ones gyxChannelFieldLists goes through, so the high byte of
    // each id in ChannelField is a number found in DataClass. A class added to one place should be
    // added to the other as well.
    setNames(document, {"VEXA", "GyxTypes", "DataClass"}, dataClasses);
    // The field names are put together at run time from prefix and name, so they arrive as a
    // finished EnumerationList instead of table rows. That is why this call bypasses setNames and
    // goes to twoWayObject directly.
    document.set({"VEXA", "GyxTypes", "ChannelField"}, twoWayObject(fields.names));
    setNames(document, {"VEXA", "GyxTypes", "ChannelQualifier"}, channelQualifiers);
    // The names and labels of a table are two separate writes to two roots, and neither depends on
    // the other. A table that should show display texts needs both calls, since setNames leaves
    // the labels out without any error.
    setNames(document, {"VEXA", "GyxTypes", "FunctionSelector"}, functionSelectors);
    setLabels(document, {"VEXA_LABELS", "GyxTypes", "FunctionSelector"}, functionSelectors);
    // The numbers here are high bytes and those under Command are whole ids, so an id has to be
    // shifted right by 8 before it can be compared with a set.
    setNames(document, {"VEXA", "GyxTypes", "CommandSet"}, commandSets);
    setLabels(document, {"VEXA_LABELS", "GyxTypes", "CommandSet"}, commandSets);
    setNames(document, {"VEXA", "GyxTypes", "Command"}, commands);
    // Calling setLabels with the commands table would compile but write an empty object, as its
    // rows have null labels. The list from commandLabels is used for that reason.
    document.set({"VEXA_LABELS", "GyxTypes", "Command"}, twoWayObject(commandLabels()));
    setLabels(document, {"VEXA_LABELS", "GyxTypes", "DataClass"}, dataClasses);
    // Labels carry no class prefix, so the same text stands under several ids here. Going from an
    // id to its label is unambiguous, but going from a label back to an id is not; the names under
    // VEXA are the ones that identify a field.
    document.set({"VEXA_LABELS", "GyxTypes", "ChannelField"}, twoWayObject(fields.labels));
    setLabels(document, {"VEXA_LABELS", "GyxTypes", "ChannelQualifier"}, channelQualifiers);

    // A second level of nesting, opened under the same rule as GyxTypes: the three enumerations
    // below have this object as their parent, and without it the first write would throw.
    document.set({"VEXA", "GyxTypes", "AdditionalIdentifiers"}, boost::json::object());
    // Needed for the label half of the setEnumeration call below, which walks the same path under
    // VEXA_LABELS. The identifier types and aiding measurements write nothing here, so the
    // constellations are the only member of this object.
    document.set({"VEXA_LABELS", "GyxTypes", "AdditionalIdentifiers"}, boost::json::object());
    setNames(document, {"VEXA", "GyxTypes", "AdditionalIdentifiers", "Type"}, identifierTypes);
    // Only the names are written, because the rows have no labels. The numbers are single bytes
    // and not command ids, so they must not be looked up under Command.
    setNames(document, {"VEXA", "GyxTypes", "AdditionalIdentifiers", "AidingMeasurements"}, aidingMeasurements);
    // The path starts below the root because setEnumeration puts VEXA and then VEXA_LABELS in
    // front of it itself. Starting it with "VEXA" as in the calls above would make it look for
    // VEXA.VEXA and throw.
    document.setEnumeration({"GyxTypes", "AdditionalIdentifiers", "GnssConstellationIds"}, constellationIds);
}

} // namespace Quennix
