// The enumerations of a wireless node's channels and their signal
// conditioning: channel kinds, channel-group settings, settling times,
// filters, voltages and the sensor's output mode.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/wireless/WirelessTypes.h"

namespace Quennix
{
namespace
{

using namespace vexa::WirelessTypes;

// Names without labels. "temperature" and "diffTemperature" are separate kinds, as are
// "singleEnded" and "fullDifferential", so a test for one does not cover the other.
constexpr EnumerationRow channelTypes[] = {
    {chType_none, "none"},
    {chType_fullDifferential, "fullDifferential"},
    {chType_singleEnded, "singleEnded"},
    {chType_battery, "battery"},
    {chType_temperature, "temperature"},
    {chType_rh, "rh"},
    {chType_acceleration, "acceleration"},
    {chType_displacement, "displacement"},
    {chType_voltage, "voltage"},
    {chType_diffTemperature, "diffTemperature"},
    {chType_digital, "digital"},
    {chType_tilt, "tilt"},
};

// The three factory rows at the end parallel linearEquation, unit and equationType but are
// settings in their own right. The same holds for legacyShuntCal and autoShuntCal, which have
// separate values.
constexpr EnumerationRow channelGroupSettings[] = {
    {chSetting_inputRange, "inputRange"},
    {chSetting_filterSettlingTime, "filterSettlingTime"},
    {chSetting_thermocoupleType, "thermocoupleType"},
    {chSetting_linearEquation, "linearEquation"},
    {chSetting_unit, "unit"},
    {chSetting_equationType, "equationType"},
    {chSetting_hardwareOffset, "hardwareOffset"},
    {chSetting_autoBalance, "autoBalance"},
    {chSetting_gaugeFactor, "gaugeFactor"},
    {chSetting_antiAliasingFilter, "antiAliasingFilter"},
    {chSetting_legacyShuntCal, "legacyShuntCal"},
    {chSetting_autoShuntCal, "autoShuntCal"},
    {chSetting_lowPassFilter, "lowPassFilter"},
    {chSetting_highPassFilter, "highPassFilter"},
    {chSetting_tempSensorOptions, "tempSensorOptions"},
    {chSetting_debounceFilter, "debounceFilter"},
    {chSetting_pullUpResistor, "pullUpResistor"},
    {chSetting_factoryLinearEq, "factoryLinearEq"},
    {chSetting_factoryUnit, "factoryUnit"},
    {chSetting_factoryEqType, "factoryEqType"},
};

// The rejection in dB is part of the name where the time alone would not be unique: there are two
// rows of 120 ms, told apart by 80db and 65db.
constexpr EnumerationRow settlingTimes[] = {
    {settling_4ms, "4ms"},
    {settling_8ms, "8ms"},
    {settling_16ms, "16ms"},
    {settling_32ms, "32ms"},
    {settling_40ms, "40ms"},
    {settling_48ms, "48ms"},
    {settling_60ms, "60ms"},
    {settling_101ms_90db, "101ms_90db"},
    {settling_120ms_80db, "120ms_80db"},
    {settling_120ms_65db, "120ms_65db"},
    {settling_160ms_69db, "160ms_69db"},
    {settling_200ms, "200ms"},
};

// Unlike the settling times, these names keep the prefix of their constants. An underscore between
// digits stands for the decimal point, so filter_2_6hz is 2.6 Hz, while filter_26hz is 26 Hz.
// Labels from 1,000 Hz up contain a thousands comma and are for display, not for reading a number
// back.
constexpr EnumerationRow filters[] = {
    {filter_2_6hz, "filter_2_6hz", "2.6 Hz (120db 50/60 Hz rejection)"},
    {filter_12_66hz, "filter_12_66hz", "12.66 Hz (92db 50/60 Hz rejection)"},
    {filter_26hz, "filter_26hz", "26 Hz"},
    {filter_31hz, "filter_31hz", "31 Hz"},
    {filter_50hz, "filter_50hz", "50 Hz"},
    {filter_52hz, "filter_52hz", "52 Hz"},
    {filter_62hz, "filter_62hz", "62 Hz"},
    {filter_100hz, "filter_100hz", "100 Hz"},
    {filter_104hz, "filter_104hz", "104 Hz"},
    {filter_125hz, "filter_125hz", "125 Hz"},
    {filter_128hz, "filter_128hz", "128 Hz"},
    {filter_147hz, "filter_147hz", "147 Hz"},
    {filter_200hz, "filter_200hz", "200 Hz"},
    {filter_209hz, "filter_209hz", "209 Hz"},
    {filter_250hz, "filter_250hz", "250 Hz"},
    {filter_256hz, "filter_256hz", "256 Hz"},
    {filter_294hz, "filter_294hz", "294 Hz"},
    {filter_418hz, "filter_418hz", "418 Hz"},
    {filter_500hz, "filter_500hz", "500 Hz"},
    {filter_512hz, "filter_512hz", "512 Hz"},
    {filter_552hz, "filter_552hz", "552 Hz"},
    {filter_800hz, "filter_800hz", "800 Hz"},
    {filter_1000hz, "filter_1000hz", "1,000 Hz"},
    {filter_1024hz, "filter_1024hz", "1,024 Hz"},
    {filter_1104hz, "filter_1104hz", "1,104 Hz"},
    {filter_2000hz, "filter_2000hz", "2,000 Hz"},
    {filter_2048hz, "filter_2048hz", "2,048 Hz"},
    {filter_2208hz, "filter_2208hz", "2,208 Hz"},
    {filter_4000hz, "filter_4000hz", "4,000 Hz"},
    {filter_4096hz, "filter_4096hz", "4,096 Hz"},
    {filter_4416hz, "filter_4416hz", "4,416 Hz"},
    {filter_5000hz, "filter_5000hz", "5,000 Hz"},
    {filter_5222hz, "filter_5222hz", "5,222 Hz"},
    {filter_10000hz, "filter_10000hz", "10,000 Hz"},
    {filter_20000hz, "filter_20000hz", "20,000 Hz"},
    {filter_33000hz, "filter_33000hz", "33,000 Hz"},
};

// Name and label use different words: "auto" is shown as "Enabled" and "off" as "Disabled". Look
// values up by name.
constexpr EnumerationRow highPassFilters[] = {
    {highPass_off, "off", "Disabled"},
    {highPass_auto, "auto", "Enabled"},
};

// The names keep the cfc_ prefix, as the filter names keep theirs.
constexpr EnumerationRow channelFrequencyClasses[] = {
    {cfc_10, "cfc_10", "CFC-10"},
    {cfc_21, "cfc_21", "CFC-21"},
    {cfc_60, "cfc_60", "CFC-60"},
};

// 2.75 V has no label: the page never offers it.
constexpr EnumerationRow voltages[] = {
    {voltage_1500mV, "voltage_1500mV", "1.5 V"},   {voltage_2500mV, "voltage_2500mV", "2.5 V"},
    {voltage_2700mV, "voltage_2700mV", "2.7 V"},   {voltage_2750mV, "voltage_2750mV"},
    {voltage_2800mV, "voltage_2800mV", "2.8 V"},   {voltage_3000mV, "voltage_3000mV", "3.0 V"},
    {voltage_4096mV, "voltage_4096mV", "4.096 V"}, {voltage_5000mV, "voltage_5000mV", "5.0 V"},
    {voltage_5120mV, "voltage_5120mV", "5.12 V"},
};

// The name here is "differential", whereas the matching channel type is "fullDifferential"; the
// two tables do not share names.
constexpr EnumerationRow voltageTypes[] = {
    {voltageType_singleEnded, "singleEnded", "Single-ended"},
    {voltageType_differential, "differential", "Differential"},
};

// The short name "accel" is shown in full as "Acceleration".
constexpr EnumerationRow sensorOutputModes[] = {
    {sensorOutput_accel, "accel", "Acceleration"},
    {sensorOutput_tilt, "tilt", "Tilt"},
};

} // namespace

// Stores nine tables under WirelessTypes, each by one call that takes the rows with whatever names
// and labels they have. A new row in a table needs no change here; a new table needs its own call.
void writeWirelessChannelEnumerations(ConstantsDocument& document)
{
    document.setEnumeration({"WirelessTypes", "ChannelType"}, channelTypes);
    document.setEnumeration({"WirelessTypes", "ChannelGroupSetting"}, channelGroupSettings);
    document.setEnumeration({"WirelessTypes", "SettlingTime"}, settlingTimes);
    // The keys are singular, "Filter" for the array filters, and the spelling of the key is what
    // the page sees.
    document.setEnumeration({"WirelessTypes", "Filter"}, filters);
    document.setEnumeration({"WirelessTypes", "HighPassFilter"}, highPassFilters);
    document.setEnumeration({"WirelessTypes", "ChannelFrequencyClass"}, channelFrequencyClasses);
    // Names give millivolts and labels give volts: voltage_4096mV is shown as "4.096 V", and
    // voltage_5120mV as "5.12 V".
    document.setEnumeration({"WirelessTypes", "Voltage"}, voltages);
    document.setEnumeration({"WirelessTypes", "VoltageType"}, voltageTypes);
    document.setEnumeration({"WirelessTypes", "SensorOutputMode"}, sensorOutputModes);
}

} // namespace Quennix
