/*
 * Builds the commands that write new firmware to a node and recognises the replies to them. Arm
 * and finalize send an id alone, while both forms of write page go through pageCommand and differ
 * in the count field and the length limit. Each Response hands its command id and node address to
 * the base class, then judges a packet by type, payload length and leading word. The second form
 * of write page also compares the reply with the piece that was sent.
 */
#include "vexa/wireless/commands/NodeUpgrade.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/commands/NodeCommand.h"

#include <utility>

namespace vexa
{

namespace
{

ByteStream bareNodeCommand(uint32_t nodeAddress, uint16_t commandId)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, payload);
}

ByteStream pageCommand(uint32_t nodeAddress, uint16_t page, const Bytes& bytes, uint16_t offset, bool withCount,
                       uint16_t maximumLength)
{
    // The limit keeps the payload within 255 bytes: 6 + 249 without the count, 8 + 247 with it. An
    // empty piece passes.
    if (bytes.size() > maximumLength)
        throw Error("A firmware piece is too long for one command.");
    ByteStream payload;
    // Both forms declare the same id, 0xB2B2, so the version-1 constant serves for either; give
    // them different ids and this line must choose.
    payload.append_uint16(WritePage_v1::commandId);
    payload.append_uint16(page);
    payload.append_uint16(offset);
    if (withCount)
        payload.append_uint16(static_cast<uint16_t>(bytes.size()));
    payload.appendBytes(bytes);
    return NodeCommand::build(WirelessPacket::aspp_v1, nodeAddress, payload);
}

} // namespace

ByteStream ArmUpgrade::buildCommand(uint32_t nodeAddress)
{
    return bareNodeCommand(nodeAddress, commandId);
}

ArmUpgrade_v1::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), ArmUpgrade::commandId, nodeAddress)
{
}

ArmUpgrade_v1::Response::~Response()
{
    // Done here and not left to the base destructor, because once this body has ended a virtual
    // call no longer reaches this class's match_success.
    deactivate();
}

bool ArmUpgrade_v1::Response::match_success(const WirelessPacket& packet)
{
    // The 3 counts the two id bytes and one more, whose value is not looked at here.
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeCommand, nodeAddress(), 3,
                                    ArmUpgrade::commandId);
}

ArmUpgrade_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), ArmUpgrade::commandId, nodeAddress)
{
}

ArmUpgrade_v2::Response::~Response()
{
    deactivate();
}

bool ArmUpgrade_v2::Response::match_success(const WirelessPacket& packet)
{
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), 2,
                                    ArmUpgrade::commandId);
}

ByteStream FinalizeUpgrade::buildCommand(uint32_t nodeAddress)
{
    return bareNodeCommand(nodeAddress, commandId);
}

FinalizeUpgrade::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

FinalizeUpgrade::Response::~Response()
{
    deactivate();
}

bool FinalizeUpgrade::Response::match_success(const WirelessPacket& packet)
{
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), 2, commandId);
}

ByteStream WritePage_v1::buildCommand(uint32_t nodeAddress, uint16_t page, const Bytes& bytes, uint16_t offset)
{
    return pageCommand(nodeAddress, page, bytes, offset, false, maximumLength);
}

WritePage_v1::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

WritePage_v1::Response::~Response()
{
    deactivate();
}

bool WritePage_v1::Response::match_success(const WirelessPacket& packet)
{
    // The leading word expected is 0, not the command id, and the packet type is the error one
    // even though this is the success reply. Keep one such write outstanding per node, since a
    // reply cannot be tied to its piece.
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply, nodeAddress(), 2, 0);
}

ByteStream WritePage_v2::buildCommand(uint32_t nodeAddress, uint16_t page, const Bytes& bytes, uint16_t offset)
{
    return pageCommand(nodeAddress, page, bytes, offset, true, maximumLength);
}

WritePage_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint16_t nodeAddress, uint16_t page,
                                 uint16_t offset, uint16_t dataLength)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_page(page), m_offset(offset),
      m_dataLength(dataLength)
{
}

WritePage_v2::Response::~Response()
{
    deactivate();
}

bool WritePage_v2::Response::match_success(const WirelessPacket& packet)
{
    // The length of 8 is settled first because the reads below reach bytes 2 to 7. A write of 247
    // bytes at offset 0 of page 3 is completed only by a reply holding 3, 0 and 247, so a late
    // reply to another piece is not taken for this one.
    if (!NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), 8, commandId))
        return false;
    const ByteStream& payload = packet.payload();
    return payload.read_uint16(2) == m_page && payload.read_uint16(4) == m_offset &&
           payload.read_uint16(6) == m_dataLength;
}

} // namespace vexa
