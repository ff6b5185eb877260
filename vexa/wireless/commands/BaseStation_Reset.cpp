/*
 * Builds the reset command, always in the third framing, and accepts a reply only when it echoes
 * the requested kind, so the acknowledgement of one kind cannot complete a wait for the other.
 */
#include "vexa/wireless/commands/BaseStation_Reset.h"

#include "vexa/wireless/commands/BaseStationCommand.h"

#include <utility>

namespace vexa
{

ByteStream BaseStation_Reset_v2::buildCommand(ResetType type)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint8(type);
    return BaseStationCommand::build(WirelessPacket::aspp_v3, payload);
}

BaseStation_Reset_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, ResetType type)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress), m_type(type)
{
}

BaseStation_Reset_v2::Response::~Response()
{
    deactivate();
}

bool BaseStation_Reset_v2::Response::match_success(const WirelessPacket& packet)
{
    const DeliveryStopFlags onlyFlag0{true, false, false, false};
    // isReply tests flag0 alone; comparing the whole flag byte also rejects replies that have
    // further flags set.
    return packet.deliveryStopFlags().toByte() == onlyFlag0.toByte() &&
           BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 3, commandId) &&
           packet.payload().read_uint8(2) == m_type;
}

} // namespace vexa
