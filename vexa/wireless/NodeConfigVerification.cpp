// Verification of a node configuration in two passes: each set option on its own against the model, then,
// when that found nothing, the combinations with the node's current values for what is not set. A
// combination block runs only when one of its options is set, so a configuration is not blamed for the
// node's existing state.
#include "vexa/core/Utils.h"
#include "vexa/wireless/NodeConfigCurrent.h"
#include "vexa/wireless/SampleRate.h"
#include "vexa/wireless/WirelessNodeConfig.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vexa
{

namespace
{

using Id = ConfigIssue::ConfigOption;
using namespace WirelessTypes;

// Picks the option that a bad channel mask is reported under. RMS has no case of its own: it takes
// the default, as would a category added later without a case here.
ConfigIssue::ConfigOption derivedMaskIssue(DerivedCategory category)
{
    switch (category)
    {
    case derivedCategory_peakToPeak:
        return ConfigIssue::DERIVED_MASK_P2P;
    case derivedCategory_velocity:
        return ConfigIssue::DERIVED_MASK_IPS;
    case derivedCategory_crestFactor:
        return ConfigIssue::DERIVED_MASK_CREST_FACTOR;
    case derivedCategory_mean:
        return ConfigIssue::DERIVED_MASK_MEAN;
    default:
        return ConfigIssue::DERIVED_MASK_RMS;
    }
}

template <typename List, typename T> bool holds(const List& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool groupHas(const ChannelGroup& group, ChannelGroupSetting setting)
{
    return holds(group.settings(), setting);
}

// An angle in degrees within 0 .. 360.
float degrees360(float angle)
{
    // Should the modulus come back negative, one turn is added: -30 becomes 330 and can be
    // compared with other bounds.
    float reduced = Utils::floatModulus(angle, 360.0f);
    if (reduced < 0.0f)
        reduced += 360.0f;
    return reduced;
}

} // namespace

// Carries one verification. First-pass methods look at the options that are set, reading the node
// only where a rule needs it; second-pass methods ask current, which mixes configured and stored
// values. A failed rule adds to the shared issue list and the pass goes on, so the caller sees the
// findings of a pass together.
class NodeConfigVerifier
{
public:
    // Stores references, so the object must not outlive the call that made it. current is built
    // from the parameters and not from the members, so it does not depend on their order.
    NodeConfigVerifier(const WirelessNodeConfig& config, const NodeFeatures& features, NodeEepromHelper& eeprom,
                       ConfigIssues& issues)
        : c(config), f(features), m_eeprom(eeprom), current(config, features, eeprom), m_issues(issues)
    {
    }

    void firstPass();
    void secondPass();

private:
    void add(Id id, const std::string& text) { m_issues.emplace_back(id, text); }
    void add(Id id, const std::string& text, const ChannelMask& mask) { m_issues.emplace_back(id, text, mask); }
    // A conflict between options gives one issue per option involved, with the same text, so one
    // failed rule can add several entries.
    void addEach(std::initializer_list<Id> ids, const std::string& text)
    {
        for (Id id : ids)
            add(id, text);
    }
    // Per-mask options whose only check is that the model has the setting for the mask.
    template <typename Map> void groupSetting(const Map& entries, ChannelGroupSetting setting, Id id, const char* text)
    {
        for (const auto& entry : entries)
            if (!f.supportsChannelSetting(setting, entry.first))
                add(id, text, entry.first);
    }

    void transmitPower();
    void fatigue();
    bool dataMode();
    void derived();
    void inputRanges();

    void dataModeAgainstChannels();
    void derivedRateAgainstRawRate();
    void eventTriggersAgainstMode();
    void sweeps();
    void filterSettlingTime();
    void lowPassFilter();
    void eventDuration();
    void flashBandwidth();

    // True also when a configured mask has no channels: the map then still has an entry for the
    // category.
    bool anyDerivedMaskSet() const { return !c.m_derivedChannelMask.empty(); }

    const WirelessNodeConfig& c;
    const NodeFeatures& f;
    NodeEepromHelper& m_eeprom;
    NodeConfigCurrent current;
    ConfigIssues& m_issues;
};

// Empties the caller's list first, so issues of an earlier run are lost, and returns true exactly
// when nothing was added. The second pass feeds the configured values into limit calculations for
// the model, so it runs only on values that were accepted one by one. Errors of EEPROM reads are
// not caught here.
bool WirelessNodeConfig::verify(const NodeFeatures& features, NodeEepromHelper& eeprom, ConfigIssues& issues) const
{
    issues.clear();
    NodeConfigVerifier verifier(*this, features, eeprom, issues);
    verifier.firstPass();
    if (issues.empty())
        verifier.secondPass();
    return issues.empty();
}

// The checks do not stop at the first failure, so one run can report several options. Within an
// option the else-if chains ask for support first and look at the value only when there is
// support, so a limit is not applied to a feature the model lacks.
void NodeConfigVerifier::firstPass()
{
    if (c.m_commProtocol && !f.supportsCommProtocol(*c.m_commProtocol))
        add(ConfigIssue::COMM_PROTOCOL, "The Communication Protocol is not supported by this Node.");
    if (c.m_defaultMode && !f.supportsDefaultMode(*c.m_defaultMode))
        add(ConfigIssue::DEFAULT_MODE, "The Default Mode is not supported by this Node.");
    if (c.m_inactivityTimeout && *c.m_inactivityTimeout < f.minInactivityTimeout())
        add(ConfigIssue::INACTIVITY_TIMEOUT, "The Inactivity Timeout is out of range.");
    if (c.m_checkRadioInterval &&
        (*c.m_checkRadioInterval < f.minCheckRadioInterval() || *c.m_checkRadioInterval > f.maxCheckRadioInterval()))
        add(ConfigIssue::CHECK_RADIO_INTERVAL, "The Check Radio Interval is out of range.");
    if (c.m_samplingMode && !f.supportsSamplingMode(*c.m_samplingMode))
        add(ConfigIssue::SAMPLING_MODE, "The Sampling Mode is not supported by this Node.");
    // Walks up to the highest enabled channel and adds one issue per unsupported channel, so a
    // mask with two bad channels gives two issues.
    if (c.m_activeChannels)
        for (uint8_t channel = 1; channel <= c.m_activeChannels->lastChEnabled(); ++channel)
            if (c.m_activeChannels->enabled(channel) && !f.supportsChannel(channel))
                add(ConfigIssue::ACTIVE_CHANNELS,
                    "Channel " + std::to_string(channel) + " is not supported by this Node.");
    if (c.m_numSweeps)
    {
        // A count that normalizing would change is refused, not rounded: the caller has to
        // normalize it first. The same rule serves the time between bursts, the event durations
        // and the sensor delay.
        if (!f.supportsLimitedDuration())
            add(ConfigIssue::SWEEPS, "Number of Sweeps is not supported by this Node.");
        else if (f.normalizeNumSweeps(*c.m_numSweeps) != *c.m_numSweeps)
            add(ConfigIssue::SWEEPS, "The number of Sweeps needs to be normalized.");
    }
    // Only switching unlimited duration off can fail here; setting it to true passes this check on
    // any model.
    if (c.m_unlimitedDuration && !*c.m_unlimitedDuration && !f.supportsLimitedDuration())
        add(ConfigIssue::UNLIMITED_DURATION, "Unlimited duration cannot be disabled for this Node.");
    if (c.m_dataFormat && !f.supportsDataFormat(*c.m_dataFormat))
        add(ConfigIssue::DATA_FORMAT, "The Data Format is not supported by this Node.");
    if (c.m_dataCollectionMethod && !f.supportsDataCollectionMethod(*c.m_dataCollectionMethod))
        add(ConfigIssue::DATA_COLLECTION_METHOD, "The Data Collection Method is not supported by this Node.");
    if (c.m_timeBetweenBursts)
    {
        if (!f.supportsSamplingMode(samplingMode_syncBurst))
            add(ConfigIssue::TIME_BETWEEN_BURSTS, "Time Between Bursts is not supported by this Node.");
        else if (NodeFeatures::normalizeTimeBetweenBursts(*c.m_timeBetweenBursts) != *c.m_timeBetweenBursts)
            add(ConfigIssue::TIME_BETWEEN_BURSTS, "The Time Between Bursts needs to be normalized.");
    }
    if (c.m_lostBeaconTimeout)
    {
        // 0 skips the range test, so it is accepted even where the minimum is higher.
        const uint16_t minutes = *c.m_lostBeaconTimeout;
        if (!f.supportsLostBeaconTimeout())
            add(ConfigIssue::LOST_BEACON_TIMEOUT, "Lost Beacon Timeout is not supported by this Node.");
        else if (minutes != 0 && (minutes < f.minLostBeaconTimeout() || minutes > f.maxLostBeaconTimeout()))
            add(ConfigIssue::LOST_BEACON_TIMEOUT, "The Lost Beacon Timeout value is out of range.");
    }
    if (c.m_gaugeResistance && !f.supportsGaugeResistance())
        add(ConfigIssue::GAUGE_RESISTANCE, "Gauge Resistance is not supported by this Node.");
    if (c.m_excitationVoltage && !f.supportsExcitationVoltageConfig())
        add(ConfigIssue::EXCITATION_VOLTAGE, "Excitation Voltage is not supported by this Node.");
    if (c.m_numActiveGauges)
    {
        if (!f.supportsNumActiveGauges())
            add(ConfigIssue::NUM_ACTIVE_GAUGES, "The Number of Active Gauges is not supported by this Node.");
        else if (*c.m_numActiveGauges == 0 || *c.m_numActiveGauges > 255)
            add(ConfigIssue::NUM_ACTIVE_GAUGES, "The Number of Active Gauges is out of range (1-255).");
    }
    if (c.m_lowBatteryThreshold && !f.supportsLowBatteryThreshold())
        add(ConfigIssue::LOW_BATTERY_THRESHOLD, "Low Battery Threshold configuration is not supported by this Node.");
    transmitPower();
    fatigue();
    if (c.m_histogramOptions)
    {
        if (!f.supportsHistogramConfig())
            add(ConfigIssue::HISTOGRAM, "HistogramOptions configuration is not supported by this Node.");
        else if (!holds(f.histogramTransmitRates(), c.m_histogramOptions->transmitRate()))
            add(ConfigIssue::HISTOGRAM_TX_RATE, "The Histogram Transmit Rate is not supported by this Node.");
    }
    if (c.m_activitySense && !f.supportsActivitySense())
        add(ConfigIssue::ACTIVITY_SENSE, "ActivitySense configuration is not supported by this Node.");
    if (c.m_eventTriggerOptions)
    {
        // The chain stops at the first fault: when both durations need normalizing, only the one
        // before the event is reported.
        const EventTriggerOptions& events = *c.m_eventTriggerOptions;
        if (!f.supportsEventTrigger())
            add(ConfigIssue::EVENT_TRIGGER, "Event Triggering is not supported by this Node.");
        else if (f.normalizeEventDuration(events.preDuration()) != events.preDuration())
            add(ConfigIssue::EVENT_TRIGGER, "The pre event duration needs to be normalized.");
        else if (f.normalizeEventDuration(events.postDuration()) != events.postDuration())
            add(ConfigIssue::EVENT_TRIGGER, "The post event duration needs to be normalized.");
    }
    if (c.m_diagnosticInterval && !f.supportsDiagnosticInfo())
        add(ConfigIssue::DIAGNOSTIC_INTERVAL, "Diagnostic Info is not supported by this Node.");
    if (c.m_storageLimitMode && !holds(f.storageLimitModes(), *c.m_storageLimitMode))
        add(ConfigIssue::STORAGE_LIMIT_MODE, "The Storage Limit Mode is not supported by this Node.");
    if (c.m_sensorDelay)
    {
        // 0xFFFFFFFF means always on rather than a length of time, so it has its own support check
        // and is kept out of the normalizing test.
        const uint32_t delay = *c.m_sensorDelay;
        if (!f.supportsSensorDelay())
            add(ConfigIssue::SENSOR_DELAY, "Sensor Delay configuration is not supported by this Node.");
        else if (delay == 0xFFFFFFFF && !f.supportsSensorDelayAlwaysOn())
            add(ConfigIssue::SENSOR_DELAY, "Sensor Delay Always On is not supported by this Node.");
        else if (delay != 0xFFFFFFFF && f.normalizeSensorDelay(delay) != delay)
            add(ConfigIssue::SENSOR_DELAY, "The Sensor Delay needs to be normalized.");
    }
    if (c.m_sensorOutputMode && !f.supportsSensorOutputMode())
        add(ConfigIssue::SENSOR_OUTPUT_MODE, "Sensor Output Mode is not supported by the Node.");
    if (dataMode())
        derived();
    inputRanges();
    groupSetting(c.m_hardwareOffset, chSetting_hardwareOffset, ConfigIssue::HARDWARE_OFFSET,
                 "Hardware Offset is not supported for the provided Channel Mask.");
    groupSetting(c.m_antiAliasingFilter, chSetting_antiAliasingFilter, ConfigIssue::ANTI_ALIASING_FILTER,
                 "Anti-Aliasing Filter is not supported for the provided Channel Mask.");
    if (c.m_cfcFilterConfig && !f.supportsCfcFilterConfig())
        add(ConfigIssue::CFC_FILTER_CONFIG, "CFC Filter Configuration is not supported by the Node.");
    groupSetting(c.m_lowPassFilter, chSetting_lowPassFilter, ConfigIssue::LOW_PASS_FILTER,
                 "Low-Pass Filter is not supported for the provided Channel Mask.");
    groupSetting(c.m_highPassFilter, chSetting_highPassFilter, ConfigIssue::HIGH_PASS_FILTER,
                 "High-Pass Filter is not supported for the provided Channel Mask.");
    groupSetting(c.m_gaugeFactor, chSetting_gaugeFactor, ConfigIssue::GAUGE_FACTOR,
                 "Gauge Factor is not supported for the provided Channel Mask.");
    groupSetting(c.m_linearEquation, chSetting_linearEquation, ConfigIssue::LINEAR_EQUATION,
                 "Linear Equation is not supported for the provided Channel Mask.");
    groupSetting(c.m_filterSettlingTime, chSetting_filterSettlingTime, ConfigIssue::FILTER_SETTLING_TIME,
                 "Filter Settling Time is not supported for the provided Channel Mask.");
    groupSetting(c.m_thermocoupleType, chSetting_thermocoupleType, ConfigIssue::THERMOCOUPLE_TYPE,
                 "Thermocouple Type is not supported for the provided Channel Mask.");
    // Not done with groupSetting, because the value is checked too: the transducer type, and only
    // once the mask is known to have the setting.
    for (const auto& [mask, options] : c.m_tempSensorOptions)
    {
        if (!f.supportsChannelSetting(chSetting_tempSensorOptions, mask))
            add(ConfigIssue::TEMP_SENSOR_OPTS, "TempSensorOptions are not supported for the provided Channel Mask.",
                mask);
        else if (!f.supportsTransducerType(options.transducerType()))
            add(ConfigIssue::TEMP_SENSOR_OPTS, "The provided Transducer Type is not supported by the Node.", mask);
    }
    groupSetting(c.m_debounceFilter, chSetting_debounceFilter, ConfigIssue::DEBOUNCE_FILTER,
                 "Debounce Filter is not supported for the provided Channel Mask.");
    groupSetting(c.m_pullUpResistor, chSetting_pullUpResistor, ConfigIssue::PULLUP_RESISTOR,
                 "Pull-Up Resistor is not supported for the provided Channel Mask.");
}

void NodeConfigVerifier::transmitPower()
{
    // Setting only the protocol also runs the check, since support for a power depends on the
    // protocol: the node's stored power may not be allowed under the new one. The issue then names
    // the transmit power although the configuration did not set it.
    if (!c.m_transmitPower && !c.m_commProtocol)
        return;
    const TransmitPower power = c.m_transmitPower ? *c.m_transmitPower : m_eeprom.readTransmitPower();
    // Only a power of the node's list can be stored; one between two listed powers cannot.
    if (!f.supportsTransmitPower(power, current.commProtocol()))
        add(ConfigIssue::TRANSMIT_POWER,
            "The Transmit Power is not supported by this Node for the current Comm Protocol.");
}

void NodeConfigVerifier::fatigue()
{
    if (!c.m_fatigueOptions)
        return;
    const FatigueOptions& options = *c.m_fatigueOptions;
    // A model without fatigue support gets this one issue; its counts and modes are not consulted.
    if (!f.supportsFatigueConfig())
    {
        add(ConfigIssue::FATIGUE, "FatigueOptions configuration is not supported by this Node.");
        return;
    }
    // IDs count from 0, so a model with 3 angles takes 0, 1 and 2. An ID beyond that gets its own
    // issue; the curve segments below follow the same rule.
    for (const auto& entry : options.damageAngles())
        if (entry.first > f.numDamageAngles() - 1)
            add(ConfigIssue::FATIGUE_ANGLE_ID,
                "Damage Angle ID " + std::to_string(entry.first) + " is not supported by this Node.");
    for (const auto& entry : options.snCurveSegments())
        if (entry.first > f.numSnCurveSegments() - 1)
            add(ConfigIssue::FATIGUE_SN_CURVE,
                "SN Curve Segment " + std::to_string(entry.first) + " is not supported by this Node.");
    // Where the model's fatigue mode cannot be configured, the mode held in the options is not
    // checked.
    if (f.supportsFatigueModeConfig() && !f.supportsFatigueMode(options.fatigueMode()))
        add(ConfigIssue::FATIGUE_MODE, "The Fatigue Mode is not supported by this Node.");
    // Decided by what the model supports, not by the mode chosen in the options: the count and the
    // bounds must be valid even when another mode is selected.
    if (f.supportsFatigueMode(fatigueMode_distributedAngle))
    {
        const uint8_t angles = options.distributedAngleMode_numAngles();
        if (angles < 4 || angles > 16)
            add(ConfigIssue::FATIGUE_DIST_NUM_ANGLES, "Number of Distributed Angles is out of range (4-16).");
        const float upper = degrees360(options.distributedAngleMode_upperBound());
        const float lower = degrees360(options.distributedAngleMode_lowerBound());
        const float apart = std::fabs(upper - lower);
        // The second test catches bounds that are close across zero: lower 359.5 and upper 0.25
        // are 359.25 apart by subtraction but only 0.75 degrees apart on the circle. Lower 0 and
        // upper 359.5 pass, as they span nearly the whole circle upward.
        if (apart < 1.0f || (lower > upper && apart > 359.0f))
            add(ConfigIssue::FATIGUE_DIST_ANGLE,
                "Lower and Upper Distributed Angle bounds cannot be within 1 degree of each other.");
    }
}

// False when the data mode was refused, so the derived options are not looked at.
bool NodeConfigVerifier::dataMode()
{
    // A configuration without a data mode counts as accepted, so its derived options are still
    // checked.
    if (!c.m_dataMode)
        return true;
    const DataModeFlags flags = DataModeFlags::of(*c.m_dataMode);
    // The list may already hold issues of earlier checks, so the result comes from its growth, not
    // from whether it is empty.
    const std::size_t before = m_issues.size();
    if (!flags.raw && !flags.derived)
        add(ConfigIssue::DATA_MODE, "At least one Data Mode must be enabled.");
    else if (flags.derived && !f.supportsDerivedDataMode())
        add(ConfigIssue::DATA_MODE, "Derived Data Mode is not supported by this Node.");
    else if (flags.raw && !f.supportsRawDataMode())
        add(ConfigIssue::DATA_MODE, "Raw Data Mode is not supported by this Node.");
    // Firmware without data-mode configuration keeps its own mode: a different one would not be written.
    else if (!f.supportsDataModeConfig() && m_eeprom.readDataMode() != *c.m_dataMode)
        add(ConfigIssue::DATA_MODE, "Data Mode configuration is not supported by this Node.");
    return m_issues.size() == before;
}

// Runs only after dataMode returned true. Rate and unit are checked alone, then each mask against
// the channels the model allows for its category.
void NodeConfigVerifier::derived()
{
    if (c.m_derivedDataRate)
    {
        if (!f.supportsDerivedDataMode())
            add(ConfigIssue::DERIVED_DATA_RATE, "Derived Data Mode is not supported by this Node.");
        else if (!holds(f.derivedDataRates(), *c.m_derivedDataRate))
            add(ConfigIssue::DERIVED_DATA_RATE, "The Derived Data Rate is out of range.");
    }
    if (c.m_derivedVelocityUnit && !f.supportsDerivedVelocityUnitConfig())
        add(ConfigIssue::DERIVED_UNIT, "Derived Velocity Unit configuration is not supported by the Node.");
    if (c.m_derivedChannelMask.empty())
        return;
    const NodeFeatures::DerivedChannelMasks allowedMasks = f.channelsPerDerivedCategory();
    for (const auto& [category, mask] : c.m_derivedChannelMask)
    {
        if (!f.supportsDerivedCategory(category))
        {
            add(ConfigIssue::DERIVED_MASK, "The Derived Channel category is not supported by this Node.");
            // Ends the whole loop: categories after an unsupported one are not examined and may
            // show up only in the next run.
            return;
        }
        const auto found = allowedMasks.find(category);
        // A category without an entry allows no channel, so any enabled channel is refused.
        const ChannelMask allowed = found == allowedMasks.end() ? ChannelMask() : found->second;
        for (uint8_t channel = 1; channel <= mask.lastChEnabled(); ++channel)
            if (mask.enabled(channel) && !allowed.enabled(channel))
            {
                add(derivedMaskIssue(category), "The Channel Mask is invalid for the Derived Channel.");
                // One issue per category is enough, as the text names no channel.
                break;
            }
    }
}

// Asks first whether the mask has a range setting, then whether the range is valid for it. Where
// the excitation can be configured, validity depends on the voltage the node will have, so a range
// can fail because of the node's stored voltage when the configuration sets none.
void NodeConfigVerifier::inputRanges()
{
    if (c.m_inputRange.empty())
        return;
    for (const auto& [mask, range] : c.m_inputRange)
    {
        if (!f.supportsChannelSetting(chSetting_inputRange, mask))
            add(ConfigIssue::INPUT_RANGE, "Input Range is not supported for the provided Channel Mask.", mask);
        else if (!f.supportsExcitationVoltageConfig())
        {
            if (!f.supportsInputRange(range, mask))
                add(ConfigIssue::INPUT_RANGE, "The provided Input Range is not valid for the provided Channel Mask.",
                    mask);
        }
        else if (!f.supportsInputRangeForExcitation(range, mask, static_cast<Voltage>(current.excitationVoltage())))
            add(ConfigIssue::INPUT_RANGE,
                "The provided Input Range is not valid for the provided Channel Mask and Excitation Voltage", mask);
    }
}

// flashBandwidth must stay last: it looks at the issue list and does its work only if the checks
// before it added nothing. The order of the others only decides the order of the issues.
void NodeConfigVerifier::secondPass()
{
    dataModeAgainstChannels();
    derivedRateAgainstRawRate();
    eventTriggersAgainstMode();

    if (c.m_samplingMode || c.m_dataCollectionMethod)
    {
        const SamplingMode mode = current.samplingMode();
        if ((mode == samplingMode_nonSyncEvent || mode == samplingMode_syncEvent) &&
            current.dataCollectionMethod() == collectionMethod_transmitOnly)
            addEach({ConfigIssue::DATA_COLLECTION_METHOD, ConfigIssue::SAMPLING_MODE},
                    "Event Triggered sampling cannot be used with Transmit Only.");
    }
    // A change of mode, collection method or data mode can make a rate invalid that the
    // configuration does not touch, so the node's stored rate is then tested too.
    if (c.m_sampleRate || c.m_samplingMode || c.m_dataCollectionMethod || c.m_dataMode)
    {
        if (!f.supportsSampleRate(current.sampleRate(), current.samplingMode(), current.dataCollectionMethod(),
                                  current.dataMode().mode()))
            addEach({ConfigIssue::SAMPLE_RATE, ConfigIssue::SAMPLING_MODE},
                    "The Sample Rate is not supported for the current Sampling Mode.");
    }
    if (c.m_sampleRate || c.m_samplingMode || c.m_activeChannels || c.m_dataCollectionMethod || c.m_dataMode)
    {
        const WirelessSampleRate max = f.maxSampleRate(current.samplingMode(), current.activeChannels(),
                                                       current.dataCollectionMethod(), current.dataMode().mode());
        // A shorter period is a faster rate: 256 Hz has a period of about 3.9 ms, below the 7.8 ms
        // of 128 Hz, and would exceed that max. A rate equal to the max passes.
        if (SampleRate::fromWirelessSampleRate(current.sampleRate()).samplePeriod() <
            SampleRate::fromWirelessSampleRate(max).samplePeriod())
            addEach({ConfigIssue::ACTIVE_CHANNELS, ConfigIssue::SAMPLE_RATE},
                    "The Sample Rate exceeds the max for the current number of active channels.");
    }
    sweeps();
    // The options listed are those that enter the minimum below, plus the gap itself. The mode
    // test stands last, so the node is read for it only when one of them is set.
    if ((c.m_samplingMode || c.m_dataMode || anyDerivedMaskSet() || c.m_dataFormat || c.m_activeChannels ||
         c.m_sampleRate || c.m_numSweeps || c.m_commProtocol || c.m_timeBetweenBursts) &&
        current.samplingMode() == samplingMode_syncBurst)
    {
        const DataModeFlags flags = current.dataMode();
        // Masks are gathered only with derived data on; otherwise an empty set is passed and the
        // node's masks are not read.
        const auto derivedMasks = flags.derived ? current.derivedChannelMasks() : NodeFeatures::DerivedChannelMasks{};
        const TimeSpan min =
            f.minTimeBetweenBursts(flags.mode(), current.dataFormat(), current.activeChannels(), derivedMasks,
                                   current.sampleRate(), current.numSweeps(), current.commProtocol());
        if (current.timeBetweenBursts() < min)
            add(ConfigIssue::TIME_BETWEEN_BURSTS,
                "The Time Between Bursts is less than the min for this Configuration.");
    }
    filterSettlingTime();
    lowPassFilter();
    if (c.m_fatigueOptions || c.m_dataFormat)
    {
        if (f.supportsFatigueConfig())
        {
            // With only the data format set, the node's stored fatigue mode counts, so moving a
            // node in an angle mode to another format is refused.
            const FatigueMode mode =
                c.m_fatigueOptions ? c.m_fatigueOptions->fatigueMode() : m_eeprom.readFatigueMode();
            if ((mode == fatigueMode_angleStrain || mode == fatigueMode_distributedAngle) &&
                current.dataFormat() != dataFormat_cal_float)
                addEach({ConfigIssue::DATA_FORMAT, ConfigIssue::FATIGUE_MODE},
                        "Angle mode only supports the 4-byte float calibrated data format.");
        }
    }
    eventDuration();
    flashBandwidth();
}

void NodeConfigVerifier::dataModeAgainstChannels()
{
    if (!c.m_dataMode && !c.m_activeChannels && !anyDerivedMaskSet())
        return;
    const DataModeFlags flags = current.dataMode();
    if (flags.raw && current.activeChannels().count() == 0)
        add(ConfigIssue::ACTIVE_CHANNELS, "Raw Mode is enabled, but no raw channels are active.");
    if (flags.derived)
    {
        // One supported category with an active channel is enough. The return then ends the
        // method, so a check added after this loop would be skipped. Support is tested first,
        // which keeps the masks of unsupported categories from being read.
        for (DerivedCategory category : {derivedCategory_rms, derivedCategory_peakToPeak, derivedCategory_velocity,
                                         derivedCategory_crestFactor, derivedCategory_mean})
            if (f.supportsDerivedCategory(category) && current.derivedCategoryEnabled(category))
                return;
        add(ConfigIssue::DERIVED_MASK, "Derived Mode is enabled, but no Derived channels are active.");
    }
}

void NodeConfigVerifier::derivedRateAgainstRawRate()
{
    if (!f.supportsDerivedDataMode() || (!c.m_derivedDataRate && !c.m_sampleRate) || !current.dataMode().derived)
        return;
    const double derived = SampleRate::fromWirelessSampleRate(current.derivedDataRate()).samplesPerSecond();
    const double raw = SampleRate::fromWirelessSampleRate(current.sampleRate()).samplesPerSecond();
    // 0.03125 is 1/32: at a raw rate of 256 per second the limit is 8, so a derived rate of 8
    // passes and 16 fails.
    if (derived > raw * 0.03125)
        addEach({ConfigIssue::SAMPLE_RATE, ConfigIssue::DERIVED_DATA_RATE},
                "The Derived Data Rate must be at least 32x slower than the raw sample rate.");
}

// Mode and triggers must agree in both directions. When only one of them is set, the other comes
// from the node: a node with enabled triggers cannot be moved to a mode without events unless the
// configuration also clears the trigger mask.
void NodeConfigVerifier::eventTriggersAgainstMode()
{
    if (!c.m_samplingMode && !c.m_eventTriggerOptions)
        return;
    const SamplingMode mode = current.samplingMode();
    if (mode != samplingMode_nonSyncEvent && mode != samplingMode_syncEvent)
    {
        if (f.supportsEventTrigger() && current.eventTriggerMask().enabledCount() > 0)
            addEach({ConfigIssue::EVENT_TRIGGER_MASK, ConfigIssue::SAMPLING_MODE},
                    "Event Triggers are enabled, but the Sampling Mode does not include Event Triggering.");
    }
    else if (current.eventTriggerMask().enabledCount() == 0)
        addEach({ConfigIssue::EVENT_TRIGGER_MASK, ConfigIssue::SAMPLING_MODE},
                "The Sampling Mode includes Event Triggering, but no Events are enabled.");
}

void NodeConfigVerifier::sweeps()
{
    if (!f.supportsLimitedDuration() || (!c.m_numSweeps && !c.m_samplingMode && !c.m_dataFormat && !c.m_activeChannels))
        return;
    // With unlimited duration the count is not checked, except in burst mode, where it still sets
    // the length of a burst.
    if (current.unlimitedDuration() && current.samplingMode() != samplingMode_syncBurst)
        return;
    const uint32_t max =
        f.maxSweeps(current.samplingMode(), current.dataMode().mode(), current.dataFormat(), current.activeChannels());
    if (current.numSweeps() > max)
        add(ConfigIssue::SWEEPS,
            "The number of Sweeps exceeds the max (" + std::to_string(max) + ") for this Configuration.");
}

void NodeConfigVerifier::filterSettlingTime()
{
    if (!f.supportsFilterSettlingTime() || (!c.m_sampleRate && c.m_filterSettlingTime.empty()))
        return;
    const SettlingTime max = f.maxFilterSettlingTime(current.sampleRate());
    // Goes through all groups that have the setting, not just the configured ones: once the sample
    // rate or any settling time is set, a stored time of another group that is too long is
    // reported too.
    for (const ChannelGroup& group : f.channelGroups())
    {
        if (!groupHas(group, chSetting_filterSettlingTime))
            continue;
        const auto found = c.m_filterSettlingTime.find(group.channels());
        const SettlingTime value =
            found != c.m_filterSettlingTime.end() ? found->second : m_eeprom.readSettlingTime(group.channels());
        // Takes a larger SettlingTime value to mean a longer time; one equal to the max passes.
        if (value > max)
        {
            const std::string text = "The Filter Settling Time exceeds the max for the current Sample Rate.";
            add(ConfigIssue::FILTER_SETTLING_TIME, text, group.channels());
            add(ConfigIssue::SAMPLE_RATE, text, group.channels());
        }
    }
}

// Asks for the fastest rate each group's filter allows and compares the resulting sample rate with
// it. That maximum is computed from the mode, method, data mode and channels as well, so a change
// to any of these also sets off the check.
void NodeConfigVerifier::lowPassFilter()
{
    if (!f.supportsLowPassFilter() || (!c.m_sampleRate && c.m_lowPassFilter.empty() && !c.m_samplingMode &&
                                       !c.m_dataCollectionMethod && !c.m_dataMode && !c.m_activeChannels))
        return;
    for (const ChannelGroup& group : f.channelGroups())
    {
        if (!groupHas(group, chSetting_lowPassFilter))
            continue;
        const ChannelMask& mask = group.channels();
        const auto found = c.m_lowPassFilter.find(mask);
        const Filter filter =
            found != c.m_lowPassFilter.end() ? found->second : static_cast<Filter>(m_eeprom.readLowPassFilter(mask));
        const WirelessSampleRate max =
            f.maxSampleRateForLowPassFilter(filter, current.samplingMode(), current.dataCollectionMethod(),
                                            current.dataMode().mode(), current.activeChannels());
        const SampleRate maxRate = SampleRate::fromWirelessSampleRate(max);
        if (SampleRate::fromWirelessSampleRate(current.sampleRate()).samplePeriod() >= maxRate.samplePeriod())
            continue;
        // The model decides whether active channels are part of the limit; only then are they
        // named in the text and given an issue.
        if (f.lowPassFilterLimitsByChannels())
        {
            const std::string text = "The Sample Rate exceeds the max (" + maxRate.prettyStr() +
                                     ") for the selected Low Pass Filter and Active Channels.";
            for (Id id : {ConfigIssue::LOW_PASS_FILTER, ConfigIssue::SAMPLE_RATE, ConfigIssue::ACTIVE_CHANNELS})
                add(id, text, mask);
        }
        else
        {
            const std::string text =
                "The Sample Rate exceeds the max (" + maxRate.prettyStr() + ") for the selected Low Pass Filter.";
            for (Id id : {ConfigIssue::LOW_PASS_FILTER, ConfigIssue::SAMPLE_RATE})
                add(id, text, mask);
        }
    }
}

void NodeConfigVerifier::eventDuration()
{
    if (!f.supportsEventTrigger() || (!c.m_eventTriggerOptions && !c.m_sampleRate && !c.m_activeChannels &&
                                      !c.m_dataFormat && !c.m_dataMode && !anyDerivedMaskSet() && !c.m_derivedDataRate))
        return;
    // Without an enabled trigger the durations have no effect, so they are not checked.
    if (current.eventTriggerMask().enabledCount() == 0)
        return;
    const auto [pre, post] = current.eventDurations();
    const DataModeFlags flags = current.dataMode();
    const auto derivedMasks = flags.derived ? current.derivedChannelMasks() : NodeFeatures::DerivedChannelMasks{};
    // With derived data off, 1 Hz is passed beside the empty masks, which saves reading a derived
    // rate from the node.
    const WirelessSampleRate derivedRate = flags.derived ? current.derivedDataRate() : sampleRate_1Hz;
    const uint32_t max = f.maxEventTriggerTotalDuration(flags.mode(), current.dataFormat(), current.activeChannels(),
                                                        derivedMasks, current.sampleRate(), derivedRate);
    // Two durations that each stay below the max may still fail together; a sum equal to the max
    // passes.
    if (pre + post > max)
        add(ConfigIssue::EVENT_TRIGGER_DURATION, "The total event duration exceeds the max for this Configuration.");
}

// Estimates the bytes per second that logging will write and compares them with the limit from the
// node's flash record. Raw data counts as bytes per sample x active channels x rate, derived data
// is added on top, and burst mode spreads the load over the time between bursts.
void NodeConfigVerifier::flashBandwidth()
{
    // Any earlier issue ends the check, so the estimate is not made for a configuration that
    // already failed another rule.
    if (!m_issues.empty() || !f.supportsFlashId())
        return;
    if (!c.m_dataFormat && !c.m_activeChannels && !c.m_numSweeps && !c.m_sampleRate && !c.m_samplingMode &&
        !c.m_timeBetweenBursts && !c.m_dataMode && !c.m_dataCollectionMethod && !anyDerivedMaskSet() &&
        !c.m_derivedDataRate)
        return;
    const DataCollectionMethod method = current.dataCollectionMethod();
    const SamplingMode mode = current.samplingMode();
    // Leaves only configurations that log without waiting for events.
    if ((method != collectionMethod_logOnly && method != collectionMethod_logAndTransmit) ||
        mode == samplingMode_nonSyncEvent || mode == samplingMode_syncEvent)
        return;

    const DataFormat format = current.dataFormat();
    const float sampleBytes = WirelessTypes::bytesPerSample(format);
    const float channels = current.activeChannels().count();
    float rawRate = static_cast<float>(SampleRate::fromWirelessSampleRate(current.sampleRate()).samplesPerSecond());
    const DataModeFlags flags = current.dataMode();
    const uint32_t derivedBytes =
        flags.derived ? WirelessTypes::derivedBytesPerSweep(current.derivedChannelMasks()) : 0;
    const float derivedRate = static_cast<float>(
        SampleRate::fromWirelessSampleRate(flags.derived ? current.derivedDataRate() : sampleRate_1Hz)
            .samplesPerSecond());

    // FlashInfo gives 0xFFFF, which is 65535, for a known flash id and 0 for an unknown one;
    // against 0, any amount of logged data exceeds the limit.
    const uint32_t limit = m_eeprom.readFlashInfo().fourthValue;
    bool exceeds = false;
    // With 4-byte samples, 8 channels and no derived data, 1024 Hz gives 32768 bytes per second
    // and fits; 2048 Hz gives 65536, one more than 65535, and fails.
    if (mode != samplingMode_syncBurst)
        exceeds = derivedRate * derivedBytes + sampleBytes * channels * rawRate > limit;
    else
    {
        // Keeps the burst length below from dividing by zero.
        if (rawRate == 0.0f)
            rawRate = 0.1f;
        // 2048 sweeps at 1024 Hz last 2 s. With a burst every 10 s, the 32768 bytes per second
        // written while sampling average to about 6554.
        const float burstSeconds = current.numSweeps() / rawRate;
        // Whole seconds, rounded down: 10.9 s counts as 10, which makes the estimate higher, not
        // lower. The test for gap <= 0 must stay in front, because both terms after it divide by
        // gap.
        const int64_t gap = current.timeBetweenBursts().nanoseconds() / 1'000'000'000;
        // Bursts less than a second apart would log without pause: more than any flash takes.
        exceeds = gap <= 0 || (burstSeconds / gap) * (sampleBytes * channels * rawRate) +
                                      static_cast<float>(derivedBytes / gap) >
                                  limit;
    }
    if (!exceeds)
        return;
    const std::string text = "The current configuration exceeds the flash bandwidth for the Node.";
    addEach(
        {ConfigIssue::DATA_FORMAT, ConfigIssue::ACTIVE_CHANNELS, ConfigIssue::SAMPLE_RATE, ConfigIssue::SAMPLING_MODE},
        text);
    // Sweep count and burst gap enter the estimate only in burst mode, so only there are they
    // reported as causes.
    if (mode == samplingMode_syncBurst)
        addEach({ConfigIssue::SWEEPS, ConfigIssue::TIME_BETWEEN_BURSTS}, text);
}

} // namespace vexa
