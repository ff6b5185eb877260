#include "vexa/inertial/RawBytePacketCollector.h"

namespace vexa
{

RawBytePacketCollector::~RawBytePacketCollector()
{
    m_ring.setCallback(nullptr);
}

void RawBytePacketCollector::addRawBytePacket(RawBytePacket packet)
{
    m_ring.add(std::move(packet));
}

void RawBytePacketCollector::getRawBytePackets(std::vector<RawBytePacket>& packets, uint32_t timeoutMs,
                                               uint32_t /*maxPackets*/)
{
    m_ring.drain(packets, std::chrono::milliseconds(timeoutMs));
}

} // namespace vexa
