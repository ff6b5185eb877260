/*
 * Builds the two datalogging reads and takes their replies apart. The session information reply
 * has a fixed layout, while a logged data reply may be of any length from its header up. The
 * logged data response remembers the flash address it asked for and checks it in successes and
 * failures alike, which tells apart reads of different addresses on the same node. Results are
 * handed out as copies made under the match mutex.
 */
#include "vexa/wireless/commands/DatalogCommands.h"

#include "vexa/wireless/commands/NodeCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

// Id (2), session count (2), start address (4) and logged byte count (4), read below at offsets 0,
// 2, 4 and 8.
constexpr uint32_t sessionInfoSize = 12;
// Id (2) and the echoed flash address (4); the data begins at offset 6.
constexpr uint32_t loggedDataHeader = 6;

} // namespace

ByteStream GetDatalogSessionInfo::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return NodeCommand::build(version, nodeAddress, payload);
}

GetDatalogSessionInfo::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress)
{
}

GetDatalogSessionInfo::Response::~Response()
{
    deactivate();
}

bool GetDatalogSessionInfo::Response::match_success(const WirelessPacket& packet)
{
    if (!NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), sessionInfoSize,
                                  commandId))
        return false;
    const ByteStream& payload = packet.payload();
    m_result.sessionCount = payload.read_uint16(2);
    m_result.startAddress = payload.read_uint32(4);
    m_result.maxLoggedBytes = payload.read_uint32(8);
    return true;
}

bool GetDatalogSessionInfo::Response::match_fail(const WirelessPacket& packet)
{
    // Three bytes are the id and one more, which is not looked at.
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply, nodeAddress(), 3, commandId);
}

DatalogSessionInfoResult GetDatalogSessionInfo::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_result;
}

ByteStream GetLoggedData::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint32_t flashAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    payload.append_uint32(flashAddress);
    return NodeCommand::build(version, nodeAddress, payload);
}

GetLoggedData::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t nodeAddress,
                                  uint32_t flashAddress)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_flashAddress(flashAddress)
{
}

GetLoggedData::Response::~Response()
{
    deactivate();
}

bool GetLoggedData::Response::match_success(const WirelessPacket& packet)
{
    const ByteStream& payload = packet.payload();
    // The length varies, so the payload's own size is passed on and the exact-size test in
    // isNodeReply cannot fail. The lower bound has to be checked here, before the address at bytes
    // 2 to 5 is read.
    if (payload.size() < loggedDataHeader ||
        !NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeSuccessReply, nodeAddress(), payload.size(),
                                  commandId) ||
        payload.read_uint32(2) != m_flashAddress)
        return false;
    // Appends what follows the header. A payload of exactly 6 bytes adds nothing and still counts
    // as a success.
    m_data.data().insert(m_data.data().end(), payload.data().begin() + loggedDataHeader, payload.data().end());
    return true;
}

bool GetLoggedData::Response::match_fail(const WirelessPacket& packet)
{
    // The size of 7 is tested before the address is read, so a shorter failure reply is turned
    // down without reading past its end.
    return NodeCommand::isNodeReply(packet, WirelessPacket::packetType_nodeErrorReply, nodeAddress(), 7, commandId) &&
           packet.payload().read_uint32(2) == m_flashAddress;
}

ByteStream GetLoggedData::Response::data() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_data;
}

} // namespace vexa
