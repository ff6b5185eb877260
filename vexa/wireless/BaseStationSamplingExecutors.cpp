// The sampling, idle and datalog executors of vexa::BaseStation_Impl and the node operations that run
// them.
#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/commands/NodeSampling.h"

#include <algorithm>

namespace vexa
{

namespace
{

// A minimum handed to runNodeCommand: it raises the 80 ms default of a local link to 200, and has
// no effect on a network link, whose default is already 800.
constexpr uint64_t sessionInfoTimeout = 200;
constexpr int legacyStartWrites = 3;
// Pauses fall between writes, not after the last: three writes make two pauses, so the legacy
// start takes at least 100 ms.
constexpr uint64_t legacyStartPause = 50;
constexpr int setToIdlePings = 5;

} // namespace

// Uses the base station's current table, whereas the operations below take theirs from the caller.
// The shared pointer keeps that table alive through the call even if another thread clears the
// caches.
SetToIdleStatus BaseStation_Impl::setNodeToIdle(uint32_t nodeAddress, const BaseStation& baseStation)
{
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    return table->setToIdle(*this, nodeAddress, baseStation);
}

// The table decides which form of the command is sent; its entry receives this object so that it
// can call back into the matching executor. The operations that follow work the same way.
bool BaseStation_Impl::eraseNode(const WirelessProtocol& protocol, uint32_t nodeAddress)
{
    return protocol.nodeErase(*this, nodeAddress);
}

bool BaseStation_Impl::startNodeSyncSampling(const WirelessProtocol& protocol, uint32_t nodeAddress)
{
    return protocol.nodeStartSyncSampling(*this, nodeAddress);
}

bool BaseStation_Impl::startNodeNonSyncSampling(const WirelessProtocol& protocol, uint32_t nodeAddress)
{
    return protocol.nodeStartNonSyncSampling(*this, nodeAddress);
}

bool BaseStation_Impl::getNodeDatalogSessionInfo(const WirelessProtocol& protocol, uint32_t nodeAddress,
                                                 DatalogSessionInfoResult& result)
{
    return protocol.nodeDatalogSessionInfo(*this, nodeAddress, result);
}

bool BaseStation_Impl::getNodeLoggedData(const WirelessProtocol& protocol, uint32_t nodeAddress, uint32_t flashAddress,
                                         ByteStream& data, uint16_t& byteCount)
{
    return protocol.nodeGetLoggedData(*this, nodeAddress, flashAddress, data, byteCount);
}

// Waits in the same two steps as runNodeCommand but does not go through it, so that success
// updates the node's contact time without marking the node idle.
bool BaseStation_Impl::armNodeForDatalogging(uint32_t nodeAddress, const std::string& message)
{
    ArmForDatalogging::Response response(m_responseCollector, nodeAddress);
    response.activate();
    m_connection.write(ArmForDatalogging::buildCommand(nodeAddress, message));
    response.wait(m_nodeCommandsTimeout.load());
    if (response.baseReceived() && !response.fullyMatched())
        response.wait(forwardedMargin() + response.timeUntilCompletion());
    if (!response.success())
        return false;
    NodeCommTimes::updateCommTime(nodeAddress);
    return true;
}

// Write only: no reply is awaited, so the caller learns nothing about whether the node heard it.
void BaseStation_Impl::triggerNodeDatalogging(uint32_t nodeAddress)
{
    m_connection.write(TriggerDatalogging::buildCommand(nodeAddress));
}

// Returns as soon as the command is written. The activated pattern goes to the caller, who follows
// the stream through it, while the sweeps reach the callback moved into it.
std::shared_ptr<WirelessResponsePattern>
BaseStation_Impl::startNodeStreaming(uint32_t nodeAddress, const Version& nodeFirmware,
                                     std::function<void(const std::vector<uint16_t>&)> data)
{
    auto response = std::make_shared<Node_StartStreaming::Response>(m_responseCollector, nodeAddress, nodeFirmware,
                                                                    std::move(data));
    // Before the write, so that data arriving straight after the command already has a pattern to
    // match.
    response->activate();
    m_connection.write(Node_StartStreaming::buildCommand(nodeAddress));
    return response;
}

// This legacy pattern is not given the node address, unlike the one in execErase_v2.
bool BaseStation_Impl::execErase(uint32_t nodeAddress)
{
    Erase::Response response(m_responseCollector);
    response.activate();
    return runNodeCommand(nodeAddress, Erase::buildCommand(nodeAddress), response, 0);
}

bool BaseStation_Impl::execErase_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    Erase_v2::Response response(m_responseCollector, nodeAddress);
    response.activate();
    return runNodeCommand(nodeAddress, Erase_v2::buildCommand(version, nodeAddress), response, 0);
}

