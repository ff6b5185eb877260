/*
 * Builds the legacy and the framed EEPROM write and recognises their replies. The framed Response
 * remembers the location and value it was created with, so a reply counts only if it echoes both.
 * A refusal also leaves its error code for errorCode().
 */
#include "vexa/wireless/commands/WriteEeprom.h"

#include "vexa/wireless/commands/NodeCommand.h"
#include "vexa/wireless/commands/ReadEeprom.h"

#include <mutex>
#include <utility>

namespace vexa
{

ByteStream WriteEeprom::buildCommand(uint32_t nodeAddress, uint16_t location, uint16_t value)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(location);
    payload.append_uint16(value);
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, payload);
}

WriteEeprom::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

WriteEeprom::Response::~Response()
{
    deactivate();
}

// The reply has the same packet type as a command, so the flags and the two-byte payload have to
// identify it. It names neither location nor value, so it cannot show which of several writes to a
// node was answered.
bool WriteEeprom::Response::match_success(const WirelessPacket& packet)
{
    return NodeCommand::allFlagsSet(packet) && packet.type() == WirelessPacket::packetType_nodeCommand &&
           packet.nodeAddress() == nodeAddress() && packet.payload().size() == 2 &&
           packet.payload().read_uint16(0) == commandId;
}

ByteStream WriteEeprom_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location,
                                        uint16_t value)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(location);
    payload.append_uint16(value);
    return NodeCommand::build(version, nodeAddress, payload);
}

WriteEeprom_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint16_t location,
                                   uint16_t value)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_location(location), m_value(value)
{
}

WriteEeprom_v2::Response::~Response()
{
    deactivate();
}

// Needs a payload of at least six bytes; both callers check the size first.
bool WriteEeprom_v2::Response::echoes(const ByteStream& payload) const
{
    return payload.read_uint16(2) == m_location && payload.read_uint16(4) == m_value;
}

// The echo of location and value is required in every framing. What else must hold depends on the
// framing: the third has a reply type of its own and a fixed id, while the older ones reuse the
// command type.
bool WriteEeprom_v2::Response::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (packet.nodeAddress() != nodeAddress() || payload.size() != 6 || !echoes(payload))
        return false;
    const uint16_t id = payload.read_uint16(0);
    if (packet.asppVersion() == WirelessPacket::aspp_v3)
        return packet.deliveryStopFlags().flag0 && packet.type() == WirelessPacket::packetType_nodeSuccessReply &&
               id == commandId;
    if (packet.type() != WirelessPacket::packetType_nodeCommand)
        return false;
    // Older nodes answer a write as a read when every flag is set; with other flags than these two the id
    // is not checked at all.
    if (NodeCommand::flagsExactlyFlag0(packet))
        return id == commandId;
    if (NodeCommand::allFlagsSet(packet))
        return id == ReadEeprom_v2::commandId;
    return true;
}

// Seven bytes are the six of the echo and the error code at offset 6. The code is stored only
// after all checks pass, so a foreign refusal does not overwrite it.
bool WriteEeprom_v2::Response::match_fail(const WirelessPacket& packet)
{
    if (!NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply, nodeAddress(), 7, commandId) ||
        !echoes(packet.payload()))
        return false;
    m_errorCode = packet.payload().read_uint8(6);
    return true;
}

// match_fail() takes no lock itself, so this lock protects the code only if the caller of
// match_fail() holds the match mutex.
uint8_t WriteEeprom_v2::Response::errorCode() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_errorCode;
}

} // namespace vexa
