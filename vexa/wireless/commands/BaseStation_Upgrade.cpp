#include "vexa/wireless/commands/BaseStation_Upgrade.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/commands/BaseStationCommand.h"

#include <algorithm>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t pagePadding = 0xFF;

ByteStream bareCommand(uint16_t commandId)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return BaseStationCommand::build(WirelessPacket::aspp_v1, payload);
}

} // namespace

// ---- arm -------------------------------------------------------------------------------------------------

ByteStream BaseStation_ArmUpgrade::buildCommand()
{
    return bareCommand(commandId);
}

BaseStation_ArmUpgrade::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_ArmUpgrade::Response::~Response()
{
    deactivate();
}

bool BaseStation_ArmUpgrade::Response::match_success(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 2, commandId);
}

bool BaseStation_ArmUpgrade::Response::match_fail(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 3, commandId);
}

// ---- finalize --------------------------------------------------------------------------------------------

ByteStream BaseStation_FinalizeUpgrade::buildCommand()
{
    return bareCommand(commandId);
}

BaseStation_FinalizeUpgrade::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_FinalizeUpgrade::Response::~Response()
{
    deactivate();
}

bool BaseStation_FinalizeUpgrade::Response::match_success(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 2, commandId);
}

// ---- write page ------------------------------------------------------------------------------------------

uint16_t BaseStation_WritePage::paddedLength(std::size_t size)
{
    return static_cast<uint16_t>(std::max<std::size_t>(size, minimumLength));
}

ByteStream BaseStation_WritePage::buildCommand(uint16_t pageIndex, const Bytes& page)
{
    if (page.size() > maximumLength)
        throw Error("A firmware page is too long for one command.");
    const uint16_t length = paddedLength(page.size());
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(pageIndex);
    payload.append_uint16(0);
    payload.append_uint16(length);
    payload.appendBytes(page);
    for (std::size_t i = page.size(); i < length; ++i)
        payload.append_uint8(pagePadding);
    return BaseStationCommand::build(WirelessPacket::aspp_v1, payload);
}

BaseStation_WritePage::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t pageIndex,
                                          uint16_t dataLength)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress),
      m_pageIndex(pageIndex), m_dataLength(dataLength)
{
}

BaseStation_WritePage::Response::~Response()
{
    deactivate();
}

bool BaseStation_WritePage::Response::echoes(const WirelessPacket& packet) const
{
    const ByteStream& payload = packet.payload();
    return payload.read_uint16(2) == m_pageIndex && payload.read_uint16(4) == m_zero &&
           payload.read_uint16(6) == m_dataLength;
}

bool BaseStation_WritePage::Response::match_success(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 8, commandId) &&
           echoes(packet);
}

bool BaseStation_WritePage::Response::match_fail(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 9, commandId) &&
           echoes(packet);
}

} // namespace vexa
