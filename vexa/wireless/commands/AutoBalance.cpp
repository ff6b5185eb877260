/*
 * Builds the two forms of the auto-balance command and recognizes the reply to the framed one. The
 * response compares each incoming packet with the node, channel and target it was created for,
 * stores the result under the match mutex and then notifies the waiting side. A failed balance
 * also completes the response, so being matched and being successful are separate facts.
 */
#include "vexa/wireless/commands/AutoBalance.h"

#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

// Id 2, channel 1, target 4, flag 1, percentage 4 and offset 4 bytes make 16.
constexpr uint32_t replySize = 16;

} // namespace

ByteStream AutoBalance::buildCommand(uint32_t nodeAddress, uint8_t channel, uint16_t targetCount)
{
    ByteStream command;
    command.append_uint8(commandByte);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    command.append_uint8(channel);
    command.append_uint16(targetCount);
    return command;
}

ByteStream AutoBalance_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint8_t channel,
                                        float targetPercent)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint8(channel);
    payload.append_float(targetPercent);
    return NodeCommand::build(version, nodeAddress, payload);
}

AutoBalance_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress, uint8_t channel,
                                   float targetPercent)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_channel(channel), m_target(targetPercent)
{
}

AutoBalance_v2::Response::~Response()
{
    // Done here, while the channel, target and result members still exist; they are destroyed once
    // this body ends.
    deactivate();
}

bool AutoBalance_v2::Response::match(const WirelessPacket& packet)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    // The first matching reply settles the result; a repeated one is refused and cannot overwrite
    // it.
    if (m_fullyMatched)
        return false;
    if (!NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), replySize,
                                  commandId))
        return false;
    const ByteStream& payload = packet.payload();
    // An exact echo only: a target that differs by rounding, or is not a number, belongs to another request.
    if (payload.read_uint8(2) != m_channel || !(payload.read_float(3) == m_target))
        return false;

    const auto flag = static_cast<WirelessTypes::AutoBalanceErrorFlag>(payload.read_uint8(7));
    m_result.errorCode(flag);
    m_result.percentAchieved(payload.read_float(8));
    // The offset arrives as 32 bits and only the low 16 are kept: 0x00018000 becomes 0x8000.
    m_result.hardwareOffset(static_cast<uint16_t>(payload.read_uint32(12) & 0xFFFF));
    m_fullyMatched = true;
    m_success = flag == WirelessTypes::autoBalanceError_success || flag == WirelessTypes::autoBalanceError_maybeInvalid;
    m_event.notify();
    return true;
}

AutoBalanceResult AutoBalance_v2::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_result;
}

} // namespace vexa
