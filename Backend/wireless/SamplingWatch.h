// What a base station's returning link tells of its nodes' sampling, rather than leaving the user to find it
// missing in the data. The collect-data thread reports each sweep as it comes (when, and how often its node
// sends); a connect starts a new link, a lost one ends it. When a link comes back (the program started again,
// or the link was lost and connected again), two losses are told:
//   1. a node whose stored data end where the link before ended, and whose first sweep on the new link comes
//      soon after the connect, sampled on meanwhile: the time between its last stored point and its first new
//      one was not stored (the reason: the program was not running, or the link was lost);
//   2. a node that sent data until a lost link ended and sends nothing for a few of its intervals after the
//      link came back no longer samples (a base station or node that restarts ends its network).
// Nodes that send more seldom than every maxWatchedInterval are not watched for 2: nothing could be said of
// them within seconds.
//
// Arrivals are times of the steady clock; data times nanoseconds since 1970, as they are stored. Every call
// takes the object's own mutex, and holds it over nothing else (the stored-point callback runs without it).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Quennix
{

class SamplingWatch
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Reason
    {
        programNotRunning,
        linkLost,
    };
    // Data of a node that were not stored: from its last stored point to its first new one.
    struct Loss
    {
        std::uint32_t node = 0;
        std::uint64_t lastStoredNs = 0;
        std::uint64_t firstNewNs = 0;
        double seconds = 0;
    };

    static constexpr std::chrono::seconds maxWatchedInterval{10};

    // A link starts at `now`. `previousEndNs`: when the link before it last heard the base station, 0 when
    // that is unknown (then no loss of kind 1 is looked for).
    void linkStarted(Clock::time_point now, std::uint64_t previousEndNs, Reason reason);
    // The link ended by itself at `now`: the nodes that were sending then are expected back.
    void linkLost(Clock::time_point now);
    // A sweep of `node` came at `now`, `interval` seconds after the one before it should have (its sample
    // rate's period), with the data time `sweepNs`. `lastStoredNs` gives the newest stored point of the node
    // before this sweep; it is asked for the node's first sweep on the link only.
    void sweep(std::uint32_t node, Clock::time_point now, double interval, std::uint64_t sweepNs,
               const std::function<std::uint64_t()>& lastStoredNs);
    // The losses found, once a second has passed since the first of them, so that one notice names the
    // nodes that came back together.
    std::vector<Loss> takeLosses(Clock::time_point now);
    // The nodes expected back that stayed silent past their time, each once; `waited` the longest wait.
    std::vector<std::uint32_t> takeSilent(Clock::time_point now, std::chrono::seconds& waited);
    Reason reason();

private:
    struct Heard
    {
        Clock::time_point last;
        // How often the node sends: its sweep period or, when its sweeps come in packets, the time between them.
        double seconds = 0;
    };
    struct Expected
    {
        Clock::time_point deadline;
        std::chrono::seconds wait{0};
    };

    std::mutex mutex_;
    Clock::time_point linkStart_;
    std::uint64_t previousEndNs_ = 0;
    Reason reason_ = Reason::programNotRunning;
    std::map<std::uint32_t, Heard> heard_;
    std::set<std::uint32_t> checked_;
    std::map<std::uint32_t, double> lostWhileSending_;
    std::map<std::uint32_t, Expected> expected_;
    std::vector<Loss> losses_;
    std::optional<Clock::time_point> firstLoss_;
};

} // namespace Quennix
