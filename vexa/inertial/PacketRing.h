// The bounded queue behind the data packet collector: at most 102,400 entries, the oldest dropped when full.
// One mutex guards the entries and the new-entry callback; the condition variable is signalled for
// an added entry while a drain waits.
//
// Storage is kept between drains, so a steady stream costs no allocation: a drain into an empty list
// swaps the two vectors (the caller gets the entries, the ring gets the caller's emptied storage back
// on the next drain), and a drain into a list that holds entries moves them over. A ring that once
// grew past keptCapacity gives the memory back when it is drained.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

namespace vexa
{

template <typename Entry> class PacketRing
{
public:
    static constexpr std::size_t capacity = 102400;
    static constexpr std::size_t keptCapacity = 4096;

    // The callback runs under the ring's mutex with the new entry; it must not call back into the same ring.
    void setCallback(std::function<void(Entry&)> callback)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = std::move(callback);
    }

    // Lets `fill` write the new entry in its place (under the ring's mutex), saving a move.
    template <typename Fill> void addWith(Fill fill)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry* slot = nullptr;
        if (m_entries.size() < capacity)
            slot = &m_entries.emplace_back();
        else
        {
            // Full: the oldest, at m_oldest, makes room; the entries stay in ring order until a drain.
            slot = &m_entries[m_oldest];
            m_oldest = (m_oldest + 1) % capacity;
        }
        fill(*slot);
        if (m_callback)
            m_callback(*slot);
        if (m_waiting > 0)
            m_added.notify_all();
    }

    // Appends every entry, oldest first, and empties the ring; when it is empty, first waits once for
    // at most `wait` for an add.
    void drain(std::vector<Entry>& out, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With a predicate, so a spurious wake-up neither cuts the wait short nor is taken for an add.
        if (m_entries.empty() && wait.count() > 0)
        {
            ++m_waiting;
            m_added.wait_for(lock, wait, [this] { return !m_entries.empty(); });
            --m_waiting;
        }
        if (m_oldest != 0)
        {
            std::rotate(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_oldest), m_entries.end());
            m_oldest = 0;
        }
        if (out.empty())
        {
            out.swap(m_entries);
            m_entries.clear();
        }
        else
        {
            out.reserve(out.size() + m_entries.size());
            std::move(m_entries.begin(), m_entries.end(), std::back_inserter(out));
            m_entries.clear();
        }
        if (m_entries.capacity() > keptCapacity)
            std::vector<Entry>().swap(m_entries);
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<Entry> m_entries;
    std::size_t m_oldest = 0;
    std::size_t m_waiting = 0; // drains waiting for an add; only they need a signal
    std::function<void(Entry&)> m_callback;
};

} // namespace vexa
