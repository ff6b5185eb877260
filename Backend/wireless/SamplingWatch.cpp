#include "Backend/wireless/SamplingWatch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Quennix
{

namespace
{

using Seconds = std::chrono::duration<double>;

// A node counts as sending at the link's end when heard within this, or three of its intervals.
constexpr Seconds sendingWindow(5.0);
// A first sweep this soon after the connect (or within three intervals) comes from a node that sampled on.
constexpr Seconds backSoonWindow(10.0);
// Stored data end "where the link ended" within this, or three intervals.
constexpr Seconds endTolerance(3.0);
// Less than this (or half an interval) missing is jitter, not a lost sample.
constexpr double leastLoss = 0.25;
// How long a node expected back may stay silent: three of its intervals, within these bounds.
constexpr std::chrono::seconds leastWait(5);
constexpr std::chrono::seconds mostWait(30);
// Losses found within this of the first are told together.
constexpr std::chrono::seconds gatherLosses(1);
// How fast the measured sending interval forgets a long pause between packets.
constexpr double intervalDecay = 0.95;

Seconds times(double count, double seconds)
{
    return Seconds(count * seconds);
}

} // namespace

void SamplingWatch::linkStarted(Clock::time_point now, std::uint64_t previousEndNs, Reason reason)
{
    std::lock_guard lock(mutex_);
    linkStart_ = now;
    previousEndNs_ = previousEndNs;
    reason_ = reason;
    checked_.clear();
    losses_.clear();
    firstLoss_.reset();
    expected_.clear();
    if (reason == Reason::linkLost)
        for (const auto& [node, seconds] : lostWhileSending_)
        {
            const auto wait = std::clamp(std::chrono::seconds(static_cast<std::int64_t>(std::ceil(3 * seconds))),
                                         leastWait, mostWait);
            expected_[node] = Expected{now + wait, wait};
        }
    lostWhileSending_.clear();
    heard_.clear();
}

void SamplingWatch::linkLost(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    lostWhileSending_.clear();
    expected_.clear();
    for (const auto& [node, heard] : heard_)
        if (heard.seconds <= Seconds(maxWatchedInterval).count() &&
            now - heard.last <= std::max<Seconds>(sendingWindow, times(3, heard.seconds)))
            lostWhileSending_[node] = heard.seconds;
}

void SamplingWatch::sweep(std::uint32_t node, Clock::time_point now, double interval, std::uint64_t sweepNs,
                          const std::function<std::uint64_t()>& lastStoredNs)
{
    std::unique_lock lock(mutex_);
    const auto found = heard_.find(node);
    if (found == heard_.end())
        heard_[node] = Heard{now, interval};
    else if (now > found->second.last)
    {
        const double gap = Seconds(now - found->second.last).count();
        found->second.seconds = std::max({interval, gap, found->second.seconds * intervalDecay});
        found->second.last = now;
    }
    else
        // One more of the same packet.
        found->second.seconds = std::max(found->second.seconds, interval);
    expected_.erase(node);
    if (!checked_.insert(node).second || previousEndNs_ == 0)
        return;
    if (now - linkStart_ > std::max<Seconds>(backSoonWindow, times(3, interval)))
        return;
    const std::uint64_t previousEnd = previousEndNs_;
    // What is stored is read with none of this object's lock held: storage takes the database lock, which a
    // connect holds around linkStarted.
    lock.unlock();
    const std::uint64_t last = lastStoredNs();
    if (last == 0 || sweepNs <= last)
        return;
    const double tolerance = std::max<Seconds>(endTolerance, times(3, interval)).count();
    const double fromEnd = (static_cast<double>(previousEnd) - static_cast<double>(last)) / 1e9;
    if (std::abs(fromEnd) > tolerance)
        return;
    const double missing = static_cast<double>(sweepNs - last) / 1e9 - interval;
    if (missing < std::max(interval / 2, leastLoss))
        return;
    lock.lock();
    losses_.push_back(Loss{node, last, sweepNs, missing});
    if (!firstLoss_)
        firstLoss_ = now;
}

std::vector<SamplingWatch::Loss> SamplingWatch::takeLosses(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (!firstLoss_ || now - *firstLoss_ < gatherLosses)
        return {};
    firstLoss_.reset();
    return std::exchange(losses_, {});
}

std::vector<std::uint32_t> SamplingWatch::takeSilent(Clock::time_point now, std::chrono::seconds& waited)
{
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> silent;
    for (auto entry = expected_.begin(); entry != expected_.end();)
    {
        if (entry->second.deadline > now)
        {
            ++entry;
            continue;
        }
        silent.push_back(entry->first);
        waited = std::max(waited, entry->second.wait);
        entry = expected_.erase(entry);
    }
    return silent;
}

SamplingWatch::Reason SamplingWatch::reason()
{
    std::lock_guard lock(mutex_);
    return reason_;
}

} // namespace Quennix
