// Keeps every classified byte run received or sent on a connection until the debug view drains it: at
// most 102,400 runs, the oldest dropped when full. Runs are kept as bytes in one arena that keeps its
// storage, and become RawBytePackets only when drained, so recording a run on the data thread costs a
// copy and no allocation.
#pragma once

#include "vexa/inertial/RawBytePacket.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vexa
{

class RawBytePacketCollector
{
public:
    static constexpr std::size_t capacity = 102400;

    RawBytePacketCollector() = default;
    ~RawBytePacketCollector();

    RawBytePacketCollector(const RawBytePacketCollector&) = delete;
    RawBytePacketCollector& operator=(const RawBytePacketCollector&) = delete;

    // Runs under the collector's mutex for every stored run; it must not call back into the collector.
    void setCallback(std::function<void()> callback);
    void addRawBytePacket(const RawBytePacket& packet);
    void addRawBytes(RawBytePacketType type, RawBytePacketSource source, const uint8_t* bytes, std::size_t count);
    // Moves every stored entry into `packets`; when none is stored and timeoutMs is above 0, waits once
    // for at most that long first. The count is accepted for callers that pass one and not used.
    void getRawBytePackets(std::vector<RawBytePacket>& packets, uint32_t timeoutMs = 0, uint32_t maxPackets = 0);

private:
    struct Run
    {
        RawBytePacketType type;
        RawBytePacketSource source;
        std::size_t offset; // in m_bytes
        std::size_t count;
    };

    // Forgets the runs before m_first and their bytes.
    void dropForgotten();

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<Run> m_runs;
    std::vector<uint8_t> m_bytes;
    std::size_t m_first = 0; // the oldest run kept
    std::size_t m_waiting = 0;
    std::function<void()> m_callback;
};

} // namespace vexa
