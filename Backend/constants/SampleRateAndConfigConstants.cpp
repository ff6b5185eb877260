// Device-library entries of VEXA that follow the inertial section: the kinds
// of sample rate, the configuration options a configuration check names in its
// issues, and the sensor delay that keeps a sensor always on.
#include "Backend/constants/ConstantsSections.h"

#include "vexa/core/ConfigIssue.h"
#include "vexa/wireless/SampleRate.h"

#include <cstdint>
#include <limits>

namespace Quennix
{
namespace
{

using vexa::ConfigIssue;
using vexa::SampleRate;

// These rows hold a number and a name but no label. The name is the library's constant without its
// rateType_ prefix, so rateType_hertz appears as "hertz". The number is taken from the constant
// itself, so a change of value in the library reaches the document with the next build, while a
// renamed constant stops the build here.
constexpr EnumerationRow rateTypes[] = {
    {SampleRate::rateType_seconds, "seconds"},
    {SampleRate::rateType_hertz, "hertz"},
    {SampleRate::rateType_event, "event"},
    {SampleRate::rateType_decimation, "decimation"},
};

// FATIGUE_MODE (20) is left out: no configuration form has a field for it.
constexpr EnumerationRow configOptions[] = {
    {ConfigIssue::SAMPLING_MODE, "SAMPLING_MODE"},
    {ConfigIssue::ACTIVE_CHANNELS, "ACTIVE_CHANNELS"},
    {ConfigIssue::SAMPLE_RATE, "SAMPLE_RATE"},
    {ConfigIssue::SWEEPS, "SWEEPS"},
    {ConfigIssue::UNLIMITED_DURATION, "UNLIMITED_DURATION"},
    {ConfigIssue::DATA_FORMAT, "DATA_FORMAT"},
    {ConfigIssue::DATA_COLLECTION_METHOD, "DATA_COLLECTION_METHOD"},
    {ConfigIssue::TIME_BETWEEN_BURSTS, "TIME_BETWEEN_BURSTS"},
    {ConfigIssue::THERMOCOUPLE_TYPE, "THERMOCOUPLE_TYPE"},
    {ConfigIssue::FILTER_SETTLING_TIME, "FILTER_SETTLING_TIME"},
    {ConfigIssue::BUTTON, "BUTTON"},
    {ConfigIssue::ANALOG_PAIR, "ANALOG_PAIR"},
    {ConfigIssue::INPUT_RANGE, "INPUT_RANGE"},
    {ConfigIssue::INACTIVITY_TIMEOUT, "INACTIVITY_TIMEOUT"},
    {ConfigIssue::CHECK_RADIO_INTERVAL, "CHECK_RADIO_INTERVAL"},
    {ConfigIssue::LOST_BEACON_TIMEOUT, "LOST_BEACON_TIMEOUT"},
    {ConfigIssue::DEFAULT_MODE, "DEFAULT_MODE"},
    {ConfigIssue::TRANSMIT_POWER, "TRANSMIT_POWER"},
    {ConfigIssue::LINEAR_EQUATION, "LINEAR_EQUATION"},
    {ConfigIssue::FATIGUE, "FATIGUE"},
    {ConfigIssue::FATIGUE_ANGLE_ID, "FATIGUE_ANGLE_ID"},
    {ConfigIssue::FATIGUE_SN_CURVE, "FATIGUE_SN_CURVE"},
    {ConfigIssue::FATIGUE_DIST_NUM_ANGLES, "FATIGUE_DIST_NUM_ANGLES"},
    {ConfigIssue::FATIGUE_DIST_ANGLE, "FATIGUE_DIST_ANGLE"},
    {ConfigIssue::HISTOGRAM, "HISTOGRAM"},
    {ConfigIssue::HISTOGRAM_TX_RATE, "HISTOGRAM_TX_RATE"},
    {ConfigIssue::HARDWARE_OFFSET, "HARDWARE_OFFSET"},
    {ConfigIssue::ACTIVITY_SENSE, "ACTIVITY_SENSE"},
    {ConfigIssue::GAUGE_FACTOR, "GAUGE_FACTOR"},
    {ConfigIssue::EVENT_TRIGGER, "EVENT_TRIGGER"},
    {ConfigIssue::EVENT_TRIGGER_DURATION, "EVENT_TRIGGER_DURATION"},
    {ConfigIssue::EVENT_TRIGGER_MASK, "EVENT_TRIGGER_MASK"},
    {ConfigIssue::DIAGNOSTIC_INTERVAL, "DIAGNOSTIC_INTERVAL"},
    {ConfigIssue::ANTI_ALIASING_FILTER, "ANTI_ALIASING_FILTER"},
    {ConfigIssue::STORAGE_LIMIT_MODE, "STORAGE_LIMIT_MODE"},
    {ConfigIssue::SENSOR_DELAY, "SENSOR_DELAY"},
    {ConfigIssue::LOW_PASS_FILTER, "LOW_PASS_FILTER"},
    {ConfigIssue::DATA_MODE, "DATA_MODE"},
    {ConfigIssue::DERIVED_DATA_RATE, "DERIVED_DATA_RATE"},
    {ConfigIssue::DERIVED_MASK_RMS, "DERIVED_MASK_RMS"},
    {ConfigIssue::DERIVED_MASK_P2P, "DERIVED_MASK_P2P"},
    {ConfigIssue::DERIVED_MASK_IPS, "DERIVED_MASK_IPS"},
    {ConfigIssue::DERIVED_MASK_CREST_FACTOR, "DERIVED_MASK_CREST_FACTOR"},
    {ConfigIssue::HIGH_PASS_FILTER, "HIGH_PASS_FILTER"},
    {ConfigIssue::DERIVED_MASK, "DERIVED_MASK"},
    {ConfigIssue::COMM_PROTOCOL, "COMM_PROTOCOL"},
    {ConfigIssue::DERIVED_MASK_MEAN, "DERIVED_MASK_MEAN"},
    {ConfigIssue::GAUGE_RESISTANCE, "GAUGE_RESISTANCE"},
    {ConfigIssue::NUM_ACTIVE_GAUGES, "NUM_ACTIVE_GAUGES"},
    {ConfigIssue::TEMP_SENSOR_OPTS, "TEMP_SENSOR_OPTS"},
    {ConfigIssue::DEBOUNCE_FILTER, "DEBOUNCE_FILTER"},
    {ConfigIssue::PULLUP_RESISTOR, "PULLUP_RESISTOR"},
    {ConfigIssue::EXCITATION_VOLTAGE, "EXCITATION_VOLTAGE"},
    {ConfigIssue::DERIVED_UNIT, "DERIVED_UNIT"},
    {ConfigIssue::SENSOR_OUTPUT_MODE, "SENSOR_OUTPUT_MODE"},
    {ConfigIssue::LOW_BATTERY_THRESHOLD, "LOW_BATTERY_THRESHOLD"},
    {ConfigIssue::CFC_FILTER_CONFIG, "CFC_FILTER_CONFIG"},
};

// A node's sensor delay, in microseconds, that keeps its sensor powered.
constexpr std::uint32_t sensorDelayAlwaysOn = std::numeric_limits<std::uint32_t>::max();

} // namespace

// Adds three entries under VEXA: two enumerations and one plain number. Both enumerations go
// through namesOf only, and nothing is written to VEXA_LABELS, so a label added to one of their
// rows would not reach the document without a further line here.
void writeSampleRateAndConfigConstants(ConstantsDocument& document)
{
    // The empty parent goes in before its member. With the two lines swapped, set() would be given
    // an empty object for a path that already holds RateType.
    document.set({"VEXA", "SampleRate"}, boost::json::object());
    document.set({"VEXA", "SampleRate", "RateType"}, twoWayObject(namesOf(rateTypes)));
    document.set({"VEXA", "ConfigIssue"}, boost::json::object());
    // Each name repeats the spelling of its constant, but as a separate string that the compiler
    // does not compare. A slip in one of them builds without complaint and shows up only as a name
    // the page cannot find.
    document.set({"VEXA", "ConfigIssue", "ConfigOption"}, twoWayObject(namesOf(configOptions)));
    // A single number rather than a table, so it sits directly under VEXA. Its value is 2^32 - 1,
    // or 4294967295, which does not fit a signed 32-bit integer. Keep the type unsigned: as an
    // int32_t the same bits would read as -1, and a comparison with a node's delay would fail.
    document.set({"VEXA", "SENSOR_DELAY_ALWAYS_ON"}, sensorDelayAlwaysOn);
}

} // namespace Quennix
