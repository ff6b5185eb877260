/*
 * Does the slot arithmetic for nodes that send in turns, and logs their use of the slots. A node's
 * words become a TdmaSlots, whose nextBlock() turns a time into a block start; SlotLog then
 * compares the blocks reported to it within each second.
 */
#include "tools/devsim/SyncSlots.h"

#include "tools/devsim/NodeResponder.h"

namespace devsim
{

namespace
{

constexpr std::int64_t nsPerSecond = 1'000'000'000;
constexpr std::uint32_t slotsPerSecond = 1024;

} // namespace

std::optional<TdmaSlots> TdmaSlots::of(const NodeResponder& node)
{
    const std::uint16_t address = node.word(36);
    const std::uint16_t transmissions = node.word(264);
    // Address 0 would wrap firstSlot, and nextBlock() divides by the transmissions; above 1024 the
    // spacing between blocks would come out as 0.
    if (address == 0 || address > slotsPerSecond || transmissions == 0 || transmissions > slotsPerSecond)
        return std::nullopt;
    TdmaSlots slots;
    slots.firstSlot = static_cast<std::uint16_t>(address - 1);
    slots.transmissions = transmissions;
    slots.slotSize = node.secondProtocol() ? 4 : 8;
    return slots;
}

std::int64_t slotOffset(std::uint32_t slot)
{
    // Multiplied before dividing, in 64 bits, to keep precision: slot 1 starts at 976562 ns, slot
    // 512 at exactly 500,000,000.
    return static_cast<std::int64_t>(slot) * nsPerSecond / slotsPerSecond;
}

std::int64_t nextWholeSecond(std::chrono::system_clock::time_point time)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    // Strictly later: a time exactly on a second gives the following one.
    return (ns / nsPerSecond + 1) * nsPerSecond;
}

std::int64_t TdmaSlots::nextBlock(std::int64_t ns, std::uint16_t& slot) const
{
    const std::uint32_t period = slotsPerSecond / transmissions;
    for (std::int64_t second = ns / nsPerSecond;; ++second)
        for (std::uint32_t k = 0; k < transmissions; ++k)
        {
            // With firstSlot 4 and 4 transmissions the starts are 4, 260, 516 and 772; asked from
            // 0.3 s into a second, the search passes 260 (253.9 ms) and returns 516 (503.9 ms).
            const std::uint32_t start = (firstSlot + k * period) % slotsPerSecond;
            const std::int64_t at = second * nsPerSecond + slotOffset(start);
            if (at >= ns && start + slotSize <= slotsPerSecond)
            {
                slot = static_cast<std::uint16_t>(start);
                return at;
            }
        }
}

void SlotLog::transmitted(std::FILE* log, std::uint32_t node, std::int64_t second, std::uint16_t slot,
                          std::uint16_t size)
{
    // Stops at the first block recent enough, so it counts on reports arriving roughly in time
    // order.
    while (!m_recent.empty() && m_recent.front().second < second - 1)
        m_recent.pop_front();
    const Block block{node, second, slot, size};
    if (log)
    {
        std::fprintf(log, "# tx node %u slot %u\n", static_cast<unsigned>(node), static_cast<unsigned>(slot));
        // Blocks that only touch do not clash: 8 to 15 and 16 to 23 pass, while 8 to 15 and 12 to
        // 15 are reported.
        for (const Block& other : m_recent)
            if (other.node != node && other.second == second && other.slot < slot + size &&
                slot < other.slot + other.size)
                std::fprintf(log, "# slot clash node %u node %u slot %u\n", static_cast<unsigned>(other.node),
                             static_cast<unsigned>(node), static_cast<unsigned>(slot));
        std::fflush(log);
    }
    m_recent.push_back(block);
}

} // namespace devsim
