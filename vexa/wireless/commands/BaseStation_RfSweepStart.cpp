/*
 * Builds the sweep command and recognises its reply by comparing every echoed parameter with those
 * kept in the Response. The Response must therefore be constructed with the same four values that
 * were given to buildCommand, or a valid reply will not match.
 */
#include "vexa/wireless/commands/BaseStation_RfSweepStart.h"

#include "vexa/wireless/commands/BaseStationCommand.h"

#include <utility>

namespace vexa
{

ByteStream BaseStation_RfSweepStart::buildCommand(WirelessPacket::AsppVersion version, uint32_t beginFreq,
                                                  uint32_t endFreq, uint32_t interval, uint16_t options)
{
    ByteStream payload;
    payload.append_uint16(commandId);
    // The fields are written in wire order, not argument order; match_success reads them at the
    // same offsets, so both must change together.
    payload.append_uint16(options);
    payload.append_uint32(beginFreq);
    payload.append_uint32(endFreq);
    payload.append_uint32(interval);
    return BaseStationCommand::build(version, payload);
}

BaseStation_RfSweepStart::Response::Response(std::weak_ptr<ResponseCollector> collector, uint32_t beginFreq,
                                             uint32_t endFreq, uint32_t interval, uint16_t options)
    : WirelessResponsePattern(std::move(collector), commandId, WirelessPacket::baseStationAddress),
      m_beginFreq(beginFreq), m_endFreq(endFreq), m_interval(interval), m_options(options)
{
}

BaseStation_RfSweepStart::Response::~Response()
{
    deactivate();
}

bool BaseStation_RfSweepStart::Response::match_success(const WirelessPacket& packet)
{
    // Sixteen bytes are the id and options at 2 each plus three parameters at 4 each, which makes
    // the reads up to offset 12 valid.
    if (!BaseStationCommand::isReply(packet, WirelessPacket::packetType_baseSuccessReply, 16, commandId))
        return false;
    const ByteStream& payload = packet.payload();
    return payload.read_uint16(2) == m_options && payload.read_uint32(4) == m_beginFreq &&
           payload.read_uint32(8) == m_endFreq && payload.read_uint32(12) == m_interval;
}

} // namespace vexa
