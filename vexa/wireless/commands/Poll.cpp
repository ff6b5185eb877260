/*
 * Asks a node for the current values of chosen channels and turns the reply into a map from
 * channel number to float. The reply is decoded by the mask it carries, not the one requested, so
 * callers should look up channels in values() and not assume they are there.
 */
#include "vexa/wireless/commands/Poll.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint32_t headerSize = 4; // id and mask
constexpr uint8_t maskBits = 16;

} // namespace

ByteStream Poll::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, const ChannelMask& channels)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint16(channels.toMask());
    return NodeCommand::build(version, nodeAddress, payload);
}

Poll::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : LongRunningNodeResponse(std::move(collector), commandId, nodeAddress)
{
}

Poll::Response::~Response()
{
    deactivate();
}

bool Poll::Response::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    if (!packet.deliveryStopFlags().flag0 || packet.type() != WirelessPacket::packetType_nodeSuccessReply ||
        packet.nodeAddress() != nodeAddress() || payload.size() < headerSize || payload.read_uint16(0) != commandId)
        return false;
    const ChannelMask mask(payload.read_uint16(2));
    // Mask 0x0005 names channels 1 and 3, so the payload must be 4 + 2 x 4 = 12 bytes. This exact
    // fit keeps the float reads below inside the payload.
    if (payload.size() != headerSize + 4u * mask.count())
        return false;

    // Kept only once the whole reply has been read, so a damaged one leaves the values of none.
    std::map<uint8_t, float> values;
    uint32_t at = headerSize;
    for (uint8_t bit = 0; bit < maskBits; ++bit)
    {
        const uint8_t channel = static_cast<uint8_t>(bit + 1);
        // The floats are packed without gaps, so a skipped channel must not advance the offset:
        // with mask 0x0005, channel 3 is read at 8.
        if (!mask.enabled(channel))
            continue;
        values[channel] = payload.read_float(at);
        at += 4;
    }
    m_values = std::move(values);
    return true;
}

std::map<uint8_t, float> Poll::Response::values() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_values;
}

} // namespace vexa
