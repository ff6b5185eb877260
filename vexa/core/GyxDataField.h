// One field of a GYX packet: its 16-bit id (descriptor set << 8 | field descriptor) and data bytes.
#pragma once

#include "vexa/core/ByteStream.h"

#include <cstdint>

namespace vexa
{

class GyxDataField
{
public:
    GyxDataField(uint16_t fieldId, ByteStream data);

    uint16_t fieldId() const { return m_fieldId; }
    uint8_t descriptorSet() const { return static_cast<uint8_t>(m_fieldId >> 8); }
    uint8_t fieldDescriptor() const { return static_cast<uint8_t>(m_fieldId & 0xFF); }
    // A copy; the field keeps its own bytes.
    ByteStream fieldData() const { return m_data; }
    const ByteStream& data() const { return m_data; }

private:
    uint16_t m_fieldId;
    ByteStream m_data;
};

} // namespace vexa
