/*
 * Asks a node for a run of EEPROM words and collects the answer into a map from location to value.
 * The matcher checks the whole packet before it stores a word, so a rejected reply leaves the map
 * as it was.
 */
#include "vexa/wireless/commands/BatchEepromRead.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint32_t idSize = 2;
constexpr uint32_t pairSize = 4;

} // namespace

ByteStream BatchEepromRead::buildCommand(uint32_t nodeAddress, uint16_t startLocation)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(startLocation);
    return NodeCommand::build(WirelessPacket::aspp_v3, nodeAddress, payload);
}

BatchEepromRead::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

BatchEepromRead::Response::~Response()
{
    deactivate();
}

bool BatchEepromRead::Response::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    // The size test must precede the subtraction, which is unsigned and would wrap. Ten bytes give
    // 8 % 4 = 0 and hold two pairs, at 2 and 6; eleven give 1 and are rejected.
    if (!packet.deliveryStopFlags().flag0 || packet.type() != WirelessPacket::packetType_nodeSuccessReply ||
        packet.nodeAddress() != nodeAddress() || payload.size() < idSize || payload.read_uint16(0) != commandId ||
        (payload.size() - idSize) % pairSize != 0)
        return false;
    // A location that occurs twice keeps its last value.
    for (uint32_t at = idSize; at < payload.size(); at += pairSize)
        m_words[payload.read_uint16(at)] = payload.read_uint16(at + 2);
    return true;
}

std::map<uint16_t, uint16_t> BatchEepromRead::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_words;
}

} // namespace vexa
