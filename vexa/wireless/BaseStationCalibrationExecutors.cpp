// The calibration and query executors of vexa::BaseStation_Impl (auto-balance, auto-calibrations, poll,
// diagnostic info, single-sensor reads) and the node operations that run them through a node's table.
#include "vexa/core/Error.h"
#include "vexa/wireless/AutoCalResult.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/commands/AutoBalance.h"
#include "vexa/wireless/commands/AutoCal.h"
#include "vexa/wireless/commands/GetDiagnosticInfo.h"
#include "vexa/wireless/commands/Poll.h"
#include "vexa/wireless/commands/ReadSingleSensor.h"

#include <algorithm>
#include <cmath>

namespace vexa
{

namespace
{

// Beyond the node's own estimate of a long-running command.
constexpr uint64_t announcedMargin = 500;
// An announced time is believed up to ten minutes, like the base station's notice.
constexpr double longestAnnounced = 10.0 * 60 * 1000;
constexpr uint64_t autoBalanceMinimumTimeout = 1100;

// Turns a node's announced duration into a wait in milliseconds, margin included: 2.5 s gives 2500
// + 500 = 3000. Zero or negative times give the bare 500.
uint64_t announcedMilliseconds(float seconds)
{
    const double milliseconds = static_cast<double>(seconds) * 1000;
    // This test must come before the casts below, since converting NaN or a value too large for
    // the integer type is undefined. Such input, minus infinity included, waits the longest time,
    // 600000 + 500.
    if (!std::isfinite(milliseconds) || milliseconds > longestAnnounced)
        return static_cast<uint64_t>(longestAnnounced) + announcedMargin;
    return (milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0) + announcedMargin;
}

// Shared ending of the auto-calibrations. The virtual parse picks the byte layout, so the caller's
// result must be of the class that fits the executor.
bool finishAutoCal(AutoCal::Response& response, AutoCalResult& result, uint32_t nodeAddress)
{
    if (response.fullyMatched())
    {
        NodeCommTimes::updateCommTime(nodeAddress);
        // Set apart from parse, so the flag is kept even when the info bytes have the wrong
        // length.
        result.completionFlag(response.completionFlag());
        result.parse(response.infoBytes());
    }
    // Can be false although the result was filled: a complete reply may report a failure.
    return response.success();
}

} // namespace

// Sends a command and waits in up to three stages, each entered only while the reply is
// incomplete. The caller must have activated the pattern already, because the command is written
// at once. The outcome is left in the response.
template <typename Pattern>
void BaseStation_Impl::waitLongRunning(uint32_t nodeAddress, const ByteStream& command, Pattern& response)
{
    m_connection.write(command);
    response.wait(m_nodeCommandsTimeout.load());
    // The base station has answered but the node has not, so the wait is extended by the time the
    // response still expects plus the forwarding margin.
    if (response.baseReceived() && !response.fullyMatched())
        response.wait(forwardedMargin() + response.timeUntilCompletion());
    // Checked after the second wait, since that one may be what brings in the start notice. The
    // notice counts as contact with the node; an announced 4 s then allows another 4500 ms.
    if (response.started() && !response.fullyMatched())
    {
        NodeCommTimes::updateCommTime(nodeAddress);
        response.wait(announcedMilliseconds(response.secondsUntilCompletion()));
    }
}

bool BaseStation_Impl::execAutoBalance(uint32_t nodeAddress, uint8_t channel, float targetPercent,
                                       AutoBalanceResult& result)
{
    // Full scale is 4096 counts, so 50 percent gives 2048.
    const float count = targetPercent * 4096.0f / 100.0f;
    // Clamping comes before the cast because a float outside the range of uint16_t has no defined
    // conversion. A negative target becomes 0, and 1700 percent (69632) becomes 65535; fractions
    // are cut off.
    const auto target = static_cast<uint16_t>(std::clamp(count, 0.0f, 65535.0f));
    m_connection.write(AutoBalance::buildCommand(nodeAddress, channel, target));
    result.errorCode(WirelessTypes::autoBalanceError_legacyNone);
    // No reply is awaited, so true says only that the command was written. The percentage and
    // hardware offset in the result keep their earlier values.
    return true;
}

// Unlike execAutoBalance, this waits for the node's reply. Without a complete one the caller's
// result stays as it was.
bool BaseStation_Impl::execAutoBalance_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint8_t channel,
                                          float targetPercent, AutoBalanceResult& result)
{
    AutoBalance_v2::Response response(m_responseCollector, nodeAddress, channel, targetPercent);
    response.activate();
    const bool success =
        runNodeCommand(nodeAddress, AutoBalance_v2::buildCommand(version, nodeAddress, channel, targetPercent),
                       response, autoBalanceMinimumTimeout);
    // A completed reply carries the outcome even when its flag is a failure.
    if (response.fullyMatched())
        result = response.result();
    return success;
}

bool BaseStation_Impl::execAutoCalNimbo(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                        AutoCalResult& result)
{
    AutoCal::NimboResponse response(m_responseCollector, nodeAddress);
    response.activate();
    waitLongRunning(nodeAddress, AutoCal::buildCommand(version, nodeAddress), response);
    return finishAutoCal(response, result, nodeAddress);
}

