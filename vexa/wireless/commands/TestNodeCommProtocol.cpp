/*
 * Builds the question whether a node can use a protocol and recognises the base station's two
 * answers. Both matchers go through isAnswer(), differing only in packet type and in the size
 * expected in the third framing.
 */
#include "vexa/wireless/commands/TestNodeCommProtocol.h"

#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/commands/BaseStationCommand.h"

#include <utility>

namespace vexa
{

namespace
{

// Id, node (16 bits) and protocol: the size of both answers outside the third framing.
constexpr uint32_t narrowSize = 6;
// Id (2), node (4) and protocol (2).
constexpr uint32_t wideSuccessSize = 8;
// The same eight bytes and one more, which is not read here.
constexpr uint32_t wideFailureSize = 9;

} // namespace

ByteStream TestNodeCommProtocol::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                              WirelessTypes::CommProtocol protocol)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    if (BaseStationCommand::commandFraming(version) == WirelessPacket::aspp_v3)
        payload.append_uint32(nodeAddress);
    else
        payload.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    payload.append_uint16(static_cast<uint16_t>(protocol));
    return BaseStationCommand::build(version, payload);
}

// The pattern is registered under the base station's address because the base station answers, not
// the node. The node asked about is kept in m_node and compared with the echo.
TestNodeCommProtocol::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress,
                                         WirelessTypes::CommProtocol protocol)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress), m_node(nodeAddress),
      m_protocol(protocol)
{
}

TestNodeCommProtocol::Response::~Response()
{
    deactivate();
}

// isReply() checks the length first, so the reads that follow stay inside the payload. The
// protocol sits behind the node, at offset 4 after a 16-bit address and at 6 after a 32-bit one.
// An answer about another node or protocol is left unmatched.
bool TestNodeCommProtocol::Response::isAnswer(const WirelessPacket& packet, WirelessPacket::PacketType type,
                                              uint32_t thirdFramingSize) const
{
    const bool wide = packet.asppVersion() == WirelessPacket::aspp_v3;
    if (!BaseStationCommand::isReply(packet, type, wide ? thirdFramingSize : narrowSize, commandId))
        return false;
    const ByteStream& payload = packet.payload();
    const uint32_t node = wide ? payload.read_uint32(2) : payload.read_uint16(2);
    const uint16_t protocol = payload.read_uint16(wide ? 6 : 4);
    return node == m_node && protocol == m_protocol;
}

bool TestNodeCommProtocol::Response::match_success(const WirelessPacket& packet)
{
    return isAnswer(packet, WirelessPacket::packetType_baseSuccessReply, wideSuccessSize);
}

bool TestNodeCommProtocol::Response::match_fail(const WirelessPacket& packet)
{
    return isAnswer(packet, WirelessPacket::packetType_baseErrorReply, wideFailureSize);
}

} // namespace vexa
