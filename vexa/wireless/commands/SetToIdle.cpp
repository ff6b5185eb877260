/*
 * Starts a node idling and follows the command until it is answered, cancelled or given up. The
 * builders make the bytes to send, and a Response then waits for raw words or, in the framed form,
 * for packets. Matching threads store the outcome through finish(), while callers poll result()
 * and may call cancel(), so the outcome and the time of the last stop byte are shared under the
 * status mutex. Where both mutexes are needed, the match mutex is taken first.
 */
#include "vexa/wireless/commands/SetToIdle.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessFraming.h"
#include "vexa/wireless/commands/BaseStationCommand.h"

#include <utility>

namespace vexa
{

namespace
{

constexpr uint8_t legacyStartByte = 0xAA;
constexpr uint8_t legacyFlagsByte = 0xFE; // as on the wire; the other node commands use 0x05
constexpr uint16_t idleWord = 0x9001;
constexpr uint16_t canceledWord = 0x2101;
constexpr uint32_t infiniteSeconds = 0x7F800000; // +infinity: the base station tries until it is done
constexpr int stopByteWrites = 5;
constexpr uint64_t stopBytePause = 50;

const ByteStream& stopByte()
{
    static const ByteStream bytes(Bytes{0x01});
    return bytes;
}

} // namespace

// The checksum argument is worked out before it is appended, when the command holds eight bytes,
// so checksum16(1, 7) covers all of them except the start byte.
ByteStream SetToIdle::buildCommand(uint32_t nodeAddress)
{
    ByteStream command;
    command.append_uint8(legacyStartByte);
    command.append_uint8(legacyFlagsByte);
    command.append_uint8(WirelessPacket::packetType_nodeCommand);
    command.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    command.append_uint8(2);
    command.append_uint16(commandId);
    command.append_uint16(command.checksum16(1, command.size() - 1));
    return command;
}

// The response holds a BaseStation object of its own, so the destructor can still reach the
// connection after the caller's reference has ended.
SetToIdle::Response::Response(uint32_t nodeAddress, const BaseStation& baseStation,
                              std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, nodeAddress), m_baseStation(baseStation)
{
}

// Destroying an unfinished command cancels it, which can block for the four pauses in cancel(),
// 200 ms or more. An exception must not leave a destructor, hence the catch, and deactivate() runs
// whether or not the stop bytes went out.
SetToIdle::Response::~Response()
{
    try
    {
        cancel();
    }
    catch (...) // a link that is gone cannot take the stop byte, and nobody is left to tell
    {
    }
    deactivate();
}

// The first result stands. The time test is the same as in result(), so a command once reported as
// failed cannot turn into a success later: with the last stop byte at 200 ms, an answer at 1100 ms
// counts and one at 1200 ms does not.
void SetToIdle::Response::finish(SetToIdleResult result)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_result != setToIdleResult_notComplete || (m_lastStopByte && now - *m_lastStopByte >= cancelAnswerWait))
        return; // an answer after the command was given up changes nothing
    m_result = result;
    if (result == setToIdleResult_success)
    {
        m_success = true;
        NodeCommTimes::updateDeviceState(nodeAddress(), DeviceState::idle);
    }
}

// Takes two bytes from the buffer only if they form one of the two words. A late word that
// finish() ignores is still consumed and still completes the pattern.
bool SetToIdle::Response::match(DataBuffer& data)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (data.bytesRemaining() < 2)
        return false;
    const uint32_t start = data.readPosition();
    const uint16_t word = data.read_uint16();
    if (word != idleWord && word != canceledWord)
    {
        // Gives the two bytes back, so that whatever reads the buffer next finds them in place.
        data.setReadPosition(start);
        return false;
    }
    {
        std::lock_guard<std::mutex> status(m_statusMutex);
        finish(word == idleWord ? setToIdleResult_success : setToIdleResult_canceled);
    }
    m_fullyMatched = true;
    m_event.notify();
    return true;
}

// Failure is worked out from the clock at each call and is not stored in m_result, so no timer is
// needed to end a cancelled command.
SetToIdle::SetToIdleResult SetToIdle::Response::result() const
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    if (m_result == setToIdleResult_notComplete && m_lastStopByte &&
        std::chrono::steady_clock::now() - *m_lastStopByte >= cancelAnswerWait)
        return setToIdleResult_failed;
    return m_result;
}

