// The estimation-filter and GNSS members of VEXA.InertialTypes and
// VEXA_LABELS.InertialTypes: settings the page names by the library's numbers,
// and the status words and data fields it shows as text. Many are labels only.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/inertial/GeometricValues.h"
#include "vexa/inertial/InertialTypes.h"

namespace Quennix
{
namespace
{

using T = vexa::InertialTypes;

// The setting: one number per combination of sources.
constexpr EnumerationRow headingUpdateEnableOptions[] = {
    {T::HeadingUpdateEnableOption::NONE, "NONE"},
    {T::HeadingUpdateEnableOption::INTERNAL_MAGNETOMETER, "INTERNAL_MAGNETOMETER"},
    {T::HeadingUpdateEnableOption::INTERNAL_GNSS_ALL, "INTERNAL_GNSS_ALL"},
    {T::HeadingUpdateEnableOption::EXTERNAL_MESSAGES, "EXTERNAL_MESSAGES"},
    {T::HeadingUpdateEnableOption::MAGNETOMETER_AND_GNSS, "MAGNETOMETER_AND_GNSS"},
    {T::HeadingUpdateEnableOption::GNSS_AND_EXTERNAL, "GNSS_AND_EXTERNAL"},
    {T::HeadingUpdateEnableOption::MAGNETOMETER_AND_EXTERNAL, "MAGNETOMETER_AND_EXTERNAL"},
    {T::HeadingUpdateEnableOption::ALL, "ALL"},
};

// The data field: one bit per source, so numbers unlike the setting's.
constexpr EnumerationRow headingSources[] = {
    {0x00, nullptr, "None (Heading Updates Disabled)"},
    {0x01, nullptr, "Internal Magnetometer"},
    {0x02, nullptr, "Internal GNSS Velocity Vector"},
    {0x04, nullptr, "External Heading Update"},
    {0x08, nullptr, "Dual Antenna"},
};

// Each number is taken from the library, so a changed value follows at the next build, while the
// quoted name beside it is separate text. Renaming a library member stops the build here, but
// correcting only the left side leaves the old name published. The rows give no label, so this
// table supplies names alone.
constexpr EnumerationRow estimationControlOptions[] = {
    {T::EstimationControlOptions::ENABLE_GYRO_BIAS_ESTIMATION, "ENABLE_GYRO_BIAS_ESTIMATION"},
    {T::EstimationControlOptions::ENABLE_ACCEL_BIAS_ESTIMATION, "ENABLE_ACCEL_BIAS_ESTIMATION"},
    {T::EstimationControlOptions::ENABLE_GYRO_SCALE_FACTOR_ESTIMATION, "ENABLE_GYRO_SCALE_FACTOR_ESTIMATION"},
    {T::EstimationControlOptions::ENABLE_ACCEL_SCALE_FACTOR_ESTIMATION, "ENABLE_ACCEL_SCALE_FACTOR_ESTIMATION"},
    {T::EstimationControlOptions::ENABLE_GNSS_ANTENNA_OFFSET_ESTIMATION, "ENABLE_GNSS_ANTENNA_OFFSET_ESTIMATION"},
    {T::EstimationControlOptions::ENABLE_HARD_IRON_AUTO_CALIBRATION, "ENABLE_HARD_IRON_AUTO_CALIBRATION"},
    {T::EstimationControlOptions::ENABLE_SOFT_IRON_AUTO_CALIBRATION, "ENABLE_SOFT_IRON_AUTO_CALIBRATION"},
};

// Successive states, not bits: compare the whole value for equality. Values 2 and 3 both mean
// running, and only the number tells a valid solution from one in error.
constexpr EnumerationRow filterStates[] = {
    {0, "STARTUP", "Startup"},
    {1, "INIT", "Initialization"},
    {2, "RUNNING_SLN_VALID", "Running - Solution Valid"},
    {3, "RUNNING_SLN_ERROR", "Running - Solution Error"},
};

// Agrees with filterStates only for 0 and 1. From 2 on the meanings part: 2 is "Vertical Gyro"
// here but "Running - Solution Valid" there, so the two tables can't be merged or used for each
// other's values.
constexpr EnumerationRow filterStatesElbran[] = {
    {0, "STARTUP", "Startup"}, {1, "INIT", "Initialization"},      {2, "VERT_GYRO", "Vertical Gyro"},
    {3, "AHRS", "AHRS"},       {4, "FULL_NAV", "Full Navigation"},
};

// One bit per condition, so several can hold at once: 0x0003 means both the IMU and GNSS are
// unavailable. No row covers 0x0004, so a value with that bit set has no text for it here.
constexpr EnumerationRow filterStatusRunning[] = {
    {0x0001, nullptr, "IMU Unavailable"},
    {0x0002, nullptr, "GNSS Unavailable"},
    {0x0008, nullptr, "Matrix Singularity in Calculation"},
    {0x0010, nullptr, "Position Covariance High"},
    {0x0020, nullptr, "Velocity Covariance High"},
    {0x0040, nullptr, "Attitude Covariance High"},
    {0x0080, nullptr, "NAN in Solution"},
    {0x0100, nullptr, "Gyro Bias Estimate High"},
    {0x0200, nullptr, "Accel Bias Estimate High"},
    {0x0400, nullptr, "Gyro Scale Factor Estimate High"},
    {0x0800, nullptr, "Accel Scale Factor Estimate High"},
    {0x1000, nullptr, "Mag Bias Estimate High"},
    {0x2000, nullptr, "GNSS Antenna Offset Correction Estimate High"},
    {0x4000, nullptr, "Hard Iron Offset Estimate High"},
    {0x8000, nullptr, "Soft Iron Correction Estimate High"},
};

// These two bits also occur in filterStatusRunning with other meanings: 0x1000 is "Attitude Not
// Initialized" here and "Mag Bias Estimate High" there. The status word alone can't settle which
// applies, so the table has to be chosen before its bits are read.
constexpr EnumerationRow filterStatusInitialization[] = {
    {0x1000, nullptr, "Attitude Not Initialized"},
    {0x2000, nullptr, "Position and Velocity Not Initialized"},
};

// The page names only the condition field's mask; every higher bit is a warning
// it shows by label.
constexpr EnumerationRow filterStatusElbran[] = {
    {0x0003, "FILTERSTATUS_CONDITION", "Condition"},
    {0x0004, nullptr, "Roll/Pitch Warning"},
    {0x0008, nullptr, "Heading Warning"},
    {0x0010, nullptr, "Position Warning"},
    {0x0020, nullptr, "Velocity Warning"},
    {0x0040, nullptr, "IMU Bias Warning"},
    {0x0080, nullptr, "GNSS Clock Warning"},
    {0x0100, nullptr, "Antenna Lever Arm Warning"},
    {0x0200, nullptr, "Mounting Transformation Warning"},
};

// Values of the two-bit field that FILTERSTATUS_CONDITION masks in filterStatusElbran. The field
// starts at bit 0, so masking is enough and no shift is needed: status 0x0012 gives 0x0012 &
// 0x0003 = 2, "Converging", and its remaining bit 0x0010 is the position warning. The field can
// also hold 0, which has no row.
constexpr EnumerationRow filterConditionsElbran[] = {
    {1, nullptr, "Stable"},
    {2, nullptr, "Converging"},
    {3, nullptr, "Unstable"},
};

// Rows with all three parts supply both a name for code to use and a label for display. The label
// can be reworded freely, whereas the name is what a script would look up.
constexpr EnumerationRow vehicleModeTypes[] = {
    {T::VehicleModeTypes::PORTABLE_VEHICLE, "PORTABLE_VEHICLE", "Portable"},
    {T::VehicleModeTypes::AUTOMOTIVE_VEHICLE, "AUTOMOTIVE_VEHICLE", "Automotive"},
    {T::VehicleModeTypes::AIRBORNE_VEHICLE, "AIRBORNE_VEHICLE", "Airborne"},
    {T::VehicleModeTypes::AIRBORNE_HIGH_G_VEHICLE, "AIRBORNE_HIGH_G_VEHICLE", "Airborne (High G)"},
};

constexpr EnumerationRow geographicSourceOptions[] = {
    {T::GeographicSourceOption::NONE, "NONE", "None"},
    {T::GeographicSourceOption::WORLD_MAGNETIC_MODEL, "WORLD_MAGNETIC_MODEL", "World Magnetic Model"},
    {T::GeographicSourceOption::MANUAL, "MANUAL", "Manual"},
};

// Labels don't mirror the names: ENABLE_FIXED is shown as "Manual Adaptive". Search by name, not
// by the displayed text, when tracing a setting back to the library.
constexpr EnumerationRow adaptiveMeasurementModes[] = {
    {T::AdaptiveMeasurementMode::DISABLE, "DISABLE", "Disabled"},
    {T::AdaptiveMeasurementMode::ENABLE_FIXED, "ENABLE_FIXED", "Manual Adaptive"},
    {T::AdaptiveMeasurementMode::ENABLE_AUTO, "ENABLE_AUTO", "Auto Adaptive"},
};

constexpr EnumerationRow autoAdaptiveFilteringLevels[] = {
    {T::AutoAdaptiveFilteringLevel::FILTERING_OFF, "FILTERING_OFF", "Off"},
    {T::AutoAdaptiveFilteringLevel::FILTERING_CONSERVATIVE, "FILTERING_CONSERVATIVE", "Conservative"},
    {T::AutoAdaptiveFilteringLevel::FILTERING_MODERATE, "FILTERING_MODERATE", "Moderate"},
    {T::AutoAdaptiveFilteringLevel::FILTERING_AGGRESSIVE, "FILTERING_AGGRESSIVE", "Aggressive"},
};

// The names keep the library's mixed case, unlike the capitals used in the other tables. JSON keys
// are case-sensitive, so changing "GNSS_Kinematic" to capitals would break any lookup by the
// present spelling.
constexpr EnumerationRow headingAlignmentOptions[] = {
    {T::HeadingAlignmentOption::GNSS_DualAntenna, "GNSS_DualAntenna", "Dual-Antenna GNSS"},
    {T::HeadingAlignmentOption::GNSS_Kinematic, "GNSS_Kinematic", "GNSS Kinematic"},
    {T::HeadingAlignmentOption::Magnetometer, "Magnetometer", "Magnetometer Heading"},
    {T::HeadingAlignmentOption::External, "External", "External Heading"},
};

// Identifies which aid a measurement came from; aidingMeasurementStatus holds the flags that
// describe how one fared. Internal and external variants of the altimeter and magnetometer are
// distinct values, so neither stands for both.
constexpr EnumerationRow aidingMeasurementSources[] = {
    {T::AidingMeasurementSource::GNSS_POS_VEL_AIDING, "GNSS_POS_VEL_AIDING", "GNSS Position and Velocity Aiding"},
    {T::AidingMeasurementSource::GNSS_HEADING_AIDING, "GNSS_HEADING_AIDING", "GNSS Heading Aiding"},
    {T::AidingMeasurementSource::ALTIMETER_AIDING, "ALTIMETER_AIDING", "Altimeter Aiding"},
    {T::AidingMeasurementSource::ODOMETER_AIDING, "ODOMETER_AIDING", "Odometer Aiding"},
    {T::AidingMeasurementSource::MAGNETOMETER_AIDING, "MAGNETOMETER_AIDING", "Magnetometer Aiding"},
    {T::AidingMeasurementSource::EXTERNAL_HEADING_AIDING, "EXTERNAL_HEADING_AIDING", "External Heading Aiding"},
    {T::AidingMeasurementSource::EXTERNAL_ALTIMETER_AIDING, "EXTERNAL_ALTIMETER_AIDING", "External Altimeter Aiding"},
    {T::AidingMeasurementSource::EXTERNAL_MAGNETOMETER_AIDING, "EXTERNAL_MAGNETOMETER_AIDING",
     "External Magnetometer Aiding"},
    {T::AidingMeasurementSource::BODY_FRAME_VEL_AIDING, "BODY_FRAME_VEL_AIDING", "Body Frame Velocity Aiding"},
};

// Bits that combine: 0x03 is enabled and used, while 0x05 is enabled with a high residual and
// without the used bit. Test each bit separately, since equality with 0x01 would miss both of
// these.
constexpr EnumerationRow aidingMeasurementStatus[] = {
    {0x01, "ENABLED", "Enabled"},
    {0x02, "USED", "Used"},
    {0x04, "WARNING_RESIDUAL_HIGH", "Warning: Residual High"},
    {0x08, "WARNING_SAMPLE_TIME", "Warning: Sample Time"},
    {0x10, "CONFIG_ERROR", "Configuration Error"},
    {0x20, "MAX_COUNT_EXCEEDED", "Exceeded Max Measurements"},
};

constexpr EnumerationRow rotationFormats[] = {
    {T::RotationFormat::EULER_ANGLES, "EULER_ANGLES", "Euler Angles"},
    {T::RotationFormat::QUATERNION, "QUATERNION", "Quaternion"},
};

using Frame = vexa::GeometricVector;

// The numbers come from GeometricVector, not from InertialTypes, although the table is published
// under InertialTypes as PositionVelocityReferenceFrame. "LLH, NED" names two frames because
// position is given as latitude, longitude and height, and velocity as north, east and down.
constexpr EnumerationRow referenceFrames[] = {
    {Frame::ECEF, "ECEF", "Earth-Centered, Earth-Fixed"},
    {Frame::LLH_NED, "LLH_NED", "LLH, NED"},
    {Frame::LOCAL, "LOCAL", "Local"},
};

constexpr EnumerationRow gnssSources[] = {
    {T::GNSS_Source::INTERNAL_GNSS_ALL, "INTERNAL_GNSS_ALL", "Internal GNSS All"},
    {T::GNSS_Source::EXTERNAL_GNSS, "EXTERNAL_GNSS", "External GNSS"},
    {T::GNSS_Source::INTERNAL_GNSS1, "INTERNAL_GNSS1", "Internal GNSS 1"},
    {T::GNSS_Source::INTERNAL_GNSS2, "INTERNAL_GNSS2", "Internal GNSS 2"},
};

// Both bits may be set together, so 0x03 reports SBAS and differential corrections at once.
constexpr EnumerationRow gnssFixFlags[] = {
    {0x01, nullptr, "SBAS Corrections Used"},
    {0x02, nullptr, "Differential (DGNSS) Corrections Used"},
};

// Zero is a "3D Fix", not the absence of one; that is 3, with 4 for an invalid fix. A test for
// nonzero, or a larger-is-better comparison, would misread the field.
constexpr EnumerationRow gnssFixTypes[] = {
    {0, nullptr, "3D Fix"},  {1, nullptr, "2D Fix"},    {2, nullptr, "Time Only"}, {3, nullptr, "None"},
    {4, nullptr, "Invalid"}, {5, nullptr, "RTK Float"}, {6, nullptr, "RTK Fixed"},
};

// Here zero does mean no fix, the reverse of gnssFixTypes. Float and fixed are 1 and 2 here but 5
// and 6 there, so the tables aren't interchangeable.
constexpr EnumerationRow dualAntennaFixTypes[] = {
    {0, nullptr, "None"},
    {1, nullptr, "Float"},
    {2, nullptr, "Fixed"},
};

// The receivers' labels are swapped against the names; the page shows them so.
constexpr EnumerationRow dualAntennaStatus[] = {
    {0x01, "DATA_VALID_REC_1", "Receiver 2 Data Valid"},
    {0x02, "DATA_VALID_REC_2", "Receiver 1 Data Valid"},
    {0x04, "ANTENNA_OFFSETS_VALID", "Antenna Offsets Valid"},
};

// Independent bits: 0x02 alone is a healthy satellite that isn't used for navigation, and 0x03 is
// one that is both.
constexpr EnumerationRow spaceVehicleFlags[] = {
    {0x01, nullptr, "SV Used for Navigation"},
    {0x02, nullptr, "SV Healthy"},
};

// Shared by SensorState and AntennaPower, so an edit here changes both published enumerations.
// Unknown is 2, which means a nonzero value can't be taken as on.
constexpr EnumerationRow offOnUnknown[] = {
    {0, nullptr, "Off"},
    {1, nullptr, "On"},
    {2, nullptr, "Unknown"},
};

// Numbering starts at 1, so a zero has no label. Unknown is 5 here, not the 2 of offOnUnknown.
constexpr EnumerationRow antennaStates[] = {
    {1, nullptr, "Init"}, {2, nullptr, "Short"}, {3, nullptr, "Open"}, {4, nullptr, "Good"}, {5, nullptr, "Unknown"},
};

// The value is a code, not the factor: 2 stands for 0.5 and 5 for 0.1, and the match between 3 and
// 0.3 is only chance. Codes 6 and 7 carry no factor at all and must be handled before any scaling.
constexpr EnumerationRow dgnssBaseStatus[] = {
    {0, nullptr, "UDRE Scale Factor: 1.0"},
    {1, nullptr, "UDRE Scale Factor: 0.75"},
    {2, nullptr, "UDRE Scale Factor: 0.5"},
    {3, nullptr, "UDRE Scale Factor: 0.3"},
    {4, nullptr, "UDRE Scale Factor: 0.2"},
    {5, nullptr, "UDRE Scale Factor: 0.1"},
    {6, nullptr, "Reference Station Transmission Not Monitored"},
    {7, nullptr, "Reference Station Not Working"},
};

// The constellation ids of the receiver settings (no 4); the additional
// identifiers number constellations otherwise.
constexpr EnumerationRow constellationIds[] = {
    {0, "GPS", "GPS"},       {1, "SBAS", "SBAS"}, {2, "GALILEO", "Galileo"},
    {3, "BEIDOU", "BeiDou"}, {5, "QZSS", "QZSS"}, {6, "GLONASS", "GLONASS"},
};

// Jamming and spoofing states.
constexpr EnumerationRow interferenceStates[] = {
    {0, nullptr, "Unknown"},
    {1, nullptr, "None"},
    {2, nullptr, "Partial"},
    {3, nullptr, "Significant"},
};

constexpr EnumerationRow sbasSystemIds[] = {
    {0, "UNKNOWN_SBAS_SYSTEM", "Unknown"},
    {1, "WAAS", "WAAS"},
    {2, "EGNOS", "EGNOS"},
    {3, "MSAS", "MSAS"},
    {4, "GAGAN", "GAGAN"},
};

// Bits that add up: 0x07 means range, corrections and integrity are all available, and 0x0F is the
// same in test mode.
constexpr EnumerationRow sbasInfoStatus[] = {
    {0x01, "RANGE_AVAILABLE", "Range Available"},
    {0x02, "CORRECTIONS_AVAILABLE", "Corrections Available"},
    {0x04, "INTEGRITY_AVAILABLE", "Integrity Available"},
    {0x08, "TEST", "Test Mode"},
};

// The order isn't a strict scale of quality. A threshold of 2 or more would let in 3, "Signal
// Unusable", along with the acquired and locked states.
constexpr EnumerationRow gnssSignalQualities[] = {
    {0, nullptr, "No Signal"},       {1, nullptr, "Searching for Signal"}, {2, nullptr, "Signal Acquired"},
    {3, nullptr, "Signal Unusable"}, {4, nullptr, "Time Locked"},          {5, nullptr, "Fully Locked"},
};

// Ties a constellation to the meaning of its signal bits, since the same bit names a different
// signal in each: 0x01 is L1CA for GPS and E1 for Galileo.
struct ConstellationSignals
{
    // Used as the last part of the published path, so its spelling and case become a key.
    const char* constellation;
    // Exactly two rows per constellation. A third signal needs a larger bound, and an entry with
    // fewer would still pass a blank row on to setEnumeration.
    EnumerationRow signals[2];
};

// Keyed by the labels of the constellation fields of GnssAidingStatus.
constexpr ConstellationSignals gnssSignals[] = {
    {"GPS", {{0x01, nullptr, "L1CA"}, {0x02, nullptr, "L2C"}}},
    {"GLONASS", {{0x01, nullptr, "L1OF"}, {0x02, nullptr, "L2OF"}}},
    {"Galileo", {{0x01, nullptr, "E1"}, {0x02, nullptr, "E5B"}}},
    {"BeiDou", {{0x01, nullptr, "B1"}, {0x02, nullptr, "B2"}}},
};

// Single flags mixed with multi-bit fields, whose masks don't overlap. A constellation field must
// be masked and shifted down to bit 0 before it is read against gnssSignals. For 0x00C5, the low
// bits give tight coupling and an integer fix, and (0x00C5 & 0x00C0) >> 6 = 3 gives L1OF and L2OF
// for GLONASS. Without the shift, the result 0xC0 would match neither signal bit.
constexpr EnumerationRow gnssAidingStatus[] = {
    {0x0001, "TIGHT_COUPLING", "Tight Coupling"},
    {0x0002, "DIFFERENTIAL", "Differential"},
    {0x0004, "INTEGER_FIX", "Integer Fix"},
    {0x0038, "GPS", "GPS"},
    {0x00C0, "GLONASS", "GLONASS"},
    {0x0700, "GALILEO", "Galileo"},
    {0x3800, "BEIDOU", "BeiDou"},
    {0x4000, "NO_FIX", "No Fix"},
};

constexpr EnumerationRow nmeaSentenceTypes[] = {
    {T::NmeaSentenceType::GGA, "GGA", "GGA"},    {T::NmeaSentenceType::GLL, "GLL", "GLL"},
    {T::NmeaSentenceType::GSV, "GSV", "GSV"},    {T::NmeaSentenceType::RMC, "RMC", "RMC"},
    {T::NmeaSentenceType::VTG, "VTG", "VTG"},    {T::NmeaSentenceType::HDT, "HDT", "HDT"},
    {T::NmeaSentenceType::ZDA, "ZDA", "ZDA"},    {T::NmeaSentenceType::KVRA, "KVRA", "KVRA"},
    {T::NmeaSentenceType::KVRR, "KVRR", "KVRR"},
};

// The letters in parentheses are the prefix that opens an NMEA sentence, so GPS with the GGA type
// is sent as GPGGA.
constexpr EnumerationRow nmeaTalkerIds[] = {
    {T::NmeaTalkerId::GNSS, "GNSS", "GNSS (GN)"},
    {T::NmeaTalkerId::GPS, "GPS", "GPS (GP)"},
    {T::NmeaTalkerId::GALILEO, "GALILEO", "Galileo (GA)"},
    {T::NmeaTalkerId::GLONASS, "GLONASS", "GLONASS (GL)"},
};

} // namespace

// Creates the InertialTypes object in both trees, then fills it table by table. Call it before
// writeInertialGnssEnumerations, which adds to the same objects without creating them.
void writeInertialFilterEnumerations(ConstantsDocument& document)
{
    // Both parents are set up before the first table, because the calls below write beneath them.
    // Setting them to empty again later would put the tables already written at risk.
    document.set({"VEXA", "InertialTypes"}, boost::json::object());
    document.set({"VEXA_LABELS", "InertialTypes"}, boost::json::object());

    // setEnumeration paths start at InertialTypes, without the VEXA or VEXA_LABELS root that set
    // is given above.
    document.setEnumeration({"InertialTypes", "HeadingUpdateEnableOption"}, headingUpdateEnableOptions);
    document.setEnumeration({"InertialTypes", "HeadingSource"}, headingSources);
    document.setEnumeration({"InertialTypes", "EstimationControlOptions"}, estimationControlOptions);
    document.setEnumeration({"InertialTypes", "FilterState"}, filterStates);
    document.setEnumeration({"InertialTypes", "FilterStateElbran"}, filterStatesElbran);
    document.setEnumeration({"InertialTypes", "FilterStatusRunning"}, filterStatusRunning);
    document.setEnumeration({"InertialTypes", "FilterStatusInitialization"}, filterStatusInitialization);
    document.setEnumeration({"InertialTypes", "FilterStatusElbran"}, filterStatusElbran);
    document.setEnumeration({"InertialTypes", "FilterConditionElbran"}, filterConditionsElbran);
    document.setEnumeration({"InertialTypes", "VehicleModeTypes"}, vehicleModeTypes);
    document.setEnumeration({"InertialTypes", "GeographicSourceOption"}, geographicSourceOptions);
    document.setEnumeration({"InertialTypes", "AdaptiveMeasurementMode"}, adaptiveMeasurementModes);
    document.setEnumeration({"InertialTypes", "AutoAdaptiveFilteringLevel"}, autoAdaptiveFilteringLevels);
    document.setEnumeration({"InertialTypes", "HeadingAlignmentOption"}, headingAlignmentOptions);
    document.setEnumeration({"InertialTypes", "AidingMeasurementSource"}, aidingMeasurementSources);
    document.setEnumeration({"InertialTypes", "AidingMeasurementStatus"}, aidingMeasurementStatus);
    document.setEnumeration({"InertialTypes", "RotationFormat"}, rotationFormats);
    document.setEnumeration({"InertialTypes", "PositionVelocityReferenceFrame"}, referenceFrames);
    document.setEnumeration({"InertialTypes", "GNSS_Source"}, gnssSources);
}

// Adds the receiver and satellite tables to the InertialTypes objects that
// writeInertialFilterEnumerations sets up, so it has to run after that function.
void writeInertialGnssEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"InertialTypes", "GnssFixFlags"}, gnssFixFlags);
    document.setEnumeration({"InertialTypes", "GnssFixType"}, gnssFixTypes);
    document.setEnumeration({"InertialTypes", "DualAntennaFixType"}, dualAntennaFixTypes);
    document.setEnumeration({"InertialTypes", "DualAntennaStatus"}, dualAntennaStatus);
    document.setEnumeration({"InertialTypes", "SpaceVehicleFlags"}, spaceVehicleFlags);
    document.setEnumeration({"InertialTypes", "SensorState"}, offOnUnknown);
    document.setEnumeration({"InertialTypes", "AntennaState"}, antennaStates);
    document.setEnumeration({"InertialTypes", "AntennaPower"}, offOnUnknown);
    document.setEnumeration({"InertialTypes", "DgnssBaseStatus"}, dgnssBaseStatus);
    document.setEnumeration({"InertialTypes", "ConstellationId"}, constellationIds);
    // Jamming and spoofing publish the same rows under separate keys; a state that applies to only
    // one of them would need its own table.
    document.setEnumeration({"InertialTypes", "JammingState"}, interferenceStates);
    document.setEnumeration({"InertialTypes", "SpoofingState"}, interferenceStates);
    document.setEnumeration({"InertialTypes", "SbasSystemIds"}, sbasSystemIds);
    document.setEnumeration({"InertialTypes", "SbasInfoStatus"}, sbasInfoStatus);
    document.setEnumeration({"InertialTypes", "GnssSignalQuality"}, gnssSignalQualities);
    // The parent for the per-constellation tables is made only under VEXA_LABELS, since no signal
    // row has a name to publish under VEXA. Giving one a name would call for a matching parent
    // there too.
    document.set({"VEXA_LABELS", "InertialTypes", "GnssSignals"}, boost::json::object());
    // Binding by reference keeps signals as an array of two rows and avoids copying each entry.
    for (const auto& [constellation, signals] : gnssSignals)
    {
        // The key is the label, such as "Galileo", not the name "GALILEO", so a reader can go from
        // the label of a GnssAidingStatus field straight to its signals. Changing either spelling
        // alone breaks that link.
        document.setEnumeration({"InertialTypes", "GnssSignals", constellation}, signals);
    }
    document.setEnumeration({"InertialTypes", "GnssAidingStatus"}, gnssAidingStatus);
    document.setEnumeration({"InertialTypes", "NmeaSentenceType"}, nmeaSentenceTypes);
    document.setEnumeration({"InertialTypes", "NmeaTalkerId"}, nmeaTalkerIds);
}

} // namespace Quennix
