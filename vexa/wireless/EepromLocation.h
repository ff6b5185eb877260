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

    // A repeated group's member: this record moved `steps` times by the step from `first` to `second` (in id
    // and in location), with this record's value type; named `name`, or after this record when it is empty.
    EepromLocation stepped(const EepromLocation& first, const EepromLocation& second, uint16_t steps,
                           std::string name = {}) const
    {
        const auto step = [steps](uint16_t base, uint16_t from, uint16_t to)
        { return static_cast<uint16_t>(base + steps * static_cast<uint16_t>(to - from)); };
        return EepromLocation(step(m_id, first.m_id, second.m_id),
                              step(m_location, first.m_location, second.m_location), m_valueType,
                              name.empty() ? m_name : std::move(name));
    }

private:
    uint16_t m_id;
    uint16_t m_location;
    ValueType m_valueType;
    std::string m_name;
};

} // namespace vexa
