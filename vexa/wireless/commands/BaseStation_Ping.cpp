/*
 * Sends a ping as one raw byte or as a framed command and recognises the matching answer. Success
 * is the whole result, so neither Response stores anything of its own.
 */
#include "vexa/wireless/commands/BaseStation_Ping.h"

#include "vexa/wireless/commands/BaseStationCommand.h"

#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t legacyPingByte = 0x01;

} // namespace

ByteStream BaseStation_Ping::buildCommand()
{
    return ByteStream(Bytes{legacyPingByte});
}

BaseStation_Ping::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_Ping::Response::~Response()
{
    deactivate();
}

bool BaseStation_Ping::Response::match_success(DataBuffer& data)
{
    // The byte is peeked at and consumed only on a match, so an unrelated byte stays in the
    // buffer. The emptiness test has to come first, as there would be nothing to peek at.
    if (!data.moreToRead() || data.peekByte() != legacyPingByte)
        return false;
    data.read_uint8();
    return true;
}

ByteStream BaseStation_Ping_v2::buildCommand(WirelessPacket::AsppVersion version)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return BaseStationCommand::build(version, payload);
}

BaseStation_Ping_v2::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_Ping_v2::Response::~Response()
{
    deactivate();
}

bool BaseStation_Ping_v2::Response::match_success(const WirelessPacket& packet)
{
    // The size of 2 means that the reply holds the id and nothing else.
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 2, commandId);
}

} // namespace vexa
