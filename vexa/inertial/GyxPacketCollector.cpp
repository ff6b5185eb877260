#include "vexa/inertial/GyxPacketCollector.h"

#include <cstdlib>

namespace vexa
{

namespace
{

constexpr int64_t maxPredictionErrorNs = 500'000'000;
constexpr double predictionWeight = 0.999;

} // namespace

GyxPacketCollector::~GyxPacketCollector()
{
    m_ring.setCallback(nullptr);
}

void GyxPacketCollector::addDataPacket(const GyxPacket& packet)
{
    GyxDataPacket decoded(packet);
    adjustCollectedTime(decoded);
    m_ring.add(std::move(decoded));
}

void GyxPacketCollector::getDataPackets(std::vector<GyxDataPacket>& packets)
{
    m_ring.drain(packets, std::chrono::milliseconds(10));
}

void GyxPacketCollector::adjustCollectedTime(GyxDataPacket& packet)
{
    const uint8_t descriptorSet = packet.descriptorSet();
    if (!packet.hasUtcTime())
    {
        lastPacketBySet.erase(descriptorSet);
        return;
    }
    const auto last = lastPacketBySet.find(descriptorSet);
    if (last == lastPacketBySet.end())
    {
        lastPacketBySet.emplace(descriptorSet,
                                TimeReference{packet.collectedTime(), packet.utcTime(), packet.hasUtcTime()});
        return;
    }
    const TimeReference& reference = last->second;
    const uint64_t utc = packet.utcTime().nanoseconds();
    const uint64_t referenceUtc = reference.utcTime.nanoseconds();
    if (reference.hasUtcTime && utc >= referenceUtc)
    {
        const uint64_t collected = packet.collectedTime().nanoseconds();
        const uint64_t predicted = reference.collectedTime.nanoseconds() + (utc - referenceUtc);
        const int64_t error = static_cast<int64_t>(predicted - collected);
        if (std::llabs(error) <= maxPredictionErrorNs)
        {
            const double smoothed = static_cast<double>(predicted) * predictionWeight +
                                    static_cast<double>(collected) * (1.0 - predictionWeight);
            packet.setCollectedTime(Timestamp(static_cast<uint64_t>(smoothed), Timestamp::EPOCH_UNIX));
        }
    }
    last->second = TimeReference{packet.collectedTime(), packet.utcTime(), packet.hasUtcTime()};
}

} // namespace vexa
