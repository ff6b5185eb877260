// The enumerations of a wireless channel's calibration and temperature
// transducers, and of what a node reports after automatic calibration and
// balancing.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/wireless/WirelessTypes.h"

namespace Quennix
{
namespace
{

using namespace vexa::WirelessTypes;

// Rows with a number and a name only, as in the unit table below. The names leave out the
// equation_ prefix of the constants, which the using directive above makes visible without their
// full qualification.
constexpr EnumerationRow equationTypes[] = {
    {equation_bits, "bits"},
    {equation_standard, "standard"},
};

// Quantity and unit joined by an underscore; every page table names
// micro-strain "strain_micro".
constexpr EnumerationRow calibrationUnits[] = {
    {unit_none, "none"},
    {unit_other_bits, "other_bits"},
    {unit_strain_strain, "strain_strain"},
    {unit_strain_micro, "strain_micro"},
    {unit_accel_g, "accel_g"},
    {unit_accel_mPerSec2, "accel_mPerSec2"},
    {unit_volts_volts, "volts_volts"},
    {unit_volts_millivolts, "volts_millivolts"},
    {unit_volts_microvolts, "volts_microvolts"},
    {unit_temp_celsius, "temp_celsius"},
    {unit_temp_kelvin, "temp_kelvin"},
    {unit_temp_fahrenheit, "temp_fahrenheit"},
    {unit_displacement_meters, "displacement_meters"},
    {unit_displacement_millimeters, "displacement_millimeters"},
    {unit_displacement_micrometers, "displacement_micrometers"},
    {unit_force_lbf, "force_lbf"},
    {unit_force_newtons, "force_newtons"},
    {unit_force_kiloNewtons, "force_kiloNewtons"},
    {unit_mass_kilograms, "mass_kilograms"},
    {unit_pressure_bar, "pressure_bar"},
    {unit_pressure_psi, "pressure_psi"},
    {unit_pressure_atm, "pressure_atm"},
    {unit_pressure_mmHg, "pressure_mmHg"},
    {unit_pressure_pascal, "pressure_pascal"},
    {unit_pressure_megaPascal, "pressure_megaPascal"},
    {unit_pressure_kiloPascal, "pressure_kiloPascal"},
    {unit_angDisplacement_degrees, "angDisplacement_degrees"},
    {unit_angVelocity_degreesPerSec, "angVelocity_degreesPerSec"},
    {unit_angVelocity_radiansPerSec, "angVelocity_radiansPerSec"},
    {unit_other_percent, "other_percent"},
    {unit_freq_rpm, "freq_rpm"},
    {unit_freq_hertz, "freq_hertz"},
    {unit_rh_percentRh, "rh_percentRh"},
    {unit_other_mVperV, "other_mVperV"},
    {unit_accel_milliG, "accel_milliG"},
    {unit_accel_ftPerSec2, "accel_ftPerSec2"},
    {unit_other_percentLife, "other_percentLife"},
    {unit_other_count, "other_count"},
    {unit_displacement_feet, "displacement_feet"},
    {unit_displacement_inches, "displacement_inches"},
    {unit_displacement_yards, "displacement_yards"},
    {unit_displacement_miles, "displacement_miles"},
    {unit_displacement_nautMiles, "displacement_nautMiles"},
    {unit_displacement_thouInch, "displacement_thouInch"},
    {unit_displacement_hundInch, "displacement_hundInch"},
    {unit_displacement_kilometers, "displacement_kilometers"},
    {unit_displacement_centimeters, "displacement_centimeters"},
    {unit_irradiance_wattsPerSqMeter, "irradiance_wattsPerSqMeter"},
    {unit_par_microEinstein, "par_microEinstein"},
    {unit_mass_pound, "mass_pound"},
    {unit_power_watt, "power_watt"},
    {unit_power_milliwatt, "power_milliwatt"},
    {unit_power_horsepower, "power_horsepower"},
    {unit_reactivePower_var, "reactivePower_var"},
    {unit_energy_wattHour, "energy_wattHour"},
    {unit_energy_kiloWattHour, "energy_kiloWattHour"},
    {unit_reactiveEnergy_VARh, "reactiveEnergy_VARh"},
    {unit_reactiveEnergy_kVARh, "reactiveEnergy_kVARh"},
    {unit_current_ampere, "current_ampere"},
    {unit_current_milliampere, "current_milliampere"},
    {unit_current_microampere, "current_microampere"},
    {unit_pressure_millibar, "pressure_millibar"},
    {unit_pressure_inHg, "pressure_inHg"},
    {unit_rssi_dBm, "rssi_dBm"},
    {unit_freq_kiloHertz, "freq_kiloHertz"},
    {unit_angDisplacement_radians, "angDisplacement_radians"},
    {unit_velocity_metersPerSec, "velocity_metersPerSec"},
    {unit_velocity_kilometersPerSec, "velocity_kilometersPerSec"},
    {unit_velocity_kilometersPerHr, "velocity_kilometersPerHr"},
    {unit_velocity_milesPerHr, "velocity_milesPerHr"},
    {unit_velocity_knots, "velocity_knots"},
    {unit_volume_cubicMeter, "volume_cubicMeter"},
    {unit_volume_cubicFt, "volume_cubicFt"},
    {unit_volume_liters, "volume_liters"},
    {unit_volume_gallon, "volume_gallon"},
    {unit_flowRate_cubicMetersPerSec, "flowRate_cubicMetersPerSec"},
    {unit_flowRate_cubicFtPerSec, "flowRate_cubicFtPerSec"},
    {unit_torque_newtonMeter, "torque_newtonMeter"},
    {unit_torque_footPounds, "torque_footPounds"},
    {unit_torque_inchPounds, "torque_inchPounds"},
    {unit_time_secs, "time_secs"},
    {unit_time_nanosecs, "time_nanosecs"},
    {unit_time_microsecs, "time_microsecs"},
    {unit_time_millisecs, "time_millisecs"},
    {unit_time_minutes, "time_minutes"},
    {unit_time_hours, "time_hours"},
    {unit_time_days, "time_days"},
    {unit_time_weeks, "time_weeks"},
    {unit_other_value, "other_value"},
    {unit_magneticFlux_gauss, "magneticFlux_gauss"},
    {unit_other_gSec, "other_gSec"},
    {unit_other_secsPerSec, "other_secsPerSec"},
    {unit_rssi_dBHz, "rssi_dBHz"},
    {unit_density_kgPerMeter3, "density_kgPerMeter3"},
    {unit_other_unitless, "other_unitless"},
    {unit_velocity_inchesPerSec, "velocity_inchesPerSec"},
    {unit_force_kgf, "force_kgf"},
    {unit_rawVoltage_volts, "rawVoltage_volts"},
    {unit_rawVoltage_millivolts, "rawVoltage_millivolts"},
    {unit_rawVoltage_microvolts, "rawVoltage_microvolts"},
    {unit_resistance_ohm, "resistance_ohm"},
    {unit_resistance_milliohm, "resistance_milliohm"},
    {unit_resistance_kiloohm, "resistance_kiloohm"},
    {unit_velocity_mmPerSec, "velocity_mmPerSec"},
    {unit_mass_grams, "mass_grams"},
    {unit_mass_ton, "mass_ton"},
    {unit_mass_tonne, "mass_tonne"},
};

// The kinds of temperature transducer, each with a table of its own further down:
// thermocoupleTypes, rtdTypes and thermistorTypes. An RTD has a second one for its wiring. A new
// kind added here would need its own type table and a line in the function at the end.
constexpr EnumerationRow transducerTypes[] = {
    {transducer_thermocouple, "thermocouple", "Thermocouple"},
    {transducer_rtd, "rtd", "RTD"},
    {transducer_thermistor, "thermistor", "Thermistor"},
};

// The first label says "Voltage" where the matching rows for RTDs and thermistors say
// "Resistance", because an uncompensated reading is the raw electrical quantity and not a
// temperature. All three tables use the name "uncompensated"; they do not clash, since each table
// is stored under its own key.
constexpr EnumerationRow thermocoupleTypes[] = {
    {tc_uncompensated, "uncompensated", "Uncompensated (Voltage)"},
    {tc_k, "k", "K type"},
    {tc_j, "j", "J type"},
    {tc_r, "r", "R type"},
    {tc_s, "s", "S type"},
    {tc_t, "t", "T type"},
    {tc_e, "e", "E type"},
    {tc_b, "b", "B type"},
    {tc_n, "n", "N type"},
    {tc_customPolynomial, "customPolynomial", "Custom Polynomial"},
};

// Names are in lower case and labels in upper case, so code that looks up a type needs "pt100" and
// not the displayed "PT100".
constexpr EnumerationRow rtdTypes[] = {
    {rtd_uncompensated, "uncompensated", "Uncompensated (Resistance)"},
    {rtd_pt10, "pt10", "PT10"},
    {rtd_pt50, "pt50", "PT50"},
    {rtd_pt100, "pt100", "PT100"},
    {rtd_pt200, "pt200", "PT200"},
    {rtd_pt500, "pt500", "PT500"},
    {rtd_pt1000, "pt1000", "PT1000"},
};

// The names begin with a digit, which a C++ identifier cannot do; the constants therefore carry
// the rtdWire_ prefix and the strings do not. The number of wires is kept apart from the RTD type,
// so any type can be paired with any wiring without a row for each combination.
constexpr EnumerationRow rtdWireTypes[] = {
    {rtdWire_2wire, "2wire", "2 Wire"},
    {rtdWire_3wire, "3wire", "3 Wire"},
    {rtdWire_4wire, "4wire", "4 Wire"},
};

// Where one row covers two part numbers, the name joins them with an underscore and the label with
// a slash, as in "44004_44033" and "44004/44033". Each row carries its own number, so the order of
// rows (44007 stands before 44006) has no bearing on which value belongs to which type.
constexpr EnumerationRow thermistorTypes[] = {
    {thermistor_uncompensated, "uncompensated", "Uncompensated (Resistance)"},
    {thermistor_44004_44033, "44004_44033", "44004/44033"},
    {thermistor_44005_44030, "44005_44030", "44005/44030"},
    {thermistor_44007_44034, "44007_44034", "44007/44034"},
    {thermistor_44006_44031, "44006_44031", "44006/44031"},
    {thermistor_44008_44032, "44008_44032", "44008/44032"},
    {thermistor_ysi_400, "ysi_400", "YSI-400"},
};

// A doubtful result has two rows, because the reader must know whether the calibration was applied
// to the node or not. Merging them under one name would lose that difference.
constexpr EnumerationRow autoCalCompletionFlags[] = {
    {autoCalCompletion_success, "success"},
    {autoCalCompletion_maybeInvalid_applied, "maybeInvalid_applied"},
    {autoCalCompletion_maybeInvalid_notApplied, "maybeInvalid_notApplied"},
    {autoCalCompletion_notComplete, "notComplete"},
};

// Tells what went wrong, where the completion flags tell how the calibration ended. The rail
// errors form a grid of base or shunt against high or low, which makes four rows. The row for no
// error is called "none" here.
constexpr EnumerationRow autoCalErrorFlags[] = {
    {autoCalError_none, "none"},
    {autoCalError_sensorDetached, "sensorDetached"},
    {autoCalError_sensorShorted, "sensorShorted"},
    {autoCalError_unsupportedChannel, "unsupportedChannel"},
    {autoCalError_baseHighRail, "baseHighRail"},
    {autoCalError_baseLowRail, "baseLowRail"},
    {autoCalError_shuntHighRail, "shuntHighRail"},
    {autoCalError_shuntLowRail, "shuntLowRail"},
    {autoCalError_ramp, "ramp"},
    {autoCalError_noShunt, "noShunt"},
    {autoCalError_timeout, "timeout"},
};

// The good outcome is called "success" in this table and not "none" as in autoCalErrorFlags, so a
// check written for one table does not carry over to the other. "legacyNone" is a separate value
// and must not be folded into "success". Lack of support is split by whether the node or only the
// channel is the cause.
constexpr EnumerationRow autoBalanceErrorFlags[] = {
    {autoBalanceError_success, "success"},
    {autoBalanceError_maybeInvalid, "maybeInvalid"},
    {autoBalanceError_notSupportedByNode, "notSupportedByNode"},
    {autoBalanceError_notSupportedByCh, "notSupportedByCh"},
    {autoBalanceError_targetOutOfRange, "targetOutOfRange"},
    {autoBalanceError_failed, "failed"},
    {autoBalanceError_legacyNone, "legacyNone"},
    {autoBalanceError_notComplete, "notComplete"},
};

} // namespace

// Hands ten tables to the document. The paths begin at WirelessTypes, without the VEXA or
// VEXA_LABELS root that paths given to set() carry, and the rows are passed whole instead of
// through namesOf or labelsOf. A table declared above stays out of the document until it gets a
// line here.
void writeWirelessCalibrationEnumerations(ConstantsDocument& document)
{
    // The key and the array are tied together only by these calls. All arrays have the same
    // element type, so a mismatch such as rtdWireTypes under "RtdType" would still compile.
    document.setEnumeration({"WirelessTypes", "CalCoef_EquationType"}, equationTypes);
    // The quantity in front of the unit is needed to keep names apart: "volts_millivolts" and
    // "rawVoltage_millivolts" are different values with the same unit word.
    document.setEnumeration({"WirelessTypes", "CalCoef_Unit"}, calibrationUnits);
    document.setEnumeration({"WirelessTypes", "TransducerType"}, transducerTypes);
    document.setEnumeration({"WirelessTypes", "ThermocoupleType"}, thermocoupleTypes);
    document.setEnumeration({"WirelessTypes", "RtdType"}, rtdTypes);
    // Wiring has a key of its own beside RtdType.
    document.setEnumeration({"WirelessTypes", "RtdWireType"}, rtdWireTypes);
    document.setEnumeration({"WirelessTypes", "ThermistorType"}, thermistorTypes);
    // This table and the two after it have no labels in their rows, so any wording shown for these
    // outcomes has to come from somewhere other than these rows.
    document.setEnumeration({"WirelessTypes", "AutoCalCompletionFlag"}, autoCalCompletionFlags);
    document.setEnumeration({"WirelessTypes", "AutoCalErrorFlag"}, autoCalErrorFlags);
    document.setEnumeration({"WirelessTypes", "AutoBalanceErrorFlag"}, autoBalanceErrorFlags);
}

} // namespace Quennix
