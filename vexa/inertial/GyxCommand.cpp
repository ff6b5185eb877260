/*
 * Turns a command id, selector and parameters into a packet and reads the reply's data back into
 * values. What differs between ids comes from one lookup, genericRow, which the static queries
 * share; an id it does not find gets a fallback from each of them, so such a command can still be
 * sent and its reply read.
 */
#include "vexa/inertial/GyxCommand.h"

#include "vexa/inertial/GyxPacketBuilder.h"

namespace vexa
{

namespace
{

// The row when the generic command knows the id.
const GyxCommandRow* genericRow(uint16_t commandId)
{
    // A row without a generic name counts as unknown here although the table has it, so use this
    // lookup and not findGyxCommand directly.
    const GyxCommandRow* row = findGyxCommand(commandId);
    return row != nullptr && row->genericName != nullptr ? row : nullptr;
}

// Unknown ids: one uint8 per data byte.
constexpr GyxShape plainBytes{{GyxCode::block}, {GyxCode::u8}};

} // namespace

GyxCommand::GyxCommand(uint16_t commandId, uint8_t selector, Values parameters, bool responseExpected)
    : m_commandId(commandId), m_selector(selector), m_parameters(std::move(parameters)),
      m_responseExpected(responseExpected)
{
}

std::shared_ptr<GenericGyxCommand::Response>
GyxCommand::createResponse(const std::shared_ptr<ResponseCollector>& collector) const
{
    // The getters are virtual, so what a derived class replaces reaches the pattern; the echo
    // checks follow commandType() too.
    return std::make_shared<GenericGyxCommand::Response>(commandType(), true, responseExpected(), commandName(),
                                                         fieldDataByte(),
                                                         responseMatchValues(commandType(), m_parameters), collector);
}

void GyxCommand::serialize(ByteStream& out) const
{
    ByteStream data;
    // A named command drops a selector its row does not accept. An unnamed id has no list to
    // check, so there 0 means no selector byte: with one uint8 parameter 5, selector 2 gives 02 05
    // and selector 0 gives 05.
    if (acceptsSelector(m_commandId, m_selector) || (!hasCommandName(m_commandId) && m_selector != 0))
        data.append_uint8(m_selector);
    for (const Value& parameter : m_parameters)
        GyxWire::write(data, parameter);
    // Comes last, so a parameter that throws above leaves out untouched.
    GyxPacketBuilder::buildCommand(out, m_commandId, data);
}

GyxCommand::Values GyxCommand::getResponseResult(const GenericGyxCmdResponse& response) const
{
    DataBuffer buffer(response.data());
    Values result;
    parseResponseValues(m_commandId, responseLayout(m_commandId), buffer, result);
    return result;
}

std::string GyxCommand::commandNameOf(uint16_t commandId)
{
    const GyxCommandRow* row = genericRow(commandId);
    return row != nullptr ? row->genericName : std::string();
}

bool GyxCommand::hasCommandName(uint16_t commandId)
{
    return genericRow(commandId) != nullptr;
}

GyxSelectors GyxCommand::allowedSelectors(uint16_t commandId)
{
    const GyxCommandRow* row = genericRow(commandId);
    return row != nullptr ? row->selectors : GyxSelectors();
}

bool GyxCommand::acceptsSelector(uint16_t commandId, uint8_t selector)
{
    return allowedSelectors(commandId).has(selector);
}

uint8_t GyxCommand::fieldDataByteOf(uint16_t commandId)
{
    const GyxCommandRow* row = genericRow(commandId);
    return row != nullptr ? row->replyDescriptor : GyxCommandRows::genericReplyDescriptor(commandId);
}

GyxCommand::MatchValues GyxCommand::responseMatchValues(uint16_t commandId, const Values& parameters)
{
    MatchValues checks;
    const GyxCommandRow* row = genericRow(commandId);
    if (row == nullptr || parameters.empty())
        return checks;
    // The key is the place in the reply, the value what must stand there. Under
    // fourthParameterAt10, four parameters give 10 -> parameters[3]; three give no check.
    if (row->echo == GyxEcho::firstParameterAt0)
        checks.emplace(0, parameters[0]);
    else if (row->echo == GyxEcho::fourthParameterAt10 && parameters.size() >= 4)
        checks.emplace(10, parameters[3]);
    return checks;
}

const GyxCommand::Layout& GyxCommand::responseLayout(uint16_t commandId)
{
    const GyxCommandRow* row = genericRow(commandId);
    return row != nullptr ? row->reply : plainBytes.values;
}

const GyxCommand::Layout& GyxCommand::repeatedBlockLayout(uint16_t commandId)
{
    const GyxCommandRow* row = genericRow(commandId);
    return row != nullptr ? row->block : plainBytes.block;
}

uint32_t GyxCommand::textFieldLength(uint16_t commandId)
{
    const GyxCommandRow* row = genericRow(commandId);
    const bool hasText = row != nullptr && (row->reply.contains(GyxCode::text) || row->block.contains(GyxCode::text));
    return hasText ? GyxWire::textLength : 0;
}

void GyxCommand::parseResponseValues(uint16_t commandId, const Layout& layout, DataBuffer& buffer, Values& result)
{
    // The caller picks the leading layout, but the repeated block is always the id's own. For an
    // unknown id, data 01 02 becomes two uint8 values, 1 and 2.
    GyxWire::read(buffer, GyxShape{layout, repeatedBlockLayout(commandId)}, result);
}

} // namespace vexa
