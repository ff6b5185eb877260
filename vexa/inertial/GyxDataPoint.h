// One decoded value of an inertial data field: the field and qualifier it belongs to, optional
// identifiers (receiver, satellite, signal, ...) and, for fields that carry one, a valid flag. Its
// channel name is composed from the name tables (GyxChannelNames.h).
#pragma once

#include "vexa/core/DataPoint.h"
#include "vexa/inertial/AdditionalIdentifier.h"
#include "vexa/inertial/GyxTypes.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa
{

class GyxDataPoint : public DataPoint
{
public:
    using Identifiers = std::vector<AdditionalIdentifier>;

    // Without a valid flag the point counts as valid.
    GyxDataPoint(uint16_t field, uint16_t qualifier, ValueType type, std::any value);
    GyxDataPoint(uint16_t field, uint16_t qualifier, ValueType type, std::any value, bool valid);
    GyxDataPoint(uint16_t field, uint16_t qualifier, Identifiers identifiers, ValueType type, std::any value);
    GyxDataPoint(uint16_t field, uint16_t qualifier, Identifiers identifiers, ValueType type, std::any value,
                 bool valid);

    GyxTypes::ChannelField field() const { return static_cast<GyxTypes::ChannelField>(m_field); }
    GyxTypes::ChannelQualifier qualifier() const { return static_cast<GyxTypes::ChannelQualifier>(m_qualifier); }
    const Identifiers& identifiers() const { return m_identifiers; }
    Identifiers additionalIdentifiers() const { return m_identifiers; }
    bool hasValidFlag() const { return m_hasValidFlag; }
    bool valid() const { return m_valid; }

    // Interned: the same text object every time for the same field, qualifier and identifiers.
    const std::string& channelName(bool useValueNames = true) const;

private:
    uint16_t m_field;
    uint16_t m_qualifier;
    Identifiers m_identifiers;
    bool m_hasValidFlag;
    bool m_valid;
};

} // namespace vexa
