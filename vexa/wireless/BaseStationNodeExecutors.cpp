// The node executors of vexa::BaseStation_Impl: each builds one node command, registers its reply
// pattern, runs it through runNodeCommand and turns the outcome into a result or an error.
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessResponsePattern.h"
#include "vexa/wireless/commands/BatchEepromRead.h"
#include "vexa/wireless/commands/LongPing.h"
#include "vexa/wireless/commands/PageDownload.h"
#include "vexa/wireless/commands/ReadEeprom.h"
#include "vexa/wireless/commands/Reset.h"
#include "vexa/wireless/commands/Sleep.h"
#include "vexa/wireless/commands/TestNodeCommProtocol.h"
#include "vexa/wireless/commands/WriteEeprom.h"

#include <algorithm>

namespace vexa
{

namespace
{

constexpr const char* resetFailed = "Failed to reset the Node";

} // namespace

// The caller must have activated the pattern already, because the bytes leave in the first
// statement and a quick reply would otherwise find nothing registered. A false return covers both
// silence and a refusal; callers that need the difference ask the pattern itself.
bool BaseStation_Impl::runNodeCommand(uint32_t nodeAddress, const ByteStream& command,
                                      WirelessResponsePattern& response, uint64_t minimumTimeout)
{
    m_connection.write(command);
    // The longer of the shared node time-out and the caller's minimum: with the serial default of
    // 80 ms, a minimum of 0 waits 80 and a minimum of 200 waits 200.
    response.wait(std::max(m_nodeCommandsTimeout.load(), minimumTimeout));
    // The base station has taken the command but the node's part is still missing, so the wait is
    // extended by the time the pattern still expects plus a margin for the link. On a serial port
    // with 40 ms outstanding that is 75 + 40 = 115 ms.
    if (response.baseReceived() && !response.fullyMatched())
        response.wait(std::max(minimumTimeout, forwardedMargin() + response.timeUntilCompletion()));
    if (!response.success())
        return false;
    // Reached on success alone, so a failed command leaves the node's recorded time and state as
    // they were. The state becomes idle whichever command ran; sleepNode relies on this coming
    // first and then overwrites it with sleep.
    NodeCommTimes::updateCommTime(nodeAddress);
    NodeCommTimes::updateDeviceState(nodeAddress, DeviceState::idle);
    return true;
}

// The outcome of runNodeCommand is dropped on purpose: the returned PingResponse carries success
// or failure itself, and sleepNode reads it from there.
PingResponse BaseStation_Impl::execLongPing(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    LongPing::Response response(m_responseCollector, nodeAddress);
    response.activate();
    runNodeCommand(nodeAddress, LongPing::buildCommand(version, nodeAddress), response, 0);
    return response.result();
}

// Failure is thrown here, not returned as false. The reset type is given to both the pattern and
// the command, and the two must agree or the reply would be matched against the wrong reset.
void BaseStation_Impl::execNodeCyclePower_v2(uint32_t nodeAddress)
{
    Reset_v2::Response response(m_responseCollector, nodeAddress, Reset_v2::resetType_cyclePower);
    response.activate();
    if (!runNodeCommand(nodeAddress, Reset_v2::buildCommand(nodeAddress, Reset_v2::resetType_cyclePower), response, 0))
        throw Error_NodeCommunication(nodeAddress, resetFailed);
}

void BaseStation_Impl::execNodeResetRadio_v2(uint32_t nodeAddress)
{
    Reset_v2::Response response(m_responseCollector, nodeAddress, Reset_v2::resetType_resetRadio);
    response.activate();
    if (!runNodeCommand(nodeAddress, Reset_v2::buildCommand(nodeAddress, Reset_v2::resetType_resetRadio), response, 0))
        throw Error_NodeCommunication(nodeAddress, resetFailed);
}

// The legacy form has no reply to wait for, so true means only that the bytes were written. No
// pattern is registered and the node's contact time is not touched.
bool BaseStation_Impl::execSleep(uint32_t nodeAddress)
{
    m_connection.write(Sleep::buildCommand(nodeAddress));
    return true;
}

bool BaseStation_Impl::execSleep_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    Sleep_v2::Response response(m_responseCollector, nodeAddress);
    response.activate();
    return runNodeCommand(nodeAddress, Sleep_v2::buildCommand(version, nodeAddress), response, 0);
}

