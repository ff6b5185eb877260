/*
 * Encodes the beacon commands and recognises their replies. Both set-beacon forms send the same
 * six-byte payload, the legacy one bare and the other inside a frame. Each set-beacon Response is
 * given the second that was sent; the framed one also uses it to tell its own reply from that of
 * another request. The status Response instead decodes the state out of the reply and keeps it
 * until beaconStatus() is called.
 */
#include "vexa/wireless/commands/BaseStation_Beacon.h"

#include "vexa/wireless/commands/BaseStationCommand.h"

#include <mutex>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint64_t nanosecondsPerSecond = 1000000000ull;

Timestamp utcSecondsToTimestamp(uint32_t seconds)
{
    // Widening before the multiplication keeps it from wrapping at 32 bits; even 0xFFFFFFFF
    // seconds gives about 4.29e18 nanoseconds, which fits in 64 bits.
    return Timestamp(static_cast<uint64_t>(seconds) * nanosecondsPerSecond, Timestamp::EPOCH_UNIX);
}

ByteStream beaconPayload(uint32_t utcSeconds)
{
    ByteStream payload;
    payload.append_uint16(BaseStation_SetBeacon::commandId);
    payload.append_uint32(utcSeconds);
    return payload;
}

} // namespace

ByteStream BaseStation_SetBeacon::buildCommand(uint32_t utcSeconds)
{
    return beaconPayload(utcSeconds);
}

BaseStation_SetBeacon::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t utcSeconds)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress),
      m_utcSeconds(utcSeconds)
{
}

BaseStation_SetBeacon::Response::~Response()
{
    // Done in the derived destructor because the match overrides and members still exist here; by
    // the time the base destructor runs they are gone.
    deactivate();
}

bool BaseStation_SetBeacon::Response::match_success(DataBuffer& data)
{
    // Two bytes must be present before the id is read; with fewer the reply may still be arriving,
    // so this is no match.
    if (data.bytesRemaining() < 2)
        return false;
    // Puts the read position back when the id differs, leaving the bytes for other readers; after
    // a match the saved position is moved past the reply, which consumes it.
    ReadPositionRestorer restore(data);
    if (data.read_uint16() != commandId)
        return false;
    restore.setSavedPosition(data.readPosition());
    return true;
}

// Comes from the constructor argument, not from the reply, so it is available before any match.
Timestamp BaseStation_SetBeacon::Response::beaconStartTime() const
{
    return utcSecondsToTimestamp(m_utcSeconds);
}

ByteStream BaseStation_SetBeacon_v2::buildCommand(WirelessPacket::AsppVersion version, uint32_t utcSeconds)
{
    return BaseStationCommand::build(version, beaconPayload(utcSeconds));
}

BaseStation_SetBeacon_v2::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t utcSeconds)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress),
      m_utcSeconds(utcSeconds)
{
}

BaseStation_SetBeacon_v2::Response::~Response()
{
    deactivate();
}

bool BaseStation_SetBeacon_v2::Response::match_success(const WirelessPacket& packet)
{
    // Six bytes are the id and the four-byte second, which must equal the one sent.
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 6, commandId) &&
           packet.payload().read_uint32(2) == m_utcSeconds;
}

bool BaseStation_SetBeacon_v2::Response::match_fail(const WirelessPacket& packet)
{
    // A refusal carries one byte more than a success; that byte is not examined.
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 7, commandId) &&
           packet.payload().read_uint32(2) == m_utcSeconds;
}

Timestamp BaseStation_SetBeacon_v2::Response::beaconStartTime() const
{
    return utcSecondsToTimestamp(m_utcSeconds);
}

ByteStream BaseStation_BeaconStatus::buildCommand(WirelessPacket::AsppVersion version)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    return BaseStationCommand::build(version, payload);
}

BaseStation_BeaconStatus::Response::Response(std::weak_ptr<ResponseCollector> collector)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress)
{
}

BaseStation_BeaconStatus::Response::~Response()
{
    deactivate();
}

bool BaseStation_BeaconStatus::Response::match_success(const WirelessPacket& packet)
{
    if (!BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 11, commandId))
        return false;
    const ByteStream& payload = packet.payload();
    const uint64_t seconds = payload.read_uint32(3);
    const uint64_t nanoseconds = payload.read_uint32(7);
    // Byte 2 is the on flag, and just the value 1 counts as on. The two time fields are joined in
    // 64 bits: 10 seconds and 500 nanoseconds become 10000000500.
    m_status = BeaconStatus(payload.read_uint8(2) == 1,
                            Timestamp(seconds * nanosecondsPerSecond + nanoseconds, Timestamp::EPOCH_UNIX));
    return true;
}

bool BaseStation_BeaconStatus::Response::match_fail(const WirelessPacket& packet)
{
    return BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseErrorReply, 3, commandId);
}

BeaconStatus BaseStation_BeaconStatus::Response::beaconStatus() const
{
    // The lock keeps the copy from being taken while another holder of the mutex changes the
    // status. Before a match this is the initial value: off, at time 0.
    std::lock_guard<std::mutex> lock(m_matchMutex);
    return m_status;
}

} // namespace vexa
