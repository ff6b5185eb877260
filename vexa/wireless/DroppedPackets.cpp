/*
 * Counts discarded packets by reason in atomics, without a lock, and thins out the log: each drop
 * raises its reason's total, but only a thread that claims the log slot writes a line.
 */
#include "vexa/wireless/DroppedPackets.h"

#include "vexa/core/Log.h"

#include <chrono>

namespace vexa
{

namespace
{

constexpr uint64_t logInterval = 1'000'000'000ull;
// Indexed by Reason, so the order must follow the enum.
constexpr const char* reasonText[] = {"bad checksum", "failed check", "decode error", "buffer overflow"};

uint64_t steadyNow()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

void DropCounter::count(Reason reason, const std::string& detail)
{
    const uint64_t total = m_counts[reason].fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t now = steadyNow();
    uint64_t last = m_lastLogAt[reason].load(std::memory_order_relaxed);
    // 0 means nothing was logged yet, so the first drop is reported at once.
    if (last != 0 && now - last < logInterval)
        return;
    // One thread wins the line for this second.
    if (!m_lastLogAt[reason].compare_exchange_strong(last, now, std::memory_order_relaxed))
        return;
    // The total is stored as the new mark while the old one is taken: with 5 at the last line and
    // 12 now, 7 are reported.
    const uint64_t since = total - m_logged[reason].exchange(total, std::memory_order_relaxed);
    log::warning("Wireless packets dropped (" + std::string(reasonText[reason]) + "): " + std::to_string(since) +
                 " since the last report, " + std::to_string(total) + " in all; last: " + detail);
}

DroppedPackets DropCounter::counts() const
{
    DroppedPackets counts;
    counts.badChecksum = m_counts[badChecksum].load(std::memory_order_relaxed);
    counts.failedCheck = m_counts[failedCheck].load(std::memory_order_relaxed);
    counts.decodeError = m_counts[decodeError].load(std::memory_order_relaxed);
    counts.bufferOverflow = m_counts[bufferOverflow].load(std::memory_order_relaxed);
    return counts;
}

} // namespace vexa
