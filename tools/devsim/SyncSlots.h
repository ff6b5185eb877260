// Synchronized sampling under the beacon: a node started while the beacon is on takes its first sample at
// the first whole beacon second after its start and then one every 1/rate, and sends each packet in one of
// its TDMA blocks. A second holds 1024 slots; the node's k-th block of a second starts at slot
// TDMA address - 1 + k x 1024 / transmissions per group (EEPROM words 36 and 264) and lasts 8 slots, 4 for
// zyntPlus (word 1024). The beacon's seconds are the computer's clock, as the base station's status says.
//
// SlotLog writes each transmission's node and slot to the --log file ("# tx node N slot S") and a line
// "# slot clash ..." when blocks of two nodes overlap in the same second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>

namespace devsim
{

class NodeResponder;

struct TdmaSlots
{
    std::uint16_t firstSlot = 0;     // TDMA address - 1
    std::uint16_t transmissions = 1; // blocks a second
    std::uint16_t slotSize = 8;

    // From the node's words; nothing when they give no slot.
    static std::optional<TdmaSlots> of(const NodeResponder& node);
    // The start, in nanoseconds since 1970, of the first block at or after `ns`, and its slot.
    std::int64_t nextBlock(std::int64_t ns, std::uint16_t& slot) const;
};

// Nanoseconds of a slot's start within its second.
std::int64_t slotOffset(std::uint32_t slot);
// The first whole second after the time, in nanoseconds since 1970.
std::int64_t nextWholeSecond(std::chrono::system_clock::time_point time);

class SlotLog
{
public:
    // Logs one transmission and any clash with another node's block of the same second.
    void transmitted(std::FILE* log, std::uint32_t node, std::int64_t second, std::uint16_t slot, std::uint16_t size);

private:
    struct Block
    {
        std::uint32_t node;
        std::int64_t second;
        std::uint16_t slot;
        std::uint16_t size;
    };
    std::deque<Block> m_recent;
};

} // namespace devsim
