/*
 * Reads one EEPROM word in the legacy or the framed form. The legacy reply is guarded by a
 * checksum but names no location, while the framed reply repeats the location and is matched
 * against it. In both forms a successful match stores the word, and result() hands it out under
 * the mutex once the pattern is marked successful, throwing otherwise.
 */
#include "vexa/wireless/commands/BaseStation_ReadEeprom.h"

#include "vexa/wireless/commands/BaseStationCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

ByteStream BaseStation_ReadEeprom::buildCommand(uint16_t location)
{
    ByteStream command;
    // The legacy form sends the id as one byte, 0x73, where the framed form sends two.
    command.append_uint8(static_cast<uint8_t>(commandId));
    command.append_uint16(location);
    // The checksum covers the location alone: location 0x0102 is sent as 73 01 02 00 03.
    command.append_uint16(BaseStationCommand::legacyChecksum(location));
    return command;
}

BaseStation_ReadEeprom::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_ReadEeprom::Response::~Response()
{
    deactivate();
}

bool BaseStation_ReadEeprom::Response::match_success(DataBuffer& data)
{
    // Five bytes are the id, the value and its checksum; an incomplete reply is left unread.
    if (data.bytesRemaining() < 5)
        return false;
    ReadPositionRestorer restore(data);
    if (data.read_uint8() != commandId)
        return false;
    const uint16_t value = data.read_uint16();
    // For a value of 0x1234 the checksum must be 0x0046. On a mismatch the restorer rewinds to the
    // id and m_result keeps its old value.
    if (data.read_uint16() != BaseStationCommand::legacyChecksum(value))
        return false;
    m_result = value;
    restore.setSavedPosition(data.readPosition());
    return true;
}

bool BaseStation_ReadEeprom::Response::match_fail(DataBuffer& data)
{
    // The refusal is a lone byte with no id, so it is consumed only when it is next in the buffer.
    if (!data.moreToRead() || data.peekByte() != BaseStationCommand::legacyFailByte)
        return false;
    data.read_uint8();
    return true;
}

uint16_t BaseStation_ReadEeprom::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // Without this test a caller could not tell a word that reads 0 from the initial 0.
    if (!m_success)
        throwCommandFailed(commandName);
    return m_result;
}

ByteStream BaseStation_ReadEeprom_v2::buildCommand(WirelessPacket::AsppVersion version, uint16_t location)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(location);
    return BaseStationCommand::build(version, payload);
}

BaseStation_ReadEeprom_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t location)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress), m_location(location)
{
}

BaseStation_ReadEeprom_v2::Response::~Response()
{
    deactivate();
}

bool BaseStation_ReadEeprom_v2::Response::match_success(const WirelessPacket& packet)
{
    // The size check inside isReply runs first, so the location at offset 2 and the value at
    // offset 4 are known to be present.
    if (!BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 6, commandId) ||
        packet.payload().read_uint16(2) != m_location)
        return false;
    m_result = packet.payload().read_uint16(4);
    m_errorCode = 0;
    return true;
}

bool BaseStation_ReadEeprom_v2::Response::match_fail(const WirelessPacket& packet)
{
    // One byte shorter than a success: the code at offset 4 takes the place of the two-byte value.
    if (!BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 5, commandId) ||
        packet.payload().read_uint16(2) != m_location)
        return false;
    m_errorCode = packet.payload().read_uint8(4);
    return true;
}

uint16_t BaseStation_ReadEeprom_v2::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (!m_success)
        throwCommandFailed(commandName);
    return m_result;
}

uint8_t BaseStation_ReadEeprom_v2::Response::errorCode() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_errorCode;
}

} // namespace vexa
