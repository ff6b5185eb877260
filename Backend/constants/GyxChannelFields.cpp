// The inertial data fields of the constants document, built from three tables
// rather than written out id by id: a shared field stands in every data class,
// and a GNSS field in the GNSS class and in each of the five receiver classes,
// always under the same label.
#include "Backend/constants/GyxChannelFields.h"

#include "vexa/inertial/GyxFieldIds.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <span>
#include <string>

namespace Quennix
{
namespace
{

using G = vexa::GyxTypes;

// A field's name is its class's prefix followed by this name.
struct FieldRow
{
    // The whole id as the library defines it, with the data class in the high byte. addFields
    // keeps only the low byte, so the class a row is written under does not reach the result:
    // 0x821A would count as descriptor 0x1A.
    std::uint16_t id;
    const char* name;
    const char* label;
};

// One data class to list fields under. The prefix carries its own trailing underscore because
// addFields joins it to the field name without a separator: "GNSS_1_" and "DOP" give "GNSS_1_DOP".
struct ClassRow
{
    // Becomes the high byte of each id built for this class, replacing the class byte in the field
    // row's own id.
    std::uint8_t descriptorSet;
    const char* prefix;
};

// The fields with descriptors 0xD0 and above, here under the sensor class.
constexpr FieldRow sharedFields[] = {
    {G::SENSOR_SHARED_EVENT_SOURCE, "SHARED_EVENT_SOURCE", "Event Source"},
    {G::SENSOR_SHARED_TICKS, "SHARED_TICKS", "Ticks"},
    {G::SENSOR_SHARED_DELTA_TICKS, "SHARED_DELTA_TICKS", "Delta Ticks"},
    {G::SENSOR_SHARED_GPS_TIMESTAMP, "SHARED_GPS_TIMESTAMP", "GPS Timestamp"},
    {G::SENSOR_SHARED_DELTA_TIMESTAMP, "SHARED_DELTA_TIMESTAMP", "Delta Timestamp"},
    {G::SENSOR_SHARED_REFERENCE_TIMESTAMP, "SHARED_REFERENCE_TIMESTAMP", "Internal Reference Time"},
    {G::SENSOR_SHARED_DELTA_REFERENCE_TIME, "SHARED_DELTA_REFERENCE_TIME", "Delta Internal Reference Time"},
    {G::SENSOR_SHARED_EXTERNAL_TIMESTAMP, "SHARED_EXTERNAL_TIMESTAMP", "External Timestamp"},
    {G::SENSOR_SHARED_DELTA_EXTERNAL_TIME, "SHARED_DELTA_EXTERNAL_TIME", "Delta External Time"},
};

// The single classes are arrays of one row so that they go through addFields in the same way as
// the six GNSS classes.
constexpr ClassRow sensorClass[] = {{G::CLASS_AHRS_IMU, "SENSOR_"}};
// The prefix restores the library's own constant name: "ESTFILTER_" and "FILTER_STATUS" give
// ESTFILTER_FILTER_STATUS.
constexpr ClassRow filterClass[] = {{G::CLASS_ESTFILTER, "ESTFILTER_"}};
// This class ends up with 12 entries in each list, the nine shared fields and the three in
// systemFields.
constexpr ClassRow systemClass[] = {{G::CLASS_SYSTEM, "SYSTEM_"}};

// The GNSS class and the receiver classes, which share the GNSS fields.
constexpr ClassRow gnssClasses[] = {
    {G::CLASS_GNSS, "GNSS_"},    {G::CLASS_GNSS1, "GNSS_1_"}, {G::CLASS_GNSS2, "GNSS_2_"},
    {G::CLASS_GNSS3, "GNSS_3_"}, {G::CLASS_GNSS4, "GNSS_4_"}, {G::CLASS_GNSS5, "GNSS_5_"},
};

// Fields listed under the sensor class alone, 21 in all; its shared fields come from sharedFields
// and must not be repeated here. The label is free text and can differ widely from the name, as
// with STABILIZED_MAG_VEC, shown as "North Vector". Each row adds one entry to both lists, so a
// new one also changes the total of 320 given in the header.
constexpr FieldRow sensorFields[] = {
    {G::SENSOR_RAW_ACCEL_VEC, "RAW_ACCEL_VEC", "Accelerometer Raw Bits"},
    {G::SENSOR_RAW_GYRO_VEC, "RAW_GYRO_VEC", "Gyroscope Raw Bits"},
    {G::SENSOR_RAW_MAG_VEC, "RAW_MAG_VEC", "Magnetometer Raw Bits"},
    {G::SENSOR_SCALED_ACCEL_VEC, "SCALED_ACCEL_VEC", "Accelerometer Vector"},
    {G::SENSOR_SCALED_GYRO_VEC, "SCALED_GYRO_VEC", "Gyroscope Vector"},
    {G::SENSOR_SCALED_MAG_VEC, "SCALED_MAG_VEC", "Magnetometer Vector"},
    {G::SENSOR_DELTA_THETA_VEC, "DELTA_THETA_VEC", "Delta Theta Vector"},
    {G::SENSOR_DELTA_VELOCITY_VEC, "DELTA_VELOCITY_VEC", "Delta Velocity Vector"},
    {G::SENSOR_ORIENTATION_MATRIX, "ORIENTATION_MATRIX", "Attitude (Matrix)"},
    {G::SENSOR_ORIENTATION_QUATERNION, "ORIENTATION_QUATERNION", "Attitude (Quaternion)"},
    {G::SENSOR_ORIENTATION_UPDATE_MATRIX, "ORIENTATION_UPDATE_MATRIX", "Attitude Update (Matrix)"},
    {G::SENSOR_EULER_ANGLES, "EULER_ANGLES", "Attitude (Euler RPY)"},
    {G::SENSOR_INTERNAL_TIMESTAMP, "INTERNAL_TIMESTAMP", "Time Stamp"},
    {G::SENSOR_BEACONED_TIMESTAMP, "BEACONED_TIMESTAMP", "Sync Time Stamp"},
    {G::SENSOR_STABILIZED_MAG_VEC, "STABILIZED_MAG_VEC", "North Vector"},
    {G::SENSOR_STABILIZED_ACCEL_VEC, "STABILIZED_ACCEL_VEC", "Up Vector"},
    {G::SENSOR_GPS_CORRELATION_TIMESTAMP, "GPS_CORRELATION_TIMESTAMP", "GPS Correlation Timestamp"},
    {G::SENSOR_TEMPERATURE_STATISTICS, "TEMPERATURE_STATISTICS", "Temperature Statistics"},
    {G::SENSOR_SCALED_AMBIENT_PRESSURE, "SCALED_AMBIENT_PRESSURE", "Scaled Ambient Pressure"},
    {G::SENSOR_SCALED_OVERRANGE_STATUS, "SCALED_OVERRANGE_STATUS", "Overrange Status"},
    {G::SENSOR_ODOMETER_DATA, "ODOMETER_DATA", "Odometer Data"},
};

// The library parses no ephemeris fields, so it has no names for their ids.
constexpr std::uint16_t gnssField(std::uint8_t descriptor)
{
    // Built under the GNSS class so that these ids have the same form as the library constants
    // beside them. addFields strips the class again, so descriptor 0x61 ends up under all six GNSS
    // classes. The function has to be constexpr because the table that calls it is.
    return vexa::GyxFieldIds::fieldId(G::CLASS_GNSS, descriptor);
}

// Under the GNSS class; the receiver classes repeat them.
constexpr FieldRow gnssFields[] = {
    {G::GNSS_LLH_POSITION, "LLH_POSITION", "Position (LLH)"},
    {G::GNSS_ECEF_POSITION, "ECEF_POSITION", "Position (ECEF)"},
    {G::GNSS_NED_VELOCITY, "NED_VELOCITY", "Velocity (NED)"},
    {G::GNSS_ECEF_VELOCITY, "ECEF_VELOCITY", "Velocity (ECEF)"},
    {G::GNSS_DOP, "DOP", "DOP Data"},
    {G::GNSS_UTC_TIME, "UTC_TIME", "UTC Time"},
    {G::GNSS_GPS_TIME, "GPS_TIME", "GPS Time"},
    {G::GNSS_CLOCK_INFO, "CLOCK_INFO", "Clock Information"},
    {G::GNSS_FIX_INFO, "FIX_INFO", "GPS Fix Information"},
    {G::GNSS_SPACE_VEHICLE_INFO, "SPACE_VEHICLE_INFO", "Space Vehicle Information (SVI)"},
    {G::GNSS_HARDWARE_STATUS, "HARDWARE_STATUS", "Hardware Status"},
    {G::GNSS_DGNSS_INFO, "DGNSS_INFO", "DGNSS Info"},
    {G::GNSS_DGNSS_CHANNEL_STATUS, "DGNSS_CHANNEL_STATUS", "DGNSS Channel Status"},
    {G::GNSS_CLOCK_INFO_2, "CLOCK_INFO_2", "GNSS Clock Info 2"},
    {G::GNSS_GPS_LEAP_SECONDS, "GPS_LEAP_SECONDS", "GNSS GPS Leap Seconds"},
    {G::GNSS_SBAS_INFO, "SBAS_INFO", "SBAS Info"},
    {G::GNSS_SBAS_CORRECTION, "SBAS_CORRECTION", "SBAS Correction"},
    {G::GNSS_RF_ERROR_DETECTION, "RF_ERROR_DETECTION", "RF Error Detection"},
    {G::GNSS_SATELLITE_STATUS, "SATELLITE_STATUS", "Satellite Status"},
    {G::GNSS_RAW_OBSERVATION, "RAW_OBSERVATION", "Raw Observation"},
    {G::GNSS_STATION_INFO, "STATION_INFO", "Base Station Info"},
    {G::GNSS_RTK_CORRECTIONS_STATUS, "RTK_CORRECTIONS_STATUS", "GNSS RTK Corrections Status"},
    {gnssField(0x61), "GPS_EPHEMERIS", "Ephemeris (GPS)"},
    {gnssField(0x62), "GLONASS_EPHEMERIS", "Ephemeris (GLONASS)"},
    {gnssField(0x63), "GALILEO_EPHEMERIS", "Ephemeris (Galileo)"},
    {G::GNSS_GPS_IONOSPHERIC_CORRECTION, "GPS_IONOSPHERIC_CORRECTION", "GPS Ionospheric Correction"},
    {G::GNSS_GALILEO_IONOSPHERIC_CORRECTION, "GALILEO_IONOSPHERIC_CORRECTION", "Galileo Ionospheric Correction"},
};

// The library also names 0x821A and 0x821B; the page has no use for them.
constexpr FieldRow filterFields[] = {
    {G::ESTFILTER_ESTIMATED_LLH_POS, "ESTIMATED_LLH_POS", "Position (LLH)"},
    {G::ESTFILTER_ESTIMATED_NED_VELOCITY, "ESTIMATED_NED_VELOCITY", "Velocity (NED)"},
    {G::ESTFILTER_ESTIMATED_ORIENT_QUATERNION, "ESTIMATED_ORIENT_QUATERNION", "Attitude (Quaternion)"},
    {G::ESTFILTER_ESTIMATED_ORIENT_MATRIX, "ESTIMATED_ORIENT_MATRIX", "Attitude (Matrix)"},
    {G::ESTFILTER_ESTIMATED_ORIENT_EULER, "ESTIMATED_ORIENT_EULER", "Attitude (Euler RPY)"},
    {G::ESTFILTER_ESTIMATED_GYRO_BIAS, "ESTIMATED_GYRO_BIAS", "Gyro Bias"},
    {G::ESTFILTER_ESTIMATED_ACCEL_BIAS, "ESTIMATED_ACCEL_BIAS", "Accel Bias"},
    {G::ESTFILTER_ESTIMATED_LLH_UNCERT, "ESTIMATED_LLH_UNCERT", "Position Uncertainty (LLH)"},
    {G::ESTFILTER_ESTIMATED_NED_UNCERT, "ESTIMATED_NED_UNCERT", "Velocity Uncertainty (NED)"},
    {G::ESTFILTER_ESTIMATED_ATT_UNCERT_EULER, "ESTIMATED_ATT_UNCERT_EULER", "Attitude Uncertainty (Euler RPY)"},
    {G::ESTFILTER_ESTIMATED_GYRO_BIAS_UNCERT, "ESTIMATED_GYRO_BIAS_UNCERT", "Gyro Bias Uncertainty"},
    {G::ESTFILTER_ESTIMATED_ACCEL_BIAS_UNCERT, "ESTIMATED_ACCEL_BIAS_UNCERT", "Accel Bias Uncertainty"},
    {G::ESTFILTER_ESTIMATED_LINEAR_ACCEL, "ESTIMATED_LINEAR_ACCEL", "Acceleration (Linear)"},
    {G::ESTFILTER_ESTIMATED_ANGULAR_RATE, "ESTIMATED_ANGULAR_RATE", "Angular Rate"},
    {G::ESTFILTER_WGS84_LOC_GRAV_MAGNITUDE, "WGS84_LOC_GRAV_MAGNITUDE", "WGS84 Local Gravity Magnitude"},
    {G::ESTFILTER_FILTER_STATUS, "FILTER_STATUS", "Filter Status"},
    {G::ESTFILTER_GPS_TIMESTAMP, "GPS_TIMESTAMP", "GPS Time"},
    {G::ESTFILTER_ESTIMATED_ATT_UNCERT_QUAT, "ESTIMATED_ATT_UNCERT_QUAT", "Attitude Uncertainty (Quaternion)"},
    {G::ESTFILTER_ESTIMATED_GRAVITY_VECTOR, "ESTIMATED_GRAVITY_VECTOR", "Gravity Vector"},
    {G::ESTFILTER_HEADING_UPDATE_SOURCE, "HEADING_UPDATE_SOURCE", "Heading Update"},
    {G::ESTFILTER_MAGNETIC_MODEL_SLN, "MAGNETIC_MODEL_SLN", "WMM (Magnetic Model Solution)"},
    {G::ESTFILTER_ESTIMATED_GYRO_SCALE_FACTOR, "ESTIMATED_GYRO_SCALE_FACTOR", "Gyro Scale Factor"},
    {G::ESTFILTER_ACCEL_SCALE_FACTOR, "ACCEL_SCALE_FACTOR", "Accel Scale Factor"},
    {G::ESTFILTER_GYRO_SCALE_FACTOR_UNCERT, "GYRO_SCALE_FACTOR_UNCERT", "Gyro Scale Factor Uncertainty"},
    {G::ESTFILTER_ACCEL_SCALE_FACTOR_UNCERT, "ACCEL_SCALE_FACTOR_UNCERT", "Accel Scale Factor Uncertainty"},
    {G::ESTFILTER_COMPENSATED_ACCEL, "COMPENSATED_ACCEL", "Acceleration (Compensated)"},
    {G::ESTFILTER_STD_ATMOSPHERE_MODEL, "STD_ATMOSPHERE_MODEL", "Standard Atmosphere Model"},
    {G::ESTFILTER_PRESSURE_ALTITUDE, "PRESSURE_ALTITUDE", "Pressure Altitude"},
    {G::ESTFILTER_MAG_AUTO_HARD_IRON_OFFSET, "MAG_AUTO_HARD_IRON_OFFSET", "Mag Auto Hard Iron Offset"},
    {G::ESTFILTER_MAG_AUTO_SOFT_IRON_MATRIX, "MAG_AUTO_SOFT_IRON_MATRIX", "Mag Auto Soft Iron Matrix"},
    {G::ESTFILTER_MAG_AUTO_HARD_IRON_OFFSET_UNCERT, "MAG_AUTO_HARD_IRON_OFFSET_UNCERT",
     "Mag Auto Hard Iron Offset Uncertainty"},
    {G::ESTFILTER_MAG_AUTO_SOFT_IRON_MATRIX_UNCERT, "MAG_AUTO_SOFT_IRON_MATRIX_UNCERT",
     "Mag Auto Soft Iron Matrix Uncertainty"},
    {G::ESTFILTER_MAG_COVARIANCE_MATRIX, "MAG_COVARIANCE_MATRIX", "Mag Covariance Matrix"},
    {G::ESTFILTER_MAG_RESIDUAL_VECTOR, "MAG_RESIDUAL_VECTOR", "Mag Residual Vector"},
    {G::ESTFILTER_GNSS_ANTENNA_CORRECTION, "GNSS_ANTENNA_CORRECTION", "GNSS Antenna Correction"},
    {G::ESTFILTER_GNSS_ANTENNA_CORRECTION_UNCERT, "GNSS_ANTENNA_CORRECTION_UNCERT",
     "GNSS Antenna Correction Uncertainty"},
    {G::ESTFILTER_GNSS_CLOCK_CORRECTION, "GNSS_CLOCK_CORRECTION", "GNSS Clock Correction"},
    {G::ESTFILTER_GNSS_CLOCK_CORRECTION_UNCERT, "GNSS_CLOCK_CORRECTION_UNCERT", "GNSS Clock Correction Uncertainty"},
    {G::ESTFILTER_GNSS_MULTI_ANTENNA_CORRECTION, "GNSS_MULTI_ANTENNA_CORRECTION", "GNSS Antenna Correction"},
    {G::ESTFILTER_GNSS_MULTI_ANTENNA_CORRECTION_UNCERT, "GNSS_MULTI_ANTENNA_CORRECTION_UNCERT",
     "GNSS Antenna Correction Uncertainty"},
    {G::ESTFILTER_ECEF_POS_UNCERT, "ECEF_POS_UNCERT", "Position Uncertainty (ECEF)"},
    {G::ESTFILTER_ECEF_VEL_UNCERT, "ECEF_VEL_UNCERT", "Velocity Uncertainty (ECEF)"},
    {G::ESTFILTER_ECEF_POS, "ECEF_POS", "Position (ECEF)"},
    {G::ESTFILTER_ECEF_VEL, "ECEF_VEL", "Velocity (ECEF)"},
    {G::ESTFILTER_NED_RELATIVE_POS, "NED_RELATIVE_POS", "Relative Position (NED)"},
    {G::ESTFILTER_POSITION_AIDING_STATUS, "POSITION_AIDING_STATUS", "GNSS Position Aiding Status"},
    {G::ESTFILTER_ATTITUDE_AIDING_STATUS, "ATTITUDE_AIDING_STATUS", "GNSS Attitude Aiding Status"},
    {G::ESTFILTER_AIDING_MEASURE_SUMMARY, "AIDING_MEASURE_SUMMARY", "Aiding Measurement Summary"},
    {G::ESTFILTER_ODOMETER_SCALE_FACTOR_ERROR, "ODOMETER_SCALE_FACTOR_ERROR", "Odometer Scale Factor Error"},
    {G::ESTFILTER_ODOMETER_SCALE_FACTOR_ERROR_UNCERT, "ODOMETER_SCALE_FACTOR_ERROR_UNCERT",
     "Odometer Scale Factor Error Uncertainty"},
    {G::ESTFILTER_GNSS_DUAL_ANTENNA_STATUS, "GNSS_DUAL_ANTENNA_STATUS", "GNSS Dual Antenna Status"},
    {G::ESTFILTER_FRAME_CONFIG_ERROR, "FRAME_CONFIG_ERROR", "Aiding Frame Configuration Error"},
    {G::ESTFILTER_FRAME_CONFIG_ERROR_UNCERT, "FRAME_CONFIG_ERROR_UNCERT",
     "Aiding Frame Configuration Error Uncertainty"},
};

// Fields listed under the system class alone. As in the other tables, the names leave out the
// "SYSTEM_" prefix, which addFields puts in front; writing it here too would double it.
constexpr FieldRow systemFields[] = {
    {G::SYSTEM_BUILT_IN_TEST, "BUILT_IN_TEST", "Built In Test"},
    {G::SYSTEM_TIME_SYNC_STATUS, "TIME_SYNC_STATUS", "Time Sync Status"},
    {G::SYSTEM_GPIO_STATE, "GPIO_STATE", "GPIO State"},
};

// Each row's field descriptor under each of the classes.
void addFields(GyxChannelFieldLists& lists, std::span<const ClassRow> classes, std::span<const FieldRow> fields)
{
    // With the classes in the outer loop, the entries come out class by class: 6 classes and 27
    // fields append 162 entries, the first 27 of them for the first class. twoWayObject later
    // sorts by number, so this order would matter only if an id occurred twice, when the first
    // entry would stay.
    for (const auto& dataClass : classes)
    {
        for (const auto& field : fields)
        {
            // Masking with 0xFF drops the class the row was written under and leaves the
            // descriptor, which is then combined with the class of this pass. A descriptor of 0xD3
            // taken from the sensor class becomes 0x82D3 under set 0x82.
            const auto id = vexa::GyxFieldIds::fieldId(dataClass.descriptorSet, field.id & 0xFF);
            // The std::string is needed for the join, since two char pointers cannot be added. The
            // prefix also keeps the names of different classes apart, although their rows are the
            // same.
            lists.names.emplace_back(id, dataClass.prefix + std::string(field.name));
            // The label is added without anything to mark the class, so "Event Source" occurs nine
            // times and "Position (LLH)" seven times, each time under another id. Only the id or
            // the name tells such fields apart. Both lists grow together, so entries at the same
            // index belong to the same field.
            lists.labels.emplace_back(id, field.label);
        }
    }
}

} // namespace

// Builds both lists from scratch on each call. The parts add up to the 320 ids of the header: 9
// shared fields in 9 classes make 81, 27 GNSS fields in 6 classes make 162, and the sensor, filter
// and system classes add 21, 53 and 3.
GyxChannelFieldLists gyxChannelFieldLists()
{
    GyxChannelFieldLists lists;
    // The arrays have different lengths and so different types; converting each to a span gives
    // the braced list the single element type it needs. The spans refer to constants with static
    // storage, so copying them in the loop copies no rows. A new data class has to be added here
    // as well, or it gets no shared fields.
    for (const auto classes : {std::span<const ClassRow>(sensorClass), std::span<const ClassRow>(gnssClasses),
                               std::span<const ClassRow>(filterClass), std::span<const ClassRow>(systemClass)})
    {
        addFields(lists, classes, sharedFields);
    }
    // The GNSS fields are the only ones besides the shared fields that are repeated over several
    // classes. A row added to gnssFields therefore adds six entries, not one.
    addFields(lists, gnssClasses, gnssFields);
    // From here on each table belongs to one class. Pairing a table with the wrong class array
    // would still compile and would file its descriptors under the wrong high byte and prefix.
    addFields(lists, sensorClass, sensorFields);
    addFields(lists, filterClass, filterFields);
    addFields(lists, systemClass, systemFields);
    return lists;
}

} // namespace Quennix
