// The generic GYX settings command: a command id, a function selector and typed parameters. What it
// knows of an id (name, accepted selectors, reply descriptor, reply layout, echo checks) is the id's row
// of the command table (GyxCommandTable.h); an id the generic command does not know has the empty name,
// no accepted selectors, a reply of plain bytes and no echo checks.
//
// Wire form of the field data: [selector, when accepted or when the id is unnamed][parameters, each at
// its type's width, big-endian].
//
// The settings command classes derive from it and replace serialize, the name, the id, the reply
// descriptor and whether a reply is expected; createResponse builds their reply pattern from those.
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/core/Value.h"
#include "vexa/inertial/GyxCommandTable.h"
#include "vexa/inertial/GyxLayout.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa
{

class ResponseCollector;

class GyxCommand
{
public:
    using Values = GyxValues;
    using Layout = GyxLayout;
    using MatchValues = std::map<uint32_t, Value>;

    GyxCommand(uint16_t commandId, uint8_t selector, Values parameters = {}, bool responseExpected = false);
    virtual ~GyxCommand() = default;

    // The reply pattern: ACK/NACK, the data field when one is expected, the echo checks. Not yet
    // registered: activate it (the node does) before the command is written.
    virtual std::shared_ptr<GenericGyxCommand::Response>
    createResponse(const std::shared_ptr<ResponseCollector>& collector) const;

    // Appends the complete packet. A parameter of a type without a wire form throws vexa::Error_BadDataType.
    virtual void serialize(ByteStream& out) const;
    virtual std::string commandName() const { return commandNameOf(m_commandId); }
    virtual uint16_t commandType() const { return m_commandId; }
    virtual uint8_t fieldDataByte() const { return fieldDataByteOf(m_commandId); }
    virtual bool responseExpected() const
    {
        return m_selector == GyxTypes::READ_BACK_CURRENT_SETTINGS || m_responseExpected;
    }

    uint8_t functionSelector() const { return m_selector; }
    const Values& parameters() const { return m_parameters; }

    // The reply's data read by the command's layout; too few bytes throw std::out_of_range.
    Values getResponseResult(const GenericGyxCmdResponse& response) const;

    static std::string commandNameOf(uint16_t commandId);
    static bool hasCommandName(uint16_t commandId);
    static GyxSelectors allowedSelectors(uint16_t commandId);
    static bool acceptsSelector(uint16_t commandId, uint8_t selector);
    static uint8_t fieldDataByteOf(uint16_t commandId);
    static MatchValues responseMatchValues(uint16_t commandId, const Values& parameters);
    static const Layout& responseLayout(uint16_t commandId);
    static const Layout& repeatedBlockLayout(uint16_t commandId);
    static uint32_t textFieldLength(uint16_t commandId);
    static void parseResponseValues(uint16_t commandId, const Layout& layout, DataBuffer& buffer, Values& result);

protected:
    uint16_t m_commandId;
    uint8_t m_selector;
    Values m_parameters;
    bool m_responseExpected;
};

} // namespace vexa
