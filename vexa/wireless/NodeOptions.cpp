/*
 * Looks up the indexed fatigue and trigger settings and builds temperature-sensor options for one
 * kind of sensor. The lookups read maps that the setters in the class fill, and an index that was
 * not stored ends in an exception, not in a default value. The three factories start from the
 * class defaults and change just the fields their sensor kind uses.
 */
#include "vexa/wireless/NodeOptions.h"

#include "vexa/core/Error.h"

namespace vexa
{

float FatigueOptions::damageAngle(uint8_t index) const
{
    // A find leaves the map as it is; operator[] would add a zero angle for a missing index and
    // cannot be used in a const method.
    const auto found = m_damageAngles.find(index);
    if (found == m_damageAngles.end())
        throw Error_NoData("No Damage Angle exists for the given angleIndex.");
    return found->second;
}

SnCurveSegment FatigueOptions::snCurveSegment(uint8_t index) const
{
    const auto found = m_snCurveSegments.find(index);
    if (found == m_snCurveSegments.end())
        throw Error_NoData("No SN Curve Segment exists for the given segmentIndex.");
    return found->second;
}

Trigger EventTriggerOptions::trigger(uint8_t index) const
{
    const auto found = m_triggers.find(index);
    if (found == m_triggers.end())
        throw Error_NoData("No Trigger exists for the given triggerIndex.");
    return found->second;
}

TempSensorOptions TempSensorOptions::Thermocouple(WirelessTypes::ThermocoupleType type)
{
    TempSensorOptions options;
    options.m_transducerType = WirelessTypes::transducer_thermocouple;
    options.m_thermocoupleType = type;
    return options;
}

TempSensorOptions TempSensorOptions::RTD(WirelessTypes::RtdWireType wireType, WirelessTypes::RtdType type)
{
    TempSensorOptions options;
    options.m_transducerType = WirelessTypes::transducer_rtd;
    options.m_rtdWireType = wireType;
    options.m_rtdType = type;
    return options;
}

TempSensorOptions TempSensorOptions::Thermistor(WirelessTypes::ThermistorType type)
{
    TempSensorOptions options;
    options.m_transducerType = WirelessTypes::transducer_thermistor;
    options.m_thermistorType = type;
    return options;
}

} // namespace vexa
