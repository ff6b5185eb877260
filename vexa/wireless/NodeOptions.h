// The richer settings a wireless node keeps as groups of EEPROM words, handed out and taken in whole:
// fatigue, histogram, activity sense, event triggers, temperature-sensor options and a channel's linear
// calibration. Plain values; the node's EEPROM helper fills and stores them.
#pragma once

#include "vexa/core/BitMask.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <map>

namespace vexa
{

// Two plain numbers, both 0 until set. Here and in the classes below, a getter and its setter
// share one name, and the call with an argument is the one that writes.
class SnCurveSegment
{
public:
    SnCurveSegment() = default;
    SnCurveSegment(float m, float logA) : m_m(m), m_logA(logA) {}

    float m() const { return m_m; }
    void m(float value) { m_m = value; }
    float logA() const { return m_logA; }
    void logA(float value) { m_logA = value; }

private:
    float m_m = 0.0f;
    float m_logA = 0.0f;
};

// Setters store what they are given and leave the other fields alone, so rules that tie fields
// together, such as the lower bound lying below the upper one, are for the caller to keep. Copying
// an object copies both maps with it.
class FatigueOptions
{
public:
    float youngsModulus() const { return m_youngsModulus; }
    void youngsModulus(float value) { m_youngsModulus = value; }
    float poissonsRatio() const { return m_poissonsRatio; }
    void poissonsRatio(float value) { m_poissonsRatio = value; }
    uint16_t peakValleyThreshold() const { return m_peakValleyThreshold; }
    void peakValleyThreshold(uint16_t value) { m_peakValleyThreshold = value; }
    bool rawMode() const { return m_rawMode; }
    void rawMode(bool value) { m_rawMode = value; }

    // Degrees, by angle index; vexa::Error_NoData for an index not set.
    float damageAngle(uint8_t index) const;
    // Adds the angle or replaces the one already stored under this index. Indices may have gaps:
    // setting 0 and 2 leaves damageAngle(1) throwing.
    void damageAngle(uint8_t index, float degrees) { m_damageAngles[index] = degrees; }
    // Refers to the live map, not a copy, so it shows later changes and must not outlive this
    // object. Iteration runs in ascending index order.
    const std::map<uint8_t, float>& damageAngles() const { return m_damageAngles; }
    // Returns a copy, so changing it has no effect here until it is passed back through the
    // setter. An index not set throws vexa::Error_NoData.
    SnCurveSegment snCurveSegment(uint8_t index) const;
    void snCurveSegment(uint8_t index, const SnCurveSegment& segment) { m_snCurveSegments[index] = segment; }
    const std::map<uint8_t, SnCurveSegment>& snCurveSegments() const { return m_snCurveSegments; }

