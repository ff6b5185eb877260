/*
 * Requests a node's diagnostic values and turns the reply's item chain into channel data points.
 * The chain is validated as a whole before it is decoded, and result returns a copy of the points
 * under the match mutex.
 */
#include "vexa/wireless/commands/GetDiagnosticInfo.h"

#include "vexa/wireless/commands/NodeCommand.h"
#include "vexa/wireless/packets/DiagnosticItems.h"

#include <mutex>
#include <utility>

namespace vexa
{

ByteStream GetDiagnosticInfo::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return NodeCommand::build(version, nodeAddress, payload);
}

GetDiagnosticInfo::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

GetDiagnosticInfo::Response::~Response()
{
    deactivate();
}

bool GetDiagnosticInfo::Response::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    // Items start at offset 2, behind the id. The size test comes before the id is read, and
    // isNodeReply is not used because it wants one exact size, while the chain's length varies.
    if (!packet.deliveryStopFlags().flag0 || packet.type() != WirelessPacket::packetType_nodeSuccessReply ||
        packet.nodeAddress() != nodeAddress() || payload.size() < 2 || payload.read_uint16(0) != commandId ||
        !DiagnosticItems::valid(payload, 2, payload.size()))
        return false;
    // Decoded into a local list first, then appended to the stored points.
    DataSweep::ChannelData points;
    DiagnosticItems::read(payload, 2, payload.size(), points);
    m_points.insert(m_points.end(), points.begin(), points.end());
    return true;
}

DataSweep::ChannelData GetDiagnosticInfo::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_points;
}

} // namespace vexa