// No mutex is held while writing or sleeping, otherwise match() could not record the answer this
// loop is waiting for. An exception from the write goes to the caller.
void SetToIdle::Response::cancel()
{
    if (result() != setToIdleResult_notComplete)
        return;
    Connection& connection = m_baseStation.impl().connection();
    for (int write = 0; write < stopByteWrites; ++write)
    {
        if (write > 0)
        {
            Utils::threadSleep(stopBytePause);
            if (result() != setToIdleResult_notComplete)
                return;
        }
        connection.write(stopByte());
        // Each write moves the stamp forward, so the wait for an answer runs from the last stop
        // byte and not from the first.
        std::lock_guard<std::mutex> lock(m_statusMutex);
        m_lastStopByte = std::chrono::steady_clock::now();
    }
}

// The address width follows commandFraming(version): the payload is six bytes in the third framing
// and four otherwise.
ByteStream SetToIdle_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t nodeAddress)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    if (BaseStationCommand::commandFraming(version) == WirelessPacket::aspp_v3)
        payload.append_uint32(nodeAddress);
    else
        payload.append_uint16(WirelessFraming::firstFramingAddress(nodeAddress));
    return BaseStationCommand::build(version, payload);
}

// The base constructor registers the legacy id 0x0090; match() below compares packets with 0x0091
// itself.
SetToIdle_v2::Response::Response(uint32_t nodeAddress, const BaseStation& baseStation,
                                 std::weak_ptr<ResponseCollector> collector)
    : SetToIdle::Response(nodeAddress, baseStation, std::move(collector))
{
}

// Deactivates while the members of this class still exist. The base destructor then cancels and
// deactivates again, so deactivate() has to bear a second call.
SetToIdle_v2::Response::~Response()
{
    deactivate();
}

// Handles two packets, the start notice and the final reply. The size tests stand before the
// payload reads in each condition, because the offsets depend on the framing. The final reply is
// accepted even if no notice was seen.
bool SetToIdle_v2::Response::match(const WirelessPacket& packet)
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    if (!packet.deliveryStopFlags().flag0)
        return false;
    const ByteStream& payload = packet.payload();
    const bool wide = packet.asppVersion() == WirelessPacket::aspp_v3;
    const auto nodeAt = [&](uint32_t position)
    { return wide ? payload.read_uint32(position) : payload.read_uint16(position); };

    // The notice is id (2), one unchecked byte, time (4) and node (2 or 4), giving 9 or 11 bytes.
    // It wakes a waiter but leaves m_fullyMatched alone, since the outcome is still to come. A
    // repeated notice is not matched.
    if (!m_started && packet.type() == WirelessPacket::packetType_baseNodeReply &&
        payload.size() == (wide ? 11u : 9u) && payload.read_uint16(0) == commandId &&
        payload.read_uint32(3) == infiniteSeconds && nodeAt(7) == nodeAddress())
    {
        m_started = true;
        m_event.notify();
        return true;
    }

    if (packet.type() != WirelessPacket::packetType_baseSuccessReply || payload.size() != (wide ? 7u : 5u) ||
        payload.read_uint16(0) != commandId || nodeAt(2) != nodeAddress())
        return false;
    const uint8_t status = payload.read_uint8(wide ? 6 : 4);
    // An unknown status leaves the packet unmatched and the command running.
    if (status > 1)
        return false;
    {
        std::lock_guard<std::mutex> statusLock(m_statusMutex);
        finish(status == 0 ? SetToIdle::setToIdleResult_success : SetToIdle::setToIdleResult_canceled);
    }
    m_fullyMatched = true;
    m_event.notify();
    return true;
}

bool SetToIdle_v2::Response::started() const
{
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_started;
}

// The response must not be null, as both calls below dereference it. Releasing its last owner runs
// the destructor, which cancels a command still in progress.
SetToIdleStatus::SetToIdleStatus(std::shared_ptr<SetToIdle::Response> response) : m_response(std::move(response)) {}

SetToIdle::SetToIdleResult SetToIdleStatus::result() const
{
    return m_response->result();
}

// The flag records that a cancel was requested, even if the command had already finished; result()
// tells how it ended. If the write throws, the flag stays as it was.
void SetToIdleStatus::cancel()
{
    m_response->cancel();
    m_canceled = true;
}

} // namespace vexa
