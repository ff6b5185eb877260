// What a simulated node has logged into its flash, written from the two logging layouts:
//   paged (firmware below 10.31758)  from page 2 on: per session a trigger header (version 2.1, big-endian)
//                                    and its sweeps; the node's words 0, 2 and 4 say where logging stands
//   blocks (from 10.31758)           a ring of the flash's size from the start address: per session a
//                                    header block (0xBB) and data blocks of 100 sweeps (0xBA; 0xBC with the
//                                    time of its first sweep where it opens a flash block), each with its
//                                    Fletcher sum low byte first; no block crosses a 65,536-byte flash block,
//                                    whose rest stays 0xFF
// Sweeps hold the node's active channels in data type 3: sample k of channel c is c x 1000 + k, k from 0
// in each session, at the node's rate from the session's start (whole seconds, an hour apart).
//
// Also the command-line options of the logging and link behaviours.
#pragma once

#include "tools/devsim/GyxFraming.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devsim
{

struct NodeDatalogSettings
{
    std::uint32_t bytes = 0;
    std::uint32_t start = 0;                // flash address of the first byte (blocks only)
    std::optional<std::uint32_t> corruptAt; // offset from the start whose byte is flipped
    // Blocks: each written session ends in derived RMS values of its channels at this rate (a kind-1
    // header announces them; a flagged timed block holds them).
    std::optional<std::uint32_t> derivedHz;
};

// Logged-data reads a node answers with an error reply: `count` in a row once `after` reads were answered.
struct LoggedReadFailures
{
    std::uint32_t count = 0;
    std::uint32_t after = 0;
};

struct NodeLogOptions
{
    std::map<std::uint32_t, NodeDatalogSettings> datalogs; // by node
    std::map<std::uint32_t, std::uint32_t> dropAnswers;    // by node: every Nth command goes unanswered
    std::map<std::uint32_t, std::vector<LoggedReadFailures>> failLoggedReads; // by node, in the order given
    // By node and word: the first N reads whose answer would hold the word go unanswered.
    std::map<std::uint32_t, std::map<std::uint16_t, std::uint32_t>> dropReads;
    std::optional<std::uint32_t> loggedChunk; // bytes of a logged-data reply
    std::optional<std::uint32_t> linkRate;    // bytes per second the base station sends
    unsigned idleMs = 200;                    // how long a node takes to go idle
};

bool parseNodeLogOption(NodeLogOptions& options, const std::string& option,
                        const std::function<const std::string&()>& value);
std::string nodeLogUsage();

// A channel's calibration as a session header records it.
struct LoggedCalibration
{
    std::uint8_t unit = 0;
    float slope = 1;
    float offset = 0;
};

class NodeDatalog
{
public:
    static constexpr std::uint32_t pageSize = 264;
    static constexpr std::uint32_t storageSize = 4 * 1024 * 1024;
    static constexpr std::uint32_t flashBlock = 65536;

    // `rateCode` is the node's one-byte sample rate code (108 = 32 Hz), `channels` its active channels.
    NodeDatalog(const NodeDatalogSettings& settings, bool paged, std::uint8_t rateCode, std::uint16_t channels);

    bool paged() const { return m_paged; }
    std::uint16_t sessionCount() const { return m_sessions; }
    std::uint32_t startAddress() const { return m_start; }
    std::uint32_t loggedBytes() const { return m_logged; }
    // Paged: where logging would write next, as the node's words hold it: the index word counts pairs of
    // pages, so the offset reaches into the second page of the pair.
    std::uint16_t pageIndexWord() const { return static_cast<std::uint16_t>((m_logged / pageSize + 2) / 2); }
    std::uint16_t pageOffset() const
    {
        return static_cast<std::uint16_t>(m_logged - (pageIndexWord() * 2u - 2) * pageSize);
    }

    // Blocks: up to `count` bytes from the address, not past the end of the flash.
    Bytes read(std::uint32_t address, std::uint32_t count) const;
    // Paged: page 2 on (0xFF past the logged bytes).
    Bytes page(std::uint16_t number) const;
    void erase();

    // Blocks: a node sampling with a logging collection method opens a session after what is logged and
    // writes its sweeps in blocks of 100 as they are taken, the last, shorter block when it stops; false
    // when it cannot log there (a paged log, a full flash). `calibrations`: each active channel's, in order.
    bool startSession(std::uint64_t startNs, std::uint8_t rateCode, std::uint16_t channels,
                      const std::vector<LoggedCalibration>& calibrations);
    void logSweeps(std::uint64_t count);
    void endSession();

    // Nanoseconds between the sweeps of a rate code; an unknown code logs at 1 Hz.
    static std::uint64_t periodNs(std::uint8_t rateCode);

private:
    struct Session
    {
        std::uint16_t number;
        std::uint64_t startNs;
        std::uint8_t rateCode;
        std::uint16_t channels;
        std::optional<std::uint32_t> derivedHz;
        std::vector<LoggedCalibration> calibrations; // by active channel; slope 1 and offset 0 where missing
    };

    void writeBlocks(std::uint8_t rateCode, std::uint16_t channels, std::optional<std::uint32_t> derivedHz);
    void writePages(std::uint8_t rateCode, std::uint16_t channels);
    // Places the block at the cursor, first moving to the next flash block when it would cross one; false
    // when it would take the bytes written past `limit`.
    bool place(const Bytes& block, std::uint32_t limit);
    bool placeHeader(const Session& session, std::uint32_t limit);
    // Sweeps k to k + count - 1 of the session in one block.
    bool placeSweeps(const Session& session, std::uint32_t k, std::uint32_t count, std::uint32_t limit);
    bool logBlock(std::uint32_t count);
    // The session's derived sweeps after its `rawSweeps` raw ones, in one flagged timed block.
    bool placeDerived(const Session& session, std::uint32_t rawSweeps, std::uint32_t limit);

    bool m_paged;
    std::uint32_t m_start;
    std::uint32_t m_logged = 0;
    std::uint16_t m_sessions = 0;
    Bytes m_bytes; // the flash ring, or the paged bytes from page 2
    std::uint32_t m_target;
    std::uint32_t m_cursor = 0;  // blocks: where the next byte goes
    std::uint32_t m_written = 0; // blocks: bytes from the start, padding included
    std::optional<Session> m_logging;
    std::uint64_t m_loggedSweeps = 0;
    std::uint64_t m_pendingSweeps = 0; // taken, not yet in a block
};

} // namespace devsim
