/*
 * Records byte runs as they are added and hands them over in one batch when drained. Each run is a
 * small record pointing into a shared byte arena, and m_first marks the oldest run still kept, so
 * dropping one usually just advances an index. Adding, draining and changing the callback hold
 * m_mutex, which keeps run offsets and arena in step. A drain may sleep on m_added until an add
 * wakes it.
 */
#include "vexa/inertial/RawBytePacketCollector.h"

namespace vexa
{

namespace
{

// Storage beyond this is given back at a drain (a burst), below it is kept for the next runs.
constexpr std::size_t keptBytes = 1 << 20;
constexpr std::size_t keptRuns = 16384;

} // namespace

RawBytePacketCollector::~RawBytePacketCollector()
{
    setCallback(nullptr);
}

void RawBytePacketCollector::setCallback(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = std::move(callback);
}

void RawBytePacketCollector::addRawBytePacket(const RawBytePacket& packet)
{
    const Bytes& bytes = packet.payload.data();
    addRawBytes(packet.type, packet.source, bytes.data(), bytes.size());
}

void RawBytePacketCollector::addRawBytes(RawBytePacketType type, RawBytePacketSource source, const uint8_t* bytes,
                                         std::size_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_runs.size() - m_first == capacity)
    {
        ++m_first; // full: the oldest goes
        // Erasing the front moves everything behind it, so it is put off until 51,200 runs are
        // forgotten; m_runs thus holds at most 153,599 entries.
        if (m_first >= capacity / 2)
            dropForgotten();
    }
    // The offset is the arena size before the insert, so this line has to come first.
    m_runs.push_back(Run{type, source, m_bytes.size(), count});
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    if (m_callback)
        m_callback();
    // m_waiting changes only under the mutex, so skipping the notify cannot miss a sleeping drain.
    if (m_waiting > 0)
        m_added.notify_all();
}

void RawBytePacketCollector::dropForgotten()
{
    if (m_first == 0)
        return;
    const std::size_t firstByte = m_first < m_runs.size() ? m_runs[m_first].offset : m_bytes.size();
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(firstByte));
    m_runs.erase(m_runs.begin(), m_runs.begin() + static_cast<std::ptrdiff_t>(m_first));
    // An offset of 500 becomes 200 when 300 bytes were erased in front.
    for (Run& run : m_runs)
        run.offset -= firstByte;
    m_first = 0;
}

void RawBytePacketCollector::getRawBytePackets(std::vector<RawBytePacket>& packets, uint32_t timeoutMs,
                                               uint32_t /*maxPackets*/)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With a predicate, so a spurious wake-up neither cuts the wait short nor is taken for an add.
    if (m_runs.size() == m_first && timeoutMs > 0)
    {
        ++m_waiting;
        m_added.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_runs.size() > m_first; });
        --m_waiting;
    }
    packets.reserve(packets.size() + m_runs.size() - m_first);
    for (std::size_t i = m_first; i < m_runs.size(); ++i)
    {
        const Run& run = m_runs[i];
        const auto first = m_bytes.begin() + static_cast<std::ptrdiff_t>(run.offset);
        packets.push_back(RawBytePacket{run.type, run.source,
                                        ByteStream(Bytes(first, first + static_cast<std::ptrdiff_t>(run.count)))});
    }
    // clear() keeps the storage for reuse; swapping with an empty vector below is what releases
    // it.
    m_runs.clear();
    m_bytes.clear();
    m_first = 0;
    if (m_bytes.capacity() > keptBytes)
        Bytes().swap(m_bytes);
    if (m_runs.capacity() > keptRuns)
        std::vector<Run>().swap(m_runs);
}

} // namespace vexa
