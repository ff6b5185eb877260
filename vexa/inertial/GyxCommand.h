// The generic GYX settings command: a command id, a function selector and typed parameters. It knows,
// from static tables per command id, its name, which selectors it accepts, the descriptor of its reply
// data field, the value layout of that reply and which echoed values identify the reply as its own.
//
// Wire form of the field data: [selector, when accepted or when the id is unnamed][parameters, each at
// its type's width, big-endian].
#pragma once

#include "vexa/core/ByteStream.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/core/Value.h"
#include "vexa/inertial/GyxTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vexa
{

class ResponseCollector;

class GyxCommand
{
public:
    using Values = std::vector<Value>;
    using Layout = std::vector<int32_t>;
    using MatchValues = std::map<uint32_t, Value>;

    // In reply layouts this code stands for a repeated block, not a value.
    static constexpr int32_t repeatedBlock = 8;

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
    virtual uint8_t fieldDataByte() const;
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
    static const std::set<uint8_t>& allowedSelectors(uint16_t commandId);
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