    WirelessTypes::FatigueMode fatigueMode() const { return m_fatigueMode; }
    void fatigueMode(WirelessTypes::FatigueMode mode) { m_fatigueMode = mode; }
    // Stored apart from the damage angles: setting it to 4 neither creates four angles nor trims
    // the map to four.
    uint8_t distributedAngleMode_numAngles() const { return m_numAngles; }
    void distributedAngleMode_numAngles(uint8_t value) { m_numAngles = value; }
    float distributedAngleMode_lowerBound() const { return m_lowerBound; }
    void distributedAngleMode_lowerBound(float value) { m_lowerBound = value; }
    float distributedAngleMode_upperBound() const { return m_upperBound; }
    void distributedAngleMode_upperBound(float value) { m_upperBound = value; }
    bool histogramEnable() const { return m_histogramEnable; }
    void histogramEnable(bool value) { m_histogramEnable = value; }

private:
    float m_youngsModulus = 0.2025f;
    float m_poissonsRatio = 0.3f;
    uint16_t m_peakValleyThreshold = 0;
    bool m_rawMode = false;
    // Holds just the indices that were set. It starts empty, so damageAngle(0) throws on a fresh
    // object.
    std::map<uint8_t, float> m_damageAngles;
    std::map<uint8_t, SnCurveSegment> m_snCurveSegments;
    WirelessTypes::FatigueMode m_fatigueMode = WirelessTypes::fatigueMode_angleStrain;
    uint8_t m_numAngles = 0;
    // The default bounds span 0 to 1, while the number of angles starts at 0, so the
    // distributed-angle settings need all three values filled in together.
    float m_lowerBound = 0.0f;
    float m_upperBound = 1.0f;
    bool m_histogramEnable = true;
};

// Bins are described by a start and a size alone; how many there are is not part of these options.
// A default object starts at 0 with a size of 5 and a 30-second transmit rate.
class HistogramOptions
{
public:
    WirelessTypes::WirelessSampleRate transmitRate() const { return m_transmitRate; }
    void transmitRate(WirelessTypes::WirelessSampleRate rate) { m_transmitRate = rate; }
    uint16_t binsStart() const { return m_binsStart; }
    void binsStart(uint16_t value) { m_binsStart = value; }
    uint16_t binsSize() const { return m_binsSize; }
    void binsSize(uint16_t value) { m_binsSize = value; }

private:
    WirelessTypes::WirelessSampleRate m_transmitRate = WirelessTypes::sampleRate_30Sec;
    uint16_t m_binsStart = 0;
    uint16_t m_binsSize = 5;
};

// Off by default with all limits at 0. The flag and the four values are independent, so switching
// it off keeps the values for when it is switched on again.
class ActivitySense
{
public:
    bool enabled() const { return m_enabled; }
    void enabled(bool value) { m_enabled = value; }
    float activeThreshold() const { return m_activeThreshold; }
    void activeThreshold(float value) { m_activeThreshold = value; }
    float inactiveThreshold() const { return m_inactiveThreshold; }
    void inactiveThreshold(float value) { m_inactiveThreshold = value; }
    float activeTime() const { return m_activeTime; }
    void activeTime(float value) { m_activeTime = value; }
    float inactiveTimeout() const { return m_inactiveTimeout; }
    void inactiveTimeout(float value) { m_inactiveTimeout = value; }

private:
    bool m_enabled = false;
    float m_activeThreshold = 0.0f;
    float m_inactiveThreshold = 0.0f;
    float m_activeTime = 0.0f;
    float m_inactiveTimeout = 0.0f;
};

// One trigger condition. It does not know its own index or whether it is enabled;
// EventTriggerOptions keeps both. A default trigger is a floor trigger on channel 1 at value 0.
class Trigger
{
public:
    Trigger() = default;
    Trigger(uint8_t channelNumber, WirelessTypes::EventTriggerType type, float value)
        : m_channelNumber(channelNumber), m_triggerType(type), m_triggerValue(value)
    {
    }

    uint8_t channelNumber() const { return m_channelNumber; }
    void channelNumber(uint8_t value) { m_channelNumber = value; }
    WirelessTypes::EventTriggerType triggerType() const { return m_triggerType; }
    void triggerType(WirelessTypes::EventTriggerType type) { m_triggerType = type; }
    float triggerValue() const { return m_triggerValue; }
    void triggerValue(float value) { m_triggerValue = value; }

private:
    uint8_t m_channelNumber = 1;
    WirelessTypes::EventTriggerType m_triggerType = WirelessTypes::eventTrigger_floor;
    float m_triggerValue = 0.0f;
};

// Keeps the enabled bits and the trigger definitions side by side without linking them. Storing a
// trigger does not enable it, and enabling an index does not create a trigger: after
// enableTrigger(2) alone, trigger(2) still throws. A caller setting up a trigger has to do both.
class EventTriggerOptions
{
public:
    const BitMask& triggerMask() const { return m_triggerMask; }
    // Replaces the whole mask, including bits set earlier through enableTrigger, so call this one
    // first when using both.
    void triggerMask(const BitMask& mask) { m_triggerMask = mask; }
    bool triggerEnabled(uint8_t index) const { return m_triggerMask.enabled(index); }
    // Changes one bit of the mask. enableTrigger(3, false) turns index 3 off but leaves its stored
    // definition in place for later use.
    void enableTrigger(uint8_t index, bool on = true) { m_triggerMask.enable(index, on); }
    // Milliseconds.
    uint32_t preDuration() const { return m_preDuration; }
    // Ten seconds is passed as 10000. The 32-bit count reaches 4,294,967,295 ms, a little under 50
    // days.
    void preDuration(uint32_t value) { m_preDuration = value; }
    uint32_t postDuration() const { return m_postDuration; }
    void postDuration(uint32_t value) { m_postDuration = value; }

