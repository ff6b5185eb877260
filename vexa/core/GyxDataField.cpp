/*
 * Stores the id as given and moves the bytes in, checking neither.
 */
#include "vexa/core/GyxDataField.h"

#include <utility>

namespace vexa
{

GyxDataField::GyxDataField(uint16_t fieldId, ByteStream data) : m_fieldId(fieldId), m_data(std::move(data)) {}

} // namespace vexa
