/*
 * Builds the base station's EEPROM write in two forms and recognises the answers to each. The
 * first form is a bare byte sequence whose replies are picked straight out of a data buffer; the
 * second wraps the same location and value in a packet payload and tests parsed packets. Each
 * response object keeps what was written from its construction on, and a success must echo it, so
 * a reply to a write of another value is no match.
 */
#include "vexa/wireless/commands/BaseStation_WriteEeprom.h"

#include "vexa/wireless/commands/BaseStationCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

ByteStream BaseStation_WriteEeprom::buildCommand(uint16_t location, uint16_t value)
{
    ByteStream command;
    command.append_uint8(static_cast<uint8_t>(commandId));
    command.append_uint16(location);
    command.append_uint16(value);
    // The two checksums are added and cut to 16 bits, so a carry past 0xFFFF is dropped. The
    // command id takes no part in the sum.
    command.append_uint16(static_cast<uint16_t>(BaseStationCommand::legacyChecksum(location) +
                                                BaseStationCommand::legacyChecksum(value)));
    return command;
}

BaseStation_WriteEeprom::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t value)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress), m_value(value)
{
}

BaseStation_WriteEeprom::Response::~Response()
{
    // Runs while this class's members still exist; once the base destructor is reached they are
    // gone and virtual calls no longer arrive at the overrides here.
    deactivate();
}

bool BaseStation_WriteEeprom::Response::match_success(DataBuffer& data)
{
    // Five bytes are the id (1), the value (2) and the checksum (2). With fewer, nothing is read.
    if (data.bytesRemaining() < 5)
        return false;
    // The reads below move the buffer's position, and a mismatch has to give the bytes back. Only
    // the full match moves the saved position forward and so consumes the reply.
    ReadPositionRestorer restore(data);
    if (data.read_uint8() != commandId)
        return false;
    const uint16_t echoed = data.read_uint16();
    if (echoed != m_value || data.read_uint16() != BaseStationCommand::legacyChecksum(echoed))
        return false;
    restore.setSavedPosition(data.readPosition());
    return true;
}

bool BaseStation_WriteEeprom::Response::match_fail(DataBuffer& data)
{
    if (!data.moreToRead() || data.peekByte() != BaseStationCommand::legacyFailByte)
        return false;
    data.read_uint8();
    return true;
}

ByteStream BaseStation_WriteEeprom_v2::buildCommand(WirelessPacket::AsppVersion version, uint16_t location,
                                                    uint16_t value)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(location);
    payload.append_uint16(value);
    return BaseStationCommand::build(version, payload);
}

BaseStation_WriteEeprom_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t value,
                                               uint16_t location)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress), m_value(value),
      m_location(location)
{
}

BaseStation_WriteEeprom_v2::Response::~Response()
{
    deactivate();
}

bool BaseStation_WriteEeprom_v2::Response::echoes(const ByteStream& payload) const
{
    // Reads payload bytes 2 to 5, behind the id, so the reply's size has to be tested first; both
    // callers do that on the left of their short-circuiting condition.
    return payload.read_uint16(2) == m_location && payload.read_uint16(4) == m_value;
}

bool BaseStation_WriteEeprom_v2::Response::match_success(const WirelessPacket& packet)
{
    if (!BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 6, commandId) ||
        !echoes(packet.payload()))
        return false;
    m_errorCode = 0;
    return true;
}

bool BaseStation_WriteEeprom_v2::Response::match_fail(const WirelessPacket& packet)
{
    if (!BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 7, commandId) ||
        !echoes(packet.payload()))
        return false;
    // Byte 6 follows the six echoed bytes, which is why a failure is 7 bytes long and a success 6.
    m_errorCode = packet.payload().read_uint8(6);
    return true;
}

uint8_t BaseStation_WriteEeprom_v2::Response::errorCode() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_errorCode;
}

} // namespace vexa
