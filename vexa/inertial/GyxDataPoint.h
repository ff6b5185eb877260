// One decoded value of an inertial data field: the field and qualifier it belongs to, optional
// identifiers (receiver, satellite, signal, ...) and, for fields that carry one, a valid flag.
#pragma once

#include "vexa/core/DataPoint.h"
#include "vexa/inertial/GyxTypes.h"

#include <any>
#include <cstdint>
#include <vector>

namespace vexa
{

// Kind, id and specifier (0 unless given) of an additional identifier.
struct GyxChannelIdentifier
{
    GyxChannelIdentifier(uint32_t kind, uint32_t id, uint32_t specifier = 0) : kind(kind), id(id), specifier(specifier)
    {
    }
    uint32_t kind;
    uint32_t id;
    uint32_t specifier;
};

class GyxDataPoint : public DataPoint
{
public:
    using Identifiers = std::vector<GyxChannelIdentifier>;

    // Without a valid flag the point counts as valid.
    GyxDataPoint(uint16_t field, uint16_t qualifier, ValueType type, std::any value);
    GyxDataPoint(uint16_t field, uint16_t qualifier, ValueType type, std::any value, bool valid);
    GyxDataPoint(uint16_t field, uint16_t qualifier, Identifiers identifiers, ValueType type, std::any value);
    GyxDataPoint(uint16_t field, uint16_t qualifier, Identifiers identifiers, ValueType type, std::any value,
                 bool valid);

    GyxTypes::ChannelField field() const { return static_cast<GyxTypes::ChannelField>(m_field); }
    GyxTypes::ChannelQualifier qualifier() const { return static_cast<GyxTypes::ChannelQualifier>(m_qualifier); }
    const Identifiers& identifiers() const { return m_identifiers; }
    bool hasValidFlag() const { return m_hasValidFlag; }
    bool valid() const { return m_valid; }

private:
    uint16_t m_field;
    uint16_t m_qualifier;
    Identifiers m_identifiers;
    bool m_hasValidFlag;
    bool m_valid;
};

using GyxDataPoints = std::vector<GyxDataPoint>;

} // namespace vexa
