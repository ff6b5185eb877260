/*
 * Reads one EEPROM word from a node, with a legacy command or a framed one. In both, match_success
 * stores the word and result() hands it out under the match mutex, throwing as long as no success
 * is recorded. Only the framed form checks the location and can recognise a refusal, whose code
 * errorCode() returns.
 */
#include "vexa/wireless/commands/ReadEeprom.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

ByteStream ReadEeprom::buildCommand(uint32_t nodeAddress, uint16_t location)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(location);
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, payload);
}

ReadEeprom::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

ReadEeprom::Response::~Response()
{
    deactivate();
}

// With no location to compare, legacy reads of one node must go one at a time, or a value could be
// credited to the wrong read.
bool ReadEeprom::Response::match_success(const WirelessPacket& packet)
{
    // The reply carries the value and nothing else: no id, no location.
    if (!NodeCommand::allFlagsSet(packet) || packet.type() != WirelessPacket::packetType_nodeCommand ||
        packet.nodeAddress() != nodeAddress() || packet.payload().size() != 2)
        return false;
    m_result = packet.payload().read_uint16(0);
    return true;
}

uint16_t ReadEeprom::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // 0 is both the initial m_result and a possible stored word, so without this throw an
    // unanswered read would look like a real 0.
    if (!m_success)
        throwCommandFailed(commandName);
    return m_result;
}

ByteStream ReadEeprom_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(location);
    return NodeCommand::build(version, nodeAddress, payload);
}

ReadEeprom_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint16_t location)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_location(location)
{
}

ReadEeprom_v2::Response::~Response()
{
    deactivate();
}

bool ReadEeprom_v2::Response::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    // The size test stands before the reads, so a short payload is rejected before its fields are
    // touched.
    if (packet.nodeAddress() != nodeAddress() || payload.size() != 6 || payload.read_uint16(0) != commandId ||
        payload.read_uint16(2) != m_location)
        return false;
    // Success looks different by framing: aspp_v3 needs the success type with flag0 set, whatever
    // the other flags, while the others use the node command type with either flag0 alone or every
    // flag set.
    if (packet.asppVersion() == WirelessPacket::aspp_v3)
    {
        if (!packet.deliveryStopFlags().flag0 || packet.type() != WirelessPacket::packetType_nodeSuccessReply)
            return false;
    }
    else if (packet.type() != WirelessPacket::packetType_nodeCommand ||
             !(NodeCommand::flagsExactlyFlag0(packet) || NodeCommand::allFlagsSet(packet)))
        return false;
    m_result = payload.read_uint16(4);
    // Clears the code an earlier refusal may have left.
    m_errorCode = 0;
    return true;
}

bool ReadEeprom_v2::Response::match_fail(const WirelessPacket& packet)
{
    // The 5 bytes are id, location and a one-byte code. The location must agree, so a refusal of
    // another read does not fail this one.
    if (!NodeCommand::flagsExactlyFlag0(packet) ||
        !NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply, nodeAddress(), 5, commandId) ||
        packet.payload().read_uint16(2) != m_location)
        return false;
    m_errorCode = packet.payload().read_uint8(4);
    return true;
}

uint16_t ReadEeprom_v2::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (!m_success)
        throwCommandFailed(commandName);
    return m_result;
}

uint8_t ReadEeprom_v2::Response::errorCode() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_errorCode;
}

} // namespace vexa
