// Base of the settings command classes: a command whose value is more than a list of generic values.
// Its row of the command table gives the name, the reply descriptor, whether the payload starts with a
// selector and when a reply carries data; a class adds its value and turns it into the payload's values
// (laid out as the row says) and the reply's values back into its value.
//
// Classes whose id is chosen at construction (ValueCommands.h) know only the ids of their own family:
// any other id has the empty name and reply descriptor 0 and is sent all the same.
//
// Command objects are built, serialized once, asked for their reply pattern and dropped by the node
// operation that made them; they hold copies of their values and nothing else.
#pragma once

#include "vexa/inertial/GyxCommand.h"
#include "vexa/inertial/GyxCommandFamilies.h"
#include "vexa/inertial/GyxCommandTable.h"
#include "vexa/inertial/GyxLayout.h"

#include <optional>

namespace vexa
{

class GyxSettingsCommand : public GyxCommand
{
public:
    // [selector, when the row takes one][payload()], framed as the command.
    void serialize(ByteStream& out) const override;
    std::string commandName() const override;
    uint16_t commandType() const override { return m_commandId; }
    uint8_t fieldDataByte() const override;
    bool responseExpected() const override;

protected:
    // Classes with a fixed id pass the family `settings`.
    GyxSettingsCommand(uint16_t commandId, uint8_t selector, GyxFamily family);

    // The values after the selector byte (or the whole payload of a command without one).
    virtual GyxValues payload() const = 0;
    // How the payload is laid out; by default the row's request for selector 1, its query otherwise.
    virtual GyxShape payloadShape() const;

    // The row of the command id when it belongs to the class's family, else null.
    const GyxCommandRow* familyRow() const { return m_row; }
    bool isSet() const { return m_selector == GyxTypes::USE_NEW_SETTINGS; }

private:
    const GyxCommandRow* m_row;
};

// A settings command of a fixed id whose whole value is one T: set form (value) and read form ().
template <uint16_t Id, typename T> class GyxSettingOf : public GyxSettingsCommand
{
public:
    static constexpr const GyxCommandRow& row = gyxCommand(Id);

    explicit GyxSettingOf(const T& value)
        : GyxSettingsCommand(Id, GyxTypes::USE_NEW_SETTINGS, GyxFamily::settings), m_value(value)
    {
    }
    GyxSettingOf() : GyxSettingsCommand(Id, GyxTypes::READ_BACK_CURRENT_SETTINGS, GyxFamily::settings) {}

protected:
    // The reply's data read by the row's reply layout.
    static GyxValues replyValues(const GenericGyxCmdResponse& response);

    // Defaults of the read form are never sent.
    std::optional<T> m_value;
};

template <uint16_t Id, typename T> GyxValues GyxSettingOf<Id, T>::replyValues(const GenericGyxCmdResponse& response)
{
    return readGyxReply(row, response);
}

// The three floats of a vector, its frame left out.
GyxValues vectorValues(const GeometricVector& vector);
// Three floats from `first` on, as a vector in `frame`.
GeometricVector vectorFrom(const GyxValues& values, std::size_t first, uint8_t frame);

} // namespace vexa
