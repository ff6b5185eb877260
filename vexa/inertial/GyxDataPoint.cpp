/*
 * Builds single decoded points and looks up their names. The constructors without identifiers
 * delegate to those with them, passing an empty list, and the value itself is kept by the
 * DataPoint base.
 */
#include "vexa/inertial/GyxDataPoint.h"

#include "vexa/inertial/GyxChannelNames.h"

#include <utility>

namespace vexa
{

GyxDataPoint::GyxDataPoint(uint16_t field, uint16_t qualifier, ValueType type, std::any value)
    : GyxDataPoint(field, qualifier, Identifiers(), type, std::move(value))
{
}

GyxDataPoint::GyxDataPoint(uint16_t field, uint16_t qualifier, ValueType type, std::any value, bool valid)
    : GyxDataPoint(field, qualifier, Identifiers(), type, std::move(value), valid)
{
}

GyxDataPoint::GyxDataPoint(uint16_t field, uint16_t qualifier, Identifiers identifiers, ValueType type, std::any value)
    : DataPoint(type, std::move(value)), m_field(field), m_qualifier(qualifier), m_identifiers(std::move(identifiers)),
      m_hasValidFlag(false), m_valid(true)
{
}

// Passing valid at all marks the point as carrying a flag, so a point given true differs in
// hasValidFlag() from one built without it, though both report valid().
GyxDataPoint::GyxDataPoint(uint16_t field, uint16_t qualifier, Identifiers identifiers, ValueType type, std::any value,
                           bool valid)
    : DataPoint(type, std::move(value)), m_field(field), m_qualifier(qualifier), m_identifiers(std::move(identifiers)),
      m_hasValidFlag(true), m_valid(valid)
{
}

const std::string& GyxDataPoint::channelName(bool useValueNames) const
{
    return GyxChannelNames::channelName(m_field, m_qualifier, m_identifiers, useValueNames);
}

} // namespace vexa
