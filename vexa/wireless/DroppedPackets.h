// Received wireless packets that were thrown away, counted per base station by reason. Each reason is
// logged at most once a second, with the number dropped since its last line, so a damaged link cannot
// flood the log.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace vexa
{

struct DroppedPackets
{
    uint64_t badChecksum = 0;    // frame whose checksum does not match
    uint64_t failedCheck = 0;    // whole frame that does not fit its type (or has a type unknown in its framing)
    uint64_t decodeError = 0;    // passed its check, failed while decoded (time or angle out of range, ...)
    uint64_t bufferOverflow = 0; // decoded, pushed out of the full packet buffer before anyone read it

    uint64_t total() const { return badChecksum + failedCheck + decodeError + bufferOverflow; }
    bool operator==(const DroppedPackets& other) const = default;
};

class DropCounter
{
public:
    enum Reason : uint8_t
    {
        badChecksum,
        failedCheck,
        decodeError,
        bufferOverflow,
    };

    // Thread-safe. `detail` goes into the log line when this one is logged.
    void count(Reason reason, const std::string& detail);
    DroppedPackets counts() const;

private:
    std::array<std::atomic<uint64_t>, 4> m_counts{};
    std::array<std::atomic<uint64_t>, 4> m_logged{};    // count at the last log line
    std::array<std::atomic<uint64_t>, 4> m_lastLogAt{}; // steady-clock nanoseconds
};

} // namespace vexa