bool BaseStation_Impl::execStartSyncSampling(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    StartSyncSampling::Response response(m_responseCollector, nodeAddress);
    response.activate();
    return runNodeCommand(nodeAddress, StartSyncSampling::buildCommand(version, nodeAddress), response, 0);
}

// There is no acknowledgement in this form, so the same bytes are sent three times to improve the
// chance that one is heard. The result is true whenever the writes go through, whatever the node
// did.
bool BaseStation_Impl::execStartNonSyncSampling(uint32_t nodeAddress)
{
    const ByteStream command = StartNonSyncSampling::buildCommand(nodeAddress);
    for (int write = 0; write < legacyStartWrites; ++write)
    {
        if (write > 0)
            Utils::threadSleep(legacyStartPause);
        m_connection.write(command);
    }
    return true;
}

// With a reply to wait for, one write is enough and false means that the start was not confirmed.
bool BaseStation_Impl::execStartNonSyncSampling_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    StartNonSyncSampling_v2::Response response(m_responseCollector, nodeAddress);
    response.activate();
    return runNodeCommand(nodeAddress, StartNonSyncSampling_v2::buildCommand(version, nodeAddress), response, 0);
}

bool BaseStation_Impl::execGetDatalogSessionInfo(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                                 DatalogSessionInfoResult& result)
{
    GetDatalogSessionInfo::Response response(m_responseCollector, nodeAddress);
    response.activate();
    if (!runNodeCommand(nodeAddress, GetDatalogSessionInfo::buildCommand(version, nodeAddress), response,
                        sessionInfoTimeout))
        return false;
    result = response.result();
    return true;
}

// Adds the received bytes to the end of data, so successive calls can collect a whole session in
// one stream. On failure data is unchanged and byteCount is 0.
bool BaseStation_Impl::execGetLoggedData(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                         uint32_t flashAddress, ByteStream& data, uint16_t& byteCount)
{
    byteCount = 0;
    GetLoggedData::Response response(m_responseCollector, nodeAddress, flashAddress);
    response.activate();
    if (!runNodeCommand(nodeAddress, GetLoggedData::buildCommand(version, nodeAddress, flashAddress), response, 0))
        return false;
    // Held in a local so that both iterators of the insert below come from the same object.
    const ByteStream received = response.data();
    data.data().insert(data.data().end(), received.data().begin(), received.data().end());
    // Capped, since a plain cast would wrap: 65536 bytes would be reported as 0.
    byteCount = static_cast<uint16_t>(std::min<std::size_t>(received.size(), 0xFFFF));
    return true;
}

namespace
{

// Tries up to five pings and returns at the first answer. ping() turns library errors into false,
// so an error uses up one try and does not end the loop; the exception comes after the fifth.
void requireBaseStation(BaseStation_Impl& base)
{
    for (int attempt = 0; attempt < setToIdlePings; ++attempt)
        if (base.ping())
            return;
    throw Error_Communication("Failed to communicate with the Base Station.");
}

} // namespace

// The base station is checked first, so that a dead link is reported as such and not as a node
// that will not stop. The pattern is shared because the process goes on after this returns: the
// status object keeps it and is how the caller follows the outcome.
SetToIdleStatus BaseStation_Impl::execSetToIdle(uint32_t nodeAddress, const BaseStation& baseStation)
{
    requireBaseStation(*this);
    auto response = std::make_shared<SetToIdle::Response>(nodeAddress, baseStation, m_responseCollector);
    response->activate();
    m_connection.write(SetToIdle::buildCommand(nodeAddress));
    return SetToIdleStatus(response);
}

SetToIdleStatus BaseStation_Impl::execSetToIdle_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                                   const BaseStation& baseStation)
{
    requireBaseStation(*this);
    auto response = std::make_shared<SetToIdle_v2::Response>(nodeAddress, baseStation, m_responseCollector);
    response->activate();
    m_connection.write(SetToIdle_v2::buildCommand(version, nodeAddress));
    // Waits the base-station time-out only, since what is awaited is the start of the process and
    // not its end. The status can therefore be returned while the node is still being stopped.
    response->wait(m_baseCommandsTimeout.load());
    // A base station that did not confirm the start leaves nothing to follow, so this throws where
    // the legacy form would hand back a status.
    if (!response->started())
        throw Error_Communication("Failed to start the Set to Idle process.");
    return SetToIdleStatus(response);
}

} // namespace vexa