    // vexa::Error_NoData "No Trigger exists for the given triggerIndex." for an index not set.
    Trigger trigger(uint8_t index) const;
    // Inside this body the parameter hides the method of the same name. An existing trigger at the
    // index is replaced, and the mask stays as it was.
    void trigger(uint8_t index, const Trigger& trigger) { m_triggers[index] = trigger; }
    const std::map<uint8_t, Trigger>& triggers() const { return m_triggers; }

private:
    BitMask m_triggerMask;
    uint32_t m_preDuration = 0;
    uint32_t m_postDuration = 0;
    std::map<uint8_t, Trigger> m_triggers;
};

// The defaults, slope 1 and offset 0, are the identity: 1 * x + 0 gives x back, so an equation
// nobody has set changes no value.
class LinearEquation
{
public:
    LinearEquation() = default;
    LinearEquation(float slope, float offset) : m_slope(slope), m_offset(offset) {}

    float slope() const { return m_slope; }
    void slope(float value) { m_slope = value; }
    float offset() const { return m_offset; }
    void offset(float value) { m_offset = value; }

private:
    float m_slope = 1.0f;
    float m_offset = 0.0f;
};

// The transducer type tells which of the other fields count: the thermocouple type, the RTD type
// with its wire type, or the thermistor type. All of them are held at once, so reading a field of
// another kind gives its stored or default value and no error. Check transducerType() before using
// one.
class TempSensorOptions
{
public:
    static TempSensorOptions Thermocouple(WirelessTypes::ThermocoupleType type);
    static TempSensorOptions RTD(WirelessTypes::RtdWireType wireType, WirelessTypes::RtdType type);
    static TempSensorOptions Thermistor(WirelessTypes::ThermistorType type);

    WirelessTypes::TransducerType transducerType() const { return m_transducerType; }
    // Switches the kind without resetting the type fields. Options made by RTD() and then set to
    // thermocouple report tc_k, the default, unless the thermocouple type is set too.
    void transducerType(WirelessTypes::TransducerType type) { m_transducerType = type; }
    WirelessTypes::ThermocoupleType thermocoupleType() const { return m_thermocoupleType; }
    void thermocoupleType(WirelessTypes::ThermocoupleType type) { m_thermocoupleType = type; }
    WirelessTypes::RtdType rtdType() const { return m_rtdType; }
    void rtdType(WirelessTypes::RtdType type) { m_rtdType = type; }
    WirelessTypes::RtdWireType rtdWireType() const { return m_rtdWireType; }
    void rtdWireType(WirelessTypes::RtdWireType type) { m_rtdWireType = type; }
    WirelessTypes::ThermistorType thermistorType() const { return m_thermistorType; }
    void thermistorType(WirelessTypes::ThermistorType type) { m_thermistorType = type; }

private:
    // A default object therefore equals Thermocouple(tc_k).
    WirelessTypes::TransducerType m_transducerType = WirelessTypes::transducer_thermocouple;
    WirelessTypes::ThermocoupleType m_thermocoupleType = WirelessTypes::tc_k;
    WirelessTypes::RtdType m_rtdType = WirelessTypes::rtd_pt10;
    WirelessTypes::RtdWireType m_rtdWireType = WirelessTypes::rtdWire_2wire;
    WirelessTypes::ThermistorType m_thermistorType = WirelessTypes::thermistor_44004_44033;
};

} // namespace vexa