// On failure the caller's value is left unchanged, so it must not be used unless the result is
// true.
bool BaseStation_Impl::execReadEeprom(uint32_t nodeAddress, uint16_t location, uint16_t& value)
{
    ReadEeprom::Response response(m_responseCollector, nodeAddress);
    response.activate();
    if (!runNodeCommand(nodeAddress, ReadEeprom::buildCommand(nodeAddress, location), response,
                        0))
        return false;
    value = response.result();
    return true;
}

// Unlike the legacy read, the pattern is also given the location, and a failed reply carries an
// error code.
bool BaseStation_Impl::execReadEeprom_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location,
                                         uint16_t& value)
{
    ReadEeprom_v2::Response response(m_responseCollector, nodeAddress, location);
    response.activate();
    if (!runNodeCommand(nodeAddress, ReadEeprom_v2::buildCommand(version, nodeAddress, location), response, 0))
    {
        // Turns the reply's error code into an exception where it has one for it; the false below
        // is reached for the codes it returns from, which makes them an ordinary failed read.
        throwEepromError(response.errorCode(), location);
        return false;
    }
    value = response.result();
    return true;
}

bool BaseStation_Impl::execWriteEeprom(uint32_t nodeAddress, uint16_t location, uint16_t value)
{
    WriteEeprom::Response response(m_responseCollector, nodeAddress);
    response.activate();
    return runNodeCommand(nodeAddress, WriteEeprom::buildCommand(nodeAddress, location, value),
                          response, 0);
}

// The pattern is given the location and value as well as the node, where the legacy write's
// pattern has the node alone. Failures are handled as in execReadEeprom_v2.
bool BaseStation_Impl::execWriteEeprom_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location,
                                          uint16_t value)
{
    WriteEeprom_v2::Response response(m_responseCollector, nodeAddress, location, value);
    response.activate();
    if (!runNodeCommand(nodeAddress, WriteEeprom_v2::buildCommand(version, nodeAddress, location, value), response, 0))
    {
        throwEepromError(response.errorCode(), location);
        return false;
    }
    return true;
}

bool BaseStation_Impl::execBatchEepromRead(uint32_t nodeAddress, uint16_t startLocation,
                                           std::map<uint16_t, uint16_t>& words)
{
    // Emptied before sending, so a failed batch read leaves an empty map and not the words of an
    // earlier one.
    words.clear();
    BatchEepromRead::Response response(m_responseCollector, nodeAddress);
    response.activate();
    if (!runNodeCommand(nodeAddress, BatchEepromRead::buildCommand(nodeAddress, startLocation), response, 0))
        return false;
    words = response.result();
    return true;
}

bool BaseStation_Impl::execTestNodeCommProtocol(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                                WirelessTypes::CommProtocol protocol)
{
    TestNodeCommProtocol::Response response(m_responseCollector, nodeAddress, protocol);
    response.activate();
    return runNodeCommand(nodeAddress, TestNodeCommProtocol::buildCommand(version, nodeAddress, protocol), response, 0);
}

// The pattern is built from the collector alone; the node address goes into the command and the
// contact records. On success the page replaces what data held, whereas execGetLoggedData appends.
bool BaseStation_Impl::execPageDownload(uint32_t nodeAddress, uint16_t page, ByteStream& data)
{
    PageDownload::Response response(m_responseCollector);
    response.activate();
    if (!runNodeCommand(nodeAddress, ReadPage::buildCommand(nodeAddress, page), response, 0))
        return false;
    data = response.data();
    return true;
}

} // namespace vexa