// Sends the same command as execAutoCalNimbo and differs only in the response pattern, so the
// choice between the two decides how the reply is read.
bool BaseStation_Impl::execAutoCalNimbo201(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                           AutoCalResult& result)
{
    AutoCal::Nimbo201Response response(m_responseCollector, nodeAddress);
    response.activate();
    waitLongRunning(nodeAddress, AutoCal::buildCommand(version, nodeAddress), response);
    return finishAutoCal(response, result, nodeAddress);
}

bool BaseStation_Impl::execAutoShuntCal(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                        const AutoCalCmdDetails& details, AutoCalResult& result)
{
    // Built before the pattern is activated, so an exception here leaves no pattern behind. The
    // pattern also gets the channel number, which parse skips.
    const ByteStream command = AutoCal::buildShuntCalCommand(version, nodeAddress, details);
    AutoCal::ShuntCalResponse response(m_responseCollector, nodeAddress, details.chNum);
    response.activate();
    waitLongRunning(nodeAddress, command, response);
    return finishAutoCal(response, result, nodeAddress);
}

bool BaseStation_Impl::execGetDiagnosticInfo(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                             std::vector<WirelessDataPoint>& points)
{
    GetDiagnosticInfo::Response response(m_responseCollector, nodeAddress);
    response.activate();
    if (!runNodeCommand(nodeAddress, GetDiagnosticInfo::buildCommand(version, nodeAddress), response, 0))
        return false;
    // Reached only on success; a failed query leaves the caller's points alone.
    points = response.result();
    return true;
}

bool BaseStation_Impl::execPoll(WirelessPacket::AsppVersion version, uint32_t nodeAddress, const ChannelMask& channels,
                                std::map<WirelessChannel::ChannelId, float>& values)
{
    Poll::Response response(m_responseCollector, nodeAddress);
    response.activate();
    waitLongRunning(nodeAddress, Poll::buildCommand(version, nodeAddress, channels), response);
    if (response.fullyMatched())
    {
        NodeCommTimes::updateCommTime(nodeAddress);
        // Merges into the caller's map: polled channels are overwritten and other entries stay, so
        // pass an empty map to get this poll's values alone.
        for (const auto& [channel, value] : response.values())
            values[static_cast<WirelessChannel::ChannelId>(channel)] = value;
    }
    return response.success();
}

bool BaseStation_Impl::readNodeSingleSensor(uint32_t nodeAddress, uint8_t channel, uint16_t& value)
{
    ReadSingleSensor::Response response(m_responseCollector);
    response.activate();
    m_connection.write(ReadSingleSensor::buildCommand(nodeAddress, channel));
    response.wait(m_nodeCommandsTimeout.load());
    // The same extension as in waitLongRunning, but without a stage for a start notice.
    if (response.baseReceived() && !response.fullyMatched())
        response.wait(forwardedMargin() + response.timeUntilCompletion());
    if (!response.success())
        return false;
    value = response.sensorValue();
    NodeCommTimes::updateCommTime(nodeAddress);
    return true;
}

bool BaseStation_Impl::autoBalanceNode(const WirelessProtocol& protocol, uint32_t nodeAddress, uint8_t channel,
                                       float targetPercent, AutoBalanceResult& result)
{
    // The protocol is given this object so that its table entry can call back one of the executors
    // above. With the older form, true does not confirm that the node balanced.
    return protocol.nodeAutoBalance(*this, nodeAddress, channel, targetPercent, result);
}

bool BaseStation_Impl::autoCalNimbo(const WirelessProtocol& protocol, uint32_t nodeAddress, AutoCalResult& result)
{
    return protocol.nodeAutoCalNimbo(*this, nodeAddress, result);
}

bool BaseStation_Impl::autoCalNimbo201(const WirelessProtocol& protocol, uint32_t nodeAddress, AutoCalResult& result)
{
    // The result must be an AutoCalResult_nimbo201. An AutoCalResult_nimbo would accept 31 bytes
    // as well, but read the first slope as an offset.
    return protocol.nodeAutoCalNimbo201(*this, nodeAddress, result);
}

bool BaseStation_Impl::autoShuntCal(const WirelessProtocol& protocol, uint32_t nodeAddress,
                                    const AutoCalCmdDetails& details, AutoCalResult& result)
{
    return protocol.nodeAutoShuntCal(*this, nodeAddress, details, result);
}

bool BaseStation_Impl::pollNode(const WirelessProtocol& protocol, uint32_t nodeAddress, const ChannelMask& channels,
                                std::map<WirelessChannel::ChannelId, float>& values)
{
    // The executors need a packet version that this signature does not carry, so the protocol's
    // entry has to supply it.
    return protocol.nodePoll(*this, nodeAddress, channels, values);
}

bool BaseStation_Impl::getNodeDiagnosticInfo(const WirelessProtocol& protocol, uint32_t nodeAddress,
                                             std::vector<WirelessDataPoint>& points)
{
    return protocol.nodeDiagnosticInfo(*this, nodeAddress, points);
}

} // namespace vexa
