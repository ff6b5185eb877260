// The shared vocabulary of the wireless half of the library: the numeric codes of node and base-station
// settings, states, calibration units and filters, with the few conversions between current codes and
// those of older firmware. The codes travel in EEPROM words, payloads and the page's constants document,
// so every number here is fixed.
#pragma once

#include "vexa/core/ChannelMask.h"
#include "vexa/core/Value.h"

#include <cstdint>
#include <map>

namespace vexa::WirelessTypes
{

// The values combine like bits: logging is 1, transmitting is 2, and doing both is 1 + 2 = 3. No
// method has the value 0, so a zeroed word does not name one.
enum DataCollectionMethod : uint32_t
{
    collectionMethod_logOnly = 1,
    collectionMethod_transmitOnly = 2,
    collectionMethod_logAndTransmit = 3,
};

// Raw is bit 0 and derived is bit 1, so raw_derived is 1 | 2 = 3. Unlike the collection method, 0
// is a named mode here and means neither kind of data.
enum DataMode : uint32_t
{
    dataMode_none = 0,
    dataMode_raw = 1,
    dataMode_derived = 2,
    dataMode_raw_derived = 3,
};

// Code order does not follow width: code 2 is the 4-byte float, codes 3 and 4 take 3 bytes, and
// codes 1, 5 and 6 take 2. Get the size from bytesPerSample, never from the code itself.
enum DataFormat : uint32_t
{
    dataFormat_raw_uint16 = 1,
    dataFormat_cal_float = 2,
    dataFormat_raw_uint24 = 3,
    dataFormat_raw_int24 = 4,
    dataFormat_raw_int16 = 5,
    dataFormat_cal_int16_x10 = 6,
};

enum CommProtocol : uint32_t
{
    commProtocol_zynt = 0,
    commProtocol_zyntPlus = 1,
};

// Both values need an unsigned 16-bit word: 62976 is above 32767 and would read as -2560 in a
// signed one.
enum SyncSamplingMode : uint32_t
{
    syncMode_continuous = 29696,
    syncMode_burst = 62976,
};

// Numbered independently of DefaultMode: sync is 1 here and 6 there, and 5 is syncEvent here but
// sleep there. Going from one to the other needs a mapping, not a cast.
enum SamplingMode : uint32_t
{
    samplingMode_sync = 1,
    samplingMode_syncBurst = 2,
    samplingMode_nonSync = 3,
    samplingMode_armedDatalog = 4,
    samplingMode_syncEvent = 5,
    samplingMode_nonSyncEvent = 6,
};

// Codes 2 and 3 have no name, so a loop from idle to sync would pass through values that are not
// modes.
enum DefaultMode : uint32_t
{
    defaultMode_idle = 0,
    defaultMode_ldc = 1,
    defaultMode_datalog = 4,
    defaultMode_sleep = 5,
    defaultMode_sync = 6,
};

// The code is the power in dBm, so codes can be compared as powers, but they have gaps and cannot
// be stepped through. Because legacyToTransmitPower passes unknown words on unchanged, a variable
// of this type may hold a number that is not listed.
enum TransmitPower : uint32_t
{
    power_dBm0 = 0,
    power_dBm1 = 1,
    power_dBm5 = 5,
    power_dBm10 = 10,
    power_dBm11 = 11,
    power_dBm12 = 12,
    power_dBm15 = 15,
    power_dBm16 = 16,
    power_dBm20 = 20,
};

// Three states, not a boolean: a plain truth test would take retransmission_disabled (2) for
// retransmission_on. Compare with the named values.
enum NodeRetransmission : uint32_t
{
    retransmission_off = 0,
    retransmission_on = 1,
    retransmission_disabled = 2,
};

// Only 0 and 4 are named, so a range check from bits to standard would also let 1, 2 and 3
// through.
enum CalCoef_EquationType : uint32_t
{
    equation_bits = 0,
    equation_standard = 4,
};

// Differential is 1 and single-ended is 2 here, while VoltageType has differential as 1 and
// single-ended as 0, so the two enums cannot be cast into each other.
enum ChannelType : uint32_t
{
    chType_none = 0,
    chType_fullDifferential = 1,
    chType_singleEnded = 2,
    chType_battery = 3,
    chType_temperature = 4,
    chType_rh = 5,
    chType_acceleration = 6,
    chType_displacement = 7,
    chType_voltage = 8,
    chType_diffTemperature = 9,
    chType_digital = 10,
    chType_tilt = 11,
};

// A sensor type code is ambiguous without its transducer: 3 is tc_r for a thermocouple, rtd_pt100
// for an RTD and thermistor_44007_44034 for a thermistor.
enum TransducerType : uint32_t
{
    transducer_thermocouple = 0,
    transducer_rtd = 1,
    transducer_thermistor = 2,
};

// Zero means uncompensated here, as it does in RtdType and ThermistorType. Above zero the three
// lists have nothing in common.
enum ThermocoupleType : uint32_t
{
    tc_uncompensated = 0,
    tc_k = 1,
    tc_j = 2,
    tc_r = 3,
    tc_s = 4,
    tc_t = 5,
    tc_e = 6,
    tc_b = 7,
    tc_n = 8,
    tc_customPolynomial = 9,
};

enum RtdType : uint32_t
{
    rtd_uncompensated = 0,
    rtd_pt10 = 1,
    rtd_pt50 = 2,
    rtd_pt100 = 3,
    rtd_pt200 = 4,
    rtd_pt500 = 5,
    rtd_pt1000 = 6,
};

// The code is two less than the number of wires: a 2-wire sensor is 0 and a 4-wire sensor is 2.
enum RtdWireType : uint32_t
{
    rtdWire_2wire = 0,
    rtdWire_3wire = 1,
    rtdWire_4wire = 2,
};

enum ThermistorType : uint32_t
{
    thermistor_uncompensated = 0,
    thermistor_44004_44033 = 1,
    thermistor_44005_44030 = 2,
    thermistor_44007_44034 = 3,
    thermistor_44006_44031 = 4,
    thermistor_44008_44032 = 5,
    thermistor_ysi_400 = 6,
};

// Codes, not milliseconds; settlingTimeMilliseconds converts them. Codes 9 and 10 both name 120 ms
// and differ only in the decibel figure, so a time alone cannot be turned back into a code.
enum SettlingTime : uint32_t
{
    settling_4ms = 1,
    settling_8ms = 2,
    settling_16ms = 3,
    settling_32ms = 4,
    settling_40ms = 5,
    settling_48ms = 6,
    settling_60ms = 7,
    settling_101ms_90db = 8,
    settling_120ms_80db = 9,
    settling_120ms_65db = 10,
    settling_160ms_69db = 11,
    settling_200ms = 12,
};

// The commands start at 0, which is a real one (node sleep), so a button without a command needs a
// value outside the list: 65535, a 16-bit word with all bits set.
enum BaseStationButtonCmd : uint32_t
{
    button_nodeSleep = 0,
    button_nodeStop = 1,
    button_enableBeacon = 2,
    button_disableBeacon = 3,
    button_nodeNonSyncSampling = 4,
    button_nodeSyncSampling = 5,
    button_nodeArmedDatalogging = 6,
    button_cyclePower = 7,
    button_disabled = 65535,
};

// A node reports this flag in a single byte, which AutoCal::Response::takeResult casts to this
// type unchecked, so an unlisted value up to 255 can appear.
enum AutoCalCompletionFlag : uint32_t
{
    autoCalCompletion_success = 0,
    autoCalCompletion_maybeInvalid_applied = 1,
    autoCalCompletion_maybeInvalid_notApplied = 2,
    // Cannot come from a reply, since 999 does not fit in the flag byte. AutoCal::Response starts
    // with it, and it stays until a result has been taken.
    autoCalCompletion_notComplete = 999,
};

enum AutoCalErrorFlag : uint32_t
{
    autoCalError_none = 0,
    autoCalError_sensorDetached = 1,
    autoCalError_sensorShorted = 2,
    autoCalError_unsupportedChannel = 3,
    autoCalError_baseHighRail = 4,
    autoCalError_baseLowRail = 5,
    autoCalError_shuntHighRail = 6,
    autoCalError_shuntLowRail = 7,
    autoCalError_ramp = 8,
    autoCalError_noShunt = 9,
    autoCalError_timeout = 10,
};

// AutoBalance_v2 reads this flag from one reply byte and counts 0 and 1 as success; every other
// value makes the response a failure.
enum AutoBalanceErrorFlag : uint32_t
{
    autoBalanceError_success = 0,
    autoBalanceError_maybeInvalid = 1,
    autoBalanceError_notSupportedByNode = 2,
    autoBalanceError_notSupportedByCh = 3,
    autoBalanceError_targetOutOfRange = 4,
    autoBalanceError_failed = 5,
    // This value and 999 lie above 255, so neither can be mistaken for a flag byte sent by a node.
    autoBalanceError_legacyNone = 998,
    autoBalanceError_notComplete = 999,
};

// Identifies which setting is meant, not its value: 2 here stands for the thermocouple type as a
// setting, while 2 in ThermocoupleType is type J.
enum ChannelGroupSetting : uint32_t
{
    chSetting_inputRange = 0,
    chSetting_filterSettlingTime = 1,
    chSetting_thermocoupleType = 2,
    chSetting_linearEquation = 3,
    chSetting_unit = 4,
    chSetting_equationType = 5,
    chSetting_hardwareOffset = 6,
    chSetting_autoBalance = 7,
    chSetting_gaugeFactor = 8,
    chSetting_antiAliasingFilter = 9,
    chSetting_legacyShuntCal = 10,
    chSetting_autoShuntCal = 11,
    chSetting_lowPassFilter = 12,
    chSetting_highPassFilter = 13,
    chSetting_tempSensorOptions = 14,
    chSetting_debounceFilter = 15,
    chSetting_pullUpResistor = 16,
    chSetting_factoryLinearEq = 17,
    chSetting_factoryUnit = 18,
    chSetting_factoryEqType = 19,
};

// Zero is a real region, so a zeroed word reads as region_usa. region_other sits at 3, in the
// middle of the list, and is no upper bound: codes run on to 11.
enum RegionCode : uint32_t
{
    region_usa = 0,
    region_europeanUnion = 1,
    region_japan = 2,
    region_other = 3,
    region_brazil = 4,
    region_china = 5,
    region_australia_newzealand = 6,
    region_singapore = 7,
    region_canada = 8,
    region_southAfrica = 9,
    region_indonesia = 10,
    region_taiwan = 11,
};

enum FatigueMode : uint32_t
{
    fatigueMode_angleStrain = 0,
    fatigueMode_distributedAngle = 1,
    fatigueMode_rawGaugeStrain = 2,
};

// Only the two ends of the 16-bit range are named here. A truth test would not separate auto from
// any other nonzero value.
enum HighPassFilter : uint32_t
{
    highPass_off = 0,
    highPass_auto = 65535,
};

// Starts at 1, so 0 is neither a ceiling nor a floor trigger.
enum EventTriggerType : uint32_t
{
    eventTrigger_ceiling = 1,
    eventTrigger_floor = 2,
};

// Zero selects overwriting, so a zeroed word gives up old data rather than stopping at the limit.
enum StorageLimitMode : uint32_t
{
    storageLimit_overwrite = 0,
    storageLimit_stop = 1,
};

// The code is the voltage in millivolts: 2500 is 2.5 V. The largest, 5120, fits the 16-bit field
// in which the extended shunt calibration sends its excitation voltage.
enum Voltage : uint32_t
{
    voltage_1500mV = 1500,
    voltage_2500mV = 2500,
    voltage_2700mV = 2700,
    voltage_2750mV = 2750,
    voltage_2800mV = 2800,
    voltage_3000mV = 3000,
    voltage_4096mV = 4096,
    voltage_5000mV = 5000,
    voltage_5120mV = 5120,
};

enum VoltageType : uint32_t
{
    voltageType_singleEnded = 0,
    voltageType_differential = 1,
};

enum SensorOutputMode : uint32_t
{
    sensorOutput_accel = 0,
    sensorOutput_tilt = 1,
};

// The code is the class number itself, so it cannot serve as an index.
enum ChannelFrequencyClass : uint32_t
{
    cfc_10 = 10,
    cfc_21 = 21,
    cfc_60 = 60,
};

// Serves as the map key in derivedBytesPerSweep. With 4 bytes per value, rms on three channels and
// mean on one take 4 * 3 + 4 * 1 = 16 bytes. These codes end at 4 while derivedChannelBytes
// accepts ids up to 5, so the two numberings must not be mixed.
enum DerivedCategory : uint32_t
{
    derivedCategory_rms = 0,
    derivedCategory_peakToPeak = 1,
    derivedCategory_velocity = 2,
    derivedCategory_crestFactor = 3,
    derivedCategory_mean = 4,
};

// A numbering of its own: millimeters per second is 1 here but 103 in CalCoef_Unit.
enum DerivedVelocityUnit : uint32_t
{
    derivedVelocity_ips = 0,
    derivedVelocity_mmps = 1,
};

enum MicroController : uint32_t
{
    microcontroller_18F452 = 31,
    microcontroller_18F4620 = 32,
    microcontroller_18F46K20 = 33,
    microcontroller_18F67K90 = 34,
};

// Radio channels 11..26; 0 while a base station's channel has not been read.
enum Frequency : uint32_t
{
    freq_unknown = 0,
    freq_11 = 11,
    freq_12 = 12,
    freq_13 = 13,
    freq_14 = 14,
    freq_15 = 15,
    freq_16 = 16,
    freq_17 = 17,
    freq_18 = 18,
    freq_19 = 19,
    freq_20 = 20,
    freq_21 = 21,
    freq_22 = 22,
    freq_23 = 23,
    freq_24 = 24,
    freq_25 = 25,
    freq_26 = 26,
};

// The prefix in each name gives the physical quantity, but the numbers are not grouped by it:
// acceleration units are 4, 5, 34 and 35, and pressure units are 19 to 25, 61 and 62. Testing for
// a quantity therefore needs a list of codes, not a range.
enum CalCoef_Unit : uint32_t
{
    unit_none = 0,
    unit_other_bits = 1,
    unit_strain_strain = 2,
    unit_strain_micro = 3,
    unit_accel_g = 4,
    unit_accel_mPerSec2 = 5,
    unit_volts_volts = 6,
    unit_volts_millivolts = 7,
    unit_volts_microvolts = 8,
    unit_temp_celsius = 9,
    unit_temp_kelvin = 10,
    unit_temp_fahrenheit = 11,
    unit_displacement_meters = 12,
    unit_displacement_millimeters = 13,
    unit_displacement_micrometers = 14,
    unit_force_lbf = 15,
    unit_force_newtons = 16,
    unit_force_kiloNewtons = 17,
    unit_mass_kilograms = 18,
    unit_pressure_bar = 19,
    unit_pressure_psi = 20,
    unit_pressure_atm = 21,
    unit_pressure_mmHg = 22,
    unit_pressure_pascal = 23,
    unit_pressure_megaPascal = 24,
    unit_pressure_kiloPascal = 25,
    unit_angDisplacement_degrees = 26,
    unit_angVelocity_degreesPerSec = 27,
    unit_angVelocity_radiansPerSec = 28,
    unit_other_percent = 29,
    unit_freq_rpm = 30,
    unit_freq_hertz = 31,
    unit_rh_percentRh = 32,
    unit_other_mVperV = 33,
    unit_accel_milliG = 34,
    unit_accel_ftPerSec2 = 35,
    unit_other_percentLife = 36,
    unit_other_count = 37,
    unit_displacement_feet = 38,
    unit_displacement_inches = 39,
    unit_displacement_yards = 40,
    unit_displacement_miles = 41,
    unit_displacement_nautMiles = 42,
    unit_displacement_thouInch = 43,
    unit_displacement_hundInch = 44,
    unit_displacement_kilometers = 45,
    unit_displacement_centimeters = 46,
    unit_irradiance_wattsPerSqMeter = 47,
    unit_par_microEinstein = 48,
    unit_mass_pound = 49,
    unit_power_watt = 50,
    unit_power_milliwatt = 51,
    unit_power_horsepower = 52,
    unit_reactivePower_var = 53,
    unit_energy_wattHour = 54,
    unit_energy_kiloWattHour = 55,
    unit_reactiveEnergy_VARh = 56,
    unit_reactiveEnergy_kVARh = 57,
    unit_current_ampere = 58,
    unit_current_milliampere = 59,
    unit_current_microampere = 60,
    unit_pressure_millibar = 61,
    unit_pressure_inHg = 62,
    unit_rssi_dBm = 63,
    unit_freq_kiloHertz = 64,
    unit_angDisplacement_radians = 65,
    unit_velocity_metersPerSec = 66,
    unit_velocity_kilometersPerSec = 67,
    unit_velocity_kilometersPerHr = 68,
    unit_velocity_milesPerHr = 69,
    unit_velocity_knots = 70,
    unit_volume_cubicMeter = 71,
    unit_volume_cubicFt = 72,
    unit_volume_liters = 73,
    unit_volume_gallon = 74,
    unit_flowRate_cubicMetersPerSec = 75,
    unit_flowRate_cubicFtPerSec = 76,
    unit_torque_newtonMeter = 77,
    unit_torque_footPounds = 78,
    unit_torque_inchPounds = 79,
    unit_time_secs = 80,
    unit_time_nanosecs = 81,
    unit_time_microsecs = 82,
    unit_time_millisecs = 83,
    unit_time_minutes = 84,
    unit_time_hours = 85,
    unit_time_days = 86,
    unit_time_weeks = 87,
    unit_other_value = 88,
    unit_magneticFlux_gauss = 89,
    unit_other_gSec = 90,
    unit_other_secsPerSec = 91,
    unit_rssi_dBHz = 92,
    unit_density_kgPerMeter3 = 93,
    // Distinct from unit_none (0): two different codes, so a check for one does not cover the
    // other.
    unit_other_unitless = 94,
    unit_velocity_inchesPerSec = 95,
    unit_force_kgf = 96,
    // The raw voltage units have codes of their own, 97 to 99, apart from the plain volt units 6
    // to 8. Code that looks for voltages has to name both groups.
    unit_rawVoltage_volts = 97,
    unit_rawVoltage_millivolts = 98,
    unit_rawVoltage_microvolts = 99,
    unit_resistance_ohm = 100,
    unit_resistance_milliohm = 101,
    unit_resistance_kiloohm = 102,
    unit_velocity_mmPerSec = 103,
    unit_mass_grams = 104,
    // Ton and tonne are separate units with separate codes, although the names differ by only two
    // letters.
    unit_mass_ton = 105,
    unit_mass_tonne = 106,
};

// Named by nominal cut-off; the code is that cut-off in hertz (12.66 Hz and 2.6 Hz round down).
enum Filter : uint32_t
{
    filter_2_6hz = 2,
    filter_12_66hz = 12,
    filter_26hz = 26,
    filter_31hz = 31,
    filter_50hz = 50,
    filter_52hz = 52,
    filter_62hz = 62,
    filter_100hz = 100,
    filter_104hz = 104,
    filter_125hz = 125,
    filter_128hz = 128,
    filter_147hz = 147,
    filter_200hz = 200,
    filter_209hz = 209,
    filter_250hz = 250,
    filter_256hz = 256,
    filter_294hz = 294,
    filter_418hz = 418,
    filter_500hz = 500,
    filter_512hz = 512,
    filter_552hz = 552,
    filter_800hz = 800,
    filter_1000hz = 1000,
    filter_1024hz = 1024,
    filter_1104hz = 1104,
    filter_2000hz = 2000,
    filter_2048hz = 2048,
    filter_2208hz = 2208,
    filter_4000hz = 4000,
    filter_4096hz = 4096,
    filter_4416hz = 4416,
    filter_5000hz = 5000,
    filter_5222hz = 5222,
    filter_10000hz = 10000,
    filter_20000hz = 20000,
    // Above 32767, so a filter code needs an unsigned 16-bit word; in a signed one this would read
    // as -32536.
    filter_33000hz = 33000,
};

// Library-wide numbers, not what a node stores: InputRangeHelper turns them into the EEPROM code
// for a given model and channel type. They follow no order of size, so comparing two codes says
// nothing about which range is wider.
enum InputRange : uint32_t
{
    // Zero is a real range, which is why a missing one is marked by range_invalid instead.
    range_14_545mV = 0,
    range_10_236mV = 1,
    range_7_608mV = 2,
    range_4_046mV = 3,
    range_2_008mV = 4,
    range_1_511mV = 5,
    range_1_001mV = 6,
    range_0_812mV = 7,
    range_75mV = 8,
    range_37_5mV = 9,
    range_18_75mV = 10,
    range_9_38mV = 11,
    range_4_69mV = 12,
    range_2_34mV = 13,
    range_1_17mV = 14,
    range_0_586mV = 15,
    range_70mV = 16,
    range_35mV = 17,
    range_17_5mV = 18,
    range_8_75mV = 19,
    range_4_38mV = 20,
    range_2_19mV = 21,
    range_1_09mV = 22,
    range_0_547mV = 23,
    range_44mV = 24,
    range_30mV = 25,
    range_20mV = 26,
    range_15mV = 27,
    range_10mV = 28,
    range_5mV = 29,
    range_3mV = 30,
    range_2mV = 31,
    range_6mV = 32,
    range_1mV = 33,
    range_50mV = 34,
    range_2_5mV = 35,
    range_0_6mV = 36,
    range_0_35mV = 37,
    range_0_1mV = 38,
    range_156mV = 39,
    range_78_1mV = 40,
    range_39mV = 41,
    range_19_5mV = 42,
    range_9_76mV = 43,
    range_4_88mV = 44,
    range_2_44mV = 45,
    range_1_22mV = 46,
    range_10_24V = 47,
    range_5_12V = 48,
    range_2_56V = 49,
    // Names with "0to" are ranges that start at zero and have codes of their own: 10.24 V is 47,
    // while 0 to 10.24 V is 50.
    range_0to10_24V = 50,
    range_0to5_12V = 51,
    range_1_147V = 52,
    range_585mV = 53,
    range_292_5mV = 54,
    range_146_25mV = 55,
    range_73_13mV = 56,
    range_36_56mV = 57,
    range_18_23mV = 58,
    range_9_14mV = 59,
    range_5_74V = 60,
    range_2_93V = 61,
    range_1_46V = 62,
    range_731_3mV = 63,
    range_365_6mV = 64,
    range_182_8mV = 65,
    range_91_4mV = 66,
    range_45_7mV = 67,
    range_62_5mV = 68,
    range_31_25mV = 69,
    range_15_63mV = 70,
    range_7_81mV = 71,
    range_3_91mV = 72,
    range_1_95mV = 73,
    range_0_976mV = 74,
    range_0_488mV = 75,
    // Codes 76 to 81 are acceleration ranges in g, lying between voltage ranges, so not every code
    // stands for a voltage.
    range_2G = 76,
    range_4G = 77,
    range_8G = 78,
    range_10G = 79,
    range_20G = 80,
    range_40G = 81,
    range_2_5V = 82,
    range_1_25V = 83,
    range_625mV = 84,
    range_312_5mV = 85,
    range_156_25mV = 86,
    range_78_125mV = 87,
    range_39_063mV = 88,
    range_19_532mV = 89,
    range_0to2_5V = 90,
    range_0to1_25V = 91,
    range_0to625mV = 92,
    range_0to312_5mV = 93,
    range_0to156_25mV = 94,
    range_0to78_125mV = 95,
    range_0to39_063mV = 96,
    range_0to19_532mV = 97,
    range_9_766mV = 98,
    // Codes 99 to 106 each cover a voltage range and a resistance range at once. The halves also
    // exist singly: 99 joins 1.35 V (124) with 0 to 1000000 ohm (125), and 106 joins 19.5313 mV
    // (134) with 0 to 78.74 ohm (132).
    range_1_35V_or_0to1000000ohm = 99,
    range_1_25V_or_0to10000ohm = 100,
    range_625mV_or_0to3333_3ohm = 101,
    range_312_5mV_or_0to1428_6ohm = 102,
    range_156_25mV_or_0to666_67ohm = 103,
    range_78_125mV_or_0to322_58ohm = 104,
    range_39_0625mV_or_0to158_73ohm = 105,
    range_19_5313mV_or_0to78_74ohm = 106,
    range_750mV = 107,
    range_375mV = 108,
    range_187_5mV = 109,
    range_93_75mV = 110,
    range_46_875mV = 111,
    range_23_438mV = 112,
    range_11_719mV = 113,
    range_5_859mV = 114,
    range_0to1_5V = 115,
    range_0to750mV = 116,
    range_0to375mV = 117,
    range_0to187_5mV = 118,
    range_0to93_75mV = 119,
    range_0to46_875mV = 120,
    range_0to23_438mV = 121,
    range_0to11_719mV = 122,
    range_1_5V = 123,
    range_1_35V = 124,
    range_0to1000000ohm = 125,
    range_0to10000ohm = 126,
    range_0to3333_3ohm = 127,
    range_0to1428_6ohm = 128,
    range_0to666_67ohm = 129,
    range_0to322_58ohm = 130,
    range_0to158_73ohm = 131,
    range_0to78_74ohm = 132,
    // Not a duplicate of range_39_063mV (88): the rounding in the name differs and so does the
    // code. The same holds for 19.5313 mV (134) and 19.532 mV (89).
    range_39_0625mV = 133,
    range_19_5313mV = 134,
    range_125mV = 135,
    range_invalid = 65535,
};

// The one-byte sample-rate codes of EEPROM settings and data packets (SampleRate::fromWirelessSampleRate).
enum WirelessSampleRate : uint32_t
{
    // The codes do not rise with the rate throughout: 60 is 104170 Hz, 62 is 1 kHz and 113 is 1
    // Hz. Convert to a SampleRate before comparing two rates.
    sampleRate_300Hz = 46,
    sampleRate_800Hz = 47,
    sampleRate_1600Hz = 48,
    sampleRate_3200Hz = 49,
    sampleRate_12500Hz = 55,
    sampleRate_25000Hz = 56,
    sampleRate_62500Hz = 57,
    sampleRate_78125Hz = 58,
    sampleRate_104170Hz = 60,
    sampleRate_1kHz = 62,
    sampleRate_2kHz = 63,
    sampleRate_3kHz = 64,
    sampleRate_4kHz = 65,
    sampleRate_5kHz = 66,
    sampleRate_6kHz = 67,
    sampleRate_7kHz = 68,
    sampleRate_8kHz = 69,
    sampleRate_9kHz = 70,
    sampleRate_10kHz = 71,
    sampleRate_20kHz = 72,
    sampleRate_30kHz = 73,
    sampleRate_40kHz = 74,
    sampleRate_50kHz = 75,
    sampleRate_60kHz = 76,
    sampleRate_70kHz = 77,
    sampleRate_80kHz = 78,
    sampleRate_90kHz = 79,
    sampleRate_100kHz = 80,
    sampleRate_887Hz = 98,
    // From here to code 113 each step halves the rate, so the rate is 2 to the power (113 - code):
    // code 107 gives 2^6 = 64 Hz.
    sampleRate_8192Hz = 100,
    sampleRate_4096Hz = 101,
    sampleRate_2048Hz = 102,
    sampleRate_1024Hz = 103,
    sampleRate_512Hz = 104,
    sampleRate_256Hz = 105,
    sampleRate_128Hz = 106,
    sampleRate_64Hz = 107,
    sampleRate_32Hz = 108,
    sampleRate_16Hz = 109,
    sampleRate_8Hz = 110,
    sampleRate_4Hz = 111,
    sampleRate_2Hz = 112,
    sampleRate_1Hz = 113,
    // From here on the name gives the time between samples rather than a frequency, so a larger
    // number in the name means slower sampling.
    sampleRate_2Sec = 114,
    sampleRate_5Sec = 115,
    sampleRate_10Sec = 116,
    sampleRate_30Sec = 117,
    sampleRate_1Min = 118,
    sampleRate_2Min = 119,
    sampleRate_5Min = 120,
    sampleRate_10Min = 121,
    sampleRate_30Min = 122,
    sampleRate_60Min = 123,
    // Codes 124 to 126 have no name, so the list does not run on unbroken from 60 minutes.
    sampleRate_24Hours = 127,
};

// How a channel value is stored in data packets and logged data (codes 1 to 15).
struct DataTypeInfo
{
    uint8_t bytes;       // bytes per value
    ValueType valueType; // type of the data point
    bool calibrated;     // the value is in engineering units
};

// Any code outside 1..15 reads as an unsigned 16-bit word.
DataTypeInfo dataTypeInfo(uint32_t dataType);
// The size cannot reveal an unknown code: one outside 1..15 counts as a 16-bit word and so gives
// 2, like a valid type of that width.
uint8_t dataTypeSize(uint32_t dataType);
ValueType dataTypeToValueType(uint32_t dataType);
// Bytes of one sample a node sends in this format: 4, 3 or 2.
uint8_t bytesPerSample(DataFormat format);

// Milliseconds for codes 1..12 (code 6, named 48 ms, is 50); 0 for any other code.
uint16_t settlingTimeMilliseconds(uint32_t settlingTime);

// Armed-datalogging rate codes 0..7 are the sample rates 4096 Hz .. 32 Hz (101..108); others pass unchanged.
WirelessSampleRate dataloggingRateToSampleRate(uint16_t rate);
// The way back: 4096 Hz (101) becomes 0 and 32 Hz (108) becomes 7, an offset of 101.
uint16_t sampleRateToDataloggingRate(WirelessSampleRate rate);

// Older firmware stores transmit power as one of four words; others pass unchanged.
TransmitPower legacyToTransmitPower(uint16_t legacyPower);
// vexa::Error for a power that has no legacy word.
uint16_t transmitPowerToLegacy(TransmitPower power);

// Bytes of one derived value: 4 for ids 0..5; vexa::Error_NotSupported for others.
uint8_t derivedChannelBytes(uint8_t derivedChannelId);
// 4 for every category; vexa::Error_NotSupported for an unknown code.
uint8_t derivedCategoryBytes(DerivedCategory category);
// Bytes one sweep of derived data takes for the given channels of each category.
uint32_t derivedBytesPerSweep(const std::map<DerivedCategory, ChannelMask>& channels);

} // namespace vexa::WirelessTypes
