/*
 * Decodes data packets straight into ring slots and corrects their collected times there. Each
 * descriptor set has its own time reference, so sets that arrive interleaved do not disturb one
 * another's prediction.
 */
#include "vexa/inertial/GyxPacketCollector.h"

#include "vexa/core/Utils.h"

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
    addDataPacket(packet, Utils::getCurrentSystemTime());
}

void GyxPacketCollector::addDataPacket(const GyxPacket& packet, uint64_t collectedNs)
{
    m_ring.addWith(
        [&](GyxDataPacket& slot)
        {
            // Decoding comes first: the adjustment reads the slot's descriptor set, device time
            // and collected time.
            slot.decode(packet, collectedNs);
            adjustCollectedTime(slot);
        });
}

void GyxPacketCollector::getDataPackets(std::vector<GyxDataPacket>& packets)
{
    m_ring.drain(packets, std::chrono::milliseconds(10));
}

void GyxPacketCollector::adjustCollectedTime(GyxDataPacket& packet)
{
    TimeReference& reference = m_lastPacketBySet[packet.descriptorSet()];
    if (!packet.hasUtcTime())
    {
        reference.present = false;
        return;
    }
    const uint64_t utc = packet.utcTimeNs();
    if (reference.present && utc >= reference.utcNs)
    {
        const uint64_t collected = packet.collectedTimeNs();
        const uint64_t predicted = reference.collectedNs + (utc - reference.utcNs);
        // The unsigned difference wraps when the packet came later than predicted; the cast turns
        // it back into a negative error.
        const int64_t error = static_cast<int64_t>(predicted - collected);
        if (std::llabs(error) <= maxPredictionErrorNs)
        {
            // With the last packet at 1000 ms, a device step of 10 ms and arrival at 1020 ms, the
            // prediction is 1010 and the result 1010.01 ms.
            const double smoothed = static_cast<double>(predicted) * predictionWeight +
                                    static_cast<double>(collected) * (1.0 - predictionWeight);
            packet.setCollectedTimeNs(static_cast<uint64_t>(smoothed));
        }
    }
    // Stores the smoothed time, or the plain arrival time when the device clock stepped back or
    // the error was too large, which restarts the chain.
    reference = TimeReference{packet.collectedTimeNs(), utc, true};
}

} // namespace vexa
