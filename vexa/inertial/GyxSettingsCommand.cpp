/*
 * Serializes settings commands from their table row and answers questions about the expected
 * reply. The row is looked up once at construction and may be null, so each method that reads it
 * has a fallback. Derived classes supply the values through payload(), and payloadShape() decides
 * how they are written.
 */
#include "vexa/inertial/GyxSettingsCommand.h"

#include "vexa/inertial/GyxPacketBuilder.h"

namespace vexa
{

namespace
{

const GyxCommandRow* rowOfFamily(uint16_t commandId, GyxFamily family)
{
    const GyxCommandRow* row = findGyxCommand(commandId);
    return row != nullptr && row->family == family ? row : nullptr;
}

} // namespace

GyxSettingsCommand::GyxSettingsCommand(uint16_t commandId, uint8_t selector, GyxFamily family)
    : GyxCommand(commandId, selector), m_row(rowOfFamily(commandId, family))
{
}

void GyxSettingsCommand::serialize(ByteStream& out) const
{
    ByteStream data;
    // The selector must precede the values. An id without a row gets one too, followed by values
    // written with an empty shape.
    if (m_row == nullptr || !m_row->selectors.empty())
        data.append_uint8(m_selector);
    GyxWire::write(data, payloadShape(), payload());
    GyxPacketBuilder::buildCommand(out, m_commandId, data);
}

GyxShape GyxSettingsCommand::payloadShape() const
{
    if (m_row == nullptr)
        return {};
    // A row without selectors has no separate read form, so its request layout applies whatever
    // m_selector holds.
    return isSet() || m_row->selectors.empty() ? m_row->requestShape() : m_row->queryShape();
}

std::string GyxSettingsCommand::commandName() const
{
    return m_row != nullptr ? m_row->name : std::string();
}

uint8_t GyxSettingsCommand::fieldDataByte() const
{
    return m_row != nullptr ? m_row->replyDescriptor : 0;
}

bool GyxSettingsCommand::responseExpected() const
{
    // Without a row the command is treated like whenRead: data is expected only when the selector
    // asks for a read back.
    if (m_row == nullptr || m_row->replyData == GyxReplyData::whenRead)
        return m_selector == GyxTypes::READ_BACK_CURRENT_SETTINGS;
    return m_row->replyData == GyxReplyData::always;
}

GyxValues vectorValues(const GeometricVector& vector)
{
    return {Value(vector.x()), Value(vector.y()), Value(vector.z())};
}

GeometricVector vectorFrom(const GyxValues& values, std::size_t first, uint8_t frame)
{
    // at() throws when fewer than three values follow `first`.
    return GeometricVector(values.at(first).as_float(), values.at(first + 1).as_float(),
                           values.at(first + 2).as_float(), frame);
}

} // namespace vexa
