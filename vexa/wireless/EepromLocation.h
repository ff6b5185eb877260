// Names one setting in a base station's or node's EEPROM: its byte address with a running id, the type
// stored there and the setting's display name. The tables of locations are built once at start-up.
#pragma once

#include "vexa/core/Value.h"

#include <cstdint>
#include <string>

namespace vexa
{

class EepromLocation
{
public:
    EepromLocation(uint16_t id, uint16_t location, ValueType valueType, std::string name)
        : m_id(id), m_location(location), m_valueType(valueType), m_name(std::move(name))
    {
    }

    uint16_t id() const { return m_id; }
    // Byte address of the value's first word (even).
    uint16_t location() const { return m_location; }
    ValueType valueType() const { return m_valueType; }
    const std::string& name() const { return m_name; }
    // The name with its location, as messages cite it: "Frequency (EEPROM 90)".
    std::string description() const { return m_name + " (EEPROM " + std::to_string(m_location) + ")"; }

private:
    uint16_t m_id;
    uint16_t m_location;
    ValueType m_valueType;
    std::string m_name;
};

} // namespace vexa
